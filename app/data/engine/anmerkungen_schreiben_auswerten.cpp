// Form detection, the pure steps: joining ruling pieces into lines, finding
// the cells the lines enclose, and turning fill runs, check boxes, cells
// and underlines into named field proposals.

#include "data/engine/anmerkungen_schreiben_erkennung.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmor::anmerkungen_schreiben {

namespace {

// A box with a NaN or infinite edge must not reach the sorts below: a comparison with NaN is false
// both ways, which breaks the ordering std::stable_sort requires.
bool endlich(const PdfRechteck& r) {
    return std::isfinite(r.links) && std::isfinite(r.unten) && std::isfinite(r.rechts) && std::isfinite(r.oben);
}

// The width is signed: edges in the wrong order give a negative value, so the minimum-width checks
// also drop a field whose start lies past its end.
double breite(const PdfRechteck& r) { return r.rechts - r.links; }
double hoehe(const PdfRechteck& r) { return r.oben - r.unten; }

const QString& kastenGlyphen() {
    static const QString g = QStringLiteral("☐□❑❒▢");
    return g;
}

// The length check comes first because contains() is true for an empty string, which would
// otherwise count as a box.
bool istKasten(const QString& text) { return text.size() == 1 && kastenGlyphen().contains(text); }

// Box glyphs are kept out of the visible text, so they are handled as check boxes and end up in no
// label.
bool istSichtbar(const ErkennungsZeichen& z) { return !z.text.trimmed().isEmpty() && !istKasten(z.text); }

PdfRechteck vereinigung(const PdfRechteck& a, const PdfRechteck& b) {
    return {std::min(a.links, b.links), std::min(a.unten, b.unten), std::max(a.rechts, b.rechts),
            std::max(a.oben, b.oben)};
}

// A proposal before it is named. The label is set only where a table cell supplied one; for the
// rest the name is looked up around the rectangle at the end.
struct Vorschlag {
    FeldTyp typ;
    PdfRechteck rechteck;
    std::optional<QString> beschriftung;
};

}  // namespace

// Joins pieces that lie on one line, up to 1.5 apart across it and up to 3 apart along it.
// Horizontal pieces from 0 to 100 and from 102 to 200 at one height become 0 to 200; a second
// piece starting at 104 stays a line of its own.
QList<PdfRechteck> linienVerbinden(const QList<PdfRechteck>& stuecke, bool waagrecht) {
    const auto lage = [waagrecht](const PdfRechteck& r) {
        return waagrecht ? (r.unten + r.oben) / 2 : (r.links + r.rechts) / 2;
    };
    const auto anfang = [waagrecht](const PdfRechteck& r) { return waagrecht ? r.links : r.unten; };
    const auto ende = [waagrecht](const PdfRechteck& r) { return waagrecht ? r.rechts : r.oben; };
    QList<PdfRechteck> sortiert;
    sortiert.reserve(stuecke.size());
    for (const PdfRechteck& s : stuecke)
        if (endlich(s))
            sortiert.append(s);
    // Sorting by position across the line first keeps near candidates at the end of the result
    // list, so the backward search below can stop early.
    std::stable_sort(sortiert.begin(), sortiert.end(), [&](const PdfRechteck& x, const PdfRechteck& y) {
        if (lage(x) != lage(y))
            return lage(x) < lage(y);
        return anfang(x) < anfang(y);
    });
    QList<PdfRechteck> ergebnis;
    for (const PdfRechteck& s : sortiert) {
        bool verbunden = false;
        for (qsizetype i = ergebnis.size() - 1; i >= 0; --i) {
            const PdfRechteck& r = ergebnis[i];
            // Results further back were started from pieces lying lower or further left, so the
            // search ends here instead of walking the whole list for each piece.
            if (lage(s) - lage(r) > 1.5)
                break;
            if (anfang(s) > ende(r) + 3)
                continue;
            // The other side needs its own test: the position sorts before the start, so a piece
            // slightly higher up may begin, and even end, before the result it is compared with.
            if (ende(s) >= anfang(r) - 3) {
                ergebnis[i] = vereinigung(r, s);
                verbunden = true;
                break;
            }
        }
        if (!verbunden)
            ergebnis.append(s);
    }
    return ergebnis;
}

