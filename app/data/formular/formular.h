#pragma once
// The form-field model shared by the field reader and writer, the document
// model, the page overlay and the editor: FormFeld with its type FeldTyp,
// the code kinds of barcode fields, the form commands, default sizes, free
// names and the tab order. Everything here is pure.
//
// A FormFeld has identity, not value equality: two fields are the same field
// only when they are the same object. Fields therefore travel as
// std::shared_ptr<const FormFeld> (FormFeldZeiger), and every change builds
// a new object through kopie.

#include "kern/pdf_geometrie.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace velmor {

enum class FeldTyp {
    text,
    kontrollkaestchen,
    optionsfeld,  // one button of a radio group
    menue,        // combo box
    liste,        // list box
    datum,        // text field holding a date
    unterschrift,
    bild,     // push button marked /VelmorBildfeld "1"
    barcode,  // push button carrying a /VelmorBarcode marker
    schaltflaeche,
    unbekannt,
};

// Code kinds of barcode fields and code images, in their fixed order.
enum class CodeArt { qr, dataMatrix, code128 };

// The form commands of the main menu and the tool bar's form bar.
enum class FormularAktion {
    erkennen,
    zuruecksetzen,
    exportieren,
    perMail,
    importieren,
    ausCsv,
    tabReihenfolge,
};

// The calculation of a text or date field: the operation in upper case
// ("SUM", "PRD", "AVG", "MIN", "MAX") over the operand fields in order.
struct Berechnung {
    QString art;
    QStringList felder;

    bool operator==(const Berechnung&) const = default;
    // {"art": …, "felder": […]}
    nlohmann::ordered_json toJson() const;
};

// The look of a field's box as the file's own appearance draws it:
// background and border colour (ARGB; none where nothing is drawn) and the
// border's width in points.
struct FeldAussehen {
    std::optional<quint32> hintergrund{};
    std::optional<quint32> rand{};
    double randbreite = 0;

    bool operator==(const FeldAussehen&) const = default;
};

struct FormFeld;
using FormFeldZeiger = std::shared_ptr<const FormFeld>;

// The fields a copy may replace; a field left empty keeps its old value.
struct FormFeldKopie {
    std::optional<QString> name{};
    std::optional<QString> wert{};
    std::optional<QString> exportwert{};
    std::optional<QStringList> optionen{};
    std::optional<bool> mehrzeilig{};
    std::optional<bool> pflicht{};
    // A calculation can only be removed through ohneBerechnung: an empty
    // berechnung here means "keep".
    std::optional<Berechnung> berechnung{};
    bool ohneBerechnung = false;
    std::optional<QString> beschriftung{};
    std::optional<QString> aktion{};
    // The limit found for the field after it was read (one inherited from
    // a field above its widget).
    std::optional<int> maxLaenge{};
};

// One interactive form field (one widget annotation of a field). Build it
// with every field given, e.g.
//   std::make_shared<const FormFeld>(FormFeld{.name = "Betrag", .typ = FeldTyp::text, …})
struct FormFeld {
    // Push button: its caption; barcode field: the name of its CodeArt.
    const QString beschriftung{};
    // Push button: "zuruecksetzen", "drucken", "url:" + address or empty;
    // barcode field: its fixed content (empty = none).
    const QString aktion{};
    // The full field name; all radio buttons of one group share it.
    const QString name{};
    const FeldTyp typ = FeldTyp::text;
    // The annotation rectangle in page space.
    const PdfRechteck rechteck{};
    // Check box: the export value when on, "Off" when off; radio button: the
    // value of its group; image field: the image value text.
    const QString wert{};
    // The value at load; empty for a field created in the editor.
    const QString ausgangswert{};
    // Check box and radio button: the on-value of this button.
    const QString exportwert = QStringLiteral("Ja");
    // Menu and list: the choices; barcode field: its source field names.
    const QStringList optionen{};
    const bool mehrzeilig = false;
    const bool pflicht = false;
    const std::optional<Berechnung> berechnung{};
    const bool nurLesen = false;
    // Created in this application rather than read from the file.
    const bool neuAngelegt = false;
    // Points; 0 (or less) means automatic.
    const double schriftgroesse = 0;
    // Fields read from the file: their box as the file draws it, so that
    // a field whose value changed keeps its background and border on
    // screen. Empty for fields made here.
    const FeldAussehen aussehen{};
    // Text field: the most characters its value may hold (/MaxLen); 0 means
    // no limit.
    const int maxLaenge = 0;

    // No value equality: compare the pointers.
    bool operator==(const FormFeld&) const = delete;

