// Area pictures of a page, the clipboard, and redaction covers.
#include "data/schwaerzen/schnappschuss.h"

#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_bindungen.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

namespace velmor::schnappschuss {

namespace {

// At four bytes a pixel this caps one picture buffer at about 100 MB.
constexpr double maxPixel = 25'000'000.0;

int naechste(double x) { return int(std::lround(x)); }

// Low byte first whatever the host's byte order, as the bitmap header needs it: 40 becomes the
// bytes 40, 0, 0, 0.
void le32(QByteArray& b, quint32 w) {
    for (int i = 0; i < 4; ++i)
        b.append(char((w >> (8 * i)) & 0xFF));
}
void le16(QByteArray& b, quint16 w) {
    b.append(char(w & 0xFF));
    b.append(char(w >> 8));
}

// One box pass along rows (horizontal) or columns over RGBA bytes, with the
// edge pixels repeated; linear in the picture whatever the radius.
void kastenPass(std::vector<quint8>& daten, int w, int h, int r, bool waagerecht) {
    if (r <= 0)
        return;
    const int laenge = waagerecht ? w : h, linien = waagerecht ? h : w;
    // Byte distance between neighbours on a line: 4 within a row, a whole row of w * 4 within a
    // column. It lets the same loop serve both directions.
    const qsizetype schritt = waagerecht ? 4 : qsizetype(w) * 4;
    // The line is copied out first because the results overwrite it in place, while the sliding
    // window still needs the old values up to r pixels back.
    std::vector<quint8> zeile(size_t(laenge) * 4);
    const int fenster = 2 * r + 1;
    for (int l = 0; l < linien; ++l) {
        quint8* anfang = daten.data() + (waagerecht ? qsizetype(l) * w * 4 : qsizetype(l) * 4);
        for (int k = 0; k < laenge; ++k)
            std::copy_n(anfang + k * schritt, 4, zeile.data() + size_t(k) * 4);
        for (int c = 0; c < 4; ++c) {
            const auto wert = [&](int k) { return int(zeile[size_t(std::clamp(k, 0, laenge - 1)) * 4 + size_t(c)]); };
            long summe = 0;
            for (int k = -r; k <= r; ++k)
                summe += wert(k);
            for (int k = 0; k < laenge; ++k) {
                // Adding half the window rounds to nearest instead of down. With r = 1 and the
                // values 10, 20, 40 the first pixel sums 10 + 10 + 20 = 40 and gives 41 / 3 = 13.
                anfang[k * schritt + c] = quint8((summe + fenster / 2) / fenster);
                // Moves the window on by one: the value entering on the right is added, the one
                // leaving on the left dropped. This must follow the write, which belongs to the
                // window around k.
                summe += wert(k + r + 1) - wert(k - r);
            }
        }
    }
}

}  // namespace

QFuture<std::optional<QImage>> bereichRendern(qint64 handle, int index, const PdfRechteck& bereich, double dpi,
                                              bool aufrecht) {
    // The job captures its arguments by value, since `bereich` is a reference that may be gone by
    // the time the job runs.
    return EngineArbeiter::instanz().mitDokument(handle, [handle, index, bereich, dpi, aufrecht](
                                                             FPDF_DOCUMENT dokument) -> std::optional<QImage> {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        const double w = bereich.rechts - bereich.links, h = bereich.oben - bereich.unten;
        // The finiteness tests catch NaN, which would pass the comparisons with 0 and reach the
        // rounding to int.
        if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0 || !std::isfinite(dpi) || dpi <= 0)
            return std::nullopt;
        EngineSeite seite(dokument, index);
        if (!seite)
            return std::nullopt;
        const int drehung = pd.FPDFPage_GetRotation(seite.get());
        float l = 0, u = 0, r = 0, o = 0;
        if (!pd.FPDFPage_GetCropBox(seite.get(), &l, &u, &r, &o) && !pd.FPDFPage_GetMediaBox(seite.get(), &l, &u, &r, &o))
            return std::nullopt;
        // The absolute values allow for a box whose corners are stored in swapped order.
        const double B = std::abs(r - l), H = std::abs(o - u);
        double s = dpi / 72.0;
        // The pixel count grows with the square of the scale, hence the root. An area of 720 × 720
        // points at 1000 dpi would be 10000 × 10000 pixels; the factor is 0.5 and the picture
        // becomes 5000 × 5000.
        if (w * h * s * s > maxPixel)
            s *= std::sqrt(maxPixel / (w * h * s * s));
        // An area thinner than a pixel still gets one, so that the image is never created with a
        // side of 0.
        const int bw = std::max(1, naechste(w * s)), bh = std::max(1, naechste(h * s));
        // Page y runs upwards and picture rows run down, so the top offset is measured from the
        // page's upper edge: with H = 842, oben = 742 and s = 2 it is row 200.
        const int x = naechste(bereich.links * s), y = naechste((H - bereich.oben) * s);
        QImage bild(bw, bh, QImage::Format_ARGB32);
        if (bild.isNull())
            return std::nullopt;
        // The page is drawn unturned: its rotation is set aside for the
        // render and put back at once.
        if (drehung != 0)
            pd.FPDFPage_SetRotation(seite.get(), 0);
        {
            // The bitmap draws straight into the memory of `bild`, using its row length, so `bild`
            // must outlive it. The enclosing braces end the bitmap before the picture is
            // converted.
            EngineBitmap bitmap(bw, bh, FPDFBitmap_BGRA, bild.bits(), int(bild.bytesPerLine()));
            if (!bitmap) {
                // This early exit has to restore the rotation itself, because the line that does
                // so after the block is not reached.
                pd.FPDFPage_SetRotation(seite.get(), drehung);
                return std::nullopt;
            }
            pd.FPDFBitmap_FillRect(bitmap.get(), 0, 0, bw, bh, 0xFFFFFFFF);
            const int gw = naechste(B * s), gh = naechste(H * s);
            // The whole page is laid out at scale s and shifted by -x, -y, so that the area's
            // upper left corner lands on pixel 0, 0; what falls outside the bitmap is clipped.
            pd.FPDF_RenderPageBitmap(bitmap.get(), seite.get(), -x, -y, gw, gh, 0, FPDF_ANNOT);
            // Form fields are a separate drawing step over the finished page. It takes the same
            // offsets and size, or the fields would not line up with the page.
            if (FPDF_FORMHANDLE formular = EngineArbeiter::formularZumZeichnen(handle))
                pd.FPDF_FFLDraw(formular, bitmap.get(), seite.get(), -x, -y, gw, gh, 0, FPDF_ANNOT);
        }
        if (drehung != 0)
            pd.FPDFPage_SetRotation(seite.get(), drehung);
        QImage rgba = bild.convertToFormat(QImage::Format_RGBA8888);
        // The rotation counts clockwise quarter turns; with 1 or 3 the returned picture has width
        // and height swapped.
        if (aufrecht && drehung % 4 != 0)
            rgba = rgba.transformed(QTransform().rotate(90.0 * (drehung % 4)));
        return rgba;
    });
}

