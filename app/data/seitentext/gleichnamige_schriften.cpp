#include "data/seitentext/gleichnamige_schriften.h"

#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/text_aendern_pdfium.h"
#include "kern/fehler.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

const std::vector<SchriftGlyphe>& schrift_kennung::glyphen() {
    static const std::vector<SchriftGlyphe> liste = [] {
        std::vector<SchriftGlyphe> g;
        for (char c = 'a'; c <= 'z'; ++c)
            g.push_back({QByteArray(1, c), char32_t(c)});
        for (char c = 'A'; c <= 'Z'; ++c)
            g.push_back({QByteArray(1, c), char32_t(c)});
        const char* const ziffern[] = {"zero", "one", "two", "three", "four",
                                       "five", "six", "seven", "eight", "nine"};
        for (int i = 0; i < 10; ++i)
            g.push_back({ziffern[i], char32_t(U'0' + i)});
        const std::pair<const char*, char32_t> weitere[] = {
            {"exclam", U'!'},          {"quotedbl", U'"'},         {"numbersign", U'#'},    {"dollar", U'$'},
            {"percent", U'%'},         {"ampersand", U'&'},        {"parenleft", U'('},     {"parenright", U')'},
            {"asterisk", U'*'},        {"plus", U'+'},             {"comma", U','},         {"hyphen", U'-'},
            {"period", U'.'},          {"slash", U'/'},            {"colon", U':'},         {"semicolon", U';'},
            {"less", U'<'},            {"equal", U'='},            {"greater", U'>'},       {"question", U'?'},
            {"at", U'@'},              {"bracketleft", U'['},      {"backslash", U'\\'},    {"bracketright", U']'},
            {"underscore", U'_'},      {"braceleft", U'{'},        {"bar", U'|'},           {"braceright", U'}'},
            {"quoteleft", 0x2018},     {"quoteright", 0x2019},     {"quotedblleft", 0x201C}, {"quotedblright", 0x201D},
            {"quotedblbase", 0x201E},  {"quotesinglbase", 0x201A}, {"endash", 0x2013},      {"emdash", 0x2014},
            {"ff", 0xFB00},            {"fi", 0xFB01},             {"fl", 0xFB02},          {"ffi", 0xFB03},
            {"ffl", 0xFB04},           {"dotlessi", 0x0131},       {"Gamma", 0x0393},       {"Theta", 0x0398},
            {"Lambda", 0x039B},        {"Xi", 0x039E},             {"Pi", 0x03A0},          {"Sigma", 0x03A3},
            {"Upsilon", 0x03A5},       {"Phi", 0x03A6},            {"Psi", 0x03A8},         {"adieresis", 0xE4},
            {"odieresis", 0xF6},       {"udieresis", 0xFC},        {"Adieresis", 0xC4},     {"Odieresis", 0xD6},
            {"Udieresis", 0xDC},
        };
        for (const auto& [name, zeichen] : weitere)
            g.push_back({name, zeichen});
        return g;
    }();
    return liste;
}

QByteArray schrift_kennung::kennung(const QList<bool>& vorhanden) {
    QByteArray text;
    for (qsizetype i = 0; i < vorhanden.size(); ++i)
        if (vorhanden[i])
            text += schrift_kennung::glyphen()[size_t(i)].name + ' ';
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(16);
}

namespace {

const PdfiumBindungen& pd() { return pdfium::_pdfiumLaden(); }

// The text objects of the page by the base name of their font, each font
// with the objects that use it, in page order.
struct Gruppe {
    QList<FPDF_FONT> schriften;
    QList<QList<FPDF_PAGEOBJECT>> objekte;
};

QHash<QString, Gruppe> nachName(FPDF_PAGE seite) {
    const PdfiumBindungen& p = pd();
    QHash<QString, Gruppe> gruppen;
    const int anzahl = p.FPDFPage_CountObjects(seite);
    for (int i = 0; i < anzahl; ++i) {
        FPDF_PAGEOBJECT o = p.FPDFPage_GetObject(seite, i);
        if (!o || p.FPDFPageObj_GetType(o) != FPDF_PAGEOBJ_TEXT)
            continue;
        FPDF_FONT f = p.FPDFTextObj_GetFont(o);
        if (!f)
            continue;
        Gruppe& g = gruppen[anmerkungen_schreiben::_schriftName(f)];
        qsizetype k = g.schriften.indexOf(f);
        if (k < 0) {
            k = g.schriften.size();
            g.schriften.append(f);
            g.objekte.append(QList<FPDF_PAGEOBJECT>());
        }
        g.objekte[k].append(o);
    }
    return gruppen;
}

// The engine writes only the font dictionaries something still names:
// after the page is written, a font whose text now names its namesake
// would be gone from the file. A hidden annotation whose appearance holds
// a blank in that font keeps it; the pass after the save takes the
// annotation out again. The annotation carries the font's key, and its
// appearance names the font's own dictionary: the save finds the
// dictionary of a key there, whatever name or widths the dictionary
// shows (the engine reads a Type 1 font named like a standard font by the
// standard name, and measures one without widths by the standard's).
void ankerSetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_FONT schrift, const QByteArray& schluessel) {
    const PdfiumBindungen& p = pd();
    EngineAnmerkung anker(p.FPDFPage_CreateAnnot(seite, FPDF_ANNOT_STAMP));
    EngineSeitenObjekt text(p.FPDFPageObj_CreateTextObj(dokument, schrift, 1.0f));
    if (!anker || !text)
        throw ZustandsFehler(QStringLiteral("Schriftanker ließ sich nicht anlegen"));
    const FS_RECTF rechteck{0, 1, 1, 0};
    p.FPDFAnnot_SetRect(anker.get(), &rechteck);
    p.FPDFAnnot_SetFlags(anker.get(), FPDF_ANNOT_FLAG_HIDDEN);
    const std::u16string wert = QString::fromLatin1(schluessel).toStdU16String();
    p.FPDFAnnot_SetStringValue(anker.get(), schrift_kennung::k_anker, reinterpret_cast<FPDF_WIDESTRING>(wert.c_str()));
    const char16_t leer[] = u" ";
    p.FPDFText_SetText(text.get(), reinterpret_cast<FPDF_WIDESTRING>(leer));
    if (!p.FPDFAnnot_AppendObject(anker.get(), text.get()))
        throw ZustandsFehler(QStringLiteral("Schriftanker ließ sich nicht anlegen"));
    text.loslassen();
}

}  // namespace

