#include "data/seitentext/text_aendern_pdfium.h"

#include "data/seitentext/gleichnamige_schriften.h"
#include "data/seitentext/inhalt_bewahren.h"
#include "data/seitentext/text_pdfium.h"
#include "data/seitentext/text_schnitt.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace velmor::anmerkungen_schreiben {

namespace {

const PdfiumBindungen& pd() { return pdfium::_pdfiumLaden(); }

FS_MATRIX matrixVon(FPDF_PAGEOBJECT objekt) {
    FS_MATRIX m{1, 0, 0, 1, 0, 0};
    pd().FPDFPageObj_GetMatrix(objekt, &m);
    return m;
}

// Takes the object out of the page and destroys it.
void entfernen(FPDF_PAGE seite, FPDF_PAGEOBJECT objekt) {
    BewahrteSeite::_entfernt(objekt);
    if (pd().FPDFPage_RemoveObject(seite, objekt))
        EngineSeitenObjekt weg(objekt);
}

void fuellen(FPDF_PAGEOBJECT objekt, const TextFarbe& f) { pd().FPDFPageObj_SetFillColor(objekt, f.r, f.g, f.b, f.a); }

// A text object of `text` in the font at `groesse` with the matrix, filled
// in the colour; owned by the caller until a page takes it.
EngineSeitenObjekt zeilenObjekt(FPDF_DOCUMENT dokument, FPDF_FONT schrift, double groesse, const QString& text,
                                const FS_MATRIX& m, const TextFarbe& farbe, EngineArena& arena) {
    const PdfiumBindungen& p = pd();
    EngineSeitenObjekt objekt(p.FPDFPageObj_CreateTextObj(dokument, schrift, float(groesse)));
    if (!objekt)
        throw ZustandsFehler(QStringLiteral("Textobjekt ließ sich nicht anlegen"));
    _textSetzen(objekt.get(), schrift, text, arena);
    p.FPDFPageObj_SetMatrix(objekt.get(), &m);
    fuellen(objekt.get(), farbe);
    return objekt;
}

QStringList woerter(const QString& text) { return text.split(u' ', Qt::SkipEmptyParts); }

// The advance of a text set in the font at that size, in text space.
double textBreite(FPDF_FONT schrift, const QString& text, float groesse) {
    double breite = 0;
    for (char32_t c : text.toUcs4()) {
        double b = 0;
        if (_zeichenBreite(schrift, c, b))
            breite += b * double(groesse);
    }
    return breite;
}

bool waagerecht(const FS_MATRIX& m) { return std::abs(m.b) < 0.001 && std::abs(m.c) < 0.001 && m.a > 0; }

// How a run of new text is set: in this font at this size; with a gap
// (text space) the words go one by one, since the font cannot write a
// space; without one the text is written as it is, spaces included.
struct Satz {
    FPDF_FONT schrift = nullptr;
    float groesse = 0;
    std::optional<double> luecke;

