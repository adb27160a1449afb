/*
 * Turns the text objects of a PDF page into lines of readable text, and finds a known line again
 * on a page that is being changed. Objects are collected with their boxes, grouped into lines by
 * baseline and gap, and their texts joined with spaces worked out from the distances. ZeilenSuche
 * looks a line up by rectangle and text over one reading of the objects. SeitenSuche keeps such a
 * search across changes and reads the page again only when a lookup fails after veraendert. Its
 * word tables come from the text page that finden opens, so before the first finden they yield
 * nothing.
 */
#include "data/seitentext/text_pdfium.h"

#include "data/seitentext/schriften_pdfium.h"
#include "plattform/engine_arbeiter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor::anmerkungen_schreiben {

namespace {

const PdfiumBindungen& pd() { return pdfium::_pdfiumLaden(); }

// One entry on its way into a line: its visible size and its baseline.
struct Gruppenteil {
    double gr = 0;
    const TextEintrag* o = nullptr;
    double y = 0;
};

// A line that can still take entries. It holds an index and not a pointer, because the result list
// may move its lines in memory as it grows.
struct OffeneZeile {
    double gr = 0;
    double y = 0;
    qsizetype index = 0;  // of the line in the result
};

// The vertical offset of the object's matrix; 0 when the matrix cannot be read.
double grundlinie(FPDF_PAGEOBJECT objekt) {
    FS_MATRIX m{};
    return pd().FPDFPageObj_GetMatrix(objekt, &m) ? double(m.f) : 0.0;
}

}  // namespace

// Keeps the order of the page content. Text inside a form object is not reached, since the form
// itself is the page's object and is not of type text.
TextEintraege _textObjekte(FPDF_PAGE seite) {
    const PdfiumBindungen& p = pd();
    TextEintraege eintraege;
    const int anzahl = p.FPDFPage_CountObjects(seite);
    for (int i = 0; i < anzahl; ++i) {
        FPDF_PAGEOBJECT objekt = p.FPDFPage_GetObject(seite, i);
        if (!objekt || p.FPDFPageObj_GetType(objekt) != FPDF_PAGEOBJ_TEXT)
            continue;
        // Invisible text, such as the recognised text laid over a scan, would otherwise form lines
        // that nobody sees on the page.
        if (p.FPDFTextObj_GetTextRenderMode(objekt) == FPDF_TEXTRENDERMODE_INVISIBLE)
            continue;
        float links = 0, unten = 0, rechts = 0, oben = 0;
        if (!p.FPDFPageObj_GetBounds(objekt, &links, &unten, &rechts, &oben))
            continue;
        eintraege.append({objekt, {links, unten, rechts, oben}});
    }
    return eintraege;
}

QString _objektText(FPDF_PAGEOBJECT objekt, FPDF_TEXTPAGE textSeite) {
    const PdfiumBindungen& p = pd();
    QString text = engine_objekte::breitLesen([&](void* puffer, unsigned long laenge) {
        return p.FPDFTextObj_GetText(objekt, textSeite, static_cast<FPDF_WCHAR*>(puffer), laenge);
    });
    // PDFium gives U+0002 for a hyphen that divides a word at a line end. One character replaces
    // one, so positions in the text stay the same.
    text.replace(QChar(0x02), u'-');
    return text;
}

// Builds the line's text and notes for each piece where it starts in it. A space put between two
// pieces belongs to neither: "ab" and "cd" set apart give "ab cd" with starts 0 and 3. The entries
// must already run from left to right, as each gap is measured to the entry before.
QList<ZeilenTeil> _zeilenTeile(const TextEintraege& zeile, FPDF_TEXTPAGE textSeite, QString& text) {
    text.clear();
    QList<ZeilenTeil> teile;
    QString vorher;
    for (qsizetype i = 0; i < zeile.size(); ++i) {
        const QString teil = _objektText(zeile[i].objekt, textSeite);
        if (teil.isEmpty())
            continue;
        if (i > 0) {
            const PdfRechteck& r = zeile[i].rahmen;
            const std::optional<double> zwischen = _vorschubLuecke(zeile[i - 1].objekt, vorher, zeile[i].objekt);
            // The pen's advance is preferred to the boxes, because a narrow glyph leaves room in
            // its box that looks like a gap. At a size of 10 a gap of 2 gives a space and one of 1
            // does not. Without an advance the box gap is held against the box height in the same
            // proportion.
            const bool getrennt = zwischen ? *zwischen > 0.15 * _sichtbareGroesse(zeile[i].objekt)
                                           : r.links - zeile[i - 1].rahmen.rechts > 0.15 * (r.oben - r.unten);
            if (getrennt && !text.endsWith(u' ') && !teil.startsWith(u' '))
                text += u' ';
        }
        teile.append({zeile[i], teil, text.size()});
        text += teil;
        vorher = teil;
    }
    return teile;
}

