#pragma once
// Comments as XFDF: the system's own exchange format written out of the
// comments of a document, and XFDF of this and other programs read back into
// own annotations. Coordinates in the file are the page's real PDF
// coordinates; the model's page space starts at the page's origin (the
// lower-left corner of its crop box), so every value is moved by it.

#include "data/anmerkungen/anmerkung.h"
#include "kern/pdf_geometrie.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

namespace velmor {

// One element of a read or written XML document; attributes in their order.
struct XmlKnoten {
    // The local name (without a namespace prefix).
    QString name;
    QList<QPair<QString, QString>> attribute;
    // The text directly inside the element, in order (child elements' text
    // not included).
    QString text;
    QList<XmlKnoten> kinder;
    // Written exactly as built: no trimming, no collapsing of white space.
    bool roh = false;

    // The value of the attribute with that plain name, or none.
    std::optional<QString> attribut(const QString& schluessel) const;
    // Sets the attribute, in place when it exists, else at the end.
    void setzen(const QString& schluessel, const QString& wert);
    // The text of the element and of all its descendants, in document order.
    QString ganzerText() const;
    // The first direct child of that name, or null.
    const XmlKnoten* kind(const QString& name) const;
};

namespace kommentar_xfdf {

// The comments of one page.
struct KommentarSeite {
    QList<AnmerkungPtr> eigene;
    QList<FremdeAnmerkungPtr> fremde;
};

struct XfdfExport {
    int geschrieben = 0;
    // Comments whose kind has no XFDF element.
    int ohneEntsprechung = 0;
    QString text;
};

struct XfdfImport {
    // Page index → the read annotations in page space, in file order.
    QMap<int, QList<AnmerkungPtr>> anmerkungen;
    int importiert = 0;
    int uebersprungen = 0;
};

// Elements nest at most this deep; deeper files are refused as malformed.
inline constexpr int maxXmlTiefe = 64;

// The XFDF of the pages' comments: the pages in order, within a page first
// the own annotations, then the foreign ones. A page beyond `ursprunge`
// lies at (0, 0). Redaction marks and removed foreign comments are neither
// written nor counted.
XfdfExport kommentareAlsXfdf(const QList<KommentarSeite>& seiten, const QString& dokumentName,
                             const QList<PdfPunkt>& ursprunge);

// The own annotations of every `annots` element of the text. FormatFehler
// for text that is no well-formed XML, that nests deeper than maxXmlTiefe
// or that declares entities.
XfdfImport kommentareAusXfdf(const QString& xfdf, int seitenzahl, const QList<PdfPunkt>& ursprunge);

// ---- parts, open for the tests and the FDF conversion ----

// The XML text as a tree (the root element); FormatFehler as above.
XmlKnoten _lesen(const QString& xml);
// Every element named `annots` in document order.
QList<const XmlKnoten*> _annotsElemente(const XmlKnoten& wurzel);
// The document with its declaration: pretty (two spaces per level, one
// element a line) or compact. Characters XML 1.0 cannot carry are left out,
// line breaks and tabs inside attributes are written as references.
QString _schreiben(const XmlKnoten& wurzel, bool huebsch);

bool _eigeneSchreiben(XmlKnoten& annots, const Anmerkung& a, int seite);
bool _fremdeSchreiben(XmlKnoten& annots, const FremdeAnmerkung& f, int seite, const PdfPunkt& ursprung);
QList<AnmerkungPtr> _anmerkungenAus(const XmlKnoten& element);

// The value rounded to 1 / faktor, halves away from zero: a whole result as
// an integer, any other as the shortest text that reads back the same.
QString _zGerundet(double wert, double faktor);
QString _z(double wert);
QString _rect(const PdfRechteck& r);
QString _punkte(const QList<PdfPunkt>& punkte);
QString _farbe(quint32 argb);
QString _rgb(quint32 argb);
QList<PdfPunkt> _punktListe(const std::optional<QString>& text);
std::optional<PdfRechteck> _rechteckLesen(const std::optional<QString>& text);
std::optional<quint32> _farbeLesen(const std::optional<QString>& text);
// The fill colour a default appearance sets for its text (the last "rg" or
// "g" operator), or none.
std::optional<quint32> _darstellungsFarbe(const QString& darstellung);

}  // namespace kommentar_xfdf
}  // namespace velmor