    // The width of the text as set, in text space.
    double breite(const QString& text) const {
        if (!luecke)
            return textBreite(schrift, text, groesse);
        const QStringList w = woerter(text);
        double summe = 0;
        for (const QString& wort : w)
            summe += textBreite(schrift, wort, groesse);
        return summe + double(std::max<qsizetype>(w.size() - 1, 0)) * *luecke;
    }
};

// A set text: its pieces with their start along the baseline (text space,
// already compressed), the factor that compresses it along the baseline,
// and its width.
struct Gesetzt {
    QList<std::pair<QString, double>> stuecke;
    double faktor = 1;
    double breite = 0;
};

// Sets the text in at most `hoechstens` (text space): words set one by one
// close their gaps first (`engerSetzen`), down to half but not below a fifth
// of the size; what is still too wide is compressed along the baseline.
Gesetzt setzen(const Satz& satz, const QString& text, double hoechstens, bool engerSetzen = true) {
    Gesetzt g;
    if (!satz.luecke) {
        const double b = textBreite(satz.schrift, text, satz.groesse);
        g.faktor = b > hoechstens && b > 0 && hoechstens > 0 ? hoechstens / b : 1;
        g.stuecke.append({text, 0});
        g.breite = b * g.faktor;
        return g;
    }
    qsizetype vorn = 0;
    while (vorn < text.size() && text.at(vorn) == u' ')
        ++vorn;
    const QStringList w = woerter(text);
    QList<double> breiten;
    double summe = 0;
    for (const QString& wort : w) {
        breiten << textBreite(satz.schrift, wort, satz.groesse);
        summe += breiten.last();
    }
    double luecke = *satz.luecke;
    const double luecken = double(std::max<qsizetype>(w.size() - 1, 0) + vorn);
    double gesamt = summe + luecken * luecke;
    if (engerSetzen && gesamt > hoechstens && luecken > 0) {
        // A gap narrower than a fifth of the size no longer reads as a word
        // space; a line the page already set that tight keeps its gap.
        const double enger = std::min(luecke, std::max(0.5 * luecke, 0.2 * double(satz.groesse)));
        luecke = std::max(enger, (hoechstens - summe) / luecken);
        gesamt = summe + luecken * luecke;
    }
    g.faktor = gesamt > hoechstens && gesamt > 0 && hoechstens > 0 ? hoechstens / gesamt : 1;
    double x = double(vorn) * luecke;
    for (qsizetype i = 0; i < w.size(); ++i) {
        g.stuecke.append({w[i], x * g.faktor});
        x += breiten[i] + luecke;
    }
    g.breite = gesamt * g.faktor;
    return g;
}

// The matrix of a piece: the first glyph's matrix moved along the baseline
// by x (text space) and compressed along it by the factor.
FS_MATRIX stueckMatrix(const FS_MATRIX& m, double x, double faktor) {
    return {float(m.a * faktor), float(m.b * faktor), m.c, m.d, float(m.e + m.a * x), float(m.f + m.b * x)};
}

// The gap between the words of a run as the page sets it: the run's width
// less its words, shared among its gaps. A third of the size (TeX's word
// space) where it cannot be measured or looks like no word space.
double gemesseneLuecke(FPDF_FONT schrift, float groesse, const FS_MATRIX& m, const ZeilenTeil& teil) {
    const double standard = 0.333 * groesse;
    const QStringList w = woerter(teil.text);
    if (!waagerecht(m) || w.size() < 2)
        return standard;
    double summe = 0;
    for (const QString& wort : w)
        summe += textBreite(schrift, wort, groesse);
    const double luecke = ((teil.eintrag.rahmen.rechts - m.e) / m.a - summe) / double(w.size() - 1);
    return luecke > 0.1 * groesse && luecke < groesse ? luecke : standard;
}

// Whether the font writes a space, measured once per run of the pass.
bool leerzeichen(FPDF_DOCUMENT dokument, FPDF_FONT schrift, const QString& text, SchriftCache* cache,
                 EngineArena& arena) {
    auto messen = [&] { return _hatLeerzeichen(dokument, schrift, text, arena); };
    return cache ? cache->leerzeichen(schrift, messen) : messen();
}

int objektIndex(FPDF_PAGE seite, FPDF_PAGEOBJECT objekt) {
    const PdfiumBindungen& p = pd();
    const int anzahl = p.FPDFPage_CountObjects(seite);
    for (int i = 0; i < anzahl; ++i)
        if (p.FPDFPage_GetObject(seite, i) == objekt)
            return i;
    return -1;
}

// Underline and strike-through from `links` to `rechts` for text of
// visible size v on the baseline y (appended at the end of the page).
void linienZiehen(FPDF_PAGE seite, double links, double rechts, double grund, double v,
                  const TextAenderung& aenderung, const TextFarbe& farbe) {
    const PdfiumBindungen& p = pd();
    QList<double> hoehen;
    if (aenderung.unterstrichen)
        hoehen << grund - 0.12 * v;
    if (aenderung.durchgestrichen)
        hoehen << grund + 0.28 * v;
    for (double y : hoehen) {
        EngineSeitenObjekt linie(p.FPDFPageObj_CreateNewPath(float(links), float(y)));
        if (!linie)
            continue;
        p.FPDFPath_LineTo(linie.get(), float(rechts), float(y));
        p.FPDFPageObj_SetStrokeColor(linie.get(), farbe.r, farbe.g, farbe.b, farbe.a);
        p.FPDFPageObj_SetStrokeWidth(linie.get(), float(std::max(0.06 * v, 0.4)));
        p.FPDFPath_SetDrawMode(linie.get(), FPDF_FILLMODE_NONE, 1);
        p.FPDFPage_InsertObject(seite, linie.loslassen());
    }
}


// The page's visible box (crop box within the media box), page space.
PdfRechteck seitenRahmen(FPDF_PAGE seite) {
    FS_RECTF r{};
    if (!pd().FPDF_GetPageBoundingBox(seite, &r))
        return {0, 0, 0, 0};
    return {std::min(r.left, r.right), std::min(r.bottom, r.top), std::max(r.left, r.right), std::max(r.bottom, r.top)};
}

// Every object of the page but `ohne`, with its bounds.
QList<std::pair<FPDF_PAGEOBJECT, PdfRechteck>> andereObjekte(FPDF_PAGE seite, const QSet<FPDF_PAGEOBJECT>& ohne) {
    const PdfiumBindungen& p = pd();
    QList<std::pair<FPDF_PAGEOBJECT, PdfRechteck>> objekte;
    const int anzahl = p.FPDFPage_CountObjects(seite);
    for (int i = 0; i < anzahl; ++i) {
        FPDF_PAGEOBJECT o = p.FPDFPage_GetObject(seite, i);
        float l = 0, u = 0, r = 0, t = 0;
        if (!o || ohne.contains(o) || !p.FPDFPageObj_GetBounds(o, &l, &u, &r, &t))
            continue;
        objekte.append({o, PdfRechteck{l, u, r, t}});
    }
    return objekte;
}

// How far right a single line at `rahmen` may grow: towards the first
// object beside it on its height (a word, the next cell) by half the
// distance it kept from it, at least a third of the size away (a reader
// would join them closer), or to the right edge of what encloses it (a
// cell, a box) less that third; with nothing there up to the page's right
// edge less the margin the line keeps on its left. Never less than the
// line's own right edge.
double freiRechts(FPDF_PAGE seite, const TextEintraege& zeile, const PdfRechteck& rahmen, double v) {
    QSet<FPDF_PAGEOBJECT> eigene;
    for (const TextEintrag& e : zeile)
        eigene.insert(e.objekt);
    const PdfRechteck blatt = seitenRahmen(seite);
    const double luecke = v / 3;
    double grenze = blatt.rechts - std::max(0.0, rahmen.links - blatt.links);
    const double hoehe = rahmen.oben - rahmen.unten;
    const double unten = rahmen.unten + 0.2 * hoehe, oben = rahmen.oben - 0.2 * hoehe;
    for (const auto& [o, b] : andereObjekte(seite, eigene)) {
        if (b.oben < unten || b.unten > oben)
            continue;
        if (b.links >= rahmen.rechts - 0.5)
            grenze = std::min(grenze, b.links - std::max(luecke, (b.links - rahmen.rechts) / 2));
        else if (b.links <= rahmen.links + 0.5 && b.rechts >= rahmen.rechts - 0.5)
            grenze = std::min(grenze, b.rechts - luecke);
    }
    return std::max(grenze, rahmen.rechts);
}

// A run of a changed line and what it becomes.
struct LaufPlan {
    ZeilenTeil teil;
    QString neu;
    Satz satz;
    QString name;
    // The run's own font: its old words are measured in it, and new words
    // it encodes are set in it when the run goes word by word (the font of
    // `satz` may be a substitute that only the other words need).
    FPDF_FONT eigene = nullptr;
    // Where the old words started on the page, for a run set word by word,
    // and the origin of each of their characters.
    QList<PdfPunkt> anfaenge;
    QList<QList<SeitenSuche::ZeichenOrt>> zeichen;
    // Where the next object takes up the run's last word, if it does.
    std::optional<double> fortsetzung;
    // Where the object before ends when the run's first word continues it.
    std::optional<double> anschluss;
    // How far right the new text may reach: the run's own right edge, or
    // that of the runs after it whose text went into it (a word the page
    // drew glyph by glyph hands its whole width to its first glyph's run).
    double rechts = 0;
    // A run of a paragraph's line is not squeezed: where its text does not
    // fit, the paragraph is set anew.
    bool imAbsatz = false;
    // How far right the run's text may reach unsqueezed when the line has
    // free room beside it (0: none).
    double frei = 0;
};

// A run's new text compressed along the baseline harder than this no
// longer reads as the page's text: such a change is refused. A stretch of
// words set among kept ones is set anew as a whole below its own limit.
constexpr double k_kleinsterFaktor = 0.6;
constexpr double k_kleinsterStreckenFaktor = 0.7;
// A line of a paragraph is compressed at most by what no reader sees.
constexpr double k_absatzFaktor = 0.97;

double kleinsterFaktor(const LaufPlan& plan) { return plan.imAbsatz ? k_absatzFaktor : k_kleinsterFaktor; }

// Where the run's last word must end when the page continues it in its
// next object (TeX breaks its strings anywhere): where that object takes
// it up. Set anew without the page's kerns the word would end elsewhere
// and come apart there; readers join the pieces of a word drawn in two
// font resources only where they touch. A distance far from the word's
// own width is no continuation.
std::optional<double> wortEnde(const LaufPlan& plan, const FS_MATRIX& m) {
    const QStringList alte = woerter(plan.teil.text);
    if (!plan.fortsetzung || alte.isEmpty() || plan.anfaenge.size() != alte.size() || !waagerecht(m))
        return std::nullopt;
    const double b = textBreite(plan.eigene, alte.last(), plan.satz.groesse) * m.a;
    const double f = (*plan.fortsetzung - plan.anfaenge.last().x) / b;
    return b > 0 && f > 0.8 && f < 1.25 ? plan.fortsetzung : std::nullopt;
}

// Where a run whose first word continues the word of the object before
// starts: where that object ends, when that is just before its old start.
// New objects are drawn after the whole page, so a reader sees the two
// pieces of the word apart and joins them only where they touch.
std::optional<double> anschlussStart(const LaufPlan& plan, double alterStart, double v) {
    if (!plan.anschluss)
        return std::nullopt;
    const double d = alterStart - *plan.anschluss;
    return d > 0 && d < 0.15 * v ? plan.anschluss : std::nullopt;
}

// One object of a run set anew: its text, matrix and font; for a run set
// word by word, the word it belongs to and whether it stands where the
// page drew it, in its font and unscaled (an unchanged word at its place).
struct Stueck {
    QString text;
    FS_MATRIX m;
    FPDF_FONT schrift = nullptr;
    int wort = -1;
    bool amOrt = false;
    // The old word it stands for (its place in the plan's word starts).
    int altWort = -1;
};

// A run whose words are as many as before is set word by word. The words
// before the first changed one and after the last stay where they stood,
// each character where the page set it wherever the page kerned it apart
// (a gap the page meant stays a gap), so they keep their neighbours in
// other runs; the changed stretch starts where its old first word
// started, moves left up to its neighbour where it needs the room, then
// closes its gaps down to the narrowest and last is compressed along the
// baseline to fit before the next word (or the old right edge). A new word
// the run's own font encodes stays in it; only the others take the font of
// the plan. The first old word may be gone when the replacement of a word
// the run continued went to the run before. None when the words cannot be
// matched to the old ones.
std::optional<QList<Stueck>> anOrtUndStelle(const LaufPlan& plan, const FS_MATRIX& m) {
    QStringList alte = woerter(plan.teil.text);
    QStringList neue = woerter(plan.neu);
    QList<PdfPunkt> anfaenge = plan.anfaenge;
    QList<QList<SeitenSuche::ZeichenOrt>> zeichen = plan.zeichen;
    if (zeichen.size() != anfaenge.size())
        zeichen = QList<QList<SeitenSuche::ZeichenOrt>>(anfaenge.size());
    const double v = double(plan.satz.groesse) * m.a;
    const bool vornWeg = alte.size() == neue.size() + 1 && plan.neu.startsWith(u' ') &&
                         !plan.teil.text.startsWith(u' ') && anfaenge.size() == alte.size();
    if (vornWeg) {
        alte.removeFirst();
        anfaenge.removeFirst();
        zeichen.removeFirst();
    } else if (!anfaenge.isEmpty()) {
        if (const auto start = anschlussStart(plan, anfaenge[0].x, v)) {
            const double d = *start - anfaenge[0].x;
            anfaenge[0].x = *start;
            for (SeitenSuche::ZeichenOrt& z : zeichen[0])
                z.x += d;
        }
    }
    // The old word each word of the lists stands for.
    QList<int> altIndex;
    for (qsizetype i = 0; i < alte.size(); ++i)
        altIndex << int(i);
    // A change that takes words or gives some (a word gap typed over, a
    // word put in) is one stretch: its old words and its new ones each
    // count as one word, written with their spaces, so the words after it
    // keep their places as well. A new stretch of several words needs a
    // font that writes a space.
    qsizetype gemischt = -1;
    if (!vornWeg && alte.size() != neue.size() && anfaenge.size() == alte.size() && !alte.isEmpty() &&
        !neue.isEmpty()) {
        qsizetype vorn = 0, hinten = 0;
        const qsizetype kuerzer = std::min(alte.size(), neue.size());
        while (vorn < kuerzer && alte[vorn] == neue[vorn])
            ++vorn;
        while (hinten < kuerzer - vorn && alte[alte.size() - 1 - hinten] == neue[neue.size() - 1 - hinten])
            ++hinten;
        // A stretch that would be empty on one side takes a neighbour along.
        if (vorn + hinten == kuerzer) {
            if (hinten > 0)
                --hinten;
            else
                --vorn;
        }
        const qsizetype altEnde = alte.size() - hinten, neuEnde = neue.size() - hinten;
        if (plan.satz.luecke && neuEnde - vorn > 1)
            return std::nullopt;
        auto zusammen = [](const QStringList& l, qsizetype von, qsizetype bis) {
            return l.mid(0, von) + QStringList{l.mid(von, bis - von).join(u' ')} + l.mid(bis);
        };
        altIndex = altIndex.mid(0, vorn + 1) + altIndex.mid(altEnde);
        alte = zusammen(alte, vorn, altEnde);
        neue = zusammen(neue, vorn, neuEnde);
        anfaenge = anfaenge.mid(0, vorn + 1) + anfaenge.mid(altEnde);
        zeichen = zeichen.mid(0, vorn) + QList<QList<SeitenSuche::ZeichenOrt>>{{}} + zeichen.mid(altEnde);
        gemischt = vorn;
    }
    if (!waagerecht(m) || alte.size() != neue.size() || anfaenge.size() != alte.size() || neue.isEmpty() ||
        (neue.size() < 2 && !vornWeg && !wortEnde(plan, m)))
        return std::nullopt;
    qsizetype erster = -1, letzter = -1;
    for (qsizetype i = 0; i < neue.size(); ++i)
        if (neue[i] != alte[i]) {
            if (erster < 0)
                erster = i;
            letzter = i;
        }
    if (erster < 0 && !vornWeg)
        return std::nullopt;
    auto schriftVon = [&](qsizetype i) {
        return plan.eigene && (neue[i] == alte[i] || _glyphenVorhanden(plan.eigene, neue[i])) ? plan.eigene
                                                                                              : plan.satz.schrift;
    };
    QList<FPDF_FONT> schriften;
    for (qsizetype i = 0; i < neue.size(); ++i)
        schriften << schriftVon(i);
    const FPDF_FONT alt = plan.eigene ? plan.eigene : plan.satz.schrift;
    const double luecke = plan.satz.luecke.value_or(0.333 * double(plan.satz.groesse)) * m.a;
    // The pieces of a word with their offsets from its start: an unchanged
    // word is split wherever the page set a character apart from the end of
    // the one before, closer or farther (a kern of the page's TJ array, a
    // gap a reader sees): the font's own advance would undo it and move the
    // rest of the word. A new word is one piece.
    QList<QList<std::pair<QString, double>>> teile;
    for (qsizetype i = 0; i < neue.size(); ++i) {
        const QList<SeitenSuche::ZeichenOrt>& z = zeichen[i];
        const QString& w = neue[i];
        QList<std::pair<QString, double>> t;
        qsizetype von = 0;
        const bool geteilt = w == alte[i] && z.size() == w.size();
        // A kern is taken only where the piece before it, set in the font,
        // ends where the page ended it: the characters of a ligature glyph
        // share its box, and a character the font writes with another
        // width (a hyphen of another code) would leave the pieces apart,
        // and a reader would see two words.
        auto kern = [&](qsizetype von, qsizetype j) {
            const double ende = z[j].x - z[j].abstand;
            const double start = von == 0 ? anfaenge[i].x : z[von].x;
            const double eigenes = start + textBreite(alt, w.mid(von, j - von), plan.satz.groesse) * m.a;
            return std::abs(z[j].abstand) > 0.005 * v && std::abs(ende - eigenes) < 0.002 * v;
        };
        for (qsizetype j = 1; j <= w.size(); ++j) {
            if (j < w.size() && !(geteilt && !std::isnan(z[j].x) && (z[j].abstand > 0.1 * v || kern(von, j))))
                continue;
            t.append({w.mid(von, j - von), von == 0 ? 0.0 : z[von].x - anfaenge[i].x});
            von = j;
        }
        teile << t;
    }
    auto breite = [&](qsizetype i) {
        return teile[i].last().second + textBreite(schriften[i], teile[i].last().first, plan.satz.groesse) * m.a;
    };
    // No gap narrower than the narrowest the run had: a reader of the text
    // tells words apart by the gaps of their line. Where the font does not
    // measure the old words as the page set them (a character it cannot
    // name), their places say nothing about the new ones.
    // A gap wider than three times the size is a tab stop (a label and its
    // description): it says nothing of the word space, and its words keep
    // their places like any other unchanged word.
    double enger = luecke;
    for (qsizetype i = 0; i + 1 < alte.size(); ++i) {
        // The page's gaps within a stretch of several words are not the
        // font's space.
        if (i == gemischt)
            continue;
        const double b = textBreite(alt, alte[i], plan.satz.groesse) * m.a;
        const double gap = anfaenge[i + 1].x - anfaenge[i].x - b;
        if (!(b > 0) || gap < 0.05 * v)
            return std::nullopt;
        if (gap <= 3 * v)
            enger = std::min(enger, gap);
    }
    for (qsizetype i = 0; i < neue.size(); ++i)
        if (!(breite(i) > 0))
            return std::nullopt;
    enger = std::max(enger, 0.2 * v);

    // A last word the page continues in its next object (TeX breaks its
    // strings anywhere) ends where that object takes it up: set without
    // the page's kerns it would open a gap that splits the word.
    auto schlussFaktor = [&](qsizetype i) {
        const auto ende = wortEnde(plan, m);
        const double f = ende ? (*ende - anfaenge[i].x) / breite(i) : 1.0;
        return f > 0.8 && f < 1.25 ? f : 1.0;
    };
    auto mitMatrix = [&](const QString& text, double x, double faktor, FPDF_FONT schrift) {
        return Stueck{text, FS_MATRIX{float(m.a * faktor), m.b, m.c, m.d, float(x), m.f}, schrift};
    };
    // A word from x along the baseline, compressed by the factor. A word
    // set within the changed stretch is never at its place, even where it
    // starts there: the words after it follow from its width as the font
    // measures it, which need not be the width the page gave it.
    auto setzenBei = [&](QList<Stueck>& stuecke, qsizetype i, double x, double faktor, bool imSchnitt = false) {
        const int altI = i < altIndex.size() ? altIndex[i] : -1;
        const bool amOrt = !imSchnitt && !vornWeg && faktor == 1 && neue[i] == alte[i] && altI >= 0 &&
                           altI < plan.anfaenge.size() && x == plan.anfaenge[altI].x && schriften[i] == alt;
        for (const auto& [text, versatz] : teile[i]) {
            stuecke << mitMatrix(text, x + versatz * faktor, faktor, schriften[i]);
            stuecke.last().wort = int(i);
            stuecke.last().amOrt = amOrt;
            stuecke.last().altWort = vornWeg ? int(i) : altI;
        }
    };
    if (erster < 0) {
        QList<Stueck> stuecke;
        for (qsizetype i = 0; i < neue.size(); ++i)
            setzenBei(stuecke, i, anfaenge[i].x, i + 1 < neue.size() ? 1 : schlussFaktor(i));
        return stuecke;
    }
    // The stretch from `von` to the last changed word is set with gaps no
    // narrower than `eng`; none when it must be compressed below 0.7.
    auto versuch = [&](qsizetype von, double eng) -> std::optional<QList<Stueck>> {
        QList<Stueck> stuecke;
        for (qsizetype i = 0; i < von; ++i)
            setzenBei(stuecke, i, anfaenge[i].x, 1);
        const double links = von > 0 ? anfaenge[von - 1].x + breite(von - 1) + eng : anfaenge[0].x;
        // A changed last word the next object continues ends where that
        // object takes it up, so that the two pieces touch.
        const auto ende = letzter + 1 < neue.size() ? std::nullopt : wortEnde(plan, m);
        const double rechts = letzter + 1 < neue.size() ? anfaenge[letzter + 1].x - enger
                              : ende                    ? *ende
                                                        : plan.rechts + 0.25;
        double woerterBreite = 0;
        for (qsizetype i = von; i <= letzter; ++i)
            woerterBreite += breite(i);
        const double luecken = double(letzter - von);
        double gap = luecke;
        double start = anfaenge[von].x;
        if (start + woerterBreite + luecken * gap > rechts)
            start = std::max(std::min(start, links), rechts - woerterBreite - luecken * gap);
        if (start + woerterBreite + luecken * gap > rechts && luecken > 0)
            gap = std::max(eng, (rechts - start - woerterBreite) / luecken);
        const double gesamt = woerterBreite + luecken * gap;
        double faktor = start + gesamt > rechts ? (rechts - start) / gesamt : 1;
        if (ende && (rechts - start) / gesamt < 1.05)
            faktor = (rechts - start) / gesamt;
        // A stretch squeezed harder reads worse than a run set anew.
        if (!(faktor >= (plan.imAbsatz ? k_absatzFaktor : k_kleinsterStreckenFaktor)))
            return std::nullopt;
        double x = start;
        for (qsizetype i = von; i <= letzter; ++i) {
            setzenBei(stuecke, i, x, faktor, true);
            x += (breite(i) + gap) * faktor;
        }
        for (qsizetype i = letzter + 1; i < neue.size(); ++i)
            setzenBei(stuecke, i, anfaenge[i].x, i + 1 < neue.size() ? 1 : schlussFaktor(i));
        return stuecke;
    };
    // Where the changed words find no room among their neighbours, the
    // words before them close their gaps too, down to a fifth of the size.
    // A paragraph's line keeps the gaps of its other words.
    if (auto stuecke = versuch(erster, enger); stuecke || plan.imAbsatz)
        return stuecke;
    return versuch(0, std::min(enger, 0.2 * double(plan.satz.groesse) * m.a));
}

// Lays a planned run's new text out where its object stands, without
// changing the page: the objects it becomes. None when the text fits its
// room only compressed below the run's smallest factor.
std::optional<QList<Stueck>> laufStueckeBis(FPDF_DOCUMENT dokument, const LaufPlan& plan, EngineArena& arena) {
    const PdfiumBindungen& p = pd();
    if (plan.neu.trimmed().isEmpty())
        return QList<Stueck>();
    FS_MATRIX m = matrixVon(plan.teil.eintrag.objekt);
    if (auto stuecke = anOrtUndStelle(plan, m))
        return stuecke;
    const PdfRechteck& rahmen = plan.teil.eintrag.rahmen;
    double hoechstens = std::numeric_limits<double>::infinity();
    if (waagerecht(m)) {
        // The object's origin need not be where its first glyph stands (a
        // text set by TeX may open with a shift of the pen): the new text
        // starts where the old one was seen to start.
        const QString erstes = plan.satz.luecke ? woerter(plan.neu).value(0) : plan.neu;
        EngineSeitenObjekt probe =
            zeilenObjekt(dokument, plan.satz.schrift, plan.satz.groesse, erstes, m, TextFarbe{}, arena);
        float l = 0, u = 0, r = 0, t = 0;
        const double v = double(plan.satz.groesse) * m.a;
        if (p.FPDFPageObj_GetBounds(probe.get(), &l, &u, &r, &t))
            m.e += float(anschlussStart(plan, rahmen.links, v).value_or(rahmen.links) - l);
        // A run may grow up to its old right edge, not beyond: the line's
        // neighbours and the margin stay clear.
        hoechstens = (plan.rechts + 0.25 - m.e) / m.a;
    }
    Gesetzt g = setzen(plan.satz, plan.neu, hoechstens, !plan.imAbsatz);
    if (g.faktor < kleinsterFaktor(plan))
        return std::nullopt;
    if (plan.satz.luecke && !g.stuecke.isEmpty() && std::isfinite(hoechstens) && !plan.neu.endsWith(u' ')) {
        auto& [letztes, x] = g.stuecke.last();
        const double breite = textBreite(plan.satz.schrift, letztes, plan.satz.groesse) * g.faktor;
        double frei = 0;
        if (g.stuecke.size() > 1) {
            const auto& [vorletztes, xv] = g.stuecke.at(g.stuecke.size() - 2);
            frei = xv + textBreite(plan.satz.schrift, vorletztes, plan.satz.groesse) * g.faktor +
                   0.2 * double(plan.satz.groesse);
        }
        // An unchanged last word the next object continues ends where the
        // continuation starts.
        const QStringList alte = woerter(plan.teil.text);
        const auto ende = wortEnde(plan, m);
        if (ende && !alte.isEmpty() && alte.last() == letztes)
            x = std::max(frei, (*ende - m.e) / m.a - breite);
    }
    QList<Stueck> stuecke;
    for (const auto& [text, x] : g.stuecke)
        stuecke << Stueck{text, stueckMatrix(m, x, g.faktor), plan.satz.schrift};
    return stuecke;
}

// The run laid out in its room; a line's last run with free room beside it
// takes that room where its text then needs no squeezing.
std::optional<QList<Stueck>> laufStuecke(FPDF_DOCUMENT dokument, const LaufPlan& plan, EngineArena& arena) {
    if (plan.frei > plan.rechts) {
        LaufPlan weit = plan;
        weit.rechts = plan.frei;
        const double a = matrixVon(plan.teil.eintrag.objekt).a;
        const std::optional<QList<Stueck>> stuecke = laufStueckeBis(dokument, weit, arena);
        if (stuecke && std::all_of(stuecke->cbegin(), stuecke->cend(),
                                   [&](const Stueck& st) { return st.m.a >= a * 0.999f; }))
            return stuecke;
    }
    return laufStueckeBis(dokument, plan, arena);
}

// Sets a laid-out run in place of its object: new objects follow it in the
// drawing order, then it goes. The old object is never changed in place:
// the page's content is written without it and every byte of what stayed
// is kept (inhalt_bewahren.h). Gives the objects the run now consists of.
QList<FPDF_PAGEOBJECT> laufSetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const LaufPlan& plan,
                                  const QList<Stueck>& stuecke, const std::optional<TextFarbe>& farbe,
                                  EngineArena& arena) {
    const PdfiumBindungen& p = pd();
    FPDF_PAGEOBJECT alt = plan.teil.eintrag.objekt;
    const TextFarbe f = farbe.value_or(_textFarbe({}, alt));
    const FPDF_TEXT_RENDERMODE modus = p.FPDFTextObj_GetTextRenderMode(alt);
    int einfuegen = objektIndex(seite, alt) + 1;
    QList<FPDF_PAGEOBJECT> objekte;
    for (const Stueck& st : stuecke) {
        EngineSeitenObjekt neu = zeilenObjekt(dokument, st.schrift, plan.satz.groesse, st.text, st.m, f, arena);
        if (modus >= FPDF_TEXTRENDERMODE_FILL)
            p.FPDFTextObj_SetTextRenderMode(neu.get(), modus);
        FPDF_PAGEOBJECT o = neu.get();
        _objektEinfuegen(seite, o, einfuegen);
        neu.loslassen();
        ++einfuegen;
        objekte << o;
    }
    // The words that stay where they were are kept in the page's own
    // operator, which draws them as every reader did before: a reader
    // that takes the font's widths in whole units and one that takes them
    // as written place them differently, and a new object can stand where
    // only one of them had the word. The save then takes only the changed
    // words' codes out of that operator (inhalt_bewahren.h).
    const FS_MATRIX m = matrixVon(alt);
    int erster = std::numeric_limits<int>::max(), letzter = -1;
    for (const Stueck& st : stuecke)
        if (!st.amOrt) {
            erster = std::min(erster, st.wort);
            letzter = std::max(letzter, st.wort);
        }
    // The old words where the changed stretch starts and where the kept
    // words after it go on (none: it reaches the run's end).
    int vonAlt = -1, bisAlt = -1;
    for (const Stueck& st : stuecke) {
        if (st.wort == erster && vonAlt < 0)
            vonAlt = st.altWort;
        if (st.wort == letzter + 1 && bisAlt < 0)
            bisAlt = st.altWort;
    }
    if (bisAlt >= plan.anfaenge.size())
        bisAlt = -1;
    QList<FPDF_PAGEOBJECT> amOrt;
    double neuesEnde = -std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < stuecke.size() && i < objekte.size(); ++i) {
        if (stuecke[i].amOrt && (stuecke[i].wort < erster || stuecke[i].wort > letzter))
            amOrt << objekte[i];
        else
            neuesEnde = std::max(neuesEnde, double(stuecke[i].m.e) +
                                                textBreite(stuecke[i].schrift, stuecke[i].text, plan.satz.groesse) *
                                                    double(stuecke[i].m.a));
    }
    // A changed stretch that leaves a gap wider than a tab stop before the
    // words kept after it splits the line in two for a reader of the text;
    // the kept half, drawn by the page's own operator before the new word,
    // is then read first, and the hyphenated word at its end is joined to
    // the wrong half. The line is then set anew as a whole, its halves
    // drawn in order.
    const bool luecke =
        erster >= 0 && bisAlt >= 0 && plan.anfaenge[bisAlt].x - neuesEnde > 3 * double(plan.satz.groesse) * m.a;
    if (!farbe && !luecke && !amOrt.isEmpty() && erster >= 0 && letzter >= erster && waagerecht(m) && vonAlt >= 0 &&
        vonAlt < plan.anfaenge.size()) {
        const double von = (plan.anfaenge[vonAlt].x - m.e) / m.a;
        const double bis = bisAlt >= 0 ? (plan.anfaenge[bisAlt].x - m.e) / m.a : std::numeric_limits<double>::infinity();
        anmerkungen_schreiben::BewahrteSeite::_teilweise(alt, von, bis, amOrt);
    }
    entfernen(seite, alt);
    return objekte;
}

