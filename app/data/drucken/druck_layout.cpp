/*
 * Turns a list of chosen pages and their sizes into sheet sides for a printer, without keeping
 * state between calls. A job converts the printable area from pixels to points, has one pass laid
 * out by the chosen scaling, and then has that pass repeated for the copies. Posters, booklets,
 * grids and single pages each take their own path, but all of them end in placements relative to
 * the printable area. Sizes that cannot be used raise DruckFehler before anything divides by them.
 * The odd/even filter works on the page list alone, so it has to run before the layout to have an
 * effect.
 */
#include "data/drucken/druck_layout.h"

#include "kern/fehler.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// Infinity is greater than zero, so the finite test has to stand beside the comparison.
bool brauchbar(double laenge) { return std::isfinite(laenge) && laenge > 0; }

// The size of page `index`; refused when the page is unknown or has no
// usable size, so that no scale below ever divides by zero.
Seitengroesse groesseVon(const QList<Seitengroesse>& groessen, int index) {
    // Indices count from 0, while the message names the page as the user counts it, from 1.
    if (index < 0 || index >= groessen.size())
        throw DruckFehler(QStringLiteral("Seite {0} gibt es nicht"), {QString::number(index + 1)});
    const Seitengroesse g = groessen[index];
    if (!brauchbar(g.breite) || !brauchbar(g.hoehe))
        throw DruckFehler(QStringLiteral("Seite {0} hat keine druckbare Größe"), {QString::number(index + 1)});
    return g;
}

// The rotation rule: turned when not square and its orientation differs
// from the slot's.
bool drehen(bool erlaubt, const Seitengroesse& s, double slotB, double slotH) {
    // A square slot counts as upright, so a landscape page is turned in it and a portrait page is
    // not.
    return erlaubt && s.breite != s.hoehe && (s.breite > s.hoehe) != (slotB > slotH);
}

// Fits the page into the cell and centres it, enlarging small pages as well as shrinking large
// ones. A 600x800 page in a 300x500 cell gets the factor min(0.5, 0.625) = 0.5, becomes 300x400
// and sits 50 points below the cell's top. The sides are swapped before the factor is taken, so
// the result has the size after rotation.
DruckPlatz inZelle(int seite, Seitengroesse s, const Zelle& zelle, bool erlaubt) {
    const bool gedreht = drehen(erlaubt, s, zelle.w, zelle.h);
    if (gedreht)
        std::swap(s.breite, s.hoehe);
    const double f = std::min(zelle.w / s.breite, zelle.h / s.hoehe);
    const double b = s.breite * f;
    const double h = s.hoehe * f;
    return {.seite = seite,
            .x = zelle.x + (zelle.w - b) / 2,
            .y = zelle.y + (zelle.h - h) / 2,
            .breite = b,
            .hoehe = h,
            .gedreht = gedreht};
}

// Places one page on the whole area. The original size falls to the default branch and keeps the
// factor 1. Zoomed or original pages may be larger than the area: centred, they get a negative
// offset, so the overhang is split evenly between both sides; not centred, they start at the top
// left corner.
DruckPlatz einzeln(int seite, Seitengroesse s, const DruckLayout& l, double breite, double hoehe) {
    const bool gedreht = drehen(l.drehen, s, breite, hoehe);
    if (gedreht)
        std::swap(s.breite, s.hoehe);
    const double passend = std::min(breite / s.breite, hoehe / s.hoehe);
    double f = 1;
    switch (l.skalierung) {
    case DruckSkalierung::anpassen:
        f = passend;
        break;
    case DruckSkalierung::verkleinern:
        f = std::min(passend, 1.0);
        break;
    case DruckSkalierung::zoom:
        f = std::clamp(l.zoom, 1, 1000) / 100.0;
        break;
    default:
        break;
    }
    DruckPlatz p{.seite = seite, .breite = s.breite * f, .hoehe = s.hoehe * f, .gedreht = gedreht};
    if (l.zentrieren) {
        p.x = (breite - p.breite) / 2;
        p.y = (hoehe - p.hoehe) / 2;
    }
    return p;
}

