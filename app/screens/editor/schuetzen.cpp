// Clean-up of hidden and personal data, and password protection.
#include "screens/editor/schuetzen.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/konformitaet/verschluesseln.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "widgets/frage_dialog.h"
#include "widgets/kennwort_dialog.h"
#include "widgets/zusatz_dialoge.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace velmor {

namespace {

// Runs inside the busy step, whose future yields only success or failure; the counts therefore
// travel back through the shared ergebnis. The model and the choice are held by value, so they
// last until the removal is done.
zukunft::Ablauf<void> bereinigenUndZeigen(std::shared_ptr<PdfBearbeitung> bearbeitung, BereinigenWahl wahl,
                                          std::shared_ptr<BereinigenErgebnis> ergebnis) {
    const QFuture<BereinigenErgebnis> f =
        schwaerzen_bearbeitung::bereinigen(*bearbeitung, wahl.kommentare, wahl.lesezeichen, wahl.anhaenge,
                                           wahl.metadaten, wahl.skripte);
    *ergebnis = co_await zukunft::warten(f);
}

}  // namespace

zukunft::Ablauf<void> EditorSchuetzen::_bereinigen() {
    if (!_k._aendernErlaubt())
        co_return;
    const QPointer<QWidget> selbst(_k.dialogEltern());
    // Held as a shared pointer across all waits, so the model stays valid even when the editor
    // goes away.
    auto bearbeitung = _k.bearbeitung();
    const QFuture<QList<LesezeichenPtr>> zeichenF = lesezeichen_bearbeitung::lesezeichen(*bearbeitung);
    const QList<LesezeichenPtr> zeichen = co_await zukunft::warten(zeichenF);
    if (!selbst || _k.endet())
        co_return;
    // Only attachments without a page enter the count shown in the dialog; those tied to a page
    // are left out of it.
    int anhaenge = 0;
    for (const AnhangPtr& a : bearbeitung->daten().anhaenge)
        if (!a->seite)
            ++anhaenge;
    const QFuture<std::optional<BereinigenWahl>> f = schuetzen_dialoge::bereinigenDialog(
        _k.dialogEltern(), anhaenge, schwaerzen_bearbeitung::entfernbareKommentare(*bearbeitung),
        static_cast<int>(zeichen.size()), static_cast<int>(bearbeitung->daten().metadaten.size()),
        int(bearbeitung->daten().skripte.size()));
    const std::optional<BereinigenWahl> wahl = co_await zukunft::warten(f);
    // The dialog can stay open for long, so the editor is checked again before the choice is acted
    // on.
    if (!selbst || _k.endet() || !wahl)
        co_return;
    auto ergebnis = std::make_shared<BereinigenErgebnis>();
    const BereinigenWahl w = *wahl;
    // Captures by copy, because the work goes on while this coroutine is suspended.
    const QFuture<bool> lauf = _k._ausfuehren([=]() -> QFuture<void> { return bereinigenUndZeigen(bearbeitung, w, ergebnis); });
    const bool ok = co_await zukunft::warten(lauf);
    // A failed run ends here, so no list of removed things is shown for it.
    if (!selbst || _k.endet() || !ok)
        co_return;
    // The model has already been changed by the run; the empty change step makes the editor follow
    // it.
    _k._aendern([] {});
    // Only kinds with a count above zero are named: 3 properties and 2 comments give "Entfernt: 3
    // Eigenschaften, 2 Kommentare. Wirksam beim Speichern."
    QStringList teile;
    if (ergebnis->metadaten > 0)
        teile << sprache::tr("{0} Eigenschaften", {ergebnis->metadaten});
    if (ergebnis->anhaenge > 0)
        teile << sprache::tr("{0} Anhänge", {ergebnis->anhaenge});
    if (ergebnis->skripte > 0)
        teile << sprache::tr("{0} Skripte", {ergebnis->skripte});
    if (ergebnis->kommentare > 0)
        teile << sprache::tr("{0} Kommentare", {ergebnis->kommentare});
    if (ergebnis->lesezeichen > 0)
        teile << sprache::tr("{0} Lesezeichen", {ergebnis->lesezeichen});
    _k._meldung(teile.isEmpty() ? sprache::tr("Nichts zu entfernen")
                                : sprache::tr("Entfernt: {0}. Wirksam beim Speichern.", {teile.join(QStringLiteral(", "))}));
}

zukunft::Ablauf<void> EditorSchuetzen::_kennwort() {
    // Asks for the full set of rights, not just the right to change: a single missing one is
    // enough to refuse, before the dialog opens.
    if (_k._b().daten().rechte != PdfRechte::alle()) {
        _k._meldung(sprache::tr("Die Berechtigungen dieses PDFs verbieten das Ändern des Schutzes (dafür das "
                                "Berechtigungs-Kennwort beim Öffnen eingeben)"));
        co_return;
    }
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<std::optional<SchutzWahl>> f =
        werkzeug_dialoge::kennwortDialog(_k.dialogEltern(), _k._b().daten().schutz);
    const std::optional<SchutzWahl> wahl = co_await zukunft::warten(f);
    if (!selbst || _k.endet() || !wahl)
        co_return;
    // A choice that carries no protection counts as removal too, so past this point a protection
    // to be set is known to exist.
    const bool entfernen = wahl->entfernen || !wahl->schutz;
    // Encrypting rewrites every byte a signature covers: said before, not
    // found out after the save.
    const QStringList signaturen = dokument_speichern::signaturNamen(_k._b());
    // Asked only when a protection is to be set and the document has signatures; removing one goes
    // ahead without this question. Declining leaves the model as it was.
    if (!entfernen && !signaturen.isEmpty()) {
        const QFuture<bool> frage = frage_dialog::fragen(
            _k.dialogEltern(),
            {.titel = sprache::tr("Signaturen werden ungültig"),
             .text = sprache::tr("Der Kennwortschutz verschlüsselt beim Speichern die ganze Datei. Dabei werden diese "
                                 "Signaturen ungültig: {0}. Trotzdem schützen?",
                                 {sprache::aufzaehlung(signaturen)}),
             .bestaetigen = sprache::tr("Trotzdem schützen"),
             .schluessel = QStringLiteral("kennwort_signaturen_ok"),
             .name = QStringLiteral("kennwort_signaturen_frage")});
        const bool weiter = co_await zukunft::warten(frage);
        if (!selbst || _k.endet() || !weiter)
            co_return;
    }
    // An empty optional clears the protection in the model; the file itself changes with the next
    // save.
    _k._zustand([&] { dokument_speichern::schutzSetzen(_k._b(), entfernen ? std::nullopt : wahl->schutz); });
    // The same choice keeps the file's own cipher; what the save writes is
    // named either way.
    const std::optional<KennwortSchutz>& jetzt = _k._b().daten().schutz;
    // Read back from the model after the change rather than from the dialog's choice, so the
    // message names the cipher the model now holds.
    _k._meldung(!jetzt ? sprache::tr("Kennwortschutz wird beim Speichern entfernt")
                       : sprache::tr("Kennwortschutz wird beim Speichern gesetzt ({0})",
                                     {verschluesselung::verfahrenName(*jetzt)}));
}

}  // namespace velmor
