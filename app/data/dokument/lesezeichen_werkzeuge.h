#pragma once
// Tools of the bookmark menu that work on bookmarks as lines of text or on
// their pages and return new values: pages in bookmark order, the layout of
// a table of contents, an HTML page, duplicates, title changes and
// bookmarks read from an indented text.

#include "data/struktur/lesezeichen.h"

#include <QList>
#include <QString>
#include <optional>

namespace velmor {

// One change of every bookmark title; empty texts change nothing.
struct TitelAenderung {
    QString davor;
    QString danach;
    QString suchen;
    QString ersetzen;
    // The search matches case exactly.
    bool grossKlein = false;
    // "gross", "klein", "satz" or "woerter"; none leaves the case.
    std::optional<QString> schreibweise;

    bool operator==(const TitelAenderung&) const = default;
};

// One laid-out line of a table of contents.
struct VerzeichnisZeile {
    // 0-based sheet of the table of contents.
    int blatt = 0;
    // Entries of level 0.
    bool fett = false;
    // 1-based page of the entry, as given.
    std::optional<int> seite;
    QString titel;
    // Left edge of the title and line position from the top, in points.
    double x = 0;
    double y = 0;

    bool operator==(const VerzeichnisZeile&) const = default;
};

struct VerzeichnisSatz {
    int blaetter = 1;
    QList<VerzeichnisZeile> zeilen;
    double zeilenAbstand = 0;
};

namespace lesezeichen_werkzeuge {

inline constexpr double verzeichnisRand = 56;
inline constexpr double verzeichnisErsteZeile = 95.6;
inline constexpr double verzeichnisZeilenAbstand = 17.05;
inline constexpr double verzeichnisEinzug = 14;
inline constexpr int verzeichnisTiefsteEbene = 6;

// A page order that holds every page once: the pages before the first
// bookmarked one, then each bookmark's run (its page up to the next
// bookmarked page) in bookmark order. Indices outside the document are
// ignored; without any the order stays.
QList<int> seitenNachLesezeichen(const QList<int>& seiten, int seitenzahl);

// The lines of a table of contents on sheets `hoehe` points high.
VerzeichnisSatz verzeichnisSetzen(const QList<LesezeichenZeile>& eintraege, double hoehe);

// The bookmarks as a page of nested lists, each entry with a page linking
// to that page of `dateiName`.
QString lesezeichenAlsHtml(const QList<LesezeichenZeile>& eintraege, const QString& dateiName,
                           const QString& titel);
QString _html(const QString& text);

// Bookmarks as text, one line per entry: a tab per level, the title with
// line breaks and tabs made blanks, a tab and the page.
QString lesezeichenAlsText(const QList<LesezeichenZeile>& zeilen);

// The indices of entries that repeat an earlier one (same level, page and
// title, ignoring case and surrounding blanks), ascending.
QList<int> lesezeichenDuplikate(const QList<LesezeichenZeile>& eintraege);

// The title after the change; the old one when the result would be blank.
QString titelAendern(const QString& titel, const TitelAenderung& aenderung);

// Bookmarks from lines of text: indentation gives the level (a tab or two
// spaces per level), a number at the end the page ("Kapitel 1 ..... 12");
// a line without one takes the page of the line before. Pages are kept
// within 1 … `seitenzahl`.
QList<LesezeichenZeile> lesezeichenAusText(const QString& text, int seitenzahl);

}  // namespace lesezeichen_werkzeuge
}  // namespace velmor
