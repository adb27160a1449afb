// Redaction in the page content through the engine: text per character,
// stroked lines cut geometrically, image pixels blackened, form content
// removed by coarser rules, annotations dropped, black covers on top.
#include "data/schwaerzen/schwaerzen_pdfium.h"


#include "data/engine/anmerkungen_schreiben.h"
#include "kern/fehler.h"
#include "data/schwaerzen/bild_proben.h"
#include "data/schwaerzen/einzelseiten.h"
#include "data/schwaerzen/glyph_boxen.h"
#include "data/schwaerzen/inhalt_schwaerzen.h"
#include "data/schwaerzen/linien_schneiden.h"
#include "data/schwaerzen/schwaerzen_reste.h"
#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/text_aenderung.h"
#include "plattform/ansicht_engine.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_bindungen.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace velmor {

int SchwaerzZaehlung::verbliebenGesamt() const {
    int summe = 0;
    for (int n : verblieben)
        summe += n;
    return summe;
}

namespace anmerkungen_schreiben {

namespace {

constexpr int typText = 1;
constexpr int typPfad = 2;
constexpr int typBild = 3;
constexpr int typForm = 5;
constexpr double singulaer = 1e-12;

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    double det() const { return a * d - b * c; }
    PdfPunkt abbilden(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
    // Only for an invertible matrix.
    PdfPunkt zurueck(double X, double Y) const {
        const double n = det();
        return {(d * (X - e) - c * (Y - f)) / n, (a * (Y - f) - b * (X - e)) / n};
    }
};

std::optional<Matrix> matrixLesen(FPDF_PAGEOBJECT objekt, EngineArena& arena) {
    FS_MATRIX* m = arena.neu<FS_MATRIX>();
    if (!_pdfiumLaden().FPDFPageObj_GetMatrix(objekt, m))
        return std::nullopt;
    return Matrix{m->a, m->b, m->c, m->d, m->e, m->f};
}

FS_MATRIX* alsFs(const Matrix& m, EngineArena& arena) {
    FS_MATRIX* f = arena.neu<FS_MATRIX>();
    *f = FS_MATRIX{float(m.a), float(m.b), float(m.c), float(m.d), float(m.e), float(m.f)};
    return f;
}

bool trifftEines(const PdfRechteck& r, const QList<PdfRechteck>& bereiche) {
    return std::any_of(bereiche.begin(), bereiche.end(), [&](const PdfRechteck& b) { return _trifft(r, b); });
}

bool inEinem(const PdfRechteck& r, const QList<PdfRechteck>& bereiche) {
    return std::any_of(bereiche.begin(), bereiche.end(), [&](const PdfRechteck& b) { return _enthalten(b, r); });
}

bool punktInEinem(double x, double y, const QList<PdfRechteck>& bereiche) {
    return std::any_of(bereiche.begin(), bereiche.end(), [&](const PdfRechteck& b) {
        return x >= b.links && x <= b.rechts && y >= b.unten && y <= b.oben;
    });
}

// A filled shape that holds every area it meets is the ground the areas
// lie on (a page background, a table shading): nothing of it is hidden
// under a cover that is not also visible around it. Any other filled shape
// that meets an area may carry content there (text set as outlines, a
// logo) and stays in the file under the cover.
bool fuellungVerbirgtEtwas(const PdfRechteck& grenzen, const QList<PdfRechteck>& bereiche) {
    for (const PdfRechteck& b : bereiche)
        if (_trifft(grenzen, b) && !_enthalten(grenzen, b))
            return true;
    return false;
}

void entfernen(FPDF_PAGE seite, FPDF_PAGEOBJECT objekt) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (pd.FPDFPage_RemoveObject(seite, objekt))
        pd.FPDFPageObj_Destroy(objekt);
}

// The most characters one glyph is taken to stand for.
constexpr qsizetype maxLigatur = 4;

// The presentation form of a Latin ligature ("ffi" → U+FB03); empty for
// any other text.
QString ligaturZeichen(const QString& text) {
    static const std::pair<const char*, char16_t> ligaturen[] = {
        {"ff", 0xFB00}, {"fi", 0xFB01}, {"fl", 0xFB02}, {"ffi", 0xFB03}, {"ffl", 0xFB04}, {"st", 0xFB06}};
    for (const auto& [folge, zeichen] : ligaturen)
        if (text == QLatin1String(folge))
            return QString(QChar(zeichen));
    return {};
}

// The character table of one page: text object → its characters in text
// page order.
QHash<FPDF_PAGEOBJECT, QList<SchwaerzZeichen>> zeichenTabelle(FPDF_PAGE seite, const QList<PdfRechteck>& bereiche,
                                                              EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    QHash<FPDF_PAGEOBJECT, QList<SchwaerzZeichen>> tabelle;
    EngineTextSeite text(seite);
    if (!text)
        return tabelle;
    FS_RECTF* box = arena.neu<FS_RECTF>();
    double* x = arena.neu<double>();
    double* y = arena.neu<double>();
    double* kante = arena.neu<double>(4);
    const int anzahl = pd.FPDFText_CountChars(text.get());
    for (int i = 0; i < anzahl; ++i) {
        FPDF_PAGEOBJECT objekt = pd.FPDFText_GetTextObject(text.get(), i);
        if (!objekt)
            continue;
        const unsigned int code = pd.FPDFText_GetUnicode(text.get(), i);
        if (pd.FPDFText_IsGenerated(text.get(), i) == 1)
            continue;
        SchwaerzZeichen z;
        // The engine marks a hyphen at a line end with a private character
        // (U+0002 or the noncharacter U+FFFE, by its version): the glyph
        // drawn there is the hyphen, and it is set again as one.
        z.code = code == 0x02 || code == 0xFFFE ? int(u'-') : int(code);
        const bool ursprung = pd.FPDFText_GetCharOrigin(text.get(), i, x, y);
        if (ursprung) {
            z.x = *x;
            z.y = *y;
        }
        // A glyph of an embedded font is taken where its outline lies, so
        // that the line above an area keeps the letters the font's ascent
        // and descent would reach into it with; any other where a reader
        // may draw it, over the font's whole height.
        const FPDF_FONT schrift = pd.FPDFTextObj_GetFont(objekt);
        const bool eigen = schrift && pd.FPDFFont_GetIsEmbedded(schrift) == 1;
        const bool gelesen = eigen ? pd.FPDFText_GetCharBox(text.get(), i, &kante[0], &kante[1], &kante[2], &kante[3])
                                   : pd.FPDFText_GetLooseCharBox(text.get(), i, box);
        if (gelesen) {
            const PdfRechteck r = eigen ? PdfRechteck{std::min(kante[0], kante[1]), std::min(kante[2], kante[3]),
                                                      std::max(kante[0], kante[1]), std::max(kante[2], kante[3])}
                                        : PdfRechteck{box->left, std::min(box->bottom, box->top), box->right,
                                                      std::max(box->bottom, box->top)};
            z.darunter = std::any_of(bereiche.begin(), bereiche.end(), [&](const PdfRechteck& b) { return _unter(r, b); });
        } else {
            // Without a readable box the origin decides: a character that
            // starts under an area is taken as under it, so that it is not
            // set again beside the cover.
            z.darunter = ursprung && punktInEinem(z.x, z.y, bereiche);
        }
        tabelle[objekt].append(z);
    }
    return tabelle;
}

// The indices of the annotations to remove, descending: those whose
// rectangle meets an area, and with them their pop-ups and the replies to
// them (and the replies to those): what these show is the removed note's
// text, and what they reference would be copied with the page.
QList<int> anmerkungenUnterFlaechen(FPDF_PAGE seite, const QList<PdfRechteck>& bereiche, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const int anzahl = std::max(pd.FPDFPage_GetAnnotCount(seite), 0);
    std::vector<char> weg(size_t(anzahl), 0);
    // Annotation index → the annotations that hang on it.
    std::vector<QList<int>> haengen(static_cast<size_t>(anzahl));
    FS_RECTF* rechteck = arena.neu<FS_RECTF>();
    const auto verknuepft = [&](FPDF_ANNOTATION a, const char* schluessel) {
        EngineAnmerkung ziel(pd.FPDFAnnot_GetLinkedAnnot(a, schluessel));
        const int k = ziel ? pd.FPDFPage_GetAnnotIndex(seite, ziel.get()) : -1;
        return k >= 0 && k < anzahl ? k : -1;
    };
    std::vector<int> offen;
    for (int i = 0; i < anzahl; ++i) {
        EngineAnmerkung a(seite, i);
        if (!a)
            continue;
        if (pd.FPDFAnnot_GetRect(a.get(), rechteck)) {
            const PdfRechteck r{std::min(rechteck->left, rechteck->right), std::min(rechteck->bottom, rechteck->top),
                                std::max(rechteck->left, rechteck->right), std::max(rechteck->bottom, rechteck->top)};
            if (trifftEines(r, bereiche)) {
                weg[size_t(i)] = 1;
                offen.push_back(i);
            }
        }
        if (const int popup = verknuepft(a.get(), "Popup"); popup >= 0)
            haengen[size_t(i)].append(popup);
        if (const int antwortAuf = verknuepft(a.get(), "IRT"); antwortAuf >= 0)
            haengen[size_t(antwortAuf)].append(i);
        if (pd.FPDFAnnot_GetSubtype(a.get()) == FPDF_ANNOT_POPUP)
            if (const int eltern = verknuepft(a.get(), "Parent"); eltern >= 0)
                haengen[size_t(eltern)].append(i);
    }
    while (!offen.empty()) {
        const int i = offen.back();
        offen.pop_back();
        for (int k : haengen[size_t(i)])
            if (!weg[size_t(k)]) {
                weg[size_t(k)] = 1;
                offen.push_back(k);
            }
    }
    QList<int> indizes;
    for (int i = anzahl - 1; i >= 0; --i)
        if (weg[size_t(i)])
            indizes.append(i);
    return indizes;
}

}  // namespace

