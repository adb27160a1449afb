#include "data/seitentext/schrift_kodierung.h"

#include "plattform/engine_arbeiter.h"

#include <cmath>
#include <dlfcn.h>

namespace velmor {

namespace {

const PdfiumBindungen& pd() { return pdfium::_pdfiumLaden(); }

thread_local SchriftKodierungen::Aktiv* t_aktiv = nullptr;

constexpr size_t k_hoechstens = 64;

// Two engine functions only this file needs, looked up by name in the
// loaded library; without them the engine encodes all text itself.
struct Zusatz {
    FPDF_BOOL (*setCharcodes)(FPDF_PAGEOBJECT, const uint32_t*, size_t) = nullptr;
    int (*kartenFehler)(FPDF_TEXTPAGE, int) = nullptr;
};

const Zusatz& zusatz() {
    static const Zusatz z = [] {
        Zusatz z;
        if (void* h = pd().bibliothek) {
            z.setCharcodes = reinterpret_cast<decltype(z.setCharcodes)>(dlsym(h, "FPDFText_SetCharcodes"));
            z.kartenFehler = reinterpret_cast<decltype(z.kartenFehler)>(dlsym(h, "FPDFText_HasUnicodeMapError"));
        }
        return z;
    }();
    return z;
}

// What the text page reads of one code set twice in a row.
struct Gelesen {
    char32_t zeichen = 0;
    int anzahl = 0;
    bool fehler = false;
    QList<double> ursprung;
    double glyphe = 0;
};

}  // namespace

SchriftKodierung SchriftKodierung::lesen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_FONT schrift) {
    const PdfiumBindungen& p = pd();
    const Zusatz& z = zusatz();
    if (!z.setCharcodes || !z.kartenFehler)
        return {};
    constexpr float k_groesse = 10.0f;
    // Each code twice on a line of its own, far below the page, so that the
    // text page neither joins them nor meets the page's own text; the step
    // from the first to the second is the code's advance.
    QHash<FPDF_PAGEOBJECT, uint32_t> proben;
    QList<FPDF_PAGEOBJECT> eingefuegt;
    for (uint32_t c = 1; c < 256; ++c) {
        EngineSeitenObjekt o(p.FPDFPageObj_CreateTextObj(dokument, schrift, k_groesse));
        if (!o)
            break;
        const uint32_t zweimal[2] = {c, c};
        if (!z.setCharcodes(o.get(), zweimal, 2))
            continue;
        p.FPDFPageObj_Transform(o.get(), 1, 0, 0, 1, -100000, -100000 - 3.0 * k_groesse * c);
        p.FPDFPage_InsertObject(seite, o.get());
        proben.insert(o.get(), c);
        eingefuegt.append(o.loslassen());
    }
    QHash<uint32_t, Gelesen> gelesen;
    {
        EngineTextSeite text(seite);
        const int anzahl = text ? p.FPDFText_CountChars(text.get()) : 0;
        for (int i = 0; i < anzahl; ++i) {
            const auto it = proben.constFind(p.FPDFText_GetTextObject(text.get(), i));
            if (it == proben.cend() || p.FPDFText_IsGenerated(text.get(), i) == 1)
                continue;
            Gelesen& g = gelesen[*it];
            const char32_t zeichen = p.FPDFText_GetUnicode(text.get(), i);
            if (g.anzahl++ > 0 && zeichen != g.zeichen)
                g.fehler = true;
            g.zeichen = zeichen;
            g.fehler = g.fehler || z.kartenFehler(text.get(), i) == 1;
            double x = 0, y = 0;
            if (p.FPDFText_GetCharOrigin(text.get(), i, &x, &y))
                g.ursprung.append(x);
            double l = 0, r = 0, u = 0, o = 0;
            if (p.FPDFText_GetCharBox(text.get(), i, &l, &r, &u, &o))
                g.glyphe = (r - l) / k_groesse;
        }
    }
    // Objects added since the page was read and taken out again leave its
    // content as it was.
    for (FPDF_PAGEOBJECT o : std::as_const(eingefuegt))
        if (p.FPDFPage_RemoveObject(seite, o))
            EngineSeitenObjekt weg(o);

    SchriftKodierung k;
    QHash<char32_t, double> passung;
    for (uint32_t c = 1; c < 256; ++c) {
        const auto it = gelesen.constFind(c);
        if (it == gelesen.cend())
            continue;
        const Gelesen& g = *it;
        // A code read as several characters (a ligature), as none, or only
        // as its own number names no character; a code without a glyph
        // draws nothing (a white-space character aside).
        const bool leer = QChar::isSpace(g.zeichen);
        const double vorschub = g.ursprung.size() == 2 ? (g.ursprung[1] - g.ursprung[0]) / k_groesse : 0;
        if (g.anzahl != 2 || g.fehler || g.zeichen < 0x20 || !(vorschub > 0) || (!(g.glyphe > 0) && !leer))
            continue;
        // How far the advance strays from the glyph: a borrowed glyph keeps
        // the width its code has for another one.
        const double abstand = leer ? 1e6 : std::abs(vorschub - g.glyphe);
        const auto bisher = passung.constFind(g.zeichen);
        if (bisher != passung.cend() && !(abstand < *bisher - 0.005))
            continue;
        passung.insert(g.zeichen, abstand);
        float engine = 0;
        const bool wie = p.FPDFFont_GetGlyphWidth(schrift, g.zeichen, 1.0f, &engine) &&
                         std::abs(double(engine) - vorschub) < 0.001;
        k._kodes.insert(g.zeichen, {c, vorschub, wie});
    }
    return k;
}