// Chooses the side length c of the grid squares, at least 1, and the number of columns and rows.
// With c = 1 a page of 595 × 842 gets 597 × 844 squares. A size that is not finite or not positive
// gives no grid.
std::optional<ZellenRaster> _zellenRaster(double breite, double hoehe) {
    if (!std::isfinite(breite) || !std::isfinite(hoehe) || !(breite > 0) || !(hoehe > 0))
        return std::nullopt;
    // √(w × h / N) keeps a moderate page within N squares, but the border
    // and the rounding up add to every row and column: a page 10^9 × 1 pt
    // would get 10^8 squares. So c grows until the whole grid fits; the
    // square root of the excess brings it there in a few steps.
    double c = std::max(1.0, std::sqrt(breite / maxRasterFelder) * std::sqrt(hoehe));
    for (;;) {
        // The 2 extra columns and rows are the border, one on each side of the page. The counts
        // stay doubles until the product fits the limit, since a huge page would overflow an int.
        const double spalten = std::ceil(breite / c) + 2, zeilen = std::ceil(hoehe / c) + 2;
        if (spalten * zeilen <= maxRasterFelder)
            return ZellenRaster{c, static_cast<int>(spalten), static_cast<int>(zeilen)};
        // The least factor makes c grow on each pass, so rounding cannot leave the loop standing
        // just above the limit.
        c *= std::max(1.000001, std::sqrt(spalten * zeilen / maxRasterFelder));
    }
}