bool _trifft(const PdfRechteck& a, const PdfRechteck& b) {
    // Written so that any NaN makes a comparison false and the test fail.
    return a.links <= b.rechts && b.links <= a.rechts && a.unten <= b.oben && b.unten <= a.oben;
}

bool _unter(const PdfRechteck& zeichen, const PdfRechteck& bereich) {
    // Not the centre of the box: a character lies under an area when its
    // box shares a part of positive area with it (one without width when
    // it touches it), since the part of a glyph beside the area would still
    // show what it was. A box that only touches the area's edge is beside
    // it; marks made from search hits reach no further than the hit's sides.
    return bild_proben::boxTrifft({}, zeichen.links, zeichen.unten, zeichen.rechts, zeichen.oben, bereich);
}

bool _enthalten(const PdfRechteck& bereich, const PdfRechteck& innen) {
    return innen.links >= bereich.links && innen.rechts <= bereich.rechts && innen.unten >= bereich.unten &&
           innen.oben <= bereich.oben;
}

std::optional<PdfRechteck> _grenzen(FPDF_PAGEOBJECT objekt, EngineArena& arena) {
    float* w = arena.neu<float>(4);
    if (!_pdfiumLaden().FPDFPageObj_GetBounds(objekt, &w[0], &w[1], &w[2], &w[3]))
        return std::nullopt;
    return PdfRechteck{w[0], w[1], w[2], w[3]};
}

// ---- Text ----------------------------------------------------------------------------------

