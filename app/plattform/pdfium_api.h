/*
 * Gives the C++ side the exact types, constants and signatures it needs to drive PDFium through
 * function pointers. Handles nest, and that sets the order of calls: the library is initialised
 * first, a document is loaded, pages come from the document, and text pages, annotations and
 * render jobs come from a page; they are released in the reverse order. Results travel through
 * out-parameters and caller-supplied buffers, while failure is told by null, zero or a negative
 * number depending on the function. The macro at the end lists function names and applies X to
 * them, so one list can produce both the table's members and the symbol lookups.
 */
#pragma once
// Our declarations of the PDFium C interface, written from PDFium's public
// headers (fpdfview.h, fpdf_text.h, fpdf_doc.h, fpdf_ppo.h, fpdf_progressive.h, fpdf_save.h, fpdf_formfill.h,
// fpdf_annot.h, fpdf_edit.h, fpdf_transformpage.h). libpdfium.so is never
// linked: it is opened with dlopen (see pdfium_bindungen.h), and these
// prototypes only give each function pointer of the bindings table its
// exact type. Calling one of them directly fails at link time, which is
// intended: every call goes through the table, and the table is handed out
// only on the engine thread.
//
// Struct layouts must match the engine's byte for byte. The shipped library
// is built without XFA and without V8.

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- fpdfview.h: types ----------------------------------------------------

// Opaque handles (incomplete types, as the engine declares them, so that a
// page cannot be passed where a document is expected).
typedef struct fpdf_action_t__* FPDF_ACTION;
typedef struct fpdf_annotation_t__* FPDF_ANNOTATION;
typedef struct fpdf_attachment_t__* FPDF_ATTACHMENT;
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef struct fpdf_bookmark_t__* FPDF_BOOKMARK;
typedef struct fpdf_clippath_t__* FPDF_CLIPPATH;
typedef struct fpdf_dest_t__* FPDF_DEST;
typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_font_t__* FPDF_FONT;
typedef struct fpdf_form_handle_t__* FPDF_FORMHANDLE;
typedef struct fpdf_link_t__* FPDF_LINK;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_pagelink_t__* FPDF_PAGELINK;
typedef struct fpdf_pageobject_t__* FPDF_PAGEOBJECT;
// Unlike the other handles this one points to const: a segment is a read-only view into its path
// object, so there is nothing to close and it must not be used once the path is gone.
typedef const struct fpdf_pathsegment_t* FPDF_PATHSEGMENT;
typedef struct fpdf_schhandle_t__* FPDF_SCHHANDLE;
typedef struct fpdf_textpage_t__* FPDF_TEXTPAGE;
typedef struct fpdf_widget_t__* FPDF_WIDGET;
typedef struct fpdf_xobject_t__* FPDF_XOBJECT;

// A four-byte int rather than a C++ bool. Test it against zero instead of comparing it with true,
// and keep the width in callback signatures and structs, or the following members shift.
typedef int FPDF_BOOL;
typedef int FPDF_RESULT;
// Follows the platform's unsigned long, so it is 8 bytes on 64-bit Linux and 4 on 32-bit targets.
// Flags and colours still use just the low 32 bits.
typedef unsigned long FPDF_DWORD;
typedef float FS_FLOAT;
// One UTF-16 code unit. wchar_t is 32 bits wide on Linux and Android, so wide literals cannot be
// passed where this type is expected; char16_t data has the right width.
typedef unsigned short FPDF_WCHAR;
typedef const char* FPDF_BYTESTRING;
// UTF-16LE text ended by a zero unit. No length is passed along, so a missing terminator makes the
// engine read past the end, and an embedded zero cuts the text short.
typedef const FPDF_WCHAR* FPDF_WIDESTRING;
typedef const char* FPDF_STRING;

typedef int FPDF_ANNOTATION_SUBTYPE;
typedef int FPDF_ANNOT_APPEARANCEMODE;
typedef int FPDF_OBJECT_TYPE;

typedef struct FPDF_BSTR_ {
    char* str;
    // Carries the length explicitly, so the bytes in str need not end with a zero.
    int len;
} FPDF_BSTR;

// [a b c d e f]: | a b 0 | c d 0 | e f 1 |.
typedef struct _FS_MATRIX_ {
    // A point maps to x' = a*x + c*y + e and y' = b*x + d*y + f. With {2, 0, 0, 2, 10, 20} the
    // point (3, 4) becomes (2*3 + 10, 2*4 + 20) = (16, 28).
    float a;
    float b;
    float c;
    float d;
    // The translation is added after scaling and rotation, so it is measured in the target space
    // and is not itself scaled.
    float e;
    float f;
} FS_MATRIX;

// The member order is left, top, right, bottom, whereas the page box functions further down take
// left, bottom, right, top. Copying values by position between the two swaps the vertical edges.
typedef struct _FS_RECTF_ {
    float left;
    // In page space the y axis points up, so top is the larger number there; for a clip rectangle
    // in bitmap pixels y points down and top is the smaller one.
    float top;
    float right;
    float bottom;
} FS_RECTF;

// Page sizes are in points of 1/72 inch: an A4 page is about 595 by 842.
typedef struct FS_SIZEF_ {
    float width;
    float height;
} FS_SIZEF;

typedef struct FS_POINTF_ {
    float x;
    float y;
} FS_POINTF;

// Four corners, kept as separate points because marked text may be slanted and then no upright
// rectangle fits. A PDF stores them as one flat array of eight numbers per quad, so quad 2 begins
// at number 16.
typedef struct _FS_QUADPOINTSF {
    FS_FLOAT x1;
    FS_FLOAT y1;
    FS_FLOAT x2;
    FS_FLOAT y2;
    FS_FLOAT x3;
    FS_FLOAT y3;
    FS_FLOAT x4;
    FS_FLOAT y4;
} FS_QUADPOINTSF;

typedef enum {
    // The choice travels in m_RendererType, a version 4 member, so it has no effect while the
    // configuration announces version 2.
    FPDF_RENDERERTYPE_AGG = 0,
    FPDF_RENDERERTYPE_SKIA = 1,
} FPDF_RENDERER_TYPE;

// Process-wide options. We pass version 2; versions 3 and 4 only append.
typedef struct FPDF_LIBRARY_CONFIG_ {
    // Tells the engine how far it may read into this struct. Members of a later version than the
    // one given here are ignored, so raising the number means filling in the added members too.
    int version;
    // An array of path strings ended by a null pointer; null instead of an array leaves the engine
    // with its default font folders.
    const char** m_pUserFontPaths;
    // Version 2.
    void* m_pIsolate;
    // Matters just for an engine with V8. It still has to be present, since version 2 covers it
    // and its place fixes the offset of what follows.
    unsigned int m_v8EmbedderSlot;
    // Version 3.
    void* m_pPlatform;
    // Version 4.
    FPDF_RENDERER_TYPE m_RendererType;
} FPDF_LIBRARY_CONFIG;

// Custom file access (used for JPEG images loaded inline).
typedef struct {
    // The total length in bytes has to be known before reading starts, as there is no callback to
    // ask for it.
    unsigned long m_FileLen;
    // Copies size bytes from the absolute offset position into pBuf and returns non-zero on
    // success. The callback keeps no read cursor: requests may jump back and forth, so each one
    // must be answered from position alone.
    int (*m_GetBlock)(void* param, unsigned long position, unsigned char* pBuf, unsigned long size);
    // Handed back unchanged as the first argument of m_GetBlock. It is how a plain C callback
    // finds its buffer or stream object, which must stay alive as long as reads can happen.
    void* m_Param;
} FPDF_FILEACCESS;

// Only referenced by the XFA callbacks of FPDF_FORMFILLINFO.
typedef struct FPDF_FILEHANDLER_ {
    // Passed as first argument to each callback below; a C function pointer cannot carry an object
    // of its own.
    void* clientData;
    void (*Release)(void* clientData);
    FPDF_DWORD (*GetSize)(void* clientData);
    FPDF_RESULT (*ReadBlock)(void* clientData, FPDF_DWORD offset, void* buffer, FPDF_DWORD size);
    FPDF_RESULT (*WriteBlock)(void* clientData, FPDF_DWORD offset, const void* buffer, FPDF_DWORD size);
    FPDF_RESULT (*Flush)(void* clientData);
    FPDF_RESULT (*Truncate)(void* clientData, FPDF_DWORD size);
} FPDF_FILEHANDLER;

// Error codes of FPDF_GetLastError.
#define FPDF_ERR_SUCCESS 0
// The codes explain a failed load. Read them directly after the failing call, since a later call
// can replace the stored value.
#define FPDF_ERR_UNKNOWN 1
#define FPDF_ERR_FILE 2
#define FPDF_ERR_FORMAT 3
// The one load error a user can cure: it covers both a missing and a wrong password, so the load
// can be tried again with another one.
#define FPDF_ERR_PASSWORD 4
#define FPDF_ERR_SECURITY 5
#define FPDF_ERR_PAGE 6

// Page rendering flags.
#define FPDF_ANNOT 0x01
// The rendering flags are single bits to be joined with OR. Annotations plus swapped byte order is
// 0x01 | 0x10 = 0x11.
#define FPDF_LCD_TEXT 0x02
#define FPDF_NO_NATIVETEXT 0x04
#define FPDF_GRAYSCALE 0x08
// Writes the colour bytes as R, G, B instead of the engine's native B, G, R. Fill colours and
// pixel readers must agree with this choice, or red and blue change places.
#define FPDF_REVERSE_BYTE_ORDER 0x10
#define FPDF_CONVERT_FILL_TO_STROKE 0x20
#define FPDF_RENDER_LIMITEDIMAGECACHE 0x200
#define FPDF_RENDER_FORCEHALFTONE 0x400
// Renders for paper rather than the screen, which also affects which annotations are drawn, since
// they carry separate print and view flags.
#define FPDF_PRINTING 0x800
#define FPDF_RENDER_NO_SMOOTHTEXT 0x1000
#define FPDF_RENDER_NO_SMOOTHIMAGE 0x2000
#define FPDF_RENDER_NO_SMOOTHPATH 0x4000

// Bitmap formats.
#define FPDFBitmap_Unknown 0
// Bytes per pixel follow from the format: 1 for Gray, 3 for BGR, 4 for BGRx and BGRA. A BGRA row
// of 100 pixels therefore needs a stride of at least 400.
#define FPDFBitmap_Gray 1
#define FPDFBitmap_BGR 2
// The fourth byte is padding and holds no alpha, so a consumer that treats it as opacity gets
// unreliable results.
#define FPDFBitmap_BGRx 3
#define FPDFBitmap_BGRA 4

// ---- fpdfview.h: functions ------------------------------------------------

void FPDF_InitLibraryWithConfig(const FPDF_LIBRARY_CONFIG* config);
// Ends what FPDF_InitLibraryWithConfig began. Documents, pages and other handles must be closed
// before it, because they rely on state that is torn down here.
void FPDF_DestroyLibrary();
// Holds the reason for the last failed load, not a general status. It says nothing useful after a
// call that succeeded.
unsigned long FPDF_GetLastError();