// Draws the lines as walls into a grid, joins the free squares into regions and returns the closed
// ones as rectangles in page coordinates. A frame with a gap wider than the walls bridge is open
// to the outside, so its inside reaches the border and gives no cell.
QList<PdfRechteck> zellenFinden(const QList<PdfRechteck>& waagrecht, const QList<PdfRechteck>& senkrecht,
                                double seitenBreite, double seitenHoehe) {
    const std::optional<ZellenRaster> raster = _zellenRaster(seitenBreite, seitenHoehe);
    if (!raster || (waagrecht.isEmpty() && senkrecht.isEmpty()))
        return {};
    const double c = raster->c;
    const int spalten = raster->spalten, zeilen = raster->zeilen;
    // Turns a coordinate into a grid index, shifted by 1 for the border and held within 0 and
    // anzahl - 1. With c = 1, 10.4 gives 11 and -5 gives 0. The limits are tested on the double,
    // as converting one outside the int range is undefined.
    const auto stelle = [c](double wert, int anzahl) {
        const double g = std::floor(wert / c) + 1;
        if (!(g > 0))  // NaN too
            return 0;
        return g >= anzahl - 1 ? anzahl - 1 : static_cast<int>(g);
    };
    const auto gx = [&](double x) { return stelle(x, spalten); };
    const auto gy = [&](double y) { return stelle(y, zeilen); };

    // The grid is held row by row as the column ranges the walls cover, and
    // its free squares as runs between them: the regions are the runs
    // joined with the overlapping runs of the row below. That gives the
    // regions a square-by-square fill gives (a region that reaches the
    // border is no cell either way) at the cost of the walls, not of the
    // page area.
    std::vector<std::vector<std::pair<int, int>>> waende(static_cast<size_t>(zeilen));
    // Walls are drawn 2 longer at each end and 0.5 thicker on each side, so lines that stop just
    // short of a corner still close it. With c = 1, a horizontal line at height 100 from 50 to 200
    // covers rows 100 to 101 and columns 49 to 203.
    const auto zeichnen = [&](const PdfRechteck& l, bool waagrechteLinie) {
        const double dx = waagrechteLinie ? 2 : 0.5, dy = waagrechteLinie ? 0.5 : 2;
        const int x0 = gx(l.links - dx), x1 = gx(l.rechts + dx), y0 = gy(l.unten - dy), y1 = gy(l.oben + dy);
        for (int y = y0; y <= y1; ++y)
            waende[size_t(y)].push_back({x0, x1});
    };
    for (const PdfRechteck& l : waagrecht)
        zeichnen(l, true);
    for (const PdfRechteck& l : senkrecht)
        zeichnen(l, false);

    // A run of free squares in one row; both end columns belong to it.
    struct Lauf {
        int zeile, von, bis;
    };
    std::vector<Lauf> laeufe;
    // The runs of row y are those from zeilenAnfang[y] up to, but not including, zeilenAnfang[y +
    // 1]. The one extra entry closes the last row.
    std::vector<size_t> zeilenAnfang(size_t(zeilen) + 1, 0);
    for (int y = 0; y < zeilen; ++y) {
        zeilenAnfang[size_t(y)] = laeufe.size();
        auto& belegt = waende[size_t(y)];
        // The sweep below goes from left to right once and needs the ranges in order of their
        // start; they were added line by line.
        std::sort(belegt.begin(), belegt.end());
        int x = 0;
        for (const auto& [von, bis] : belegt) {
            if (von > x)
                laeufe.push_back({y, x, von - 1});
            // The maximum matters when one range lies inside another: with 12 columns and walls 3
            // to 8 and 5 to 6, x stays at 9 and the free runs are 0 to 2 and 9 to 11.
            x = std::max(x, bis + 1);
        }
        if (x < spalten)
            laeufe.push_back({y, x, spalten - 1});
        // The swap gives the row's memory back at once, where clear() would keep it reserved while
        // the runs grow.
        std::vector<std::pair<int, int>>().swap(belegt);
    }
    zeilenAnfang[size_t(zeilen)] = laeufe.size();

    // A union-find forest over the runs: each run starts as its own root, and joining two regions
    // hangs one root below the other.
    std::vector<size_t> eltern(laeufe.size());
    for (size_t k = 0; k < eltern.size(); ++k)
        eltern[k] = k;
    // Finds the root and on the way points each visited run at its grandparent, which keeps later
    // searches short.
    const auto wurzel = [&](size_t k) {
        while (eltern[k] != k)
            k = eltern[k] = eltern[eltern[k]];
        return k;
    };
    for (int y = 1; y < zeilen; ++y) {
        size_t i = zeilenAnfang[size_t(y - 1)], j = zeilenAnfang[size_t(y)];
        const size_t iEnde = zeilenAnfang[size_t(y)], jEnde = zeilenAnfang[size_t(y) + 1];
        while (i < iEnde && j < jEnde) {
            // Two runs join if they share at least one column. Squares that touch only at a corner
            // stay apart, so a region cannot slip diagonally through a wall.
            if (laeufe[i].von <= laeufe[j].bis && laeufe[j].von <= laeufe[i].bis) {
                const size_t a = wurzel(i), b = wurzel(j);
                // The smaller index becomes the root, so a region's root is also its first run in
                // grid order.
                if (a != b)
                    eltern[std::max(a, b)] = std::min(a, b);
            }
            // The run that ends first can meet nothing more in the other row, so moving past it
            // misses no overlap and the walk is linear in the runs of both rows.
            if (laeufe[i].bis < laeufe[j].bis)
                ++i;
            else
                ++j;
        }
    }

    // What is collected for a region: its free squares, its bounding box in grid indices and
    // whether it touches the border. Only the entries at root indices are filled.
    struct Region {
        qint64 anzahl = 0;
        int minX = 0, maxX = 0, minY = 0, maxY = 0;
        bool amRand = false;
        bool gesehen = false;
    };
    std::vector<Region> regionen(laeufe.size());
    std::vector<size_t> reihenfolge;
    // This must wait until all rows are joined: before that, a run could still be counted under a
    // root that later becomes part of another region.
    for (size_t k = 0; k < laeufe.size(); ++k) {
        const Lauf& l = laeufe[k];
        Region& r = regionen[wurzel(k)];
        if (!r.gesehen) {
            // Runs come in grid order, so a region's first run is where a
            // square-by-square scan finds it.
            r = {0, l.von, l.bis, l.zeile, l.zeile, false, true};
            reihenfolge.push_back(wurzel(k));
        }
        r.anzahl += l.bis - l.von + 1;
        r.minX = std::min(r.minX, l.von);
        r.maxX = std::max(r.maxX, l.bis);
        r.minY = std::min(r.minY, l.zeile);
        r.maxY = std::max(r.maxY, l.zeile);
        r.amRand = r.amRand || l.zeile == 0 || l.zeile == zeilen - 1 || l.von == 0 || l.bis == spalten - 1;
    }

    QList<PdfRechteck> zellen;
    const double seitenFlaeche = seitenBreite * seitenHoehe;
    for (size_t k : reihenfolge) {
        const Region& r = regionen[k];
        if (r.amRand)
            continue;
        // A cell must fill at least 80 percent of its bounding box, which drops L-shaped and other
        // broken regions: a box of 10 × 10 squares needs 80 free ones.
        const double kasten = double(r.maxX - r.minX + 1) * double(r.maxY - r.minY + 1);
        if (double(r.anzahl) < 0.8 * kasten)
            continue;
        // Undoes the border shift: column g covers (g - 1) * c to g * c. With c = 1, columns 11 to
        // 60 give a cell from 10 to 60.
        const PdfRechteck zelle{(r.minX - 1) * c, (r.minY - 1) * c, r.maxX * c, r.maxY * c};
        // A region over half the page is taken for the frame around the content, not for a cell.
        if (breite(zelle) * hoehe(zelle) > seitenFlaeche / 2)
            continue;
        zellen.append(zelle);
    }
    return zellen;
}

