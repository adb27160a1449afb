#pragma once
// The bookmark tools behind the editor's bookmark menu: plain functions over
// bookmarks as lines of text (LesezeichenZeile) or their page indices. They
// return new values; the editor turns them into changes, messages and files.

#include "data/struktur/lesezeichen.h"

#include <QList>
#include <QString>
#include <optional>

namespace velmor {

// One requested change of every bookmark title.
struct TitelAenderung {
    QString davor;
    QString danach;
    // Empty: no replacement.
    QString suchen;
    QString ersetzen;
    // The search matches case exactly.
    bool grossKlein = false;
    // "gross", "klein", "satz" or "woerter"; none leaves the case.
    std::optional<QString> schreibweise;

    bool operator==(const TitelAenderung&) const = default;
};

// The choice of the every-n-th-page dialog.
struct NteSeiteWahl {
    int abstand = 1;
    bool ersetzen = false;
    // Trimmed, never empty; "{seite}" stands for the page number.
    QString vorlage;

    bool operator==(const NteSeiteWahl&) const = default;
};

// One laid-out line of a table of contents.
struct VerzeichnisZeile {
    int blatt = 0;
    bool fett = false;
    std::optional<int> seite;
    QString titel;
    double x = 0;
    // From the top edge of the sheet.
    double y = 0;

    bool operator==(const VerzeichnisZeile&) const = default;
};

struct VerzeichnisSatz {
    int blaetter = 1;
    QList<VerzeichnisZeile> zeilen;
    double zeilenAbstand = 0;
};

namespace lesezeichen_werkzeuge {

inline constexpr double rand = 56;
inline constexpr double ersteZeile = 95.6;
inline constexpr double zeilenSchritt = 17.05;
inline constexpr double einzug = 14;
inline constexpr int tiefsteEbene = 6;

// A new page order holding every page once: the pages before the smallest
// bookmarked index, then for each valid bookmarked index (in list order,
// each once) its run up to the next larger bookmarked index. Without a
// valid index the present order.
QList<int> seitenNachLesezeichen(const QList<int>& indizes, int seitenzahl);

// Lays the entries out on sheets of height `hoehe` (points).
VerzeichnisSatz verzeichnisSetzen(const QList<LesezeichenZeile>& zeilen, double hoehe);

// A standalone HTML page listing the entries as nested lists, entries with
// a page linking to that page of the PDF file `dateiName`.
QString lesezeichenAlsHtml(const QList<LesezeichenZeile>& zeilen, const QString& dateiName, const QString& titel);
QString _html(const QString& text);

// Bookmarks as text, one line per entry: a tab per level, the title with
// line breaks and tabs made blanks, a tab and the page.
QString lesezeichenAlsText(const QList<LesezeichenZeile>& zeilen);

// Indices (ascending) of entries repeating an earlier entry's level, page
// and trimmed lower-case title.
QList<int> lesezeichenDuplikate(const QList<LesezeichenZeile>& zeilen);

// The title after the change; the old title when the result would be blank.
QString titelAendern(const QString& titel, const TitelAenderung& aenderung);

// Bookmarks from an indented text, one per non-blank line: level from the
// indentation (a tab or two spaces per level), page from a trailing number
// (else the previous line's), clamped to 1 … max(seitenzahl, 1).
QList<LesezeichenZeile> lesezeichenAusText(const QString& text, int seitenzahl);

}  // namespace lesezeichen_werkzeuge
}  // namespace velmor