// The gap between where the pen stands after `vorher` and where `objekt` starts; none when it
// cannot be told, and the caller then compares boxes. Only a piece of exactly one character
// qualifies, since a single glyph width is looked up.
std::optional<double> _vorschubLuecke(FPDF_PAGEOBJECT vorher, const QString& vorherText, FPDF_PAGEOBJECT objekt) {
    const PdfiumBindungen& p = pd();
    const QList<uint> zeichen = vorherText.toUcs4();
    if (zeichen.size() != 1)
        return std::nullopt;
    FS_MATRIX a{}, b{};
    if (!p.FPDFPageObj_GetMatrix(vorher, &a) || !p.FPDFPageObj_GetMatrix(objekt, &b))
        return std::nullopt;
    // Upright text of one size on one baseline: the pen's advance is along
    // x alone. A raised or lowered piece (an index, the E of a logo) is
    // told apart by its box, as any other object.
    auto aufrecht = [](const FS_MATRIX& m) { return std::abs(m.b) < 0.001 && std::abs(m.c) < 0.001 && m.a > 0; };
    if (!aufrecht(a) || !aufrecht(b))
        return std::nullopt;
    const double va = _sichtbareGroesse(vorher), vb = _sichtbareGroesse(objekt);
    // The negated test also turns away a size that is not a number. At a size of 12 the sizes and
    // the baselines may each differ by 0.24.
    if (!(va > 0) || std::abs(va - vb) > 0.02 * va || std::abs(double(a.f) - double(b.f)) > 0.02 * va)
        return std::nullopt;
    float groesse = 0;
    double breite = 0;
    if (!p.FPDFTextObj_GetFontSize(vorher, &groesse) ||
        !_zeichenBreite(p.FPDFTextObj_GetFont(vorher), char32_t(zeichen.first()), breite) || !(breite > 0))
        return std::nullopt;
    // The width counts in units of the font size. A glyph of width 0.5 at size 12, unscaled and
    // starting at 100, ends at 106; an object starting at 109.5 then gives 3.5. A kerned pair
    // gives a negative gap.
    return double(b.e) - (double(a.e) + breite * double(groesse) * double(a.a));
}

QString _zeilenText(const TextEintraege& zeile, FPDF_TEXTPAGE textSeite) {
    QString text;
    _zeilenTeile(zeile, textSeite, text);
    return text;
}

// Spaces between pieces are worked out from distances and may come out differently on another
// reading, so texts are compared without them.
QString _ohneLeerraum(const QString& text) {
    QString ohne;
    ohne.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            ohne += c;
    return ohne;
}

// For a single lookup: every call reads the page's objects anew. Several lookups on one page are
// cheaper with one ZeilenSuche.
std::optional<TextEintraege> _zeileFinden(FPDF_PAGE seite, FPDF_TEXTPAGE textSeite, const PdfRechteck& rechteck,
                                          const QString& erwartet) {
    return ZeilenSuche(seite, textSeite).finden(rechteck, erwartet);
}

ZeilenSuche::ZeilenSuche(FPDF_PAGE seite, FPDF_TEXTPAGE textSeite)
    : m_textSeite(textSeite), m_eintraege(_textObjekte(seite)) {}