// A null picture gives just the 40 header bytes with zero sizes; a picture of 2 × 3 pixels gives
// 40 + 24 = 64 bytes. Rows need no padding, since 32-bit pixels already end on a multiple of four.
QByteArray dibAusBild(const QImage& bild) {
    const QImage rgba = bild.isNull() ? QImage() : bild.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.isNull() ? 0 : rgba.width(), h = rgba.isNull() ? 0 : rgba.height();
    QByteArray b;
    b.reserve(40 + qsizetype(w) * h * 4);
    le32(b, 40);
    le32(b, quint32(w));
    le32(b, quint32(h));
    le16(b, 1);
    le16(b, 32);
    le32(b, 0);
    le32(b, quint32(w) * quint32(h) * 4);
    for (int i = 0; i < 4; ++i)
        le32(b, 0);
    // A positive height in the header means that the last row comes first.
    for (int y = h - 1; y >= 0; --y) {
        const uchar* zeile = rgba.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar* p = zeile + x * 4;
            b.append(char(p[2]));
            b.append(char(p[1]));
            b.append(char(p[0]));
            // The source's alpha is dropped, not blended: a transparent pixel shows its stored
            // colour.
            b.append(char(255));
        }
    }
    return b;
}

bool bildInZwischenablage(const QImage& bild, QClipboard* zwischenablage) {
    if (!zwischenablage)
        zwischenablage = QGuiApplication::clipboard();
    // Tested before the data object is allocated, since that has no owner until the clipboard
    // takes it.
    if (!zwischenablage || bild.isNull())
        return false;
    auto* daten = new QMimeData;
    daten->setImageData(bild);
    QByteArray png;
    QBuffer puffer(&png);
    // If the PNG encoding fails, the picture still goes out as an image and the result is still
    // true.
    if (puffer.open(QIODevice::WriteOnly) && bild.save(&puffer, "PNG"))
        daten->setData(QStringLiteral("image/png"), png);
    // The clipboard owns the data from here on.
    zwischenablage->setMimeData(daten);
    return true;
}

