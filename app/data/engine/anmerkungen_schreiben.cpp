/*
 * Moves bytes and annotation values between Qt types and PDFium's C interface. Saving pushes data
 * out: _speichern puts a local byte array behind the thread-local t_bauer, and PDFium calls
 * _blockSchreiben for the blocks, which finds the array there. JPEG loading pulls data in:
 * _jpegZugriff wraps the bytes in a JpegQuelle, and PDFium fetches ranges of it through
 * _blockLesen. The callbacks signal failure by 0, while loading and saving a document turn failure
 * into a ZustandsFehler.
 */
#include "data/engine/anmerkungen_schreiben.h"

#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace velmor::anmerkungen_schreiben {

namespace {

// The byte builder of the save that is running on the engine thread; set
// only while _speichern runs. A save never starts another save.
thread_local QByteArray* t_bauer = nullptr;

// Ties t_bauer to a scope, so that an exception from a failed save clears it too. The destructor
// sets null rather than an earlier value, so scopes must not nest. A copy would clear the pointer
// while the first guard still needs it, hence no copying.
class BauerEinsetzen {
public:
    explicit BauerEinsetzen(QByteArray& bauer) { t_bauer = &bauer; }
    ~BauerEinsetzen() { t_bauer = nullptr; }
    BauerEinsetzen(const BauerEinsetzen&) = delete;
    BauerEinsetzen& operator=(const BauerEinsetzen&) = delete;
};

}  // namespace

QString speichernMeldung() { return EngineArbeiter::speichernMeldung(); }

const PdfiumBindungen& _pdfiumLaden() { return pdfium::_pdfiumLaden(); }

EngineDokument _dokumentLaden(const QByteArray& daten) {
    _pdfiumLaden();
    EngineDokument dokument = EngineDokument::ausBytes(daten);
    if (!dokument)
        throw ZustandsFehler(EngineArbeiter::ladeMeldung());
    return dokument;
}

QByteArray _speichern(FPDF_DOCUMENT dokument, int flags) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    // Must come before the guard is made: a nested guard would redirect the outer save's blocks
    // and then leave it without a builder.
    if (t_bauer)
        throw ZustandsFehler(speichernMeldung());
    FPDF_FILEWRITE block{};
    block.version = 1;
    block.WriteBlock = &_blockSchreiben;
    QByteArray bauer;
    {
        // The inner block ends the guard before bauer is returned, so t_bauer never points at an
        // array that has been handed out.
        BauerEinsetzen einsetzen(bauer);
        if (!pd.FPDF_SaveAsCopy(dokument, &block, flags))
            throw ZustandsFehler(speichernMeldung());
    }
    return bauer;
}

int _blockSchreiben(FPDF_FILEWRITE* block, const void* daten, unsigned long groesse) {
    try {
        if (!t_bauer || !block)
            return 0;
        if (groesse == 0)
            return 1;
        if (!daten || groesse > static_cast<unsigned long>(std::numeric_limits<qsizetype>::max() - t_bauer->size()))
            return 0;
        t_bauer->append(static_cast<const char*>(daten), static_cast<qsizetype>(groesse));
        return 1;
    } catch (...) {
        // Appending can throw when memory runs out, and an exception must not pass through the
        // engine's C frames.
        return 0;
    }
}

int _blockLesen(void* param, unsigned long position, unsigned char* puffer, unsigned long groesse) {
    if (groesse == 0)
        return 1;
    const auto* quelle = static_cast<const JpegQuelle*>(param);
    if (!quelle || !quelle->daten || !puffer)
        return 0;
    // Written so that position + groesse cannot overflow.
    if (position > quelle->laenge || groesse > quelle->laenge - position)
        return 0;
    // With laenge 100, position 90 and groesse 10 reach this copy; groesse 11 was refused above,
    // as only 10 bytes remain.
    std::memcpy(puffer, quelle->daten + position, groesse);
    return 1;
}