// Two attempts: first the entries whose centres lie in the rectangle widened by 2 pt, then the
// page's grouped lines. The text must match apart from white space, so a rectangle alone never
// selects a line. When no centre lies in the rectangle, the second attempt is not made.
std::optional<TextEintraege> ZeilenSuche::finden(const PdfRechteck& rechteck, const QString& erwartet) {
    const PdfRechteck bereich = rechteck.erweitert(2);
    TextEintraege zeile;
    for (const TextEintrag& e : std::as_const(m_eintraege))
        if (bereich.enthaelt(e.rahmen.mitte()))
            zeile.append(e);
    if (zeile.isEmpty())
        return std::nullopt;
    // The entries come in content order, which need not be reading order; the text could not match
    // unless they are sorted.
    std::stable_sort(zeile.begin(), zeile.end(),
                     [](const TextEintrag& a, const TextEintrag& b) { return a.rahmen.links < b.rahmen.links; });
    const QString gesucht = _ohneLeerraum(erwartet);
    if (_ohneLeerraum(_zeilenText(zeile, m_textSeite)) == gesucht)
        return zeile;
    // A raised or lowered piece of a neighbouring line (a superscript, a
    // tall symbol) may reach into the rectangle: the lines as the page is
    // read are tried, as they were when the change was made.
    if (!m_zeilen)
        m_zeilen = _alleZeilen(m_eintraege);
    for (const TextEintraege& z : std::as_const(*m_zeilen))
        if (bereich.enthaelt(_zeilenRahmen(z).mitte()) && _ohneLeerraum(_zeilenText(z, m_textSeite)) == gesucht)
            return z;
    return std::nullopt;
}

// Takes these objects out of later lookups. The grouped lines still contain them and are dropped
// too, to be grouped again from the remaining entries when next needed.
void ZeilenSuche::ohne(const QSet<FPDF_PAGEOBJECT>& objekte) {
    m_eintraege.removeIf([&](const TextEintrag& e) { return objekte.contains(e.objekt); });
    m_zeilen.reset();
}

// Tries the present reading first. A failure is final while nothing has changed; after veraendert
// the line may consist of objects created since, so the page is read again and searched once more.
std::optional<TextEintraege> SeitenSuche::finden(const PdfRechteck& rechteck, const QString& erwartet) {
    if (m_suche) {
        auto zeile = m_suche->finden(rechteck, erwartet);
        if (zeile || !m_veraltet)
            return zeile;
    }
    // The text is read again; the search goes before the text page it uses.
    m_suche.reset();
    // This one optional tells whether all four word tables are filled, so clearing it is enough to
    // have them read again.
    m_anfaenge.reset();
    m_text = EngineTextSeite(m_seite);
    m_suche.emplace(m_seite, m_text.get());
    m_veraltet = false;
    return m_suche->finden(rechteck, erwartet);
}

// Walks the page's characters once and fills the four word tables. A new piece starts after white
// space, after a character PDFium generated, or where the text object changes; only the last of
// these, without a separator, is a word running on across objects.
void SeitenSuche::_woerterLesen() {
    const PdfiumBindungen& p = pd();
    QHash<FPDF_PAGEOBJECT, QList<PdfPunkt>> anfaenge;
    QHash<FPDF_PAGEOBJECT, QList<QList<ZeichenOrt>>> zeichen;
    QHash<FPDF_PAGEOBJECT, double> fortsetzungen, anschluesse;
    FPDF_PAGEOBJECT vorher = nullptr;
    bool getrennt = true, offen = false;
    // NaN stands for an unknown place. It carries through the subtraction below, so a gap measured
    // from an unknown end is itself unknown and not a wrong number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double ende = nan, grund = nan;  // where the last character read ends, its baseline
    const int anzahl = p.FPDFText_CountChars(m_text.get());
    for (int i = 0; i < anzahl; ++i) {
        const char32_t c = p.FPDFText_GetUnicode(m_text.get(), i);
        if (p.FPDFText_IsGenerated(m_text.get(), i) == 1 || QChar::isSpace(c)) {
            getrennt = true;
            continue;
        }
        FPDF_PAGEOBJECT o = p.FPDFText_GetTextObject(m_text.get(), i);
        double x = 0, y = 0;
        const bool ort = o && p.FPDFText_GetCharOrigin(m_text.get(), i, &x, &y);
        FS_RECTF box{};
        const bool hatBox = ort && p.FPDFText_GetLooseCharBox(m_text.get(), i, &box);
        if (getrennt || o != vorher) {
            // A piece whose first character has no origin is left out whole. Its later characters
            // must not be added either, as last() would then be another word's list or that of an
            // empty one.
            offen = ort;
            if (ort) {
                if (!getrennt && vorher) {
                    // A word that runs on into the next object: where that
                    // object takes it up, and where the piece before ends.
                    if (!fortsetzungen.contains(vorher))
                        fortsetzungen.insert(vorher, x);
                    // Only for an object with no piece recorded yet, and only on the same
                    // baseline: the end of the piece before says where this object's first
                    // character joins on. A raised index does not join.
                    if (!anfaenge.contains(o) && !std::isnan(ende) && std::abs(y - grund) < 0.01)
                        anschluesse.insert(o, ende);
                }
                anfaenge[o].append({x, y});
                zeichen[o].append(QList<ZeichenOrt>{{x, 0}});
            }
        } else if (offen) {
            // The second value is the gap to the character before: if that one ends at 106 and
            // this one starts at 106.5, it is 0.5.
            zeichen[o].last().append({ort ? x : nan, ort ? x - ende : nan});
        }
        ende = hatBox ? double(box.right) : nan;
        // Without an origin y is 0, but `ende` is then NaN and the baseline is not compared.
        grund = y;
        vorher = o;
        getrennt = false;
    }
    m_anfaenge = std::move(anfaenge);
    m_zeichen = std::move(zeichen);
    m_fortsetzungen = std::move(fortsetzungen);
    m_anschluesse = std::move(anschluesse);
}