// The new texts of a line's runs: each replacement of the line's text goes
// into the run it lies in; one that spans several runs goes into the
// first, and the others lose the part it covers. A replacement of nothing
// but the space between two runs goes to the run before it.
QList<QString> laufTexte(const QList<ZeilenTeil>& teile, const QList<TextErsatz>& ersatz) {
    QList<QString> texte;
    for (const ZeilenTeil& t : teile)
        texte << t.text;
    // Right to left, so the places in a run's text stay valid.
    for (auto it = ersatz.crbegin(); it != ersatz.crend(); ++it) {
        const TextErsatz& e = *it;
        qsizetype erster = -1, letzter = -1;
        for (qsizetype k = 0; k < teile.size(); ++k)
            if (teile[k].anfang < e.ende && teile[k].ende() > e.anfang) {
                if (erster < 0)
                    erster = k;
                letzter = k;
            }
        if (erster < 0) {
            qsizetype k = 0;
            for (qsizetype i = 0; i < teile.size(); ++i)
                if (teile[i].anfang < e.anfang)
                    k = i;
            const qsizetype stelle = std::clamp(e.anfang - teile[k].anfang, qsizetype(0), texte[k].size());
            texte[k].insert(stelle, e.durch);
            continue;
        }
        const qsizetype von = std::max(e.anfang, teile[erster].anfang) - teile[erster].anfang;
        if (erster == letzter) {
            const qsizetype bis = std::min(e.ende, teile[erster].ende()) - teile[erster].anfang;
            texte[erster].replace(von, bis - von, e.durch);
            continue;
        }
        texte[erster] = texte[erster].left(von) + e.durch;
        for (qsizetype k = erster + 1; k < letzter; ++k)
            texte[k].clear();
        texte[letzter].remove(0, std::min(e.ende, teile[letzter].ende()) - teile[letzter].anfang);
    }
    return texte;
}