namespace anmerkungen_schreiben {

QByteArray _glyphenKennung(FPDF_FONT schrift) {
    const PdfiumBindungen& p = pd();
    // A character the font does not encode is measured as the font's code
    // 0: a glyph as wide as that counts as missing (on both sides).
    auto breite = [&](char32_t c) {
        float b = 0;
        return p.FPDFFont_GetGlyphWidth(schrift, c, 1000.0f, &b) ? b : 0.0f;
    };
    const float ersatz = breite(0xE000);
    QList<bool> vorhanden;
    for (const SchriftGlyphe& g : schrift_kennung::glyphen()) {
        const float b = breite(g.zeichen);
        vorhanden.append(b > 0 && std::abs(b - ersatz) > 0.01f);
    }
    return schrift_kennung::kennung(vorhanden);
}

bool _schriftNamenDoppelt(FPDF_PAGE seite) {
    const QHash<QString, Gruppe> gruppen = nachName(seite);
    return std::any_of(gruppen.cbegin(), gruppen.cend(), [](const Gruppe& g) { return g.schriften.size() > 1; });
}

int _gleichnamigeMarkieren(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const QSet<FPDF_PAGEOBJECT>* nur) {
    const PdfiumBindungen& p = pd();
    int markiert = 0;
    const QHash<QString, Gruppe> gruppen = nachName(seite);
    for (const Gruppe& g : gruppen) {
        if (g.schriften.size() < 2)
            continue;
        // Fonts whose glyphs give one key (two dictionaries of one standard
        // font) are told apart by their place in the group: the anchors
        // carry the key as the marks do.
        QList<QByteArray> schluessel;
        for (FPDF_FONT f : g.schriften)
            schluessel << _glyphenKennung(f);
        for (qsizetype k = 0; k < g.schriften.size(); ++k)
            if (schluessel.count(schluessel[k]) > 1)
                schluessel[k] += '.' + QByteArray::number(k);
        for (qsizetype k = 0; k < g.schriften.size(); ++k) {
            // Only new text is marked on a page whose own streams stay; they
            // keep naming every font, and only the fonts of the new text
            // need their anchor to be found.
            const bool gebraucht =
                !nur || std::any_of(g.objekte[k].cbegin(), g.objekte[k].cend(),
                                    [&](FPDF_PAGEOBJECT o) { return nur->contains(o); });
            if (gebraucht)
                ankerSetzen(dokument, seite, g.schriften[k], schluessel[k]);
            for (FPDF_PAGEOBJECT o : g.objekte[k]) {
                if (nur && !nur->contains(o))
                    continue;
                FPDF_PAGEOBJECTMARK marke = p.FPDFPageObj_AddMark(o, schrift_kennung::k_marke);
                if (!marke || !p.FPDFPageObjMark_SetStringParam(dokument, o, marke, "K", schluessel[k].constData()))
                    throw ZustandsFehler(QStringLiteral("Schriftmarke ließ sich nicht setzen"));
                ++markiert;
            }
        }
    }
    return markiert;
}

bool _seiteNeuSchreiben(FPDF_DOCUMENT dokument, FPDF_PAGE seite) {
    if (_schriftNamenDoppelt(seite))
        _gleichnamigeMarkieren(dokument, seite);
    return pd().FPDFPage_GenerateContent(seite);
}

}  // namespace anmerkungen_schreiben

}  // namespace velmor
