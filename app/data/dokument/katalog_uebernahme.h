#pragma once
// Carries the catalog entries of an opened file into a file whose pages were
// written anew: what no pass of the save writes (XMP metadata, output
// intents, language, viewer preferences, the open action, named
// destinations, extensions, …) comes along with every object it reaches,
// page references turned to the written pages.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <optional>

namespace velmor::katalog_uebernahme {

// Entries of the catalog that passes of the save write themselves; none of
// them is carried. The signature permissions (/Perms) are carried, naming
// the signature dictionaries the new file holds: a rewrite breaks the
// signatures (the save says so), but what the signer permitted stays.
bool _eigenerSchluessel(const QByteArray& schluessel);

// The most objects and bytes one carry-over copies; a file that reaches
// further fails with FormatFehler.
inline constexpr int maxObjekte = 100'000;
inline constexpr qint64 maxBytes = 256LL * 1024 * 1024;

struct Uebernahme {
    QByteArray pdf;
    // The catalog's open action showed a page that was not written: it
    // was left out.
    bool oeffnenEntfallen = false;
    // Objects of the opened file, by number, that the carried entries reach
    // but that do not read: they were left out, null in their place.
    QList<qint64> unlesbar;
};

// `neu` with an update that adds to its catalog every entry of the catalog
// of `quelle` it does not have, and to its /Names every tree it does not
// have but those of `eigeneBaeume` (/EmbeddedFiles, /JavaScript: the trees
// the save wrote from the model's lists). `quelle` is read through its
// cross-reference data, or by scanning where that does not hold. `herkunft`
// gives for each page of `neu`, in order, the 1-based number of the page
// of `quelle` it was written from, or none. A reference to a page of
// `quelle` becomes one to the first page of `neu` written from it, or null
// when none was; the open action goes when its page went. `neu` itself
// when there is nothing to carry. FormatFehler when `neu` cannot be read or
// the carry-over would go past the limits above.
Uebernahme katalogUebernehmen(const QByteArray& neu, const QByteArray& quelle,
                              const QList<std::optional<int>>& herkunft, const QSet<QByteArray>& eigeneBaeume = {});

}  // namespace velmor::katalog_uebernahme
