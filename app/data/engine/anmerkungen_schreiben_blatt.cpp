// Page geometry that makes new content from whole pages: sheets with
// several pages each, and pages replaced by one picture of themselves.
#include "data/engine/anmerkungen_schreiben.h"

#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

namespace velmor::anmerkungen_schreiben {

namespace {

// One rendering never exceeds about 40 million pixels: the picture then
// takes about 160 MB while it is drawn.
constexpr double maxBildPixel = 40'000'000.0;
constexpr int bildJpegQualitaet = 88;

// Turns a turned page to 0 while it is drawn and back when it is done, on
// every path; an unturned page is not touched (it gains no /Rotate).
class DrehungZurueck {
public:
    explicit DrehungZurueck(FPDF_PAGE seite) : _seite(seite), _drehung(_pdfiumLaden().FPDFPage_GetRotation(seite)) {
        if (_drehung != 0)
            _pdfiumLaden().FPDFPage_SetRotation(_seite, 0);
    }
    ~DrehungZurueck() {
        if (_drehung != 0)
            _pdfiumLaden().FPDFPage_SetRotation(_seite, _drehung);
    }
    DrehungZurueck(const DrehungZurueck&) = delete;
    DrehungZurueck& operator=(const DrehungZurueck&) = delete;

private:
    FPDF_PAGE _seite;
    int _drehung;
};

}  // namespace

QString blaetterMeldung() { return QStringLiteral("Blätter ließen sich nicht anlegen"); }

QSize _bildGroesse(double breite, double hoehe, int dpi) {
    double s = dpi / 72.0;
    const double pixel = breite * hoehe * s * s;
    if (pixel > maxBildPixel)
        s *= std::sqrt(maxBildPixel / pixel);
    // Halves round away from zero, as std::lround does.
    const auto seite = [s](double l) { return int(std::max(1L, std::lround(l * s))); };
    return {seite(breite), seite(hoehe)};
}

QByteArray _jpegKodieren(const QImage& bild) {
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    QImageWriter schreiber(&puffer, "jpeg");
    schreiber.setQuality(bildJpegQualitaet);
    if (!schreiber.write(bild))
        throw ZustandsFehler(QStringLiteral("Seite ließ sich nicht als Bild schreiben"));
    return jpeg;
}

QByteArray _blattImHintergrund(const QByteArray& daten, int spalten, int zeilen, double breite, double hoehe) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    // Loaded without a password: a protected file does not load.
    EngineDokument quelle = _dokumentLaden(daten);
    if (spalten < 1 || zeilen < 1 || !std::isfinite(breite) || !std::isfinite(hoehe) || breite <= 0 || hoehe <= 0)
        throw ZustandsFehler(blaetterMeldung());
    EngineDokument blaetter(pd.FPDF_ImportNPagesToOne(quelle.get(), float(breite), float(hoehe), size_t(spalten),
                                                      size_t(zeilen)));
    if (!blaetter)
        throw ZustandsFehler(blaetterMeldung());
    return _speichern(blaetter.get());
}

QFuture<QByteArray> mehrereSeitenProBlatt(const QByteArray& daten, int spalten, int zeilen, double breite,
                                          double hoehe) {
    return EngineArbeiter::instanz().ausfuehren(
        [=] { return _blattImHintergrund(daten, spalten, zeilen, breite, hoehe); });
}

int _alsBildImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten, int dpi, const JpegKodierer& kodieren) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const int anzahl = pd.FPDF_GetPageCount(dokument);
    int gezaehlt = 0;
    for (const int index : seiten) {
        if (index < 0 || index >= anzahl)
            continue;
        EngineSeite seite(dokument, index);
        if (!seite)
            continue;
        EngineArena arena;
        // The picture shows the page as its content is laid out, unturned;
        // the page keeps its own rotation.
        const DrehungZurueck zurueck(seite.get());
        float l = 0, u = 0, r = 0, o = 0;
        if (!pd.FPDFPage_GetCropBox(seite.get(), &l, &u, &r, &o) &&
            !pd.FPDFPage_GetMediaBox(seite.get(), &l, &u, &r, &o)) {
            l = u = 0;
            r = pd.FPDF_GetPageWidthF(seite.get());
            o = pd.FPDF_GetPageHeightF(seite.get());
        }
        const double x0 = std::min(l, r), y0 = std::min(u, o);
        const double w = std::abs(double(r) - l), h = std::abs(double(o) - u);
        const QSize pixel = _bildGroesse(w, h, dpi);
        // White under the content; annotations and fields are not drawn:
        // they stay on the page as they are.
        QImage bild = engine_objekte::seiteRendern(seite.get(), pixel.width(), pixel.height(), 0xFFFFFFFF, 0);
        if (bild.isNull())
            continue;
        const QByteArray jpeg = kodieren ? kodieren(bild) : _jpegKodieren(bild);
        bild = QImage();
        // The picture goes in before anything of the page goes out: one
        // the engine does not take leaves the page as it was.
        EngineSeitenObjekt neu(pd.FPDFPageObj_NewImageObj(dokument));
        if (!neu || !_jpegLaden(neu.get(), jpeg, arena))
            continue;
        for (int i = pd.FPDFPage_CountObjects(seite.get()) - 1; i >= 0; --i) {
            FPDF_PAGEOBJECT alt = pd.FPDFPage_GetObject(seite.get(), i);
            if (alt && pd.FPDFPage_RemoveObject(seite.get(), alt))
                pd.FPDFPageObj_Destroy(alt);
        }
        pd.FPDFImageObj_SetMatrix(neu.get(), w, 0, 0, h, x0, y0);
        pd.FPDFPage_InsertObject(seite.get(), neu.loslassen());
        pd.FPDFPage_GenerateContent(seite.get());
        ++gezaehlt;
    }
    return gezaehlt;
}

QFuture<int> seitenAlsBildInDokument(qint64 handle, const QList<int>& seiten, int dpi) {
    if (seiten.isEmpty())
        return QtFuture::makeReadyFuture(0);
    return EngineArbeiter::instanz().mitDokument(
        handle, [seiten, dpi](FPDF_DOCUMENT dokument) { return _alsBildImHintergrund(dokument, seiten, dpi); });
}

}  // namespace velmor::anmerkungen_schreiben