// Measures the shared area against the smaller rectangle, so a small box inside a large one counts
// in full. With a share of 0.3, a 10 × 10 box needs 30 of its 100 in common. Boxes that only touch
// along an edge do not overlap.
bool _ueberlappt(const PdfRechteck& a, const PdfRechteck& b, double anteil) {
    const double w = std::min(a.rechts, b.rechts) - std::max(a.links, b.links);
    const double h = std::min(a.oben, b.oben) - std::max(a.unten, b.unten);
    if (!(w > 0) || !(h > 0))
        return false;
    const double m = std::min(breite(a) * hoehe(a), breite(b) * hoehe(b));
    if (m <= 0)
        return true;
    return w * h >= m * anteil;
}

// Groups characters into lines from top to bottom, each line ordered from left to right. The
// highest character of a line fixes its band, and others join if their centre lies inside: with a
// band of 700 to 712, a centre at 705 joins and one at 695 opens a new line. The band does not
// grow, so a line cannot creep into the next.
QList<QList<ErkennungsZeichen>> _textzeilen(const QList<ErkennungsZeichen>& zeichen) {
    QList<ErkennungsZeichen> sortiert = zeichen;
    std::stable_sort(sortiert.begin(), sortiert.end(), [](const ErkennungsZeichen& x, const ErkennungsZeichen& y) {
        return x.box.mitte().y > y.box.mitte().y;
    });
    QList<QList<ErkennungsZeichen>> zeilen;
    QList<QPair<double, double>> baender;
    for (const ErkennungsZeichen& z : sortiert) {
        const double y = z.box.mitte().y;
        qsizetype ziel = -1;
        for (qsizetype i = 0; i < baender.size(); ++i) {
            if (baender[i].first <= y && y <= baender[i].second) {
                ziel = i;
                break;
            }
        }
        if (ziel < 0) {
            baender.append({z.box.unten, z.box.oben});
            zeilen.append({z});
        } else {
            zeilen[ziel].append(z);
        }
    }
    for (auto& zeile : zeilen)
        std::stable_sort(zeile.begin(), zeile.end(), [](const ErkennungsZeichen& x, const ErkennungsZeichen& y) {
            return x.box.links < y.box.links;
        });
    return zeilen;
}

