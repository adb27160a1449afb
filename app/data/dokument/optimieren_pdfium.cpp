// Image recompression in an open engine document.
#include "data/dokument/optimieren_pdfium.h"

#include "data/dokument/farben_pdfium.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/seitentext/text_schnitt.h"
#include "data/seitentext/gleichnamige_schriften.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"

#include <QHash>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace velmor::anmerkungen_schreiben {

namespace {

// Images with fewer raw bytes than this are left alone.
constexpr unsigned long kleinsterRohstrom = 16384;
// Up to this many raw bytes, `kennung` hashes each byte; beyond it, every seventh.
constexpr qsizetype ganzGehasht = 1048576;
// Scaling starts only this far above the target, so that an image a little
// over it is not re-encoded for nothing.
constexpr double spielraum = 1.2;

// Lists only the page's own objects; an image inside a form object is not among them. The handles
// belong to the page and are valid only while it is open.
std::vector<FPDF_PAGEOBJECT> bilderDerSeite(FPDF_PAGE seite) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    std::vector<FPDF_PAGEOBJECT> bilder;
    const int n = pd.FPDFPage_CountObjects(seite);
    for (int i = 0; i < n; ++i)
        if (FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(seite, i); o && pd.FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_IMAGE)
            bilder.push_back(o);
    return bilder;
}

QStringList filterNamen(FPDF_PAGEOBJECT bild, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    QStringList namen;
    const int n = pd.FPDFImageObj_GetImageFilterCount(bild);
    for (int i = 0; i < n; ++i) {
        // The length PDFium reports includes the closing zero byte, so 1 means an empty name, and
        // the conversion below takes one byte less.
        const unsigned long laenge = pd.FPDFImageObj_GetImageFilter(bild, i, nullptr, 0);
        if (laenge <= 1)
            continue;
        auto* puffer = static_cast<char*>(arena.nehmen(laenge));
        if (pd.FPDFImageObj_GetImageFilter(bild, i, puffer, laenge) != laenge)
            continue;
        namen << QString::fromUtf8(puffer, qsizetype(laenge) - 1);
    }
    return namen;
}

// The image's own decoded pixels in the codec: one channel for grey, else
// three; a null image for a format not handled.
QImage pixelLesen(FPDF_PAGEOBJECT bild) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineBitmap bitmap(pd.FPDFImageObj_GetBitmap(bild));
    if (!bitmap)
        return {};
    const int bpp = _pixelBytes(pd.FPDFBitmap_GetFormat(bitmap.get()));
    const int w = pd.FPDFBitmap_GetWidth(bitmap.get()), h = pd.FPDFBitmap_GetHeight(bitmap.get());
    // A row may be padded beyond `w * bpp` bytes, so rows are addressed by the stride. QImage pads
    // its rows by its own rule, hence the copy row by row.
    const int zeile = pd.FPDFBitmap_GetStride(bitmap.get());
    const auto* daten = static_cast<const unsigned char*>(pd.FPDFBitmap_GetBuffer(bitmap.get()));
    if (bpp == 0 || w <= 0 || h <= 0 || !daten)
        return {};
    QImage aus(w, h, bpp == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (aus.isNull())
        return {};
    // The engine hands a grey picture over in colour when it has a palette
    // or an inverting /Decode; one whose every pixel is grey is written
    // grey again.
    bool grau = bpp != 1;
    for (int y = 0; y < h; ++y) {
        const unsigned char* z = daten + qsizetype(y) * zeile;
        uchar* ziel = aus.scanLine(y);
        if (bpp == 1) {
            std::copy(z, z + w, ziel);
            continue;
        }
        for (int x = 0; x < w; ++x, z += bpp, ziel += 3) {
            // PDFium stores blue, green, red; QImage's RGB888 wants red first. With four bytes per
            // pixel the fourth is skipped.
            ziel[0] = z[2];
            ziel[1] = z[1];
            ziel[2] = z[0];
            grau = grau && z[0] == z[1] && z[1] == z[2];
        }
    }
    if (!grau)
        return aus;
    // If this second image cannot be allocated, the colour one is returned: it shows the same
    // picture.
    QImage grauBild(w, h, QImage::Format_Grayscale8);
    if (grauBild.isNull())
        return aus;
    for (int y = 0; y < h; ++y) {
        const uchar* z = aus.constScanLine(y);
        uchar* ziel = grauBild.scanLine(y);
        // The three channels are equal here, so the first of them is the grey value.
        for (int x = 0; x < w; ++x)
            ziel[x] = z[3 * x];
    }
    return grauBild;
}

}  // namespace