// The starting points of the word pieces in this object, in reading order of the text page. They
// describe the last reading: changes reported since do not show until finden reads the page again.
QList<PdfPunkt> SeitenSuche::wortAnfaenge(FPDF_PAGEOBJECT objekt) {
    if (!m_text)
        return {};
    if (!m_anfaenge)
        _woerterLesen();
    return m_anfaenge->value(objekt);
}

// `stellen` refers to the member table itself, so the reading below fills the very table that is
// searched afterwards.
std::optional<double> SeitenSuche::_stelle(const QHash<FPDF_PAGEOBJECT, double>& stellen, FPDF_PAGEOBJECT objekt) {
    if (!m_text)
        return std::nullopt;
    if (!m_anfaenge)
        _woerterLesen();
    const auto it = stellen.constFind(objekt);
    return it == stellen.cend() ? std::nullopt : std::optional(*it);
}

// Where the next object takes up the word that this one leaves unfinished, as an x position; of
// several such places the first counts. None when no word runs on.
std::optional<double> SeitenSuche::fortsetzung(FPDF_PAGEOBJECT objekt) { return _stelle(m_fortsetzungen, objekt); }

// One list for each piece, in the same order and number as wortAnfaenge, since both are appended
// together. The first character of a piece has the gap 0.
QList<QList<SeitenSuche::ZeichenOrt>> SeitenSuche::wortZeichen(FPDF_PAGEOBJECT objekt) {
    if (!m_text)
        return {};
    if (!m_anfaenge)
        _woerterLesen();
    return m_zeichen.value(objekt);
}

// Where the piece before ends when this object's first piece continues its word; none otherwise.
std::optional<double> SeitenSuche::anschluss(FPDF_PAGEOBJECT objekt) { return _stelle(m_anschluesse, objekt); }

// To be called with the objects a change removed or replaced. The rest of the reading stays in
// use, so untouched lines are still found without reading the page again.
void SeitenSuche::veraendert(const QSet<FPDF_PAGEOBJECT>& objekte) {
    m_veraltet = true;
    if (m_suche)
        m_suche->ohne(objekte);
}

// The line must have at least one entry, as the union starts from the first.
PdfRechteck _zeilenRahmen(const TextEintraege& zeile) {
    PdfRechteck r = zeile.first().rahmen;
    for (const TextEintrag& e : zeile)
        r = r.vereint(e.rahmen);
    return r;
}