// Finds labels ending in a colon within a cell and the blank space each one names, below it or to
// its right. Without characters the result is empty, so a cell holding just check boxes gets no
// text field.
QList<QPair<PdfRechteck, QString>> _beschriftetInZelle(const PdfRechteck& zelle,
                                                        const QList<ErkennungsZeichen>& zeichen,
                                                        const QList<PdfRechteck>& kaestchen) {
    // Only the cell's check boxes are tested here; the caller still compares each field with the
    // widgets and earlier proposals.
    const auto frei = [&](const PdfRechteck& feld) {
        return std::none_of(kaestchen.begin(), kaestchen.end(),
                            [&](const PdfRechteck& k) { return k.schneidet(feld); });
    };
    QList<QPair<PdfRechteck, QString>> ergebnis;
    const QList<QList<ErkennungsZeichen>> zeilen = _textzeilen(zeichen);
    for (qsizetype k = 0; k < zeilen.size(); ++k) {
        const QList<ErkennungsZeichen>& zeile = zeilen[k];
        PdfRechteck box = zeile.first().box;
        for (const ErkennungsZeichen& z : zeile)
            box = vereinigung(box, z.box);
        const double luecke = std::max(12.0, 1.2 * hoehe(box));
        QList<QList<ErkennungsZeichen>> teile;
        for (const ErkennungsZeichen& z : zeile) {
            if (teile.isEmpty() || z.box.links > teile.last().last().box.rechts + luecke)
                teile.append({z});
            else
                teile.last().append(z);
        }
        // A field beside its label reaches 3 above and below the line of text but stays 1.5 inside
        // the cell, clear of its ruling.
        const double lo = std::max(zelle.unten + 1.5, box.unten - 3);
        const double hi = std::min(zelle.oben - 1.5, box.oben + 3);
        // The lower limit of the blank space under this line: the highest top edge in the next
        // line, or the cell's bottom after the last line.
        double darunter = zelle.unten;
        if (k + 1 < zeilen.size()) {
            darunter = zeilen[k + 1].first().box.oben;
            for (const ErkennungsZeichen& z : zeilen[k + 1])
                darunter = std::max(darunter, z.box.oben);
        }
        for (qsizetype j = 0; j < teile.size(); ++j) {
            QString text;
            for (const ErkennungsZeichen& z : teile[j])
                text += z.text;
            text = text.trimmed();
            if (!text.endsWith(u':'))
                continue;
            // Drops the colon, then marks and spaces before it: "Name *:" becomes "Name".
            QString beschriftung = text.chopped(1);
            while (!beschriftung.isEmpty() && (beschriftung.back() == u'*' || beschriftung.back().isSpace()))
                beschriftung.chop(1);
            beschriftung = beschriftung.trimmed();
            // A label alone on its line with at least 24 free below gets a field across the cell:
            // with the label's bottom at 700 and the limit at 670, it spans 672 to 699. If a check
            // box is in the way, the space to the right is not tried instead.
            if (teile.size() == 1 && box.unten - darunter >= 24) {
                const PdfRechteck feld{zelle.links + 1.5, darunter + 2, zelle.rechts - 1.5, box.unten - 1};
                if (frei(feld))
                    ergebnis.append({feld, beschriftung});
                continue;
            }
            // Otherwise the field runs from 3 after the label to 3 before the next part of the
            // line, or to the cell's edge, and is kept from a width of 40.
            const double start = teile[j].last().box.rechts + 3;
            const double ende = j + 1 < teile.size() ? teile[j + 1].first().box.links - 3 : zelle.rechts - 1.5;
            const PdfRechteck feld{start, lo, ende, hi};
            if (breite(feld) >= 40 && frei(feld))
                ergebnis.append({feld, beschriftung});
        }
    }
    return ergebnis;
}

// Returns the gaps between neighbouring cells of a column that are about as high as both, as left
// by a row the lines do not close on all sides.
QList<PdfRechteck> zwischenZeilen(const QList<PdfRechteck>& zellen) {
    // The cells of each column (same left and right edge, as the grid gives
    // them), top to bottom.
    QHash<QPair<double, double>, QList<PdfRechteck>> spalten;
    // Comparing doubles exactly works as a key because the edges are whole multiples of the same
    // grid size.
    for (const PdfRechteck& z : zellen)
        spalten[{z.links, z.rechts}].append(z);
    QList<PdfRechteck> zwischen;
    // The hash gives the columns in no fixed order; the caller sorts the cells afterwards.
    for (QList<PdfRechteck>& spalte : spalten) {
        std::sort(spalte.begin(), spalte.end(),
                  [](const PdfRechteck& a, const PdfRechteck& b) { return a.oben > b.oben; });
        for (qsizetype i = 0; i + 1 < spalte.size(); ++i) {
            const PdfRechteck& a = spalte[i];
            const PdfRechteck& b = spalte[i + 1];
            const double luecke = a.unten - b.oben;
            // The grid's walls take up to a point and a half of each side
            // from a cell and add it to the gap.
            const auto gleich = [luecke](double h) { return std::abs(luecke - h) <= 0.2 * h + 3; };
            if (luecke > 0 && gleich(hoehe(a)) && gleich(hoehe(b)))
                zwischen.append({a.links, b.oben, a.rechts, a.unten});
        }
    }
    return zwischen;
}

