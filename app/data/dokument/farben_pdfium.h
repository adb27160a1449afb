#pragma once
// Greyscale and recolouring of page content through the engine: fill and
// stroke colours of every object (inside forms too) and the pixels of
// images, changed in place in an open engine document.

#include "data/dokument/formen_farben.h"
#include "data/dokument/speicher_dienste.h"
#include "plattform/engine_objekte.h"

#include <QFuture>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <optional>

namespace velmor {

// Einfaerbung and BildZaehlung are the records of the save pipeline
// (speicher_dienste.h). A shading counts among the objects left in colour:
// the engine gives no way to change its colours.

// The colour (0x00RRGGBB) that the colour (r, g, b) takes under the
// recolouring: black gives its text colour, white its background, tones
// between blend linearly by their grey value; the alpha bytes of both
// colours play no part.
quint32 farbeFuer(const Einfaerbung& einfaerbung, int r, int g, int b);

namespace anmerkungen_schreiben {

// The colour mappings of greyscale and of a recolouring, shared by the
// engine pass and the pass over forms that hold text.
formen_farben::Abbildung _grauAbbildung();
formen_farben::Abbildung _einfaerbAbbildung(const Einfaerbung& einfaerbung);

// The grey value 0..255 of a colour (weights 299, 587, 114 per mille,
// halves rounded away from zero).
int grauwert(int r, int g, int b);

// Bytes per pixel of an engine bitmap format: 1 grey, 2 BGR, 3 BGRx, 4 BGRA;
// 0 for any other.
int _pixelBytes(int format);

// The image as JPEG at the quality (clamped to 1..100); fails when the
// codec cannot write it.
QByteArray _jpegKodieren(const QImage& bild, int qualitaet);

// graustufenInDokument and einfaerbenInDokument (speicher_dienste.h) run
// these over the pages `seiten` (0-based) of an open engine document; a
// page that does not load is passed over.

// ---- Worker half (engine thread only) ----

// A page with two fonts of one base name is not written by the engine: it
// goes to `selbst` for formen_farben::formenUmfaerben to rewrite, or is
// counted as left when `selbst` is null.
BildZaehlung _graustufenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten, QList<int>* selbst = nullptr);
BildZaehlung _einfaerbenImHintergrund(FPDF_DOCUMENT dokument, const QList<int>& seiten,
                                      const Einfaerbung& einfaerbung, QList<int>* selbst = nullptr);

// Greyscale (no recolouring given) or recolouring as the save runs it: the
// count, and the pages whose content the pass over the saved file rewrites.
struct FarbErgebnis {
    BildZaehlung zaehlung;
    QList<int> selbst;
};
QFuture<FarbErgebnis> farbenInDokument(qint64 handle, const QList<int>& seiten,
                                       const std::optional<Einfaerbung>& einfaerbung);

// One image: true when its pixels were replaced, false when it was left
// although it shows colour (transparency, or the engine refused), none
// when there was nothing to do (no pixels, already grey, a format not
// handled).
std::optional<bool> _bildGrau(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_PAGEOBJECT bild, EngineArena& arena);
std::optional<bool> _bildUmfaerben(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_PAGEOBJECT bild,
                                   const Einfaerbung& einfaerbung, EngineArena& arena);

// Whether the image as drawn on the page shows transparency: a sampled
// alpha below 250 (at most 127 × 127 samples).
bool _zeigtTransparenz(FPDF_DOCUMENT dokument, FPDF_PAGE seite, FPDF_PAGEOBJECT bild);

}  // namespace anmerkungen_schreiben

}  // namespace velmor