// Cells run row by row, with the gap only between them and not at the outer edges. Two columns on
// 842 points with a gap of 4 are 419 wide each, the second starting at 423.
QList<Zelle> zellen(int spalten, int zeilen, double breite, double hoehe, double abstand) {
    const double w = (breite - (spalten - 1) * abstand) / spalten;
    const double h = (hoehe - (zeilen - 1) * abstand) / zeilen;
    QList<Zelle> z;
    for (int r = 0; r < zeilen; ++r)
        for (int c = 0; c < spalten; ++c)
            z.append({.h = h, .w = w, .x = c * (w + abstand), .y = r * (h + abstand)});
    return z;
}

// A half-page placement pushed against the fold between the halves.
DruckPlatz amFalz(DruckPlatz p, const Zelle& haelfte, bool erste, bool nebeneinander) {
    // Only the axis across the fold changes; along the fold the centring from inZelle stays.
    if (nebeneinander)
        p.x = erste ? haelfte.x + haelfte.w - p.breite : haelfte.x;
    else
        p.y = erste ? haelfte.y + haelfte.h - p.hoehe : haelfte.y;
    p.kachel.reset();
    return p;
}

// Each turn of the loop makes the front and back of one folded sheet, taking slots from both ends
// of the list towards the middle. Eight pages give 8|1, 2|7, 6|3, 4|5.
QList<DruckBlatt> broschuere(const QList<Seitengroesse>& groessen, const QList<int>& seiten, const DruckLayout& l,
                             double breite, double hoehe) {
    if (seiten.isEmpty())
        return {};
    const bool nebeneinander = breite >= hoehe;
    const Zelle erste = nebeneinander ? Zelle{.h = hoehe, .w = breite / 2} : Zelle{.h = hoehe / 2, .w = breite};
    const Zelle zweite = nebeneinander ? Zelle{.h = hoehe, .w = breite / 2, .x = breite / 2}
                                       : Zelle{.h = hoehe / 2, .w = breite, .y = hoehe / 2};
    // A folded sheet holds four pages, so the count is rounded up to a multiple of four: 5 pages
    // take 8 slots. Slots past the last page leave their half blank, but both sides are still
    // added, which keeps fronts and backs paired.
    const qsizetype c = (seiten.size() + 3) / 4 * 4;
    const auto seite = [&](qsizetype slot, const Zelle& haelfte, bool istErste, DruckBlatt& blatt) {
        if (slot >= seiten.size())
            return;
        const int index = seiten[slot];
        blatt.append(amFalz(inZelle(index, groesseVon(groessen, index), haelfte, l.drehen), haelfte, istErste,
                            nebeneinander));
    };
    QList<DruckBlatt> blaetter;
    for (qsizetype i = 0; i < c / 4; ++i) {
        DruckBlatt vorne;
        seite(c - 1 - 2 * i, erste, true, vorne);
        seite(2 * i, zweite, false, vorne);
        DruckBlatt hinten;
        seite(2 * i + 1, erste, true, hinten);
        seite(c - 2 - 2 * i, zweite, false, hinten);
        blaetter << vorne << hinten;
    }
    return blaetter;
}

// The pieces of one axis: (start, length) each.
QList<std::pair<double, double>> achse(double laenge, double blatt) {
    // Half a point of excess is tolerated, so a rounding difference does not cost an extra sheet.
    if (laenge <= blatt + 0.5)
        return {{0, laenge}};
    const double schritt = blatt - druck_layout::kachelUeberlappung;
    // Not above the overlap, the step does not advance: no tiles at all
    // rather than endless or negative ones; barely above it, a page would
    // need more sheets than anyone prints.
    if (!(schritt > 0))
        return {};
    // Each piece after the first adds only one step of new length. For 842 points on a 500 point
    // sheet the step is about 471.65, which gives 2 pieces: 0 to 500, and 471.65 to the end.
    const double anzahl = std::ceil((laenge - druck_layout::kachelUeberlappung) / schritt);
    // Checked while still a double, since converting a value too large for the integer type would
    // be undefined.
    if (!(anzahl <= druck_layout::kachelnJeAchseMax))
        return {};
    const auto n = static_cast<qsizetype>(anzahl);
    QList<std::pair<double, double>> stuecke;
    for (qsizetype i = 0; i < n; ++i)
        stuecke.append({i * schritt, std::min(blatt, laenge - i * schritt)});
    return stuecke;
}

}  // namespace