// The plan of a run's new text: in its own font where that font encodes
// it, else in the matching font (none when there is none).
std::optional<LaufPlan> laufPlanen(FPDF_DOCUMENT dokument, const ZeilenTeil& teil, const QString& neu,
                                   SchriftCache& cache, EngineArena& arena) {
    const PdfiumBindungen& p = pd();
    FPDF_PAGEOBJECT o = teil.eintrag.objekt;
    FPDF_FONT schrift = p.FPDFTextObj_GetFont(o);
    float groesse = 0;
    p.FPDFTextObj_GetFontSize(o, &groesse);
    LaufPlan plan{teil, neu, {schrift, groesse, {}}, _schriftStil(schrift).name(), schrift};
    if (neu.trimmed().isEmpty())
        return plan;
    if (!_glyphenVorhanden(schrift, neu)) {
        const std::optional<SchriftWahl> wahl = _passendeSchrift(dokument, schrift, neu, cache, arena);
        if (!wahl)
            return std::nullopt;
        plan.satz.schrift = wahl->schrift;
        plan.name = wahl->name;
        plan.neu = text_aenderung::ohneZeichen(neu, wahl->fehlend);
    }
    if (plan.neu.contains(u' ') && !leerzeichen(dokument, plan.satz.schrift, neu, &cache, arena))
        plan.satz.luecke = gemesseneLuecke(schrift, groesse, matrixVon(o), teil);
    return plan;
}