namespace {

// One glyph of a text object set again: its text, its origin, and whether
// it lies under an area.
struct Glyphe {
    QString text;
    double x = 0;
    double y = 0;
    bool darunter = false;
};

// The object's characters as the glyphs that draw them. One glyph may stand
// for several characters (a ligature): the text page gives them all the
// glyph's origin. They stay one glyph, written as the presentation form
// where the font has one.
QList<Glyphe> glyphenVon(const QList<SchwaerzZeichen>& zeichen, FPDF_FONT schrift) {
    QList<Glyphe> glyphen;
    for (qsizetype k = 0; k < zeichen.size();) {
        const SchwaerzZeichen& z = zeichen[k];
        qsizetype ende = k + 1;
        Glyphe g{{}, z.x, z.y, z.darunter};
        while (ende < zeichen.size() && ende - k < maxLigatur && std::abs(zeichen[ende].x - z.x) < 1e-3 &&
               std::abs(zeichen[ende].y - z.y) < 1e-3) {
            g.darunter = g.darunter || zeichen[ende].darunter;
            ++ende;
        }
        for (qsizetype j = k; j < ende; ++j) {
            const int c = zeichen[j].code;
            if (c != 0 && c != 32 && c != 0xFFFE && c > 0 && c <= 0x10FFFF) {
                const char32_t punkt = char32_t(c);
                g.text += QString::fromUcs4(&punkt, 1);
            }
        }
        k = ende;
        if (g.text.size() > 1 && schrift) {
            const QString ligatur = ligaturZeichen(g.text);
            if (!ligatur.isEmpty() && _glyphenVorhanden(schrift, ligatur))
                g.text = ligatur;
        }
        glyphen.append(g);
    }
    return glyphen;
}

// Whether a glyph is set again in the object's own font; else it goes in
// the standard font Helvetica.
bool inEigenerSchrift(FPDF_FONT schrift, const QString& text) {
    return schrift && _glyphenVorhanden(schrift, text);
}

// Whether the standard font writes the text: what WinAnsi holds but a
// control character, which it would write as another glyph.
bool standardSchreibbar(const QString& text) {
    return text_aenderung::winAnsiReicht(text) &&
           std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

}  // namespace

bool _textWiederSetzbar(FPDF_PAGE seite, const QList<PdfRechteck>& bereiche, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const QHash<FPDF_PAGEOBJECT, QList<SchwaerzZeichen>> tabelle = zeichenTabelle(seite, bereiche, arena);
    for (auto it = tabelle.cbegin(); it != tabelle.cend(); ++it) {
        const std::optional<PdfRechteck> g = _grenzen(it.key(), arena);
        if (!g || !trifftEines(*g, bereiche))
            continue;
        const FPDF_FONT schrift = pd.FPDFTextObj_GetFont(it.key());
        for (const Glyphe& glyphe : glyphenVon(it.value(), schrift))
            if (!glyphe.darunter && !glyphe.text.isEmpty() && !inEigenerSchrift(schrift, glyphe.text) &&
                !standardSchreibbar(glyphe.text))
                return false;
    }
    return true;
}

void _textSchwaerzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_PAGEOBJECT text, int index,
                     const QList<SchwaerzZeichen>& zeichen, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    FPDF_FONT schrift = pd.FPDFTextObj_GetFont(text);
    float* groesse = arena.neu<float>();
    if (!pd.FPDFTextObj_GetFontSize(text, groesse))
        *groesse = 12;
    const Matrix m = matrixLesen(text, arena).value_or(Matrix{});
    const FPDF_TEXT_RENDERMODE modus = pd.FPDFTextObj_GetTextRenderMode(text);
    unsigned int* f = arena.neu<unsigned int>(8);
    const bool fuellung = pd.FPDFPageObj_GetFillColor(text, &f[0], &f[1], &f[2], &f[3]);
    const bool strich = pd.FPDFPageObj_GetStrokeColor(text, &f[4], &f[5], &f[6], &f[7]);

    EngineSchrift helvetica;
    int einfuegen = index;
    for (const Glyphe& g : glyphenVon(zeichen, schrift)) {
        if (g.darunter || g.text.isEmpty())
            continue;
        FPDF_FONT wahl = schrift;
        if (!inEigenerSchrift(schrift, g.text)) {
            if (!helvetica) {
                char* name = static_cast<char*>(arena.nehmen(sizeof("Helvetica")));
                std::memcpy(name, "Helvetica", sizeof("Helvetica"));
                helvetica = EngineSchrift(pd.FPDFText_LoadStandardFont(dokument, name));
            }
            wahl = helvetica.get();
        }
        if (!wahl)
            continue;
        EngineSeitenObjekt neu(pd.FPDFPageObj_CreateTextObj(dokument, wahl, *groesse));
        if (!neu)
            continue;
        pd.FPDFText_SetText(neu.get(), _breitText(g.text, arena));
        Matrix n = m;
        n.e = g.x;
        n.f = g.y;
        pd.FPDFPageObj_SetMatrix(neu.get(), alsFs(n, arena));
        if (modus != FPDF_TEXTRENDERMODE_UNKNOWN)
            pd.FPDFTextObj_SetTextRenderMode(neu.get(), modus);
        if (fuellung)
            pd.FPDFPageObj_SetFillColor(neu.get(), f[0], f[1], f[2], f[3]);
        if (strich)
            pd.FPDFPageObj_SetStrokeColor(neu.get(), f[4], f[5], f[6], f[7]);
        if (pd.FPDFPage_InsertObjectAtIndex(seite, neu.get(), size_t(einfuegen))) {
            neu.loslassen();
            ++einfuegen;
        }
    }
    entfernen(seite, text);
}

// ---- Paths ---------------------------------------------------------------------------------

std::optional<std::pair<double, double>> _innenBereich(const PdfPunkt& p0, const PdfPunkt& p1,
                                                       const PdfRechteck& bereich) {
    return linien_schneiden::innenBereich(p0, p1, bereich);
}

QList<std::pair<double, double>> _ausserhalb(const PdfPunkt& p0, const PdfPunkt& p1,
                                             const QList<PdfRechteck>& bereiche) {
    QList<std::pair<double, double>> innen;
    for (const PdfRechteck& b : bereiche)
        if (const auto i = _innenBereich(p0, p1, b))
            innen.append(*i);
    if (innen.isEmpty())
        return {{0.0, 1.0}};
    std::sort(innen.begin(), innen.end());
    QList<std::pair<double, double>> aussen;
    double c = 0;
    for (const auto& [s, e] : std::as_const(innen)) {
        if (s > c + 1e-9)
            aussen.append({c, s});
        c = std::max(c, e);
    }
    if (c < 0.999999999)
        aussen.append({c, 1.0});
    return aussen;
}

