/*
 * Sends the edited document to a network printer in two stages. The command first checks the busy
 * state, the dialog service and the print permission, then lets the user choose printer and pages.
 * It hands the job to the busy step, where a coroutine writes a copy, opens it, prints it and
 * reports to the message bar. A shared run object carries the IPP client and the opened copy
 * between the two, and each wait is followed by a check that the editor still exists.
 */
#include "screens/editor/netzdruck.h"

#include "screens/editor/dienste.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/drucken/netz_drucken.h"
#include "kern/fehler.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"

#include <QPointer>

namespace velmor {

namespace {

// What one run holds, closed when the last holder lets go, whatever path
// that was.
struct Lauf {
    IppKlient klient;
    // Null until the copy has been opened, so a run that fails while writing has only the client
    // to close.
    std::shared_ptr<AnsichtDokument> kopie;
    void schliessen() {
        klient.schliessen();
        if (kopie)
            kopie->schliessen();
    }
    // On the normal path this closes a second time after the explicit call in senden; it is what
    // covers an exception or an early return.
    ~Lauf() { schliessen(); }
};

// The parameters are taken by value so that they live in the coroutine's frame across the waits.
// The raw k may be used only while selbst is set.
zukunft::Ablauf<void> senden(EditorKontext* k, QPointer<QWidget> selbst, std::shared_ptr<Lauf> lauf,
                             std::shared_ptr<PdfBearbeitung> b, NetzDruckAuftrag auftrag, QString name) {
    // Every failure, from writing the copy to the printer's refusal, is
    // told as a failed print rather than the busy step's generic error.
    try {
        const QFuture<SpeicherErgebnis> geschrieben = dokument_speichern::speichern(*b, true, false);
        const SpeicherErgebnis e = co_await zukunft::warten(geschrieben);
        const QFuture<std::shared_ptr<AnsichtDokument>> geoeffnet =
            AnsichtDokument::oeffnen(e.pdf, AnsichtDokument::temporaererName(QStringLiteral("netzdruck")));
        lauf->kopie = co_await zukunft::warten(geoeffnet);
        if (!selbst) {
            lauf->schliessen();
            co_return;
        }
        k->_meldung(sprache::tr("Sende an „{0}“ …", {auftrag.drucker.name}));
        const NetzDruckFortschritt fortschritt = [k, selbst](int seite, int anzahl) {
            // A single PDF job reports (1, 1) and needs no progress.
            if (selbst && anzahl > 1)
                k->_meldung(sprache::tr("Drucke Seite {0} von {1} …", {seite, anzahl}));
        };
        const QFuture<int> gedruckt =
            netz_drucken::netzDrucken(lauf->klient, auftrag, lauf->kopie, fortschritt, e.pdf, name);
        const int seiten = co_await zukunft::warten(gedruckt);
        if (selbst)
            k->_meldung(sprache::trn("{0} Seite an „{1}“ gegeben|{0} Seiten an „{1}“ gegeben", seiten, {seiten, auftrag.drucker.name}));
    } catch (...) {
        if (selbst)
            k->_meldung(sprache::tr("Drucken nicht möglich: {0}", {k->fehlerText(std::current_exception())}));
    }
    // Closed as soon as the job has ended, not whenever the last holder of
    // the run lets go.
    lauf->schliessen();
}

}  // namespace

zukunft::Ablauf<void> EditorNetzdruck::_netzDrucken() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    if (_k.beschaeftigt())
        co_return;
    const auto dialog = pdfEditorDienste().netzDruckDialog;
    if (!_k._verfuegbar(bool(dialog), sprache::tr("Das Drucken ist noch nicht verfügbar")))
        co_return;
    // Asked before the dialog opens, so nobody picks a printer for a document that may not be
    // printed.
    if (!_k._b().daten().rechte.drucken) {
        _k._meldung(sprache::tr("Die Berechtigungen dieses PDFs erlauben kein Drucken"));
        co_return;
    }
    if (!selbst || _k.endet())
        co_return;
    const QFuture<std::optional<NetzDruckAuftrag>> gewaehlt =
        dialog(_k.dialogEltern(), _k._seitenIndex(), int(seiten_bearbeitung::seiten(_k._b()).size()));
    const std::optional<NetzDruckAuftrag> auftrag = co_await zukunft::warten(gewaehlt);
    if (!auftrag || !selbst || _k.endet())
        co_return;

    EditorKontext* k = &_k;
    auto lauf = std::make_shared<Lauf>();
    // The shared pointer keeps the edit model alive for the whole job, even if the editor closes
    // meanwhile.
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    const QString name = _k._b().name();
    const NetzDruckAuftrag job = *auftrag;
    const QFuture<bool> fertig = _k._ausfuehren(
        [k, selbst, lauf, b, job, name] { return QFuture<void>(senden(k, selbst, lauf, b, job, name)); });
    co_await zukunft::warten(fertig);
}

}  // namespace velmor
