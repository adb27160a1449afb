// Loads the recognition data of one language and reads a small drawn
// image with them, in a process of its own. The engine does not check its
// data: a damaged file aborts or crashes whoever loads it, and the window's
// program must not be that process. Exit status 0: the data work;
// anything else (a signal included): they do not.
//
//   velmor_texterkennung_pruefen <data folder> <language>

#include <leptonica/allheaders.h>
#include <tesseract/capi.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    TessBaseAPI* api = TessBaseAPICreate();
    if (!api)
        return 1;
    TessBaseAPISetVariable(api, "debug_file", "/dev/null");
    if (TessBaseAPIInit3(api, argv[1], argv[2]) != 0) {
        TessBaseAPIDelete(api);
        return 1;
    }
    // A few dark strokes in rows, so that the line finder and the network
    // both run over the loaded weights.
    Pix* pix = pixCreate(400, 120, 8);
    pixSetAllArbitrary(pix, 255);
    for (int zeile = 0; zeile < 2; ++zeile)
        for (int x = 20; x < 380; x += 14)
            pixRasterop(pix, x, 20 + zeile * 50, 6, 30 - (x % 3) * 6, PIX_CLR, nullptr, 0, 0);
    TessBaseAPISetImage2(api, pix);
    const int ergebnis = TessBaseAPIRecognize(api, nullptr);
    if (char* text = TessBaseAPIGetUTF8Text(api))
        TessDeleteText(text);
    pixDestroy(&pix);
    TessBaseAPIEnd(api);
    TessBaseAPIDelete(api);
    return ergebnis == 0 ? 0 : 1;
}
