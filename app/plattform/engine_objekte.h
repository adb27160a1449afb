#pragma once
// Engine objects on the engine thread: every page, text page, annotation,
// bitmap, font, page object, document and form-fill environment that work
// on the engine thread opens is held by one of these owners and closed when
// the owner goes out of scope, on success and on failure alike. Opening and
// closing check that they run on the engine thread; an owner that is
// destroyed anywhere else stops the process, because closing there would
// race the engine.
//
// And the arena: native memory for one engine operation, released in one
// step when the operation's scope ends.

#include "kern/pdf_geometrie.h"
#include "plattform/pdfium_bindungen.h"

#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <utility>

namespace velmor {

namespace engine_objekte {
// Ends the process with a message when the caller is not the engine thread.
// For destructors, which must not throw.
void _nurImEngineThread(const char* wo);
}  // namespace engine_objekte

// One owned engine handle, closed with the table's function `Schliessen`
// (a pointer to a member of PdfiumBindungen).
template <typename H, auto Schliessen>
class EngineGriff {
public:
    EngineGriff() = default;
    // Takes ownership of `h` (may be null). Throws ZustandsFehler off the
    // engine thread.
    explicit EngineGriff(H h) : _h(h) { pdfium::_pdfiumLaden(); }
    ~EngineGriff() { schliessen(); }

    EngineGriff(const EngineGriff&) = delete;
    EngineGriff& operator=(const EngineGriff&) = delete;
    EngineGriff(EngineGriff&& o) noexcept : _h(std::exchange(o._h, nullptr)) {}
    EngineGriff& operator=(EngineGriff&& o) noexcept {
        if (this != &o) {
            schliessen();
            _h = std::exchange(o._h, nullptr);
        }
        return *this;
    }

    H get() const { return _h; }
    explicit operator bool() const { return _h != nullptr; }
    // Gives up ownership, e.g. of a page object that a page took over.
    H loslassen() { return std::exchange(_h, nullptr); }
    // Closes now; the owner is empty afterwards.
    void schliessen() {
        if (!_h)
            return;
        engine_objekte::_nurImEngineThread("EngineGriff");
        (pdfium::_pdfiumLaden().*Schliessen)(std::exchange(_h, nullptr));
    }

private:
    H _h = nullptr;
};

// A page; empty when FPDF_LoadPage gives nothing.
class EngineSeite : public EngineGriff<FPDF_PAGE, &PdfiumBindungen::FPDF_ClosePage> {
public:
    using EngineGriff::EngineGriff;
    EngineSeite(FPDF_DOCUMENT dokument, int index);
};

// The text page of a loaded page; empty when the engine gives none.
class EngineTextSeite : public EngineGriff<FPDF_TEXTPAGE, &PdfiumBindungen::FPDFText_ClosePage> {
public:
    using EngineGriff::EngineGriff;
    explicit EngineTextSeite(FPDF_PAGE seite);
};

// An annotation handle (FPDFPage_GetAnnot, FPDFPage_CreateAnnot,
// FPDFAnnot_GetLinkedAnnot); closing it does not remove the annotation.
class EngineAnmerkung : public EngineGriff<FPDF_ANNOTATION, &PdfiumBindungen::FPDFPage_CloseAnnot> {
public:
    using EngineGriff::EngineGriff;
    EngineAnmerkung(FPDF_PAGE seite, int index);
};

// A bitmap; with `puffer` the engine draws into that memory, which must
// outlive the bitmap.
class EngineBitmap : public EngineGriff<FPDF_BITMAP, &PdfiumBindungen::FPDFBitmap_Destroy> {
public:
    using EngineGriff::EngineGriff;
    EngineBitmap(int breite, int hoehe, int format, void* puffer, int zeilenBytes);
};

using EngineSchrift = EngineGriff<FPDF_FONT, &PdfiumBindungen::FPDFFont_Close>;

// A page object that no page or annotation owns yet; call loslassen() once
// FPDFPage_InsertObject or FPDFAnnot_AppendObject took it.
using EngineSeitenObjekt = EngineGriff<FPDF_PAGEOBJECT, &PdfiumBindungen::FPDFPageObj_Destroy>;

// A document, together with the bytes it was loaded from: the engine reads
// them for as long as the document is open, so they live exactly as long.
class EngineDokument : public EngineGriff<FPDF_DOCUMENT, &PdfiumBindungen::FPDF_CloseDocument> {
public:
    EngineDokument() = default;
    // A document that reads no bytes of ours (created by the engine).
    explicit EngineDokument(FPDF_DOCUMENT dokument) : EngineGriff(dokument) {}
    EngineDokument(FPDF_DOCUMENT dokument, QByteArray quelle)
        : EngineGriff(dokument), _quelle(std::move(quelle)) {}
    EngineDokument(EngineDokument&&) noexcept = default;
    EngineDokument& operator=(EngineDokument&& o) noexcept {
        if (this != &o) {
            EngineGriff::operator=(std::move(o));  // closes ours first, while our bytes still live
            _quelle = std::move(o._quelle);
        }
        return *this;
    }
    ~EngineDokument() { schliessen(); }

