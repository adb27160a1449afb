/*
 * Opens PDFium pages, text pages, annotations, bitmaps, documents and form environments into
 * owners, and does the small work around them: rendering, page origin, UTF-16 text in and out,
 * zeroed scratch memory. Constructors fetch the function table through _pdfiumLaden() and then
 * call the engine; a null result leaves the owner empty, so callers test it before use. Lifetimes
 * are tied in pairs: a document keeps its bytes, a form environment its information block, and a
 * form page tells its environment after loading and before closing.
 */
#include "plattform/engine_objekte.h"

#include "kern/kennwort.h"
#include "plattform/grosse_puffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmor {

namespace engine_objekte {

void _nurImEngineThread(const char* wo) {
    if (pdfium::imEngineThread())
        return;
    std::fprintf(stderr, "%s: %s\n", wo, pdfium::fremderThreadMeldung().toLocal8Bit().constData());
    std::abort();
}

QImage seiteRendern(FPDF_PAGE seite, int breite, int hoehe, quint32 hintergrund, int flags,
                    FPDF_FORMHANDLE formular, int drehung) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    if (!seite || breite <= 0 || hoehe <= 0)
        return {};
    // The engine draws straight into the image's pixels: BGRA bytes are
    // ARGB32 words on this little-endian machine.
    QImage bild(breite, hoehe, QImage::Format_ARGB32);
    // QImage is null when its pixels cannot be allocated; bits() would then give the engine no
    // memory to draw into.
    if (bild.isNull())
        return {};
    EngineBitmap bitmap(breite, hoehe, FPDFBitmap_BGRA, bild.bits(), static_cast<int>(bild.bytesPerLine()));
    if (!bitmap)
        return {};
    // A new QImage has uninitialised pixels, so the fill must come before the page is drawn, even
    // for a transparent background.
    pd.FPDFBitmap_FillRect(bitmap.get(), 0, 0, breite, hoehe, hintergrund);
    pd.FPDF_RenderPageBitmap(bitmap.get(), seite, 0, 0, breite, hoehe, drehung, flags);
    // Uses the same size, rotation and flags as the page itself, otherwise the fields would land
    // beside their places.
    if (formular)
        pd.FPDF_FFLDraw(formular, bitmap.get(), seite, 0, 0, breite, hoehe, drehung, flags);
    return bild;
}

PdfPunkt seitenUrsprung(FPDF_PAGE seite) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    float links = 0, unten = 0, rechts = 0, oben = 0;
    // The media box is asked only when the crop box call fails. A box may name its corners in
    // either order, hence the minimum: 612, 792, 0, 0 still gives the origin (0, 0).
    if (pd.FPDFPage_GetCropBox(seite, &links, &unten, &rechts, &oben) ||
        pd.FPDFPage_GetMediaBox(seite, &links, &unten, &rechts, &oben))
        return {std::min(links, rechts), std::min(unten, oben)};
    return {0, 0};
}

QString breitLesen(const std::function<unsigned long(void* puffer, unsigned long laenge)>& lesen) {
    const unsigned long n = lesen(nullptr, 0);
    if (n <= 2)
        return QString();
    // Rounds an odd byte count up to whole units. "AB" needs n = 6 bytes, so 3 units; 7 bytes
    // would get 4.
    const size_t einheiten = (static_cast<size_t>(n) + 1) / 2;
    std::vector<char16_t> puffer(einheiten, u'\0');
    const unsigned long geschrieben = lesen(puffer.data(), static_cast<unsigned long>(einheiten * 2));
    if (geschrieben == 0 || geschrieben > einheiten * 2)
        return {};
    // The smaller length counts, so a value that shrank between the calls brings no stale tail.
    // The last unit is the terminator and is dropped: 6 bytes are 3 units, giving 2 characters.
    const size_t anzahl = std::min(static_cast<size_t>(n), static_cast<size_t>(geschrieben)) / 2;
    return QString::fromUtf16(puffer.data(), static_cast<qsizetype>(anzahl > 0 ? anzahl - 1 : 0));
}

