#pragma once
// Page labels: the numbering styles and the label texts of a range of pages.

#include <QList>
#include <QString>
#include <optional>

namespace velmor {

// Numbering styles of page labels, in their fixed order.
enum class NummernStil { dezimal, roemischGross, roemischKlein, buchstabeGross, buchstabeKlein, keiner };

namespace seitenbeschriftung {

// The number written in the style: decimal digits; Roman numerals; letters
// a … z repeated (27 → "aa"); the empty text for keiner.
QString nummerText(NummernStil stil, int n);

// The labels of the pages von … bis (0-based, inclusive): the prefix
// followed by the number start + (i − von) in the style; none for every
// page when the style is keiner and the prefix is empty.
QList<std::optional<QString>> beschriftungenFuer(int von, int bis, NummernStil stil, const QString& praefix,
                                                 int start);

// The lower-case Roman numeral; the empty text for 0 and below.
QString _roem(int n);

}  // namespace seitenbeschriftung
}  // namespace velmor