// Groups the entries into lines, ordered by their first piece from top to bottom. Each entry joins
// the first open line that takes it, or opens a new one. The parts point into `eintraege`, which
// must stay unchanged meanwhile.
QList<TextEintraege> _alleZeilen(const TextEintraege& eintraege) {
    QList<Gruppenteil> teile;
    teile.reserve(eintraege.size());
    for (const TextEintrag& e : eintraege)
        teile.append({_sichtbareGroesse(e.objekt), &e, grundlinie(e.objekt)});
    // Baselines are compared exactly: with a tolerance the order would not be transitive, which
    // the sort requires. Nearly equal baselines are brought together below instead.
    std::stable_sort(teile.begin(), teile.end(), [](const Gruppenteil& a, const Gruppenteil& b) {
        if (a.y != b.y)
            return a.y > b.y;
        return a.o->rahmen.links < b.o->rahmen.links;
    });

    QList<TextEintraege> zeilen;
    QList<OffeneZeile> offen;
    // Where an entry goes in a line kept in reading order.
    auto stelle = [](const TextEintraege& zeile, const TextEintrag& e) {
        return std::upper_bound(zeile.cbegin(), zeile.cend(), e.rahmen.links,
                                [](double links, const TextEintrag& z) { return links < z.rahmen.links; }) -
               zeile.cbegin();
    };
    for (const Gruppenteil& t : teile) {
        // Entries come top down, so a piece set a little lower than its
        // line (the lowered E of a TeX logo, a subscript) arrives after the
        // whole line: it is measured against its neighbours at its place
        // in the line, not against the line's last entry.
        auto nimmt = [&](const OffeneZeile& z) {
            // At a line size of 10 the baselines must lie less than 3 apart. A line of size 0
            // takes nothing.
            if (!(std::abs(t.y - z.y) < 0.3 * z.gr))
                return false;
            const TextEintraege& zeile = zeilen[z.index];
            const qsizetype i = stelle(zeile, *t.o);
            // At a line size of 10 the gap must lie between -10 and 15: overlapping pieces and
            // wide word spaces pass, while the next column on the same baseline becomes a line of
            // its own.
            auto passt = [&](double luecke) { return luecke < 1.5 * z.gr && luecke > -1.0 * z.gr; };
            if (i > 0 && passt(t.o->rahmen.links - zeile[i - 1].rahmen.rechts))
                return true;
            return i < zeile.size() && passt(zeile[i].rahmen.links - t.o->rahmen.rechts);
        };
        const auto it = std::find_if(offen.begin(), offen.end(), nimmt);
        if (it != offen.end()) {
            TextEintraege& zeile = zeilen[it->index];
            zeile.insert(stelle(zeile, *t.o), *t.o);
            // A line opened by a small raised piece (the A of the LaTeX
            // logo) takes the baseline and size of its text once that
            // arrives, so the lowered E after it still finds the line.
            if (t.gr > it->gr) {
                it->gr = t.gr;
                it->y = t.y;
            }
            continue;
        }
        zeilen.append({*t.o});
        // Lines far above the new one can take nothing more.
        offen.removeIf([&](const OffeneZeile& z) { return std::abs(z.y - t.y) > 2 * z.gr; });
        offen.append({t.gr, t.y, zeilen.size() - 1});
    }
    return zeilen;
}

std::optional<OffeneTextSeite> _textSeiteOeffnen(FPDF_DOCUMENT dokument, int index) {
    EngineSeite seite(dokument, index);
    if (!seite)
        return std::nullopt;
    EngineTextSeite text(seite.get());
    // Read before the page is moved into the result, as `seite` no longer holds it afterwards.
    const PdfPunkt ursprung = engine_objekte::seitenUrsprung(seite.get());
    return OffeneTextSeite{std::move(seite), std::move(text), ursprung};
}

QList<TextZeile> _zeilenImHintergrund(FPDF_DOCUMENT dokument, int index) {
    const auto s = _textSeiteOeffnen(dokument, index);
    if (!s)
        return {};
    QList<TextZeile> ergebnis;
    for (const TextEintraege& zeile : _alleZeilen(_textObjekte(s->seite.get()))) {
        const QString text = _zeilenText(zeile, s->text.get());
        if (text.trimmed().isEmpty())
            continue;
        // Callers get rectangles relative to the page origin: with the origin at x = 10, a left
        // edge of 82 becomes 72.
        ergebnis.append({_zeilenRahmen(zeile).verschoben(-s->ursprung.x, -s->ursprung.y), text});
    }
    return ergebnis;
}

// Pages count from 1 here and from 0 in the engine. The index is captured by value because the
// work may run after this call has returned.
QFuture<QList<TextZeile>> textZeilenLesen(qint64 handle, int seitenNummer, EnginePrioritaet prioritaet) {
    const int index = seitenNummer - 1;
    return EngineArbeiter::instanz().mitDokument(
        handle, [index](FPDF_DOCUMENT dokument) { return _zeilenImHintergrund(dokument, index); }, prioritaet);
}

}  // namespace velmor::anmerkungen_schreiben