bool _pfadSchwaerzen(FPDF_PAGE seite, FPDF_PAGEOBJECT pfad, int index, const PdfRechteck& grenzen,
                     const QList<PdfRechteck>& bereiche, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (inEinem(grenzen, bereiche)) {
        entfernen(seite, pfad);
        return true;
    }
    int* fuellModus = arena.neu<int>();
    FPDF_BOOL* strich = arena.neu<FPDF_BOOL>();
    if (!pd.FPDFPath_GetDrawMode(pfad, fuellModus, strich) || *fuellModus != 0 || !*strich)
        return false;
    const std::optional<Matrix> m = matrixLesen(pfad, arena);
    if (!m || std::abs(m->det()) < singulaer)
        return false;

    // Flatten into polylines in page space; curves become lines that stray
    // from them by far less than a device pixel.
    QList<QList<PdfPunkt>> linien;
    QList<PdfPunkt> linie;
    std::optional<PdfPunkt> start;
    float* px = arena.neu<float>();
    float* py = arena.neu<float>();
    const auto punkt = [&](FPDF_PATHSEGMENT s) {
        *px = *py = 0;
        pd.FPDFPathSegment_GetPoint(s, px, py);
        return m->abbilden(*px, *py);
    };
    const int anzahl = pd.FPDFPath_CountSegments(pfad);
    for (int i = 0; i < anzahl;) {
        FPDF_PATHSEGMENT s = pd.FPDFPath_GetPathSegment(pfad, i);
        const int typ = s ? pd.FPDFPathSegment_GetType(s) : FPDF_SEGMENT_UNKNOWN;
        if (typ == FPDF_SEGMENT_MOVETO) {
            if (linie.size() >= 2)
                linien.append(linie);
            const PdfPunkt p = punkt(s);
            linie = {p};
            start = p;
            ++i;
        } else if (typ == FPDF_SEGMENT_BEZIERTO && i + 2 < anzahl) {
            FPDF_PATHSEGMENT s2 = pd.FPDFPath_GetPathSegment(pfad, i + 1);
            FPDF_PATHSEGMENT s3 = pd.FPDFPath_GetPathSegment(pfad, i + 2);
            const PdfPunkt c1 = punkt(s), c2 = punkt(s2), ende = punkt(s3);
            const PdfPunkt p0 = linie.isEmpty() ? c1 : linie.back();
            linie.append(linien_schneiden::abflachen(p0, c1, c2, ende, {}));
            if (pd.FPDFPathSegment_GetClose(s3) && start)
                linie.append(*start);
            i += 3;
        } else {
            if (s) {
                linie.append(punkt(s));
                if (pd.FPDFPathSegment_GetClose(s) && start)
                    linie.append(*start);
            }
            ++i;
        }
    }
    if (linie.size() >= 2)
        linien.append(linie);

    // Cut every polyline at the areas; consecutive outside parts join.
    bool geaendert = false;
    QList<QList<PdfPunkt>> stuecke;
    for (const QList<PdfPunkt>& l : std::as_const(linien)) {
        QList<PdfPunkt> stueck;
        const auto behalten = [&] {
            if (stueck.size() >= 2)
                stuecke.append(stueck);
            stueck.clear();
        };
        for (qsizetype k = 0; k + 1 < l.size(); ++k) {
            const PdfPunkt p0 = l[k], p1 = l[k + 1];
            const auto aussen = _ausserhalb(p0, p1, bereiche);
            if (aussen.size() != 1 || aussen[0].first != 0.0 || aussen[0].second != 1.0)
                geaendert = true;
            for (const auto& [t0, t1] : aussen) {
                const PdfPunkt s{p0.x + t0 * (p1.x - p0.x), p0.y + t0 * (p1.y - p0.y)};
                const PdfPunkt t{p0.x + t1 * (p1.x - p0.x), p0.y + t1 * (p1.y - p0.y)};
                if (t0 > 0 || stueck.isEmpty()) {
                    behalten();
                    stueck = {s};
                }
                stueck.append(t);
                if (t1 < 1)
                    behalten();
            }
            if (aussen.isEmpty())
                behalten();
        }
        behalten();
    }
    if (!geaendert)
        return false;

    if (!stuecke.isEmpty()) {
        const PdfPunkt a = m->zurueck(stuecke[0][0].x, stuecke[0][0].y);
        EngineSeitenObjekt neu(pd.FPDFPageObj_CreateNewPath(float(a.x), float(a.y)));
        if (!neu)
            throw ZustandsFehler(QStringLiteral("Linie ließ sich nicht schneiden"));
        for (const QList<PdfPunkt>& st : std::as_const(stuecke)) {
            const PdfPunkt p = m->zurueck(st[0].x, st[0].y);
            pd.FPDFPath_MoveTo(neu.get(), float(p.x), float(p.y));
            for (qsizetype k = 1; k < st.size(); ++k) {
                const PdfPunkt q = m->zurueck(st[k].x, st[k].y);
                pd.FPDFPath_LineTo(neu.get(), float(q.x), float(q.y));
            }
        }
        pd.FPDFPageObj_SetMatrix(neu.get(), alsFs(*m, arena));
        unsigned int* f = arena.neu<unsigned int>(4);
        if (pd.FPDFPageObj_GetStrokeColor(pfad, &f[0], &f[1], &f[2], &f[3]))
            pd.FPDFPageObj_SetStrokeColor(neu.get(), f[0], f[1], f[2], f[3]);
        float* breite = arena.neu<float>();
        if (pd.FPDFPageObj_GetStrokeWidth(pfad, breite))
            pd.FPDFPageObj_SetStrokeWidth(neu.get(), *breite);
        pd.FPDFPageObj_SetLineCap(neu.get(), pd.FPDFPageObj_GetLineCap(pfad));
        pd.FPDFPageObj_SetLineJoin(neu.get(), pd.FPDFPageObj_GetLineJoin(pfad));
        const int striche = pd.FPDFPageObj_GetDashCount(pfad);
        if (striche > 0) {
            float* feld = arena.neu<float>(size_t(striche));
            float* phase = arena.neu<float>();
            if (pd.FPDFPageObj_GetDashArray(pfad, feld, size_t(striche))) {
                pd.FPDFPageObj_GetDashPhase(pfad, phase);
                pd.FPDFPageObj_SetDashArray(neu.get(), feld, size_t(striche), *phase);
            }
        }
        pd.FPDFPath_SetDrawMode(neu.get(), FPDF_FILLMODE_NONE, 1);
        if (pd.FPDFPage_InsertObjectAtIndex(seite, neu.get(), size_t(index)))
            neu.loslassen();
    }
    entfernen(seite, pfad);
    return true;
}

