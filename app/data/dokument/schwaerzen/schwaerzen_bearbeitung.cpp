// Applying the redaction marks: cut out of the page content through the
// engine rewrite, or the marked pages replaced by pictures of themselves;
// optional neutral covers over the areas; one undo step either way.
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"

#include "data/anmerkungen/bild_laden.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/bilder_pdf.h"
#include "data/dokument/seiten_ersatz.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/speichern/schreib_auftrag.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/dokument/umschreiben/neu_schreiben.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "kern/fehler.h"
#include "data/schwaerzen/schnappschuss.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_bindungen.h"
#include "plattform/zukunft_ablauf.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace velmor {

namespace {

// Covers are pictures at 144 dpi.
constexpr double deckelMassstab = 2.0;
// At the scale 2.0 this limit is reached at 6,250,000 square points, for example 2500 by 2500;
// ueberdeckungen lowers the scale for larger areas.
constexpr double maxDeckelPixel = 25'000'000.0;
// Raster pages: 300 dpi, at most 40 million pixels.
constexpr double rasterMassstab = 300.0 / 72.0;
constexpr double maxRasterPixel = 40'000'000.0;
constexpr int rasterJpegQualitaet = 90;

using RasterSeite = GerenderteSeite;

// Turns a null picture into an exception, so that a page that could not be drawn ends the run
// instead of going on as an empty picture.
RasterSeite rasterRendern(const QByteArray& pdf, int seitenNummer) {
    RasterSeite r = bilder_pdf::einzelseiteRendern(pdf, seitenNummer, rasterMassstab, maxRasterPixel);
    if (r.bild.isNull())
        throw ZustandsFehler(QStringLiteral("Seite {0} nicht gerendert"), {QString::number(seitenNummer)});
    return r;
}

// `aussehen` is taken by value because the coroutine may outlive the caller's string. The covers
// are made first, while the marks that give their areas are still in the model; they are added
// after the redaction has finished.
zukunft::Ablauf<SchwaerzErgebnis> schwaerzenAnwendenAblauf(PdfBearbeitung& m, bool alsBild, QString aussehen) {
    const QPointer<PdfBearbeitung> selbst(&m);
    QMap<int, QList<AnmerkungPtr>> deckel;
    // "schwarz" needs no covers. "verpixeln" passes true to ueberdeckungen, and other values pass
    // false.
    if (aussehen != QStringLiteral("schwarz")) {
        QFuture<QMap<int, QList<AnmerkungPtr>>> f =
            schwaerzen_bearbeitung::ueberdeckungen(m, aussehen == QStringLiteral("verpixeln"));
        deckel = co_await zukunft::warten(f);
    }
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    QFuture<SchwaerzErgebnis> geschwaerztF = schwaerzen_bearbeitung::schwaerzen(m, alsBild);
    const SchwaerzErgebnis ergebnis = co_await zukunft::warten(geschwaerztF);
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    // Without redacted pages no covers are added, or they would lie over content that is still
    // there.
    if (!deckel.isEmpty() && !ergebnis.seiten.isEmpty()) {
        // The size is read after the redaction, so growth beyond it comes from the covers. With 4
        // steps here and 5 after adding them, dropping the last leaves 4, and one undo takes back
        // both. The test for at least 2 makes sure that a step remains.
        const qsizetype vorher = m.rueckgaengigStapel().size();
        anmerkungs_bearbeitung::anmerkungenHinzufuegen(m, deckel);
        // Redaction and covers are one step for undo.
        if (m.rueckgaengigStapel().size() > vorher && m.rueckgaengigStapel().size() >= 2) {
            SeitenVerlauf verlauf = m.verlauf();
            verlauf.rueckgaengig.removeLast();
            m.verlaufSetzen(std::move(verlauf));
        }
    }
    co_return ergebnis;
}

// Hands the areas of the marked pages to the engine rewrite and collects what it reports through
// two callbacks: the sum of `rest` and the pages named by `alsBild`.
zukunft::Ablauf<SchwaerzErgebnis> vektorSchwaerzenAblauf(PdfBearbeitung& m) {
    const QMap<int, QList<PdfRechteck>> flaechen = schwaerzen_bearbeitung::schwaerzFlaechen(m);
    const QList<int> indizes = flaechen.keys();
    // The callbacks are copied into the order, so they share these values through pointers instead
    // of referring to locals of the coroutine. They are read after the rewrite has finished.
    auto verblieben = std::make_shared<int>(0);
    auto alsBild = std::make_shared<QList<int>>();
    NeuSchreibAuftrag auftrag;
    auftrag.umschreibungen.append(umschreibung::Schwaerzen{
        .flaechen = flaechen,
        .rest = [verblieben](int n) { *verblieben += n; },
        // The pass counts positions among the rewritten pages.
        .alsBild =
            [alsBild, indizes](const QList<int>& positionen) {
                // With marks on the page indexes 2, 5 and 9, position 1 stands for index 5.
                // Positions outside the list are ignored.
                for (int j : positionen)
                    if (j >= 0 && j < indizes.size())
                        alsBild->append(indizes[j]);
            },
    });
    QFuture<QStringList> f = neu_schreiben::neuSchreiben(m, indizes, auftrag);
    co_await zukunft::warten(f);
    // The positions may be reported in any order, so the result is sorted by page. From here on
    // only values held by the coroutine are used, not the model.
    std::sort(alsBild->begin(), alsBild->end());
    co_return SchwaerzErgebnis{indizes, *verblieben, *alsBild};
}

// Each marked page is written alone, drawn, blackened and packed as a JPEG, one after the other.
// The pictures then become one new document whose pages replace the marked ones in a single
// change.
zukunft::Ablauf<SchwaerzErgebnis> rasterSchwaerzenAblauf(PdfBearbeitung& m) {
    // Held by the coroutine until it ends, and so released on an exception as well.
    const std::shared_ptr<void> vorgang = m.vorgangBeginnen();
    const QPointer<PdfBearbeitung> selbst(&m);
    // Redaction marks are annotations: every page's must be in.
    QFuture<void> gelesenF = pdf_bearbeitung::eingelesenAbwarten(m);
    co_await zukunft::warten(gelesenF);
    const QMap<int, QList<PdfRechteck>> flaechen = schwaerzen_bearbeitung::schwaerzFlaechen(m);
    const QList<int> indizes = flaechen.keys();

    QFuture<LesezeichenZwischenstand::Ladung> zeichenF = lesezeichen_bearbeitung::zeichenHolen(m);
    const LesezeichenZwischenstand::Ladung zeichen = co_await zukunft::warten(zeichenF);
    if (!selbst)
        throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));

    // The copy holds the old entries while the loop waits, and seiten_ersatz::einsetzen later gets
    // it next to the list that is current by then.
    const QList<SeitenEintragPtr> vorher = m.eintraege();
    QList<BildSeite> fertig;
    QList<QList<AnmerkungPtr>> behalten;
    for (int q : indizes) {
        const SeitenEintragPtr& e = vorher[q];
        const QList<PdfRechteck>& bereiche = flaechen[q];
        // One element per marked page in the order of `indizes`, also when it is empty, because
        // behalten[j] is looked up by position below.
        behalten.append(neu_schreiben::nebenFlaechen(e->anmerkungen, bereiche));

        // The page alone, without own annotations, drawn as it would print;
        // its additions stay pending, counted among all pages later.
        const QList<SeitenEintragPtr> allein{
            e->mit({.anmerkungen = QList<AnmerkungPtr>{}, .zusaetze = QList<SeitenZusatz>{}})};
        QFuture<SpeicherErgebnis> alleinF = dokument_speichern::schreiben(m, allein, SchreibAuftrag{});
        const SpeicherErgebnis geschrieben = co_await zukunft::warten(alleinF);
        const QByteArray pdf = geschrieben.pdf;
        // For the error texts: page index 4 is reported as 5.
        const int nummer = q + 1;
        QFuture<RasterSeite> renderF =
            EngineArbeiter::instanz().ausfuehren([pdf, nummer] { return rasterRendern(pdf, nummer); });
        const RasterSeite gerendert = co_await zukunft::warten(renderF);
        // Blackening and packing run off the window's thread; only the
        // packed picture of each page is kept until the document is made.
        QFuture<QByteArray> packenF = QtConcurrent::run([gerendert, bereiche, nummer] {
            const int w = gerendert.bild.width(), h = gerendert.bild.height();
            QByteArray bgra(qsizetype(w) * h * 4, Qt::Uninitialized);
            // Rows of a QImage may be padded, so they are copied one by one into a buffer of
            // exactly w * 4 bytes per row.
            for (int y = 0; y < h; ++y)
                std::copy_n(gerendert.bild.constScanLine(y), qsizetype(w) * 4, bgra.data() + qsizetype(y) * w * 4);
            // The pixels per point come from the finished picture and not from rasterMassstab, so
            // the areas still fit when the pixel limit made the picture smaller. A width of 2479
            // pixels for 595 points gives about 4.17.
            const QByteArray rgba = seiten_werkzeuge::schwaerzenInPixel(bgra, w, h, bereiche, w / gerendert.breite,
                                                                        gerendert.hoehe);
            // Frees the first pixel buffer before the conversion and the JPEG need memory of their
            // own.
            bgra.clear();
            // This QImage does not copy the pixels, so `rgba` must live as long as `bild`.
            const QImage bild(reinterpret_cast<const uchar*>(rgba.constData()), w, h, qsizetype(w) * 4,
                              QImage::Format_RGBA8888);
            QByteArray jpeg;
            QBuffer puffer(&jpeg);
            puffer.open(QIODevice::WriteOnly);
            if (!bild.convertToFormat(QImage::Format_RGB888).save(&puffer, "JPEG", rasterJpegQualitaet))
                throw ZustandsFehler(QStringLiteral("Seite {0} nicht gerendert"), {QString::number(nummer)});
            return jpeg;
        });
        const QByteArray jpeg = co_await zukunft::warten(packenF);
        fertig.append({jpeg, gerendert.breite, gerendert.hoehe});
        // The next round writes from the model again, so it must still be there after the waits.
        if (!selbst)
            throw ZustandsFehler(QStringLiteral("Dokument ist geschlossen"));
    }

    QFuture<QByteArray> neuF = bilder_pdf::bilderPdf(fertig);
    const QByteArray neu = co_await zukunft::warten(neuF);
    QFuture<LadeErgebnis> ladenF = neu_schreiben::alsQuelleLaden(m, neu, QStringLiteral("Geschwärzt"), indizes.size());
    const LadeErgebnis geladen = co_await zukunft::warten(ladenF);

    const seiten_ersatz::Ersatz ersatz =
        seiten_ersatz::einsetzen(m.eintraege(), vorher, indizes, geladen.eintraege,
                                 [&](int j, const SeitenEintrag& alt, SeitenEintragsFelder& f) {
                                     // The new page gets back the annotations kept for it. The
                                     // additions were left out of the picture and are carried over
                                     // here; drawn into it as well, they would appear twice.
                                     f.anmerkungen = behalten[j];
                                     f.zusaetze = alt.zusaetze;
                                 });
    // Bookmarks already held by the model take precedence over those read above. After an
    // incomplete read they are not rewritten, and the redaction goes on.
    if (zeichen.vollstaendig)
        lesezeichen_bearbeitung::zeichenErsetzen(m, m.daten().lesezeichen.value_or(zeichen.liste), ersatz.paare);
    seiten_ersatz::alsZielMerken(m, ersatz.paare);
    m.seitenSetzen(ersatz.liste);
    // The 0 stands where the other path gives its sum of `rest`.
    co_return SchwaerzErgebnis{indizes, 0};
}

}  // namespace

