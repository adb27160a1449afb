#pragma once
// Changing the letter case of a text in one of four styles, for the text of
// a selected annotation and for bookmark titles.

#include <QList>
#include <QString>
#include <utility>

namespace velmor::text_schreibweise {

// The styles by key with their German labels (translate them where they are
// shown), in menu order: "gross", "klein", "satz", "woerter".
const QList<std::pair<QString, QString>>& arten();

// The text in the style `art`:
//   "gross"   upper case, every remaining "ß" as "SS";
//   "klein"   lower case;
//   "satz"    lower case, then upper case for the first letter at the very
//             start, after ".", "!" or "?" followed by white space, and
//             after a line break (with optional white space);
//   "woerter" lower case, then upper case for every letter at the start or
//             after a character that is neither a letter nor a digit.
// Any other key gives the text unchanged.
QString schreibweiseAendern(const QString& text, const QString& art);

}  // namespace velmor::text_schreibweise