    // Loads from bytes without a copy: the document keeps its own reference
    // to them. Empty when the engine refuses (FPDF_GetLastError tells why).
    static EngineDokument ausBytes(QByteArray daten, const QByteArray& passwort = {});
    // The bytes the document reads (empty for one the engine created).
    const QByteArray& quelle() const { return _quelle; }

private:
    QByteArray _quelle;
};

// A form-fill environment with the information block it reads, which must
// stay at one address until the environment is left.
class EngineFormular {
public:
    EngineFormular() = default;
    // Empty when the engine gives no environment.
    explicit EngineFormular(FPDF_DOCUMENT dokument);
    EngineFormular(EngineFormular&&) noexcept = default;
    EngineFormular& operator=(EngineFormular&& o) noexcept {
        if (this != &o) {
            _griff = std::move(o._griff);  // leaves ours before our block goes
            _info = std::move(o._info);
        }
        return *this;
    }
    ~EngineFormular() { _griff.schliessen(); }

    FPDF_FORMHANDLE get() const { return _griff.get(); }
    explicit operator bool() const { return static_cast<bool>(_griff); }

private:
    std::unique_ptr<FPDF_FORMFILLINFO> _info;
    EngineGriff<FPDF_FORMHANDLE, &PdfiumBindungen::FPDFDOC_ExitFormFillEnvironment> _griff;
};

// A page that takes part in form filling: FORM_OnAfterLoadPage after
// loading, FORM_OnBeforeClosePage before closing. Without an environment it
// is a plain page.
class EngineFormularSeite {
public:
    EngineFormularSeite(FPDF_DOCUMENT dokument, int index, FPDF_FORMHANDLE formular);
    EngineFormularSeite(EngineFormularSeite&& o) noexcept
        : _seite(std::move(o._seite)), _formular(std::exchange(o._formular, nullptr)) {}
    EngineFormularSeite& operator=(EngineFormularSeite&&) = delete;
    ~EngineFormularSeite();

    FPDF_PAGE get() const { return _seite.get(); }
    explicit operator bool() const { return static_cast<bool>(_seite); }

private:
    EngineSeite _seite;
    FPDF_FORMHANDLE _formular = nullptr;
};

// Native memory of one engine operation: out-parameters, rectangles, UTF-16
// texts, copies of bytes. Nothing is freed before the arena goes.
class EngineArena {
public:
    EngineArena() = default;
    EngineArena(const EngineArena&) = delete;
    EngineArena& operator=(const EngineArena&) = delete;

    // `bytes` zeroed bytes aligned for any type.
    void* nehmen(size_t bytes, size_t ausrichtung = alignof(std::max_align_t));

    // `anzahl` value-initialised objects (zero for plain C structs) of a
    // type that needs no destructor.
    template <typename T>
    T* neu(size_t anzahl = 1) {
        static_assert(std::is_trivially_destructible_v<T>);
        T* p = static_cast<T*>(nehmen(sizeof(T) * anzahl, alignof(T)));
        for (size_t i = 0; i < anzahl; ++i)
            new (p + i) T{};
        return p;
    }

    // A copy of the bytes (with one zero byte after them).
    unsigned char* kopie(const QByteArray& daten);

    size_t belegt() const { return _belegt; }

private:
    std::pmr::monotonic_buffer_resource _speicher;
    size_t _belegt = 0;
};

namespace engine_objekte {

// Renders a page into an image of `breite` × `hoehe` pixels (ARGB32, not
// premultiplied), the whole page scaled to that size, on the background
// `hintergrund` (ARGB; 0 leaves it transparent). `flags` are FPDF_ANNOT and
// the other rendering flags; with a form-fill environment the form fields
// are drawn over the page. `drehung` in quarter turns clockwise. Null image
// when the size is empty or the engine gives no bitmap.
QImage seiteRendern(FPDF_PAGE seite, int breite, int hoehe, quint32 hintergrund, int flags,
                    FPDF_FORMHANDLE formular = nullptr, int drehung = 0);

// The page's origin in its user space: the lower-left corner of its crop
// box, else of its media box, else (0, 0). Page coordinates of the models
// are taken relative to it.
PdfPunkt seitenUrsprung(FPDF_PAGE seite);

// PDFium's two-call pattern for UTF-16LE getters: `lesen` (buffer, buffer
// length in bytes) gives the needed length in bytes, terminator included.
// Called first without a buffer; 2 bytes or fewer give "", and so does a
// value that grew between the two calls.
QString breitLesen(const std::function<unsigned long(void* puffer, unsigned long laenge)>& lesen);

// A zero-terminated UTF-16 copy of `text` in the arena, for PDFium's
// wide-string setters.
FPDF_WIDESTRING breitText(const QString& text, EngineArena& arena);

}  // namespace engine_objekte

}  // namespace velmor