namespace schwaerzen_bearbeitung {

// Only pages with at least one mark get a key, and QMap keeps its keys in order. So
// flaechen.keys() is the ascending list of marked page indexes on which both paths build.
QMap<int, QList<PdfRechteck>> schwaerzFlaechen(const PdfBearbeitung& m) {
    QMap<int, QList<PdfRechteck>> flaechen;
    const QList<SeitenEintragPtr>& liste = m.eintraege();
    for (int i = 0; i < liste.size(); ++i)
        for (const AnmerkungPtr& a : liste[i]->anmerkungen)
            if (a->art == AnmerkungsArt::schwaerzung)
                flaechen[i].append(PdfRechteck::ausPunkten(a->punkte));
    return flaechen;
}

QFuture<QMap<int, QList<AnmerkungPtr>>> ueberdeckungen(const PdfBearbeitung& m, bool verpixeln) {
    const QMap<int, QList<PdfRechteck>> flaechen = schwaerzFlaechen(m);
    if (flaechen.isEmpty())
        return QtFuture::makeReadyFuture(QMap<int, QList<AnmerkungPtr>>{});
    // The covers never look at the page: a mosaic that depends only on the
    // area's size, coarsened like the appearance asks, so that no trace of
    // what was removed is written into the file with them.
    return QtConcurrent::run([flaechen, verpixeln] {
        QMap<int, QList<AnmerkungPtr>> deckel;
        for (auto it = flaechen.cbegin(); it != flaechen.cend(); ++it)
            for (const PdfRechteck& b : it.value()) {
                const double w = b.rechts - b.links, h = b.oben - b.unten;
                // Empty, inverted or non-finite areas get no cover; they would break the division
                // and the rounding below.
                if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
                    continue;
                double s = deckelMassstab;
                // An area of 3000 by 3000 points would need 36 million pixels at 2.0. The factor
                // sqrt(25/36) lowers the scale to about 1.67, which gives 5000 by 5000, exactly
                // the limit.
                if (w * h * s * s > maxDeckelPixel)
                    s *= std::sqrt(maxDeckelPixel / (w * h * s * s));
                // Very thin areas round to zero, for example 0.1 points at 2.0, and still need one
                // pixel.
                const int bw = std::max(1, int(std::lround(w * s))), bh = std::max(1, int(std::lround(h * s)));
                const QImage bild = schnappschuss::ueberdecken(schnappschuss::neutralesMuster(bw, bh), verpixeln, w, h);
                const BildDatenPtr daten = bild_laden::ausBild(bild);
                if (!daten)
                    continue;
                // The cover is filed under the page index of its mark, and its two points are the
                // top left and bottom right corner of the area.
                deckel[it.key()].append(Anmerkung::neu({.art = AnmerkungsArt::bild,
                                                        .punkte = {{b.links, b.oben}, {b.rechts, b.unten}},
                                                        .bild = daten,
                                                        .farbe = 0xFFD32F2F,
                                                        .breite = 2}));
            }
        return deckel;
    });
}

// The check runs in the call itself, before the coroutine is entered and covers are made.
QFuture<SchwaerzErgebnis> schwaerzenAnwenden(PdfBearbeitung& m, bool alsBild, const QString& aussehen) {
    m.vorgangPruefen();
    return schwaerzenAnwendenAblauf(m, alsBild, aussehen);
}

// schwaerzenAnwendenAblauf gets here after waiting for the covers, so the check is made again.
// Without marks the result is empty and ready at once, and the caller then adds no covers.
QFuture<SchwaerzErgebnis> schwaerzen(PdfBearbeitung& m, bool alsBild) {
    m.vorgangPruefen();
    if (schwaerzFlaechen(m).isEmpty())
        return QtFuture::makeReadyFuture(SchwaerzErgebnis{});
    return alsBild ? rasterSchwaerzenAblauf(m) : vektorSchwaerzenAblauf(m);
}

}  // namespace schwaerzen_bearbeitung
}  // namespace velmor