// The engine does not copy data_buf but reads from it on demand, even long after loading. The
// memory must stay valid and unchanged until FPDF_CloseDocument. Null means failure, explained by
// FPDF_GetLastError; a null password is allowed for documents without one.
FPDF_DOCUMENT FPDF_LoadMemDocument64(const void* data_buf, size_t size, FPDF_BYTESTRING password);
// Close pages, text pages and the form environment first, as they refer to the document.
// Afterwards the buffer given to FPDF_LoadMemDocument64 may be released.
void FPDF_CloseDocument(FPDF_DOCUMENT document);
int FPDF_GetPageCount(FPDF_DOCUMENT document);
// A bit mask from the encryption dictionary. A document without protection gives 0xFFFFFFFF, which
// reads naturally as every right granted.
unsigned long FPDF_GetDocPermissions(FPDF_DOCUMENT document);
// Returns -1 for a document that is not encrypted, so a plain truth test would take it for an
// encrypted one.
int FPDF_GetSecurityHandlerRevision(FPDF_DOCUMENT document);
// Gives the size by 0-based index without a page handle to close, which suits laying out a long
// document before its pages are loaded.
FPDF_BOOL FPDF_GetPageSizeByIndexF(FPDF_DOCUMENT document, int page_index, FS_SIZEF* size);

// Returns null when the page cannot be loaded. A page obtained here needs a matching
// FPDF_ClosePage, and its index starts at 0, so the last page is FPDF_GetPageCount minus 1.
FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index);
// Text pages, annotation handles and a running progressive render of this page must be finished
// first; page objects fetched from it become invalid too.
void FPDF_ClosePage(FPDF_PAGE page);
// Width and height already include the page's rotation: a portrait A4 page turned by a quarter
// reports about 842 by 595 points.
float FPDF_GetPageWidthF(FPDF_PAGE page);
float FPDF_GetPageHeightF(FPDF_PAGE page);

// start and size place the whole page in bitmap pixels, and what falls outside is clipped. That
// allows tiles: with a 256-pixel bitmap and the full scaled size, start_x = -256 draws the second
// column. rotate counts clockwise quarter turns from 0 to 3. The background is not cleared, so
// fill the bitmap beforehand.
void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y,
                           int rotate, int flags);
// Takes a free matrix instead of a pixel box. The clipping rectangle is in bitmap pixels, not page
// units. A scale of 1 gives one pixel per point, or 72 dpi, so a = d = 2 renders at 144 dpi.
void FPDF_RenderPageBitmapWithMatrix(FPDF_BITMAP bitmap, FPDF_PAGE page, const FS_MATRIX* matrix,
                                     const FS_RECTF* clipping, int flags);
// Matches what is on screen only with the same start, size and rotate values as the render call.
// Device y grows downwards and page y upwards, and this call performs the flip.
FPDF_BOOL FPDF_DeviceToPage(FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y, int rotate,
                            int device_x, int device_y, double* page_x, double* page_y);
// The device position is rounded to whole pixels, so a trip through both conversions need not
// return the exact starting point.
FPDF_BOOL FPDF_PageToDevice(FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y, int rotate,
                            double page_x, double page_y, int* device_x, int* device_y);
// The visible area in page space, which need not start at (0, 0). Adding its origin matters when
// positions measured from the corner of the visible page are turned into page coordinates.
FPDF_BOOL FPDF_GetPageBoundingBox(FPDF_PAGE page, FS_RECTF* rect);

// A non-zero alpha chooses BGRA, zero chooses BGRx. The engine allocates the pixels and picks the
// stride, so read it back with FPDFBitmap_GetStride instead of assuming width * 4.
FPDF_BITMAP FPDFBitmap_Create(int width, int height, int alpha);
// With a non-null first_scan the bitmap draws straight into the caller's memory, which needs at
// least stride * height bytes and must outlive the handle. With null the engine allocates the
// pixels itself.
FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride);
int FPDFBitmap_GetFormat(FPDF_BITMAP bitmap);
// The colour is written as 0xAARRGGBB: 0xFFFFFFFF is opaque white and 0xFFFF0000 opaque red.
// Pixels are replaced rather than blended, so a transparent colour clears the area.
void FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD color);
// Points to the pixels held by the bitmap; the pointer dies with FPDFBitmap_Destroy and must not
// be freed.
void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
int FPDFBitmap_GetWidth(FPDF_BITMAP bitmap);
int FPDFBitmap_GetHeight(FPDF_BITMAP bitmap);
// The distance in bytes between the starts of two rows, possibly with padding. A BGR row of 5
// pixels uses 15 bytes but may have a stride of 16, so row y begins at buffer + y * stride.
int FPDFBitmap_GetStride(FPDF_BITMAP bitmap);
// Frees pixels the engine allocated, but leaves memory passed in as first_scan to its owner.
void FPDFBitmap_Destroy(FPDF_BITMAP bitmap);

// ---- fpdf_text.h ----------------------------------------------------------

FPDF_TEXTPAGE FPDFText_LoadPage(FPDF_PAGE page);
// Comes before FPDF_ClosePage, because the text page refers to the page it was built from.
// Searches and web link lists made from it are closed earlier still.
void FPDFText_ClosePage(FPDF_TEXTPAGE text_page);
// Counts spaces and line breaks the engine inserted as well as characters from the file. It gives
// -1 on failure, so check the sign before using it as a size.
int FPDFText_CountChars(FPDF_TEXTPAGE text_page);
// The buffer needs one unit more than count for the closing zero: 10 characters need room for 11.
// The returned number includes that terminator, so subtract one for the text length.
int FPDFText_GetText(FPDF_TEXTPAGE text_page, int start_index, int count, unsigned short* result);
unsigned int FPDFText_GetUnicode(FPDF_TEXTPAGE text_page, int index);
double FPDFText_GetFontSize(FPDF_TEXTPAGE text_page, int index);
// Gives -1 when the weight cannot be found, which must not be mistaken for a very light font.
int FPDFText_GetFontWeight(FPDF_TEXTPAGE text_page, int index);
// Three answers: 1 for a character the engine added, such as a space between distant words, 0 for
// one from the file, and -1 on error. Compare with 1, since -1 is also true as a condition.
int FPDFText_IsGenerated(FPDF_TEXTPAGE text_page, int index);
// The out-parameters run left, right, bottom, top, an order shared with neither FS_RECTF nor the
// page boxes. All being double pointers, swapped arguments still compile.
FPDF_BOOL FPDFText_GetCharBox(FPDF_TEXTPAGE text_page, int index, double* left, double* right, double* bottom,
                              double* top);
// Surrounds the character with the font's line height and advance instead of the tight ink box, so
// neighbouring characters give even selection rectangles.
FPDF_BOOL FPDFText_GetLooseCharBox(FPDF_TEXTPAGE text_page, int index, FS_RECTF* rect);
// The tolerances widen the search around the point in page units. No character nearby gives -1 and
// an error -3, so test for a negative result; 0 is the first character.
int FPDFText_GetCharIndexAtPos(FPDF_TEXTPAGE text_page, double x, double y, double xTolerance, double yTolerance);
// The base name of the character's font (UTF-8) and its flags; the length
// of the name with its terminator, 0 on failure. Copies only when `buflen`
// holds it all.
unsigned long FPDFText_GetFontInfo(FPDF_TEXTPAGE text_page, int index, void* buffer, unsigned long buflen,
                                   int* flags);

// Flags of FPDFText_FindStart.
#define FPDF_MATCHCASE 0x00000001
// Combines with FPDF_MATCHCASE by OR; both together are 1 | 2 = 3.
#define FPDF_MATCHWHOLEWORD 0x00000002
// Lets matches overlap. Searching "aa" in "aaaa" finds starts 0 and 2 without this flag, because
// the search resumes behind the match, and starts 0, 1 and 2 with it.
#define FPDF_CONSECUTIVE 0x00000004

// Only prepares the search: no result exists until FPDFText_FindNext or FPDFText_FindPrev returns
// true. A start_index of -1 begins at the end of the page, which suits searching backwards.
FPDF_SCHHANDLE FPDFText_FindStart(FPDF_TEXTPAGE text_page, FPDF_WIDESTRING findwhat, unsigned long flags,
                                  int start_index);
// False means there is no further match, which is the ordinary end of a loop and not an error.
FPDF_BOOL FPDFText_FindNext(FPDF_SCHHANDLE handle);
FPDF_BOOL FPDFText_FindPrev(FPDF_SCHHANDLE handle);
// The index of the match's first character on the text page; together with FPDFText_GetSchCount it
// gives the range whose character boxes can be highlighted. Valid after a successful find.
int FPDFText_GetSchResultIndex(FPDF_SCHHANDLE handle);
int FPDFText_GetSchCount(FPDF_SCHHANDLE handle);
// Releases the search while its text page is still open. It is needed after a search without hits
// as well.
void FPDFText_FindClose(FPDF_SCHHANDLE handle);

// Web addresses found in the page text (not link annotations).
FPDF_PAGELINK FPDFLink_LoadWebLinks(FPDF_TEXTPAGE text_page);
int FPDFLink_CountWebLinks(FPDF_PAGELINK link_page);
// Lengths are counted in 16-bit units including the terminator, not in bytes as in the functions
// returning unsigned long. Calling with a null buffer and 0 gives the needed size first.
int FPDFLink_GetURL(FPDF_PAGELINK link_page, int link_index, unsigned short* buffer, int buflen);
// An address that wraps over several lines has several rectangles, so a hit test has to go through
// them rather than take the first.
int FPDFLink_CountRects(FPDF_PAGELINK link_page, int link_index);
FPDF_BOOL FPDFLink_GetRect(FPDF_PAGELINK link_page, int link_index, int rect_index, double* left, double* top,
                           double* right, double* bottom);
// Ties the address to character indices of the same text page, so it can be selected or
// highlighted like a search result.
FPDF_BOOL FPDFLink_GetTextRange(FPDF_PAGELINK link_page, int link_index, int* start_char_index, int* char_count);
// Belongs before FPDFText_ClosePage, as the links were derived from that text page.
void FPDFLink_CloseWebLinks(FPDF_PAGELINK link_page);

// ---- fpdf_doc.h -----------------------------------------------------------

#define PDFACTION_UNSUPPORTED 0
// The type decides which getter applies: FPDFAction_GetDest for a jump inside the document,
// FPDFAction_GetURIPath for a web address.
#define PDFACTION_GOTO 1
#define PDFACTION_REMOTEGOTO 2
// The target lies in another file, so its page number must not be looked up as one of this
// document's pages.
#define PDFACTION_URI 3
#define PDFACTION_LAUNCH 4
#define PDFACTION_EMBEDDEDGOTO 5

#define PDFDEST_VIEW_UNKNOWN_MODE 0
// The one view mode carrying a point and a zoom factor; the others describe how to fit the page or
// a part of it into the window.
#define PDFDEST_VIEW_XYZ 1
#define PDFDEST_VIEW_FIT 2
#define PDFDEST_VIEW_FITH 3
#define PDFDEST_VIEW_FITV 4
// Needs four numbers, the edges of a rectangle, which is the largest parameter count among these
// modes.
#define PDFDEST_VIEW_FITR 5
#define PDFDEST_VIEW_FITB 6
#define PDFDEST_VIEW_FITBH 7
#define PDFDEST_VIEW_FITBV 8