FPDF_WIDESTRING breitText(const QString& text, EngineArena& arena) {
    const auto n = static_cast<size_t>(text.size());
    // Counts UTF-16 units, not characters. The arena hands out zeroed units, so the extra one is
    // already the terminator, also for an empty text.
    auto* einheiten = arena.neu<FPDF_WCHAR>(n + 1);
    if (n)
        std::memcpy(einheiten, text.utf16(), n * sizeof(FPDF_WCHAR));
    return einheiten;
}

}  // namespace engine_objekte

EngineSeite::EngineSeite(FPDF_DOCUMENT dokument, int index)
    : EngineGriff(pdfium::_pdfiumLaden().FPDF_LoadPage(dokument, index)) {}

EngineTextSeite::EngineTextSeite(FPDF_PAGE seite)
    : EngineGriff(seite ? pdfium::_pdfiumLaden().FPDFText_LoadPage(seite) : nullptr) {}

EngineAnmerkung::EngineAnmerkung(FPDF_PAGE seite, int index)
    : EngineGriff(pdfium::_pdfiumLaden().FPDFPage_GetAnnot(seite, index)) {}

EngineBitmap::EngineBitmap(int breite, int hoehe, int format, void* puffer, int zeilenBytes)
    : EngineGriff(pdfium::_pdfiumLaden().FPDFBitmap_CreateEx(breite, hoehe, format, puffer, zeilenBytes)) {}

EngineDokument EngineDokument::ausBytes(QByteArray daten, const QByteArray& passwort) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    // Bytes that merely point at someone else's memory get a copy of their
    // own, so nothing can free them under the open document; a mapped file
    // stays for the process.
    if (!daten.data_ptr().isMutable() && !grosse_puffer::dauerhaft(daten.constData()))
        daten = QByteArray(daten.constData(), daten.size());
    // The engine refuses a password longer than the security handler reads.
    const QByteArray wirksam = kennwort::wirksameBytes(passwort);
    // The pointer is taken after the possible copy above; moving `daten` into the owner below
    // keeps the same buffer, so it stays valid.
    FPDF_DOCUMENT dokument = pd.FPDF_LoadMemDocument64(daten.constData(), static_cast<size_t>(daten.size()),
                                                       wirksam.isEmpty() ? nullptr : wirksam.constData());
    if (!dokument)
        return {};
    return EngineDokument(dokument, std::move(daten));
}

EngineFormular::EngineFormular(FPDF_DOCUMENT dokument) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    // All zero except the version: no callbacks, no JavaScript platform.
    auto info = std::make_unique<FPDF_FORMFILLINFO>();
    std::memset(info.get(), 0, sizeof(FPDF_FORMFILLINFO));
    info->version = 1;
    FPDF_FORMHANDLE griff = dokument ? pd.FPDFDOC_InitFormFillEnvironment(dokument, info.get()) : nullptr;
    if (!griff)
        return;
    // Moving the unique_ptr leaves the block at the address the engine was given. Without an
    // environment the block is simply freed on return.
    _info = std::move(info);
    _griff = decltype(_griff)(griff);
}

EngineFormularSeite::EngineFormularSeite(FPDF_DOCUMENT dokument, int index, FPDF_FORMHANDLE formular)
    : _seite(dokument, index), _formular(formular) {
    if (_seite && _formular)
        pdfium::_pdfiumLaden().FORM_OnAfterLoadPage(_seite.get(), _formular);
}

// This body runs before the member _seite is destroyed, so the environment hears of the closing
// while the page is still open. A moved-from object has no page and skips it.
EngineFormularSeite::~EngineFormularSeite() {
    if (_seite && _formular) {
        engine_objekte::_nurImEngineThread("EngineFormularSeite");
        pdfium::_pdfiumLaden().FORM_OnBeforeClosePage(_seite.get(), _formular);
    }
}

void* EngineArena::nehmen(size_t bytes, size_t ausrichtung) {
    // A request for 0 bytes takes 1, which _belegt counts as well; alignment padding is not
    // counted.
    const size_t n = bytes ? bytes : 1;
    void* p = _speicher.allocate(n, ausrichtung);
    std::memset(p, 0, n);
    _belegt += n;
    return p;
}

unsigned char* EngineArena::kopie(const QByteArray& daten) {
    const size_t n = static_cast<size_t>(daten.size());
    auto* p = static_cast<unsigned char*>(nehmen(n + 1, 1));
    if (n)
        std::memcpy(p, daten.constData(), n);
    return p;
}

}  // namespace velmor
