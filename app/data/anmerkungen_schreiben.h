#pragma once
// Engine access for the system's annotations and document data. Every
// operation of this library runs in two halves: the user-interface half
// builds a plain input (a document handle as an integer, page indices,
// bytes, model values) and hands a closure over it to the engine thread
// (EngineArbeiter::mitDokument / ausfuehren); the worker half below runs
// there, takes its native memory from an EngineArena, holds every engine
// object in an owner of plattform/engine_objekte.h, and returns a plain
// result. A failure reaches the caller as EngineFehler with the worker-side
// German message.
//
// The functions starting with an underscore are the worker half's shared
// helpers; they run on the engine thread only (ZustandsFehler elsewhere).
// All page geometry exchanged with the engine is relative to the page
// origin of _seitenUrsprung.

#include "data/pdf_geometrie.h"
#include "plattform/engine_objekte.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace velmor {

// The four 8-bit channels of a 32-bit ARGB colour.
struct FarbKanaele {
    int rot = 0;
    int gruen = 0;
    int blau = 0;
    int alpha = 0;
    bool operator==(const FarbKanaele&) const = default;
};

// The bytes and their length behind the JPEG read callback.
struct JpegQuelle {
    const unsigned char* daten = nullptr;
    unsigned long laenge = 0;
};

namespace anmerkungen_schreiben {

// "PDF ließ sich nicht speichern"
QString speichernMeldung();

// The engine bindings; the first step of every worker function.
const PdfiumBindungen& _pdfiumLaden();

// A document loaded from bytes, without a password. ZustandsFehler
// "PDF ließ sich nicht laden" when the engine refuses them or they need a
// password. The bytes are not copied: the document keeps a reference.
EngineDokument _dokumentLaden(const QByteArray& daten);

// The whole document written by the engine (FPDF_SaveAsCopy, flags 0: a
// complete file, not an incremental update, security kept). ZustandsFehler
// "PDF ließ sich nicht speichern" when the engine refuses or a block cannot
// be taken; no partial bytes are returned. The byte builder exists only
// while this runs, on every path.
QByteArray _speichern(FPDF_DOCUMENT dokument);

// Write callback of _speichern: appends the block to the running save's
// builder and gives 1; without a running save (or when the block cannot be
// kept) 0, which makes the engine's save fail. Never throws.
int _blockSchreiben(FPDF_FILEWRITE* block, const void* daten, unsigned long groesse);

// Read callback for JPEG bytes; `param` is a JpegQuelle. Copies `groesse`
// bytes from `position` and gives 1 (nothing for a size of 0). A range
// beyond the source's length gives 0 instead of reading outside it,
// whatever the engine asks. Never throws.
int _blockLesen(void* param, unsigned long position, unsigned char* puffer, unsigned long groesse);

// A file-access block over a copy of `jpeg` in the arena, for
// FPDFImageObj_LoadJpegFileInline(nullptr, 0, bild, block).
FPDF_FILEACCESS* _jpegZugriff(const QByteArray& jpeg, EngineArena& arena);

// Puts the JPEG bytes unchanged into the image object through _jpegZugriff.
// False when the engine did not take them (not a JPEG, or a read refused):
// the engine then leaves the object without image data, and drawing such an
// object crashes the engine, so the caller must not insert it.
bool _jpegLaden(FPDF_PAGEOBJECT bild, const QByteArray& jpeg, EngineArena& arena);
// The same for a file-access block the caller built.
bool _jpegLaden(FPDF_PAGEOBJECT bild, FPDF_FILEACCESS* zugriff);

// A form-fill environment for reading or changing fields (version 1, no
// callbacks); empty when the engine gives none. Pages taking part in form
// filling are opened as EngineFormularSeite.
EngineFormular _formularOeffnen(FPDF_DOCUMENT dokument);

// The annotation's colour (/C), always opaque; none when the engine gives
// none (e.g. for an annotation with an appearance stream).
std::optional<quint32> _farbeLesen(FPDF_ANNOTATION anmerkung);

// The annotation's /Rect, normalised and relative to `ursprung`; (0, 0, 0,
// 0), not shifted, when the engine gives no rectangle.
PdfRechteck _rechteckLesen(FPDF_ANNOTATION anmerkung, const PdfPunkt& ursprung);

// The string value of a key of the annotation's dictionary (UTF-8 name
// without slash, "Contents"); none when the key is missing or the value is
// empty.
std::optional<QString> _textLesen(FPDF_ANNOTATION anmerkung, const char* schluessel);

// PDFium's two-call pattern for UTF-16LE getters: `lesen` (buffer, buffer
// length in bytes) gives the needed length in bytes, terminator included.
// Called first without a buffer; 2 bytes or fewer give "".
QString _breitLesen(const std::function<unsigned long(void* puffer, unsigned long laenge)>& lesen);

// The lower-left corner of the crop box, else of the media box, else (0, 0).
PdfPunkt _seitenUrsprung(FPDF_PAGE seite);

// A zero-terminated UTF-16 copy of `text` in the arena, for PDFium's
// wide-string setters.
FPDF_WIDESTRING _breitText(const QString& text, EngineArena& arena);

FarbKanaele _kanaele(quint32 farbe);

}  // namespace anmerkungen_schreiben
}  // namespace velmor
