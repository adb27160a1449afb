// Redaction in the page's content stream with the own reader and writer.
// untranslated: the reasons thrown here never reach the user; a page the
// filter cannot read goes the engine's way, and the user is told that.
#include "data/schwaerzen/inhalt_schwaerzen.h"

#include "data/pdf/inhalt_strom.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/pdf/pdf_objekte.h"
#include "data/schwaerzen/bild_proben.h"
#include "data/schwaerzen/linien_schneiden.h"
#include "data/schwaerzen/schwaerzen_reste.h"
#include "data/schwaerzen/standard_schriften.h"
#include "kern/fehler.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace velmor::inhalt_schwaerzen {

namespace {

using bild_proben::Abbildung;

// Raised where the content cannot be read; the page then goes another way.
class Unlesbar : public FormatFehler {
public:
    using FormatFehler::FormatFehler;
};

[[noreturn]] void unlesbar(const char* was) {
    throw Unlesbar(QStringLiteral("Inhalt nicht lesbar: {0}"), {QString::fromUtf8(was)});
}

// Forms inside forms, and the instructions read in all (forms used many
// times are read once per use).
constexpr int maxFormTiefe = 12;
constexpr qint64 maxAnweisungen = 1'000'000;
constexpr qint64 maxStrom = 64 * 1024 * 1024;

double zahl(const PdfWert& w) {
    const std::optional<double> z = w.zahl();
    if (!z || !std::isfinite(*z))
        unlesbar("Zahl");
    return *z;
}

Abbildung matrixAus(const QList<PdfWert>& o, qsizetype ab = 0) {
    if (ab < 0 || o.size() < ab + 6)
        unlesbar("Matrix");
    return {zahl(o[ab]), zahl(o[ab + 1]), zahl(o[ab + 2]), zahl(o[ab + 3]), zahl(o[ab + 4]), zahl(o[ab + 5])};
}


bool trifft(const PdfRechteck& r, const QList<PdfRechteck>& bereiche) {
    return std::any_of(bereiche.begin(), bereiche.end(), [&](const PdfRechteck& b) {
        return r.links <= b.rechts && r.rechts >= b.links && r.unten <= b.oben && r.oben >= b.unten;
    });
}

bool inEinem(const PdfRechteck& r, const QList<PdfRechteck>& bereiche) {
    return std::any_of(bereiche.begin(), bereiche.end(), [&](const PdfRechteck& b) {
        return r.links >= b.links && r.rechts <= b.rechts && r.unten >= b.unten && r.oben <= b.oben;
    });
}

// A filled shape that holds every area it meets is the ground the areas lie
// on; any other that meets one may carry content there.
bool fuellungVerbirgtEtwas(const PdfRechteck& r, const QList<PdfRechteck>& bereiche) {
    for (const PdfRechteck& b : bereiche)
        if (r.links <= b.rechts && r.rechts >= b.links && r.unten <= b.oben && r.oben >= b.unten &&
            !(b.links >= r.links && b.rechts <= r.rechts && b.unten >= r.unten && b.oben <= r.oben))
            return true;
    return false;
}

PdfRechteck huelle(const Abbildung& m, double x0, double y0, double x1, double y1) {
    const PdfPunkt p[4] = {m.abbilden(x0, y0), m.abbilden(x1, y0), m.abbilden(x0, y1), m.abbilden(x1, y1)};
    return PdfRechteck::ausPunkten(QList<PdfPunkt>{p[0], p[1], p[2], p[3]});
}

// ---- Fonts -----------------------------------------------------------------------------------

// What the pass needs of a font: the advance of each code in text space
// (thousandths already applied), whether codes take one byte or two, and
// the vertical extent of its glyphs.
struct Schrift {
    // False when the advances are not known (a standard font without
    // widths, a CMap other than Identity-H): the pass then knows only that
    // no byte advances more than maxBreite, and cuts nothing of it.
    bool bekannt = true;
    double maxBreite = 2.0;
    bool zweiByte = false;
    std::vector<double> einfach;  // 256 advances of a simple font
    QHash<int, double> cid;
    struct Spanne {
        int von, bis;
        double breite;
    };
    std::vector<Spanne> spannen;
    double vorgabe = 0;
    double oben = 0.8, unten = -0.2;
    // A Type 3 font, and the number of its object (-1 when it stands in
    // the resources themselves).
    bool typ3 = false;
    qint64 nummer = -1;
    // The font as the resources write it (GlyphBoxen); whether it carries
    // its glyphs (an embedded program or Type 3 procedures), so that every
    // reader draws the same; and the box its glyphs keep within as the font
    // declares it (text space at size 1), where it declares one.
    QByteArray schluessel;
    bool eigeneGlyphen = false;
    std::optional<PdfRechteck> schriftBox;

    double breite(int code) const {
        if (!zweiByte)
            return einfach[size_t(code & 0xFF)];
        if (const auto it = cid.constFind(code); it != cid.constEnd())
            return *it;
        for (const Spanne& s : spannen)
            if (code >= s.von && code <= s.bis)
                return s.breite;
        return vorgabe;
    }
};

std::shared_ptr<const Schrift> unbekannteSchrift() {
    auto u = std::make_shared<Schrift>();
    u->bekannt = false;
    u->oben = 1.2;
    u->unten = -0.5;
    return u;
}

class Leser {
public:
    explicit Leser(const PdfObjekte& o) : o(o) {}
    const PdfObjekte& o;

    std::shared_ptr<const PdfDict> dict(const PdfWert* w) const { return w ? o.dict(*w) : nullptr; }
    std::optional<double> zahlVon(const PdfDict& d, const char* s) const {
        const PdfWert* w = d.wert(s);
        return w ? o.zahl(*w) : std::nullopt;
    }
    // The decoded data of a stream object; unreadable for another filter.
    QByteArray strom(const PdfWert& verweis) const {
        const std::optional<PdfVerweis> v = verweis.verweis();
        if (!v || !o.istStrom(v->nummer))
            unlesbar("Strom");
        std::optional<QByteArray> d = o.stromDaten(v->nummer, maxStrom);
        if (!d)
            unlesbar("Strom-Filter");
        return *d;
    }
    // The raw data of a stream object, as they stand in the file.
    QByteArray rohStrom(qint64 nummer) const {
        const auto bereich = o.stromBereich(nummer);
        const std::optional<PdfWert> w = o.objekt(nummer);
        if (!bereich || !w || !w->dict())
            unlesbar("Strom");
        qsizetype laenge = bereich->second - bereich->first;
        const std::optional<double> l = zahlVon(*w->dict(), "/Length");
        if (l && *l >= 0 && *l <= double(laenge))
            laenge = qsizetype(*l);
        return o.text().mid(bereich->first, laenge);
    }