// ---- Images and forms ----------------------------------------------------------------------

bool _bildSchwaerzen(FPDF_PAGE seite, FPDF_PAGEOBJECT bild, const QList<PdfRechteck>& bereiche, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineBitmap bitmap(pd.FPDFImageObj_GetBitmap(bild));
    if (!bitmap)
        return false;
    const int w = pd.FPDFBitmap_GetWidth(bitmap.get());
    const int h = pd.FPDFBitmap_GetHeight(bitmap.get());
    const int stride = pd.FPDFBitmap_GetStride(bitmap.get());
    const int format = pd.FPDFBitmap_GetFormat(bitmap.get());
    const int bpp = format == 1 ? 1 : format == 2 ? 3 : (format == 3 || format == 4) ? 4 : 0;
    if (w <= 0 || h <= 0 || bpp == 0 || stride < w * bpp)
        return false;
    auto* puffer = static_cast<unsigned char*>(pd.FPDFBitmap_GetBuffer(bitmap.get()));
    const std::optional<Matrix> m = matrixLesen(bild, arena);
    if (!puffer || !m || std::abs(m->det()) < singulaer)
        return false;
    // Every pixel the area covers by any sliver turns black, not only those
    // whose centre it holds: the rest of such a pixel would still show it.
    const bild_proben::Abbildung einheit{m->a, m->b, m->c, m->d, m->e, m->f};
    bool geaendert = false;
    for (const PdfRechteck& b : bereiche) {
        const PdfPunkt ecken[4] = {m->zurueck(b.links, b.unten), m->zurueck(b.rechts, b.unten),
                                   m->zurueck(b.links, b.oben), m->zurueck(b.rechts, b.oben)};
        const auto [j0, j1, i0, i1] = bild_proben::pixelFenster(ecken, w, h);
        for (int i = i0; i < i1; ++i)
            for (int j = j0; j < j1; ++j) {
                if (!bild_proben::pixelTrifft(einheit, w, h, j, i, b))
                    continue;
                unsigned char* px = puffer + qsizetype(stride) * i + qsizetype(bpp) * j;
                std::fill(px, px + std::min(bpp, 3), 0);
                if (bpp == 4)
                    px[3] = 255;
                geaendert = true;
            }
    }
    if (geaendert) {
        FPDF_PAGE* seiten = arena.neu<FPDF_PAGE>();
        *seiten = seite;
        if (!pd.FPDFImageObj_SetBitmap(seiten, 1, bild, bitmap.get()))
            return false;
    }
    return true;
}

int _formAuspacken(FPDF_PAGE seite, FPDF_PAGEOBJECT form, int index, const QList<PdfRechteck>& bereiche,
                   EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const std::optional<Matrix> m = matrixLesen(form, arena);
    if (!m || std::abs(m->det()) < singulaer)
        return -1;
    QList<PdfRechteck> innen;
    for (const PdfRechteck& b : bereiche)
        innen.append(PdfRechteck::ausPunkten(QList<PdfPunkt>{m->zurueck(b.links, b.unten), m->zurueck(b.rechts, b.unten),
                                                             m->zurueck(b.links, b.oben), m->zurueck(b.rechts, b.oben)}));
    const int anzahl = pd.FPDFFormObj_CountObjects(form);
    bool trifft = false;
    for (int k = 0; k < anzahl && !trifft; ++k)
        if (FPDF_PAGEOBJECT kind = pd.FPDFFormObj_GetObject(form, static_cast<unsigned long>(k)))
            if (const std::optional<PdfRechteck> g = _grenzen(kind, arena))
                trifft = trifftEines(*g, innen);
    if (!trifft)
        return 0;
    // The children move onto the page in their order, each carrying the
    // form's matrix on itself and on its clip (which holds the form's box),
    // and the empty form goes. A child the engine does not take fails the
    // page rather than vanish from it.
    int eingefuegt = 0;
    while (pd.FPDFFormObj_CountObjects(form) > 0) {
        FPDF_PAGEOBJECT kind = pd.FPDFFormObj_GetObject(form, 0);
        if (!kind || !pd.FPDFFormObj_RemoveObject(form, kind))
            return -1;
        EngineSeitenObjekt eigen(kind);
        pd.FPDFPageObj_Transform(kind, m->a, m->b, m->c, m->d, m->e, m->f);
        pd.FPDFPageObj_TransformClipPath(kind, m->a, m->b, m->c, m->d, m->e, m->f);
        if (!pd.FPDFPage_InsertObjectAtIndex(seite, kind, size_t(index + eingefuegt)))
            throw ZustandsFehler(QStringLiteral("Schwärzung ließ sich nicht zeichnen"));
        eigen.loslassen();
        ++eingefuegt;
    }
    entfernen(seite, form);
    return eingefuegt;
}

// ---- Page and pass -------------------------------------------------------------------------

