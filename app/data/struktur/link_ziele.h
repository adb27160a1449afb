#pragma once
// Link targets carried into a saved file that the engine assembled from the
// pages of source documents: every copied link annotation whose destination
// does not lead to an output page gets an explicit destination to the output
// page that now shows its target in the source. Named destinations of the
// sources are resolved on the way, but for the source whose names the
// output will hold (the catalog's carry-over turns their pages to the
// written ones): a link that names one of them stays as it was.
//
// The system's own links (keys beginning with "/Velmor") are left to the
// pass that writes them.

#include "data/struktur/tag_struktur.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMap>
#include <optional>

namespace velmor {

namespace link_ziele {

// The carry-over pass of a save: the sources' tag structure first, then the
// link targets, each as one incremental update. Never fails: a step that
// cannot do its work is reported on the debug output and the bytes it was
// given go on. Complete at once when no page has an origin.
// `namenQuelle`: the source whose named destinations the output will hold.
// When the tag structure of a source could not be carried
// (tag_struktur::baumUnlesbar, or its step failed), `strukturFehlt` is set,
// for the save to say so.
QFuture<QByteArray> ausQuellenUebernehmenAsync(const QByteArray& pdf, const QList<std::optional<SeitenHerkunft>>& herkunft,
                                               const QMap<int, QByteArray>& quellen,
                                               std::optional<int> namenQuelle = std::nullopt,
                                               std::shared_ptr<bool> strukturFehlt = nullptr);

// The link step: the output with the rewritten links appended, or unchanged
// when none needed a new destination. Throws what PdfRoh and the parser
// throw on the output.
QByteArray linkZieleUebernehmen(const QByteArray& pdf, const QList<std::optional<SeitenHerkunft>>& herkunft,
                                const QMap<int, GeleseneQuelle>& quellen,
                                std::optional<int> namenQuelle = std::nullopt);

// Internal step, open for tests: the named destinations of one source, read
// once. Maps to the raw destination value.
class _Namen {
public:
    explicit _Namen(const PdfObjekte& objekte);
    // A name destination: the catalog's /Dests entry, else the name tree's
    // entry under the name without its slash.
    std::optional<PdfWert> name(const PdfNameWert& name) const;
    // A string destination: the name tree's entry, else /Dests under "/" and
    // the string's bytes.
    std::optional<PdfWert> zeichenkette(const PdfZeichenkette& zeichenkette) const;

private:
    QHash<QByteArray, PdfWert> _dests;
    QHash<QByteArray, PdfWert> _baum;
};

// The explicit destination of `ziel` in the source: a page reference
// followed by the resolved further elements; none when it leads nowhere.
std::optional<PdfListe> _explizit(const PdfObjekte& objekte, const PdfWert& ziel,
                                  const std::function<const _Namen&()>& namen);

}  // namespace link_ziele
}  // namespace velmor