QImage flaechenMittel(const QImage& bild, int breite, int hoehe) {
    const QImage q = bild.convertToFormat(QImage::Format_RGBA8888);
    if (q.isNull() || breite <= 0 || hoehe <= 0)
        return {};
    const int w = q.width(), h = q.height();
    QImage ziel(breite, hoehe, QImage::Format_RGBA8888);
    const double sx = double(w) / breite, sy = double(h) / hoehe;
    // Row sums first (each target column's share of every source pixel),
    // then the columns: linear in source and target size.
    std::vector<double> zwischen(size_t(breite) * h * 4, 0.0);
    for (int y = 0; y < h; ++y) {
        const uchar* zeile = q.constScanLine(y);
        for (int tx = 0; tx < breite; ++tx) {
            // The span of source columns under this target pixel. From 5 columns to 2, sx is 2.5
            // and the second pixel covers 2.5 to 5: half of column 2, all of 3 and 4, divided by
            // 2.5.
            const double a = tx * sx, e = (tx + 1) * sx;
            double summe[4] = {0, 0, 0, 0};
            // The bound w guards against a rounding error that lifts the end of the last span just
            // past the picture.
            for (int x = int(a); x < std::min(w, int(std::ceil(e))); ++x) {
                const double anteil = std::min(e, x + 1.0) - std::max(a, double(x));
                if (anteil <= 0)
                    continue;
                for (int c = 0; c < 4; ++c)
                    summe[c] += anteil * zeile[x * 4 + c];
            }
            for (int c = 0; c < 4; ++c)
                zwischen[(size_t(y) * breite + tx) * 4 + c] = summe[c] / sx;
        }
    }
    for (int ty = 0; ty < hoehe; ++ty) {
        const double a = ty * sy, e = (ty + 1) * sy;
        uchar* aus = ziel.scanLine(ty);
        for (int tx = 0; tx < breite; ++tx) {
            double summe[4] = {0, 0, 0, 0};
            for (int y = int(a); y < std::min(h, int(std::ceil(e))); ++y) {
                const double anteil = std::min(e, y + 1.0) - std::max(a, double(y));
                if (anteil <= 0)
                    continue;
                for (int c = 0; c < 4; ++c)
                    summe[c] += anteil * zwischen[(size_t(y) * breite + tx) * 4 + c];
            }
            // Rounding happens here alone; the intermediate sums stay in double so that the two
            // steps don't add up their errors.
            for (int c = 0; c < 4; ++c)
                aus[tx * 4 + c] = uchar(std::clamp(naechste(summe[c] / sy), 0, 255));
        }
    }
    return ziel;
}

QImage weichzeichnen(const QImage& bild, int radius) {
    QImage q = bild.convertToFormat(QImage::Format_RGBA8888);
    if (q.isNull())
        return q;
    const int w = q.width(), h = q.height();
    // Packed without row padding, because kastenPass computes its offsets from w * 4 and not from
    // the image's row length.
    std::vector<quint8> daten(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::copy_n(q.constScanLine(y), size_t(w) * 4, daten.data() + size_t(y) * w * 4);
    // Three box passes of a third of the radius each approach a Gaussian.
    const int r = std::max(1, radius / 3);
    for (int i = 0; i < 3; ++i) {
        // Capping the radius at the side length keeps the window's start-up cost bounded by the
        // picture on narrow images.
        kastenPass(daten, w, h, std::min(r, w), true);
        kastenPass(daten, w, h, std::min(r, h), false);
    }
    for (int y = 0; y < h; ++y)
        std::copy_n(daten.data() + size_t(y) * w * 4, size_t(w) * 4, q.scanLine(y));
    return q;
}

QImage ueberdecken(const QImage& bild, bool verpixeln, double breite, double hoehe) {
    if (bild.isNull())
        return {};
    if (verpixeln) {
        // The block count follows the size in points, not the pixels: 60 × 15 points give 10 × 3
        // blocks at any resolution.
        const int bx = std::max(1, naechste(breite / 6)), by = std::max(1, naechste(hoehe / 6));
        return flaechenMittel(bild, bx, by).scaled(bild.width(), bild.height(), Qt::IgnoreAspectRatio,
                                                   Qt::FastTransformation);
    }
    // A picture of 100 × 20 pixels gets radius 7, which weichzeichnen turns into box passes of
    // radius 2.
    const int r = std::max(4, naechste(0.35 * std::min(bild.width(), bild.height())));
    return weichzeichnen(weichzeichnen(bild, r), r);
}

QImage neutralesMuster(int breite, int hoehe) {
    if (breite <= 0 || hoehe <= 0)
        return {};
    QImage bild(breite, hoehe, QImage::Format_RGBA8888);
    // Cells of 8 pixels in greys from a fixed hash of their position.
    for (int y = 0; y < hoehe; ++y) {
        uchar* zeile = bild.scanLine(y);
        for (int x = 0; x < breite; ++x) {
            // The integer division gives all pixels of a cell the same start value, and the
            // unsigned products wrap in a defined way, so the pattern is the same on each run.
            quint32 k = quint32(x / 8) * 73856093u ^ quint32(y / 8) * 19349663u;
            k ^= k >> 13;
            k *= 0x5bd1e995u;
            k ^= k >> 15;
            // Greys lie between 110 and 209; the cell at the upper left hashes to 0 and gets 110.
            const uchar grau = uchar(110 + k % 100);
            zeile[x * 4] = zeile[x * 4 + 1] = zeile[x * 4 + 2] = grau;
            zeile[x * 4 + 3] = 255;
        }
    }
    return bild;
}

}  // namespace velmor::schnappschuss