// The runs of a line whose font and size stay, as the change sets them:
// a plan and its laid-out objects for every run whose text changed, none
// for the others. `passt` false: a run's new text does not fit its room.
struct ZeilenPlan {
    QList<std::optional<LaufPlan>> plaene;
    QList<QList<Stueck>> stuecke;
    QString name;
    bool passt = true;
};

// Plans a line whose font and size stay, without changing the page. None
// when a run finds no font.
std::optional<ZeilenPlan> zeilePlanen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextEintraege& zeileEintraege,
                                      const QList<ZeilenTeil>& teile, const QString& zeilenText, const QString& neu,
                                      SchriftCache& cache, EngineArena& arena, SeitenSuche& suche, bool imAbsatz) {
    const QList<QString> texte = laufTexte(teile, text_aenderung::ersetzungen(zeilenText, neu));
    // Every font is known before the page changes: a run without one
    // leaves the whole line as it was.
    ZeilenPlan zeile;
    std::optional<QString> name;
    for (qsizetype k = 0; k < teile.size(); ++k) {
        if (texte[k] == teile[k].text) {
            zeile.plaene.append(std::nullopt);
            zeile.stuecke.append(QList<Stueck>());
            continue;
        }
        auto plan = laufPlanen(dokument, teile[k], texte[k], cache, arena);
        if (!plan)
            return std::nullopt;
        // Characters no font has leave the run as it was.
        if (plan->neu == teile[k].text) {
            zeile.plaene.append(std::nullopt);
            zeile.stuecke.append(QList<Stueck>());
            continue;
        }
        if (!name && !texte[k].trimmed().isEmpty())
            name = plan->name;
        plan->anfaenge = suche.wortAnfaenge(teile[k].eintrag.objekt);
        plan->zeichen = suche.wortZeichen(teile[k].eintrag.objekt);
        plan->fortsetzung = suche.fortsetzung(teile[k].eintrag.objekt);
        plan->anschluss = suche.anschluss(teile[k].eintrag.objekt);
        // The runs after it whose whole text went into this one leave it
        // their room.
        plan->rechts = teile[k].eintrag.rahmen.rechts;
        if (!texte[k].trimmed().isEmpty())
            for (qsizetype j = k + 1; j < teile.size() && texte[j].trimmed().isEmpty() &&
                                      !teile[j].text.trimmed().isEmpty();
                 ++j)
                plan->rechts = std::max(plan->rechts, teile[j].eintrag.rahmen.rechts);
        plan->imAbsatz = imAbsatz;
        // The last run of a line of its own may take the room beside it.
        if (!imAbsatz && k + 1 == teile.size() && !texte[k].trimmed().isEmpty())
            plan->frei = freiRechts(seite, zeileEintraege, _zeilenRahmen(zeileEintraege),
                                    _sichtbareGroesse(teile[k].eintrag.objekt));
        zeile.plaene.append(std::move(plan));
        zeile.stuecke.append(QList<Stueck>());
    }
    for (qsizetype k = 0; k < teile.size(); ++k) {
        if (!zeile.plaene[k])
            continue;
        const std::optional<QList<Stueck>> stuecke = laufStuecke(dokument, *zeile.plaene[k], arena);
        if (!stuecke) {
            zeile.passt = false;
            break;
        }
        zeile.stuecke[k] = *stuecke;
    }
    zeile.name = name.value_or(_schriftStil(pd().FPDFTextObj_GetFont(teile.first().eintrag.objekt)).name());
    return zeile;
}

// A line whose font and size stay: only the runs whose text changed are
// set again, each in its own font; the others stay as they are (a new
// colour goes to every run). None, with the page as it was, when a run
// finds no font or no room.
std::optional<QString> laeufeAendern(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextEintraege& zeileEintraege,
                                     const QList<ZeilenTeil>& teile, const QString& zeilenText, const QString& neu,
                                     const TextAenderung& aenderung, SchriftCache& cache, EngineArena& arena,
                                     QSet<FPDF_PAGEOBJECT>& veraendert, SeitenSuche& suche, bool imAbsatz) {
    const std::optional<ZeilenPlan> zeile =
        zeilePlanen(dokument, seite, zeileEintraege, teile, zeilenText, neu, cache, arena, suche, imAbsatz);
    if (!zeile || !zeile->passt)
        return std::nullopt;
    const FPDF_PAGEOBJECT bezug = teile.first().eintrag.objekt;
    const TextFarbe farbe = _textFarbe(aenderung, bezug);
    const double grund = matrixVon(bezug).f;
    const double v = _sichtbareGroesse(bezug);
    const std::optional<TextFarbe> neueFarbe = aenderung.farbe ? std::optional(farbe) : std::nullopt;
    QList<FPDF_PAGEOBJECT> objekte;
    for (qsizetype k = 0; k < teile.size(); ++k) {
        if (zeile->plaene[k]) {
            veraendert.insert(teile[k].eintrag.objekt);
            objekte << laufSetzen(dokument, seite, *zeile->plaene[k], zeile->stuecke[k], neueFarbe, arena);
            continue;
        }
        if (neueFarbe)
            fuellen(teile[k].eintrag.objekt, *neueFarbe);
        objekte << teile[k].eintrag.objekt;
    }
    if ((aenderung.unterstrichen || aenderung.durchgestrichen) && !objekte.isEmpty()) {
        double links = std::numeric_limits<double>::infinity(), rechts = -links;
        for (FPDF_PAGEOBJECT o : std::as_const(objekte)) {
            float l = 0, u = 0, r = 0, t = 0;
            if (!pd().FPDFPageObj_GetBounds(o, &l, &u, &r, &t))
                continue;
            links = std::min(links, double(l));
            rechts = std::max(rechts, double(r));
        }
        if (links < rechts)
            linienZiehen(seite, links, rechts, grund, v, aenderung, farbe);
    }
    return zeile->name;
}

// The line of a change and its runs; none when the line is not there.
std::optional<std::pair<TextEintraege, QList<ZeilenTeil>>> zeileUndTeile(const TextAenderung& aenderung,
                                                                          const PdfPunkt& ursprung, SeitenSuche& suche,
                                                                          QString& zeilenText) {
    std::optional<TextEintraege> zeile =
        suche.finden(aenderung.rechteck.verschoben(ursprung.x, ursprung.y), aenderung.alt);
    if (!zeile)
        return std::nullopt;
    QList<ZeilenTeil> teile = _zeilenTeile(*zeile, suche.text(), zeilenText);
    if (teile.isEmpty())
        return std::nullopt;
    return std::pair{std::move(*zeile), std::move(teile)};
}

