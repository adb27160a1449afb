#pragma once
// The save pass after the engine wrote pages whose clipping text was marked
// (data/engine/text_schnitt.h): each marked object gets the clip of the
// text before it again, as an invisible clipping text block at the start of
// its own q … Q, and the marks go.

#include "data/pdf/pdf_nachtrag.h"

#include <QByteArray>
#include <QList>

namespace velmor::text_schnitt {

// A page's content streams in drawing order, each with the clips set again
// and the marks taken out; streams without marks come back unchanged. A
// FormatFehler when a stream does not read.
QList<QByteArray> schnitteSetzen(const QList<QByteArray>& stroeme);

// The update for the pages with these 0-based indices; the empty update
// when no page holds a mark. A page whose streams do not read keeps them.
PdfNachtrag schnitteSetzen(const PdfRoh& roh, const QList<int>& seiten);

// The same for a whole file: the file with the update appended.
QByteArray schnitteGesetzt(const QByteArray& pdf, const QList<int>& seiten);

}  // namespace velmor::text_schnitt