    std::shared_ptr<const Schrift> schrift(const PdfWert& wert);

private:
    void hoeheLesen(const PdfDict* beschreibung, const PdfDict& schrift, double skala, Schrift& s) const;
    void boxLesen(const PdfDict* beschreibung, const PdfDict& schrift, double x, double y, Schrift& s) const;
    QHash<qint64, std::shared_ptr<const Schrift>> _schriften;
};

void Leser::hoeheLesen(const PdfDict* beschreibung, const PdfDict& schrift, double skala, Schrift& s) const {
    double oben = 0, unten = 0;
    if (beschreibung) {
        oben = zahlVon(*beschreibung, "/Ascent").value_or(0);
        unten = zahlVon(*beschreibung, "/Descent").value_or(0);
    }
    if (oben <= unten) {
        const PdfWert* box = beschreibung && beschreibung->wert("/FontBBox") ? beschreibung->wert("/FontBBox")
                                                                             : schrift.wert("/FontBBox");
        const auto l = box ? o.array(*box) : nullptr;
        if (l && l->size() == 4) {
            unten = o.zahl((*l)[1]).value_or(0);
            oben = o.zahl((*l)[3]).value_or(0);
        }
    }
    if (oben > unten && std::isfinite(oben) && std::isfinite(unten)) {
        s.oben = oben * skala;
        s.unten = unten * skala;
    }
}

void Leser::boxLesen(const PdfDict* beschreibung, const PdfDict& schrift, double x, double y, Schrift& s) const {
    if (beschreibung)
        for (const char* datei : {"/FontFile", "/FontFile2", "/FontFile3"})
            s.eigeneGlyphen = s.eigeneGlyphen || beschreibung->enthaelt(datei);
    const PdfWert* box = beschreibung && beschreibung->wert("/FontBBox") ? beschreibung->wert("/FontBBox")
                                                                         : schrift.wert("/FontBBox");
    const auto l = box ? o.array(*box) : nullptr;
    if (!l || l->size() != 4)
        return;
    double z[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> w = o.zahl((*l)[i]);
        if (!w || !std::isfinite(*w))
            return;
        z[i] = *w * (i % 2 ? y : x);
    }
    const PdfRechteck r{std::min(z[0], z[2]), std::min(z[1], z[3]), std::max(z[0], z[2]), std::max(z[1], z[3])};
    if (r.rechts > r.links && r.oben > r.unten)
        s.schriftBox = r;
}

std::shared_ptr<const Schrift> Leser::schrift(const PdfWert& wert) {
    const std::optional<PdfVerweis> v = wert.verweis();
    if (v)
        if (const auto it = _schriften.constFind(v->nummer); it != _schriften.constEnd())
            return *it;
    const std::shared_ptr<const PdfDict> d = o.dict(wert);
    if (!d)
        unlesbar("Schrift");
    auto s = std::make_shared<Schrift>();
    s->nummer = v ? v->nummer : -1;
    s->schluessel = pdf_objekte::pdfWertText(wert);
    const PdfWert* art = d->wert("/Subtype");
    if (art && art->istName("/Type0")) {
        const PdfWert* kodierung = d->wert("/Encoding");
        if (!kodierung || !kodierung->istName("/Identity-H"))
            s->bekannt = false;
        const auto nachfahren = d->wert("/DescendantFonts") ? o.array(*d->wert("/DescendantFonts")) : nullptr;
        const std::shared_ptr<const PdfDict> cid = nachfahren && !nachfahren->isEmpty() ? o.dict(nachfahren->first())
                                                                                        : nullptr;
        if (!cid)
            unlesbar("CID-Schrift");
        s->zweiByte = true;
        s->vorgabe = zahlVon(*cid, "/DW").value_or(1000) / 1000.0;
        if (const PdfWert* w = cid->wert("/W"))
            if (const auto l = o.array(*w)) {
                for (qsizetype i = 0; i + 1 < l->size();) {
                    const std::optional<double> erster = o.zahl((*l)[i]);
                    if (!erster)
                        unlesbar("Breiten");
                    if (const auto folge = o.array((*l)[i + 1])) {
                        int code = int(*erster);
                        for (const PdfWert& x : *folge) {
                            if (s->cid.size() > 200'000)
                                unlesbar("Breiten");
                            s->cid.insert(code++, o.zahl(x).value_or(0) / 1000.0);
                        }
                        i += 2;
                    } else if (i + 2 < l->size()) {
                        const std::optional<double> letzter = o.zahl((*l)[i + 1]);
                        const std::optional<double> b = o.zahl((*l)[i + 2]);
                        if (!letzter || !b || s->spannen.size() > 100'000)
                            unlesbar("Breiten");
                        s->spannen.push_back({int(*erster), int(*letzter), *b / 1000.0});
                        i += 3;
                    } else {
                        break;
                    }
                }
            }
        hoeheLesen(dict(cid->wert("/FontDescriptor")).get(), *cid, 0.001, *s);
        boxLesen(dict(cid->wert("/FontDescriptor")).get(), *cid, 0.001, 0.001, *s);
    } else {
        const bool typ3 = art && art->istName("/Type3");
        s->typ3 = typ3;
        double skala = 0.001, hoeheSkala = 0.001;
        if (typ3) {
            const auto fm = d->wert("/FontMatrix") ? o.array(*d->wert("/FontMatrix")) : nullptr;
            if (!fm || fm->size() != 6)
                unlesbar("Schriftmatrix");
            const Abbildung m = matrixAus(*fm);
            if (std::abs(m.b) > 1e-9 || std::abs(m.c) > 1e-9 || !(std::abs(m.a) > 0) || !(std::abs(m.d) > 0))
                unlesbar("Schriftmatrix");
            skala = m.a;
            hoeheSkala = m.d;
        }
        s->einfach.assign(256, -1);
        const std::shared_ptr<const PdfDict> beschreibung = dict(d->wert("/FontDescriptor"));
        const double fehlend = beschreibung ? zahlVon(*beschreibung, "/MissingWidth").value_or(0) * skala : 0;
        const auto breiten = d->wert("/Widths") ? o.array(*d->wert("/Widths")) : nullptr;
        if (breiten) {
            const int erster = int(zahlVon(*d, "/FirstChar").value_or(0));
            for (qsizetype i = 0; i < breiten->size(); ++i)
                if (erster + i >= 0 && erster + i < 256)
                    s->einfach[size_t(erster + i)] = o.zahl((*breiten)[i]).value_or(0) * skala;
            for (double& b : s->einfach)
                if (b < 0)
                    b = fehlend;
        } else {
            // Of the standard fonts only the fixed-pitch family has one
            // advance for every code; the others need their metrics.
            QByteArray basis = d->wert("/BaseFont") && d->wert("/BaseFont")->name() ? d->wert("/BaseFont")->name()->name
                                                                                      : QByteArray();
            if (basis.size() > 8 && basis[7] == '+')
                basis = "/" + basis.mid(8);
            // A standard font without widths has the standard advances.
            QHash<int, QByteArray> unterschiede;
            QByteArray kodierung;
            if (const PdfWert* k = d->wert("/Encoding")) {
                const std::optional<PdfWert> kw = o.aufloesen(*k);
                if (kw && kw->name()) {
                    kodierung = kw->name()->name;
                } else if (const auto kd = kw ? kw->dict() : nullptr) {
                    if (const PdfWert* b = kd->wert("/BaseEncoding"); b && b->name())
                        kodierung = b->name()->name;
                    if (const auto diff = kd->wert("/Differences") ? o.array(*kd->wert("/Differences")) : nullptr) {
                        int code = 0;
                        for (const PdfWert& x : *diff) {
                            if (const std::optional<double> z = x.zahl())
                                code = int(*z);
                            else if (x.name())
                                unterschiede.insert(code++, x.name()->name);
                        }
                    }
                }
            }
            const std::optional<std::array<int, 256>> standard =
                typ3 ? std::nullopt : standard_schriften::breiten(QByteArrayView(basis).sliced(basis.isEmpty() ? 0 : 1),
                                                                  kodierung, unterschiede);
            for (int c = 0; c < 256; ++c)
                s->einfach[size_t(c)] = standard && (*standard)[size_t(c)] >= 0
                                            ? (*standard)[size_t(c)] / 1000.0
                                            : std::numeric_limits<double>::quiet_NaN();
            if (!standard) {
                s->bekannt = false;
                const PdfWert* box = beschreibung && beschreibung->wert("/FontBBox") ? beschreibung->wert("/FontBBox")
                                                                                     : d->wert("/FontBBox");
                const auto l = box ? o.array(*box) : nullptr;
                if (l && l->size() == 4)
                    s->maxBreite = std::max(s->maxBreite, std::abs(o.zahl((*l)[2]).value_or(0) -
                                                                   o.zahl((*l)[0]).value_or(0)) * skala);
            }
        }
        hoeheLesen(beschreibung.get(), *d, hoeheSkala, *s);
        boxLesen(beschreibung.get(), *d, skala, hoeheSkala, *s);
        s->eigeneGlyphen = s->eigeneGlyphen || typ3;
    }
    if (!s->bekannt) {
        s->oben = std::max(s->oben, 1.2);
        s->unten = std::min(s->unten, -0.5);
    }
    if (v)
        _schriften.insert(v->nummer, s);
    return s;
}

// ---- State -----------------------------------------------------------------------------------

struct Zustand {
    Abbildung ctm;
    double tc = 0, tw = 0, th = 1, tl = 0, tfs = 0, ts = 0;
    int tr = 0;
    std::shared_ptr<const Schrift> schrift;
    // Width, cap, join, miter limit and dash of strokes.
    linien_schneiden::Strich strich;
    // The pattern set as fill or stroke colour: the index of its patch
    // candidate, -1 for none.
    int fuellMuster = -1, strichMuster = -1;
};

// The page's copy of a Type 3 font in which glyphs under an area are
// shown by codes that draw nothing and advance by the same entry of
// /Widths. An offset in their place would not do: the engine rounds a
// Type 3 advance to whole thousandths of text space, pdftoppm takes it as
// written, so the glyphs after the gap would move in one of them.
struct Typ3Kopie {
    qint64 nummer = -1;  // the copy's object, once a blank code is taken
    int erster = 0;
    QList<double> breiten;  // /Widths from `erster` on, resolved
    double skala = 0.001;
    std::shared_ptr<const PdfDict> procs;  // none: no blank code can be added
    std::vector<int> frei;  // codes that extend the widths' range, in order
    // Advance as written and drawing of each blank glyph → its code.
    QMap<std::pair<double, QByteArray>, int> leere;
    // The blank drawing for each code asked for; none: it cannot be told.
    QHash<int, std::optional<QByteArray>> zeichnungen;
    QHash<int, QByteArray> namen;  // code → glyph name, from /Differences
    bool alleNamen = true;  // every code shown has its name in /Differences
    QSet<int> gezeigt;  // codes the kept text shows through the copy
};

// What a redaction made beside the content: new objects of the file.
struct Ausgabe {
    // What the glyphs draw, as far as known, and the glyphs near an area
    // whose drawing is not.
    GlyphBoxen glyphen;
    QMap<QByteArray, GlyphAnfrage> anfragen;
    qint64 naechste = 0;
    QMap<qint64, QByteArray> objekte;
    int geaendert = 0;
    int verblieben = 0;
    qint64 anweisungen = 0;
    std::map<qint64, Typ3Kopie> kopien;  // by the font's object

    qint64 neu(const PdfDict& dict, const QByteArray& daten) {
        PdfDict d = dict;
        d.setzen("/Length", PdfWert(daten.size()));
        const qint64 n = naechste++;
        objekte.insert(n, pdf_objekte::pdfWertText(PdfWert(std::move(d))) + "\nstream\n" + daten + "\nendstream");
        return n;
    }
};

// A change of the written content made once the whole stream is read.
struct Flicken {
    qsizetype pos = 0, laenge = 0;
    QByteArray text;
    bool noetig = false;
    // A pattern colour, neutralised when nothing kept paints with it.
    bool muster = false;
};

PdfDict ohneFilter(const PdfDict& d) {
    PdfDict aus;
    for (const auto& [k, w] : d)
        if (k != "/Filter" && k != "/DecodeParms" && k != "/Length" && k != "/DL" && k != "/F" && k != "/DP" &&
            k != "/L")
            aus.setzen(k, w);
    return aus;
}

// ---- The filter of one content stream --------------------------------------------------------

class Filter {
public:
    Filter(Leser& leser, const QList<PdfRechteck>& bereiche, Ausgabe& ausgabe, int tiefe)
        : _l(leser), _bereiche(bereiche), _aus(ausgabe), _tiefe(tiefe) {}

    // The stream filtered; `ressourcen` grows by the objects it names anew.
    // `geaendert` tells whether anything but the copy came out.
    QByteArray filtern(QByteArrayView inhalt, PdfDict& ressourcen, const Zustand& anfang, bool& geaendert);
    int offeneQ() const { return int(_stapel.size()); }

private:
    void _text(const InhaltsAnweisung& a, QByteArrayView inhalt);
    void _zeigen(const PdfZeichenkette& s, PdfListe& teile, bool& entfernt, double& luecke);
    void _pfad(const InhaltsAnweisung& a, QByteArrayView inhalt);
    void _xobjekt(const InhaltsAnweisung& a, QByteArrayView inhalt, PdfDict& ressourcen);
    void _bild(const InhaltsAnweisung& a, QByteArrayView inhalt, const PdfDict& ressourcen);
    std::optional<QByteArray> _bildSchwaerzen(const PdfDict& dict, const QByteArray& roh, const PdfDict& ressourcen,
                                              const Abbildung& einheit, bool eingebettet, int& pixel);
    int _komponenten(const PdfWert* farbraum, const PdfDict& ressourcen, QList<int>& schwarz) const;
    QByteArray _neuerName(PdfDict& ressourcen, const char* art, qint64 nummer);
    void _kopieren(const InhaltsAnweisung& a, QByteArrayView inhalt) { _o.append(inhalt.sliced(a.start, a.ende - a.start)); }
    // Whether the object with these bounds was dealt with whole: copied
    // when it misses every area, left out when it lies under one.
    bool _ganz(const PdfRechteck& g, const InhaltsAnweisung& a, QByteArrayView inhalt);
    void _ersatztextFort();
    void _musterBenutzt(bool fuellen, bool strich);
    void _strichMuster(const PdfWert& feld, const PdfWert& phase);
    std::optional<int> _leerCode(const Schrift& f, int code);
    bool _glyphDarunter(const Schrift& f, int code, const Abbildung& m, double breite);
    std::optional<QByteArray> _leereZeichnung(const Typ3Kopie& k, int code);
    void _typ3Umlenken(PdfDict& ressourcen);

    Leser& _l;
    const QList<PdfRechteck>& _bereiche;
    Ausgabe& _aus;
    int _tiefe;
    QByteArray _o;
    Zustand _z;
    std::vector<Zustand> _stapel;
    Abbildung _tm, _tlm;
    // How far the text position may stand right of _tm, in text space,
    // after glyphs of unknown advance.
    double _spiel = 0;
    // The glyphs of the open text object shown in a mode that adds them to
    // the clip (4 to 7), and how many of them the output still shows
    // (a blank Type 3 glyph in place of one counts as gone).
    int _klippGlyphen = 0;
    int _klippBehalten = 0;
    // Glyphs the show being filtered keeps as they were.
    int _behalten = 0;
    bool _geaendert = false;
    // The path being built: where its first instruction was written, its
    // bounds on the page, whether it has a clip or curves.
    qsizetype _pfadStart = -1;
    PdfRechteck _pfadGrenzen;
    bool _pfadClip = false;
    bool _pfadKurve = false;
    PdfPunkt _aktuell;
    // The path in user space, for a stroke that is cut.
    QList<linien_schneiden::Teilpfad> _teilpfade;
    // Marked content: the flicken index of each open sequence that carries
    // a replacement text, else -1.
    std::vector<int> _markiert;
    std::vector<Flicken> _flicken;
    QHash<qint64, bool> _muster;  // flicken index → used by a kept paint
    // Type 3 fonts (by object) whose glyphs were blanked in this content,
    // and the codes each Type 3 font shows here.
    QSet<qint64> _leerSchriften;
    QHash<qint64, QSet<int>> _typ3Gezeigt;
};

std::optional<int> Filter::_leerCode(const Schrift& f, int code) {
    if (!f.typ3 || f.nummer < 0)
        return std::nullopt;
    auto it = _aus.kopien.find(f.nummer);
    if (it == _aus.kopien.end()) {
        Typ3Kopie k;
        const std::shared_ptr<const PdfDict> d = _l.o.dict(PdfWert(PdfVerweis{f.nummer}));
        const auto breiten = d && d->wert("/Widths") ? _l.o.array(*d->wert("/Widths")) : nullptr;
        const auto fm = d && d->wert("/FontMatrix") ? _l.o.array(*d->wert("/FontMatrix")) : nullptr;
        const std::optional<double> erster = d ? _l.zahlVon(*d, "/FirstChar") : std::nullopt;
        const std::optional<double> letzter = d ? _l.zahlVon(*d, "/LastChar") : std::nullopt;
        const std::shared_ptr<const PdfDict> kodierung = d ? _l.dict(d->wert("/Encoding")) : nullptr;
        const std::shared_ptr<const PdfDict> procs = d ? _l.dict(d->wert("/CharProcs")) : nullptr;
        // A font that maps codes to text itself would read the blank codes
        // as whatever it says of them.
        if (breiten && fm && !fm->isEmpty() && erster && letzter && kodierung && procs && !d->enthaelt("/ToUnicode") &&
            *erster >= 0 && *letzter <= 255 && *letzter - *erster + 1 == double(breiten->size())) {
            k.erster = int(*erster);
            k.skala = _l.o.zahl(fm->first()).value_or(0);
            for (const PdfWert& w : *breiten)
                k.breiten.append(_l.o.zahl(w).value_or(std::numeric_limits<double>::quiet_NaN()));
            if (const auto diff = kodierung->wert("/Differences") ? _l.o.array(*kodierung->wert("/Differences"))
                                                                   : nullptr) {
                int c = 0;
                for (const PdfWert& x : *diff) {
                    if (const std::optional<double> z = _l.o.zahl(x))
                        c = int(*z);
                    else if (x.name() && c >= 0 && c < 256)
                        k.namen.insert(c++, x.name()->name);
                }
            }
            k.procs = procs;
            // Codes right beside the range, so that /Widths grows without
            // a gap; not the space, which word spacing would widen.
            for (int c = int(*letzter) + 1; c < 256 && c != 32 && !k.namen.contains(c); ++c)
                k.frei.push_back(c);
            for (int c = int(*erster) - 1; c >= 0 && c != 32 && !k.namen.contains(c); --c)
                k.frei.push_back(c);
        }
        it = _aus.kopien.emplace(f.nummer, std::move(k)).first;
    }
    Typ3Kopie& k = it->second;
    if (!k.procs || code < k.erster || code - k.erster >= k.breiten.size() || !k.namen.contains(code))
        return std::nullopt;
    const double w = k.breiten[code - k.erster];
    // An advance that the engine rounds to nothing is taken from the
    // glyph's own drawing instead.
    if (!std::isfinite(w) || !(std::abs(w * k.skala * 1000) >= 0.5))
        return std::nullopt;
    if (!k.zeichnungen.contains(code))
        k.zeichnungen.insert(code, _leereZeichnung(k, code));
    const std::optional<QByteArray> zeichnung = k.zeichnungen.value(code);
    if (!zeichnung)
        return std::nullopt;
    if (const auto l = k.leere.constFind({w, *zeichnung}); l != k.leere.constEnd())
        return *l;
    if (k.frei.empty())
        return std::nullopt;
    if (k.nummer < 0)
        k.nummer = _aus.naechste++;
    const int c = k.frei.front();
    k.frei.erase(k.frei.begin());
    k.leere.insert({w, *zeichnung}, c);
    return c;
}

// What a blank glyph draws in place of the glyph of `code`; none when that
// cannot be told. The engine draws a glyph that is one image mask from a
// picture it snaps to the heights of glyphs drawn before in the font, and
// learns such heights from every one whose mask is inked in its first and
// last row. A blank stands for such a glyph by a mask of the same height
// and place, inked in one dot of those rows and one glyph unit wide, so
// that it draws nothing to be seen (under the cover, too) but teaches the
// same heights; for any other glyph it draws nothing.
std::optional<QByteArray> Filter::_leereZeichnung(const Typ3Kopie& k, int code) {
    const QByteArray leer = "0 0 d0";
    const PdfWert* proc = k.procs->wert(k.namen.value(code));
    if (!proc)
        return leer;
    QByteArray daten;
    try {
        daten = _l.strom(*proc);
    } catch (const Unlesbar&) {
        return std::nullopt;
    }
    InhaltsLeser leser(daten);
    InhaltsAnweisung a;
    Abbildung m;
    std::vector<Abbildung> stapel;
    bool einfarbig = false;
    std::optional<QByteArray> bild;
    try {
        while (leser.naechste(a)) {
            if (a.op == "d0" || a.op == "d1") {
                einfarbig = a.op == "d1";
            } else if (a.op == "q") {
                if (stapel.size() > 64)
                    return std::nullopt;
                stapel.push_back(m);
            } else if (a.op == "Q") {
                if (!stapel.empty()) {
                    m = stapel.back();
                    stapel.pop_back();
                }
            } else if (a.op == "cm") {
                m = matrixAus(a.operanden, a.operanden.size() - 6).dann(m);
            } else if (a.op == "BI" && !bild) {
                const PdfDict& d = a.bild;
                const PdfWert* maske = d.wert("/IM") ? d.wert("/IM") : d.wert("/ImageMask");
                if (!maske || !maske->wahrheitswert().value_or(false))
                    return einfarbig ? std::nullopt : std::optional<QByteArray>(leer);
                const PdfWert* bw = d.wert("/W") ? d.wert("/W") : d.wert("/Width");
                const PdfWert* bh = d.wert("/H") ? d.wert("/H") : d.wert("/Height");
                const std::optional<double> breite = bw ? bw->zahl() : std::nullopt;
                const std::optional<double> hoehe = bh ? bh->zahl() : std::nullopt;
                if (d.enthaelt("/F") || d.enthaelt("/Filter") || !breite || !hoehe || *breite < 1 || *hoehe < 1 ||
                    *breite > 65536 || *hoehe > 65536 || std::abs(m.b) > 0 || std::abs(m.c) > 0)
                    return std::nullopt;
                const PdfWert* dw = d.wert("/D") ? d.wert("/D") : d.wert("/Decode");
                const auto dl = dw ? dw->liste() : nullptr;
                const bool eins = dl && !dl->isEmpty() && dl->first().zahl().value_or(0) == 1;
                const qsizetype zeile = (qsizetype(*breite) + 7) / 8;
                const qsizetype h = qsizetype(*hoehe);
                if (a.datenEnde - a.datenStart < zeile * h)
                    return std::nullopt;
                const auto getintet = [&](qsizetype r) {
                    for (qsizetype x = 0; x < qsizetype(*breite); ++x) {
                        const bool bit = (uchar(daten[a.datenStart + r * zeile + x / 8]) >> (7 - x % 8)) & 1;
                        if (bit == eins)
                            return true;
                    }
                    return false;
                };
                if (!getintet(0) || !getintet(h - 1)) {
                    bild = leer;
                    continue;
                }
                QByteArray punkte(8 * 128 / 8, '\0');
                punkte[0] = char(0x80);
                punkte[punkte.size() - 1] = char(0x80);
                const double a1 = m.a < 0 ? -1 : 1;
                bild = "0 0 0 0 0 0 d1 q " + pdf_objekte::_zahlText(a1) + " 0 0 " + pdf_objekte::_zahlText(m.d) + " " +
                       pdf_objekte::_zahlText(m.e) + " " + pdf_objekte::_zahlText(m.f) +
                       " cm BI /W 8 /H 128 /IM true /BPC 1 /D [1 0] ID " + punkte + " EI Q";
            } else if (a.op == "Do") {
                return std::nullopt;
            } else if (!QByteArrayList{"w", "J", "j", "M", "d", "i", "ri", "gs", "g", "G", "rg", "RG", "k", "K", "cs",
                                       "CS", "sc", "SC", "scn", "SCN"}
                            .contains(a.op)) {
                // Anything else drawn: the glyph is no sole picture.
                return leer;
            }
        }
    } catch (const FormatFehler&) {
        return std::nullopt;
    }
    return bild.value_or(leer);
}

void Filter::_typ3Umlenken(PdfDict& ressourcen) {
    if (_leerSchriften.isEmpty())
        return;
    const std::shared_ptr<const PdfDict> schriften = _l.dict(ressourcen.wert("/Font"));
    if (!schriften)
        unlesbar("Schriften");
    PdfDict neu = *schriften;
    for (const auto& [name, wert] : *schriften) {
        const std::optional<PdfVerweis> v = wert.verweis();
        if (v && _leerSchriften.contains(v->nummer))
            neu.setzen(name, PdfVerweis{_aus.kopien.at(v->nummer).nummer});
    }
    ressourcen.setzen("/Font", PdfWert(std::move(neu)));
    for (const qint64 n : _leerSchriften)
        _aus.kopien.at(n).gezeigt.unite(_typ3Gezeigt.value(n));
}

void Filter::_musterBenutzt(bool fuellen, bool strich) {
    if (fuellen && _z.fuellMuster >= 0)
        _muster[_z.fuellMuster] = true;
    if (strich && _z.strichMuster >= 0)
        _muster[_z.strichMuster] = true;
}

bool Filter::_ganz(const PdfRechteck& g, const InhaltsAnweisung& a, QByteArrayView inhalt) {
    if (!trifft(g, _bereiche)) {
        _kopieren(a, inhalt);
        return true;
    }
    if (inEinem(g, _bereiche)) {
        _geaendert = true;
        ++_aus.geaendert;
        return true;
    }
    return false;
}

void Filter::_strichMuster(const PdfWert& feld, const PdfWert& phase) {
    const std::shared_ptr<const PdfListe> f = _l.o.array(feld);
    if (!f)
        unlesbar("Strichmuster");
    QList<double> muster;
    for (const PdfWert& w : *f) {
        const std::optional<double> z = _l.o.zahl(w);
        if (!z || !std::isfinite(*z) || muster.size() > 1000)
            unlesbar("Strichmuster");
        muster.append(*z);
    }
    const std::optional<double> p = _l.o.zahl(phase);
    if (!p || !std::isfinite(*p))
        unlesbar("Strichmuster");
    _z.strich.muster = muster;
    _z.strich.phase = *p;
}

// Whether the glyph of `code`, shown through `m` (text space to the page)
// with the advance `breite` (at size 1), meets an area: by the box of its
// drawing where that is known, else by its advance and the font's ascent
// and descent. A stroked glyph reaches further by the stroke's half width
// (at a miter join by as much as the miter limit lets it).
bool Filter::_glyphDarunter(const Schrift& f, int code, const Abbildung& m, double breite) {
    double rand = 0;
    if (_z.tr == 1 || _z.tr == 2 || _z.tr == 5 || _z.tr == 6) {
        const Abbildung& c = _z.ctm;
        const double massstab = std::sqrt(c.a * c.a + c.b * c.b + c.c * c.c + c.d * c.d);
        const double gehrung = _z.strich.ecke == 0 ? std::max(1.0, _z.strich.gehrung) : 1.0;
        // A line of width 0 draws the thinnest line the device can: a
        // pixel, taken at 72 dpi.
        rand = std::max(_z.strich.breite * massstab, 1.0) / 2 * gehrung;
    }
    const auto trifft = [&](const PdfRechteck& g) {
        return std::any_of(_bereiche.begin(), _bereiche.end(), [&](const PdfRechteck& b) {
            const PdfRechteck gross{b.links - rand, b.unten - rand, b.rechts + rand, b.oben + rand};
            return bild_proben::boxTrifft(m, g.links * _z.tfs * _z.th, g.unten * _z.tfs + _z.ts,
                                          g.rechts * _z.tfs * _z.th, g.oben * _z.tfs + _z.ts, gross);
        });
    };
    const PdfRechteck grob{0, f.unten, breite, f.oben};
    // Text that draws nothing (a recognised text layer) is found where a
    // reader selects it: by its advance and the font's height.
    const bool sichtbar = _z.tr != 3 && _z.tr != 7;
    if (sichtbar && f.eigeneGlyphen && !f.schluessel.isEmpty()) {
        if (const auto boxen = _aus.glyphen.constFind(f.schluessel); boxen != _aus.glyphen.constEnd())
            if (const auto g = boxen->constFind(code); g != boxen->constEnd())
                return trifft(*g);
        // A glyph may reach past its advance and the font's ascent and
        // descent, within the box the font declares for all of them and a
        // margin: near an area, its own box is asked for.
        PdfRechteck nah{std::min(-0.5, grob.links), std::min(-0.5, grob.unten), std::max(breite, 0.0) + 0.5,
                        std::max(1.2, grob.oben)};
        if (f.schriftBox)
            nah = {std::min(nah.links, f.schriftBox->links), std::min(nah.unten, f.schriftBox->unten),
                   std::max(nah.rechts, f.schriftBox->rechts), std::max(nah.oben, f.schriftBox->oben)};
        if (trifft(nah)) {
            GlyphAnfrage& anfrage = _aus.anfragen[f.schluessel];
            if (anfrage.schrift.isEmpty()) {
                anfrage.schrift = f.schluessel;
                anfrage.zweiByte = f.zweiByte;
            }
            anfrage.codes.insert(code);
        }
    }
    return trifft(grob);
}

void Filter::_ersatztextFort() {
    for (int i : _markiert)
        if (i >= 0)
            _flicken[size_t(i)].noetig = true;
}

void Filter::_zeigen(const PdfZeichenkette& s, PdfListe& teile, bool& entfernt, double& luecke) {
    const Schrift& f = *_z.schrift;
    const QByteArray& b = s.bytes;
    const int schritt = f.zweiByte && f.bekannt ? 2 : 1;
    if (schritt == 2 && b.size() % 2)
        unlesbar("ungerade Zeichenkette");
    QByteArray behalten;
    const auto abschliessen = [&] {
        if (!behalten.isEmpty()) {
            if (luecke != 0) {
                teile.append(PdfWert(luecke));
                luecke = 0;
            }
            teile.append(PdfZeichenkette{behalten});
            behalten.clear();
        }
    };
    const double skala = _z.tfs * _z.th;
    QSet<int>* typ3 = f.typ3 && f.nummer >= 0 ? &_typ3Gezeigt[f.nummer] : nullptr;
    for (qsizetype i = 0; i + schritt <= b.size(); i += schritt) {
        const int code = schritt == 2 ? (uchar(b[i]) << 8) | uchar(b[i + 1]) : uchar(b[i]);
        const Abbildung m = _tm.dann(_z.ctm);
        const double y0 = f.unten * _z.tfs + _z.ts, y1 = f.oben * _z.tfs + _z.ts;
        const bool bekannt = f.bekannt && std::isfinite(f.breite(code));
        if (!bekannt || _spiel > 0) {
            // Where the glyph stands is known only within a range: nothing
            // of it may meet an area, else the page goes another way.
            const double w = bekannt ? f.breite(code) : f.maxBreite;
            const double wortAbstand = f.bekannt ? (!f.zweiByte && code == 32 ? _z.tw : 0) : _z.tw;
            const double lo = (_z.tc + std::min(0.0, wortAbstand)) * _z.th + std::min(0.0, w * skala);
            const double hi = (_z.tc + std::max(0.0, wortAbstand)) * _z.th + std::max(0.0, w * skala);
            const double exakt = (w * _z.tfs + _z.tc + wortAbstand) * _z.th;
            if (trifft(huelle(m, std::min({0.0, lo, exakt}), y0, std::max({0.0, hi, exakt}) + _spiel, y1), _bereiche))
                unlesbar("Text ohne bekannte Breiten unter der Fläche");
            behalten.append(b.constData() + i, schritt);
            ++_behalten;
            if (typ3)
                typ3->insert(code);
            const double vor = bekannt ? exakt : lo;
            _spiel += bekannt ? 0 : hi - lo;
            _tm = Abbildung{1, 0, 0, 1, vor, 0}.dann(_tm);
            continue;
        }
        const double w0 = f.breite(code);
        const double tx = (w0 * _z.tfs + _z.tc + (!f.zweiByte && code == 32 ? _z.tw : 0)) * _z.th;
        // A glyph whose box meets an area goes whole: a part of it beside
        // the area would still show what it was.
        const bool darunter = _glyphDarunter(f, code, m, w0);
        if (darunter) {
            entfernt = true;
            // A Type 3 glyph becomes a blank one of the same advance.
            if (const std::optional<int> leer = code != 32 || _z.tw == 0 ? _leerCode(f, code) : std::nullopt) {
                behalten.append(char(*leer));
                _leerSchriften.insert(f.nummer);
                _tm = Abbildung{1, 0, 0, 1, tx, 0}.dann(_tm);
                continue;
            }
            abschliessen();
            // The gap in thousandths of text space, as a text array counts.
            if (skala == 0) {
                if (tx != 0)
                    unlesbar("Schriftgröße 0");
            } else {
                luecke -= tx * 1000 / skala;
            }
        } else {
            behalten.append(b.constData() + i, schritt);
            ++_behalten;
            if (typ3)
                typ3->insert(code);
        }
        _tm = Abbildung{1, 0, 0, 1, tx, 0}.dann(_tm);
    }
    abschliessen();
}

void Filter::_text(const InhaltsAnweisung& a, QByteArrayView inhalt) {
    const QByteArray& op = a.op;
    if (!_z.schrift)
        _z.schrift = unbekannteSchrift();
    QByteArray vorspann;
    PdfListe quelle;
    if (op == "TJ") {
        const auto l = a.operanden.isEmpty() ? nullptr : a.operanden.last().liste();
        if (!l)
            unlesbar("TJ");
        quelle = *l;
    } else {
        if (a.operanden.isEmpty() || !a.operanden.last().zeichenkette())
            unlesbar("Tj");
        quelle.append(a.operanden.last());
        if (op == "\"") {
            if (a.operanden.size() < 3)
                unlesbar("\"");
            _z.tw = zahl(a.operanden[a.operanden.size() - 3]);
            _z.tc = zahl(a.operanden[a.operanden.size() - 2]);
            vorspann = inhalt_strom::wertText(a.operanden[a.operanden.size() - 3]) + " Tw " +
                       inhalt_strom::wertText(a.operanden[a.operanden.size() - 2]) + " Tc ";
        }
        if (op == "'" || op == "\"") {
            _tlm = Abbildung{1, 0, 0, 1, 0, -_z.tl}.dann(_tlm);
            _tm = _tlm;
            _spiel = 0;
            vorspann += "T* ";
        }
    }
    PdfListe teile;
    bool entfernt = false;
    double luecke = 0;
    _behalten = 0;
    const bool klippt = _z.tr >= 4 && _z.tr <= 7;
    for (const PdfWert& w : quelle) {
        if (const PdfZeichenkette* s = w.zeichenkette()) {
            const qsizetype schritt = _z.schrift->zweiByte && _z.schrift->bekannt ? 2 : 1;
            if (klippt)
                _klippGlyphen += int(s->bytes.size() / schritt);
            _zeigen(*s, teile, entfernt, luecke);
        } else if (const std::optional<double> n = w.zahl()) {
            if (!std::isfinite(*n))
                unlesbar("TJ");
            _tm = Abbildung{1, 0, 0, 1, -*n / 1000 * _z.tfs * _z.th, 0}.dann(_tm);
            luecke += *n;
        }
    }
    if (klippt)
        _klippBehalten += _behalten;
    const bool sichtbar = _z.tr != 3 && _z.tr != 7;
    if (!entfernt) {
        _kopieren(a, inhalt);
        if (sichtbar)
            _musterBenutzt(_z.tr == 0 || _z.tr == 2 || _z.tr == 4 || _z.tr == 6,
                           _z.tr == 1 || _z.tr == 2 || _z.tr == 5 || _z.tr == 6);
        return;
    }
    // What follows the last glyph kept moves the text position as before.
    if (luecke != 0)
        teile.append(PdfWert(luecke));
    _geaendert = true;
    ++_aus.geaendert;
    _ersatztextFort();
    bool etwasBleibt = false;
    for (const PdfWert& w : teile)
        etwasBleibt = etwasBleibt || w.zeichenkette();
    if (etwasBleibt && sichtbar)
        _musterBenutzt(_z.tr == 0 || _z.tr == 2 || _z.tr == 4 || _z.tr == 6,
                       _z.tr == 1 || _z.tr == 2 || _z.tr == 5 || _z.tr == 6);
    _o.append(vorspann);
    _o.append(inhalt_strom::wertText(PdfWert(teile)));
    _o.append(" TJ");
}

void Filter::_pfad(const InhaltsAnweisung& a, QByteArrayView inhalt) {
    const QByteArray& op = a.op;
    const auto punkt = [&](double x, double y) {
        const PdfPunkt p = _z.ctm.abbilden(x, y);
        _pfadGrenzen = _pfadGrenzen.vereint(PdfRechteck{p.x, p.y, p.x, p.y});
    };
    const bool bau = op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "h" || op == "re";
    if (bau) {
        if (_pfadStart < 0) {
            _pfadStart = _o.size();
            constexpr double inf = std::numeric_limits<double>::infinity();
            _pfadGrenzen = {inf, inf, -inf, -inf};
            _pfadClip = false;
            _pfadKurve = false;
            _teilpfade.clear();
        }
        const QList<PdfWert>& o = a.operanden;
        // A segment after a closed subpath begins a new one where that began.
        const auto weiter = [&]() -> linien_schneiden::Teilpfad& {
            if (_teilpfade.isEmpty() || _teilpfade.last().geschlossen)
                _teilpfade.append({_aktuell, {}, false});
            return _teilpfade.last();
        };
        if (op == "re") {
            if (o.size() < 4)
                unlesbar("re");
            const double x = zahl(o[o.size() - 4]), y = zahl(o[o.size() - 3]), w = zahl(o[o.size() - 2]),
                         h = zahl(o[o.size() - 1]);
            punkt(x, y);
            punkt(x + w, y);
            punkt(x, y + h);
            punkt(x + w, y + h);
            _teilpfade.append({{x, y}, {{false, {}, {}, {x + w, y}}, {false, {}, {}, {x + w, y + h}},
                                        {false, {}, {}, {x, y + h}}}, true});
            _aktuell = {x, y};
        } else if (op == "h") {
            if (!_teilpfade.isEmpty() && !_teilpfade.last().geschlossen) {
                _teilpfade.last().geschlossen = true;
                _aktuell = _teilpfade.last().start;
            }
        } else {
            const qsizetype n = op == "c" ? 6 : (op == "v" || op == "y") ? 4 : 2;
            if (o.size() < n)
                unlesbar("Pfad");
            QList<PdfPunkt> p;
            for (qsizetype i = o.size() - n; i < o.size(); i += 2) {
                punkt(zahl(o[i]), zahl(o[i + 1]));
                p.append({zahl(o[i]), zahl(o[i + 1])});
            }
            if (op == "v")
                punkt(_aktuell.x, _aktuell.y);
            _pfadKurve = _pfadKurve || op == "c" || op == "v" || op == "y";
            if (op == "m")
                _teilpfade.append({p[0], {}, false});
            else if (op == "l")
                weiter().abschnitte.append({false, {}, {}, p[0]});
            else if (op == "c")
                weiter().abschnitte.append({true, p[0], p[1], p[2]});
            else if (op == "v")
                weiter().abschnitte.append({true, _aktuell, p[0], p[1]});
            else
                weiter().abschnitte.append({true, p[0], p[1], p[1]});
            _aktuell = p.last();
        }
        _kopieren(a, inhalt);
        return;
    }
    if (op == "W" || op == "W*") {
        _pfadClip = true;
        _kopieren(a, inhalt);
        return;
    }
    // A painting operator ends the path.
    const qsizetype start = _pfadStart;
    _pfadStart = -1;
    const bool strich = op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" || op == "b*";
    const bool fuellen = op != "S" && op != "s" && op != "n";
    if (op == "n" || start < 0) {
        _kopieren(a, inhalt);
        return;
    }
    PdfRechteck g = _pfadGrenzen;
    if (strich) {
        // Caps and miter joins reach past the line by up to half its
        // width times the miter limit.
        const double s = std::sqrt(std::abs(_z.ctm.det()));
        g = g.erweitert(std::max(_z.strich.breite * s, 1.0) / 2 * std::max(_z.strich.gehrung, 1.5));
    }
    if (!trifft(g, _bereiche)) {
        _kopieren(a, inhalt);
        _musterBenutzt(fuellen, strich);
        return;
    }
    if (strich && !fuellen && !_pfadClip) {
        // A stroke is cut to what it draws beside the areas.
        if (op == "s" && !_teilpfade.isEmpty())
            _teilpfade.last().geschlossen = true;
        const linien_schneiden::Ergebnis e = linien_schneiden::schneiden(_teilpfade, _z.ctm, _z.strich, _bereiche);
        if (e.verblieben)
            ++_aus.verblieben;
        switch (e.art) {
        case linien_schneiden::Schnitt::daneben:
            _kopieren(a, inhalt);
            _musterBenutzt(false, true);
            return;
        case linien_schneiden::Schnitt::entfernt:
        case linien_schneiden::Schnitt::geschnitten:
            _o.truncate(start);
            _o.append(e.inhalt);
            if (e.art == linien_schneiden::Schnitt::geschnitten)
                _musterBenutzt(false, true);
            _geaendert = true;
            ++_aus.geaendert;
            return;
        case linien_schneiden::Schnitt::unschneidbar:
            ++_aus.verblieben;
            _kopieren(a, inhalt);
            _musterBenutzt(false, true);
            return;
        }
    }
    if (!_pfadClip && inEinem(g, _bereiche)) {
        // Wholly under an area: the path goes.
        _o.truncate(start);
        _geaendert = true;
        ++_aus.geaendert;
        return;
    }
    // A filled shape that may carry content under the area, and a curve
    // drawn across its edge (a signature drawn by hand looks like this),
    // stay under the cover: the user hears of them.
    if ((fuellen && fuellungVerbirgtEtwas(_pfadGrenzen, _bereiche)) || (strich && _pfadKurve))
        ++_aus.verblieben;
    _kopieren(a, inhalt);
    _musterBenutzt(fuellen, strich);
}

int Filter::_komponenten(const PdfWert* farbraum, const PdfDict& ressourcen, QList<int>& schwarz) const {
    schwarz.clear();
    if (!farbraum)
        unlesbar("Farbraum");
    std::optional<PdfWert> f = _l.o.aufloesen(*farbraum);
    for (int schritt = 0; f && f->name() && schritt < 2; ++schritt) {
        const QByteArray& n = f->name()->name;
        if (n == "/DeviceGray" || n == "/G" || n == "/CalGray")
            return 1;
        if (n == "/DeviceRGB" || n == "/RGB")
            return 3;
        if (n == "/DeviceCMYK" || n == "/CMYK") {
            schwarz = {0, 0, 0, 255};
            return 4;
        }
        const std::shared_ptr<const PdfDict> raeume = _l.dict(ressourcen.wert("/ColorSpace"));
        const PdfWert* benannt = raeume ? raeume->wert(n) : nullptr;
        if (!benannt)
            unlesbar("Farbraum");
        f = _l.o.aufloesen(*benannt);
    }
    const auto l = f ? f->liste() : nullptr;
    if (!l || l->isEmpty() || !l->first().name())
        unlesbar("Farbraum");
    const QByteArray& art = l->first().name()->name;
    if (art == "/Indexed" || art == "/I" || art == "/Separation")
        return 1;
    if (art == "/CalGray")
        return 1;
    if (art == "/CalRGB" || art == "/Lab")
        return 3;
    if (art == "/DeviceN") {
        const auto namen = l->size() > 1 ? _l.o.array((*l)[1]) : nullptr;
        if (!namen || namen->isEmpty())
            unlesbar("Farbraum");
        return int(namen->size());
    }
    if (art == "/ICCBased" && l->size() > 1) {
        const std::shared_ptr<const PdfDict> d = _l.o.dict((*l)[1]);
        const std::optional<double> n = d ? _l.zahlVon(*d, "/N") : std::nullopt;
        if (!n || (*n != 1 && *n != 3 && *n != 4))
            unlesbar("ICC");
        if (*n == 4)
            schwarz = {0, 0, 0, 255};
        return int(*n);
    }
    unlesbar("Farbraum");
}

std::optional<QByteArray> Filter::_bildSchwaerzen(const PdfDict& dict, const QByteArray& roh, const PdfDict& ressourcen,
                                                  const Abbildung& einheit, bool eingebettet, int& pixel) {
    const PdfWert* maske = dict.wert(eingebettet ? "/IM" : "/ImageMask");
    if (!maske && eingebettet)
        maske = dict.wert("/ImageMask");
    const bool istMaske = maske && maske->wahrheitswert().value_or(false);
    QList<int> schwarz;
    int n = 1;
    if (!istMaske) {
        const PdfWert* raum = dict.wert("/ColorSpace");
        if (!raum && eingebettet)
            raum = dict.wert("/CS");
        n = _komponenten(raum, ressourcen, schwarz);
    }
    bild_proben::Proben p = bild_proben::lesen(dict, roh, n);
    if (!schwarz.isEmpty())
        schwarz.last() = (1 << std::min(p.bits, 16)) - 1;
    pixel = bild_proben::schwaerzen(p, einheit, _bereiche, schwarz);
    if (pixel == 0)
        return std::nullopt;
    return bild_proben::packen(p);
}

QByteArray Filter::_neuerName(PdfDict& ressourcen, const char* art, qint64 nummer) {
    const std::shared_ptr<const PdfDict> alt = _l.dict(ressourcen.wert(art));
    PdfDict neu = alt ? *alt : PdfDict{};
    QByteArray name;
    for (int i = 1;; ++i) {
        name = "/VRs" + QByteArray::number(i);
        if (!neu.enthaelt(name))
            break;
    }
    neu.setzen(name, PdfVerweis{nummer});
    ressourcen.setzen(art, PdfWert(std::move(neu)));
    return name;
}

void Filter::_xobjekt(const InhaltsAnweisung& a, QByteArrayView inhalt, PdfDict& ressourcen) {
    if (a.operanden.isEmpty() || !a.operanden.last().name())
        unlesbar("Do");
    const std::shared_ptr<const PdfDict> xobjekte = _l.dict(ressourcen.wert("/XObject"));
    const PdfWert* ziel = xobjekte ? xobjekte->wert(a.operanden.last().name()->name) : nullptr;
    const std::optional<PdfVerweis> v = ziel ? ziel->verweis() : std::nullopt;
    const std::shared_ptr<const PdfDict> d = ziel ? _l.o.dict(*ziel) : nullptr;
    if (!d || !v) {
        // Nothing drawn: nothing to cut.
        _kopieren(a, inhalt);
        return;
    }
    const PdfWert* art = d->wert("/Subtype");
    if (art && art->istName("/Image")) {
        if (_ganz(huelle(_z.ctm, 0, 0, 1, 1), a, inhalt))
            return;
        int pixel = 0;
        const std::optional<QByteArray> neu = _bildSchwaerzen(*d, _l.rohStrom(v->nummer), ressourcen, _z.ctm, false, pixel);
        if (!neu) {
            _kopieren(a, inhalt);
            return;
        }
        PdfDict nd = ohneFilter(*d);
        nd.setzen("/Filter", PdfNameWert{"/FlateDecode"});
        if (d->wert("/Filter") && (d->wert("/Filter")->istName("/DCTDecode") ||
                                   (d->wert("/Filter")->liste() && !d->wert("/Filter")->liste()->isEmpty() &&
                                    d->wert("/Filter")->liste()->last().istName("/DCTDecode"))))
            nd.setzen("/BitsPerComponent", PdfWert(8));
        // A soft mask holds the shape of what was under the area as well.
        for (const char* m : {"/SMask", "/Mask"}) {
            const PdfWert* mw = d->wert(m);
            const std::optional<PdfVerweis> mv = mw ? mw->verweis() : std::nullopt;
            const std::shared_ptr<const PdfDict> md = mv ? _l.o.dict(*mw) : nullptr;
            if (!md)
                continue;
            int mp = 0;
            const std::optional<QByteArray> mneu =
                _bildSchwaerzen(*md, _l.rohStrom(mv->nummer), ressourcen, _z.ctm, false, mp);
            if (mneu) {
                PdfDict mdn = ohneFilter(*md);
                mdn.setzen("/Filter", PdfNameWert{"/FlateDecode"});
                if (!mdn.enthaelt("/BitsPerComponent") && !md->enthaelt("/ImageMask"))
                    mdn.setzen("/BitsPerComponent", PdfWert(8));
                nd.setzen(m, PdfVerweis{_aus.neu(mdn, *mneu)});
            }
        }
        const qint64 nummer = _aus.neu(nd, *neu);
        const QByteArray name = _neuerName(ressourcen, "/XObject", nummer);
        _o.append(name + " Do");
        _geaendert = true;
        ++_aus.geaendert;
        return;
    }
    if (!art || !art->istName("/Form")) {
        _kopieren(a, inhalt);
        return;
    }
    Abbildung fm;
    if (const PdfWert* m = d->wert("/Matrix"))
        if (const auto l = _l.o.array(*m); l && l->size() == 6)
            fm = matrixAus(*l);
    const Abbildung ctm = fm.dann(_z.ctm);
    const auto box = d->wert("/BBox") ? _l.o.array(*d->wert("/BBox")) : nullptr;
    PdfRechteck g{-1e9, -1e9, 1e9, 1e9};
    if (box && box->size() == 4) {
        const double x0 = _l.o.zahl((*box)[0]).value_or(0), y0 = _l.o.zahl((*box)[1]).value_or(0),
                     x1 = _l.o.zahl((*box)[2]).value_or(0), y1 = _l.o.zahl((*box)[3]).value_or(0);
        g = huelle(ctm, x0, y0, x1, y1);
    }
    if (_ganz(g, a, inhalt))
        return;
    if (_tiefe >= maxFormTiefe)
        unlesbar("Formen zu tief");
    const std::shared_ptr<const PdfDict> eigene = _l.dict(d->wert("/Resources"));
    PdfDict formRessourcen = eigene ? *eigene : ressourcen;
    const QByteArray daten = _l.strom(*ziel);
    Zustand z = _z;
    z.ctm = ctm;
    Filter innen(_l, _bereiche, _aus, _tiefe + 1);
    bool innenGeaendert = false;
    QByteArray neu = innen.filtern(daten, formRessourcen, z, innenGeaendert);
    if (!innenGeaendert) {
        _kopieren(a, inhalt);
        return;
    }
    for (int i = 0; i < innen.offeneQ(); ++i)
        neu += "\nQ";
    PdfDict nd = ohneFilter(*d);
    nd.setzen("/Filter", PdfNameWert{"/FlateDecode"});
    // Only what the new content draws: the entries it no longer names (a
    // form or image that was cut and drawn anew under another name, a font
    // only text under the area used) would keep the old objects in the
    // file through this form.
    nd.setzen("/Resources",
              PdfWert(schwaerzen_reste::ressourcenBeschnitten(_l.o, formRessourcen, schwaerzen_reste::inhaltsNamen(neu))));
    const qint64 nummer = _aus.neu(nd, qCompress(neu, 6).mid(4));
    const QByteArray name = _neuerName(ressourcen, "/XObject", nummer);
    _o.append(name + " Do");
    _geaendert = true;
}

void Filter::_bild(const InhaltsAnweisung& a, QByteArrayView inhalt, const PdfDict& ressourcen) {
    if (_ganz(huelle(_z.ctm, 0, 0, 1, 1), a, inhalt))
        return;
    int pixel = 0;
    const QByteArray roh(inhalt.data() + a.datenStart, a.datenEnde - a.datenStart);
    const std::optional<QByteArray> neu = _bildSchwaerzen(a.bild, roh, ressourcen, _z.ctm, true, pixel);
    if (!neu) {
        _kopieren(a, inhalt);
        return;
    }
    PdfDict d = ohneFilter(a.bild);
    d.setzen("/F", PdfListe{PdfNameWert{"/AHx"}, PdfNameWert{"/Fl"}});
    QByteArray text = "BI";
    for (const auto& [k, w] : d)
        text += " " + k + " " + inhalt_strom::wertText(w);
    text += " ID\n" + neu->toHex() + ">\nEI";
    _o.append(text);
    _geaendert = true;
    ++_aus.geaendert;
}

QByteArray Filter::filtern(QByteArrayView inhalt, PdfDict& ressourcen, const Zustand& anfang, bool& geaendert) {
    _z = anfang;
    InhaltsLeser leser(inhalt);
    InhaltsAnweisung a;
    qsizetype kopiertBis = 0;
    while (leser.naechste(a)) {
        if (++_aus.anweisungen > maxAnweisungen)
            unlesbar("zu viele Anweisungen");
        // Whitespace and comments between instructions stay as they were.
        _o.append(inhalt.sliced(kopiertBis, a.start - kopiertBis));
        kopiertBis = a.ende;
        const QByteArray& op = a.op;
        const QList<PdfWert>& o = a.operanden;
        if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            _text(a, inhalt);
            continue;
        }
        if (op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "h" || op == "re" || op == "W" ||
            op == "W*" || op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" ||
            op == "b" || op == "b*" || op == "n") {
            _pfad(a, inhalt);
            continue;
        }
        if (op == "Do") {
            _xobjekt(a, inhalt, ressourcen);
            continue;
        }
        if (op == "BI") {
            _bild(a, inhalt, ressourcen);
            continue;
        }
        if (op == "BDC" || op == "BMC") {
            const qsizetype pos = _o.size();
            _kopieren(a, inhalt);
            int index = -1;
            if (op == "BDC" && o.size() >= 2) {
                std::shared_ptr<const PdfDict> eigenschaften = o.last().dict();
                if (!eigenschaften && o.last().name()) {
                    const std::shared_ptr<const PdfDict> listen = _l.dict(ressourcen.wert("/Properties"));
                    eigenschaften = listen ? _l.dict(listen->wert(o.last().name()->name)) : nullptr;
                }
                if (eigenschaften && (eigenschaften->enthaelt("/ActualText") || eigenschaften->enthaelt("/Alt") ||
                                      eigenschaften->enthaelt("/E"))) {
                    const QByteArray marke = o[o.size() - 2].name() ? o[o.size() - 2].name()->name : "/Span";
                    _flicken.push_back({pos, _o.size() - pos, marke + " BMC", false});
                    index = int(_flicken.size()) - 1;
                }
            }
            _markiert.push_back(index);
            continue;
        }
        if (op == "EMC") {
            if (!_markiert.empty())
                _markiert.pop_back();
            _kopieren(a, inhalt);
            continue;
        }
        _kopieren(a, inhalt);
        if (op == "q") {
            if (_stapel.size() > 4096)
                unlesbar("zu viele q");
            _stapel.push_back(_z);
        } else if (op == "Q") {
            if (!_stapel.empty()) {
                _z = _stapel.back();
                _stapel.pop_back();
            }
        } else if (op == "cm") {
            _z.ctm = matrixAus(o, o.size() - 6).dann(_z.ctm);
        } else if (op == "w" && !o.isEmpty()) {
            _z.strich.breite = std::abs(zahl(o.last()));
        } else if (op == "J" && !o.isEmpty()) {
            _z.strich.kappe = int(zahl(o.last()));
        } else if (op == "j" && !o.isEmpty()) {
            _z.strich.ecke = int(zahl(o.last()));
        } else if (op == "M" && !o.isEmpty()) {
            _z.strich.gehrung = zahl(o.last());
        } else if (op == "d" && o.size() >= 2) {
            _strichMuster(o[o.size() - 2], o.last());
        } else if (op == "gs" && !o.isEmpty() && o.last().name()) {
            const std::shared_ptr<const PdfDict> zustaende = _l.dict(ressourcen.wert("/ExtGState"));
            if (const std::shared_ptr<const PdfDict> gs = zustaende ? _l.dict(zustaende->wert(o.last().name()->name))
                                                                    : nullptr) {
                if (const std::optional<double> b = _l.zahlVon(*gs, "/LW"))
                    _z.strich.breite = std::abs(*b);
                if (const std::optional<double> k = _l.zahlVon(*gs, "/LC"))
                    _z.strich.kappe = int(*k);
                if (const std::optional<double> e = _l.zahlVon(*gs, "/LJ"))
                    _z.strich.ecke = int(*e);
                if (const std::optional<double> m = _l.zahlVon(*gs, "/ML"))
                    _z.strich.gehrung = *m;
                if (const auto d = gs->wert("/D") ? _l.o.array(*gs->wert("/D")) : nullptr; d && d->size() == 2)
                    _strichMuster((*d)[0], (*d)[1]);
            }
        } else if (op == "BT") {
            _tm = _tlm = Abbildung{};
            _spiel = 0;
            _klippGlyphen = _klippBehalten = 0;
        } else if (op == "ET") {
            // A text object whose clipping glyphs all went would clip to
            // nothing; readers take one that shows none as no clip at all,
            // and would draw what it hid: the clip becomes an empty one.
            if (_klippGlyphen > 0 && _klippBehalten == 0)
                _o.append(" 0 0 0 0 re W n");
            _klippGlyphen = _klippBehalten = 0;
        } else if (op == "Tm") {
            _tm = _tlm = matrixAus(o, o.size() - 6);
            _spiel = 0;
        } else if (op == "Td" || op == "TD") {
            if (o.size() < 2)
                unlesbar("Td");
            const double tx = zahl(o[o.size() - 2]), ty = zahl(o[o.size() - 1]);
            if (op == "TD")
                _z.tl = -ty;
            _tlm = Abbildung{1, 0, 0, 1, tx, ty}.dann(_tlm);
            _tm = _tlm;
            _spiel = 0;
        } else if (op == "T*") {
            _tlm = Abbildung{1, 0, 0, 1, 0, -_z.tl}.dann(_tlm);
            _tm = _tlm;
            _spiel = 0;
        } else if (op == "Tc" && !o.isEmpty()) {
            _z.tc = zahl(o.last());
        } else if (op == "Tw" && !o.isEmpty()) {
            _z.tw = zahl(o.last());
        } else if (op == "Tz" && !o.isEmpty()) {
            _z.th = zahl(o.last()) / 100;
        } else if (op == "TL" && !o.isEmpty()) {
            _z.tl = zahl(o.last());
        } else if (op == "Ts" && !o.isEmpty()) {
            _z.ts = zahl(o.last());
        } else if (op == "Tr" && !o.isEmpty()) {
            _z.tr = int(zahl(o.last()));
        } else if (op == "Tf") {
            if (o.size() < 2 || !o[o.size() - 2].name())
                unlesbar("Tf");
            const std::shared_ptr<const PdfDict> schriften = _l.dict(ressourcen.wert("/Font"));
            const PdfWert* s = schriften ? schriften->wert(o[o.size() - 2].name()->name) : nullptr;
            // A font that is missing is drawn with some other one: its
            // advances are not known.
            _z.schrift = s ? _l.schrift(*s) : unbekannteSchrift();
            _z.tfs = zahl(o.last());
        } else if ((op == "scn" || op == "SCN") && !o.isEmpty() && o.last().name()) {
            // A pattern as colour: set aside, and neutralised at the end
            // when nothing kept paints with it.
            const qsizetype ende = _o.size();
            const qsizetype start = ende - (a.ende - a.start);
            _flicken.push_back({start, ende - start, op == "scn" ? "0 g" : "0 G", false, true});
            (op == "scn" ? _z.fuellMuster : _z.strichMuster) = int(_flicken.size()) - 1;
        } else if (op == "cs" || op == "sc" || op == "g" || op == "rg" || op == "k" || op == "scn") {
            _z.fuellMuster = -1;
        } else if (op == "CS" || op == "SC" || op == "G" || op == "RG" || op == "K" || op == "SCN") {
            _z.strichMuster = -1;
        }
    }
    _o.append(inhalt.sliced(kopiertBis));
    _typ3Umlenken(ressourcen);
    if (_geaendert) {
        for (size_t i = 0; i < _flicken.size(); ++i)
            if (_flicken[i].muster && !_muster.value(qint64(i)))
                _flicken[i].noetig = true;
        // Applied from the back, so that earlier positions stay valid.
        std::vector<Flicken> f = _flicken;
        std::sort(f.begin(), f.end(), [](const Flicken& x, const Flicken& y) { return x.pos > y.pos; });
        for (const Flicken& x : f)
            if (x.noetig)
                _o.replace(x.pos, x.laenge, x.text);
    }
    geaendert = _geaendert;
    return _o;
}

// The page's copies of Type 3 fonts: the blank codes join /Widths and
// /Encoding, and /CharProcs keeps the glyphs the kept text still shows and
// the blank one, so that a glyph only the text under an area used stays
// out of the copy.
void typ3KopienSchreiben(const PdfObjekte& o, Ausgabe& aus) {
    for (const auto& [schrift, k] : aus.kopien) {
        if (k.nummer < 0)
            continue;
        for (const int c : k.gezeigt)
            if (std::find(k.leere.cbegin(), k.leere.cend(), c) != k.leere.cend())
                unlesbar("Typ-3-Code doppelt");
        // Each drawing of a blank glyph under a name that reads as a space.
        QMap<QByteArray, QByteArray> leerNamen;
        int variante = 0;
        for (auto it = k.leere.cbegin(); it != k.leere.cend(); ++it) {
            if (leerNamen.contains(it.key().second))
                continue;
            QByteArray name = "/space";
            while (k.procs->enthaelt(name) || std::find(leerNamen.cbegin(), leerNamen.cend(), name) != leerNamen.cend())
                name = "/space.vr" + QByteArray::number(++variante);
            leerNamen.insert(it.key().second, name);
        }
        const std::shared_ptr<const PdfDict> alt = o.dict(PdfWert(PdfVerweis{schrift}));
        const PdfWert* kodierungWert = alt ? alt->wert("/Encoding") : nullptr;
        const PdfWert* procsWert = alt ? alt->wert("/CharProcs") : nullptr;
        const std::shared_ptr<const PdfDict> kodierung = kodierungWert ? o.dict(*kodierungWert) : nullptr;
        const std::shared_ptr<const PdfDict> procs = procsWert ? o.dict(*procsWert) : nullptr;
        if (!kodierung || !procs)
            unlesbar("Typ-3-Schrift");
        int erster = k.erster, letzter = k.erster + int(k.breiten.size()) - 1;
        QMap<int, double> leerBreite;
        QMap<int, QByteArray> leerName;
        for (auto it = k.leere.cbegin(); it != k.leere.cend(); ++it) {
            leerBreite.insert(it.value(), it.key().first);
            leerName.insert(it.value(), leerNamen.value(it.key().second));
            erster = std::min(erster, it.value());
            letzter = std::max(letzter, it.value());
        }
        PdfListe breiten;
        for (int c = erster; c <= letzter; ++c)
            breiten.append(PdfWert(leerBreite.contains(c) ? leerBreite.value(c) : k.breiten[c - k.erster]));
        PdfListe unterschiede;
        if (const PdfWert* d = kodierung->wert("/Differences"))
            if (const auto l = o.array(*d))
                unterschiede = *l;
        for (auto it = leerBreite.cbegin(); it != leerBreite.cend(); ++it)
            unterschiede << PdfWert(it.key()) << PdfWert(PdfNameWert{leerName.value(it.key())});
        PdfDict neueKodierung = *kodierung;
        neueKodierung.setzen("/Differences", PdfWert(unterschiede));
        // The names of the codes still shown; all of them when a code
        // takes its name from elsewhere than /Differences.
        bool alle = kodierung->enthaelt("/BaseEncoding");
        QSet<QByteArray> genutzt;
        for (const int c : k.gezeigt) {
            alle = alle || !k.namen.contains(c);
            genutzt.insert(k.namen.value(c));
        }
        PdfDict neueProcs;
        for (const auto& [name, wert] : *procs)
            if (alle || genutzt.contains(name))
                neueProcs.setzen(name, wert);
        for (auto it = leerNamen.cbegin(); it != leerNamen.cend(); ++it)
            neueProcs.setzen(it.value(), PdfVerweis{aus.neu(PdfDict{}, it.key())});
        PdfDict neu = *alt;
        neu.setzen("/FirstChar", PdfWert(erster));
        neu.setzen("/LastChar", PdfWert(letzter));
        neu.setzen("/Widths", PdfWert(breiten));
        neu.setzen("/Encoding", PdfWert(neueKodierung));
        neu.setzen("/CharProcs", PdfWert(neueProcs));
        aus.objekte.insert(k.nummer, pdf_objekte::pdfWertText(PdfWert(std::move(neu))));
    }
}

}  // namespace

std::optional<Ergebnis> seiteSchwaerzen(const QByteArray& datei, const QList<PdfRechteck>& bereiche,
                                        const GlyphBoxen& glyphen) {
    try {
        const PdfObjekte o = PdfObjekte::text(datei);
        const QList<qint64> seiten = o.seitenNummern();
        if (seiten.size() != 1)
            return std::nullopt;
        const qint64 seite = seiten.first();
        const std::optional<PdfWert> seitenWert = o.objekt(seite);
        const std::shared_ptr<const PdfDict> seitenDict = seitenWert ? seitenWert->dict() : nullptr;
        if (!seitenDict)
            return std::nullopt;
        Leser leser(o);
        QByteArray inhalt;
        if (const PdfWert* c = seitenDict->wert("/Contents")) {
            if (const auto l = o.array(*c)) {
                for (const PdfWert& teil : *l) {
                    inhalt += leser.strom(teil);
                    inhalt += '\n';
                    if (inhalt.size() > maxStrom)
                        return std::nullopt;
                }
            } else {
                inhalt = leser.strom(*c);
            }
        }
        const std::shared_ptr<const PdfDict> r = leser.dict(seitenDict->wert("/Resources"));
        PdfDict ressourcen = r ? *r : PdfDict{};
        Ausgabe ausgabe;
        ausgabe.glyphen = glyphen;
        const QList<qint64> nummern = o.objektNummern();
        ausgabe.naechste = nummern.isEmpty() ? 1 : nummern.last() + 1;
        Filter filter(leser, bereiche, ausgabe, 0);
        bool geaendert = false;
        QByteArray neu = "q\n" + filter.filtern(inhalt, ressourcen, Zustand{}, geaendert);
        for (int i = 0; i < filter.offeneQ(); ++i)
            neu += "\nQ";
        neu += "\nQ\nq 0 g";
        for (const PdfRechteck& b : bereiche)
            neu += " " + pdf_objekte::_zahlText(b.links) + " " + pdf_objekte::_zahlText(b.unten) + " " +
                   pdf_objekte::_zahlText(b.rechts - b.links) + " " + pdf_objekte::_zahlText(b.oben - b.unten) +
                   " re";
        neu += " f Q\n";
        typ3KopienSchreiben(o, ausgabe);
        const qint64 strom = ausgabe.neu(PdfDict{{"/Filter", PdfNameWert{"/FlateDecode"}}}, qCompress(neu, 6).mid(4));
        PdfDict nd = *seitenDict;
        nd.setzen("/Contents", PdfVerweis{strom});
        nd.setzen("/Resources", PdfWert(ressourcen));
        ausgabe.objekte.insert(seite, pdf_objekte::pdfWertText(PdfWert(std::move(nd))));
        const PdfRoh roh(datei);
        return Ergebnis{roh.nachtragen(ausgabe.objekte), ausgabe.geaendert, ausgabe.verblieben,
                        std::move(ausgabe.anfragen)};
    } catch (const FormatFehler&) {
        return std::nullopt;
    } catch (const Fehler&) {
        return std::nullopt;
    }
}

}  // namespace velmor::inhalt_schwaerzen