unsigned long FPDFAction_GetType(FPDF_ACTION action);
FPDF_DEST FPDFAction_GetDest(FPDF_DOCUMENT document, FPDF_ACTION action);
// Returns the length in bytes including the terminator and writes nothing when buflen is too
// small. Ask with a null buffer, allocate that many bytes, then call again.
unsigned long FPDFAction_GetURIPath(FPDF_DOCUMENT document, FPDF_ACTION action, void* buffer, unsigned long buflen);
// Gives -1 when the destination leads to no page. Page 0 is a valid target, so test for a negative
// value rather than for zero.
int FPDFDest_GetDestPageIndex(FPDF_DOCUMENT document, FPDF_DEST dest);
// pParams must have room for four floats, since PDFDEST_VIEW_FITR fills that many; *pNumParams
// tells how many of them are meaningful.
unsigned long FPDFDest_GetView(FPDF_DEST dest, unsigned long* pNumParams, FS_FLOAT* pParams);
// Look at the three flags before the values. A destination may leave out x, y or zoom, meaning
// that the current setting is kept, which differs from a value of 0.
FPDF_BOOL FPDFDest_GetLocationInPage(FPDF_DEST dest, FPDF_BOOL* hasXVal, FPDF_BOOL* hasYVal, FPDF_BOOL* hasZoomVal,
                                     FS_FLOAT* x, FS_FLOAT* y, FS_FLOAT* zoom);
// Expects page coordinates, so convert a tap with FPDF_DeviceToPage first. Null means no link
// there.
FPDF_LINK FPDFLink_GetLinkAtPoint(FPDF_PAGE page, double x, double y);
// Null is normal for a link that opens a web address; its target is then found through
// FPDFLink_GetAction.
FPDF_DEST FPDFLink_GetDest(FPDF_DOCUMENT document, FPDF_LINK link);
FPDF_ACTION FPDFLink_GetAction(FPDF_LINK link);
// *start_pos has to begin at 0 and is advanced by the call. Pass the same variable again until the
// result is false, without changing it in between.
FPDF_BOOL FPDFLink_Enumerate(FPDF_PAGE page, int* start_pos, FPDF_LINK* link_annot);
FPDF_BOOL FPDFLink_GetAnnotRect(FPDF_LINK link_annot, FS_RECTF* rect);
// A count of 0 means the link has no finer shape than its annotation rectangle.
int FPDFLink_CountQuadPoints(FPDF_LINK link_annot);
FPDF_BOOL FPDFLink_GetQuadPoints(FPDF_LINK link_annot, int quad_index, FS_QUADPOINTSF* quad_points);

// The outline (fpdf_doc.h). A null bookmark stands for the root.
FPDF_BOOKMARK FPDFBookmark_GetFirstChild(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark);
// Siblings form a linked list ended by null. A damaged file can link back to an earlier entry, so
// a walk needs its own limit or a set of visited bookmarks to be sure of ending.
FPDF_BOOKMARK FPDFBookmark_GetNextSibling(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark);
// The title is UTF-16LE but its length is counted in bytes with the terminator: "Teil" gives (4 +
// 1) * 2 = 10. Divide by two before sizing a buffer of 16-bit units.
unsigned long FPDFBookmark_GetTitle(FPDF_BOOKMARK bookmark, void* buffer, unsigned long buflen);
FPDF_DEST FPDFBookmark_GetDest(FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark);
// The fallback when FPDFBookmark_GetDest gives null: an entry may reach its target through an
// action instead.
FPDF_ACTION FPDFBookmark_GetAction(FPDF_BOOKMARK bookmark);

// ---- fpdf_progressive.h ---------------------------------------------------

#define FPDF_RENDER_READY 0
// The job stopped because the pause callback asked for it. The bitmap is partly drawn, and
// FPDF_RenderPage_Continue takes up the work.
#define FPDF_RENDER_TOBECONTINUED 1
#define FPDF_RENDER_DONE 2
#define FPDF_RENDER_FAILED 3

// Asked by progressive rendering whether to pause now (non-zero: pause).
typedef struct _IFSDK_PAUSE {
    // Must be 1.
    int version;
    // Called repeatedly from inside the render loop, so it should be quick. It receives the struct
    // itself, through which user leads to a deadline or cancel flag.
    FPDF_BOOL (*NeedToPauseNow)(struct _IFSDK_PAUSE* pThis);
    void* user;
} IFSDK_PAUSE;

// Draws until finished or paused and returns one of the FPDF_RENDER codes. The bitmap must stay
// alive until FPDF_RenderPage_Close, which is needed after completion, failure and abandonment
// alike.
int FPDF_RenderPageBitmap_Start(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y,
                                int rotate, int flags, IFSDK_PAUSE* pause);
// May pause again, so call it in a loop while the result is FPDF_RENDER_TOBECONTINUED.
int FPDF_RenderPage_Continue(FPDF_PAGE page, IFSDK_PAUSE* pause);
// Frees the render state held by the page; calling it early is also the way to abandon a paused
// render.
void FPDF_RenderPage_Close(FPDF_PAGE page);

// ---- fpdf_save.h ----------------------------------------------------------

typedef struct FPDF_FILEWRITE_ {
    // Must be 1.
    int version;
    // Non-zero on success, zero on error (which makes the save fail).
    int (*WriteBlock)(struct FPDF_FILEWRITE_* pThis, const void* pData, unsigned long size);
} FPDF_FILEWRITE;

// Appends the changes behind the original bytes. The existing content stays in the output, so
// removed material can still be found there; a full rewrite uses FPDF_NO_INCREMENTAL.
#define FPDF_INCREMENTAL (1 << 0)
#define FPDF_NO_INCREMENTAL (1 << 1)
// Writes the copy without encryption, so it opens without a password.
#define FPDF_REMOVE_SECURITY (1 << 2)

// Output arrives in pieces through WriteBlock and in order, so the callback has to append. After a
// false result some bytes may already be written; write to a temporary target and replace the
// original on success.
FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* pFileWrite, FPDF_DWORD flags);

// ---- fpdf_formfill.h ------------------------------------------------------

typedef struct _IPDF_JsPlatform {
    // The interface serves JavaScript inside documents. An engine without V8 runs no such scripts,
    // yet the struct keeps its full layout for the pointer in FPDF_FORMFILLINFO.
    int version;
    int (*app_alert)(struct _IPDF_JsPlatform* pThis, FPDF_WIDESTRING Msg, FPDF_WIDESTRING Title, int Type,
                     int Icon);
    void (*app_beep)(struct _IPDF_JsPlatform* pThis, int nType);
    int (*app_response)(struct _IPDF_JsPlatform* pThis, FPDF_WIDESTRING Question, FPDF_WIDESTRING Title,
                        FPDF_WIDESTRING Default, FPDF_WIDESTRING cLabel, FPDF_BOOL bPassword, void* response,
                        int length);
    int (*Doc_getFilePath)(struct _IPDF_JsPlatform* pThis, void* filePath, int length);
    void (*Doc_mail)(struct _IPDF_JsPlatform* pThis, void* mailData, int length, FPDF_BOOL bUI, FPDF_WIDESTRING To,
                     FPDF_WIDESTRING Subject, FPDF_WIDESTRING CC, FPDF_WIDESTRING BCC, FPDF_WIDESTRING Msg);
    void (*Doc_print)(struct _IPDF_JsPlatform* pThis, FPDF_BOOL bUI, int nStart, int nEnd, FPDF_BOOL bSilent,
                      FPDF_BOOL bShrinkToFit, FPDF_BOOL bPrintAsImage, FPDF_BOOL bReverse, FPDF_BOOL bAnnotations);
    void (*Doc_submitForm)(struct _IPDF_JsPlatform* pThis, void* formData, int length, FPDF_WIDESTRING URL);
    void (*Doc_gotoPage)(struct _IPDF_JsPlatform* pThis, int nPageNum);
    int (*Field_browse)(struct _IPDF_JsPlatform* pThis, void* filePath, int length);
    // Free for the embedder, typically to get from a script callback back to the form-fill
    // information.
    void* m_pFormfillinfo;
    // Version 2.
    void* m_isolate;
    unsigned int m_v8EmbedderSlot;
} IPDF_JSPLATFORM;

// Carries just the timer id, so it is called with the number that FFI_SetTimer returned and no
// other context.
typedef void (*TimerCallback)(int idEvent);

// Eight 16-bit fields, 16 bytes in all, returned by value from FFI_GetLocalTime. wDayOfWeek stands
// before wDay, so filling the struct by position with year, month, day would put the day in the
// wrong field.
typedef struct _FPDF_SYSTEMTIME {
    unsigned short wYear;
    unsigned short wMonth;
    unsigned short wDayOfWeek;
    unsigned short wDay;
    unsigned short wHour;
    unsigned short wMinute;
    unsigned short wSecond;
    unsigned short wMilliseconds;
} FPDF_SYSTEMTIME;

