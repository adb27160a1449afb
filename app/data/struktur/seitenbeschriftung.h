#pragma once
// Page labels: the numbering styles and the label texts of a range of pages.

#include <QList>
#include <QString>
#include <optional>

namespace velmor {

// Numbering styles of page labels, in their fixed order.
enum class NummernStil { dezimal, roemischGross, roemischKlein, buchstabeGross, buchstabeKlein, keiner };

// One range of pages with one numbering.
struct BeschriftungsBereich {
    // Number of the range's first page.
    int erste = 1;
    QString praefix;
    // 0-based index of the range's first page.
    int start = 0;
    NummernStil stil = NummernStil::dezimal;

    bool operator==(const BeschriftungsBereich&) const = default;
};

// One way a label can be produced: prefix, style and number.
struct BeschriftungsLesart {
    QString praefix;
    NummernStil stil = NummernStil::dezimal;
    int nummer = 1;

    bool operator==(const BeschriftungsLesart&) const = default;
};

namespace seitenbeschriftung {

// The number written in the style: decimal digits; Roman numerals; letters
// a … z repeated (27 → "aa"); the empty text for keiner.
QString nummerText(NummernStil stil, int n);

// The labels of the pages von … bis (0-based, inclusive): the prefix
// followed by the number start + (i − von) in the style; none for every
// page when the style is keiner and the prefix is empty.
QList<std::optional<QString>> beschriftungenFuer(int von, int bis, NummernStil stil, const QString& praefix,
                                                 int start);

// The ranges that produce the labels of all pages in order (a page without
// a label counts as labelled with its 1-based position): a page continues
// the open range when one of its readings does, else it opens a range with
// its first reading. Empty when no page has a label, or when the labels are
// the plain page numbers (one decimal range from 1 without prefix).
QList<BeschriftungsBereich> bereicheAus(const QList<std::optional<QString>>& beschriftungen);

// The /PageLabels number tree of the ranges, one node with /Nums:
// "<< /Nums [ 0 << /S /r >> 4 << /S /D /P (A-) /St 3 >> ] >>".
QString pageLabelsDict(const QList<BeschriftungsBereich>& bereiche);

// A PDF string: literal when every code point is printable ASCII, else
// hexadecimal UTF-16BE with byte-order mark.
QString _pdfText(const QString& text);

// The readings of a label, in order of preference: decimal, Roman, letters,
// and last always (the whole label, keiner, 1).
QList<BeschriftungsLesart> _lesarten(const QString& beschriftung);

// The value of a canonical lower-case Roman numeral; none for anything else.
std::optional<int> _roemLesen(const QString& text);

// The lower-case Roman numeral; the empty text for 0 and below.
QString _roem(int n);

}  // namespace seitenbeschriftung
}  // namespace velmor
