// Image samples decoded, blackened under areas and packed again.
// untranslated: the reasons thrown here never reach the user; an image the
// redaction cannot read sends its page the engine's way, and the user is told.
#include "data/schwaerzen/bild_proben.h"

#include "kern/fehler.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor::bild_proben {

namespace {

// Shared exit of the decoders below: it throws, so code after a failed check may use the checked
// value without an else branch.
[[noreturn]] void unlesbar(const char* was) {
    throw FormatFehler(QStringLiteral("Bild nicht lesbar: {0}"), {QString::fromUtf8(was)});
}

// Brings the short filter names of inline images to their full form, so that filterAnwenden and
// lesen compare one spelling. Other names pass unchanged and are sorted out there; a value that is
// not a name throws.
QByteArray filterName(const PdfWert& w) {
    const PdfNameWert* n = w.name();
    if (!n)
        unlesbar("Filter");
    const QByteArray& x = n->name;
    if (x == "/AHx")
        return "/ASCIIHexDecode";
    if (x == "/A85")
        return "/ASCII85Decode";
    if (x == "/Fl")
        return "/FlateDecode";
    if (x == "/RL")
        return "/RunLengthDecode";
    if (x == "/DCT")
        return "/DCTDecode";
    if (x == "/LZW")
        return "/LZWDecode";
    if (x == "/CCF")
        return "/CCITTFaxDecode";
    return x;
}

// The long key wins; the short one is looked up only when the long one is absent.
const PdfWert* eintrag(const PdfDict& d, const char* lang, const char* kurz) {
    const PdfWert* w = d.wert(lang);
    return w ? w : d.wert(kurz);
}

// Falls back to the default for a missing entry, a value that is not a number, or one of 1e9 and
// more in magnitude, so the cast to int cannot overflow. Fractions are cut off.
int ganz(const PdfDict& d, const char* schluessel, int vorgabe) {
    const PdfWert* w = d.wert(schluessel);
    const std::optional<double> z = w ? w->zahl() : std::nullopt;
    return z && std::isfinite(*z) && std::abs(*z) < 1e9 ? int(*z) : vorgabe;
}

// The Paeth choice of PNG: whichever of left (a), above (b) and upper left (c) lies nearest to a +
// b - c, ties going to a, then b. For 10, 20, 15 the estimate is 15, so c is taken.
int pfad(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

// The product applies this mapping first and m second; swapping the two gives a different result
// as soon as one of them turns, scales or shifts.
Abbildung Abbildung::dann(const Abbildung& m) const {
    return {a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c,
            c * m.b + d * m.d, e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
}

QByteArray _asciiHex(QByteArrayView d) {
    QByteArray aus;
    aus.reserve(d.size() / 2);
    // The first digit of a pair waits here, -1 meaning none. Characters that are not hex digits
    // are skipped without breaking a pair.
    int halb = -1;
    for (char c : d) {
        if (c == '>')
            break;
        int h = -1;
        if (c >= '0' && c <= '9')
            h = c - '0';
        else if (c >= 'a' && c <= 'f')
            h = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            h = c - 'A' + 10;
        if (h < 0)
            continue;
        if (halb < 0) {
            halb = h;
        } else {
            aus.append(char((halb << 4) | h));
            halb = -1;
        }
    }
    // A lone last digit counts as the high half, with zero as the low one: "7>" gives 0x70.
    if (halb >= 0)
        aus.append(char(halb << 4));
    return aus;
}

QByteArray _ascii85(QByteArrayView d) {
    QByteArray aus;
    aus.reserve(d.size() * 4 / 5 + 4);
    quint32 gruppe[5];
    int n = 0;
    // Turns the n collected digits into bytes. Missing digits count as 84, the highest, so that
    // the leading bytes survive the cut: "5s" pads to 1094984874, whose top byte is 65. Five
    // digits can exceed 32 bits, hence the 64-bit sum and the check.
    const auto ausgeben = [&](int anzahl) {
        quint64 wert = 0;
        for (int i = 0; i < 5; ++i)
            wert = wert * 85 + (i < n ? gruppe[i] : 84);
        if (wert > 0xFFFFFFFFull)
            unlesbar("ASCII85");
        for (int i = 0; i < anzahl; ++i)
            aus.append(char((wert >> (24 - 8 * i)) & 0xFF));
    };
    for (qsizetype i = 0; i < d.size(); ++i) {
        const char c = d[i];
        if (c == '~')
            break;
        // The shorthand for four zero bytes counts only between groups.
        if (c == 'z' && n == 0) {
            aus.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u')
            continue;
        gruppe[n++] = quint32(c - '!');
        if (n == 5) {
            ausgeben(4);
            n = 0;
        }
    }
    // One digit left over cannot carry a whole byte, so it is an error; two to four digits yield
    // one to three bytes.
    if (n == 1)
        unlesbar("ASCII85");
    if (n > 1)
        ausgeben(n - 1);
    return aus;
}

// A length byte below 128 copies the next length + 1 bytes, one above 128 repeats the next byte
// 257 - length times (254 gives three copies), and 128 ends the data. A copy that runs past the
// input is cut short. The limit is checked after each run, so the output exceeds it by at most 128
// bytes before the throw.
QByteArray _lauflaenge(QByteArrayView d, qint64 max) {
    QByteArray aus;
    for (qsizetype i = 0; i < d.size();) {
        const int laenge = uchar(d[i++]);
        if (laenge == 128)
            break;
        if (laenge < 128) {
            const qsizetype n = std::min<qsizetype>(laenge + 1, d.size() - i);
            aus.append(d.data() + i, n);
            i += n;
        } else if (i < d.size()) {
            aus.append(257 - laenge, d[i++]);
        }
        if (aus.size() > max)
            unlesbar("RunLength");
    }
    return aus;
}

QByteArray _lzw(QByteArrayView d, bool frueh, qint64 max) {
    // Codes of 9 to 12 bits, most significant bit first; 256 clears the
    // table, 257 ends the data. The table grows one entry per code read;
    // with `frueh` the code width grows one code early.
    QList<QByteArray> tabelle;
    // Codes 256 and 257 get empty placeholders, so that the first learned entry lands at index 258
    // and a code is always its index in the table.
    const auto zuruecksetzen = [&] {
        tabelle.clear();
        for (int i = 0; i < 256; ++i)
            tabelle.append(QByteArray(1, char(i)));
        tabelle.append(QByteArray());
        tabelle.append(QByteArray());
    };
    zuruecksetzen();
    QByteArray aus;
    int breite = 9;
    quint32 puffer = 0;
    int bits = 0;
    std::optional<QByteArray> vorher;
    for (const char c : d) {
        // Fewer than 12 bits remain from the previous byte, so at most 19 are in use; older bits
        // shifted out at the top were already consumed.
        puffer = (puffer << 8) | uchar(c);
        bits += 8;
        while (bits >= breite) {
            const int code = int((puffer >> (bits - breite)) & ((1u << breite) - 1));
            bits -= breite;
            if (code == 256) {
                zuruecksetzen();
                breite = 9;
                // The first code after a clear has no predecessor and must add no table entry.
                vorher.reset();
                continue;
            }
            if (code == 257)
                return aus;
            QByteArray eintrag;
            // A code equal to the table size names the entry that is only about to be added: the
            // previous string plus its own first byte. Right after a clear, the codes 65 and 258
            // give "A" and then "AA". Higher codes are an error.
            if (code < tabelle.size() && (code < 256 || !tabelle[code].isEmpty()))
                eintrag = tabelle[code];
            else if (code == tabelle.size() && vorher)
                eintrag = *vorher + vorher->front();
            else
                unlesbar("LZW");
            // This must follow the lookup, which relies on the table size before the addition.
            // Growth stops at 4096 entries, the most that 12-bit codes can address.
            if (vorher && tabelle.size() < 4096)
                tabelle.append(*vorher + eintrag.front());
            aus += eintrag;
            if (aus.size() > max)
                unlesbar("LZW zu groß");
            vorher = std::move(eintrag);
            const qsizetype naechster = tabelle.size() + (frueh ? 1 : 0);
            breite = naechster > 2048 ? 12 : naechster > 1024 ? 11 : naechster > 512 ? 10 : 9;
        }
    }
    return aus;
}

// Undoes the row prediction applied before compression. Values up to 1 mean none, 2 is the TIFF
// scheme, and all higher ones are read as PNG, where the tag byte of each row and not the
// parameter selects the method.
QByteArray _praediktor(const QByteArray& d, int praediktor, int farben, int bits, int spalten) {
    if (praediktor <= 1)
        return d;
    if (farben < 1 || farben > 32 || spalten < 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16))
        unlesbar("Prädiktor");
    const qsizetype zeile = (qsizetype(spalten) * farben * bits + 7) / 8;
    const int bpp = std::max(1, farben * bits / 8);
    if (praediktor == 2) {
        if (bits != 8)
            unlesbar("TIFF-Prädiktor");
        QByteArray aus = d;
        // Left to right, since each byte adds the already restored one a pixel before it. The cast
        // to char keeps the sum modulo 256.
        for (qsizetype z = 0; z + zeile <= aus.size(); z += zeile)
            for (qsizetype i = bpp; i < zeile; ++i)
                aus[z + i] = char(uchar(aus[z + i]) + uchar(aus[z + i - bpp]));
        return aus;
    }
    QByteArray aus;
    aus.reserve(d.size());
    QByteArray vorher(zeile, '\0');
    // Each input row is one byte longer than an output row because of its tag. An incomplete last
    // row is dropped.
    for (qsizetype z = 0; z + 1 + zeile <= d.size(); z += zeile + 1) {
        const int art = uchar(d[z]);
        QByteArray jetzt = d.mid(z + 1, zeile);
        for (qsizetype i = 0; i < zeile; ++i) {
            // The left neighbour comes from the row being restored and the upper ones from the
            // finished row before it, so both must hold decoded bytes. Outside the image, at the
            // left edge and above the first row, they count as zero.
            const int links = i >= bpp ? uchar(jetzt[i - bpp]) : 0;
            const int oben = uchar(vorher[i]);
            const int obenLinks = i >= bpp ? uchar(vorher[i - bpp]) : 0;
            int x = uchar(jetzt[i]);
            switch (art) {
            case 0:
                break;
            case 1:
                x += links;
                break;
            case 2:
                x += oben;
                break;
            case 3:
                x += (links + oben) / 2;
                break;
            case 4:
                x += pfad(links, oben, obenLinks);
                break;
            default:
                unlesbar("PNG-Prädiktor");
            }
            jetzt[i] = char(x & 0xFF);
        }
        aus += jetzt;
        vorher = jetzt;
    }
    return aus;
}

// Lists the filters in the order of decoding, each with its parameters. A missing or null filter
// entry gives an empty list, which means raw samples.
QList<StromFilter> filterVon(const PdfDict& dict) {
    QList<StromFilter> filter;
    if (const PdfWert* f = eintrag(dict, "/Filter", "/F")) {
        if (const auto liste = f->liste()) {
            for (const PdfWert& x : *liste)
                filter.append({filterName(x), {}});
        } else if (!f->istNull()) {
            filter.append({filterName(*f), {}});
        }
    }
    if (const PdfWert* dp = eintrag(dict, "/DecodeParms", "/DP")) {
        if (const auto liste = dp->liste()) {
            // Parameters belong to the filter at the same position; a null in the list leaves that
            // filter its defaults, and surplus entries are ignored.
            for (qsizetype i = 0; i < liste->size() && i < filter.size(); ++i)
                if ((*liste)[i].dict())
                    filter[i].parameter = *(*liste)[i].dict();
        } else if (dp->dict() && !filter.isEmpty()) {
            filter.first().parameter = *dp->dict();
        }
    }
    return filter;
}

// Undoes one filter. A name it does not decode, such as /DCTDecode, gives nullopt and leaves the
// decision to the caller, whereas output above max throws.
std::optional<QByteArray> filterAnwenden(const StromFilter& filter, QByteArrayView daten, qint64 max) {
    const QByteArray& f = filter.name;
    const PdfDict& parm = filter.parameter;
    QByteArray aus;
    if (f == "/ASCIIHexDecode")
        aus = _asciiHex(daten);
    else if (f == "/ASCII85Decode")
        aus = _ascii85(daten);
    else if (f == "/RunLengthDecode")
        aus = _lauflaenge(daten, max);
    else if (f == "/FlateDecode")
        aus = pdf_objekte::entpacken(daten, max);
    else if (f == "/LZWDecode")
        aus = _lzw(daten, ganz(parm, "/EarlyChange", 1) != 0, max);
    else
        return std::nullopt;
    if (f == "/FlateDecode" || f == "/LZWDecode")
        aus = _praediktor(aus, ganz(parm, "/Predictor", 1), ganz(parm, "/Colors", 1), ganz(parm, "/BitsPerComponent", 8),
                          ganz(parm, "/Columns", 1));
    // The two ASCII decoders take no limit of their own, so this check is what bounds them.
    if (aus.size() > max)
        unlesbar("zu groß");
    return aus;
}

// Produces exactly zeilenBytes() times hoehe bytes of samples or throws. The caller supplies the
// component count, as the colour space is not looked at here.
Proben lesen(const PdfDict& dict, const QByteArray& roh, int komponenten) {
    Proben p;
    const PdfWert* w = eintrag(dict, "/Width", "/W");
    const PdfWert* h = eintrag(dict, "/Height", "/H");
    const std::optional<double> bw = w ? w->zahl() : std::nullopt, bh = h ? h->zahl() : std::nullopt;
    if (!bw || !bh || *bw < 1 || *bh < 1 || *bw > 1e6 || *bh > 1e6)
        unlesbar("Größe");
    p.breite = int(*bw);
    p.hoehe = int(*bh);
    const PdfWert* maske = eintrag(dict, "/ImageMask", "/IM");
    // A stencil mask has one component of one bit, whatever the dictionary or the caller says.
    const bool istMaske = maske && maske->wahrheitswert().value_or(false);
    const PdfWert* bpc = eintrag(dict, "/BitsPerComponent", "/BPC");
    p.bits = istMaske ? 1 : (bpc && bpc->zahl() ? int(*bpc->zahl()) : 8);
    p.komponenten = istMaske ? 1 : komponenten;
    if ((p.bits != 1 && p.bits != 2 && p.bits != 4 && p.bits != 8 && p.bits != 16) || p.komponenten < 1 ||
        p.komponenten > 32)
        unlesbar("Tiefe");
    // Checked before any decoding, so that a huge stated size is refused without unpacking data.
    // The same number bounds the output of the filters below.
    const qint64 erwartet = qint64(p.zeilenBytes()) * p.hoehe;
    if (erwartet > maxProbenBytes)
        unlesbar("zu groß");

    const QList<StromFilter> filter = filterVon(dict);
    QByteArray daten = roh;
    for (qsizetype i = 0; i < filter.size(); ++i) {
        const QByteArray& f = filter[i].name;
        // The result is dereferenced unchecked, which holds because filterAnwenden knows all four
        // names; a name added here must be known there too.
        if (f == "/FlateDecode" || f == "/RunLengthDecode" || f == "/ASCIIHexDecode" || f == "/ASCII85Decode") {
            // Room for the samples and a predictor's tag byte per row.
            daten = *filterAnwenden(filter[i], daten, erwartet + qint64(p.hoehe) + 65536);
        } else if (f == "/DCTDecode" && i == filter.size() - 1) {
            // The buffer reads from daten itself, so daten may be cleared only after leser.read()
            // has finished.
            QBuffer puffer(&daten);
            puffer.open(QIODevice::ReadOnly);
            QImageReader leser(&puffer, "jpeg");
            const QSize groesse = leser.size();
            // The size in the JPEG header must match the dictionary, because rows and pixel
            // positions are later computed from p.breite and p.hoehe.
            if (groesse != QSize(p.breite, p.hoehe))
                unlesbar("JPEG-Größe");
            QImage bild = leser.read();
            if (bild.isNull())
                unlesbar("JPEG");
            // The decoded colours must fit the expected components: grey for one, colour for
            // three. Anything else, such as four components, is refused. Rows are copied one at a
            // time because QImage pads its scan lines to four bytes: five RGB pixels take 15 bytes
            // here but 16 there.
            if (bild.format() == QImage::Format_Grayscale8 && p.komponenten == 1) {
                daten.clear();
                for (int y = 0; y < bild.height(); ++y)
                    daten.append(reinterpret_cast<const char*>(bild.constScanLine(y)), bild.width());
            } else if (bild.format() != QImage::Format_Grayscale8 && p.komponenten == 3 &&
                       bild.format() != QImage::Format_Invalid) {
                bild = bild.convertToFormat(QImage::Format_RGB888);
                daten.clear();
                for (int y = 0; y < bild.height(); ++y)
                    daten.append(reinterpret_cast<const char*>(bild.constScanLine(y)), qsizetype(bild.width()) * 3);
            } else {
                unlesbar("JPEG-Farben");
            }
            p.bits = 8;
        } else {
            unlesbar("Filter");
        }
    }
    // Computed anew, as a JPEG sets the depth to 8 bits whatever the dictionary said.
    const qint64 noetig = qint64(p.zeilenBytes()) * p.hoehe;
    // Short data are drawn as far as they reach; the rest reads as zero.
    if (daten.size() < noetig)
        daten.append(noetig - daten.size(), '\0');
    daten.truncate(noetig);
    p.daten = std::move(daten);
    return p;
}

// The smallest pixel window around four corners given in the unit square, as half-open ranges in
// the order x0, x1, y0, y1. Edges round outward: at width 100, u from 0.253 to 0.301 gives columns
// 25 up to but not including 31. Rows count from the top while v grows upward, hence 1 - v and the
// swapped bounds.
PixelFenster pixelFenster(const PdfPunkt (&ecken)[4], int breite, int hoehe) {
    double u0 = ecken[0].x, u1 = u0, v0 = ecken[0].y, v1 = v0;
    for (const PdfPunkt& e : ecken) {
        u0 = std::min(u0, e.x);
        u1 = std::max(u1, e.x);
        v0 = std::min(v0, e.y);
        v1 = std::max(v1, e.y);
    }
    const auto klemmen = [](double x, int grenze) {
        // Written as a negation so that NaN also ends at 0; comparing before the cast keeps large
        // values out of int.
        if (!(x > 0))
            return 0;
        return x >= grenze ? grenze : int(x);
    };
    return {klemmen(std::floor(u0 * breite), breite), klemmen(std::ceil(u1 * breite), breite),
            klemmen(std::floor((1 - v1) * hoehe), hoehe), klemmen(std::ceil((1 - v0) * hoehe), hoehe)};
}

bool boxTrifft(const Abbildung& m, double u0, double v0, double u1, double v1, const PdfRechteck& b) {
    // Two convex shapes share a part of positive area unless one axis
    // separates them: the page's two axes, or the normal of one of the
    // box's edges. An overlap thinner than rounding is none.
    const PdfPunkt ecken[4] = {m.abbilden(u0, v0), m.abbilden(u1, v0), m.abbilden(u1, v1), m.abbilden(u0, v1)};
    const PdfPunkt flaeche[4] = {{b.links, b.unten}, {b.rechts, b.unten}, {b.rechts, b.oben}, {b.links, b.oben}};
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(ecken[i].x) || !std::isfinite(ecken[i].y) || !std::isfinite(flaeche[i].x) ||
            !std::isfinite(flaeche[i].y))
            return false;
    // The last two axes are the normals of the box's edges, which run along (a, b) and (c, d)
    // after the mapping. An edge of length zero has no direction and is skipped below.
    const double achsen[4][2] = {{1, 0}, {0, 1}, {-m.b, m.a}, {-m.d, m.c}};
    for (const auto& [ax, ay] : achsen) {
        const double laenge = std::hypot(ax, ay);
        if (!(laenge > 0))
            continue;
        double p0 = std::numeric_limits<double>::infinity(), p1 = -p0, q0 = p0, q1 = -p0;
        for (int i = 0; i < 4; ++i) {
            const double p = (ecken[i].x * ax + ecken[i].y * ay) / laenge;
            const double q = (flaeche[i].x * ax + flaeche[i].y * ay) / laenge;
            p0 = std::min(p0, p);
            p1 = std::max(p1, p);
            q0 = std::min(q0, q);
            q1 = std::max(q1, q);
        }
        // Relative to the largest coordinate involved, with 1e-9 as the least: at coordinates
        // around 600 it is about 6e-7.
        const double toleranz = 1e-9 * std::max({std::abs(p0), std::abs(p1), std::abs(q0), std::abs(q1), 1.0});
        const double ueberlappung = std::min(p1, q1) - std::max(p0, q0);
        // A box without extent along this axis can never overlap by a positive length, so for it
        // touching suffices. Otherwise a box from 0 to 10 and an area from 10 to 20 only touch and
        // count as separate.
        const bool flach = p1 - p0 <= toleranz;
        if (!(flach ? ueberlappung >= -toleranz : ueberlappung > toleranz))
            return false;
    }
    return true;
}

// Treats the pixel as a box in the unit square. Row 0 is the top one: with ten rows it spans v
// from 0.9 to 1.
bool pixelTrifft(const Abbildung& m, int breite, int hoehe, int x, int y, const PdfRechteck& b) {
    return boxTrifft(m, double(x) / breite, 1 - double(y + 1) / hoehe, double(x + 1) / breite, 1 - double(y) / hoehe,
                     b);
}

// Overwrites each pixel that an area touches, even partly, with the values in schwarz and returns
// how many pixels changed hands this way. schwarz holds one value per component on the scale of
// the samples; missing ones count as 0.
int schwaerzen(Proben& p, const Abbildung& m, const QList<PdfRechteck>& bereiche, const QList<int>& schwarz) {
    if (std::abs(m.det()) < 1e-12)
        return 0;
    const double n = m.det();
    // The inverse of m, from the page back to the unit square; it divides by the determinant.
    const auto zurueck = [&](double X, double Y) {
        return PdfPunkt{(m.d * (X - m.e) - m.c * (Y - m.f)) / n, (m.a * (Y - m.f) - m.b * (X - m.e)) / n};
    };
    const qsizetype zeile = p.zeilenBytes();
    const int maxWert = (1 << std::min(p.bits, 16)) - 1;
    int anzahl = 0;
    // One flag per pixel, so that overlapping areas count a pixel once.
    QByteArray erledigt(qsizetype(p.breite) * p.hoehe, '\0');
    for (const PdfRechteck& b : bereiche) {
        const PdfPunkt ecken[4] = {zurueck(b.links, b.unten), zurueck(b.rechts, b.unten), zurueck(b.links, b.oben),
                                   zurueck(b.rechts, b.oben)};
        // The window only narrows the search: on a turned image it also contains pixels outside
        // the area, which pixelTrifft sorts out.
        const auto [x0, x1, y0, y1] = pixelFenster(ecken, p.breite, p.hoehe);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                if (erledigt[qsizetype(y) * p.breite + x] || !pixelTrifft(m, p.breite, p.hoehe, x, y, b))
                    continue;
                erledigt[qsizetype(y) * p.breite + x] = 1;
                ++anzahl;
                uchar* z = reinterpret_cast<uchar*>(p.daten.data()) + qsizetype(y) * zeile;
                for (int k = 0; k < p.komponenten; ++k) {
                    const int wert = std::clamp(schwarz.value(k, 0), 0, maxWert);
                    // Samples are packed without gaps within a row, and each row starts on a byte.
                    const qsizetype bit = (qsizetype(x) * p.komponenten + k) * p.bits;
                    if (p.bits == 16) {
                        z[bit / 8] = uchar(wert >> 8);
                        z[bit / 8 + 1] = uchar(wert & 0xFF);
                    } else if (p.bits == 8) {
                        z[bit / 8] = uchar(wert);
                    } else {
                        // The first sample of a byte sits in its highest bits. With 2 bits and one
                        // component, x = 1 starts at bit 2, so the shift is 4 and the mask 0x30;
                        // neighbours in the byte stay as they were.
                        const int schieben = 8 - p.bits - int(bit % 8);
                        const int maskeBits = ((1 << p.bits) - 1) << schieben;
                        z[bit / 8] = uchar((z[bit / 8] & ~maskeBits) | ((wert << schieben) & maskeBits));
                    }
                }
            }
    }
    return anzahl;
}

// qCompress puts a four-byte length before the zlib stream, which /FlateDecode does not expect, so
// it is cut off. No predictor is applied.
QByteArray packen(const Proben& p) { return qCompress(p.daten, 6).mid(4); }

}  // namespace velmor::bild_proben
