#pragma once
// The save passes of forms: the form-field pass that turns the placeholders
// of a freshly saved document into a standard interactive form with
// appearance streams, and the tab order of every page. Each reads the saved
// bytes and gives the one incremental update it adds (empty when it has
// nothing to change), which the caller appends without copying the file
// (PdfNachtrag::anhaengenAn).

#include "data/formular/formular.h"
#include "data/pdf/pdf_nachtrag.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QMap>
#include <QString>

namespace velmor {

class PdfAenderungen;

namespace formular_nachtrag {

// The form of a saved document. The existing widgets are those its pages
// list; during the engine save every field made here became a placeholder
// annotation with /VelmorFeld (its id) and /Rect. In one update:
// - every placeholder whose id names a field of `neueFelder` becomes a
//   complete field of its type with its appearances (radio buttons of one
//   name become the kids of one group);
// - existing check boxes and radio buttons take their state from
//   `schalterWerte` (full field name to value: "Off" or empty is off, a
//   radio value names the selected state);
// - existing image and barcode fields get the appearance of `bildWerte`
//   (field name to "jpeg:…" image value, empty for none) and barcode fields
//   the marker of `barcodeMarken`;
// - the catalog gets a new /AcroForm listing the root fields of all the
//   widgets and the new fields, with Helvetica and ZapfDingbats as default
//   resources; the old form's fonts, default appearance, quadding,
//   calculation order, signature flags and /NeedAppearances stay where
//   existing fields still use them;
// - the widgets of the fields named in `gesetzt` (full names of existing
//   fields whose value the save sets) lose values of their own, which would
//   show beside the field's new one;
// - text and choice fields of one name in `textWerte` (name to the value
//   set, a choice's option text) that are fields of their own each take it
//   (a choice its option's export value); the engine's filling, which sets
//   the value of one of them, follows this pass.
// With `anhaengen` (an update of the opened file, kept as it is) the
// catalog and its form stay as they are when the old form lists every root
// field already and no field is new; the update then holds only the
// widgets, fields and appearances that change.
// Empty when the pages hold no widget and the file no placeholder. Every
// error, format errors included, is meant to end the save: a form written
// half would lose fields.
PdfNachtrag acroFormSchreiben(const QByteArray& pdf, const QMap<QString, FormFeldZeiger>& neueFelder,
                              const QMap<QString, QString>& barcodeMarken, const QMap<QString, QString>& bildWerte,
                              const QMap<QString, QString>& schalterWerte, const QSet<QString>& gesetzt = {},
                              const QMap<QString, QString>& textWerte = {}, bool anhaengen = false);

// The form of a flattened copy, whose flattened widgets stand on no page
// any more: their fields leave /Fields (parents left without kids with
// them, and the calculation order), and with no field left the catalog
// loses its /AcroForm. Empty when every field still has a widget on a page
// or there is no form. A FormatFehler when the catalog cannot be read.
PdfNachtrag abgeflachteFelderEntfernen(const QByteArray& pdf);

// Where a written page comes from: the number of its source file and its
// 1-based page number there; and the file that source was written from
// (`stamm`, -1 when none is known): sources of one stamm (a file and the
// copy of some of its pages written anew, such as redacted ones) hold
// copies of one form.
struct SeitenUrsprung {
    int quelle = 0;
    int seite = 0;
    int stamm = -1;
};

// The parent fields of the widgets on pages the engine copied from another
// file. The engine copies a page with its annotations but leaves each
// widget's /Parent at the number the parent field had in the source, and
// does not copy the parent: here every such parent and its ancestors come
// over from the source (`herkunft`: per written page in page order, its
// source, none for a page that comes from no file; `quellen`: the bytes of
// each source), with /Kids naming the widgets that were written. A widget
// whose parent is already a field of this file that lists it is left
// alone, so the pass changes nothing in a file that was not copied page by
// page. A parent the source does not hold as a field with kids (or a
// source that cannot be read, such as an encrypted one) leaves the widget
// without /Parent rather than naming some other object. Fields of one full
// name from sources of one stamm become one field with the kids of all.
// Empty when no widget needs it; a FormatFehler when the file cannot be
// read.
PdfNachtrag feldElternUebernehmen(const QByteArray& pdf, const QList<std::optional<SeitenUrsprung>>& herkunft,
                                  const QMap<int, QByteArray>& quellen);

// The object numbers an array value names, written inline or named by a
// reference ("[4 0 R 5 0 R]" or "12 0 R"); empty for anything else.
QList<qint64> _verweisListe(const PdfRoh& roh, QByteArrayView wert);

// The object numbers the page's /Annots names, in order (the array written
// inline or named by a reference); empty for a page that cannot be read.
QList<qint64> annotationenDerSeite(const PdfRoh& roh, qint64 seite);

// The parent field of the field or widget `kind` with dictionary `dict`: the
// object its /Parent names, when that is a field of this file whose /Kids
// list `kind`. None for anything else: a number that names a stream, an
// annotation or a field of another tree names no parent.
// `kinder` keeps the kids of each parent read, so that a parent of many
// widgets is read once.
struct KinderListen {
    QHash<qint64, QSet<qint64>> kinder;  // the kids each node lists
    QHash<qint64, bool> feldArtig;       // a node that may stand above a kid it does not list
};
std::optional<qint64> _elternFeld(const PdfRoh& roh, qint64 kind, QByteArrayView dict, KinderListen& kinder);

// The field a reader names the field or widget `kind` after: the object its
// /Parent names when that lists it, or when it is a field that lists no
// kids of this kind (a dictionary without /Subtype holding /T, /FT or
// /Kids, no page node). Readers follow /Parent whether the parent lists
// the kid or not; a number that names a stream, a page or an annotation
// names no field.
std::optional<qint64> _feldDarueber(const PdfRoh& roh, qint64 kind, QByteArrayView dict, KinderListen& kinder);

// Every page dictionary gets the field tab order /Tabs `name` ("R" rows,
// "C" columns, "S" the structure order), replacing the one it had. Pages
// that cannot be read are left out; empty when no page can be. An empty
// `name` takes the order away: the pages that held a /Tabs lose it. A
// FormatFehler means the file could not be read (keep the bytes).
// `seitenzahl` as for struktur_nachtrag::lesezeichenSchreiben.
PdfNachtrag tabReihenfolgeSchreiben(const QByteArray& pdf, const QString& name, std::optional<qsizetype> seitenzahl = std::nullopt);

// The "on" state of a button widget: the first state other than /Off of
// its normal appearance dictionary (with its slash, as a name is written);
// none without one. /AP and /N may be references, read as this pass sees
// them.
std::optional<QByteArray> _anZustand(const PdfAenderungen& aenderungen, QByteArrayView dict);

// Appearance streams of form fields, stored as new objects of one pass.
// W and H are the field's width and height as the user sees it; all
// drawing is in the field's own space. `drehung` quarter turns
// counter-clockwise carry that space into the page: those of the page's
// /Rotate, so that a field on a page shown turned reads upright.
class FeldAussehen {
public:
    // `ressourcen`: the resources of every appearance ("<< /Font << /Helv …
    // /ZaDb … >> >>").
    FeldAussehen(PdfAenderungen& aenderungen, QByteArray ressourcen)
        : _aenderungen(aenderungen), _ressourcen(std::move(ressourcen)) {}

    // A form XObject around the content; its object number.
    qint64 ap(double breite, double hoehe, const QByteArray& inhalt, int drehung = 0);
    // The image of an image or barcode field, whole and centred; an empty
    // form when the value is no readable image.
    qint64 bildAussehen(double breite, double hoehe, const QString& wert, int drehung = 0);

    // Contents.
    static QByteArray rand(double breite, double hoehe);
    static QByteArray weissesFeld(double breite, double hoehe);
    static QByteArray grauesFeld(double breite, double hoehe);
    static QByteArray haekchen(double breite, double hoehe, bool an);
    static QByteArray optionsKreis(double breite, double hoehe, bool an);
    qint64 schaltflaeche(double breite, double hoehe, const QString& beschriftung, double groesse, int drehung = 0);

private:
    PdfAenderungen& _aenderungen;
    QByteArray _ressourcen;
};

// A closed circle of four Bézier segments, counter-clockwise from its
// rightmost point.
QByteArray _kreis(double cx, double cy, double r);

// The font size of a push button: its own, else 0.55 × H but at most 12.
double schaltflaechenGroesse(const FormFeld& feld, double hoehe);

}  // namespace formular_nachtrag
}  // namespace velmor
