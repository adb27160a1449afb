#pragma once
// The reader of page content: a content stream cut into its instructions,
// each an operator with its operands and the byte range it stands in, so
// that a pass can hand every instruction it leaves alone back byte for byte
// and write anew only those it changes.
//
// Raw content is QByteArray, one character per byte.

#include "data/pdf/pdf_objekte.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace velmor {

// One instruction: the operator with its operands. An inline image is one
// instruction "BI" from its "BI" up to and including its "EI", with its
// dictionary and the range of its data.
struct InhaltsAnweisung {
    QByteArray op;
    QList<PdfWert> operanden;
    // Start of the first operand (or of the operator) and the index just
    // behind the operator.
    qsizetype start = 0;
    qsizetype ende = 0;
    PdfDict bild;
    qsizetype datenStart = 0;
    qsizetype datenEnde = 0;
};

// Reads the instructions one after the other, in one linear pass. A
// malformed stream (an unclosed string, array or dictionary, nesting deeper
// than 32, more than 100 000 operands before one operator, an inline image
// without its end) fails with a FormatFehler at the place it stops.
class InhaltsLeser {
public:
    static constexpr int maxTiefe = 32;
    static constexpr qsizetype maxOperanden = 100'000;

    explicit InhaltsLeser(QByteArrayView text) : _t(text) {}

    // The next instruction; false at the end of the stream (operands left
    // without an operator at the end are dropped, as readers do).
    bool naechste(InhaltsAnweisung& a);

    qsizetype pos() const { return _pos; }

private:
    void _leer();
    PdfWert _wert(int tiefe);
    QByteArray _wort();
    PdfZeichenkette _literal();
    PdfZeichenkette _hex();
    void _bild(InhaltsAnweisung& a);

    QByteArrayView _t;
    qsizetype _pos = 0;
};

namespace inhalt_strom {

// A value written back as content syntax: numbers short, strings as
// hexadecimal, names as given.
QByteArray wertText(const PdfWert& w);

// Whether the byte is PDF whitespace or a delimiter.
bool istLeer(char c);
bool istTrenner(char c);

// The content streams the page object names in /Contents, in drawing
// order: one stream, or those of its array.
QList<qint64> seitenStroeme(const PdfObjekte& objekte, qint64 seite);

}  // namespace inhalt_strom
}  // namespace velmor