// The form-fill environment's callbacks. Version 1 reads only the members up
// to m_pJsPlatform; the version 2 members follow so that the size matches.
typedef struct _FPDF_FORMFILLINFO {
    // Selects how many members the engine reads. An engine built without XFA accepts version 1, so
    // the second group below can stay zero.
    int version;
    // Version 1.
    void (*Release)(struct _FPDF_FORMFILLINFO* pThis);
    // Reports an area of the page that needs repainting, in page coordinates, for instance after a
    // field's text changed. It asks for a redraw and does not draw anything itself.
    void (*FFI_Invalidate)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, double left, double top, double right,
                           double bottom);
    void (*FFI_OutputSelectedRect)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, double left, double top,
                                   double right, double bottom);
    void (*FFI_SetCursor)(struct _FPDF_FORMFILLINFO* pThis, int nCursorType);
    // uElapse is in milliseconds. The returned id is later given to both lpTimerFunc and
    // FFI_KillTimer, so it must be unique among the running timers.
    int (*FFI_SetTimer)(struct _FPDF_FORMFILLINFO* pThis, int uElapse, TimerCallback lpTimerFunc);
    void (*FFI_KillTimer)(struct _FPDF_FORMFILLINFO* pThis, int nTimerID);
    FPDF_SYSTEMTIME (*FFI_GetLocalTime)(struct _FPDF_FORMFILLINFO* pThis);
    // Signals that form content changed, which makes it a natural place to mark the document as
    // unsaved.
    void (*FFI_OnChange)(struct _FPDF_FORMFILLINFO* pThis);
    // Expects the handle of the page already loaded for that index. A freshly loaded second copy
    // would lack the form state bound to the first, and nobody would close it.
    FPDF_PAGE (*FFI_GetPage)(struct _FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document, int nPageIndex);
    FPDF_PAGE (*FFI_GetCurrentPage)(struct _FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document);
    int (*FFI_GetRotation)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page);
    void (*FFI_ExecuteNamedAction)(struct _FPDF_FORMFILLINFO* pThis, FPDF_BYTESTRING namedAction);
    void (*FFI_SetTextFieldFocus)(struct _FPDF_FORMFILLINFO* pThis, FPDF_WIDESTRING value, FPDF_DWORD valueLen,
                                  FPDF_BOOL is_focus);
    void (*FFI_DoURIAction)(struct _FPDF_FORMFILLINFO* pThis, FPDF_BYTESTRING bsURI);
    void (*FFI_DoGoToAction)(struct _FPDF_FORMFILLINFO* pThis, int nPageIndex, int zoomMode, float* fPosArray,
                             int sizeofArray);
    // May be null when JavaScript is not supported, as with an engine built without V8.
    IPDF_JSPLATFORM* m_pJsPlatform;
    // Version 2.
    FPDF_BOOL xfa_disabled;
    void (*FFI_DisplayCaret)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, FPDF_BOOL bVisible, double left,
                             double top, double right, double bottom);
    int (*FFI_GetCurrentPageIndex)(struct _FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document);
    void (*FFI_SetCurrentPage)(struct _FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document, int iCurPage);
    void (*FFI_GotoURL)(struct _FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document, FPDF_WIDESTRING wsURL);
    void (*FFI_GetPageViewRect)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, double* left, double* top,
                                double* right, double* bottom);
    void (*FFI_PageEvent)(struct _FPDF_FORMFILLINFO* pThis, int page_count, FPDF_DWORD event_type);
    FPDF_BOOL (*FFI_PopupMenu)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, FPDF_WIDGET hWidget, int menuFlag,
                               float x, float y);
    FPDF_FILEHANDLER* (*FFI_OpenFile)(struct _FPDF_FORMFILLINFO* pThis, int fileFlag, FPDF_WIDESTRING wsURL,
                                      const char* mode);
    void (*FFI_EmailTo)(struct _FPDF_FORMFILLINFO* pThis, FPDF_FILEHANDLER* fileHandler, FPDF_WIDESTRING pTo,
                        FPDF_WIDESTRING pSubject, FPDF_WIDESTRING pCC, FPDF_WIDESTRING pBcc, FPDF_WIDESTRING pMsg);
    void (*FFI_UploadTo)(struct _FPDF_FORMFILLINFO* pThis, FPDF_FILEHANDLER* fileHandler, int fileFlag,
                         FPDF_WIDESTRING uploadTo);
    int (*FFI_GetPlatform)(struct _FPDF_FORMFILLINFO* pThis, void* platform, int length);
    int (*FFI_GetLanguage)(struct _FPDF_FORMFILLINFO* pThis, void* language, int length);
    FPDF_FILEHANDLER* (*FFI_DownloadFromURL)(struct _FPDF_FORMFILLINFO* pThis, FPDF_WIDESTRING URL);
    FPDF_BOOL (*FFI_PostRequestURL)(struct _FPDF_FORMFILLINFO* pThis, FPDF_WIDESTRING wsURL, FPDF_WIDESTRING wsData,
                                    FPDF_WIDESTRING wsContentType, FPDF_WIDESTRING wsEncode,
                                    FPDF_WIDESTRING wsHeader, FPDF_BSTR* response);
    FPDF_BOOL (*FFI_PutRequestURL)(struct _FPDF_FORMFILLINFO* pThis, FPDF_WIDESTRING wsURL, FPDF_WIDESTRING wsData,
                                   FPDF_WIDESTRING wsEncode);
    // From here on the self pointer is named param instead of pThis; it has the same type and use
    // as in the callbacks before.
    void (*FFI_OnFocusChange)(struct _FPDF_FORMFILLINFO* param, FPDF_ANNOTATION annot, int page_index);
    void (*FFI_DoURIActionWithKeyboardModifier)(struct _FPDF_FORMFILLINFO* param, FPDF_BYTESTRING uri,
                                                int modifiers);
} FPDF_FORMFILLINFO;

FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT document, FPDF_FORMFILLINFO* formInfo);
// Whether the catalog has a form (FORMTYPE_NONE: none); loads no field.
#define FORMTYPE_NONE 0
// Lets a caller skip the form environment for documents that have no fields.
int FPDF_GetFormType(FPDF_DOCUMENT document);
// Comes before the document is closed. The engine keeps the FPDF_FORMFILLINFO pointer rather than
// a copy, so that struct has to live until this call returns.
void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE hHandle);
// Registers a page with the form environment directly after FPDF_LoadPage; without it the page's
// fields are not prepared for input and events.
void FORM_OnAfterLoadPage(FPDF_PAGE page, FPDF_FORMHANDLE hHandle);
// The counterpart of FORM_OnAfterLoadPage, called while the page handle is still valid and
// therefore before FPDF_ClosePage.
void FORM_OnBeforeClosePage(FPDF_PAGE page, FPDF_FORMHANDLE hHandle);
// Paints form fields over a page that is already rendered, so it follows FPDF_RenderPageBitmap.
// Use the same bitmap, start, size and rotate, or the fields land beside their places.
void FPDF_FFLDraw(FPDF_FORMHANDLE hHandle, FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                  int size_y, int rotate, int flags);

// ---- fpdf_annot.h ---------------------------------------------------------

#define FPDF_ANNOT_UNKNOWN 0
#define FPDF_ANNOT_TEXT 1
#define FPDF_ANNOT_LINK 2
#define FPDF_ANNOT_FREETEXT 3
#define FPDF_ANNOT_LINE 4
#define FPDF_ANNOT_SQUARE 5
#define FPDF_ANNOT_CIRCLE 6
#define FPDF_ANNOT_POLYGON 7
#define FPDF_ANNOT_POLYLINE 8
#define FPDF_ANNOT_HIGHLIGHT 9
#define FPDF_ANNOT_UNDERLINE 10
#define FPDF_ANNOT_SQUIGGLY 11
#define FPDF_ANNOT_STRIKEOUT 12
#define FPDF_ANNOT_STAMP 13
#define FPDF_ANNOT_CARET 14
#define FPDF_ANNOT_INK 15
#define FPDF_ANNOT_POPUP 16
#define FPDF_ANNOT_FILEATTACHMENT 17
#define FPDF_ANNOT_SOUND 18
#define FPDF_ANNOT_MOVIE 19
// A form field is stored as an annotation of this subtype, so code that lists or deletes a user's
// markup usually has to step over it.
#define FPDF_ANNOT_WIDGET 20
#define FPDF_ANNOT_SCREEN 21
#define FPDF_ANNOT_PRINTERMARK 22
#define FPDF_ANNOT_TRAPNET 23
#define FPDF_ANNOT_WATERMARK 24
#define FPDF_ANNOT_THREED 25
#define FPDF_ANNOT_RICHMEDIA 26
#define FPDF_ANNOT_XFAWIDGET 27
#define FPDF_ANNOT_REDACT 28

#define FPDF_ANNOT_FLAG_NONE 0
#define FPDF_ANNOT_FLAG_INVISIBLE (1 << 0)
#define FPDF_ANNOT_FLAG_HIDDEN (1 << 1)
// The flags are independent bits: an annotation that prints and is read-only has (1 << 2) | (1 <<
// 6) = 4 + 64 = 68.
#define FPDF_ANNOT_FLAG_PRINT (1 << 2)
#define FPDF_ANNOT_FLAG_NOZOOM (1 << 3)
#define FPDF_ANNOT_FLAG_NOROTATE (1 << 4)
// Hides the annotation on screen but still lets it print when the print flag is set, unlike the
// hidden flag, which covers both.
#define FPDF_ANNOT_FLAG_NOVIEW (1 << 5)
#define FPDF_ANNOT_FLAG_READONLY (1 << 6)
#define FPDF_ANNOT_FLAG_LOCKED (1 << 7)
#define FPDF_ANNOT_FLAG_TOGGLENOVIEW (1 << 8)

#define FPDF_ANNOT_APPEARANCEMODE_NORMAL 0
// Alternative looks while the pointer is over the annotation or pressed on it; the normal
// appearance is the one seen otherwise.
#define FPDF_ANNOT_APPEARANCEMODE_ROLLOVER 1
#define FPDF_ANNOT_APPEARANCEMODE_DOWN 2

typedef enum FPDFANNOT_COLORTYPE {
    FPDFANNOT_COLORTYPE_Color = 0,
    // Follows the enumerator above without a value of its own and is therefore 1. It names the
    // fill of closed shapes, the other the outline or main colour.
    FPDFANNOT_COLORTYPE_InteriorColor
} FPDFANNOT_COLORTYPE;

// Adds the annotation to the page and also returns a handle. The handle needs FPDFPage_CloseAnnot;
// the annotation remains.
FPDF_ANNOTATION FPDFPage_CreateAnnot(FPDF_PAGE page, FPDF_ANNOTATION_SUBTYPE subtype);
int FPDFPage_GetAnnotCount(FPDF_PAGE page);
FPDF_ANNOTATION FPDFPage_GetAnnot(FPDF_PAGE page, int index);
// Frees the handle without touching the annotation in the document. Do it before the page is
// closed.
void FPDFPage_CloseAnnot(FPDF_ANNOTATION annot);
// Later annotations move down by one: after removing index 2 the former index 3 is at 2. Delete
// several from the highest index downwards.
FPDF_BOOL FPDFPage_RemoveAnnot(FPDF_PAGE page, int index);
FPDF_ANNOTATION_SUBTYPE FPDFAnnot_GetSubtype(FPDF_ANNOTATION annot);
// Components run from 0 to 255. The call fails when the annotation already has an appearance
// stream, because that stream decides the look; the colours of its objects have to be changed
// instead.
FPDF_BOOL FPDFAnnot_SetColor(FPDF_ANNOTATION annot, FPDFANNOT_COLORTYPE type, unsigned int R, unsigned int G,
                             unsigned int B, unsigned int A);
// Also fails for an annotation with an appearance stream, so false does not mean that no colour
// was stored.
FPDF_BOOL FPDFAnnot_GetColor(FPDF_ANNOTATION annot, FPDFANNOT_COLORTYPE type, unsigned int* R, unsigned int* G,
                             unsigned int* B, unsigned int* A);
FPDF_BOOL FPDFAnnot_SetRect(FPDF_ANNOTATION annot, const FS_RECTF* rect);
FPDF_BOOL FPDFAnnot_GetRect(FPDF_ANNOTATION annot, FS_RECTF* rect);
FPDF_BOOL FPDFAnnot_HasKey(FPDF_ANNOTATION annot, FPDF_BYTESTRING key);
FPDF_BOOL FPDFAnnot_GetNumberValue(FPDF_ANNOTATION annot, FPDF_BYTESTRING key, float* value);
FPDF_BOOL FPDFAnnot_SetStringValue(FPDF_ANNOTATION annot, FPDF_BYTESTRING key, FPDF_WIDESTRING value);
// The length is in bytes with the terminator, so an empty string gives 2. Use FPDFAnnot_HasKey to
// tell an empty entry from a missing one.
unsigned long FPDFAnnot_GetStringValue(FPDF_ANNOTATION annot, FPDF_BYTESTRING key, FPDF_WCHAR* buffer,
                                       unsigned long buflen);
// Follows a reference such as "Popup" or "IRT" to another annotation. The result is a handle of
// its own and needs its own FPDFPage_CloseAnnot.
FPDF_ANNOTATION FPDFAnnot_GetLinkedAnnot(FPDF_ANNOTATION annot, FPDF_BYTESTRING key);
int FPDFAnnot_GetFlags(FPDF_ANNOTATION annot);
// Replaces the whole set. To switch one bit, read the flags with FPDFAnnot_GetFlags, change that
// bit and write the result back.
FPDF_BOOL FPDFAnnot_SetFlags(FPDF_ANNOTATION annot, int flags);

// ---- fpdf_edit.h ----------------------------------------------------------

