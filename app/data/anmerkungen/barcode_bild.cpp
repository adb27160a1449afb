/*
 * Turns text into a QR, Data Matrix or Code 128 symbol and delivers it as dark rectangles, as a
 * PNG or as the value of an image field. symbol() first encodes the text into a grid of modules,
 * then anordnen() fits that grid into an area and merges dark neighbours into bars. codeAlsPng()
 * and codeBalken() both take this path and add the quiet margin themselves, while codeMoeglich()
 * stops after the encoding. No state is kept between calls.
 */
#include "data/anmerkungen/barcode_bild.h"

#include "data/anmerkungen/bild_laden.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "data/formular/formular_austausch.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <dmtx.h>
#include <qrencode.h>

namespace velmor::barcode_bild {

namespace {

// A symbol as module rows; a linear code has one row.
struct Symbol {
    int spalten = 0;
    int zeilen = 0;
    bool linear = false;
    QList<bool> module;  // row by row, top row first

    // There is no range check. Row 2, column 3 of a symbol 21 modules wide is entry 2 * 21 + 3 =
    // 45.
    bool dunkel(int zeile, int spalte) const { return module[zeile * spalten + spalte]; }
};

// Bar and space widths of the Code 128 values 0 … 105 (start, data and check
// values: three bars, three spaces, 11 modules) and of the stop (106: 13
// modules).
constexpr std::array<const char*, 107> code128Muster = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

constexpr int startA = 103, startB = 104, startC = 105, stopp = 106;
// The first three change the set until the next switch; umschalten borrows a single character from
// the other one of sets A and B.
constexpr int nachA = 101, nachB = 100, nachC = 99, umschalten = 98;
// Code set C reuses 100 (to B) and 101 (to A); code set B uses 101 for A.

bool inA(char16_t c) { return c < 96; }
// Characters 32 … 95 are in both sets, so only control characters and 96 … 127 can force a shift
// or a switch.
bool inB(char16_t c) { return c >= 32 && c < 128; }
// A tab (9) becomes 73 and "A" (65) becomes 33; in set B "a" (97) becomes 65.
int wertA(char16_t c) { return c < 32 ? c + 64 : c - 32; }
int wertB(char16_t c) { return c - 32; }
bool ziffer(char16_t c) { return c >= u'0' && c <= u'9'; }

std::optional<Symbol> code128Symbol(const QString& text) {
    const QList<int> werte = code128Werte(text);
    if (werte.isEmpty())
        return std::nullopt;
    Symbol s;
    s.linear = true;
    s.zeilen = 1;
    for (int w : werte) {
        // Each pattern starts with a bar. The six-digit ones end with a space, so they can simply
        // be joined; the stop has seven digits and closes with a bar. "AB" takes start, two data
        // values and check at 11 modules plus the stop at 13, 57 in all.
        bool balken = true;
        for (const char* m = code128Muster[w]; *m; ++m, balken = !balken)
            for (int k = 0; k < *m - '0'; ++k)
                s.module.append(balken);
    }
    s.spalten = static_cast<int>(s.module.size());
    return s;
}

std::optional<Symbol> qrSymbol(const QString& text) {
    const QByteArray daten = text.toUtf8();
    if (daten.isEmpty())
        return std::nullopt;
    // Version 0 lets the library pick the smallest symbol that holds the bytes. It returns null on
    // failure, for example when the data is too long, and the result must be released with
    // QRcode_free.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(daten.size()), reinterpret_cast<const unsigned char*>(daten.constData()),
                          0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    Symbol s;
    s.spalten = s.zeilen = code->width;
    s.module.reserve(code->width * code->width);
    // Only the lowest bit of each byte is the colour; the others describe the module's role.
    for (int i = 0; i < code->width * code->width; ++i)
        s.module.append((code->data[i] & 1) != 0);
    return s;
}

// The length limit of 3116 is twice 1558, because ASCII encodation packs two digits into one
// codeword. Passing it does not mean the text fits; the encoder decides that.
std::optional<Symbol> dataMatrixSymbol(const QString& text) {
    QByteArray daten;
    daten.reserve(text.size());
    for (QChar c : text) {
        // ASCII encodation covers Latin-1 (Upper Shift for 128 … 255).
        if (c.unicode() > 0xFF)
            return std::nullopt;
        daten.append(static_cast<char>(c.unicode()));
    }
    // The largest square symbol holds 1558 data codewords; longer texts
    // need not be tried.
    if (daten.isEmpty() || daten.size() > 3116)
        return std::nullopt;
    DmtxEncode* roh = dmtxEncodeCreate();
    if (!roh)
        return std::nullopt;
    // dmtxEncodeDestroy wants the address of the pointer, hence the wrapper.
    std::unique_ptr<DmtxEncode, void (*)(DmtxEncode*)> enc(roh, [](DmtxEncode* e) { dmtxEncodeDestroy(&e); });
    dmtxEncodeSetProp(enc.get(), DmtxPropScheme, DmtxSchemeAscii);
    dmtxEncodeSetProp(enc.get(), DmtxPropSizeRequest, DmtxSymbolSquareAuto);
    dmtxEncodeSetProp(enc.get(), DmtxPropModuleSize, 1);
    dmtxEncodeSetProp(enc.get(), DmtxPropMarginSize, 0);
    if (dmtxEncodeDataMatrix(enc.get(), static_cast<int>(daten.size()),
                             reinterpret_cast<unsigned char*>(daten.data())) != DmtxPass)
        return std::nullopt;
    // The automatic size is known only after encoding; this index is needed for both the
    // dimensions and the module lookup.
    const int groesse = enc->region.sizeIdx;
    Symbol s;
    s.zeilen = dmtxGetSymbolAttribute(DmtxSymAttribSymbolRows, groesse);
    s.spalten = dmtxGetSymbolAttribute(DmtxSymAttribSymbolCols, groesse);
    if (s.zeilen <= 0 || s.spalten <= 0)
        return std::nullopt;
    s.module.reserve(s.zeilen * s.spalten);
    // The library counts rows from the bottom (the solid finder edge).
    for (int zeile = s.zeilen - 1; zeile >= 0; --zeile)
        for (int spalte = 0; spalte < s.spalten; ++spalte)
            s.module.append((dmtxSymbolModuleStatus(enc->message, groesse, zeile, spalte) & DmtxModuleOnRGB) != 0);
    return s;
}

// Empty text gives no symbol for any of the kinds.
std::optional<Symbol> symbol(const QString& text, CodeArt art) {
    switch (art) {
    case CodeArt::qr: return qrSymbol(text);
    case CodeArt::dataMatrix: return dataMatrixSymbol(text);
    case CodeArt::code128: return code128Symbol(text);
    }
    return std::nullopt;
}

QList<BarcodeBalken> anordnen(const Symbol& s, double breite, double hoehe) {
    QList<BarcodeBalken> balken;
    double modulB = 0, modulH = 0, x0 = 0, y0 = 0;
    if (s.linear) {
        modulB = breite / s.spalten;
        modulH = hoehe;
    } else {
        // Square modules take the tighter of the two dimensions and the rest is split evenly. A
        // symbol of 20 × 20 modules in 100 × 60 gets modules of 3, x0 = 20 and y0 = 0. A linear
        // code fills the whole area instead.
        modulB = modulH = std::min(breite / s.spalten, hoehe / s.zeilen);
        x0 = (breite - modulB * s.spalten) / 2;
        y0 = (hoehe - modulH * s.zeilen) / 2;
    }
    for (int z = 0; z < s.zeilen; ++z) {
        int spalte = 0;
        while (spalte < s.spalten) {
            if (!s.dunkel(z, spalte)) {
                ++spalte;
                continue;
            }
            // A dark run becomes one rectangle: columns 3 … 6 give a width of four modules
            // starting at 3 * modulB.
            const int anfang = spalte;
            while (spalte < s.spalten && s.dunkel(z, spalte))
                ++spalte;
            balken.append({(spalte - anfang) * modulB, modulH, x0 + anfang * modulB, y0 + z * modulH});
        }
    }
    return balken;
}

}  // namespace

// Gives start, data, check and stop values, or an empty list for empty text and for characters
// above 127.
QList<int> code128Werte(const QString& text) {
    const qsizetype n = text.size();
    if (n == 0)
        return {};
    for (QChar c : text)
        if (c.unicode() > 127)
            return {};
    // Shortest sequence by dynamic programming over (position, code set):
    // kosten[i][s] = fewest symbols for the characters from i on when set s
    // is active before them. Sets: 0 = A, 1 = B, 2 = C.
    constexpr int unendlich = std::numeric_limits<int>::max() / 4;
    struct Wahl {
        // A quarter of the int range, so adding the few symbols of a step to it cannot overflow.
        int kosten = unendlich;
        int art = 0;  // 0 char in set, 1 shift, 2 pair in C, 3 switch
        int ziel = 0;
    };
    QList<std::array<Wahl, 3>> tabelle(n + 1);
    // The start symbol picks the first set, so no switch comes before the
    // first character.
    std::array<Wahl, 3> amAnfang;
    for (int s = 0; s < 3; ++s)
        tabelle[n][s].kosten = 0;
    for (qsizetype i = n - 1; i >= 0; --i) {
        const char16_t c = text.at(i).unicode();
        const bool paar = i + 1 < n && ziffer(c) && ziffer(text.at(i + 1).unicode());
        // Symbols within the current set first, then switching (which
        // needs the stay-costs of the other sets).
        std::array<Wahl, 3> w;
        if (inA(c))
            w[0] = {1 + tabelle[i + 1][0].kosten, 0, 0};
        else
            w[0] = {2 + tabelle[i + 1][0].kosten, 1, 0};
        if (inB(c))
            w[1] = {1 + tabelle[i + 1][1].kosten, 0, 1};
        else
            w[1] = {2 + tabelle[i + 1][1].kosten, 1, 1};
        // Set C can only encode digit pairs. Otherwise its cost stays unendlich here and the
        // switch step below has to lead out of it.
        if (paar)
            w[2] = {1 + tabelle[i + 2][2].kosten, 2, 2};
        // Switches are weighed against this copy, not against w while it changes. A switch is
        // therefore followed by a symbol that encodes text, and the output loop below cannot
        // circle between sets.
        const std::array<Wahl, 3> bleiben = w;
        if (i == 0)
            amAnfang = bleiben;
        for (int s = 0; s < 3; ++s)
            for (int t = 0; t < 3; ++t)
                if (t != s && bleiben[t].kosten < unendlich && 1 + bleiben[t].kosten < w[s].kosten)
                    w[s] = {1 + bleiben[t].kosten, 3, t};
        tabelle[i] = w;
    }
    // On a tie code set B, which holds the common characters, starts.
    int set = 1;
    int beste = unendlich;
    // The strict comparison lets the earlier entry win a tie: "AB" costs 2 in A and in B and
    // starts in B, while "12" costs 1 in C and starts there.
    for (int s : {1, 0, 2}) {
        if (amAnfang[s].kosten < beste) {
            beste = amAnfang[s].kosten;
            set = s;
        }
    }
    if (beste >= unendlich)
        return {};
    QList<int> werte{set == 0 ? startA : set == 1 ? startB : startC};
    qsizetype i = 0;
    while (i < n) {
        // Right after the start symbol the choice without a switch applies; later the full table
        // does.
        const Wahl& w = i == 0 && werte.size() == 1 ? amAnfang[set] : tabelle[i][set];
        const char16_t c = text.at(i).unicode();
        switch (w.art) {
        case 0:
            // Kinds 0 and 1 arise only in sets A and B, so any set other than 0 means B here.
            werte.append(set == 0 ? wertA(c) : wertB(c));
            ++i;
            break;
        case 1:
            werte.append(umschalten);
            werte.append(set == 0 ? wertB(c) : wertA(c));
            ++i;
            break;
        case 2:
            werte.append((c - u'0') * 10 + (text.at(i + 1).unicode() - u'0'));
            i += 2;
            break;
        // A switch consumes no character, so i stays.
        case 3:
            werte.append(w.ziel == 0 ? nachA : w.ziel == 1 ? nachB : nachC);
            set = w.ziel;
            break;
        }
    }
    // The start value counts once and each later value times its position. For "12" the values are
    // 105 and 12: (105 + 1 * 12) % 103 = 14, giving 105, 12, 14, 106.
    int summe = werte.first();
    for (qsizetype k = 1; k < werte.size(); ++k)
        summe = (summe + static_cast<int>(k) * werte[k]) % 103;
    werte.append(summe);
    werte.append(stopp);
    return werte;
}

CodeArt codeArtVon(const QString& name) { return formular::codeArtAusName(name); }

// groesse is the width of the symbol without its margin, which is added outside. Code 128 at 300
// gives h = 100 and m = 15, so an image of 330 × 130. Throws FormatFehler if the text cannot be
// encoded or the size is out of range.
QByteArray codeAlsPng(const QString& text, CodeArt art, int groesse) {
    const std::optional<Symbol> s = symbol(text, art);
    if (!s || groesse <= 0 || groesse > 20000)
        throw FormatFehler(QStringLiteral("Diese Daten lassen sich so nicht codieren"));
    const bool linear = art == CodeArt::code128;
    const int h = linear ? static_cast<int>(std::round(groesse / 3.0)) : groesse;
    const int m = static_cast<int>(std::round((linear ? 0.05 : 0.08) * groesse));
    QImage bild(groesse + 2 * m, h + 2 * m, QImage::Format_RGB888);
    bild.fill(Qt::white);
    {
        // The block ends the painter before the image is saved.
        QPainter maler(&bild);
        for (const BarcodeBalken& b : anordnen(*s, groesse, h)) {
            const int x0 = static_cast<int>(std::round(b.x + m));
            // QRect includes both corner points, hence the -1. Edges 10.4 and 13.6 fill pixels 10
            // … 13, and std::max keeps a very thin bar at least one pixel wide.
            const int x1 = std::max(x0, static_cast<int>(std::round(b.x + m + b.b)) - 1);
            const int y0 = static_cast<int>(std::round(b.y + m));
            const int y1 = std::max(y0, static_cast<int>(std::round(b.y + m + b.h)) - 1);
            maler.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), Qt::black);
        }
    }
    QByteArray png;
    QBuffer puffer(&png);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "PNG");
    return png;
}

