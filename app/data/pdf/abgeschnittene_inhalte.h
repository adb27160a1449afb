#pragma once
// Pages whose content the engine may read shorter than the file holds it.
//
// The engine ends a stream whose /Length does not hold at the first
// "endobj" it meets, also when that text lies inside the stream's data (a
// damaged file can carry a stray "%%EOF" and "endobj" line there); other
// readers end it at its "endstream" and show what follows. Such a page then
// opens empty, and a save would write it so. The own reader finds the
// pages where this can happen; the engine's load of just those pages
// decides.

#include <QByteArray>
#include <QList>

namespace velmor::abgeschnittene_inhalte {

// The pages (0-based, in page order) with a content stream whose data, as
// the own reader reads it up to its "endstream", holds "endobj" text, and
// whose whole content draws something. Never fails: a file that cannot be
// read gives none.
QList<int> verdaechtigeSeiten(const QByteArray& datei);

}  // namespace velmor::abgeschnittene_inhalte