#define FPDF_PAGEOBJ_UNKNOWN 0
#define FPDF_PAGEOBJ_TEXT 1
#define FPDF_PAGEOBJ_PATH 2
#define FPDF_PAGEOBJ_IMAGE 3
#define FPDF_PAGEOBJ_SHADING 4
// A container with objects of its own, which FPDFPage_CountObjects does not include. Finding all
// text or images means descending through FPDFFormObj_CountObjects, as forms can be nested.
#define FPDF_PAGEOBJ_FORM 5

#define FPDF_FONT_TYPE1 1
#define FPDF_FONT_TRUETYPE 2

FPDF_DOCUMENT FPDF_CreateNewDocument();
// Copies pages (0-based indices, all when null) of `src_doc` into
// `dest_doc` before `index` (fpdf_ppo.h).
FPDF_BOOL FPDF_ImportPagesByIndex(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc, const int* page_indices,
                                  unsigned long length, int index);
// Returns a loaded page that must be closed like one from FPDF_LoadPage. Inserting it moves the
// pages behind it up by one, so stored page numbers need adjusting.
FPDF_PAGE FPDFPage_New(FPDF_DOCUMENT document, int page_index, double width, double height);
// The following pages move down by one, so delete several from the back to the front.
void FPDFPage_Delete(FPDF_DOCUMENT document, int page_index);
int FPDFPage_GetRotation(FPDF_PAGE page);
// Takes quarter turns from 0 to 3, not degrees: 90 degrees clockwise is 1. It sets an absolute
// value, so turning further is (old + 1) % 4, which brings 3 back to 0.
void FPDFPage_SetRotation(FPDF_PAGE page, int rotate);
// Hands ownership to the page, and the object must not be destroyed by the caller afterwards. It
// goes to the end of the list and is therefore drawn on top.
void FPDFPage_InsertObject(FPDF_PAGE page, FPDF_PAGEOBJECT page_obj);
int FPDFPage_CountObjects(FPDF_PAGE page);
// Borrowed from the page, which keeps ownership. Index order is drawing order, with 0 at the
// bottom.
FPDF_PAGEOBJECT FPDFPage_GetObject(FPDF_PAGE page, int index);
// Writes the edited object list back into the page's content stream. Without it insertions,
// removals and changes stay in memory and are missing from the saved file.
FPDF_BOOL FPDFPage_GenerateContent(FPDF_PAGE page);
// For objects that were created or removed and belong to no page, form or annotation. Destroying
// one that is still attached would leave its owner with a dangling pointer.
void FPDFPageObj_Destroy(FPDF_PAGEOBJECT page_obj);
int FPDFPageObj_GetType(FPDF_PAGEOBJECT page_object);
// Applied on top of the object's present matrix, so two calls add up: scaling by 2 twice gives a
// factor of 4.
void FPDFPageObj_Transform(FPDF_PAGEOBJECT page_object, double a, double b, double c, double d, double e, double f);
// Moves the object's clip path by the same matrix (fpdf_transformpage.h).
void FPDFPageObj_TransformClipPath(FPDF_PAGEOBJECT page_object, double a, double b, double c, double d, double e,
                                   double f);
// Starts without picture or size. Give it data and a matrix before inserting it into a page.
FPDF_PAGEOBJECT FPDFPageObj_NewImageObj(FPDF_DOCUMENT document);
// Reads the JPEG data during the call and embeds it, so file_access is no longer needed
// afterwards. pages lists loaded pages whose cached rendering of this image has to be refreshed.
FPDF_BOOL FPDFImageObj_LoadJpegFileInline(FPDF_PAGE* pages, int count, FPDF_PAGEOBJECT image_object,
                                          FPDF_FILEACCESS* file_access);
// An image fills the unit square, so the matrix also carries its size. {200, 0, 0, 100, 50, 60}
// draws it 200 points wide and 100 high with its lower left corner at (50, 60).
FPDF_BOOL FPDFImageObj_SetMatrix(FPDF_PAGEOBJECT image_object, double a, double b, double c, double d, double e,
                                 double f);
// Gives the stream bytes as stored, still compressed. What they are depends on the filters, so
// read those with FPDFImageObj_GetImageFilter before treating the data as a JPEG.
unsigned long FPDFImageObj_GetImageDataRaw(FPDF_PAGEOBJECT image_object, void* buffer, unsigned long buflen);
FPDF_PAGEOBJECT FPDFPageObj_NewTextObj(FPDF_DOCUMENT document, FPDF_BYTESTRING font, float font_size);
FPDF_BOOL FPDFText_SetText(FPDF_PAGEOBJECT text_object, FPDF_WIDESTRING text);
FPDF_FONT FPDFText_LoadFont(FPDF_DOCUMENT document, const uint8_t* data, uint32_t size, int font_type,
                            FPDF_BOOL cid);
FPDF_FONT FPDFText_LoadStandardFont(FPDF_DOCUMENT document, FPDF_BYTESTRING font);
// Releases the caller's handle; text objects already using the font keep it.
void FPDFFont_Close(FPDF_FONT font);
FPDF_PAGEOBJECT FPDFPageObj_CreateTextObj(FPDF_DOCUMENT document, FPDF_FONT font, float font_size);

// ---- fpdf_transformpage.h -------------------------------------------------

void FPDFPage_SetMediaBox(FPDF_PAGE page, float left, float bottom, float right, float top);
// The edges come as left, bottom, right, top. FS_RECTF holds top before bottom, so its members
// cannot be passed in declaration order.
void FPDFPage_SetCropBox(FPDF_PAGE page, float left, float bottom, float right, float top);
// False means that the page itself has no such entry, which does not make the page invalid: a box
// can also be inherited from the page tree.
FPDF_BOOL FPDFPage_GetMediaBox(FPDF_PAGE page, float* left, float* bottom, float* right, float* top);
FPDF_BOOL FPDFPage_GetCropBox(FPDF_PAGE page, float* left, float* bottom, float* right, float* top);
// Trim, bleed and art boxes are information for print production. Changing them does not change
// the size at which the page is shown.
void FPDFPage_SetTrimBox(FPDF_PAGE page, float left, float bottom, float right, float top);
void FPDFPage_SetBleedBox(FPDF_PAGE page, float left, float bottom, float right, float top);
void FPDFPage_SetArtBox(FPDF_PAGE page, float left, float bottom, float right, float top);
FPDF_BOOL FPDFPage_GetTrimBox(FPDF_PAGE page, float* left, float* bottom, float* right, float* top);
FPDF_BOOL FPDFPage_GetBleedBox(FPDF_PAGE page, float* left, float* bottom, float* right, float* top);
FPDF_BOOL FPDFPage_GetArtBox(FPDF_PAGE page, float* left, float* bottom, float* right, float* top);
FPDF_BOOL FPDFPage_TransFormWithClip(FPDF_PAGE page, const FS_MATRIX* matrix, const FS_RECTF* clipRect);

// ---- Reading annotations, fields, attachments and document information ----
// (fpdf_annot.h, fpdf_edit.h, fpdf_attachment.h, fpdf_doc.h)

// Form-field types of FPDFAnnot_GetFormFieldType.
#define FPDF_FORMFIELD_UNKNOWN 0
#define FPDF_FORMFIELD_PUSHBUTTON 1
// For this type and radio buttons the state comes from FPDFAnnot_IsChecked; combo and list boxes
// use the option functions instead.
#define FPDF_FORMFIELD_CHECKBOX 2
#define FPDF_FORMFIELD_RADIOBUTTON 3
#define FPDF_FORMFIELD_COMBOBOX 4
#define FPDF_FORMFIELD_LISTBOX 5
#define FPDF_FORMFIELD_TEXTFIELD 6
#define FPDF_FORMFIELD_SIGNATURE 7

// Events of FPDFAnnot_GetFormAdditionalActionJavaScript.
#define FPDF_ANNOT_AACTION_KEY_STROKE 12
#define FPDF_ANNOT_AACTION_FORMAT 13
#define FPDF_ANNOT_AACTION_VALIDATE 14
#define FPDF_ANNOT_AACTION_CALCULATE 15

// Turns a handle back into the index that FPDFPage_RemoveAnnot needs, with -1 when the annotation
// is not on that page.
int FPDFPage_GetAnnotIndex(FPDF_PAGE page, FPDF_ANNOTATION annot);
int FPDFAnnot_GetObjectCount(FPDF_ANNOTATION annot);
// The object belongs to the annotation's appearance, so it is borrowed and ends with the
// annotation handle.
FPDF_PAGEOBJECT FPDFAnnot_GetObject(FPDF_ANNOTATION annot, int index);
int FPDFAnnot_GetFormFieldFlags(FPDF_FORMHANDLE handle, FPDF_ANNOTATION annot);
// Overwrites the field's complete flag set, so start from the value of FPDFAnnot_GetFormFieldFlags
// when one bit is to change.
FPDF_BOOL FPDFAnnot_SetFormFieldFlags(FPDF_FORMHANDLE handle, FPDF_ANNOTATION annot, int flags);
unsigned long FPDFAnnot_GetFormFieldName(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, FPDF_WCHAR* buffer,
                                         unsigned long buflen);
// Gives -1 on failure, for instance when the annotation is no form field, while
// FPDF_FORMFIELD_UNKNOWN is 0. Both have to be excluded before switching on the type.
int FPDFAnnot_GetFormFieldType(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot);
unsigned long FPDFAnnot_GetFormAdditionalActionJavaScript(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, int event,
                                                          FPDF_WCHAR* buffer, unsigned long buflen);
// The length is in bytes although the buffer is an array of 16-bit units: a result of 12 means 6
// units, terminator included.
unsigned long FPDFAnnot_GetFormFieldValue(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, FPDF_WCHAR* buffer,
                                          unsigned long buflen);
int FPDFAnnot_GetOptionCount(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot);
unsigned long FPDFAnnot_GetOptionLabel(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, int index, FPDF_WCHAR* buffer,
                                       unsigned long buflen);
FPDF_BOOL FPDFAnnot_IsOptionSelected(FPDF_FORMHANDLE handle, FPDF_ANNOTATION annot, int index);
// A size of 0 is a valid answer and means that the text is sized automatically to fit the field.
FPDF_BOOL FPDFAnnot_GetFontSize(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, float* value);
FPDF_BOOL FPDFAnnot_IsChecked(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot);
unsigned long FPDFAnnot_GetFormFieldExportValue(FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, FPDF_WCHAR* buffer,
                                                unsigned long buflen);
FPDF_ATTACHMENT FPDFAnnot_GetFileAttachment(FPDF_ANNOTATION annot);

// Creates a new bitmap that the caller destroys. The image's mask and matrix are not applied, so
// the result can look different from the page.
FPDF_BITMAP FPDFImageObj_GetBitmap(FPDF_PAGEOBJECT image_object);
int FPDFImageObj_GetImageFilterCount(FPDF_PAGEOBJECT image_object);
// The name's length in bytes with its terminator: "DCTDecode" gives 10. Filters are listed in
// decoding order, so the data is a plain JPEG when that is the single entry.
unsigned long FPDFImageObj_GetImageFilter(FPDF_PAGEOBJECT image_object, int index, void* buffer,
                                          unsigned long buflen);
