#pragma once
// Two engine functions the page-content passes use beyond the shared
// bindings table: image facts without decoding, and moving an object's clip
// with it. Looked up once in the loaded engine library.

#include "plattform/pdfium_bindungen.h"

extern "C" {
typedef struct {
    unsigned int width;
    unsigned int height;
    float horizontal_dpi;
    float vertical_dpi;
    unsigned int bits_per_pixel;
    int colorspace;
    int marked_content_id;
} FPDF_IMAGEOBJ_METADATA;
}

namespace velmor::anmerkungen_schreiben {

struct ZusatzBindungen {
    FPDF_BOOL (*FPDFImageObj_GetImageMetadata)(FPDF_PAGEOBJECT image, FPDF_PAGE page,
                                               FPDF_IMAGEOBJ_METADATA* metadata) = nullptr;
    void (*FPDFPageObj_TransformClipPath)(FPDF_PAGEOBJECT page_object, double a, double b, double c, double d,
                                          double e, double f) = nullptr;
};

// Engine thread only; fails when the library lacks one of them.
const ZusatzBindungen& _zusatzBindungen();

}  // namespace velmor::anmerkungen_schreiben
