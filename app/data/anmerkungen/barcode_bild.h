#pragma once
// Codes as pictures and as bars: QR codes, DataMatrix codes and Code 128 bar
// codes for barcode fields and for code pictures placed on pages.
//
// A symbol is laid out in a box of width W and height H: a QR or DataMatrix
// symbol with square modules as large as fit, centred; a Code 128 symbol
// across the full width, every module W / modules wide and H high. Every run
// of adjacent dark modules in one module row is one bar.
//
// QR codes take the UTF-8 bytes of the text in byte mode at error
// correction level M, in the smallest version that holds them. DataMatrix
// codes (ECC 200, the smallest square symbol) take the text's characters in
// ASCII encodation; characters above U+00FF cannot be encoded. Code 128
// takes characters up to U+007F only, with the shortest mix of code sets A,
// B and C. Everything here is pure and may run on any thread.

#include "data/formular/formular.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace velmor {

// One dark bar: width b, height h, left x and top y (y downwards).
struct BarcodeBalken {
    double b = 0;
    double h = 0;
    double x = 0;
    double y = 0;

    bool operator==(const BarcodeBalken&) const = default;
};

namespace barcode_bild {

// The kind whose name ("qr", "dataMatrix", "code128") equals the text
// exactly; qr for any other text.
CodeArt codeArtVon(const QString& name);

// The code as a PNG: white RGB picture, the symbol in a box `groesse` wide
// (QR and DataMatrix `groesse` high, Code 128 a third of it) with a quiet
// margin of 8 % (Code 128: 5 %) of `groesse` around it. FormatFehler
// "Diese Daten lassen sich so nicht codieren" when the text cannot be
// encoded in that kind (or is empty).
QByteArray codeAlsPng(const QString& text, CodeArt art, int groesse = 600);

// The picture of a barcode field as an image-field value ("jpeg:…"): its
// content (formular::barcodeInhalt) at size 480; "" when the content is
// blank once tabs are removed, or cannot be encoded.
QString barcodeFeldBild(const QList<FormFeldZeiger>& alle, const FormFeldZeiger& feld);

// The bars of the code centred in an area `breite` × `hoehe` with a margin
// of 8 % (Code 128: 5 %) of the symbol width around it, shrunk to the
// height when needed; empty when nothing can be drawn or the text cannot be
// encoded.
QList<BarcodeBalken> codeBalken(const QString& text, const QString& art, double breite, double hoehe);

// Whether the text can be encoded in that kind.
bool codeMoeglich(const QString& text, const QString& art);

// Why a content does not fit the kind, translated: Code 128 takes only
// simple characters, QR and DataMatrix refuse only what is too long.
QString nichtCodierbarText(CodeArt art);

// The Code 128 symbol values of the text (start, data with code set
// changes and shifts, check value, stop); empty when a character lies
// outside the code sets or the text is empty.
QList<int> code128Werte(const QString& text);

}  // namespace barcode_bild
}  // namespace velmor