QString DruckPlatz::toString() const {
    const auto r = [](double v) { return QString::number(std::llround(v)); };
    return QStringLiteral("DruckPlatz(") + QString::number(seite) + QStringLiteral(", ") + r(x) + u'/' + r(y) +
           u' ' + r(breite) + u'x' + r(hoehe) + (gedreht ? QStringLiteral(", gedreht") : QString()) + u')';
}

// The grid gap is fixed here; copies, collation and duplex are not part of the layout and are
// applied afterwards by druckFolge.
DruckLayout DruckAuftrag::layout() const {
    return {.skalierung = skalierung,
            .zoom = zoom,
            .proBlatt = proBlatt,
            .drehen = drehen,
            .zentrieren = zentrieren,
            .abstand = 4.0};
}

QList<DruckBlatt> DruckAuftrag::blaetter(const QList<Seitengroesse>& groessen, const DruckerPapier& papier) const {
    // The job's own choice wins over the printer's setting; when neither is given, the job counts
    // as one-sided.
    const std::optional<DruckDuplex> wirksam = duplex ? duplex : papier.duplex;
    const bool beidseitig = wirksam && *wirksam != DruckDuplex::aus;
    if (papier.dpiX <= 0 || papier.dpiY <= 0)
        throw DruckFehler(QStringLiteral("Der Drucker meldet keine Auflösung"));
    // Pixels become points: 4960 pixels at 600 dpi are 595.2. The product is formed in 64 bits so
    // that it cannot overflow an int.
    const double breite = double(qint64(papier.breite) * 72) / papier.dpiX;
    const double hoehe = double(qint64(papier.hoehe) * 72) / papier.dpiY;
    return druck_layout::druckFolge(druck_layout::druckBlaetter(layout(), groessen, seiten, breite, hoehe),
                                    beidseitig, exemplare, sortieren);
}