int _seiteSchwaerzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const QList<PdfRechteck>& bereiche,
                     EngineArena& arena, int& verblieben, bool anmerkungenBehalten) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const QHash<FPDF_PAGEOBJECT, QList<SchwaerzZeichen>> tabelle = zeichenTabelle(seite, bereiche, arena);

    std::vector<FPDF_PAGEOBJECT> objekte;
    const int anzahlObjekte = pd.FPDFPage_CountObjects(seite);
    for (int i = 0; i < anzahlObjekte; ++i)
        objekte.push_back(pd.FPDFPage_GetObject(seite, i));

    int anzahl = 0;
    // One object at its index; forms are unpacked and their children
    // handled in turn, from the last to the first.
    std::function<void(FPDF_PAGEOBJECT, int)> bearbeiten = [&](FPDF_PAGEOBJECT objekt, int i) {
        const std::optional<PdfRechteck> g = _grenzen(objekt, arena);
        if (!g || !trifftEines(*g, bereiche))
            return;
        switch (pd.FPDFPageObj_GetType(objekt)) {
        case typText:
            _textSchwaerzen(dokument, seite, objekt, i, tabelle.value(objekt), arena);
            ++anzahl;
            break;
        case typPfad:
            if (_pfadSchwaerzen(seite, objekt, i, *g, bereiche, arena)) {
                ++anzahl;
            } else {
                // What the cut leaves unchanged but still draws under the
                // area (a filled shape, a path with an unreadable draw mode
                // or a singular matrix) is hidden by the cover alone.
                int* fuellModus = arena.neu<int>();
                FPDF_BOOL* strich = arena.neu<FPDF_BOOL>();
                if (!pd.FPDFPath_GetDrawMode(objekt, fuellModus, strich)) {
                    ++verblieben;
                } else if (*fuellModus != 0) {
                    if (fuellungVerbirgtEtwas(*g, bereiche))
                        ++verblieben;
                } else if (*strich) {
                    const std::optional<Matrix> m = matrixLesen(objekt, arena);
                    if (!m || std::abs(m->det()) < singulaer)
                        ++verblieben;
                }
            }
            break;
        case typBild:
            if (!_bildSchwaerzen(seite, objekt, bereiche, arena))
                entfernen(seite, objekt);
            ++anzahl;
            break;
        case typForm: {
            // The engine writes a page's content anew but never the stream
            // of a form: what is cut inside one would stay in the file. A
            // form that has content under an area is therefore unpacked
            // into the page, and its children are cut like the page's own.
            const int kinder = _formAuspacken(seite, objekt, i, bereiche, arena);
            if (kinder < 0) {
                ++verblieben;
                break;
            }
            if (kinder == 0)
                break;
            ++anzahl;
            for (int k = i + kinder - 1; k >= i; --k)
                bearbeiten(pd.FPDFPage_GetObject(seite, k), k);
            break;
        }
        default:
            if (inEinem(*g, bereiche)) {
                entfernen(seite, objekt);
                ++anzahl;
            } else {
                ++verblieben;
            }
            break;
        }
    };
    for (int i = int(objekte.size()) - 1; i >= 0; --i)
        if (objekte[size_t(i)])
            bearbeiten(objekte[size_t(i)], i);

    return anzahl + _anmerkungenUndDeckel(seite, bereiche, arena, anmerkungenBehalten);
}

namespace {

// The page's annotations under the areas removed (with their pop-ups and
// replies); the number removed.
int anmerkungenEntfernen(FPDF_PAGE seite, const QList<PdfRechteck>& bereiche, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    int anzahl = 0;
    for (int i : anmerkungenUnterFlaechen(seite, bereiche, arena))
        if (pd.FPDFPage_RemoveAnnot(seite, i))
            ++anzahl;
    return anzahl;
}

}  // namespace

int _anmerkungenUndDeckel(FPDF_PAGE seite, const QList<PdfRechteck>& bereiche, EngineArena& arena,
                          bool anmerkungenBehalten) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const int anzahl = anmerkungenBehalten ? 0 : anmerkungenEntfernen(seite, bereiche, arena);

    for (const PdfRechteck& b : bereiche) {
        EngineSeitenObjekt deckel(pd.FPDFPageObj_CreateNewRect(float(b.links), float(b.unten), float(b.rechts - b.links),
                                                               float(b.oben - b.unten)));
        if (!deckel)
            throw ZustandsFehler(QStringLiteral("Schwärzung ließ sich nicht zeichnen"));
        pd.FPDFPageObj_SetFillColor(deckel.get(), 0, 0, 0, 255);
        pd.FPDFPath_SetDrawMode(deckel.get(), FPDF_FILLMODE_WINDING, 0);
        pd.FPDFPage_InsertObject(seite, deckel.loslassen());
    }
    return anzahl;
}

// ---- What the engine cannot write -----------------------------------------------------------

namespace {

// Probe pictures at 72 dpi: every object the engine's content writer drops
// or changes (an inline image, a shading, Type 3 text, text spacing) moves
// far more than a pixel.
constexpr double probeMassstab = 1.0;
// A channel may differ by this much where the written numbers round.
constexpr int probeToleranz = 8;
// Pages as pictures: 300 dpi, at most 40 million pixels, JPEG quality 90,
// as the redaction of whole pages as pictures.
constexpr double bildMassstab = 300.0 / 72.0;
constexpr double maxBildPixel = 40'000'000.0;
constexpr int bildJpegQualitaet = 90;

QImage probeBild(FPDF_PAGE seite) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const int w = std::max(1, int(std::lround(pd.FPDF_GetPageWidthF(seite) * probeMassstab)));
    const int h = std::max(1, int(std::lround(pd.FPDF_GetPageHeightF(seite) * probeMassstab)));
    return engine_objekte::seiteRendern(seite, w, h, 0xFFFFFFFF, 0);
}