bool neueGroesse(const TextAenderung& aenderung) {
    return aenderung.groesse && std::isfinite(*aenderung.groesse) && *aenderung.groesse > 0;
}

}  // namespace

QString _schreibText(const QString& text) {
    QString t = text;
    t.replace(QChar(0x02), u'-');
    return t;
}

TextFarbe _textFarbe(const TextAenderung& aenderung, FPDF_PAGEOBJECT objekt) {
    if (aenderung.farbe)
        return TextFarbe::ausArgb(*aenderung.farbe);
    TextFarbe farbe;
    unsigned r = 0, g = 0, b = 0, a = 255;
    if (pd().FPDFPageObj_GetFillColor(objekt, &r, &g, &b, &a))
        farbe = {r, g, b, a};
    return farbe;
}

double _groessenFaktor(const TextAenderung& aenderung, FPDF_PAGEOBJECT objekt) {
    // A size that is no positive finite number is no size.
    if (!aenderung.groesse || !std::isfinite(*aenderung.groesse) || *aenderung.groesse <= 0)
        return 1;
    const double sichtbar = _sichtbareGroesse(objekt);
    return sichtbar != 0 ? *aenderung.groesse / sichtbar : 1;
}

void _textLinien(FPDF_PAGE seite, FPDF_PAGEOBJECT objekt, const TextAenderung& aenderung, const TextFarbe& farbe) {
    if (!aenderung.unterstrichen && !aenderung.durchgestrichen)
        return;
    float links = 0, unten = 0, rechts = 0, oben = 0;
    if (!pd().FPDFPageObj_GetBounds(objekt, &links, &unten, &rechts, &oben))
        return;
    linienZiehen(seite, links, rechts, matrixVon(objekt).f, _sichtbareGroesse(objekt), aenderung, farbe);
}

std::optional<QString> _textErsetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                     const PdfPunkt& ursprung, SchriftCache& cache, EngineArena& arena) {
    SeitenSuche suche(seite);
    return _textErsetzen(dokument, seite, aenderung, ursprung, cache, arena, suche);
}

std::optional<QString> _textErsetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                     const PdfPunkt& ursprung, SchriftCache& cache, EngineArena& arena,
                                     SeitenSuche& suche, bool imAbsatz) {
    const PdfiumBindungen& p = pd();
    QString zeilenText;
    const auto gefunden = zeileUndTeile(aenderung, ursprung, suche, zeilenText);
    if (!gefunden)
        return std::nullopt;
    const auto& [zeileEintraege, teile] = *gefunden;
    const TextEintraege* zeile = &zeileEintraege;
    QString neuText = _schreibText(aenderung.neu);
    if (!aenderung.schriftGeaendert() && !neueGroesse(aenderung)) {
        QSet<FPDF_PAGEOBJECT> veraendert;
        const auto name = laeufeAendern(dokument, seite, *zeile, teile, zeilenText, neuText, aenderung, cache, arena,
                                        veraendert, suche, imAbsatz);
        suche.veraendert(veraendert);
        return name;
    }

    // A new font or size sets the whole line again in one font.
    FPDF_PAGEOBJECT bezug = teile.first().eintrag.objekt;
    FPDF_FONT schrift = p.FPDFTextObj_GetFont(bezug);
    const SchriftStil stil = _schriftStil(schrift);
    const TextFarbe farbe = _textFarbe(aenderung, bezug);
    const double faktor = _groessenFaktor(aenderung, bezug);

    std::optional<SchriftWahl> wahl;
    if (aenderung.schriftGeaendert())
        wahl = _gewaehlteSchrift(dokument, stil, aenderung, neuText, cache, arena);
    if (!wahl && _glyphenVorhanden(schrift, neuText))
        wahl = SchriftWahl{schrift, stil.name()};
    if (!wahl)
        wahl = _passendeSchrift(dokument, schrift, neuText, cache, arena);
    if (!wahl)
        return std::nullopt;
    neuText = text_aenderung::ohneZeichen(neuText, wahl->fehlend);

    float groesse = 0;
    p.FPDFTextObj_GetFontSize(bezug, &groesse);
    Satz satz{wahl->schrift, float(groesse * faktor), {}};
    // Rotation and skew stay as they were.
    const FS_MATRIX m = matrixVon(bezug);
    if (neuText.contains(u' ') && !leerzeichen(dokument, wahl->schrift, neuText, &cache, arena))
        satz.luecke = gemesseneLuecke(schrift, groesse, m, teile.first()) * faktor;
    const Gesetzt g = setzen(satz, neuText, std::numeric_limits<double>::infinity());
    QList<FPDF_PAGEOBJECT> objekte;
    for (const auto& [text, x] : g.stuecke) {
        EngineSeitenObjekt neu =
            zeilenObjekt(dokument, wahl->schrift, satz.groesse, text, stueckMatrix(m, x, g.faktor), farbe, arena);
        objekte << neu.get();
        p.FPDFPage_InsertObject(seite, neu.loslassen());
    }
    QSet<FPDF_PAGEOBJECT> weg;
    for (const TextEintrag& e : *zeile) {
        weg.insert(e.objekt);
        entfernen(seite, e.objekt);
    }
    suche.veraendert(weg);
    if (!objekte.isEmpty()) {
        float l1 = 0, u1 = 0, r1 = 0, t1 = 0, l2 = 0, u2 = 0, r2 = 0, t2 = 0;
        if (p.FPDFPageObj_GetBounds(objekte.first(), &l1, &u1, &r1, &t1) &&
            p.FPDFPageObj_GetBounds(objekte.last(), &l2, &u2, &r2, &t2))
            linienZiehen(seite, l1, r2, m.f, _sichtbareGroesse(objekte.first()), aenderung, farbe);
    }
    return wahl->name;
}

std::optional<bool> _zeilePasst(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                const PdfPunkt& ursprung, SchriftCache& cache, bool imAbsatz) {
    EngineArena arena;
    SeitenSuche suche(seite);
    QString zeilenText;
    const auto gefunden = zeileUndTeile(aenderung, ursprung, suche, zeilenText);
    if (!gefunden)
        return std::nullopt;
    const QList<ZeilenTeil>& teile = gefunden->second;
    // A line set anew in another font or size takes the room it needs.
    if (aenderung.schriftGeaendert() || neueGroesse(aenderung))
        return true;
    const std::optional<ZeilenPlan> plan = zeilePlanen(dokument, seite, gefunden->first, teile, zeilenText,
                                                       _schreibText(aenderung.neu), cache, arena, suche, imAbsatz);
    if (!plan)
        return std::nullopt;
    return plan->passt;
}

namespace {

// A paragraph found on the page and how its new text is laid out.
struct AbsatzPlan {
    QList<TextEintraege> zeilen;
    FS_MATRIX m{};
    double x1 = 0, y1 = 0, xn = 0;
    double zeilenabstand = 0;
    double rmax = 0, lmin = 0;
    Satz satz;
    QString name;
    QList<UmbruchZeile> neueZeilen;
    // Whether the new lines can be set: each within the old width, and
    // within the old paragraph's box or the free room below it.
    bool passt = true;
    AbsatzPruefung pruefung;

