/*
 * Fills the table through which the editor reaches page operations, saving, dialogs, mail and
 * printing. The entries are mostly thin wrappers that hand their arguments on to a namespace
 * function, and some hold such a function directly. Where a result arrives later, many wrappers
 * add a continuation that captures the shared model, so the model lives until the work is done.
 * Automatic cropping is the one entry with steps of its own: it measures pages, waits for them
 * all, and then crops. The table is built once and then shared by its callers.
 */
#include "screens/editor/dienste.h"

#include "data/dokument/geometrie/geometrie_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/quell_dokument.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "widgets/druck_dialog.h"
#include "widgets/sammel_dialog.h"
#include "widgets/unterschrift_dialog.h"
#include "widgets/ton_dialog.h"
#include "widgets/praesentation.h"
#include "widgets/netzdruck_dialog.h"

#include <QCoreApplication>
#include <QMap>
#include <algorithm>

#include <QDesktopServices>

namespace velmor {

// Sets every entry of the struct. An entry added to the struct but not here stays empty, which the
// editor treats as an operation not offered yet.
PdfEditorDienste PdfEditorDienste::standard() {
    PdfEditorDienste d;
    d.speichern = [](std::shared_ptr<PdfBearbeitung> b) { return dokument_speichern::speichern(*b); };
    d.ansichtSchreiben = [](std::shared_ptr<PdfBearbeitung> b) {
        return dokument_speichern::ansichtSchreiben(*b);
    };
    // Turning, moving and deleting take the model by reference and return no future, so unlike the
    // asynchronous entries they have no continuation to keep it alive.
    d.drehen = [](PdfBearbeitung& b, const QSet<int>& seiten, bool imUhrzeigersinn, bool halb) {
        seiten_bearbeitung::drehen(b, seiten, imUhrzeigersinn, halb);
    };
    d.verschieben = [](PdfBearbeitung& b, int von, int nach) { seiten_bearbeitung::verschieben(b, von, nach); };
    d.loeschen = [](PdfBearbeitung& b, const QSet<int>& seiten) { seiten_bearbeitung::loeschen(b, seiten); };
    d.extrahieren = [](std::shared_ptr<PdfBearbeitung> b, const QSet<int>& seiten) {
        // The model stays alive until its pages are written.
        return seiten_bearbeitung::extrahieren(*b, seiten).then([b](QByteArray daten) { return daten; });
    };
    d.aufteilen = [](std::shared_ptr<PdfBearbeitung> b, const QSet<int>& seiten, int spalten, int zeilen,
                     bool inhaltEntfernen) {
        return geometrie_bearbeitung::seitenAufteilen(*b, seiten, spalten, zeilen, std::nullopt, std::nullopt,
                                                      inhaltEntfernen)
            .then([b] {});
    };
    // The continuation passes the number through unchanged; it exists for its capture of `b`,
    // which holds the model until the pages are rewritten.
    d.normalisieren = [](std::shared_ptr<PdfBearbeitung> b, double breite, double hoehe, bool lageBeibehalten) {
        return geometrie_bearbeitung::seitenNormalisieren(*b, breite, hoehe, lageBeibehalten).then([b](int zahl) {
            return zahl;
        });
    };
    d.inhalt = [](PdfBearbeitung& b) { return lesezeichen_bearbeitung::inhalt(b); };
    d.adresseOeffnen = [](const QUrl& adresse) { QDesktopServices::openUrl(adresse); };
    d.drucken = [](std::shared_ptr<AnsichtDokument> dokument, const DruckAuftrag& auftrag,
                   DruckFortschritt fortschritt, const QString& titel) {
        return Drucker::auftragDrucken(std::move(dokument), auftrag, std::move(fortschritt), titel);
    };
    d.druckDialog = &druck_dialog::druckDialog;
    d.praesentation = &PraesentationSeite::zeigen;
    d.zuschneiden = [](std::shared_ptr<PdfBearbeitung> b, const QSet<int>& seiten, bool automatisch,
                       const SeitenRand& rand) -> QFuture<int> {
        // With fixed margins the same `rand` goes to all chosen pages and nothing is measured. The
        // automatic path below ignores `rand`.
        if (!automatisch)
            return geometrie_bearbeitung::zuschneiden(*b, seiten, std::nullopt, rand).then([b](int n) { return n; });
        // Every page's content box is looked for first (the engine thread
        // takes them one after the other); the crop is one step.
        QList<int> indizes;
        // Runs parallel to `indizes` and `rahmen`: position i in all three means the same page. A
        // QSet has no fixed order, so the position says nothing about the page number.
        QList<QuellSeitePtr> quellen;
        QList<QFuture<std::optional<PdfRechteck>>> rahmen;
        for (int i : seiten) {
            // Indices outside the document are skipped in all three lists alike. In a document of
            // 5 pages the choice {2, 7} leaves one entry each, for page 2.
            if (i < 0 || i >= b->seitenzahl())
                continue;
            indizes << i;
            quellen << b->eintraege()[i]->seite;
            rahmen << seiten_werkzeuge::inhaltsRahmen(*quellen.last());
        }
        if (rahmen.isEmpty())
            return QtFuture::makeReadyFuture(0);
        // Continues once the last box is known, in the thread of the application object rather
        // than in whichever thread finished measuring. The model is read and cropped there.
        return QtFuture::whenAll(rahmen.begin(), rahmen.end())
            .then(QCoreApplication::instance(),
                  [b, indizes, quellen](const QList<QFuture<std::optional<PdfRechteck>>>& fertig) -> QFuture<int> {
                      QMap<int, PdfRechteck> boxen;
                      for (qsizetype i = 0; i < fertig.size(); ++i) {
                          // result() throws again what a failed measurement threw, so one failure
                          // ends the whole operation before any page is cropped. A page without a
                          // box is merely left out.
                          const std::optional<PdfRechteck> box = fertig[i].result();
                          // The page must still be the one measured.
                          if (box && indizes[i] < b->seitenzahl() && b->eintraege()[indizes[i]]->seite == quellen[i])
                              boxen.insert(indizes[i], *box);
                      }
                      // No page has a usable box, so the answer is 0 and the crop is not called at
                      // all.
                      if (boxen.isEmpty())
                          return QtFuture::makeReadyFuture(0);
                      // The set is taken from the keys of the map, so each page handed to the crop
                      // has its box. If pages 1 and 4 were measured and 4 is blank, only 1 is
                      // passed.
                      const QList<int> mitBox = boxen.keys();
                      return geometrie_bearbeitung::zuschneiden(*b, QSet<int>(mitBox.cbegin(), mitBox.cend()), boxen)
                          .then([b](int n) { return n; });
                  })
            .unwrap();
    };
    d.groesseAendern = [](std::shared_ptr<PdfBearbeitung> b, const QSet<int>& seiten, double breite, double hoehe,
                          bool skalieren, double ausrichtungX, double ausrichtungY) {
        return geometrie_bearbeitung::groesseAendern(*b, seiten, breite, hoehe, skalieren, ausrichtungX, ausrichtungY)
            .then([b] {});
    };
    d.formularErkennen = [](std::shared_ptr<PdfBearbeitung> b, int seite) -> QFuture<ErkannteFelder> {
        // An index out of range, or an entry without a source page, gives an empty result instead
        // of an error.
        if (seite < 0 || seite >= b->seitenzahl() || !b->eintraege()[seite]->seite)
            return QtFuture::makeReadyFuture(ErkannteFelder{});
        // The page of the engine document the entry shows; the model stays
        // alive until it is read.
        const QuellSeitePtr& quelle = b->eintraege()[seite]->seite;
        // The source page counts from 1 and the engine from 0, so `nummer()` 3 is passed as 2.
        // This is the number in the source document, which can differ from `seite` once pages have
        // been moved.
        return anmerkungen_schreiben::formularErkennen({quelle->dokument()->handle(), quelle->nummer() - 1})
            .then([b](ErkannteFelder felder) { return felder; });
    };
    d.mailSenden = [](const QList<MailAnhang>& anhaenge, const QString& betreff) {
        return mail_senden::dateienPerMailSenden(anhaenge, betreff);
    };
    d.unterschriftWaehlen = [](QWidget* kontext) {
        // The store is read anew on every choice: another window may have
        // added or deleted a signature meanwhile.
        return unterschrift_dialog::unterschriftWaehlen(kontext, UnterschriftenSpeicher());
    };
    d.sammelUnterschriftStarten = &sammel_dialog::sammelUnterschriftStarten;
    d.tonAufnehmen = &ton_dialog::tonAufnehmen;
    d.netzDruckDialog = [](QWidget* kontext, int seite, int anzahl) {
        // The dialog gets the search as a function and starts it itself; printers come back
        // through `gefunden`, and `fertig` marks the end.
        const netzdruck_dialog::DruckerSuche suche = [](std::function<void(const NetzDrucker&)> gefunden,
                                                        std::function<void()> fertig) {
            return netzgeraete::druckerImNetzSuchen(std::move(gefunden), std::move(fertig));
        };
        return netzdruck_dialog::netzDruckDialog(kontext, seite, anzahl, suche);
    };
    return d;
}

PdfEditorDienste& pdfEditorDienste() {
    // Built on the first call; later calls return the same object, so a replaced entry holds for
    // all callers until it is put back.
    static PdfEditorDienste d = PdfEditorDienste::standard();
    return d;
}

}  // namespace velmor