// The image drawn with its mask and matrix: 8-bit grey or 32-bit BGRA.
FPDF_BITMAP FPDFImageObj_GetRenderedBitmap(FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_PAGEOBJECT image_object);
// Image facts without decoding it (fpdf_edit.h).
typedef struct {
    // Stored pixels, not the size on the page, which comes from the object's matrix.
    unsigned int width;
    unsigned int height;
    // Relates pixels to the drawn size: 600 pixels across 144 points, or 2 inches, are 300 dpi.
    // The same image drawn twice as wide would have 150.
    float horizontal_dpi;
    float vertical_dpi;
    unsigned int bits_per_pixel;
    int colorspace;
    int marked_content_id;
} FPDF_IMAGEOBJ_METADATA;
FPDF_BOOL FPDFImageObj_GetImageMetadata(FPDF_PAGEOBJECT image, FPDF_PAGE page, FPDF_IMAGEOBJ_METADATA* metadata);
FPDF_BOOL FPDFPageObj_GetMatrix(FPDF_PAGEOBJECT page_object, FS_MATRIX* matrix);
// Replaces the matrix, whereas FPDFPageObj_Transform multiplies onto it; repeating this call with
// the same values changes nothing.
FPDF_BOOL FPDFPageObj_SetMatrix(FPDF_PAGEOBJECT page_object, const FS_MATRIX* matrix);

int FPDFDoc_GetAttachmentCount(FPDF_DOCUMENT document);
FPDF_ATTACHMENT FPDFDoc_GetAttachment(FPDF_DOCUMENT document, int index);
// Takes the entry out of the document's attachment list but does not erase the file data by
// itself. Later indices move down by one.
FPDF_BOOL FPDFDoc_DeleteAttachment(FPDF_DOCUMENT document, int index);
unsigned long FPDFAttachment_GetName(FPDF_ATTACHMENT attachment, FPDF_WCHAR* buffer, unsigned long buflen);
// Keys of the embedded file's parameter dictionary (/EF /F /Params).
FPDF_BOOL FPDFAttachment_HasKey(FPDF_ATTACHMENT attachment, FPDF_BYTESTRING key);
unsigned long FPDFAttachment_GetStringValue(FPDF_ATTACHMENT attachment, FPDF_BYTESTRING key, FPDF_WCHAR* buffer,
                                            unsigned long buflen);
// True when the file data is readable; *out_buflen then holds its length,
// and `buffer` is filled only when `buflen` is at least that length.
FPDF_BOOL FPDFAttachment_GetFile(FPDF_ATTACHMENT attachment, void* buffer, unsigned long buflen,
                                 unsigned long* out_buflen);

// The tag is a key of the information dictionary such as "Title" or "Author". The answer is
// UTF-16LE counted in bytes, so 2 means an empty text.
unsigned long FPDF_GetMetaText(FPDF_DOCUMENT document, FPDF_BYTESTRING tag, void* buffer, unsigned long buflen);
// The label is what a reader sees, such as "iv", and can differ from page_index + 1. A result of 0
// means there is none, and the plain number can be shown instead.
unsigned long FPDF_GetPageLabel(FPDF_DOCUMENT document, int page_index, void* buffer, unsigned long buflen);

// ---- Page text objects and their fonts (fpdf_edit.h) ----------------------

typedef struct fpdf_glyphpath_t__* FPDF_GLYPHPATH;

typedef enum {
    // The negative error value needs a signed type; valid modes begin at 0, so testing for
    // non-zero would reject ordinary filled text.
    FPDF_TEXTRENDERMODE_UNKNOWN = -1,
    FPDF_TEXTRENDERMODE_FILL = 0,
    FPDF_TEXTRENDERMODE_STROKE = 1,
    FPDF_TEXTRENDERMODE_FILL_STROKE = 2,
    // Draws nothing but is still found by search and selection, which is how scanned pages carry
    // recognised text behind the picture.
    FPDF_TEXTRENDERMODE_INVISIBLE = 3,
    // This mode and those after it also add the glyphs to the clipping area, so changing them can
    // alter how later content is cut off.
    FPDF_TEXTRENDERMODE_FILL_CLIP = 4,
    FPDF_TEXTRENDERMODE_STROKE_CLIP = 5,
    FPDF_TEXTRENDERMODE_FILL_STROKE_CLIP = 6,
    FPDF_TEXTRENDERMODE_CLIP = 7,
} FPDF_TEXT_RENDERMODE;

// Bounds of the object's drawn area in page space; false when it has none.
FPDF_BOOL FPDFPageObj_GetBounds(FPDF_PAGEOBJECT page_object, float* left, float* bottom, float* right, float* top);
// The text of a text object as the text page reads it (UTF-16LE with a
// closing zero); gives the needed length in bytes.
unsigned long FPDFTextObj_GetText(FPDF_PAGEOBJECT text_object, FPDF_TEXTPAGE text_page, FPDF_WCHAR* buffer,
                                  unsigned long length);
FPDF_TEXT_RENDERMODE FPDFTextObj_GetTextRenderMode(FPDF_PAGEOBJECT text);
// The size before the object's matrix is applied. Size 1 under a matrix scaling by 12 looks like
// 12 points.
FPDF_BOOL FPDFTextObj_GetFontSize(FPDF_PAGEOBJECT text, float* size);
// The font the text object holds; the object keeps ownership (never closed).
FPDF_FONT FPDFTextObj_GetFont(FPDF_PAGEOBJECT text);
// The /BaseFont name in UTF-8 with a closing zero; gives the needed length.
size_t FPDFFont_GetBaseFontName(FPDF_FONT font, char* buffer, size_t length);
int FPDFFont_GetFlags(FPDF_FONT font);
// Derived by the engine from the descriptor's /StemV.
int FPDFFont_GetWeight(FPDF_FONT font);
// The outline of the glyph for a Unicode code point; owned by the font.
FPDF_GLYPHPATH FPDFFont_GetGlyphPath(FPDF_FONT font, uint32_t glyph, float font_size);
// The advance of the glyph for a Unicode code point at that size.
FPDF_BOOL FPDFFont_GetGlyphWidth(FPDF_FONT font, uint32_t glyph, float font_size, float* width);

// ---- Writing annotations, attachments, fields; flattening ------------------
// (fpdf_annot.h, fpdf_edit.h, fpdf_attachment.h, fpdf_formfill.h, fpdf_flatten.h)

// Fill modes of FPDFPath_SetDrawMode.
#define FPDF_FILLMODE_NONE 0
// Counts crossings: a point is inside when a ray from it crosses the outline an odd number of
// times. Two nested squares leave a hole whichever way they are drawn.
#define FPDF_FILLMODE_ALTERNATE 1
// Adds up directions, so the inner square is a hole only when drawn the opposite way: +1 - 1 = 0
// is outside, +1 + 1 = 2 is inside.
#define FPDF_FILLMODE_WINDING 2

#define FPDF_LINECAP_BUTT 0
#define FPDF_LINECAP_ROUND 1
#define FPDF_LINEJOIN_MITER 0
#define FPDF_LINEJOIN_ROUND 1

// FPDFPage_Flatten.
#define FLAT_NORMALDISPLAY 0
#define FLAT_PRINT 1
#define FLATTEN_FAIL 0
#define FLATTEN_SUCCESS 1
// Non-zero like success although the page is unchanged, so compare with the exact code to learn
// whether it was altered.
#define FLATTEN_NOTHINGTODO 2

FPDF_BOOL FPDFAnnot_SetBorder(FPDF_ANNOTATION annot, float horizontal_radius, float vertical_radius,
                              float border_width);
// Returns the index of the new stroke and -1 on failure; 0 is the first stroke and therefore a
// success.
int FPDFAnnot_AddInkStroke(FPDF_ANNOTATION annot, const FS_POINTF* points, size_t point_count);
FPDF_BOOL FPDFAnnot_AppendAttachmentPoints(FPDF_ANNOTATION annot, const FS_QUADPOINTSF* quad_points);
// A null value removes the appearance for that mode. The text is the content stream itself, so it
// has to use valid PDF drawing operators.
FPDF_BOOL FPDFAnnot_SetAP(FPDF_ANNOTATION annot, FPDF_ANNOT_APPEARANCEMODE appearanceMode, FPDF_WIDESTRING value);
FPDF_BOOL FPDFAnnot_SetURI(FPDF_ANNOTATION annot, const char* uri);
// On success the annotation owns the object and the caller must not destroy it.
FPDF_BOOL FPDFAnnot_AppendObject(FPDF_ANNOTATION annot, FPDF_PAGEOBJECT obj);
FPDF_ATTACHMENT FPDFAnnot_AddFileAttachment(FPDF_ANNOTATION annot, FPDF_WIDESTRING name);
// Creates an entry without content; FPDFAttachment_SetFile supplies the bytes afterwards.
FPDF_ATTACHMENT FPDFDoc_AddAttachment(FPDF_DOCUMENT document, FPDF_WIDESTRING name);
FPDF_BOOL FPDFAttachment_SetFile(FPDF_ATTACHMENT attachment, FPDF_DOCUMENT document, const void* contents,
                                 unsigned long len);
FPDF_BOOL FPDFAttachment_SetStringValue(FPDF_ATTACHMENT attachment, FPDF_BYTESTRING key, FPDF_WIDESTRING value);

// The path already starts at (x, y), so the first line can follow without a separate
// FPDFPath_MoveTo.
FPDF_PAGEOBJECT FPDFPageObj_CreateNewPath(float x, float y);
FPDF_PAGEOBJECT FPDFPageObj_CreateNewRect(float x, float y, float w, float h);
FPDF_BOOL FPDFPath_MoveTo(FPDF_PAGEOBJECT path, float x, float y);
FPDF_BOOL FPDFPath_LineTo(FPDF_PAGEOBJECT path, float x, float y);
// The curve begins at the current point; the first two pairs are control points and the third is
// the end, which becomes the new current point.
FPDF_BOOL FPDFPath_BezierTo(FPDF_PAGEOBJECT path, float x1, float y1, float x2, float y2, float x3, float y3);
FPDF_BOOL FPDFPath_Close(FPDF_PAGEOBJECT path);
// A new path is neither filled nor stroked, so it stays invisible until this is set. A fill mode
// of none with stroke 1 gives an outline.
FPDF_BOOL FPDFPath_SetDrawMode(FPDF_PAGEOBJECT path, int fillmode, FPDF_BOOL stroke);
FPDF_BOOL FPDFPageObj_SetStrokeColor(FPDF_PAGEOBJECT page_object, unsigned int R, unsigned int G, unsigned int B,
                                     unsigned int A);
FPDF_BOOL FPDFPageObj_SetFillColor(FPDF_PAGEOBJECT page_object, unsigned int R, unsigned int G, unsigned int B,
                                   unsigned int A);
FPDF_BOOL FPDFPageObj_SetStrokeWidth(FPDF_PAGEOBJECT page_object, float width);
FPDF_BOOL FPDFPageObj_SetLineJoin(FPDF_PAGEOBJECT page_object, int line_join);
FPDF_BOOL FPDFPageObj_SetLineCap(FPDF_PAGEOBJECT page_object, int line_cap);
FPDF_BOOL FPDFImageObj_SetBitmap(FPDF_PAGE* pages, int count, FPDF_PAGEOBJECT image_object, FPDF_BITMAP bitmap);
// Answers 1, 0 or -1 on failure; compare with 1, since -1 would pass a truth test.
int FPDFFont_GetIsEmbedded(FPDF_FONT font);
int FPDFFormObj_CountObjects(FPDF_PAGEOBJECT form_object);
FPDF_PAGEOBJECT FPDFFormObj_GetObject(FPDF_PAGEOBJECT form_object, unsigned long index);