namespace druck_layout {

QList<DruckBlatt> druckBlaetter(const DruckLayout& l, const QList<Seitengroesse>& groessen, const QList<int>& seiten,
                                double breite, double hoehe) {
    if (!brauchbar(breite) || !brauchbar(hoehe))
        throw DruckFehler(QStringLiteral("Der Drucker meldet keinen bedruckbaren Bereich"));
    QList<DruckBlatt> blaetter;
    switch (l.skalierung) {
    case DruckSkalierung::kacheln:
        for (int index : seiten) {
            const Seitengroesse s = groesseVon(groessen, index);
            const QList<Zelle> kacheln = kachelAufteilung(s.breite, s.hoehe, breite, hoehe);
            if (kacheln.isEmpty())
                throw DruckFehler(QStringLiteral("Für Kacheln ist der bedruckbare Bereich zu klein"));
            // Each tile fills a sheet side of its own at the top left corner, neither scaled nor
            // turned nor centred.
            for (const Zelle& k : kacheln)
                blaetter.append({DruckPlatz{.seite = index, .breite = k.w, .hoehe = k.h, .kachel = k}});
        }
        return blaetter;
    case DruckSkalierung::broschuere:
        return broschuere(groessen, seiten, l, breite, hoehe);
    case DruckSkalierung::mehrere: {
        const int n = std::clamp(l.proBlatt, 1, 16);
        const auto [spalten, zeilen] = druckRaster(n, breite >= hoehe);
        const QList<Zelle> z = zellen(spalten, zeilen, breite, hoehe, l.abstand);
        // Sheets advance by the number of cells, not by the number asked for: 5 per sheet uses a
        // 3x2 grid and therefore takes 6 pages.
        const qsizetype proSeite = z.size();
        for (qsizetype start = 0; start < seiten.size(); start += proSeite) {
            DruckBlatt blatt;
            for (qsizetype i = 0; i < proSeite && start + i < seiten.size(); ++i) {
                const int index = seiten[start + i];
                blatt.append(inZelle(index, groesseVon(groessen, index), z[i], l.drehen));
            }
            blaetter.append(blatt);
        }
        return blaetter;
    }
    default:
        for (int index : seiten)
            blaetter.append({einzeln(index, groesseVon(groessen, index), l, breite, hoehe)});
        return blaetter;
    }
}

QList<DruckBlatt> druckFolge(const QList<DruckBlatt>& blaetter, bool beidseitig, int exemplare, bool sortieren) {
    if (exemplare <= 1)
        return blaetter;
    QList<DruckBlatt> folge;
    if (sortieren) {
        for (int k = 0; k < exemplare; ++k) {
            folge << blaetter;
            // An odd number of sides would put the next copy's first page on the back of this one.
            // Three sides in two copies become 3, a blank, 3; nothing follows the last copy.
            if (beidseitig && blaetter.size() % 2 == 1 && k + 1 < exemplare)
                folge.append(DruckBlatt{});
        }
        return folge;
    }
    // Two-sided, front and back are repeated as a pair. Sides A, B, C in two copies go out as A B
    // A B C blank C.
    const qsizetype gruppe = beidseitig ? 2 : 1;
    for (qsizetype start = 0; start < blaetter.size(); start += gruppe) {
        const QList<DruckBlatt> teil = blaetter.mid(start, gruppe);
        for (int k = 0; k < exemplare; ++k) {
            folge << teil;
            if (beidseitig && teil.size() == 1 && k + 1 < exemplare)
                folge.append(DruckBlatt{});
        }
    }
    return folge;
}

// If either axis yields no pieces, the nested loops add nothing, and the caller sees the empty
// list as a refusal.
QList<Zelle> kachelAufteilung(double seitenBreite, double seitenHoehe, double bereichBreite, double bereichHoehe) {
    const auto zeilen = achse(seitenHoehe, bereichHoehe);
    const auto spalten = achse(seitenBreite, bereichBreite);
    QList<Zelle> kacheln;
    for (const auto& [y, h] : zeilen)
        for (const auto& [x, w] : spalten)
            kacheln.append({.h = h, .w = w, .x = x, .y = y});
    return kacheln;
}

std::pair<int, int> druckRaster(int n, bool quer) {
    std::pair<int, int> r;
    if (n <= 1)
        r = {1, 1};
    else if (n == 2)
        r = {2, 1};
    else if (n <= 4)
        r = {2, 2};
    else if (n <= 6)
        r = {3, 2};
    else if (n <= 9)
        r = {3, 3};
    else
        r = {4, 4};
    // The grids above are written for a wide area; an upright one swaps them, so 3x2 becomes 2x3.
    if (!quer)
        std::swap(r.first, r.second);
    return r;
}

// Parity goes by position in the list, not by page number, and is decided before reversing: of 1,
// 2, 3, 4 the odd ones reversed are 3, 1, whereas reversing first would give 4, 2.
QList<int> druckSeitenFiltern(const QList<int>& seiten, DruckTeilmenge teilmenge, bool umgekehrt) {
    QList<int> ergebnis;
    for (qsizetype i = 0; i < seiten.size(); ++i)
        if (teilmenge == DruckTeilmenge::alle || (teilmenge == DruckTeilmenge::ungerade) == (i % 2 == 0))
            ergebnis.append(seiten[i]);
    if (umgekehrt)
        std::reverse(ergebnis.begin(), ergebnis.end());
    return ergebnis;
}

}  // namespace druck_layout

}  // namespace velmor
