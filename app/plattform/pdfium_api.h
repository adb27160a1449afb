#pragma once
// Our declarations of the PDFium C interface, written from PDFium's public
// API. libpdfium.so is never linked: it is opened with dlopen (see
// pdfium_bindungen.h), and these prototypes only give each function pointer
// of the bindings table its exact type. Calling one of them directly fails
// at link time, which is intended.
//
// Struct layouts must match the engine's byte for byte.

#include <cstddef>

extern "C" {

typedef void* FPDF_ACTION;
typedef void* FPDF_ANNOTATION;
typedef void* FPDF_ATTACHMENT;
typedef void* FPDF_BITMAP;
typedef void* FPDF_BOOKMARK;
typedef void* FPDF_CLIPPATH;
typedef void* FPDF_DEST;
typedef void* FPDF_DOCUMENT;
typedef void* FPDF_FONT;
typedef void* FPDF_FORMHANDLE;
typedef void* FPDF_LINK;
typedef void* FPDF_PAGE;
typedef void* FPDF_PAGELINK;
typedef void* FPDF_PAGEOBJECT;
typedef void* FPDF_PATHSEGMENT;
typedef void* FPDF_SCHHANDLE;
typedef void* FPDF_TEXTPAGE;

typedef int FPDF_BOOL;
typedef int FPDF_ERROR;
typedef unsigned long FPDF_DWORD;
typedef float FS_FLOAT;
typedef unsigned short FPDF_WCHAR;
typedef const char* FPDF_BYTESTRING;
typedef const unsigned short* FPDF_WIDESTRING;
typedef const char* FPDF_STRING;

typedef struct _FS_MATRIX_ {
    float a, b, c, d, e, f;
} FS_MATRIX;

typedef struct _FS_RECTF_ {
    float left, top, right, bottom;
} FS_RECTF;

// Version 2 of the library configuration; later versions only append.
typedef struct FPDF_LIBRARY_CONFIG_ {
    int version;
    const char** m_pUserFontPaths;
    void* m_pIsolate;
    unsigned int m_v8EmbedderSlot;
} FPDF_LIBRARY_CONFIG;

// Error codes of FPDF_GetLastError.
#define FPDF_ERR_SUCCESS 0
#define FPDF_ERR_UNKNOWN 1
#define FPDF_ERR_FILE 2
#define FPDF_ERR_FORMAT 3
#define FPDF_ERR_PASSWORD 4
#define FPDF_ERR_SECURITY 5
#define FPDF_ERR_PAGE 6

void FPDF_InitLibraryWithConfig(const FPDF_LIBRARY_CONFIG* config);
void FPDF_DestroyLibrary();
unsigned long FPDF_GetLastError();

FPDF_DOCUMENT FPDF_LoadMemDocument64(const void* data_buf, size_t size, FPDF_BYTESTRING password);
void FPDF_CloseDocument(FPDF_DOCUMENT document);
int FPDF_GetPageCount(FPDF_DOCUMENT document);

FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index);
void FPDF_ClosePage(FPDF_PAGE page);

FPDF_TEXTPAGE FPDFText_LoadPage(FPDF_PAGE page);
void FPDFText_ClosePage(FPDF_TEXTPAGE text_page);
int FPDFText_CountChars(FPDF_TEXTPAGE text_page);
int FPDFText_GetText(FPDF_TEXTPAGE text_page, int start_index, int count, unsigned short* result);

}  // extern "C"

// Every function of the bindings table. Add a name here together with its
// prototype above; the table and the loader follow.
#define VELMOR_PDFIUM_FUNKTIONEN(X) \
    X(FPDF_InitLibraryWithConfig)   \
    X(FPDF_DestroyLibrary)          \
    X(FPDF_GetLastError)            \
    X(FPDF_LoadMemDocument64)       \
    X(FPDF_CloseDocument)           \
    X(FPDF_GetPageCount)            \
    X(FPDF_LoadPage)                \
    X(FPDF_ClosePage)               \
    X(FPDFText_LoadPage)            \
    X(FPDFText_ClosePage)           \
    X(FPDFText_CountChars)          \
    X(FPDFText_GetText)