// Builds a name from the text on the rectangle's line: to the right for check boxes, up to 150
// away, otherwise to the left, up to 200 away. The result may be empty, and the caller then uses a
// general name.
QString _beschriftung(const QList<ErkennungsZeichen>& zeichen, const PdfRechteck& r, bool rechts,
                      const QList<PdfRechteck>& kaestchen) {
    const auto inDerZeile = [&](const PdfRechteck& b) { return b.oben > r.unten - 2 && b.unten < r.oben + 2; };
    // Looking right, the label ends where the next box of the line begins:
    // that text names the next box.
    double grenze = r.rechts + 150;
    if (rechts)
        for (const PdfRechteck& k : kaestchen)
            if (k.links >= r.rechts - 1 && inDerZeile(k) && k != r)
                grenze = std::min(grenze, k.links);
    QList<ErkennungsZeichen> kandidaten;
    for (const ErkennungsZeichen& z : zeichen) {
        if (!inDerZeile(z.box))
            continue;
        const bool neben = rechts ? (z.box.links >= r.rechts - 1 && z.box.links < grenze)
                                  : (z.box.rechts <= r.links + 1 && z.box.rechts > r.links - 200);
        if (neben)
            kandidaten.append(z);
    }
    // The characters come in the order of the input, which need not run from left to right.
    std::stable_sort(kandidaten.begin(), kandidaten.end(),
                     [](const ErkennungsZeichen& x, const ErkennungsZeichen& y) { return x.box.links < y.box.links; });
    QString text;
    for (const ErkennungsZeichen& z : kandidaten)
        text += z.text;
    // Only runs of two or more fill characters become a space, so the single dot of an
    // abbreviation stays.
    static const QRegularExpression fuellung(QStringLiteral("[_.…]{2,}"));
    text.replace(fuellung, QStringLiteral(" "));
    text = text.trimmed();
    while (text.endsWith(u':') || text.endsWith(u'*'))
        text.chop(1);
    text = text.trimmed();
    // Keeps the 40 characters nearest the field: the beginning of a text to its right, the end of
    // one to its left.
    if (text.size() > 40)
        text = rechts ? text.left(40) : text.right(40);
    return text;
}