// The two pictures agree outside the areas (each grown by a pixel); what
// lies under them goes under a cover anyway.
bool gleichGenug(const QImage& a, const QImage& b, FPDF_PAGE seite, const QList<PdfRechteck>& bereiche) {
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return false;
    const PdfPunkt u = _seitenUrsprung(seite);
    const double hoehe = _pdfiumLaden().FPDF_GetPageHeightF(seite);
    QImage maske(a.size(), QImage::Format_Grayscale8);
    maske.fill(0);
    {
        QPainter maler(&maske);
        for (const PdfRechteck& r : bereiche) {
            const double x0 = (r.links - u.x) * probeMassstab, x1 = (r.rechts - u.x) * probeMassstab;
            const double y0 = (hoehe - (r.oben - u.y)) * probeMassstab, y1 = (hoehe - (r.unten - u.y)) * probeMassstab;
            maler.fillRect(QRectF(QPointF(x0 - 1, y0 - 1), QPointF(x1 + 1, y1 + 1)), Qt::white);
        }
    }
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        const uchar* m = maske.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            if (!m[x])
                for (int k = 4 * x; k < 4 * x + 4; ++k)
                    if (std::abs(int(p[k]) - int(q[k])) > probeToleranz)
                        return false;
    }
    return true;
}

}  // namespace

bool _verlustfreiSchreibbar(FPDF_DOCUMENT dokument, int index, const QList<PdfRechteck>& bereiche, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineDokument probe(pd.FPDF_CreateNewDocument());
    int* indizes = arena.neu<int>();
    *indizes = index;
    if (!probe || !pd.FPDF_ImportPagesByIndex(probe.get(), dokument, indizes, 1, 0))
        return false;
    QImage vorher;
    {
        EngineSeite seite(probe.get(), 0);
        if (!seite)
            return false;
        vorher = probeBild(seite.get());
        // What the pass writes: every object of the page (any one that
        // changes has the engine write its whole stream), and the content
        // of forms it unpacks.
        for (int i = pd.FPDFPage_CountObjects(seite.get()) - 1; i >= 0; --i) {
            FPDF_PAGEOBJECT o = pd.FPDFPage_GetObject(seite.get(), i);
            if (pd.FPDFPageObj_GetType(o) == typForm && _formAuspacken(seite.get(), o, i, bereiche, arena) > 0)
                continue;
            pd.FPDFPageObj_Transform(o, 1, 0, 0, 1, 0, 0);
        }
        if (!pd.FPDFPage_GenerateContent(seite.get()))
            return false;
    }
    EngineSeite neu(probe.get(), 0);
    return neu && gleichGenug(vorher, probeBild(neu.get()), neu.get(), bereiche);
}

void _seiteAlsBild(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const QList<PdfRechteck>& bereiche, EngineArena& arena) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    // The picture shows the page unturned, as its content is laid out.
    const int drehung = pd.FPDFPage_GetRotation(seite);
    pd.FPDFPage_SetRotation(seite, 0);
    const double a = pd.FPDF_GetPageWidthF(seite), b = pd.FPDF_GetPageHeightF(seite);
    double s = bildMassstab;
    if ((a * s) * (b * s) > maxBildPixel)
        s = std::sqrt(maxBildPixel / (a * b));
    const int w = std::max(1, int(std::lround(a * s))), h = std::max(1, int(std::lround(b * s)));
    QImage bild = engine_objekte::seiteRendern(seite, w, h, 0xFFFFFFFF, 0);
    pd.FPDFPage_SetRotation(seite, drehung);
    if (bild.isNull())
        throw ZustandsFehler(QStringLiteral("Schwärzung ließ sich nicht zeichnen"));
    // The areas black, each grown by a pixel on every side.
    const PdfPunkt u = _seitenUrsprung(seite);
    {
        QPainter maler(&bild);
        for (const PdfRechteck& r : bereiche) {
            const double l = (r.links - u.x) * s, o = (b - (r.oben - u.y)) * s;
            const int x0 = int(std::floor(l)) - 1, y0 = int(std::floor(o)) - 1;
            const int x1 = int(std::ceil((r.rechts - u.x) * s)) + 1, y1 = int(std::ceil((b - (r.unten - u.y)) * s)) + 1;
            if (x1 > x0 && y1 > y0)
                maler.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), Qt::black);
        }
    }
    QByteArray jpeg;
    {
        QBuffer puffer(&jpeg);
        puffer.open(QIODevice::WriteOnly);
        if (!bild.convertToFormat(QImage::Format_RGB888).save(&puffer, "JPEG", bildJpegQualitaet))
            throw ZustandsFehler(QStringLiteral("Schwärzung ließ sich nicht zeichnen"));
    }
    bild = QImage();
    EngineSeitenObjekt neu(pd.FPDFPageObj_NewImageObj(dokument));
    if (!neu || !_jpegLaden(neu.get(), jpeg, arena))
        throw ZustandsFehler(QStringLiteral("Schwärzung ließ sich nicht zeichnen"));
    pd.FPDFImageObj_SetMatrix(neu.get(), a, 0, 0, b, u.x, u.y);
    for (int i = pd.FPDFPage_CountObjects(seite) - 1; i >= 0; --i)
        entfernen(seite, pd.FPDFPage_GetObject(seite, i));
    pd.FPDFPage_InsertObject(seite, neu.loslassen());
}

