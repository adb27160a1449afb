#pragma once
// Sheets of a local print job: the chosen pages placed on the printable
// area of the paper, one list of placements per sheet side, in the order
// they go to the printer (copies, collation and blank backs included). Pure
// computation over sizes in points (1/72 inch); the print dialog's preview
// and the printing itself use the same functions, so the preview shows what
// is printed.

#include <QList>
#include <QString>
#include <optional>

namespace velmor {

// The layout kind. The first four put one page on a sheet.
enum class DruckSkalierung { anpassen, verkleinern, original, zoom, mehrere, broschuere, kacheln };

// Two-sided printing; travels as 1, 2, 3 on the printing channel.
enum class DruckDuplex { aus, langeSeite, kurzeSeite };

// Which of the chosen pages stay.
enum class DruckTeilmenge { alle, ungerade, gerade };

// What the page renderer draws besides the page content.
enum class DruckAnmerkungen { mitFeldern, ohneFelder, keine };

// A rectangle: a grid cell or booklet half (sheet points, relative to the
// printable area) or a poster tile (page points, top-left origin).
struct Zelle {
    double h = 0;
    double w = 0;
    double x = 0;
    double y = 0;
    bool operator==(const Zelle&) const = default;
};

// A page's size as shown (its rotation applied), in points.
struct Seitengroesse {
    double breite = 0;
    double hoehe = 0;
};

// One placement on a sheet, relative to the printable area's top-left
// corner; size after rotation. `gedreht`: a quarter turn clockwise.
struct DruckPlatz {
    int seite = 0;
    double x = 0;
    double y = 0;
    double breite = 0;
    double hoehe = 0;
    bool gedreht = false;
    std::optional<Zelle> kachel;  // posters: the part of the page shown at 100 %

    // "DruckPlatz(2, 0/0 595x842)", numbers rounded.
    QString toString() const;
    bool operator==(const DruckPlatz&) const = default;
};

// A sheet side; empty: a blank side.
using DruckBlatt = QList<DruckPlatz>;

// The page metrics of a printer in one orientation, in device pixels.
struct DruckerPapier {
    int breite = 0;  // printable area
    int hoehe = 0;
    int dpiX = 0;
    int dpiY = 0;
    int papierB = 0;  // whole paper
    int papierH = 0;
    int randX = 0;  // printable area's offset on the paper
    int randY = 0;
    std::optional<DruckDuplex> duplex;  // as the printer is set up; none: not reported
    std::optional<bool> farbe;          // prints in colour; none: not reported
    bool operator==(const DruckerPapier&) const = default;
};

struct DruckLayout {
    DruckSkalierung skalierung = DruckSkalierung::anpassen;
    int zoom = 100;
    int proBlatt = 2;
    bool drehen = true;
    bool zentrieren = true;
    double abstand = 4.0;  // between grid cells
};

struct DruckAuftrag {
    QString drucker;
    QList<int> seiten;  // 0-based, final order, repeats allowed
    int exemplare = 1;
    bool sortieren = true;
    DruckSkalierung skalierung = DruckSkalierung::anpassen;
    int zoom = 100;
    int proBlatt = 2;
    bool drehen = true;
    bool zentrieren = true;
    bool quer = false;
    bool grau = false;
    std::optional<DruckDuplex> duplex;  // none: as the printer is set up
    DruckAnmerkungen anmerkungen = DruckAnmerkungen::mitFeldern;

    DruckLayout layout() const;
    // The sheets for a document with these page sizes (every page, in page
    // order) on this paper, in sending order. DruckFehler when the paper or
    // a chosen page has no usable size, or posters do not fit.
    QList<DruckBlatt> blaetter(const QList<Seitengroesse>& groessen, const DruckerPapier& papier) const;
};

namespace druck_layout {

// 10 mm in points: the overlap of poster tiles.
inline constexpr double kachelUeberlappung = 28.34645669291339;
// More tiles than this along one side of a page are refused.
inline constexpr int kachelnJeAchseMax = 1000;

// One pass of the layout over `seiten` for a printable area of
// breite x hoehe points; no copies. DruckFehler (a reason for the user) when
// the area or a page used is empty or not finite, or when a poster page must
// be cut on an axis whose printable length is not above the overlap.
QList<DruckBlatt> druckBlaetter(const DruckLayout& layout, const QList<Seitengroesse>& groessen,
                                const QList<int>& seiten, double breite, double hoehe);

// The sending order for `exemplare` copies; blank backs keep copies apart
// when printing two-sided.
QList<DruckBlatt> druckFolge(const QList<DruckBlatt>& blaetter, bool beidseitig, int exemplare, bool sortieren);

// The poster tiles of one page, row by row from the top. Empty when an axis
// must be cut but its printable length is not above the overlap, or would
// need more than kachelnJeAchseMax pieces.
QList<Zelle> kachelAufteilung(double seitenBreite, double seitenHoehe, double bereichBreite, double bereichHoehe);

// (columns, rows) of the grid for `proBlatt` pages; the larger count runs
// along the longer side.
std::pair<int, int> druckRaster(int proBlatt, bool querBereich);

// The entries kept by the subset (by position: 1st, 3rd … are the odd
// pages), reversed on request.
QList<int> druckSeitenFiltern(const QList<int>& seiten, DruckTeilmenge teilmenge, bool umgekehrt);

}  // namespace druck_layout

}  // namespace velmor