// Applies four rules in turn, each proposing only where no widget or earlier proposal lies, so
// their order decides which one wins a place. The names follow last, once all proposals are known.
// A result with the flag set to true carries no proposals, because a limit was passed.
ErkennungsErgebnis erkennungAuswerten(const QList<PdfRechteck>& widgets, const QList<PdfRechteck>& quadrate,
                                      QPair<double, double> seitenGroesse, const QList<PdfRechteck>& senkrecht,
                                      const QList<PdfRechteck>& waagrecht, const QList<ErkennungsZeichen>& alle) {
    const double seitenHoehe = seitenGroesse.second;
    // Beyond the limits no proposals at all: what follows grows with the
    // product of these counts, on the thread every render waits for.
    if (waagrecht.size() + senkrecht.size() > maxErkennungsStuecke || alle.size() > maxErkennungsZeichen ||
        quadrate.size() > maxErkennungsQuadrate || widgets.size() > maxErkennungsWidgets)
        return {{}, true};
    // A character without a usable box takes part in nothing.
    QList<ErkennungsZeichen> zeichen;
    zeichen.reserve(alle.size());
    // The order of the input is kept: rule 1 looks for runs among neighbours in this list.
    for (const ErkennungsZeichen& z : alle)
        if (endlich(z.box))
            zeichen.append(z);
    QList<ErkennungsZeichen> sichtbar;
    for (const ErkennungsZeichen& z : zeichen)
        if (istSichtbar(z))
            sichtbar.append(z);
    QList<PdfRechteck> kaestchen;
    for (const ErkennungsZeichen& z : zeichen)
        if (istKasten(z.text))
            kaestchen.append(z.box);
    for (const PdfRechteck& q : quadrate) {
        if (!endlich(q))
            continue;
        // A square with writing in it is no check box. A character counts from an overlap of 30
        // percent of the smaller box; an underscore does not count, as it is itself a blank to
        // fill in.
        const bool beschrieben = std::any_of(sichtbar.begin(), sichtbar.end(), [&](const ErkennungsZeichen& z) {
            return z.text != QLatin1String("_") && _ueberlappt(z.box, q, 0.3);
        });
        if (!beschrieben)
            kaestchen.append(q);
    }

    QList<Vorschlag> vorschlaege;
    // This looks at the proposals made so far, so it has to be asked right before each new one.
    const auto frei = [&](const PdfRechteck& r) {
        for (const PdfRechteck& w : widgets)
            if (_ueberlappt(w, r))
                return false;
        for (const Vorschlag& v : vorschlaege)
            if (_ueberlappt(v.rechteck, r))
                return false;
        return true;
    };
    const auto vorschlagen = [&](FeldTyp typ, const PdfRechteck& r, std::optional<QString> beschriftung = {}) {
        vorschlaege.append({typ, r, std::move(beschriftung)});
    };
    // Exactly the maximum is still allowed. The loops test this between proposals, and the tests
    // after them catch a last one that went over.
    const auto zuViele = [&] { return vorschlaege.size() > maxErkennungsVorschlaege; };

    // Rule 1: runs of fill characters.
    for (const QString& fuell : {QStringLiteral("_"), QStringLiteral("."), QStringLiteral("…")}) {
        // Underscores count from three on, dots and ellipses from six, since short rows of dots
        // also occur in ordinary text.
        const qsizetype mindestens = fuell == QLatin1String("_") ? 3 : 6;
        for (qsizetype i = 0; i < zeichen.size() && !zuViele();) {
            if (zeichen[i].text != fuell) {
                ++i;
                continue;
            }
            qsizetype j = i;
            PdfRechteck box = zeichen[i].box;
            while (j < zeichen.size() && zeichen[j].text == fuell)
                box = vereinigung(box, zeichen[j++].box);
            if (j - i >= mindestens) {
                // Fill characters are low, so the field's height is set to 14 from their lower
                // edge instead of taken from their boxes.
                box.oben = box.unten + 14;
                if (breite(box) >= 20 && frei(box))
                    vorschlagen(FeldTyp::text, box);
            }
            i = j;
        }
    }

    // Rule 2: check boxes.
    for (const PdfRechteck& k : kaestchen)
        if (!zuViele() && frei(k))
            vorschlagen(FeldTyp::kontrollkaestchen, k);
    if (zuViele())
        return {{}, true};

    // Rule 3: table cells.
    const QList<PdfRechteck> linienH = linienVerbinden(waagrecht, true);
    const QList<PdfRechteck> linienV = linienVerbinden(senkrecht, false);
    QList<PdfRechteck> zellen = zellenFinden(linienH, linienV, seitenGroesse.first, seitenGroesse.second);
    // Each cell below walks all characters and check boxes, so the number of cells is limited
    // before that.
    if (zellen.size() > maxErkennungsZellen)
        return {{}, true};
    zellen += zwischenZeilen(zellen);
    // Top to bottom, then left to right: proposals are numbered in the order they are made, so
    // equal names count up in reading order.
    std::stable_sort(zellen.begin(), zellen.end(), [](const PdfRechteck& x, const PdfRechteck& y) {
        if (x.oben != y.oben)
            return x.oben > y.oben;
        return x.links < y.links;
    });
    for (const PdfRechteck& zelle : zellen) {
        if (zuViele())
            return {{}, true};
        if (breite(zelle) < 30 || hoehe(zelle) < 8)
            continue;
        QList<ErkennungsZeichen> darin;
        for (const ErkennungsZeichen& z : sichtbar)
            if (zelle.enthaelt(z.box.mitte()))
                darin.append(z);
        QList<PdfRechteck> kaestchenDarin;
        for (const PdfRechteck& k : kaestchen)
            if (zelle.enthaelt(k.mitte()))
                kaestchenDarin.append(k);
        // A cell with any content gets fields only for its labels; the continue keeps it from
        // being proposed as a whole.
        if (!darin.isEmpty() || !kaestchenDarin.isEmpty()) {
            for (const auto& [feld, beschriftung] : _beschriftetInZelle(zelle, darin, kaestchenDarin))
                if (frei(feld))
                    vorschlagen(FeldTyp::text, feld, beschriftung);
            continue;
        }
        if (hoehe(zelle) > 150)
            continue;
        const PdfRechteck feld = zelle.erweitert(-1.5);
        if (frei(feld))
            vorschlagen(FeldTyp::text, feld);
    }

    // Rule 4: underlines.
    const auto beruehrt = [&](double x, double b, double o) {
        // Tells whether a vertical line passes within 3 of x at the height of the underline, with
        // 2 to spare above and below.
        return std::any_of(linienV.begin(), linienV.end(), [&](const PdfRechteck& v) {
            const double mx = (v.links + v.rechts) / 2;
            return mx > x - 3 && mx < x + 3 && v.unten <= o + 2 && v.oben >= b - 2;
        });
    };
    for (qsizetype n = 0; n < linienH.size(); ++n) {
        if (zuViele())
            return {{}, true};
        const PdfRechteck& linie = linienH[n];
        const double l = linie.links, r = linie.rechts, b = linie.unten, o = linie.oben;
        // Drops short lines and those near the page's lower or upper edge: on a page 842 high, a
        // line must lie between 60 and 792.
        if (breite(linie) < 40 || b < 60 || o > seitenHoehe - 50)
            continue;
        // A vertical line at both ends makes this the edge of a table cell, which rule 3 has dealt
        // with; one end alone does not rule an underline out.
        if (beruehrt(l, b, o) && beruehrt(r, b, o))
            continue;
        // The rule above a table's header: a line of the same length runs
        // below it, with the header's text between the two.
        // (The nearest such line only: the walk stays as long as the others.)
        std::optional<double> darunter;
        for (const PdfRechteck& m : linienH)
            if (std::abs(m.links - l) <= 3 && std::abs(m.rechts - r) <= 3 && m.oben < b && b - m.oben <= 30 &&
                (!darunter || m.oben > *darunter))
                darunter = m.oben;
        if (darunter && std::any_of(sichtbar.begin(), sichtbar.end(), [&](const ErkennungsZeichen& z) {
                const PdfPunkt c = z.box.mitte();
                return c.x > l && c.x < r && c.y > *darunter && c.y < b;
            }))
            continue;
        // Only what overlaps the line's length and reaches into the strip from 1 to 16 above it
        // matters for the field.
        const auto nahe = [&](const PdfRechteck& x) {
            return x.links <= r && x.rechts >= l && x.unten <= o + 16 && x.oben >= o + 1;
        };
        double oberkante = o + 16;
        bool darueber = false;
        bool beschrieben = false;
        double kaestchenEnde = -std::numeric_limits<double>::infinity();
        bool kaestchenDrauf = false;
        // Sorts each neighbour into one of three cases: from 7 above the line on, it only lowers
        // the field's top; lower down, a check box moves the field's start, and anything else
        // means the line is already written on.
        const auto item = [&](const PdfRechteck& x, bool istKaestchen) {
            if (!nahe(x))
                return;
            if (x.unten >= o + 7) {
                oberkante = darueber ? std::min(oberkante, x.unten - 1) : x.unten - 1;
                darueber = true;
                return;
            }
            if (!istKaestchen)
                istKaestchen = kaestchen.contains(x);
            if (!istKaestchen) {
                beschrieben = true;
                return;
            }
            kaestchenDrauf = true;
            kaestchenEnde = std::max(kaestchenEnde, x.rechts);
        };
        for (const ErkennungsZeichen& z : sichtbar)
            item(z.box, false);
        for (const PdfRechteck& k : kaestchen)
            item(k, true);
        // Another horizontal line close above counts like writing, so the narrow gap between two
        // rules gets no field.
        for (qsizetype m = 0; m < linienH.size(); ++m)
            if (m != n)
                item(linienH[m], false);
        if (beschrieben)
            continue;
        double start = l;
        if (kaestchenDrauf) {
            // Check boxes in the left half leave the rest of the line free: on a line from 50 to
            // 250, a box ending at 62 starts the field at 65, while one ending at 160 is past the
            // middle and drops the line.
            if (kaestchenEnde > (l + r) / 2)
                continue;
            start = kaestchenEnde + 3;
        }
        const PdfRechteck feld{start, o + 1, r, oberkante};
        // With the line at 100 and text above starting at 110, the field would span 101 to 109 and
        // fail the least height of 9; text starting at 112 leaves 10 and passes.
        if (breite(feld) >= 40 && hoehe(feld) >= 9 && frei(feld))
            vorschlagen(FeldTyp::text, feld);
    }

    // The loop tests the limit only at the start of a pass, so the proposal of the last line is
    // checked here.
    if (zuViele())
        return {{}, true};

    // Names.
    ErkennungsErgebnis ergebnis;
    QSet<QString> vergeben;
    for (const Vorschlag& v : vorschlaege) {
        QString name = v.beschriftung && !v.beschriftung->isEmpty()
                           ? *v.beschriftung
                           : _beschriftung(sichtbar, v.rechteck, v.typ == FeldTyp::kontrollkaestchen, kaestchen);
        if (name.isEmpty())
            name = v.typ == FeldTyp::kontrollkaestchen ? QStringLiteral("Kontrollkästchen") : QStringLiteral("Textfeld");
        // Names must be unique: a second "Datum" becomes "Datum 2", a third "Datum 3". The search
        // also skips numbered names that were already taken from the page's own text.
        if (vergeben.contains(name)) {
            int n = 2;
            while (vergeben.contains(name + u' ' + QString::number(n)))
                ++n;
            name += u' ' + QString::number(n);
        }
        vergeben.insert(name);
        ergebnis.vorschlaege.append({name, v.rechteck, v.typ});
    }
    return ergebnis;
}

}  // namespace velmor::anmerkungen_schreiben
