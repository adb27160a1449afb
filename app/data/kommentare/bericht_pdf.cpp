/*
 * Builds a report PDF in memory: a QPdfWriter writes into a QBuffer and one QPainter draws on the
 * writer for the whole life of the report. Callers first measure text with schrift() and geraet(),
 * then call neueSeite() once per sheet and finally fertig(), which closes the painter and returns
 * the bytes. The painter exists only from the first sheet on, so its presence also tells whether
 * anything was begun.
 */
#include "data/kommentare/bericht_pdf.h"

#include "data/seitentext/seitentexte_pdfium.h"
#include "data/struktur/struktur_nachtrag.h"
#include "l10n/sprache.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

namespace velmor {

namespace {

// The embeddable font is registered with Qt once; its family, or empty.
const QString& berichtFamilie() {
    static const QString familie = [] {
        const std::optional<QByteArray> daten = anmerkungen_schreiben::einbettbareSchrift();
        if (!daten)
            return QString();
        // Qt answers a failed registration with -1; the family then stays empty and schrift()
        // falls back to the default font.
        const int id = QFontDatabase::addApplicationFontFromData(*daten);
        const QStringList familien = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return familien.value(0);
    }();
    return familie;
}

}  // namespace

BerichtPdf::BerichtPdf(QString titel) : _titel(std::move(titel)), _puffer(std::make_unique<QBuffer>()) {
    _puffer->open(QIODevice::WriteOnly);
    _schreiber = std::make_unique<QPdfWriter>(_puffer.get());
    _schreiber->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0),
                                          QPageLayout::Point));
    // At 72 dots per inch one device unit is one point, so painter coordinates and font metrics
    // share the unit of the page constants.
    _schreiber->setResolution(72);
    _schreiber->setTitle(_titel);
    _schreiber->setCreator(sprache::tr("Velmor PDF"));
}

BerichtPdf::~BerichtPdf() {
    if (_maler && _maler->isActive())
        _maler->end();
}

QFont BerichtPdf::schrift(double punkte, bool fett) {
    QFont f = berichtFamilie().isEmpty() ? QFont() : QFont(berichtFamilie());
    f.setPointSizeF(punkte);
    f.setBold(fett);
    return f;
}

QPaintDevice& BerichtPdf::geraet() { return *_schreiber; }

QPainter& BerichtPdf::neueSeite() {
    // Starting a painter on the writer already opens the first page, so newPage() is called from
    // the second sheet on; otherwise the report would begin with a blank one.
    if (!_maler) {
        _maler = std::make_unique<QPainter>(_schreiber.get());
    } else {
        _schreiber->newPage();
    }
    _maler->resetTransform();
    _maler->setClipping(false);
    ++_seiten;
    return *_maler;
}

QByteArray BerichtPdf::fertig() {
    if (!_maler)
        neueSeite();
    // The writer completes the file only when the painter ends, so the buffer must not be read
    // before this.
    _maler->end();
    QByteArray pdf = _puffer->data();
    const PdfNachtrag info = struktur_nachtrag::metadatenSchreiben(
        pdf, {{QStringLiteral("Title"), _titel}, {QStringLiteral("Creator"), sprache::tr("Velmor PDF")}});
    info.anhaengenAn(pdf);
    return pdf;
}

}  // namespace velmor
