#pragma once
// Personal data in the page text, found to be proposed as redaction marks:
// e-mail addresses, telephone numbers, IBANs with a valid check number,
// card numbers that pass the Luhn check, dates, and the user's own term or
// regular expression.

#include "kern/pdf_geometrie.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>

namespace velmor {

enum class SchwaerzMuster { email, telefon, iban, kreditkarte, datum };

// A half-open range of a page's text in UTF-16 code units.
struct TextSpanne {
    int start = 0;
    int ende = 0;
    bool operator==(const TextSpanne&) const = default;
};

// Page index → rectangles (relative to the page origin), and the number of
// hits that gave at least one rectangle. `begrenzt`: the search stopped at
// its limit of hits, so that more may be on the pages.
struct MusterErgebnis {
    QMap<int, QList<PdfRechteck>> flaechen;
    int treffer = 0;
    bool begrenzt = false;
};

// One page to search: an open engine document and the 0-based index of the
// page in it.
struct MusterSeite {
    qint64 handle = 0;
    int index = 0;
};

namespace schwaerzen_muster {

// The hits the search stops at: a pattern that matches nearly everything
// must not flood the document with marks.
inline constexpr int maxTreffer = 5000;

// "SchwaerzMuster.email", …
QString text(SchwaerzMuster muster);
// The German label of the pattern dialog.
QString bezeichnung(SchwaerzMuster muster);
QList<SchwaerzMuster> alle();

// Reads the text of every page on the engine thread, then matches on a
// background worker; page indices in the result are positions in `seiten`.
// A page whose text cannot be read is passed over. An own expression that
// does not compile fails the future with a FormatFehler.
QFuture<MusterErgebnis> musterSuchen(const QList<MusterSeite>& seiten, const QList<SchwaerzMuster>& muster,
                                     const QString& begriff, bool regulaer);

// The text of each page with one box per UTF-16 code unit (relative to the
// page origin), read in one engine job; an empty text for a page that
// cannot be read.
QFuture<QList<std::pair<QString, QList<PdfRechteck>>>> seitenTexteLesen(const QList<MusterSeite>& seiten);

// The same on texts already read (text and one box per code unit).
MusterErgebnis musterSuchenIn(const QList<std::pair<QString, QList<PdfRechteck>>>& texte,
                              const QList<SchwaerzMuster>& muster, const QString& begriff, bool regulaer);

// The sorted, merged ranges of the kinds and the term in `text`; at most
// `grenze` ranges (the search stops there).
QList<TextSpanne> musterBereiche(const QString& text, const QList<SchwaerzMuster>& muster, const QString& begriff,
                                 bool regulaer, int grenze = maxTreffer);

// The line rectangles of a range: the boxes of its non-blank characters
// with a positive size, merged into lines.
QList<PdfRechteck> bereichRechtecke(const QString& text, const QList<PdfRechteck>& boxen, const TextSpanne& bereich);

// The IBAN check (MOD 97-10) of the text without its spaces.
bool ibanGueltig(const QString& text);
// The Luhn check of the digits of the text.
bool luhnGueltig(const QString& text);

}  // namespace schwaerzen_muster
}  // namespace velmor