// The block, its JpegQuelle and the copied bytes all belong to the arena, so the pointer must not
// be used after the arena is gone.
FPDF_FILEACCESS* _jpegZugriff(const QByteArray& jpeg, EngineArena& arena) {
    auto* quelle = arena.neu<JpegQuelle>();
    quelle->daten = arena.kopie(jpeg);
    quelle->laenge = static_cast<unsigned long>(jpeg.size());
    auto* zugriff = arena.neu<FPDF_FILEACCESS>();
    zugriff->m_FileLen = quelle->laenge;
    zugriff->m_GetBlock = &_blockLesen;
    zugriff->m_Param = quelle;
    return zugriff;
}

bool _jpegLaden(FPDF_PAGEOBJECT bild, FPDF_FILEACCESS* zugriff) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (!bild || !zugriff || !pd.FPDFImageObj_LoadJpegFileInline(nullptr, 0, bild, zugriff))
        return false;
    // The engine reports success even when it kept nothing.
    return pd.FPDFImageObj_GetImageDataRaw(bild, nullptr, 0) > 0;
}

bool _jpegLaden(FPDF_PAGEOBJECT bild, const QByteArray& jpeg, EngineArena& arena) {
    return _jpegLaden(bild, _jpegZugriff(jpeg, arena));
}

EngineFormular _formularOeffnen(FPDF_DOCUMENT dokument) { return EngineFormular(dokument); }

std::optional<quint32> _farbeLesen(FPDF_ANNOTATION anmerkung) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    unsigned int r = 0, g = 0, b = 0, a = 0;
    if (!pd.FPDFAnnot_GetColor(anmerkung, FPDFANNOT_COLORTYPE_Color, &r, &g, &b, &a))
        return std::nullopt;
    // The alpha the engine reports is dropped: r 255, g 128, b 0 gives 0xFFFF8000 whatever a
    // holds.
    return 0xFF000000u | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu);
}

PdfRechteck _rechteckLesen(FPDF_ANNOTATION anmerkung, const PdfPunkt& ursprung) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    FS_RECTF r{};
    if (!pd.FPDFAnnot_GetRect(anmerkung, &r))
        return {};
    // A file may state the corners in either order: left 200 and right 50 with ursprung.x 10 give
    // 40 and 190.
    const double links = std::min(r.left, r.right), rechts = std::max(r.left, r.right);
    const double unten = std::min(r.bottom, r.top), oben = std::max(r.bottom, r.top);
    return {links - ursprung.x, unten - ursprung.y, rechts - ursprung.x, oben - ursprung.y};
}

std::optional<QString> _textLesen(FPDF_ANNOTATION anmerkung, const char* schluessel) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    if (!pd.FPDFAnnot_HasKey(anmerkung, schluessel))
        return std::nullopt;
    QString text = _breitLesen([&](void* puffer, unsigned long laenge) {
        return pd.FPDFAnnot_GetStringValue(anmerkung, schluessel, static_cast<FPDF_WCHAR*>(puffer), laenge);
    });
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString _breitLesen(const std::function<unsigned long(void* puffer, unsigned long laenge)>& lesen) {
    return engine_objekte::breitLesen(lesen);
}

PdfPunkt _seitenUrsprung(FPDF_PAGE seite) { return engine_objekte::seitenUrsprung(seite); }

FPDF_WIDESTRING _breitText(const QString& text, EngineArena& arena) { return engine_objekte::breitText(text, arena); }

// Splits ARGB by byte: 0x80FF4000 gives rot 255, gruen 64, blau 0, alpha 128.
FarbKanaele _kanaele(quint32 farbe) {
    return {static_cast<int>((farbe >> 16) & 0xFF), static_cast<int>((farbe >> 8) & 0xFF),
            static_cast<int>(farbe & 0xFF), static_cast<int>((farbe >> 24) & 0xFF)};
}

}  // namespace velmor::anmerkungen_schreiben
