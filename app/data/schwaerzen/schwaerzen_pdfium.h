#pragma once
// Redaction in the page content: whatever lies under a set of areas is cut
// out of the pages of an engine document (text characters, parts of
// stroked lines, image pixels, the content of form objects, annotations)
// and every area is covered by an opaque black rectangle. The rest of the
// page stays vector content.
//
// What cannot be cut geometrically (filled shapes and shadings reaching
// past an area, objects whose matrix cannot be inverted, form content that
// is not removed) stays in the content under the black cover. The pass
// counts such objects, so that the caller can tell the user and offer to
// turn the pages into pictures instead.
//
// Geometry at the interface is relative to the page origin; the worker adds
// the origin before it compares with the engine's page space.

#include "kern/pdf_geometrie.h"
#include "plattform/engine_objekte.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <utility>

namespace velmor {

// What the pass did, per page index: items removed or changed, and items
// that met an area but stayed in the content under the cover. A page that
// does not load has no entry.
struct SchwaerzZaehlung {
    QMap<int, int> geaendert;
    QMap<int, int> verblieben;
    // Pages whose content the engine could not write back without loss:
    // they became a picture of themselves with the areas black.
    QList<int> alsBild;

    int verbliebenGesamt() const;
    bool operator==(const SchwaerzZaehlung&) const = default;
};

namespace anmerkungen_schreiben {

// Redacts the pages of the open engine document `handle` (page index →
// areas relative to the page origin) into a new engine document, whose
// handle comes with the counts: the redacted document holding only what
// its pages reference (_nurErreichbares). Pages whose index does not load
// are passed over; the document `handle` stays as it was. A failing engine
// step ends the pass.
// With `anmerkungenBehalten` only the page content goes, the annotations
// under the areas stay.
QFuture<std::pair<SchwaerzZaehlung, qint64>> schwaerzenVektorInDokument(qint64 handle,
                                                                        const QMap<int, QList<PdfRechteck>>& bereiche,
                                                                        bool anmerkungenBehalten = false);

// ---- Worker half (engine thread only) ----

// The document with its pages redacted, each cut and written in a file of
// its own (EinzelSeiten) and put back; `dokument` stays as it was. The
// redacted document still holds what the cut left behind.
EngineDokument _schwaerzenImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<PdfRechteck>>& bereiche,
                                        SchwaerzZaehlung& zaehlung, bool anmerkungenBehalten = false);

// One loaded page with absolute areas; the count of changed items, and
// `verblieben` grows by the items left under a cover.
int _seiteSchwaerzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const QList<PdfRechteck>& bereiche,
                     EngineArena& arena, int& verblieben, bool anmerkungenBehalten = false);

// Whether the engine writes the page `index` back as it was: a copy of the
// page, its forms that meet an area unpacked and every object marked as
// changed, is written and read again and must draw as before.
bool _verlustfreiSchreibbar(FPDF_DOCUMENT dokument, int index, const QList<PdfRechteck>& bereiche, EngineArena& arena);

// Whether every glyph of the text objects that meet an area and that
// stays beside them can be set again: in its own font, or in the standard
// font where WinAnsi holds it.
bool _textWiederSetzbar(FPDF_PAGE seite, const QList<PdfRechteck>& bereiche, EngineArena& arena);

// Replaces the page's content by a picture of it (300 dpi at most, the
// areas black); annotations stay for the pass.
void _seiteAlsBild(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const QList<PdfRechteck>& bereiche, EngineArena& arena);

// The page's annotations under the areas removed (with their pop-ups and
// replies) and the black covers drawn; the number of annotations removed.
int _anmerkungenUndDeckel(FPDF_PAGE seite, const QList<PdfRechteck>& bereiche, EngineArena& arena,
                          bool anmerkungenBehalten = false);

// One character of a text object as the text page reads it.
struct SchwaerzZeichen {
    int code = 0;
    double x = 0;
    double y = 0;
    bool darunter = false;
};

// Replaces one text object by one object per surviving visible character.
void _textSchwaerzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_PAGEOBJECT text, int index,
                     const QList<SchwaerzZeichen>& zeichen, EngineArena& arena);

// True when the path was removed or replaced by its parts outside the
// areas; false when it stays unchanged.
bool _pfadSchwaerzen(FPDF_PAGE seite, FPDF_PAGEOBJECT pfad, int index, const PdfRechteck& grenzen,
                     const QList<PdfRechteck>& bereiche, EngineArena& arena);

// The parameter intervals of the segment P0→P1 outside every area, in
// ascending order.
QList<std::pair<double, double>> _ausserhalb(const PdfPunkt& p0, const PdfPunkt& p1,
                                             const QList<PdfRechteck>& bereiche);
// The interval of the segment inside the closed area; none when it misses.
std::optional<std::pair<double, double>> _innenBereich(const PdfPunkt& p0, const PdfPunkt& p1,
                                                       const PdfRechteck& bereich);

// Blackens the image pixels whose centres lie under the areas. False when
// the image cannot be redacted and the caller must remove it.
bool _bildSchwaerzen(FPDF_PAGE seite, FPDF_PAGEOBJECT bild, const QList<PdfRechteck>& bereiche, EngineArena& arena);

// Moves the children of a form object that has content under an area onto
// the page at `index` (each transformed by the form's matrix) and removes
// the form: the engine never writes a form's stream anew, so anything cut
// inside it would stay in the file. The number of children moved; 0 when
// no child meets an area (the form stays); -1 when the form's matrix
// cannot be read or inverted (it stays, hidden only by the cover).
int _formAuspacken(FPDF_PAGE seite, FPDF_PAGEOBJECT form, int index, const QList<PdfRechteck>& bereiche,
                   EngineArena& arena);

// The object's bounds; none when the engine gives none.
std::optional<PdfRechteck> _grenzen(FPDF_PAGEOBJECT objekt, EngineArena& arena);
// The two rectangles meet (closed edges; NaN never meets).
bool _trifft(const PdfRechteck& a, const PdfRechteck& b);
// A character lies under an area when the centre of its box does (closed
// edges; NaN is never under): a box that touches the area's edge, or
// reaches under it by less than half, is beside it.
bool _unter(const PdfRechteck& zeichen, const PdfRechteck& bereich);
// `innen` lies inside `bereich` (closed; NaN is never inside).
bool _enthalten(const PdfRechteck& bereich, const PdfRechteck& innen);

// A fresh document with the pages of `dokument` taken over from its saved
// bytes: objects the redaction cut loose (old content streams, replaced
// image data, removed annotations and objects) stay behind, since only the
// pages and what they reference are copied. Document-level entries
// (attachments, outline) stay behind as well. The pages `geschwaerzt`
// (0-based) keep only the resources their new content uses and lose their
// thumbnail and own metadata (schwaerzen_reste).
EngineDokument _nurErreichbares(FPDF_DOCUMENT dokument, const QList<int>& geschwaerzt);

}  // namespace anmerkungen_schreiben
}  // namespace velmor
