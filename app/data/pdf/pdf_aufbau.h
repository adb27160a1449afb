#pragma once
// What opening a document reads of the file with the own reader, beside
// the engine and without loading any page: for every page its rotation,
// origin, displayed size and relevant annotations from the page tree, and
// whether the form's field tree may be handed to the engine's form filling.
//
// The rules follow the engine's own reading of these keys (inheritance
// through /Parent, /Rotate in quarter turns, the crop box clipped to the
// media box), so that the engine's size of each page can confirm what was
// read here.

#include "data/pdf/pdf_objekte.h"
#include "data/pdf/pdf_querverweise.h"
#include "kern/pdf_geometrie.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <optional>

namespace velmor {

struct SeitenAufbau {
    // False for a /Kids entry that is no dictionary: the engine cannot load
    // such a page either, and nothing else here is known.
    bool gelesen = false;
    // Clockwise quarter turns, 0 … 3.
    int drehung = 0;
    // The lower-left corner of the page's own crop box, else of its own
    // media box, else (0, 0): the origin of the page coordinates of the
    // models, as the engine's box getters give it (they ignore inherited
    // boxes).
    PdfPunkt ursprung;
    // Width and height as displayed (the crop box within the media box,
    // turned by the rotation), in points.
    double breite = 0;
    double hoehe = 0;
    // Annotations that matter to the annotation reader: every entry of
    // /Annots except links without /VelmorDaten (the file's own links); an
    // entry that is no dictionary counts as well.
    int anmerkungen = 0;
    // The page (or a node above it) has viewports (/VP), which carry
    // measuring scales.
    bool messbereiche = false;
    // A content stream of the page has a /Length that does not hold and an
    // "endobj" in its data: the engine ends the stream there, other readers
    // at its "endstream", so the engine may show less of the page.
    bool inhaltAbgeschnitten = false;
    // A content stream of the page has a /Length that reaches past the
    // "endstream" where the engine ends its data: the engine shows and
    // writes only what comes before it.
    bool inhaltGekuerzt = false;
    // A content stream of the page is one whose cross-reference entry put
    // it beside its header: the engine reads the page from the corrected
    // entries (DateiAufbau::berichtigung), or not at all.
    bool inhaltVersetzt = false;
};

// What the form's field tree means for the engine's form filling.
enum class FormularBefund {
    keins,       // no /AcroForm
    gesund,      // of sane size; a loop or a repeated kid is cut where it closes
    fehlerhaft,  // kids repeated so that the paths multiply, too deep or too large
};

// One entry of the page labels' number tree: from the page at `start`
// (0-based) on, the number style (its name, "/D", "/r", …; empty for none),
// the prefix and the number of that first page.
struct BeschriftungsEintrag {
    int start = 0;
    QByteArray stil;
    QString praefix;
    int erste = 1;
    bool operator==(const BeschriftungsEintrag&) const = default;
};

struct DateiAufbau {
    // Whether the page tree was found; the pages in the engine's order.
    bool seitenGelesen = false;
    QList<SeitenAufbau> seiten;
    // The page tree leaves the engine no other reading: read through the
    // cross-reference data, which held for every object read; every page a
    // dictionary; no node listed below itself; every node's /Count the
    // number of pages below it; no inherited key looked for beyond the
    // steps allowed here. The engine then finds these pages, in this order,
    // with these sizes, as long as it counts as many.
    bool eindeutig = false;
    // The file has no cross-reference section at all (no "startxref"): the
    // engine, like the own reader, reads it by scanning for its objects (each
    // may find what the other cannot parse), and an update the engine
    // appends to it names every object of the file.
    bool ohneQuerverweise = false;
    FormularBefund formular = FormularBefund::keins;
    // Full field name → the most characters its text may hold (/MaxLen of
    // the widget or inherited from a field above it), for the fields that
    // have one. Read as far as the field tree was walked.
    QHash<QString, int> maxLaengen;
    // The catalog names layers (/OCProperties), a structure tree, the
    // form's calculation order (/AcroForm /CO), document scripts (/Names
    // /JavaScript) or the reading aid (/Lang, /ViewerPreferences); true as
    // well when there is no catalog to tell.
    bool katalogMitRohdaten = true;

    // The catalog's page labels, read as the file format defines them, when
    // their number tree is damaged (a key without its value, a value or kid
    // that is no dictionary, keys out of order): the engine reads such a
    // tree its own way (a key without value restarts the plain page
    // numbers), other readers skip what is broken. The entries in page
    // order; none for a sound tree or none at all.
    std::optional<QList<BeschriftungsEintrag>> beschaedigteBeschriftungen;
    // The cross-reference section that sets right the entries of this file
    // which put objects beside their headers (PdfQuerverweise::
    // berichtigung); empty when they all hold. Everything above is read
    // from the file with it appended.
    QByteArray berichtigung;
    // Whether the raw-data read can find nothing in this file: none of the
    // above in the catalog, and no page with viewports.
    bool nichtsFuerRohdaten() const;
};

namespace pdf_aufbau {

// A field tree deeper than this is refused (the engine stops descending
// there anyway, so no field of a sound form lies deeper).
inline constexpr int maxFeldTiefe = 32;
// Fields and widgets together.
inline constexpr int maxFeldKnoten = 200'000;

// Through the cross-reference data when it leads to every object asked for,
// else through the scanning reader. Never fails: a file of which nothing
// can be read gives seitenGelesen false and, when it still has a catalog
// with a form, the form judged unsound.
DateiAufbau lesen(const QByteArray& datei);

// The same from readers already made (tests, the scan).
DateiAufbau lesen(const PdfQuerverweise& quelle);
DateiAufbau lesen(const PdfObjekte& quelle);

}  // namespace pdf_aufbau
}  // namespace velmor
