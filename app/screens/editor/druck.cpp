/*
 * Prints the editor's document from an unprotected copy that is opened only for this job. One
 * coroutine prepares the copy, shows the print dialog on it and sends the job, with the dialog and
 * the printing taken from the service table. The window may close during each wait, so the code
 * checks for that before it goes on. The copy stays open until the coroutine ends.
 */
#include "screens/editor/druck.h"

#include "screens/editor/dienste.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"

#include <QPointer>

namespace velmor {

namespace {

// Writes the document without its protection and opens the bytes as a
// document of their own, named "druck:" and the time.
zukunft::Ablauf<void> kopieOeffnen(std::shared_ptr<PdfBearbeitung> b,
                                   std::shared_ptr<std::shared_ptr<AnsichtDokument>> ziel) {
    // `b` is a by-value parameter and so lives in the coroutine until the bytes are written.
    // `*ziel` is set only by the last step and stays null if an earlier one throws.
    const QFuture<SpeicherErgebnis> geschrieben = dokument_speichern::speichern(*b, true, false);
    const SpeicherErgebnis e = co_await zukunft::warten(geschrieben);
    const QString name = AnsichtDokument::temporaererName(QStringLiteral("druck"));
    const QFuture<std::shared_ptr<AnsichtDokument>> geoeffnet = AnsichtDokument::oeffnen(e.pdf, name);
    *ziel = co_await zukunft::warten(geoeffnet);
}

// Closes the copy when the last holder lets go, whatever path that was.
struct KopieSchliessen {
    // Points to the holder, not to the document, because the guard is created while the holder is
    // still empty and must see what is filled in later. Keep a single instance: each copy would
    // close the document in its own destructor.
    std::shared_ptr<std::shared_ptr<AnsichtDokument>> kopie;
    ~KopieSchliessen() {
        if (kopie && *kopie)
            (*kopie)->schliessen();
    }
};

}  // namespace

zukunft::Ablauf<void> EditorDruck::_drucken() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    if (_k.beschaeftigt())
        co_return;
    // Copies of the entries, so the job finishes with the functions it began with even if the
    // table changes while the dialog is open.
    const auto dialog = pdfEditorDienste().druckDialog;
    const auto drucken = pdfEditorDienste().drucken;
    if (!_k._verfuegbar(dialog && drucken, sprache::tr("Das Drucken ist noch nicht verfügbar")))
        co_return;
    if (!_k._b().daten().rechte.drucken) {
        _k._meldung(sprache::tr("Die Berechtigungen dieses PDFs erlauben kein Drucken"));
        co_return;
    }
    auto kopie = std::make_shared<std::shared_ptr<AnsichtDokument>>();
    const KopieSchliessen schliessen{kopie};
    const std::shared_ptr<PdfBearbeitung> b = _k.bearbeitung();
    const QFuture<bool> vorbereitet = _k._ausfuehren([b, kopie] { return QFuture<void>(kopieOeffnen(b, kopie)); });
    const bool bereit = co_await zukunft::warten(vorbereitet);
    // `selbst` is tested before `_k.endet()`, so the context is not asked once the widget is gone.
    if (!bereit || !*kopie || !selbst || _k.endet())
        co_return;

    const QFuture<std::optional<DruckAuftrag>> gewaehlt = dialog(_k.dialogEltern(), _k._seitenIndex(), *kopie);
    const std::optional<DruckAuftrag> auftrag = co_await zukunft::warten(gewaehlt);
    if (!auftrag || !selbst || _k.endet())
        co_return;

    // A plain pointer that keeps nothing alive; the callbacks use it only after checking `selbst`.
    EditorKontext* k = &_k;
    const QString titel = _k._b().name();
    const DruckFortschritt fortschritt = [k, selbst](int blatt, int anzahl) {
        if (selbst)
            k->_meldung(sprache::tr("Drucke Seite {0} von {1} …", {blatt, anzahl}));
    };
    const std::shared_ptr<AnsichtDokument> dokument = *kopie;
    const DruckAuftrag job = *auftrag;
    const QFuture<bool> gedruckt = _k._ausfuehren([k, selbst, drucken, dokument, job, fortschritt, titel] {
        // The continuation takes the future instead of the int, so it also runs when printing
        // failed and can catch the exception from result().
        return drucken(dokument, job, fortschritt, titel)
            .then(QtFuture::Launch::Sync,
                  [k, selbst, drucker = job.drucker](QFuture<int> f) {
                      int blaetter = 0;
                      try {
                          blaetter = f.result();
                      } catch (const DruckFehler& fehler) {
                          // The printer's refusal is told as such; any other
                          // failure is the busy step's "Fehler: {0}".
                          if (selbst)
                              k->_meldung(sprache::tr("Drucken nicht möglich: {0}", {fehler.text()}));
                          // Returning normally marks the failure as dealt with, so the busy step
                          // does not report it a second time.
                          return;
                      }
                      if (!selbst)
                          return;
                      // 0 sheets gives no message, 1 the singular and 5 the plural text.
                      if (blaetter == 1)
                          k->_meldung(sprache::tr("1 Blatt an „{0}“ gegeben", {drucker}));
                      else if (blaetter > 1)
                          k->_meldung(sprache::tr("{0} Blätter an „{1}“ gegeben", {blaetter, drucker}));
                  });
    });
    // Waiting here keeps `schliessen` in scope, so the copy is not closed while it is still being
    // printed.
    co_await zukunft::warten(gedruckt);
}

}  // namespace velmor
