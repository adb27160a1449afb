// The view copy: a turned or thin-lined copy of the shown bytes for the
// editor's display only.
#include "data/engine/anmerkungen_schreiben.h"

#include "plattform/ansicht_dokument.h"
#include "plattform/ansicht_engine.h"
#include "plattform/pdfium_bindungen.h"

#include <atomic>

namespace velmor::anmerkungen_schreiben {

namespace {

constexpr int pfadTyp = 2;  // FPDF_PAGEOBJ_PATH

}  // namespace

bool _linienDuenn(FPDF_PAGEOBJECT objekt) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    return objekt && pd.FPDFPageObj_GetType(objekt) == pfadTyp && pd.FPDFPageObj_SetStrokeWidth(objekt, 0.0f) != 0;
}

void _ansichtImHintergrund(FPDF_DOCUMENT dokument, int drehung, bool duenn) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const int seiten = pd.FPDF_GetPageCount(dokument);
    for (int i = 0; i < seiten; ++i) {
        EngineSeite seite(dokument, i);
        if (!seite)
            continue;
        if (drehung != 0)
            pd.FPDFPage_SetRotation(seite.get(), (pd.FPDFPage_GetRotation(seite.get()) + drehung) % 4);
        if (!duenn)
            continue;
        bool geaendert = false;
        const int anzahl = pd.FPDFPage_CountObjects(seite.get());
        for (int k = 0; k < anzahl; ++k)
            geaendert = _linienDuenn(pd.FPDFPage_GetObject(seite.get(), k)) || geaendert;
        if (geaendert)
            pd.FPDFPage_GenerateContent(seite.get());
    }
}

QFuture<QByteArray> ansichtUmformen(const QByteArray& daten, int drehung, bool duenn,
                                    std::function<std::optional<QString>()> kennwoerter) {
    const int viertel = ((drehung % 4) + 4) % 4;
    if (viertel == 0 && !duenn)
        return QtFuture::makeReadyFuture(daten);
    static std::atomic<qint64> zaehler{0};
    const QString name = QStringLiteral("ansicht:") + QString::number(++zaehler);
    return AnsichtDokument::mitTemporaerem(
        daten, name,
        [viertel, duenn](FPDF_DOCUMENT dokument) {
            _ansichtImHintergrund(dokument, viertel, duenn);
            return ansicht_engine::ohneSchutzSpeichern(dokument);
        },
        std::move(kennwoerter));
}

}  // namespace velmor::anmerkungen_schreiben
