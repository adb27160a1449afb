#pragma once
// A file the engine wrote anew, given back what its sources have wherever
// the engine changed only the form. The engine holds every real number at
// single precision and writes it so (841.89 becomes 841.89001, 0.1
// becomes .100000001): a page's edge moves by a row of pixels, a shading's
// colours shift. And it copies what pages share once for every run of
// pages it takes from one document, and once more for a page written anew
// in a document of its own: a font of every page is in the file again for
// each. Each written page is matched with the source page it stands for,
// and every object it reaches with the source's object at the same place: a
// real the engine rounded is written with the source's digits again, and
// copies of one shared resource of the source that came out alike become
// one object again.

#include "data/struktur/tag_struktur.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <optional>

namespace velmor::wie_gelesen {

// Bounds of one run: objects matched on each side, levels of one value.
inline constexpr qint64 maxObjekte = 1'000'000;
inline constexpr int maxTiefe = 64;

// `neu`, a whole file as the engine writes it (one section of plain
// objects), with its pages matched to their sources: `herkunft` gives for
// each page of `neu`, in order, its source page in `quellen` (key →
// bytes), or none for a page to leave as the engine wrote it. The result
// is a whole file again: the engine's objects under their numbers and in
// their order, the rounded reals with the source's digits, and the copies
// merged into another left out (what referred to them refers to that one).
// `neu` itself when nothing differs, when the list does not match its
// pages, or when it is not such a file. A source object that cannot be
// read matches nothing. A Fehler when `neu` cannot be read.
QByteArray wieGelesen(const QByteArray& neu, const QList<std::optional<SeitenHerkunft>>& herkunft,
                      const QMap<int, QByteArray>& quellen);

}  // namespace velmor::wie_gelesen
