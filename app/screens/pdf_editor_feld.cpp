// What a tap or a drawn frame on a form field does in the editor: filling
// by type, a push button's action, a signature over a signature field, and
// new fields with their names, or the rectangle a pending place request
// waits for.

#include "screens/pdf_editor.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "l10n/sprache.h"
#include "plattform/zukunft_ablauf.h"
#include "screens/editor/dienste.h"
#include "widgets/formular_dialoge.h"
#include "widgets/frage_dialog.h"

#include <QUrl>
#include <cmath>

namespace velmor {

// Decides by tool, write protection and type, in that order. As the field tool is checked first, a
// field made here can still be edited there when it is read-only.
QFuture<void> PdfEditor::_feldAntippen(int seite, const FormFeldZeiger& feld) {
    if (!feld)
        return zukunft::fertig();
    // Only fields made here can be edited; a field read from the file is
    // filled even in the field tool.
    if (_steuerung->modus == Modus::feldAnlegen && feld->neuAngelegt)
        return _feldEigenschaftenBearbeiten(seite, feld);
    if (feld->nurLesen) {
        _meldung(sprache::tr("Dieses Feld ist schreibgeschützt"));
        return zukunft::fertig();
    }
    switch (feld->typ) {
    case FeldTyp::barcode:
        return _barcodeFeldBearbeiten(seite, feld);
    case FeldTyp::kontrollkaestchen:
        // Toggles: a ticked box gets the off value, an unticked one its own export value.
        return _aendern([&] { _b().feldWerteSetzen({{feld->name, feld->an() ? formular::aus : feld->exportwert}}); });
    // Tapping a button that is already on sets the same value again, so unlike a checkbox it
    // cannot be switched off by a tap.
    case FeldTyp::optionsfeld:
        // The buttons of a group share the name: the others go off.
        return _aendern([&] { _b().feldWerteSetzen({{feld->name, feld->exportwert}}); });
    case FeldTyp::unterschrift:
        return _feldUnterschreiben(seite, feld);
    case FeldTyp::bild:
        return _bildfeldWaehlen(seite, feld);
    case FeldTyp::schaltflaeche:
        if (!feld->aktion.isEmpty())
            return _schaltflaecheAusfuehren(feld);
        // A push button without an action ends in the same message as an unknown type.
        [[fallthrough]];
    case FeldTyp::unbekannt:
        _meldung(sprache::tr("Schaltflächen führen Aktionen aus, die Velmor nicht startet"));
        return zukunft::fertig();
    case FeldTyp::text:
    case FeldTyp::datum:
    case FeldTyp::menue:
    case FeldTyp::liste:
        return _feldWertBearbeiten(seite, feld);
    }
    return zukunft::fertig();
}

// Runs the action text of a push button: reset, print or a web address after "url:". Other texts
// do nothing.
QFuture<void> PdfEditor::_schaltflaecheAusfuehren(const FormFeldZeiger& feld) {
    QPointer<PdfEditor> selbst(this);
    const QString aktion = feld->aktion;
    if (aktion == QStringLiteral("zuruecksetzen"))
        return _zuruecksetzenFragen(sprache::tr("Alle Eingaben werden geleert."));
    if (aktion == QStringLiteral("drucken"))
        return _drucken();
    if (!aktion.startsWith(QStringLiteral("url:")))
        return zukunft::fertig();
    // Skips the four characters of "url:". Strict parsing makes a malformed address invalid
    // instead of repairing it.
    const QUrl adresse(aktion.mid(4).trimmed(), QUrl::StrictMode);
    const QString schema = adresse.scheme().toLower();
    // Only http and https with a host pass, so a file path or a mail address from the document is
    // refused before the question appears.
    if (!adresse.isValid() || adresse.host().isEmpty() ||
        (schema != QStringLiteral("http") && schema != QStringLiteral("https"))) {
        _meldung(sprache::tr("Ungültige Adresse"));
        return zukunft::fertig();
    }
    return frage_dialog::fragen(this, {.titel = sprache::tr("Webseite öffnen?"),
                                       .text = adresse.toString(),
                                       .bestaetigen = sprache::tr("Öffnen"),
                                       .schluessel = QStringLiteral("webseite_ok"),
                                       .name = QStringLiteral("webseite_dialog")})
        .then(this, [selbst, adresse](bool ja) {
            // Looked up after the answer, so the service in force at that time is used; without
            // one a yes has no effect.
            const auto& oeffnen = pdfEditorDienste().adresseOeffnen;
            if (selbst && ja && oeffnen)
                oeffnen(adresse);
        });
}

QFuture<void> PdfEditor::_drucken() {
    const auto& drucken = pdfEditorDienste().drucken;
    if (!_verfuegbar(bool(drucken), sprache::tr("Das Drucken ist noch nicht verfügbar")))
        return zukunft::fertig();
    // Hands over the model itself, not written bytes.
    return drucken(_bearbeitung);
}

// Lets the user choose a signature and lays it over the field as an annotation, centred and as
// large as fits with its proportions kept. An image becomes a picture; drawn strokes get a line
// width that grows with the box, 1.5 at a width of 150, but never below 0.6.
QFuture<void> PdfEditor::_feldUnterschreiben(int seite, const FormFeldZeiger& feld) {
    const auto& waehlen = pdfEditorDienste().unterschriftWaehlen;
    if (!_angeboten(bool(waehlen), sprache::tr("Unterschrift")))
        return zukunft::fertig();
    QPointer<PdfEditor> selbst(this);
    return waehlen(this).then(this, [selbst, seite, feld](std::optional<Unterschrift> u) {
        // Checked after the choice, since pages may have been removed while the dialog was open.
        if (!selbst || !u || seite < 0 || seite >= selbst->_b().seitenzahl())
            return;
        // The remainder of a negative number is negative in C++, so 4 is added: -1 quarter turns
        // become 3.
        const int r = ((selbst->_b().eintraege()[seite]->seite->drehung() % 4) + 4) % 4;
        const PdfRechteck& f = feld->rechteck;
        // On a page turned by a quarter, the field's height is what the reader sees as its width,
        // so the two sides swap.
        const bool quer = r % 2 == 1;
        double w = 0.95 * (quer ? f.oben - f.unten : f.rechts - f.links);
        double h = 0.95 * (quer ? f.rechts - f.links : f.oben - f.unten);
        const double v = u->verhaeltnis > 0 ? u->verhaeltnis : 1;
        // Fits the box into 95 percent of the field. For a field of 200 by 50 the limits are 190
        // and 47.5: a ratio of 2 would need a height of 95, so the width drops to 95; a ratio of
        // 10 keeps 190 and gets a height of 19.
        if (w / v > h)
            w = v * h;
        else
            h = w / v;
        const PdfPunkt mitte{(f.links + f.rechts) / 2, (f.unten + f.oben) / 2};
        const QList<PdfPunkt> box = Anmerkung::rahmenUm(mitte, r, w, h);
        AnmerkungPtr a;
        if (const BildDatenPtr bild = u->bild())
            a = Anmerkung::neu({.art = AnmerkungsArt::bild,
                                .punkte = box,
                                .drehung = r,
                                .bild = bild,
                                .farbe = 0xFFD32F2F,
                                .breite = 2});
        else
            a = Anmerkung::neu({.art = AnmerkungsArt::unterschrift,
                                .punkte = box,
                                .striche = u->striche,
                                .drehung = r,
                                .farbe = 0xFF12304A,
                                .breite = std::max(0.6, w * 1.5 / 150)});
        // The field keeps its value: the signature lies over it.
        selbst->_aendern([&] { selbst->_b().anmerkungHinzufuegen(seite, a); });
    });
}

// Searches backwards for the last radio button made here. Groups read from the file are passed
// over, so a new button does not join them by itself.
std::optional<QString> PdfEditor::_letzteGruppe(int seite) const {
    if (seite < 0 || seite >= _b().seitenzahl())
        return std::nullopt;
    const QList<FormFeldZeiger>& felder = _b().eintraege()[seite]->felder;
    for (auto it = felder.crbegin(); it != felder.crend(); ++it)
        if ((*it)->typ == FeldTyp::optionsfeld && (*it)->neuAngelegt)
            return (*it)->name;
    return std::nullopt;
}

// Starts the wait for a signature frame. The future yields page and rectangle from _feldAnlegen,
// or nothing if the tool changes or a newer request takes over.
QFuture<std::optional<std::pair<int, PdfRechteck>>> PdfEditor::_signaturPlatzAufziehen(const QString& hinweis) {
    using Anfrage = QPromise<std::optional<std::pair<int, PdfRechteck>>>;
    if (_modus == EditorModus::seiten)
        kontext()._zurLeseansicht();
    // Only one request can be pending. The older one is detached first and then answered with
    // nothing, so its caller does not wait on.
    if (auto alt = std::exchange(_platzAnfrage, nullptr)) {
        alt->addResult(std::nullopt);
        alt->finish();
    }
    auto anfrage = std::make_shared<Anfrage>();
    anfrage->start();
    _platzAnfrage = anfrage;
    QFuture<std::optional<std::pair<int, PdfRechteck>>> ergebnis = anfrage->future();
    // Sets the field type with the mode: setting the mode alone clears it.
    _steuerung->rahmenAufziehen();
    // Escape or any other tool ends the wait: the caller learns of it
    // instead of waiting for a frame that will not come.
    auto verbindung = std::make_shared<QMetaObject::Connection>();
    *verbindung = connect(_steuerung.get(), &AnmerkungsSteuerung::geaendert, this, [this, anfrage, verbindung] {
        // Changes that keep the signature tool, such as another colour, do not end the wait.
        if (_steuerung->modus == Modus::feldAnlegen && _steuerung->feldTyp == FeldTyp::unterschrift)
            return;
        disconnect(*verbindung);
        // By now a newer request may be pending, and that one must stay.
        if (_platzAnfrage == anfrage)
            _platzAnfrage.reset();
        // After a drawn frame the request is already answered; a second result would be wrong.
        if (!anfrage->future().isFinished()) {
            anfrage->addResult(std::nullopt);
            anfrage->finish();
        }
    });
    _meldung(hinweis.isEmpty()
                 ? sprache::tr("Signaturplatz auf der Seite aufziehen oder antippen (Esc oder anderes Werkzeug bricht ab)")
                 : hinweis);
    return ergebnis;
}

std::optional<PdfPunkt> PdfEditor::_tippPunkt(const PdfRechteck& rechteck) { return formular::tippPunkt(rechteck); }

QFuture<void> PdfEditor::_feldAnlegen(int seite, FeldTyp typ, const PdfRechteck& rechteck) {
    // While a place is awaited, a signature frame answers the request and creates no field.
    if (_platzAnfrage && typ == FeldTyp::unterschrift) {
        // Cleared before it completes, so that whatever the completion
        // starts (and the tool change after it) finds no pending request.
        auto anfrage = std::exchange(_platzAnfrage, nullptr);
        anfrage->addResult(std::make_optional(std::make_pair(seite, rechteck)));
        anfrage->finish();
        _steuerung->modusSetzen(Modus::hand);
        return zukunft::fertig();
    }
    if (seite < 0 || seite >= _b().seitenzahl())
        return zukunft::fertig();
    QStringList namen;
    // Collected over the whole document, because fields are addressed by name and an equal name
    // would tie two of them together.
    for (const SeitenFeld& sf : _b().alleFelder())
        namen.append(sf.feld->name);
    QString name;
    QString exportwert = sprache::tr("Ja");
    if (typ == FeldTyp::optionsfeld) {
        // A new radio button joins the group last made on this page.
        name = _letzteGruppe(seite).value_or(formular::freierFeldname(sprache::tr("Optionsgruppe"), namen));
        // The export values of the group, again from all pages. Each button needs its own, as the
        // group's value tells which one is on.
        QStringList exporte;
        for (const SeitenFeld& sf : _b().alleFelder())
            if (sf.feld->name == name)
                exporte.append(sf.feld->exportwert);
        exportwert = formular::freierFeldname(sprache::tr("Option"), exporte);
    } else {
        name = formular::freierFeldname(formular_dialoge::feldGrundname(typ), namen);
    }
    // Only a draft for the dialog; the model gets a field after confirmation, and cancelling or
    // deleting there leaves it unchanged.
    const FormFeldZeiger neu = formular::neuesFeld(typ, name, rechteck, exportwert);
    QPointer<PdfEditor> selbst(this);
    return formular_dialoge::feldEigenschaften(this, neu, namen, true)
        .then(this, [selbst, seite](std::optional<FeldEigenschaftenErgebnis> ergebnis) {
            if (selbst && ergebnis && ergebnis->feld && !ergebnis->loeschen)
                selbst->_aendern([&] { selbst->_b().feldHinzufuegen(seite, ergebnis->feld); });
        });
}

}  // namespace velmor
