#pragma once
// What a write of page entries is asked to do: the rewrites of page content
// it carries out in the engine, as a list of passes, and the few choices
// every write makes. A rewrite names only what it needs; the write runs the
// passes of the list in the engine's fixed order, each once.

#include "data/dokument/speicher_dienste.h"
#include "data/engine/seiten_objekte.h"
#include "data/seitentext/schriften_ersetzen_pdfium.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace velmor {

// The rewrites of page content. A page map is keyed by the position of the
// page in the list being written (by page index in a NeuSchreibAuftrag);
// a rewrite without one applies to every page written. Each callback
// receives the result of its pass.
namespace umschreibung {

// Objects of the page content moved, scaled or deleted.
struct Objekte {
    QMap<int, QList<SeitenObjektAenderung>> seiten;
};
// Pages of another PDF laid over or under pages (its page map: target →
// source page).
struct Ueberlagern {
    Ueberlagerung ueberlagerung;
};
struct Graustufen {
    std::function<void(const BildZaehlung&)> gezaehlt{};
};
// Recolouring for reading; its background also becomes the paper colour.
struct Einfaerben {
    Einfaerbung einfaerbung;
    std::function<void(const BildZaehlung&)> gezaehlt{};
};
// Font name → target key.
struct Schriften {
    QMap<QString, QString> ziele;
    std::function<void(const SchriftErsetzung&)> gezaehlt{};
};
struct Optimieren {
    BildOptimierung optionen;
    std::function<void(const OptimierungsErgebnis&)> gezaehlt{};
};
// Every page becomes an image-only page at this resolution; receives the
// number of pages turned into images.
struct AlsBild {
    int dpi = 150;
    std::function<void(int)> gezaehlt{};
};
// Areas whose content is cut out of the pages; the pages of a redacted
// document are taken over into a fresh one, so that nothing cut loose stays
// in the bytes, and the carry-over of links and structure leaves them out.
// `rest` receives the number of items the redaction could not cut and left
// under its covers, `alsBild` the pages (positions) it turned into pictures.
struct Schwaerzen {
    QMap<int, QList<PdfRechteck>> flaechen;
    // Only page content goes: the annotations under the areas stay (the
    // outside of a split's tiles, not a redaction).
    bool anmerkungenBehalten = false;
    std::function<void(int)> rest{};
    std::function<void(const QList<int>&)> alsBild{};
};
struct Zuschnitt {
    QMap<int, PdfRechteck> boxen;
};
struct Groesse {
    QMap<int, GroessenAnpassung> seiten;
};

}  // namespace umschreibung

using Umschreibung =
    std::variant<umschreibung::Objekte, umschreibung::Ueberlagern, umschreibung::Graustufen,
                 umschreibung::Einfaerben, umschreibung::Schriften, umschreibung::Optimieren, umschreibung::AlsBild,
                 umschreibung::Schwaerzen, umschreibung::Zuschnitt, umschreibung::Groesse>;

// One write of page entries.
struct SchreibAuftrag {
    // The write may append an update to the bytes of the opened file when
    // the page list stands as it was opened and nothing rewrites page
    // content: what the user did not change then stays byte for byte.
    bool anhaengen = false;
    // The system's own annotations and fields, and the passes that depend
    // on them.
    bool mitAnmerkungen = true;
    // Without the own annotations, the fields still written as a form: the
    // copy the editor shows. The engine draws a field's appearance only
    // through a form, and the overlays draw only the fields the user
    // changed: without it a signature's stamp and every unchanged field
    // would be gone from the screen.
    bool mitFormular = false;
    bool mitAnhaengen = false;
    // TrueType font for the texts of own annotations and page additions.
    std::optional<QByteArray> schrift{};
    // The rewrites of page content, each kind at most once.
    QList<Umschreibung> umschreibungen{};
};

namespace schreib_auftrag {

// The rewrite of kind T in the list, or null.
template <typename T>
const T* finden(const QList<Umschreibung>& liste) {
    for (const Umschreibung& u : liste)
        if (const T* gefunden = std::get_if<T>(&u))
            return gefunden;
    return nullptr;
}

// Whether any rewrite of the list changes page content (a page map left
// empty changes nothing).
bool schreibtInhaltUm(const QList<Umschreibung>& liste);

// The rewrite with its page maps keyed anew: the page at index indizes[j]
// becomes position j; pages not written drop out.
Umschreibung aufPositionen(const Umschreibung& umschreibung, const QList<int>& indizes);

}  // namespace schreib_auftrag
}  // namespace velmor
