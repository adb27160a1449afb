/*
 * Compares two PDFs page by page and draws the result as a new PDF in which ink found only in the
 * old page is red, ink found only in the new page is blue and shared ink is grey. The coroutine
 * opens both documents, renders page i of each to the same pixel size, has the pixels classified
 * on a worker thread and paints the outcome with a caption. Counts and ratios per page are
 * collected beside the PDF. Engine handles are closed after the loop whether it succeeded or
 * threw, and only then is an error passed on.
 */
#include "data/umwandlung/vergleich.h"

#include "data/seitentext/seitentexte_pdfium.h"
#include "data/struktur/struktur_nachtrag.h"
#include "data/umwandlung/office_paket.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>

namespace velmor::vergleich {

namespace {

using office_paket::naechste;

constexpr int langeSeite = 2400;

// The caption's font: the embeddable system font when there is one.
QFont beschriftung() {
    // Registered once per process, since the static is initialised on the first call. Without font
    // data, or when registration gives -1, the family stays empty and Qt's default font is used.
    static const QString familie = [] {
        const std::optional<QByteArray> daten = anmerkungen_schreiben::einbettbareSchrift();
        const int id = daten ? QFontDatabase::addApplicationFontFromData(*daten) : -1;
        return id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString();
    }();
    QFont f = familie.isEmpty() ? QFont() : QFont(familie);
    f.setPointSizeF(8);
    return f;
}

// The result document: one page per compared page, each of its own size.
class ErgebnisPdf {
public:
    explicit ErgebnisPdf(QString titel) : _titel(std::move(titel)) {
        _puffer.open(QIODevice::WriteOnly);
        _schreiber = std::make_unique<QPdfWriter>(&_puffer);
        // At 72 dpi one painter unit is one point, so page sizes and caption offsets can be used
        // as coordinates directly.
        _schreiber->setResolution(72);
        _schreiber->setTitle(_titel);
        _schreiber->setCreator(sprache::tr("Velmor PDF"));
    }
    ~ErgebnisPdf() {
        // Still active only when an exception skipped fertig().
        if (_maler && _maler->isActive())
            _maler->end();
    }

