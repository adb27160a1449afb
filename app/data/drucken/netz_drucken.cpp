/*
 * Sends chosen pages to a printer over IPP in a coroutine that waits for each job before going on.
 * If PDF is the way, the original bytes go out unchanged or a new PDF is built from the selection;
 * otherwise each page is rendered, greyed if wanted, encoded as JPEG and sent as its own job.
 * Failures travel as exceptions through the awaited futures and end the returned one. The
 * coroutine shares the document but holds a bare pointer to the client, which has to outlive it.
 */
#include "data/drucken/netz_drucken.h"

#include "kern/fehler.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_engine.h"
#include "plattform/bild_kodieren.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/grosse_puffer.h"
#include "plattform/pdfium_api.h"
#include "plattform/pdfium_bindungen.h"
#include "plattform/zukunft_ablauf.h"

#include <cmath>
#include <vector>

namespace velmor::netz_drucken {

namespace {

constexpr double hoechstePixel = 60'000'000.0;

int pixel(double v) { return std::max(1, int(std::lround(v))); }

// BGRA pixels as a JPEG of quality 90, as the export writes page images.
QByteArray jpegKodieren(const QByteArray& bgra, QSize g) {
    QByteArray daten = bild::kodieren(bgra, g.width(), g.height(), "jpeg", 90);
    if (daten.isEmpty())
        throw DruckFehler(QStringLiteral("Seite ließ sich nicht aufbereiten"));
    return daten;
}

// True just for 0, 1, 2 and so on to the last page. Of three pages [0, 1, 2] passes; [0, 2], [0,
// 2, 1] and [0, 1, 1] do not and need a PDF of their own.
bool alleInReihe(const QList<int>& seiten, int anzahl) {
    if (seiten.size() != anzahl)
        return false;
    for (int i = 0; i < anzahl; ++i)
        if (seiten[i] != i)
            return false;
    return true;
}

// The job is taken by value because the body goes on after the caller has returned; `d` below
// refers to the coroutine's own copy.
zukunft::Ablauf<int> senden(IppKlient* klient, NetzDruckAuftrag auftrag, std::shared_ptr<AnsichtDokument> dokument,
                            NetzDruckFortschritt fortschritt, QByteArray pdf, QString name) {
    const NetzDrucker& d = auftrag.drucker;
    const int n = int(auftrag.seiten.size());
    if (d.pdf() || d.formate.isEmpty()) {
        QByteArray inhalt = pdf;
        if (!alleInReihe(auftrag.seiten, dokument->seitenAnzahl())) {
            const QFuture<QByteArray> teil = _teilPdf(dokument, auftrag.seiten);
            inhalt = co_await zukunft::warten(teil);
        }
        if (fortschritt)
            fortschritt(1, 1);
        const QFuture<void> gesendet = klient->drucken(d, inhalt, QStringLiteral("application/pdf"), auftrag.grau,
                                                       auftrag.kopien, name);
        co_await zukunft::warten(gesendet);
        co_return n;
    }
    if (!d.jpeg())
        throw DruckFehler(QStringLiteral("Der Drucker nimmt weder PDF noch JPEG an. Bitte im System einrichten."));
    // Copies are asked for with each page's job: 2 copies of 3 pages are three jobs of 2 copies,
    // not two sorted sets.
    for (int i = 0; i < n; ++i) {
        if (fortschritt)
            fortschritt(i + 1, n);
        const QFuture<QByteArray> bild = _seiteAlsJpeg(dokument, auftrag.seiten[i], auftrag.grau);
        const QByteArray jpeg = co_await zukunft::warten(bild);
        const QString jobName = n == 1 ? name : QStringLiteral("%1 (%2/%3)").arg(name).arg(i + 1).arg(n);
        // One page at a time: the next is rendered only once the printer has
        // taken this one, so at most one page image is held.
        const QFuture<void> gesendet =
            klient->drucken(d, jpeg, QStringLiteral("image/jpeg"), auftrag.grau, auftrag.kopien, jobName);
        co_await zukunft::warten(gesendet);
    }
    co_return n;
}

}  // namespace

QSize _jpegGroesse(double breite, double hoehe) {
    // Points are 1/72 inch, so 595 × 842 points become 2479 × 3508 pixels. The area grows with the
    // square of the scale, hence the square root: 3000 × 3000 points would be 156.25 million
    // pixels, so the scale drops from 4.17 to about 2.58 and gives 7746 × 7746.
    double s = 300.0 / 72.0;
    const double flaeche = breite * hoehe * s * s;
    if (flaeche > hoechstePixel)
        s *= std::sqrt(hoechstePixel / flaeche);
    return {pixel(breite * s), pixel(hoehe * s)};
}

void _grauMachen(QByteArray& bgra) {
    auto* p = reinterpret_cast<quint8*>(bgra.data());
    for (qsizetype i = 0; i + 3 < bgra.size(); i += 4) {
        // The weights for blue, green and red add up to 256, so the shift by 8 brings the sum back
        // into 0 to 255: white stays 255, pure red gives 77 * 255 >> 8 = 76.
        const auto g = quint8((29 * p[i] + 150 * p[i + 1] + 77 * p[i + 2]) >> 8);
        p[i] = p[i + 1] = p[i + 2] = g;
    }
}

QFuture<QByteArray> _seiteAlsJpeg(std::shared_ptr<AnsichtDokument> dokument, int index, bool grau) {
    const std::optional<AnsichtSeite> seite = dokument->seite(index + 1);
    if (!seite)
        return QtFuture::makeExceptionalFuture<QByteArray>(
            std::make_exception_ptr(DruckFehler(QStringLiteral("Seite ließ sich nicht aufbereiten"))));
    const QSize g = _jpegGroesse(seite->breite, seite->hoehe);
    SeitenRenderAnfrage anfrage;
    anfrage.seite = index + 1;
    anfrage.breite = g.width();
    anfrage.hoehe = g.height();
    anfrage.hintergrund = 0xFFFFFFFF;
    // The engine draws straight into the buffer that is encoded: a page is
    // up to 240 MB of pixels, and a copy would double that.
    QByteArray puffer = grosse_puffer::feld(qsizetype(g.width()) * g.height() * 4);
    // QImage does not own this memory. Moving `puffer` into the continuation keeps the bytes alive
    // while the engine draws, and the move leaves their address unchanged.
    anfrage.ziel = QImage(reinterpret_cast<uchar*>(puffer.data()), g.width(), g.height(), g.width() * 4,
                          QImage::Format_ARGB32);
    // The render's future finishes on the window's thread; the pixels are
    // turned grey and encoded on the pool, in the one continuation (a
    // future nested in it would be attached to while the pool finishes it).
    return dokument->seiteRendern(std::move(anfrage))
        .then(QtFuture::Launch::Async, [g, grau, puffer = std::move(puffer)](QImage bild) mutable {
            if (bild.isNull() || bild.size() != g || bild.depth() != 32)
                throw DruckFehler(QStringLiteral("Seite ließ sich nicht aufbereiten"));
            QByteArray bgra = bild.constBits() == reinterpret_cast<const uchar*>(puffer.constData())
                                  ? puffer
                                  : QByteArray(reinterpret_cast<const char*>(bild.constBits()), bild.sizeInBytes());
            // Drops the other holders of the pixels first: with a second reference left, data() in
            // _grauMachen would detach and copy the whole page.
            bild = QImage();
            puffer = QByteArray();
            if (grau)
                _grauMachen(bgra);
            return jpegKodieren(bgra, g);
        });
}

QFuture<QByteArray> _teilPdf(std::shared_ptr<AnsichtDokument> dokument, QList<int> seiten) {
    return dokument->mitHandle([seiten](FPDF_DOCUMENT quelle) {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineDokument neu(pd.FPDF_CreateNewDocument());
        if (!neu)
            throw ZustandsFehler(QStringLiteral("PDF ließ sich nicht anlegen"));
        const std::vector<int> indizes(seiten.cbegin(), seiten.cend());
        // The page count is compared too, so an import that took fewer pages than asked fails here
        // and is not printed with pages missing.
        if (!pd.FPDF_ImportPagesByIndex(neu.get(), quelle, indizes.data(), static_cast<unsigned long>(indizes.size()),
                                        0) ||
            pd.FPDF_GetPageCount(neu.get()) != int(indizes.size()))
            throw ZustandsFehler(QStringLiteral("Seiten ließen sich nicht übernehmen"));
        return ansicht_engine::ohneSchutzSpeichern(neu.get());
    });
}

QFuture<int> netzDrucken(IppKlient& klient, const NetzDruckAuftrag& auftrag,
                         std::shared_ptr<AnsichtDokument> dokument, NetzDruckFortschritt fortschritt,
                         QByteArray pdf, QString name) {
    return senden(&klient, auftrag, std::move(dokument), std::move(fortschritt), std::move(pdf), std::move(name));
}

}  // namespace velmor::netz_drucken