FPDF_BOOL FORM_SetFocusedAnnot(FPDF_FORMHANDLE handle, FPDF_ANNOTATION annot);
// Leaving a field makes the engine commit the typed text. Call it after editing and before saving,
// or the last entry may be missing.
FPDF_BOOL FORM_ForceToKillFocus(FPDF_FORMHANDLE hHandle);
// Works on the focused field. Setting the focus, selecting everything and then calling
// FORM_ReplaceSelection replaces the old value; without the selection the new text would be
// inserted beside it.
FPDF_BOOL FORM_SelectAllText(FPDF_FORMHANDLE hHandle, FPDF_PAGE page);
void FORM_ReplaceSelection(FPDF_FORMHANDLE hHandle, FPDF_PAGE page, FPDF_WIDESTRING wsText);
FPDF_BOOL FORM_OnChar(FPDF_FORMHANDLE hHandle, FPDF_PAGE page, int nChar, int modifier);
// Virtual key codes of FORM_OnKeyDown (fpdf_fwlevent.h).
#define FWL_VKEY_Return 0x0D
FPDF_BOOL FORM_OnKeyDown(FPDF_FORMHANDLE hHandle, FPDF_PAGE page, int nKeyCode, int modifier);
// For a combo or list box that has the focus, so FORM_SetFocusedAnnot goes first. The index is the
// one used by FPDFAnnot_GetOptionLabel.
FPDF_BOOL FORM_SetIndexSelected(FPDF_FORMHANDLE hHandle, FPDF_PAGE page, int index, FPDF_BOOL selected);

// Turns annotations and fields into page content in the document. The loaded page does not reflect
// this, so close it and load it again before rendering.
int FPDFPage_Flatten(FPDF_PAGE page, int nFlag);

// ---- Cutting page content under areas (fpdf_text.h, fpdf_edit.h) --------

#define FPDF_SEGMENT_UNKNOWN -1
// Zero is a real segment type here and the error value is -1, so test for FPDF_SEGMENT_UNKNOWN
// rather than for zero.
#define FPDF_SEGMENT_LINETO 0
#define FPDF_SEGMENT_BEZIERTO 1
#define FPDF_SEGMENT_MOVETO 2

// The point on the baseline where the glyph is placed, not a corner of its box; characters of one
// line share its y value even when their heights differ.
FPDF_BOOL FPDFText_GetCharOrigin(FPDF_TEXTPAGE text_page, int index, double* x, double* y);
// Leads from a character to the page object that draws it. The object stays with the page, and
// many characters can give the same one.
FPDF_PAGEOBJECT FPDFText_GetTextObject(FPDF_TEXTPAGE text_page, int index);
FPDF_BOOL FPDFPath_GetDrawMode(FPDF_PAGEOBJECT path, int* fillmode, FPDF_BOOL* stroke);
int FPDFPath_CountSegments(FPDF_PAGEOBJECT path);
// A curve takes three segments in a row, two control points and the end point, so a reader must
// advance by three on FPDF_SEGMENT_BEZIERTO.
FPDF_PATHSEGMENT FPDFPath_GetPathSegment(FPDF_PAGEOBJECT path, int index);
FPDF_BOOL FPDFPathSegment_GetPoint(FPDF_PATHSEGMENT segment, float* x, float* y);
int FPDFPathSegment_GetType(FPDF_PATHSEGMENT segment);
// Tells whether the figure closes after this segment. There is no separate close segment, so
// copying a path must check it and call FPDFPath_Close.
FPDF_BOOL FPDFPathSegment_GetClose(FPDF_PATHSEGMENT segment);
FPDF_BOOL FPDFPageObj_GetStrokeColor(FPDF_PAGEOBJECT page_object, unsigned int* R, unsigned int* G, unsigned int* B,
                                     unsigned int* A);
FPDF_BOOL FPDFPageObj_GetFillColor(FPDF_PAGEOBJECT page_object, unsigned int* R, unsigned int* G, unsigned int* B,
                                   unsigned int* A);
FPDF_BOOL FPDFPageObj_GetStrokeWidth(FPDF_PAGEOBJECT page_object, float* width);
int FPDFPageObj_GetLineCap(FPDF_PAGEOBJECT page_object);
int FPDFPageObj_GetLineJoin(FPDF_PAGEOBJECT page_object);
int FPDFPageObj_GetDashCount(FPDF_PAGEOBJECT page_object);
// The array must hold dash_count floats, with the count taken from FPDFPageObj_GetDashCount
// beforehand. A solid line has a count of 0.
FPDF_BOOL FPDFPageObj_GetDashArray(FPDF_PAGEOBJECT page_object, float* dash_array, size_t dash_count);
FPDF_BOOL FPDFPageObj_GetDashPhase(FPDF_PAGEOBJECT page_object, float* phase);
// The array alternates dash and gap lengths: {3, 2} draws 3 units and skips 2. A phase of 1 starts
// one unit into the pattern, so the first dash is 2 long.
FPDF_BOOL FPDFPageObj_SetDashArray(FPDF_PAGEOBJECT page_object, const float* dash_array, size_t dash_count,
                                   float phase);
// The place in the list sets the drawing order, so a replacement can take the position of a
// removed object instead of covering what lay above it.
FPDF_BOOL FPDFPage_InsertObjectAtIndex(FPDF_PAGE page, FPDF_PAGEOBJECT page_object, size_t index);
// Takes the object out of the page; the caller owns it afterwards.
FPDF_BOOL FPDFPage_RemoveObject(FPDF_PAGE page, FPDF_PAGEOBJECT page_object);
// Takes the object out of the form; the caller owns it afterwards.
FPDF_BOOL FPDFFormObj_RemoveObject(FPDF_PAGEOBJECT form_object, FPDF_PAGEOBJECT page_object);
// Changes how the glyphs are painted; the characters themselves remain in the content.
FPDF_BOOL FPDFTextObj_SetTextRenderMode(FPDF_PAGEOBJECT text, FPDF_TEXT_RENDERMODE render_mode);
// Blend mode by its PDF name without slash ("Multiply", "Normal", …).
void FPDFPageObj_SetBlendMode(FPDF_PAGEOBJECT page_object, FPDF_BYTESTRING blend_mode);

// ---- Sheets of several pages and markup geometry (fpdf_ppo.h, fpdf_annot.h) ----

// A new document whose pages of `output_width` × `output_height` points
// each hold `num_pages_on_x_axis` × `num_pages_on_y_axis` pages of `src_doc`.
FPDF_DOCUMENT FPDF_ImportNPagesToOne(FPDF_DOCUMENT src_doc, float output_width, float output_height,
                                     size_t num_pages_on_x_axis, size_t num_pages_on_y_axis);
size_t FPDFAnnot_CountAttachmentPoints(FPDF_ANNOTATION annot);
// Valid indices run from 0 to FPDFAnnot_CountAttachmentPoints minus 1; markup across three lines
// typically has one quad for each line.
FPDF_BOOL FPDFAnnot_GetAttachmentPoints(FPDF_ANNOTATION annot, size_t quad_index, FS_QUADPOINTSF* quad_points);
FPDF_BOOL FPDFAnnot_SetAttachmentPoints(FPDF_ANNOTATION annot, size_t quad_index,
                                        const FS_QUADPOINTSF* quad_points);
unsigned long FPDFAnnot_GetInkListCount(FPDF_ANNOTATION annot);
// Returns the number of points in the stroke, not bytes. Ask with a null buffer first, since
// nothing is copied when length is smaller than that number.
unsigned long FPDFAnnot_GetInkListPath(FPDF_ANNOTATION annot, unsigned long path_index, FS_POINTF* buffer,
                                       unsigned long length);
// Clears all strokes at once. To remove a single one, read the others first and add them again
// with FPDFAnnot_AddInkStroke.
FPDF_BOOL FPDFAnnot_RemoveInkList(FPDF_ANNOTATION annot);

// ---- Pages of another document as form objects (fpdf_ppo.h) ----

// Page `src_page_index` of `src_doc` copied into `dest_doc` as a form
// XObject; close the handle with FPDF_CloseXObject (the copy stays).
FPDF_XOBJECT FPDF_NewXObjectFromPage(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc, int src_page_index);
// Comes after the form objects have been made from the handle. One XObject can serve several of
// them, so the copied page is stored once however often it is drawn.
void FPDF_CloseXObject(FPDF_XOBJECT xobject);
// A new form object drawing the XObject; owned by the caller until inserted.
FPDF_PAGEOBJECT FPDF_NewFormObjectFromXObject(FPDF_XOBJECT xobject);

// ---- Marked content of page objects (fpdf_edit.h) ----------------------------

typedef struct fpdf_pageobjectmark_t__* FPDF_PAGEOBJECTMARK;
// A new mark of that name on the object, written around it as "/name <<…>> BDC … EMC".
FPDF_PAGEOBJECTMARK FPDFPageObj_AddMark(FPDF_PAGEOBJECT page_object, FPDF_BYTESTRING name);
// Needs the mark returned by FPDFPageObj_AddMark for the same object. The value becomes part of
// the page content when FPDFPage_GenerateContent writes it.
FPDF_BOOL FPDFPageObjMark_SetStringParam(FPDF_DOCUMENT document, FPDF_PAGEOBJECT page_object,
                                         FPDF_PAGEOBJECTMARK mark, FPDF_BYTESTRING key, FPDF_BYTESTRING value);

}  // extern "C"