// Builds "length:hash" from the stream as stored, without decoding it. The result is empty when
// there is no raw data or it cannot be read in full, and the caller has to treat that as unknown,
// not as a match.
QString kennung(FPDF_PAGEOBJECT bild) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const unsigned long laenge = pd.FPDFImageObj_GetImageDataRaw(bild, nullptr, 0);
    if (laenge < 1)
        return {};
    std::vector<unsigned char> roh(laenge);
    if (pd.FPDFImageObj_GetImageDataRaw(bild, roh.data(), laenge) != laenge)
        return {};
    // A stream of 7,000,000 bytes costs 1,000,000 steps. Two streams of equal length that differ
    // only in skipped bytes get the same value; in the pass below that merely leaves both images
    // unchanged.
    const qsizetype schritt = qsizetype(laenge) > ganzGehasht ? 7 : 1;
    // FNV-1a in 32 bits; the multiplication is meant to wrap, which needs the unsigned type.
    quint32 hash = 2166136261u;
    for (qsizetype i = 0; i < qsizetype(laenge); i += schritt) {
        hash ^= roh[size_t(i)];
        hash *= 16777619u;
    }
    return QString::number(laenge) + u':' + QString::number(hash);
}

// Returns the raw bytes saved, or 0 when the image stays as it is. The image object is changed
// only by the JPEG load near the end, so each earlier return leaves it untouched.
qint64 _bildOptimieren(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_PAGEOBJECT bild,
                       const BildOptimierung& optionen, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    // The cheap facts first: nothing is decoded for an image that stays.
    const unsigned long roh = pd.FPDFImageObj_GetImageDataRaw(bild, nullptr, 0);
    if (roh < kleinsterRohstrom)
        return 0;
    auto* meta = arena.neu<FPDF_IMAGEOBJ_METADATA>();
    if (!pd.FPDFImageObj_GetImageMetadata(bild, seite, meta) || meta->width < 8 || meta->height < 8 ||
        meta->bits_per_pixel <= 1)
        return 0;
    const QStringList filter = filterNamen(bild, arena);
    // Both filters code two-level pictures, for which JPEG is a poor fit.
    if (filter.contains(QStringLiteral("JBIG2Decode")) || filter.contains(QStringLiteral("CCITTFaxDecode")))
        return 0;
    const bool dct = filter.contains(QStringLiteral("DCTDecode"));
    auto* m = arena.neu<FS_MATRIX>();
    if (!pd.FPDFPageObj_GetMatrix(bild, m))
        return 0;
    // The matrix maps the unit square onto the page, so the lengths of its two column vectors are
    // the drawn width and height in points, also for a rotated image: a = 0, b = 200 is 200 points
    // wide.
    const double breite = std::hypot(double(m->a), double(m->b)), hoehe = std::hypot(double(m->c), double(m->d));
    if (breite < 1 || hoehe < 1)
        return 0;
    // The axis with the lower resolution decides, so scaling takes neither below the target. 2000
    // pixels across 240 points are 600 dpi; with a target of 150 that is above 180, and the width
    // becomes 500 pixels.
    const double aufloesung = std::min(meta->width / (breite / 72), meta->height / (hoehe / 72));
    const bool skalieren = aufloesung > spielraum * optionen.dpi;
    // At a fitting size only an image that is not yet a JPEG is worth encoding, and only if the
    // options ask for it; encoding a JPEG again would cost quality.
    if (!skalieren && (dct || !optionen.farbbilderAlsJpeg))
        return 0;
    // JPEG has no alpha channel to keep transparency in.
    if (_zeigtTransparenz(dokument, seite, bild))
        return 0;

    QImage pixel = pixelLesen(bild);
    if (pixel.isNull())
        return 0;
    if (skalieren) {
        const double faktor = optionen.dpi / aufloesung;
        // A very narrow image could round to 0 pixels, which would leave nothing to encode.
        const int w = std::max(1, int(std::lround(faktor * pixel.width())));
        const int h = std::max(1, int(std::lround(faktor * pixel.height())));
        // Smooth scaling down averages the source pixels under each target
        // pixel.
        pixel = pixel.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QByteArray jpeg = _jpegKodieren(pixel, optionen.qualitaet);
    // Frees the pixels before the new stream is loaded.
    pixel = QImage();
    // JPEG is lossy, so the gain has to be worth it: of 100,000 raw bytes a scaled image may keep
    // 90,000, one merely encoded anew 50,000. The difference returned below is therefore positive.
    if (double(jpeg.size()) > double(roh) * (skalieren ? 0.9 : 0.5))
        return 0;
    FPDF_PAGE* seiten = arena.neu<FPDF_PAGE>();
    seiten[0] = seite;
    // The page is passed along so that PDFium drops its cached copy of the old image. The inline
    // variant takes in the data during the call, so `jpeg` need not outlive it.
    if (!pd.FPDFImageObj_LoadJpegFileInline(seiten, 1, bild, _jpegZugriff(jpeg, arena)))
        return 0;
    return qint64(roh) - jpeg.size();
}

// Goes over the pages twice: first counting how often each image occurs, then changing those that
// occur once. The count has to be complete before the first change, as a repeat may stand on a
// later page and a replaced image has a different `kennung`.
OptimierungsErgebnis _optimierenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten,
                                              const BildOptimierung& optionen) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    OptimierungsErgebnis ergebnis;
    const int anzahl = pd.FPDF_GetPageCount(dokument);
    // An image used more than once (the same stream, or equal raw data)
    // stays wherever it occurs: a new encoding per use would store it many
    // times over.
    const auto jedeSeite = [&](const std::function<void(FPDF_PAGE, int)>& schritt) {
        for (const int index : seiten) {
            if (index < 0 || index >= anzahl)
                continue;
            EngineSeite seite(dokument, index);
            if (seite)
                schritt(seite.get(), index);
        }
    };
    QHash<QString, int> vorkommen;
    // A page listed twice in `seiten` has its images counted twice, so they stay unchanged.
    jedeSeite([&](FPDF_PAGE seite, int) {
        for (FPDF_PAGEOBJECT bild : bilderDerSeite(seite))
            ++vorkommen[kennung(bild)];
    });
    EngineArena arena;
    jedeSeite([&](FPDF_PAGE seite, int index) {
        bool geaendert = false;
        for (FPDF_PAGEOBJECT bild : bilderDerSeite(seite)) {
            const QString k = kennung(bild);
            // Images without a readable stream share the empty key, whose count says nothing about
            // them.
            if (k.isEmpty() || vorkommen.value(k) >= 2)
                continue;
            if (const qint64 gespart = _bildOptimieren(dokument, seite, bild, optionen, arena); gespart > 0) {
                ++ergebnis.bilder;
                ergebnis.gespart += gespart;
                geaendert = true;
            }
        }
        // Only a page whose content changed is written anew: regenerating
        // costs a walk over the document's objects.
        if (geaendert) {
            anmerkungen_schreiben::_textSchnittVormerken(dokument, seite, index);
            _seiteNeuSchreiben(dokument, seite);
        }
    });
    return ergebnis;
}

QFuture<OptimierungsErgebnis> bilderOptimierenInDokument(qint64 handle, const QList<int>& seiten,
                                                         const BildOptimierung& optimierung) {
    if (seiten.isEmpty())
        return QtFuture::makeReadyFuture(OptimierungsErgebnis{});
    // The list and the options are captured by value, because the work may run after the caller's
    // own have gone.
    return EngineArbeiter::instanz().mitDokument(handle, [seiten, optimierung](FPDF_DOCUMENT dokument) {
        return _optimierenImHintergrund(dokument, seiten, optimierung);
    });
}

}  // namespace velmor::anmerkungen_schreiben