    // The painter of a new page of w × h points (the default size without).
    QPainter& seite(std::optional<QSizeF> groesse) {
        if (groesse) {
            // A page of a hostile size is kept within what PDF viewers show.
            const QSizeF g(std::clamp(groesse->width(), 1.0, 14400.0), std::clamp(groesse->height(), 1.0, 14400.0));
            // The layout must be set before the painter starts or newPage() runs, because it
            // applies to the page begun next. ExactMatch keeps a size close to a standard format
            // from being snapped to it.
            _schreiber->setPageLayout(QPageLayout(QPageSize(g, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                                  QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        }
        // Starting the painter already opens the first page; calling newPage() there as well would
        // leave a blank page in front.
        if (!_maler)
            _maler = std::make_unique<QPainter>(_schreiber.get());
        else
            _schreiber->newPage();
        return *_maler;
    }

    QByteArray fertig() {
        // A painter exists only once a page was requested, so an empty result still gets one page.
        if (!_maler)
            seite(std::nullopt);
        // Ending the painter makes Qt write the closing parts of the PDF, so the buffer is
        // complete only after this.
        _maler->end();
        QByteArray pdf = _puffer.data();
        // Qt names itself as the producer; the document information is set
        // anew so that the file names this program.
        struktur_nachtrag::metadatenSchreiben(
            pdf, {{QStringLiteral("Title"), _titel}, {QStringLiteral("Creator"), sprache::tr("Velmor PDF")}})
            .anhaengenAn(pdf);
        return pdf;
    }

private:
    QString _titel;
    // Declaration order matters: members are destroyed in reverse, so the painter goes before its
    // writer and the writer before the buffer it writes to.
    QBuffer _puffer;
    std::unique_ptr<QPdfWriter> _schreiber;
    std::unique_ptr<QPainter> _maler;
};

void seiteMalen(QPainter& p, const QSizeF& groesse, const PixelVergleich& v, int breite, int hoehe,
                const QString& text) {
    // This image only borrows the bytes of v.rgba, so v must outlive it; the conversion below
    // makes an own copy without the filler byte.
    const QImage bild(reinterpret_cast<const uchar*>(v.rgba.constData()), breite, hoehe, qsizetype(breite) * 4,
                      QImage::Format_RGBX8888);
    p.drawImage(QRectF(QPointF(0, 0), groesse), bild.convertToFormat(QImage::Format_RGB888));
    const QFont f = beschriftung();
    p.setFont(f);
    // Measured against the PDF device, so that the box fits the text at that resolution and not at
    // the screen's.
    const QFontMetricsF mass(f, p.device());
    const QRectF textBox(12, 12, mass.horizontalAdvance(text), mass.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.setOpacity(0.85);
    p.drawRect(textBox.adjusted(-4, -4, 4, 4));
    // The painter is shared by all pages and keeps its state, so a leftover opacity would fade
    // this text and the next page's image.
    p.setOpacity(1);
    p.setPen(Qt::black);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignTop, text);
}

// The pixel size of a page whose longer side becomes 2400 pixels.
QSize pixelGroesse(double w, double h) {
    const double m = std::max(w, h);
    // Written as a negation so that a NaN in m ends here too, before the division.
    if (!(m > 0))
        return {1, 1};
    // A page of 600 × 800 points becomes 1800 × 2400 pixels. The lower bound keeps a very narrow
    // page at least one pixel wide.
    return {int(std::clamp<qint64>(naechste(w * langeSeite / m), 1, langeSeite)),
            int(std::clamp<qint64>(naechste(h * langeSeite / m), 1, langeSeite))};
}

// Makes a deep copy, so the pixels stay valid after the image is gone.
QByteArray pixelVon(const QImage& bild) {
    return QByteArray(reinterpret_cast<const char*>(bild.constBits()), bild.sizeInBytes());
}

zukunft::Ablauf<VergleichsErgebnis> vergleichAblauf(QByteArray alt, QByteArray neu, QString altName,
                                                    std::function<void(int, int)> fortschritt, QString neuName) {
    QFuture<EngineDokumentInfo> altF = EngineArbeiter::instanz().dokumentOeffnen(alt);
    const EngineDokumentInfo a = co_await zukunft::warten(altF);
    std::optional<EngineDokumentInfo> n;
    // co_await is not allowed inside a catch block, so the exception is parked here and rethrown
    // after the documents are closed.
    std::exception_ptr fehler;
    VergleichsErgebnis ergebnis;
    try {
        QFuture<EngineDokumentInfo> neuF = EngineArbeiter::instanz().dokumentOeffnen(neu);
        n = co_await zukunft::warten(neuF);
        ErgebnisPdf pdf(sprache::tr("Vergleich {0} / {1}", {altName, neuName}));
        const int gesamt = std::max(a.seitenzahl, n->seitenzahl);
        for (int i = 0; i < gesamt; ++i) {
            if (fortschritt)
                fortschritt(i + 1, gesamt);
            const bool imAlten = i < a.seitenzahl, imNeuen = i < n->seitenzahl;
            // The old page sets the size; a page only the new document has
            // sets its own.
            QFuture<QSizeF> groesseF = office_paket::seitenGroesse(imAlten ? a.handle : n->handle, i);
            const QSizeF groesse = co_await zukunft::warten(groesseF);
            const QSize px = pixelGroesse(groesse.width(), groesse.height());
            // Ignores the page's own size: the new page is rendered at the old page's pixel size,
            // which gives both buffers the same length.
            const auto feste = [px](double, double) { return px; };
            QByteArray altPixel, neuPixel;
            for (const bool istAlt : {true, false}) {
                if (istAlt ? !imAlten : !imNeuen)
                    continue;
                QFuture<office_paket::SeitenBild> bildF =
                    office_paket::seiteRendern(istAlt ? a.handle : n->handle, i, feste);
                const office_paket::SeitenBild s = co_await zukunft::warten(bildF);
                // The buffers are later read with px as their dimensions, so an image of another
                // size must not get through.
                if (s.bild.isNull() || s.bild.size() != px)
                    throw ZustandsFehler(sprache::tr("Seite {0} nicht gerendert", {i + 1}));
                (istAlt ? altPixel : neuPixel) = pixelVon(s.bild);
            }
            // A missing page reads as blank paper.
            if (altPixel.isEmpty())
                altPixel = QByteArray(neuPixel.size(), char(0xFF));
            // At most one buffer can be empty here, because i is below the larger page count.
            // Bytes of 0xFF are white and do not count as ink.
            if (neuPixel.isEmpty())
                neuPixel = QByteArray(altPixel.size(), char(0xFF));
            QFuture<PixelVergleich> vergleichF = QtConcurrent::run(
                [altPixel = std::move(altPixel), neuPixel = std::move(neuPixel)] {
                    return pixelVergleichen(altPixel, neuPixel);
                });
            PixelVergleich v = co_await zukunft::warten(vergleichF);
            // A lone page with ink already yields 1; this matters for a lone blank page, which has
            // no ink and would otherwise count as unchanged.
            if (!imAlten || !imNeuen)
                v.anteil = 1;
            ergebnis.unterschiede.append({v.anteil, v.entfernt, v.hinzu, i + 1});
            // untranslated: the caption reads the same in every language.
            const QString text = QStringLiteral("Seite %1: rot = nur %2, blau = nur %3 (%4 % geändert)")
                                     .arg(i + 1)
                                     .arg(altName, neuName, QString::number(v.anteil * 100, 'f', 2));
            seiteMalen(pdf.seite(groesse), groesse, v, px.width(), px.height(), text);
        }
        if (gesamt == 0) {
            QPainter& p = pdf.seite(std::nullopt);
            const QFont f = beschriftung();
            p.setFont(f);
            // untranslated: the result states it in the words of the caption.
            const QString keine = QStringLiteral("Keine Seiten zum Vergleichen");
            // drawText at a point takes the baseline, so the ascent is added to put the top of the
            // text at 36.
            p.drawText(QPointF(36, 36 + QFontMetricsF(f, p.device()).ascent()), keine);
        }
        ergebnis.pdf = pdf.fertig();
    } catch (...) {
        fehler = std::current_exception();
    }
    // Empty when opening the new document failed; then only the old one has to be closed.
    if (n) {
        QFuture<void> zuNeuF = EngineArbeiter::instanz().dokumentSchliessen(n->handle);
        co_await zukunft::warten(zuNeuF);
    }
    QFuture<void> zuAltF = EngineArbeiter::instanz().dokumentSchliessen(a.handle);
    co_await zukunft::warten(zuAltF);
    if (fehler)
        std::rethrow_exception(fehler);
    co_return ergebnis;
}

}  // namespace

QFuture<VergleichsErgebnis> pdfsVergleichen(QByteArray alt, QByteArray neu, QString altName,
                                            std::function<void(int, int)> fortschritt, QString neuName) {
    return vergleichAblauf(std::move(alt), std::move(neu), std::move(altName), std::move(fortschritt),
                           std::move(neuName));
}

// Expects two buffers of equal length with four bytes per pixel. Only ink or no ink is compared,
// so a change between two dark colours counts as unchanged.
PixelVergleich pixelVergleichen(const QByteArray& alt, const QByteArray& neu) {
    PixelVergleich v;
    v.rgba = QByteArray(alt.size(), '\0');
    const auto* a = reinterpret_cast<const uchar*>(alt.constData());
    const auto* b = reinterpret_cast<const uchar*>(neu.constData());
    auto* z = reinterpret_cast<uchar*>(v.rgba.data());
    // The weights add up to 256, so the shift brings the brightness back to 0 to 255. White gives
    // 255 and is paper; a mid grey of 128 gives 128 and is ink.
    const auto tinte = [](const uchar* p) { return ((29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8) < 200; };
    const qsizetype ende = std::min(alt.size(), neu.size());
    qint64 tintenPixel = 0;
    for (qsizetype o = 0; o + 3 < ende; o += 4) {
        const bool ta = tinte(a + o), tb = tinte(b + o);
        uchar r = 255, g = 255, bl = 255;
        if (ta && tb) {
            r = g = bl = 150;
        } else if (ta) {
            r = 220, g = 30, bl = 30;
            ++v.entfernt;
        } else if (tb) {
            r = 20, g = 90, bl = 230;
            ++v.hinzu;
        }
        if (ta || tb)
            ++tintenPixel;
        z[o] = r;
        z[o + 1] = g;
        z[o + 2] = bl;
        z[o + 3] = 255;
    }
    // The share is taken of inked pixels, not of the whole page: 5 removed and 3 added among 100
    // inked pixels give 0.08, captioned as 8.00 %. Two blank pages give 0 instead of dividing by
    // zero.
    v.anteil = tintenPixel ? double(v.entfernt + v.hinzu) / double(tintenPixel) : 0;
    return v;
}

}  // namespace velmor::vergleich