// Every function of the bindings table. Add a name here together with its
// prototype above; the table and the loader follow.
#define VELMOR_PDFIUM_FUNKTIONEN(X)      \
    X(FPDFText_GetCharOrigin)           \
    X(FPDFText_GetTextObject)           \
    X(FPDFPath_GetDrawMode)             \
    X(FPDFPath_CountSegments)           \
    X(FPDFPath_GetPathSegment)          \
    X(FPDFPathSegment_GetPoint)         \
    X(FPDFPathSegment_GetType)          \
    X(FPDFPathSegment_GetClose)         \
    X(FPDFPageObj_GetStrokeColor)       \
    X(FPDFPageObj_GetFillColor)         \
    X(FPDFPageObj_GetStrokeWidth)       \
    X(FPDFPageObj_GetLineCap)           \
    X(FPDFPageObj_GetLineJoin)          \
    X(FPDFPageObj_GetDashCount)         \
    X(FPDFPageObj_GetDashArray)         \
    X(FPDFPageObj_GetDashPhase)         \
    X(FPDFPageObj_SetDashArray)         \
    X(FPDFPage_InsertObjectAtIndex)     \
    X(FPDFPage_RemoveObject)            \
    X(FPDFFormObj_RemoveObject)         \
    X(FPDFTextObj_SetTextRenderMode)    \
    X(FPDF_InitLibraryWithConfig)        \
    X(FPDF_DestroyLibrary)               \
    X(FPDF_GetLastError)                 \
    X(FPDF_LoadMemDocument64)            \
    X(FPDF_CloseDocument)                \
    X(FPDF_GetPageCount)                 \
    X(FPDF_GetDocPermissions)            \
    X(FPDF_GetSecurityHandlerRevision)   \
    X(FPDF_GetPageSizeByIndexF)          \
    X(FPDF_LoadPage)                     \
    X(FPDF_ClosePage)                    \
    X(FPDF_GetPageWidthF)                \
    X(FPDF_GetPageHeightF)               \
    X(FPDF_RenderPageBitmap)             \
    X(FPDF_RenderPageBitmapWithMatrix)   \
    X(FPDF_DeviceToPage)                 \
    X(FPDF_PageToDevice)                 \
    X(FPDFBitmap_Create)                 \
    X(FPDFBitmap_CreateEx)               \
    X(FPDFBitmap_GetFormat)              \
    X(FPDFBitmap_FillRect)               \
    X(FPDFBitmap_GetBuffer)              \
    X(FPDFBitmap_GetWidth)               \
    X(FPDFBitmap_GetHeight)              \
    X(FPDFBitmap_GetStride)              \
    X(FPDFBitmap_Destroy)                \
    X(FPDFText_LoadPage)                 \
    X(FPDFText_ClosePage)                \
    X(FPDFText_CountChars)               \
    X(FPDFText_GetText)                  \
    X(FPDF_SaveAsCopy)                   \
    X(FPDFDOC_InitFormFillEnvironment)   \
    X(FPDF_GetFormType)                  \
    X(FPDFDOC_ExitFormFillEnvironment)   \
    X(FORM_OnAfterLoadPage)              \
    X(FORM_OnBeforeClosePage)            \
    X(FPDF_FFLDraw)                      \
    X(FPDFPage_CreateAnnot)              \
    X(FPDFPage_GetAnnotCount)            \
    X(FPDFPage_GetAnnot)                 \
    X(FPDFPage_CloseAnnot)               \
    X(FPDFPage_RemoveAnnot)              \
    X(FPDFAnnot_GetSubtype)              \
    X(FPDFAnnot_SetColor)                \
    X(FPDFAnnot_GetColor)                \
    X(FPDFAnnot_SetRect)                 \
    X(FPDFAnnot_GetRect)                 \
    X(FPDFAnnot_HasKey)                  \
    X(FPDFAnnot_GetNumberValue)          \
    X(FPDFAnnot_SetStringValue)          \
    X(FPDFAnnot_GetStringValue)          \
    X(FPDFAnnot_GetLinkedAnnot)          \
    X(FPDFAnnot_GetFlags)                \
    X(FPDFAnnot_SetFlags)                \
    X(FPDF_CreateNewDocument)            \
    X(FPDF_ImportPagesByIndex)           \
    X(FPDFPage_New)                      \
    X(FPDFPage_Delete)                   \
    X(FPDFPage_GetRotation)              \
    X(FPDFPage_SetRotation)              \
    X(FPDFPage_InsertObject)             \
    X(FPDFPage_CountObjects)             \
    X(FPDFPage_GetObject)                \
    X(FPDFPage_GenerateContent)          \
    X(FPDFPageObj_Destroy)               \
    X(FPDFPageObj_GetType)               \
    X(FPDFPageObj_Transform)             \
    X(FPDFPageObj_NewImageObj)           \
    X(FPDFImageObj_LoadJpegFileInline)   \
    X(FPDFImageObj_SetMatrix)            \
    X(FPDFImageObj_GetImageDataRaw)      \
    X(FPDFPageObj_NewTextObj)            \
    X(FPDFText_SetText)                  \
    X(FPDFText_LoadFont)                 \
    X(FPDFText_LoadStandardFont)         \
    X(FPDFFont_Close)                    \
    X(FPDFPageObj_CreateTextObj)         \
    X(FPDFPage_SetMediaBox)              \
    X(FPDFPage_SetCropBox)               \
    X(FPDFPage_GetMediaBox)              \
    X(FPDFPage_GetCropBox)               \
    X(FPDFPage_SetTrimBox)               \
    X(FPDFPage_SetBleedBox)              \
    X(FPDFPage_SetArtBox)                \
    X(FPDFPage_GetTrimBox)               \
    X(FPDFPage_GetBleedBox)              \
    X(FPDFPage_GetArtBox)                \
    X(FPDFPage_TransFormWithClip)        \
    X(FPDF_GetPageBoundingBox)           \
    X(FPDFText_GetUnicode)               \
    X(FPDFText_GetFontSize)              \
    X(FPDFText_GetFontWeight)            \
    X(FPDFText_IsGenerated)              \
    X(FPDFText_GetCharBox)               \
    X(FPDFText_GetLooseCharBox)          \
    X(FPDFText_GetCharIndexAtPos)        \
    X(FPDFText_GetFontInfo)              \
    X(FPDFText_FindStart)                \
    X(FPDFText_FindNext)                 \
    X(FPDFText_FindPrev)                 \
    X(FPDFText_GetSchResultIndex)        \
    X(FPDFText_GetSchCount)              \
    X(FPDFText_FindClose)                \
    X(FPDFLink_LoadWebLinks)             \
    X(FPDFLink_CountWebLinks)            \
    X(FPDFLink_GetURL)                   \
    X(FPDFLink_CountRects)               \
    X(FPDFLink_GetRect)                  \
    X(FPDFLink_GetTextRange)             \
    X(FPDFLink_CloseWebLinks)            \
    X(FPDFAction_GetType)                \
    X(FPDFAction_GetDest)                \
    X(FPDFAction_GetURIPath)             \
    X(FPDFDest_GetDestPageIndex)         \
    X(FPDFDest_GetView)                  \
    X(FPDFDest_GetLocationInPage)        \
    X(FPDFLink_GetLinkAtPoint)           \
    X(FPDFLink_GetDest)                  \
    X(FPDFLink_GetAction)                \
    X(FPDFLink_Enumerate)                \
    X(FPDFLink_GetAnnotRect)             \
    X(FPDFLink_CountQuadPoints)          \
    X(FPDFLink_GetQuadPoints)            \
    X(FPDFBookmark_GetFirstChild)        \
    X(FPDFBookmark_GetNextSibling)       \
    X(FPDFBookmark_GetTitle)             \
    X(FPDFBookmark_GetDest)              \
    X(FPDFBookmark_GetAction)            \
    X(FPDF_RenderPageBitmap_Start)       \
    X(FPDF_RenderPage_Continue)          \
    X(FPDF_RenderPage_Close)             \
    X(FPDFPage_GetAnnotIndex)            \
    X(FPDFAnnot_GetObjectCount)          \
    X(FPDFAnnot_GetObject)               \
    X(FPDFAnnot_GetFormFieldFlags)       \
    X(FPDFAnnot_SetFormFieldFlags)       \
    X(FPDFAnnot_GetFormFieldName)        \
    X(FPDFAnnot_GetFormFieldType)        \
    X(FPDFAnnot_GetFormAdditionalActionJavaScript) \
    X(FPDFAnnot_GetFormFieldValue)       \
    X(FPDFAnnot_GetOptionCount)          \
    X(FPDFAnnot_GetOptionLabel)          \
    X(FPDFAnnot_IsOptionSelected)        \
    X(FPDFAnnot_GetFontSize)             \
    X(FPDFAnnot_IsChecked)               \
    X(FPDFAnnot_GetFormFieldExportValue) \
    X(FPDFAnnot_GetFileAttachment)       \
    X(FPDFImageObj_GetBitmap)            \
    X(FPDFImageObj_GetImageFilterCount)  \
    X(FPDFImageObj_GetImageFilter)       \
    X(FPDFImageObj_GetRenderedBitmap)    \
    X(FPDFPageObj_GetMatrix)             \
    X(FPDFPageObj_SetMatrix)             \
    X(FPDFDoc_GetAttachmentCount)        \
    X(FPDFDoc_GetAttachment)             \
    X(FPDFDoc_DeleteAttachment)          \
    X(FPDFAttachment_GetName)            \
    X(FPDFAttachment_HasKey)             \
    X(FPDFAttachment_GetStringValue)     \
    X(FPDFAttachment_GetFile)            \
    X(FPDF_GetMetaText)                  \
    X(FPDF_GetPageLabel)                 \
    X(FPDFPageObj_GetBounds)             \
    X(FPDFTextObj_GetText)               \
    X(FPDFTextObj_GetTextRenderMode)     \
    X(FPDFTextObj_GetFontSize)           \
    X(FPDFTextObj_GetFont)               \
    X(FPDFFont_GetBaseFontName)          \
    X(FPDFFont_GetFlags)                 \
    X(FPDFFont_GetWeight)                \
    X(FPDFFont_GetGlyphPath)             \
    X(FPDFFont_GetGlyphWidth)            \
    X(FPDFAnnot_SetBorder)               \
    X(FPDFAnnot_AddInkStroke)            \
    X(FPDFAnnot_AppendAttachmentPoints)  \
    X(FPDFAnnot_SetAP)                   \
    X(FPDFAnnot_SetURI)                  \
    X(FPDFAnnot_AppendObject)            \
    X(FPDFAnnot_AddFileAttachment)       \
    X(FPDFDoc_AddAttachment)             \
    X(FPDFAttachment_SetFile)            \
    X(FPDFAttachment_SetStringValue)     \
    X(FPDFPageObj_CreateNewPath)         \
    X(FPDFPageObj_CreateNewRect)         \
    X(FPDFPath_MoveTo)                   \
    X(FPDFPath_LineTo)                   \
    X(FPDFPath_BezierTo)                 \
    X(FPDFPath_Close)                    \
    X(FPDFPath_SetDrawMode)              \
    X(FPDFPageObj_SetStrokeColor)        \
    X(FPDFPageObj_SetFillColor)          \
    X(FPDFPageObj_SetStrokeWidth)        \
    X(FPDFPageObj_SetLineJoin)           \
    X(FPDFPageObj_SetLineCap)            \
    X(FPDFImageObj_SetBitmap)            \
    X(FPDFFont_GetIsEmbedded)            \
    X(FPDFFormObj_CountObjects)          \
    X(FPDFFormObj_GetObject)             \
    X(FORM_SetFocusedAnnot)              \
    X(FORM_ForceToKillFocus)             \
    X(FORM_SelectAllText)                \
    X(FORM_ReplaceSelection)             \
    X(FORM_OnChar)                       \
    X(FORM_OnKeyDown)                    \
    X(FORM_SetIndexSelected)             \
    X(FPDFPage_Flatten)                  \
    X(FPDF_ImportNPagesToOne)            \
    X(FPDFAnnot_CountAttachmentPoints)   \
    X(FPDFAnnot_GetAttachmentPoints)     \
    X(FPDFAnnot_SetAttachmentPoints)     \
    X(FPDFAnnot_GetInkListCount)         \
    X(FPDFAnnot_GetInkListPath)          \
    X(FPDFAnnot_RemoveInkList)           \
    X(FPDFPageObj_SetBlendMode)          \
    X(FPDF_NewXObjectFromPage)           \
    X(FPDF_CloseXObject)                 \
    X(FPDF_NewFormObjectFromXObject)     \
    X(FPDFPageObj_AddMark)               \
    X(FPDFPageObjMark_SetStringParam)    \
    X(FPDFImageObj_GetImageMetadata)     \
    X(FPDFPageObj_TransformClipPath)