    double breite(const QString& text) const { return satz.breite(text) * m.a; }
};

// Finds the paragraph's lines and lays its new text out in the old box:
// the old start positions and line distance, wrapped to the old width.
// The font is the paragraph's own where it encodes the new text (a font
// without a space sets word by word, at the gap the page used), else the
// chosen or matching one; `schriftLaden` false keeps to the own font and
// gives none where it does not encode the text. None when a line or a font
// is missing.
std::optional<AbsatzPlan> absatzPlanen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                       const PdfPunkt& ursprung, SchriftCache* cache, EngineArena& arena,
                                       const Silbentrennung* trennung) {
    const PdfiumBindungen& p = pd();
    if (!aenderung.absatzZeilen || aenderung.absatzZeilen->isEmpty())
        return std::nullopt;
    AbsatzPlan plan;
    std::optional<ZeilenTeil> bezugsTeil;
    {
        EngineTextSeite textSeite(seite);
        ZeilenSuche suche(seite, textSeite.get());
        for (const TextZeile& z : *aenderung.absatzZeilen) {
            auto zeile = suche.finden(z.rechteck.verschoben(ursprung.x, ursprung.y), z.text);
            if (!zeile)
                return std::nullopt;
            plan.zeilen.append(std::move(*zeile));
        }
        QString text;
        const QList<ZeilenTeil> teile = _zeilenTeile(plan.zeilen.first(), textSeite.get(), text);
        if (!teile.isEmpty())
            bezugsTeil = teile.first();
    }

    FPDF_PAGEOBJECT bezug = plan.zeilen.first().first().objekt;
    plan.m = matrixVon(bezug);
    plan.x1 = plan.m.e;
    plan.y1 = plan.m.f;
    plan.xn = plan.x1;
    double abstand = 0;
    double letzte = plan.y1;
    if (plan.zeilen.size() >= 2) {
        const FS_MATRIX m2 = matrixVon(plan.zeilen[1].first().objekt);
        plan.xn = m2.e;
        abstand = plan.y1 - m2.f;
        letzte = matrixVon(plan.zeilen.last().first().objekt).f;
    }
    float s = 0;
    p.FPDFTextObj_GetFontSize(bezug, &s);
    const double v = _sichtbareGroesse(bezug);
    const double faktor = _groessenFaktor(aenderung, bezug);

    QString neu = _schreibText(aenderung.neu);
    QString ohneUmbruch = QString(neu).replace(u'\n', u' ');
    FPDF_FONT alteSchrift = p.FPDFTextObj_GetFont(bezug);
    std::optional<SchriftWahl> wahl;
    if (aenderung.schriftGeaendert() && cache)
        wahl = _gewaehlteSchrift(dokument, _schriftStil(alteSchrift), aenderung, ohneUmbruch, *cache, arena);
    if (!wahl && _glyphenVorhanden(alteSchrift, ohneUmbruch))
        wahl = SchriftWahl{alteSchrift, _schriftStil(alteSchrift).name()};
    // Without a font asked for, a paragraph is set anew only in its own
    // font: in another one every line of it would change its look for the
    // sake of a few characters (a subset font lacks them). A change within
    // one line sets only the words that need it in another font.
    if (!wahl && !aenderung.schriftGeaendert()) {
        plan.pruefung.fremd = true;
        plan.passt = false;
        return plan;
    }
    if (!wahl && cache)
        wahl = _passendeSchrift(dokument, alteSchrift, ohneUmbruch, *cache, arena);
    if (!wahl)
        return std::nullopt;
    neu = text_aenderung::ohneZeichen(neu, wahl->fehlend);
    ohneUmbruch = text_aenderung::ohneZeichen(ohneUmbruch, wahl->fehlend);
    plan.name = wahl->name;
    plan.satz = {wahl->schrift, float(double(s) * faktor), {}};
    if (ohneUmbruch.contains(u' ') && !leerzeichen(dokument, wahl->schrift, ohneUmbruch, cache, arena))
        plan.satz.luecke =
            (bezugsTeil ? gemesseneLuecke(alteSchrift, s, plan.m, *bezugsTeil) : 0.333 * double(s)) * faktor;

    if (!(abstand > 0))
        abstand = 1.2 * v;
    plan.zeilenabstand =
        aenderung.zeilenabstand && *aenderung.zeilenabstand > 0 && std::isfinite(*aenderung.zeilenabstand) && v > 0
            ? v * faktor * *aenderung.zeilenabstand
            : abstand * faktor;

    plan.rmax = -std::numeric_limits<double>::infinity();
    plan.lmin = std::numeric_limits<double>::infinity();
    for (const TextEintraege& z : plan.zeilen) {
        const PdfRechteck r = _zeilenRahmen(z);
        plan.rmax = std::max(plan.rmax, r.rechts);
        plan.lmin = std::min(plan.lmin, r.links);
    }
    // Every line wraps to the width of the narrower start, so an indented
    // first line stays within the old right edge too.
    const double breite = plan.rmax - std::max(plan.x1, plan.xn) + 0.5;

    text_aenderung::Trennen trennen;
    if (aenderung.silbentrennung && trennung) {
        // A break that adds a hyphen draws it in the paragraph's font: a
        // subset without one would show an empty box there. Such a font
        // divides words only after hyphens they already hold.
        const bool strich = _glyphenVorhanden(plan.satz.schrift, QStringLiteral("-"));
        trennen = [trennung, strich](const QString& wort) {
            QList<TrennStelle> stellen = trennung->stellenImText(wort);
            if (!strich)
                stellen.removeIf([](const TrennStelle& t) { return t.strich; });
            return stellen;
        };
    }
    plan.neueZeilen = text_aenderung::umbrechenMitEnde(
        neu, [&plan](const QString& t) { return plan.breite(t); }, trennen, breite);

    // Each line within the old width (a word wider than it cannot be set),
    // and the lines within the old paragraph's box (a little room for
    // rounding), or where they need more lines, in free room below it.
    plan.pruefung.zuBreit = std::any_of(plan.neueZeilen.cbegin(), plan.neueZeilen.cend(),
                                        [&](const UmbruchZeile& z) { return plan.breite(z.text) > breite + 0.01; });
    const double hoehe = double(plan.neueZeilen.size() - 1) * plan.zeilenabstand;
    const bool imRahmen = hoehe <= plan.y1 - letzte + 0.1 * plan.zeilenabstand;
    if (!imRahmen && !plan.pruefung.zuBreit) {
        QSet<FPDF_PAGEOBJECT> eigene;
        PdfRechteck alt = _zeilenRahmen(plan.zeilen.first());
        for (const TextEintraege& z : plan.zeilen) {
            alt = alt.vereint(_zeilenRahmen(z));
            for (const TextEintrag& e : z)
                eigene.insert(e.objekt);
        }
        const double unterlaenge = 0.3 * v * faktor;
        const double links = std::min({plan.x1, plan.xn, plan.lmin});
        // The lines the old box holds, then one by one those below it.
        const qsizetype imAlten = qsizetype(std::floor((plan.y1 - letzte) / plan.zeilenabstand + 0.1)) + 1;
        const PdfRechteck blatt = seitenRahmen(seite);
        const QList<std::pair<FPDF_PAGEOBJECT, PdfRechteck>> andere = andereObjekte(seite, eigene);
        // The page's lower margin: as deep as its upper one, or as deep as
        // the lowest thing already drawn.
        const auto dahinter = [&](const PdfRechteck& b) {
            return b.links <= alt.links + 0.5 && b.rechts >= alt.rechts - 0.5 && b.unten <= alt.unten + 0.5 &&
                   b.oben >= alt.oben - 0.5;
        };
        double oberstes = -std::numeric_limits<double>::infinity();
        double unterstes = alt.unten;
        for (const auto& [o, b] : andere) {
            if (pd().FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_TEXT)
                oberstes = std::max(oberstes, b.oben);
            if (!dahinter(b))
                unterstes = std::min(unterstes, b.unten);
        }
        oberstes = std::max(oberstes, alt.oben);
        const double rand = std::min(unterstes, blatt.unten + std::max(0.0, blatt.oben - oberstes));
        int ohnePlatz = 0;
        for (qsizetype k = imAlten; k < plan.neueZeilen.size(); ++k) {
            const double grund = plan.y1 - double(k) * plan.zeilenabstand;
            const PdfRechteck bereich{links, grund - unterlaenge, plan.rmax, alt.unten};
            bool frei = bereich.unten >= rand - 0.01;
            for (const auto& [o, b] : andere) {
                if (!frei)
                    break;
                if (!b.schneidet(bereich.erweitert(-0.01)))
                    continue;
                // What lies behind the whole old paragraph (a box, a tinted
                // background) stays behind the new one as long as it holds
                // it.
                frei = dahinter(b) && b.links <= bereich.links + 0.5 && b.rechts >= bereich.rechts - 0.5 &&
                       b.unten <= bereich.unten + 0.5;
            }
            if (!frei)
                ohnePlatz = int(plan.neueZeilen.size() - k);
            if (!frei)
                break;
        }
        plan.pruefung.zeilenOhnePlatz = ohnePlatz;
    }
    plan.passt = !plan.pruefung.zuBreit && plan.pruefung.zeilenOhnePlatz == 0;
    plan.pruefung.passt = plan.passt;
    return plan;
}

}  // namespace

std::optional<QString> _absatzErsetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                       const PdfPunkt& ursprung, SchriftCache& cache, EngineArena& arena,
                                       const Silbentrennung* trennung) {
    SeitenSuche suche(seite);
    return _absatzErsetzen(dokument, seite, aenderung, ursprung, cache, arena, trennung, suche);
}

