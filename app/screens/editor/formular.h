#pragma once
// Form commands: recognising fields (on request, and once per editor on
// opening, with its undo), the tab order, resetting, field values out and in
// as XFDF and by mail, one filled copy per CSV row, the order of
// calculations, and what tapping or drawing a field leads to: filling by
// type, a push button's action, a signature over a signature field, new
// fields with their names, or the rectangle a pending place request waits
// for. It owns whether the automatic recognition has run, the page list it
// produced, and the pending place request.

#include "screens/editor/kontext.h"

#include <QPair>
#include <QPromise>
#include <QStringList>

namespace velmor {

// What the recognition found: the new fields by page index (pages without
// results have no entry), and the pages (0-based, ascending) that held too
// much for the recognition to evaluate.
struct GefundeneFelder {
    QMap<int, QList<FormFeldZeiger>> felder;
    QList<int> zuUmfangreich;
};

class EditorFormular : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // The form actions of the main menu and the tool bar's form bar.
    QFuture<void> _formularAktion(FormularAktion aktion);
    // New fields from the form-like areas of the pages in order (only the
    // first `maxSeiten` when given), named apart from every existing field
    // and from each other (" 1", " 2", … after a taken name).
    QFuture<GefundeneFelder> _felderSuchen(std::optional<int> maxSeiten = std::nullopt);
    // Mails the field values as an XFDF attachment.
    zukunft::Ablauf<void> _formularPerMail();
    // Once per editor, when the setting asks for it: recognises the first
    // 30 pages of a document without fields and unchanged, and on a clear
    // signal adds the fields without marking the document unsaved, offering
    // to take them back.
    QFuture<void> _formularAutomatischErkennen();
    // Takes the recognised fields back, only while the page list is still
    // the one the recognition produced.
    void _erkennungRueckgaengig();
    // Asks before every field that is not read-only is emptied (one step).
    QFuture<void> _zuruecksetzenFragen(const QString& text);
    // The order in which calculated fields are computed, through a dialog.
    QFuture<void> _rechenfolge();
    // The values of all fields by name, page by page (a later field of a
    // name gives the value, the first gives the place).
    QList<QPair<QString, QString>> _feldWerte() const;
    bool formularAutomatischVersucht() const { return _formularAutomatischVersucht; }
    // The field values as an XFDF file, offered for saving.
    zukunft::Ablauf<void> _werteExportieren();

    // What tapping a field leads to, once the page overlay hands taps over.
    // Each changes the field on page `seite` as one undoable step.
    // An image field: a picture file chosen, prepared on a worker, stored
    // as the field's value.
    QFuture<void> _bildfeldWaehlen(int seite, const FormFeldZeiger& feld);
    // A barcode field: kind, content and sources through the barcode dialog.
    QFuture<void> _barcodeFeldBearbeiten(int seite, const FormFeldZeiger& feld);
    // A text, date, menu or list field: the value prompt (a menu or list
    // drops down at the field on page `seite`); a changed value is set on
    // every field of that name.
    QFuture<void> _feldWertBearbeiten(int seite, const FormFeldZeiger& feld);
    // A typed value into the model, held to the field's maximum length; the
    // user is told when the value was cut.
    void _getipptenWertSetzen(const FormFeldZeiger& feld, const QString& wert);
    // A field created in the app, while the field tool is active: its
    // properties dialog (change or delete).
    QFuture<void> _feldEigenschaftenBearbeiten(int seite, const FormFeldZeiger& feld);

    // ---- tapping and creating fields on the page ----

    // A tap on a field of page `seite`: in the field tool a field created
    // here opens its properties; otherwise by type (toggle, select, value
    // prompt, code, picture, signature, button action).
    QFuture<void> _feldAntippen(int seite, const FormFeldZeiger& feld);
    // The button's action: reset the form, print, or open an http(s)
    // address after asking. A button never runs a script.
    QFuture<void> _schaltflaecheAusfuehren(const FormFeldZeiger& feld);
    // A chosen signature over the signature field, as an own annotation.
    QFuture<void> _feldUnterschreiben(int seite, const FormFeldZeiger& feld);
    // A field of type `typ` drawn or tapped with a field tool: completes a
    // pending place request for signatures, else names a new field and
    // shows it in the properties dialog before adding it.
    QFuture<void> _feldAnlegen(int seite, FeldTyp typ, const PdfRechteck& rechteck);
    // The group name of the last radio button created here on the page.
    std::optional<QString> _letzteGruppe(int seite) const;
    // Lets the user mark a rectangle with the signature field tool: the
    // next signature field drawn completes the request with its page and
    // rectangle instead of creating a field. An older request completes
    // with none.
    // `hinweis` is the message while waiting (a default when empty). Escape
    // or another tool completes the request with none.
    QFuture<std::optional<std::pair<int, PdfRechteck>>> _signaturPlatzAufziehen(const QString& hinweis = {});
    // The tapped point when a place request's rectangle comes from a tap
    // (the default 180 × 40 pt signature size): its upper left corner.
    // None for a drawn frame.
    static std::optional<PdfPunkt> _tippPunkt(const PdfRechteck& rechteck);
private:
    // The automatic form recognition has run in this editor.
    bool _formularAutomatischVersucht = false;
    // The page list the automatic recognition produced (identity only).
    std::weak_ptr<const void> _erkannteListe;
    // The pending place request: completed once, by the next signature
    // field drawn.
    std::shared_ptr<QPromise<std::optional<std::pair<int, PdfRechteck>>>> _platzAnfrage;
};

}  // namespace velmor