    // A new field with the given fields replaced. typ, rechteck,
    // ausgangswert, nurLesen, neuAngelegt, schriftgroesse and aussehen
    // always stay.
    FormFeldZeiger kopie(const FormFeldKopie& aenderung) const;

    // New in this application, or its value differs from the value at load.
    bool geaendert() const;
    // Check box or radio button whose value is its export value.
    bool an() const;
    // Required and blank (after trimming) or "Off".
    bool pflichtLeer() const;

    // name, typ, rechteck [links, unten, rechts, oben], wert, exportwert,
    // optionen, mehrzeilig, pflicht, berechnung (or null), schriftgroesse,
    // beschriftung, aktion. There is no reader of this form.
    nlohmann::ordered_json toJson() const;
};

// What the marker of a barcode field says: the code kind, the fields whose
// values the code shows, and the fixed content (empty: none).
struct BarcodeMarke {
    QString art;
    QStringList felder;
    QString inhalt;
};

// A JPEG picture with its width and height in pixels: the image stored in
// an image field's value, or a picture prepared for a field or background.
struct JpegBild {
    int breite = 0;
    int hoehe = 0;
    QByteArray jpeg;
};

namespace formular {

// The value of a check box or radio button that is off.
inline const QString aus = QStringLiteral("Off");

// The name the JSON form stores ("text", "kontrollkaestchen", …).
QString feldTypName(FeldTyp typ);
// The translated display label ("Textfeld", "Kontrollkästchen", …).
QString anzeigeName(FeldTyp typ);
// The translated base of a new field's name ("Textfeld", "Optionsgruppe",
// …, "Feld" for unbekannt); also the type's short label in the tool bar.
QString feldGrundname(FeldTyp typ);
// (width, height) in points of a new field of that type.
std::pair<double, double> vorgabeGroesse(FeldTyp typ);
// The tapped point when a rectangle comes from a tap with the signature
// field tool (a rectangle of the signature field's default size): its upper
// left corner. None for a drawn frame.
std::optional<PdfPunkt> tippPunkt(const PdfRechteck& rechteck);

// "qr", "dataMatrix", "code128".
QString codeArtName(CodeArt art);
// The kind of a stored name; any other name reads as qr.
CodeArt codeArtAusName(const QString& name);

// A field as the editor creates it: new, with an empty value at load, "Off"
// for check boxes and radio buttons, the choices "Option 1" and "Option 2"
// (translated) for menus and lists.
FormFeldZeiger neuesFeld(FeldTyp typ, const QString& name, const PdfRechteck& rechteck,
                         const QString& exportwert = QStringLiteral("Ja"));

// The value as the field can hold it: a text longer than the field's
// maxLaenge cut to that many characters (a surrogate pair is never split),
// any other value as it is.
QString wertBegrenzt(const FormFeld& feld, const QString& wert);

// The stem followed by the smallest positive number that gives a name not
// in `belegt` (exact, case-sensitive comparison).
QString freierFeldname(const QString& stamm, const QStringList& belegt);

// Reads a barcode marker (lines joined by line feeds): the first line
// trimmed is the code kind ("qr" when empty); each further non-blank line
// names a source field, except one beginning "#inhalt:", whose rest is the
// Base64 text of the UTF-8 fixed content (decoded and trimmed; empty when it
// does not decode). Never fails.
BarcodeMarke barcodeMarkeLesen(const QString& text);
// The marker a barcode field carries in its PDF: the code kind (its
// beschriftung, "qr" when empty), one line per source field, and, when its
// fixed content is not blank, "#inhalt:" with the Base64 text of its UTF-8
// bytes; lines joined by line feeds. The inverse of barcodeMarkeLesen.
QString barcodeMarke(const FormFeld& feld);

// The text a barcode field encodes: its fixed content when that is not
// blank; otherwise the values of its source fields (every field when it
// names none) among `felder`, one per field name in the order first met,
// joined by tabs. Text, date, menu and list fields give their value; check
// boxes and radio buttons their export value when on, else the empty text,
// and within a group the button that is on wins.
QString barcodeInhalt(const QList<FormFeldZeiger>& felder, const FormFeld& feld);

// "jpeg:" width "x" height ":" Base64 of the JPEG; none for any other text
// and for Base64 that does not decode.
std::optional<JpegBild> bildfeldLesen(const QString& wert);

// The fields in tab order: by rows (top to bottom, left to right within a
// row) or, with `spalten`, by columns. The input list is not changed.
QList<FormFeldZeiger> tabFolge(const QList<FormFeldZeiger>& felder, bool spalten = false);

}  // namespace formular
}  // namespace velmor
