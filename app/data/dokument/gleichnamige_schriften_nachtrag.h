#pragma once
// The save pass after the engine wrote pages whose text in fonts of one
// base name was marked (data/seitentext/gleichnamige_schriften.h): each
// marked text names the font dictionary of its key again, the marks and
// the hidden annotations that kept the fonts in the file go.

#include "data/pdf/pdf_nachtrag.h"

#include <QByteArray>
#include <QList>

namespace velmor::gleichnamige_schriften {

// The update for the pages with these 0-based indices; the empty update
// when no page holds a mark. A Fehler when a key matches no font
// dictionary of its base name, or more than one: the text would be drawn
// in another font's glyphs.
PdfNachtrag trennen(const PdfRoh& roh, const QList<int>& seiten);

// The same for a whole file: the file with the update appended.
QByteArray getrennt(const QByteArray& pdf, const QList<int>& seiten);

}  // namespace velmor::gleichnamige_schriften
