#pragma once
// Text from a file, a peer or the user is shown as it stands. Qt reads a
// label's text and a tool tip as rich text as soon as it looks like markup
// (Qt::AutoText, Qt::mightBeRichText): a comment, a file name or a document
// title could then restyle a dialog, hide a warning or make it load a local
// picture. Once set up, every label is plain text unless its code chose
// rich text itself (and then escapes what it did not write), and every tool
// tip shows its text literally: a widget's own, and the tip of the menu
// entry, item-view row or tab under the pointer.

#include <QString>

namespace velmor::klartext {

// Sets this up for the whole application, once; later calls do nothing.
// Needs a QApplication.
void einrichten();

// A tool tip or rich-text fragment that shows `text` literally: `text`
// itself when Qt would not read it as markup, else the same as escaped
// rich text.
QString tipp(const QString& text);

}  // namespace velmor::klartext