EngineDokument _schwaerzenImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<PdfRechteck>>& bereiche,
                                        SchwaerzZaehlung& ergebnis, bool anmerkungenBehalten) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    ergebnis = {};
    EngineArena arena;
    // Appearances the engine made up while it showed the pages are no part
    // of the file and do not come along.
    EinzelSeiten einzeln(schwaerzen_reste::erfundeneAussehenEntfernen(ansicht_engine::ohneSchutzSpeichern(dokument)));
    for (auto it = bereiche.cbegin(); it != bereiche.cend(); ++it) {
        if (it.key() < 0 || it.key() >= einzeln.seitenzahl())
            continue;
        // The page is cut and written in a file of its own: the engine
        // writing its content looks through the whole file that holds it.
        const std::optional<QByteArray> allein = einzeln.herausloesen(it.key());
        if (!allein)
            throw ZustandsFehler(QStringLiteral("Seite {0} ließ sich nicht schwärzen"), {QString::number(it.key() + 1)});
        EngineDokument werkstatt = EngineDokument::ausBytes(*allein);
        if (!werkstatt)
            throw ZustandsFehler(QStringLiteral("Seite {0} ließ sich nicht schwärzen"), {QString::number(it.key() + 1)});
        QList<PdfRechteck> absolut;
        {
            EngineSeite seite(werkstatt.get(), 0);
            if (!seite)
                continue;
            const PdfPunkt u = _seitenUrsprung(seite.get());
            for (const PdfRechteck& r : it.value())
                absolut.append(r.verschoben(u.x, u.y));
        }
        // The page's own content stream is cut by the own filter, which
        // leaves everything beside the areas as it was; the engine only
        // takes the annotations under them away, and writes the content
        // as it stands. What the filter cannot read goes the engine's way.
        std::optional<inhalt_schwaerzen::Ergebnis> eigen = inhalt_schwaerzen::seiteSchwaerzen(*allein, absolut);
        // Glyphs near an area are decided again by the box their drawing
        // takes, as the engine measures it.
        if (eigen && !eigen->anfragen.isEmpty()) {
            const inhalt_schwaerzen::GlyphBoxen boxen = glyph_boxen::messen(*allein, eigen->anfragen);
            if (!boxen.isEmpty())
                if (std::optional<inhalt_schwaerzen::Ergebnis> genau =
                        inhalt_schwaerzen::seiteSchwaerzen(*allein, absolut, boxen))
                    eigen = std::move(genau);
        }
        if (eigen) {
            EngineDokument gefiltert = EngineDokument::ausBytes(eigen->datei);
            if (gefiltert) {
                int anzahl = eigen->geaendert;
                {
                    EngineSeite seite(gefiltert.get(), 0);
                    if (!seite)
                        throw ZustandsFehler(QStringLiteral("Seite {0} ließ sich nicht schwärzen"),
                                             {QString::number(it.key() + 1)});
                    if (!anmerkungenBehalten)
                        anzahl += anmerkungenEntfernen(seite.get(), absolut, arena);
                }
                ergebnis.geaendert.insert(it.key(), anzahl);
                ergebnis.verblieben.insert(it.key(), eigen->verblieben);
                einzeln.einsetzen(it.key(), _speichern(gefiltert.get()));
                continue;
            }
        }
        {
            EngineSeite seite(werkstatt.get(), 0);
            if (!seite)
                continue;
            int verblieben = 0;
            int anzahl = 0;
            // A page whose content the engine cannot write back without
            // loss goes as a picture of itself; its annotations and covers
            // follow as on any other page.
            // A glyph that neither its own font nor the standard font can
            // write again would come out as another one.
            if (_verlustfreiSchreibbar(werkstatt.get(), 0, absolut, arena) &&
                _textWiederSetzbar(seite.get(), absolut, arena)) {
                anzahl = _seiteSchwaerzen(werkstatt.get(), seite.get(), absolut, arena, verblieben, anmerkungenBehalten);
            } else {
                _seiteAlsBild(werkstatt.get(), seite.get(), absolut, arena);
                anzahl = _anmerkungenUndDeckel(seite.get(), absolut, arena, anmerkungenBehalten);
                ergebnis.alsBild.append(it.key());
            }
            pd.FPDFPage_GenerateContent(seite.get());
            ergebnis.geaendert.insert(it.key(), anzahl);
            ergebnis.verblieben.insert(it.key(), verblieben);
        }
        einzeln.einsetzen(it.key(), _speichern(werkstatt.get()));
    }
    EngineDokument neu = EngineDokument::ausBytes(einzeln.zusammengesetzt());
    if (!neu)
        throw ZustandsFehler(QStringLiteral("PDF ließ sich nicht laden"));
    return neu;
}

QFuture<std::pair<SchwaerzZaehlung, qint64>> schwaerzenVektorInDokument(qint64 handle,
                                                                        const QMap<int, QList<PdfRechteck>>& bereiche,
                                                                        bool anmerkungenBehalten) {
    return EngineArbeiter::instanz().mitDokument(handle, [bereiche, anmerkungenBehalten](FPDF_DOCUMENT dokument) {
        SchwaerzZaehlung zaehlung;
        EngineDokument geschwaerzt = _schwaerzenImHintergrund(dokument, bereiche, zaehlung, anmerkungenBehalten);
        EngineDokument frisch = _nurErreichbares(geschwaerzt.get(), zaehlung.geaendert.keys());
        return std::pair{zaehlung, EngineArbeiter::dokumentAufnehmen(std::move(frisch))};
    });
}

EngineDokument _nurErreichbares(FPDF_DOCUMENT dokument, const QList<int>& geschwaerzt) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineDokument gespeichert = EngineDokument::ausBytes(
        schwaerzen_reste::seitenBereinigen(ansicht_engine::ohneSchutzSpeichern(dokument), geschwaerzt));
    if (!gespeichert)
        throw ZustandsFehler(QStringLiteral("PDF ließ sich nicht laden"));
    EngineDokument neu(pd.FPDF_CreateNewDocument());
    const int anzahl = pd.FPDF_GetPageCount(gespeichert.get());
    std::vector<int> indizes(size_t(std::max(anzahl, 0)));
    for (int i = 0; i < anzahl; ++i)
        indizes[size_t(i)] = i;
    if (!neu || !pd.FPDF_ImportPagesByIndex(neu.get(), gespeichert.get(), indizes.data(),
                                            static_cast<unsigned long>(indizes.size()), 0) ||
        pd.FPDF_GetPageCount(neu.get()) != anzahl)
        throw ZustandsFehler(QStringLiteral("Seiten ließen sich nicht übernehmen"));
    return neu;
}

}  // namespace anmerkungen_schreiben
}  // namespace velmor