QString barcodeFeldBild(const QList<FormFeldZeiger>& alle, const FormFeldZeiger& feld) {
    if (!feld)
        return {};
    const QString inhalt = formular::barcodeInhalt(alle, *feld);
    // Only a copy loses its tabs for this test; the code itself is made from the full content.
    if (QString(inhalt).remove(u'\t').trimmed().isEmpty())
        return {};
    QByteArray png;
    try {
        png = codeAlsPng(inhalt, codeArtVon(feld->beschriftung), 480);
    } catch (const FormatFehler&) {
        // Content that cannot be encoded yields an empty value like missing content, so callers
        // need not handle the exception.
        return {};
    }
    const std::optional<JpegBild> jpeg = bild_laden::hintergrundBildVorbereiten(png);
    if (!jpeg)
        return {};
    return formular::bildfeldWert(jpeg->jpeg, jpeg->breite, jpeg->hoehe);
}

QList<BarcodeBalken> codeBalken(const QString& text, const QString& art, double breite, double hoehe) {
    const CodeArt kind = codeArtVon(art);
    const bool linear = kind == CodeArt::code128;
    const double c = linear ? 0.05 : 0.08;
    // d is the symbol's width once a margin of c * d is left on both sides; e is its height and f
    // the height with margins. If f is too tall, both shrink alike. A QR code in 116 × 58 starts
    // with d = e = 100 and f = 116, then halves to 50.
    double d = breite / (1 + 2 * c);
    double e = linear ? d / 3 : d;
    const double f = e + 2 * c * d;
    if (hoehe < f) {
        d *= hoehe / f;
        e *= hoehe / f;
    }
    // Written as a negated comparison so that NaN is rejected too.
    if (!(d > 0) || !(e > 0) || !std::isfinite(d) || !std::isfinite(e))
        return {};
    const std::optional<Symbol> s = symbol(text, kind);
    if (!s)
        return {};
    QList<BarcodeBalken> balken = anordnen(*s, d, e);
    // anordnen() counts from the symbol's own corner; this centres it in the full area. In the 116
    // × 58 example the shift is 33 and 4.
    for (BarcodeBalken& b : balken) {
        b.x += (breite - d) / 2;
        b.y += (hoehe - e) / 2;
    }
    return balken;
}

// Runs the complete encoding and discards it, so the answer matches what the drawing functions can
// encode.
bool codeMoeglich(const QString& text, const QString& art) {
    return symbol(text, codeArtVon(art)).has_value();
}

QString nichtCodierbarText(CodeArt art) {
    switch (art) {
    case CodeArt::qr: return sprache::tr("Dieser Inhalt ist zu lang für einen QR-Code");
    case CodeArt::dataMatrix: return sprache::tr("Dieser Inhalt ist zu lang für einen DataMatrix-Code");
    // Leaves the switch for the message below.
    case CodeArt::code128: break;
    }
    return sprache::tr("Dieser Inhalt passt nicht in Code 128 (keine Umlaute, nur einfache Zeichen)");
}

}  // namespace velmor::barcode_bild