const SchriftKodierung::Kode* SchriftKodierung::kode(char32_t zeichen) const {
    const auto it = _kodes.constFind(zeichen);
    return it == _kodes.cend() ? nullptr : &*it;
}

std::optional<QList<uint32_t>> SchriftKodierung::codes(const QString& text) const {
    QList<uint32_t> codes;
    bool noetig = false;
    for (char32_t c : text.toUcs4()) {
        const Kode* k = kode(c);
        if (!k)
            return std::nullopt;
        codes.append(k->code);
        noetig = noetig || !k->wieEngine;
    }
    if (!noetig)
        return std::nullopt;
    return codes;
}

SchriftKodierungen::Aktiv::Aktiv(SchriftKodierungen& k, FPDF_DOCUMENT dokument, FPDF_PAGE seite)
    : _vorher(t_aktiv), _k(k), _dokument(dokument), _seite(seite) {
    t_aktiv = this;
}

SchriftKodierungen::Aktiv::~Aktiv() { t_aktiv = _vorher; }

const SchriftKodierung* SchriftKodierungen::fuer(FPDF_FONT schrift) {
    if (!t_aktiv || !schrift)
        return nullptr;
    SchriftKodierungen& k = t_aktiv->_k;
    if (k._eigene.count(schrift))
        return nullptr;
    auto it = k._gelesen.find(schrift);
    if (it == k._gelesen.end()) {
        // Each reading reads the page's text once: a file of thousands of
        // fonts costs no more than a bounded number of them, the rest is
        // encoded by the engine.
        if (k._gelesen.size() >= k_hoechstens)
            return nullptr;
        it = k._gelesen.emplace(schrift, SchriftKodierung::lesen(t_aktiv->_dokument, t_aktiv->_seite, schrift)).first;
    }
    return &it->second;
}

namespace anmerkungen_schreiben {

bool _textSetzen(FPDF_PAGEOBJECT objekt, FPDF_FONT schrift, const QString& text, EngineArena& arena) {
    const PdfiumBindungen& p = pd();
    if (const SchriftKodierung* k = SchriftKodierungen::fuer(schrift))
        if (const std::optional<QList<uint32_t>> codes = k->codes(text))
            return zusatz().setCharcodes(objekt, codes->constData(), size_t(codes->size()));
    return p.FPDFText_SetText(objekt, engine_objekte::breitText(text, arena));
}

bool _zeichenBreite(FPDF_FONT schrift, char32_t zeichen, double& breite) {
    if (const SchriftKodierung* k = SchriftKodierungen::fuer(schrift))
        if (const SchriftKodierung::Kode* kode = k->kode(zeichen)) {
            breite = kode->breite;
            return true;
        }
    float b = 0;
    if (!pd().FPDFFont_GetGlyphWidth(schrift, zeichen, 1.0f, &b))
        return false;
    breite = b;
    return true;
}

}  // namespace anmerkungen_schreiben
}  // namespace velmor
