#pragma once
// Every signature of a file checked in one run, without the host: what
// the updates after each signed revision change, and our own check of
// each CMS, with the signed ranges of all of them digested in one pass
// over the file, so that a file of a thousand revisions costs about what
// reading it a few times does.

#include "data/signatur/cms.h"
#include "data/signieren/signaturen_finden.h"

#include <QList>
#include <functional>
#include <optional>

namespace velmor::signatur {

struct EigenePruefung {
    Revisionsbefund revision;
    CmsErgebnis cms;
};

// How many different signatures one run checks at most, and what the
// second ranges of those checked may add up to beyond the file's own size
// (each is digested on its own): bounds for hostile files, which real
// files stay far below.
inline constexpr int hoechstensGeprueft = 4096;
inline constexpr qint64 hoechstensNachgelesen = 64LL << 20;

// Entries with the same ranges are one signature: a gap that is the
// /Contents string holds the same value wherever it is named from. The
// key they share.
QByteArray bereichSchluessel(const GefundeneSignatur& s);

// For each entry of `liste`, in its order: its checks, or none for one
// whose gap is not its /Contents string and for those beyond the bounds
// (the newest signatures are checked first). Entries with the same ranges
// share one check. `fortschritt`, when given, learns how many of how many
// are done, on the calling thread.
QList<std::optional<EigenePruefung>> eigenePruefungen(QByteArrayView datei, const QList<GefundeneSignatur>& liste,
                                                      const std::function<void(int, int)>& fortschritt = {});

}  // namespace velmor::signatur