std::optional<QString> _absatzErsetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                       const PdfPunkt& ursprung, SchriftCache& cache, EngineArena& arena,
                                       const Silbentrennung* trennung, SeitenSuche& suche) {
    const PdfiumBindungen& p = pd();
    const std::optional<AbsatzPlan> plan = absatzPlanen(dokument, seite, aenderung, ursprung, &cache, arena, trennung);
    if (!plan || !plan->passt)
        return std::nullopt;
    const FPDF_PAGEOBJECT bezug = plan->zeilen.first().first().objekt;
    const TextFarbe farbe = _textFarbe(aenderung, bezug);
    const double v = _sichtbareGroesse(bezug) * _groessenFaktor(aenderung, bezug);

    // The insertion place, then the old objects go. Objects removed in
    // front of the reference object move it forward in the list.
    QSet<FPDF_PAGEOBJECT> weg;
    for (const TextEintraege& z : plan->zeilen)
        for (const TextEintrag& e : z)
            weg.insert(e.objekt);
    // One walk up to the reference object counts both; a paragraph set one
    // glyph per object would cost the square if each were looked up alone.
    // Without the reference object the lines go first (the clamp below).
    int einfuegen = 0, davor = 0;
    const int anzahl = p.FPDFPage_CountObjects(seite);
    for (int i = 0; i < anzahl; ++i) {
        FPDF_PAGEOBJECT o = p.FPDFPage_GetObject(seite, i);
        if (o == bezug) {
            einfuegen = i;
            break;
        }
        if (weg.contains(o))
            ++davor;
    }
    for (FPDF_PAGEOBJECT o : std::as_const(weg))
        entfernen(seite, o);
    suche.veraendert(weg);
    einfuegen = std::clamp(einfuegen - davor, 0, p.FPDFPage_CountObjects(seite));

    // The new lines, in the old paragraph's place in the drawing order.
    const FS_MATRIX grund{plan->m.a, 0, 0, plan->m.d, 0, 0};
    auto setzenBei = [&](const QString& text, double x, double y) {
        EngineSeitenObjekt objekt = zeilenObjekt(dokument, plan->satz.schrift, plan->satz.groesse, text,
                                                 {grund.a, 0, 0, grund.d, float(x), float(y)}, farbe, arena);
        FPDF_PAGEOBJECT o = objekt.get();
        _objektEinfuegen(seite, o, einfuegen);
        objekt.loslassen();
        ++einfuegen;
    };
    // A line as one text, or word by word in a font without a space.
    auto zeileSetzen = [&](const QString& text, double x, double y) {
        const Gesetzt g = setzen(plan->satz, text, std::numeric_limits<double>::infinity());
        for (const auto& [stueck, dx] : g.stuecke)
            setzenBei(stueck, x + dx * grund.a, y);
        return g.breite * grund.a;
    };
    const TextAusrichtung ausrichtung = aenderung.ausrichtung.value_or(TextAusrichtung::links);
    for (qsizetype k = 0; k < plan->neueZeilen.size(); ++k) {
        const QString& t = plan->neueZeilen[k].text;
        if (t.isEmpty())
            continue;
        const double start = k == 0 ? plan->x1 : plan->xn;
        const double y = plan->y1 - double(k) * plan->zeilenabstand;
        double links = start, rechts = start;
        switch (ausrichtung) {
        case TextAusrichtung::links:
            rechts = start + zeileSetzen(t, start, y);
            break;
        case TextAusrichtung::zentriert:
            links = (plan->lmin + plan->rmax) / 2 - plan->breite(t) / 2;
            rechts = links + zeileSetzen(t, links, y);
            break;
        case TextAusrichtung::rechts:
            links = plan->rmax - plan->breite(t);
            rechts = links + zeileSetzen(t, links, y);
            break;
        case TextAusrichtung::block: {
            const QStringList w = woerter(t);
            if (plan->neueZeilen[k].absatzEnde || w.size() < 2) {
                rechts = start + zeileSetzen(t, start, y);
                break;
            }
            QList<double> breiten;
            for (const QString& wort : w)
                breiten << plan->breite(wort);
            const QList<double> xs = text_aenderung::blocksatzPositionen(breiten, start, plan->rmax);
            for (qsizetype i = 0; i < w.size(); ++i)
                setzenBei(w[i], xs[i], y);
            // The lines run across the justified width.
            rechts = plan->rmax;
            break;
        }
        }
        linienZiehen(seite, links, rechts, y, v, aenderung, farbe);
    }
    return plan->name;
}

std::optional<AbsatzPruefung> _absatzPruefen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                            const PdfPunkt& ursprung, const Silbentrennung* trennung,
                                            SchriftCache& cache) {
    EngineArena arena;
    const std::optional<AbsatzPlan> plan = absatzPlanen(dokument, seite, aenderung, ursprung, &cache, arena, trennung);
    if (!plan)
        return std::nullopt;
    return plan->pruefung;
}

QList<TextErgebnis> _aendernImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<TextAenderungPtr>>& aenderungen,
                                          Silbentrennung::Zeiger trennung, const SchriftDateien& dateien,
                                          bool inhaltBewahren) {
    const PdfiumBindungen& p = pd();
    EngineArena arena;
    SchriftCache cache(dateien);
    // An installed font goes into the file as the part the new texts need:
    // one changed line must not carry a whole font file.
    QString alleZeichen;
    for (const QList<TextAenderungPtr>& l : aenderungen)
        for (const TextAenderungPtr& a : l)
            if (a)
                alleZeichen += _schreibText(a->neu);
    cache.teilmengeSetzen(alleZeichen);
    QList<TextErgebnis> ergebnis;
    for (auto it = aenderungen.cbegin(); it != aenderungen.cend(); ++it) {
        EngineSeite seite(dokument, it.key());
        if (!seite)
            continue;
        // The engine writes a page's content again naming each font by its
        // base name: two fonts of one name on a page would come back as one,
        // and text that was never touched would be drawn in the other's
        // glyphs. Their text is marked with its font's key, which the save
        // turns back into the right font. A page that keeps its own streams
        // only needs the new text's fonts told apart.
        const bool gleichnamig = _schriftNamenDoppelt(seite.get());
        // A new colour fills the line's untouched runs in place; such a page
        // is written wholly by the engine.
        const bool bewahren = inhaltBewahren && std::none_of(it.value().cbegin(), it.value().cend(), [](const TextAenderungPtr& a) {
            return a && a->farbe;
        });
        const PdfPunkt ursprung = engine_objekte::seitenUrsprung(seite.get());
        // New text in a font of the page keeps the codes its readers know.
        const SchriftKodierungen::Aktiv kodiert(cache.kodierungen(), dokument, seite.get());
        std::optional<BewahrteSeite> bewahrt;
        if (bewahren)
            bewahrt.emplace(seite.get());
        // One reading of the page's text serves its changes; closed before the page.
        std::optional<SeitenSuche> suche(seite.get());
        for (const TextAenderungPtr& a : it.value()) {
            if (!a)
                continue;
            cache.fehlendNehmen();
            // An edit within one line of a paragraph changes that line
            // alone: the other lines keep their words, kerns and breaks, and
            // lines the page set apart stay apart. The paragraph is set anew
            // only when the line has no room for its new text.
            std::optional<QString> name;
            if (a->absatzZeilen)
                if (const std::optional<TextAenderung> zeile = text_aenderung::zeilenAenderung(*a)) {
                    name = _textErsetzen(dokument, seite.get(), *zeile, ursprung, cache, arena, *suche, true);
                    if (!name)
                        cache.fehlendNehmen();
                }
            if (!name)
                name = a->absatzZeilen
                           ? _absatzErsetzen(dokument, seite.get(), *a, ursprung, cache, arena, trennung.get(), *suche)
                           : _textErsetzen(dokument, seite.get(), *a, ursprung, cache, arena, *suche);
            const QList<char32_t> fehlend = cache.fehlendNehmen();
            ergebnis.append({it.key(), name.value_or(TextErgebnis::nichtGefunden()), name ? fehlend : QList<char32_t>()});
        }
        suche.reset();
        const BewahrteSeite::Geschrieben geschrieben =
            bewahrt ? bewahrt->schreiben(dokument, it.key(), gleichnamig) : BewahrteSeite::Geschrieben::vonDerEngine;
        bewahrt.reset();
        if (geschrieben == BewahrteSeite::Geschrieben::ja)
            continue;
        if (gleichnamig)
            _gleichnamigeMarkieren(dokument, seite.get());
        _textSchnittVormerken(dokument, seite.get(), it.key());
        p.FPDFPage_GenerateContent(seite.get());
    }
    return ergebnis;
}

QFuture<QList<TextErgebnis>> textAenderungenInDokument(qint64 handle,
                                                       const QMap<int, QList<TextAenderungPtr>>& aenderungen,
                                                       bool inhaltBewahren) {
    const bool trennen = std::any_of(aenderungen.cbegin(), aenderungen.cend(), [](const QList<TextAenderungPtr>& l) {
        return std::any_of(l.cbegin(), l.cend(), [](const TextAenderungPtr& a) { return a && a->silbentrennung; });
    });
    std::optional<QString> muster;
    if (trennen) {
        try {
            muster = Silbentrennung::musterText().result();
        } catch (...) {
            return QtFuture::makeExceptionalFuture<QList<TextErgebnis>>(std::current_exception());
        }
    }
    return EngineArbeiter::instanz().mitDokument(handle, [aenderungen, muster, inhaltBewahren](FPDF_DOCUMENT dokument) {
        const Silbentrennung::Zeiger trennung = muster ? Silbentrennung::ausText(*muster) : nullptr;
        return _aendernImHintergrund(dokument, aenderungen, trennung, SchriftDateien::system(), inhaltBewahren);
    });
}

}  // namespace velmor::anmerkungen_schreiben
