/*
 * Runs saving, save as and leaving with unsaved changes as chains of futures, so the interface
 * stays usable while dialogs are open and bytes are written. Both save paths go through the
 * questions of _vorDemSpeichern, fetch the save service, and let it produce the bytes inside
 * _k._ausfuehren; a certification check follows, and then the file is written. A note of the
 * document's state taken before the write decides afterwards what counts as saved. The editor can
 * be closed at nearly any point, so the steps carry a QPointer to its widget and test it before
 * they touch the editor again. Leaving is driven by the navigator's refusal signal, which
 * _verlassenWache listens to.
 */
#include "screens/editor/speichern.h"

#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "kern/einstellungen.h"
#include "data/formular/formular.h"
#include "data/signieren/signaturen_finden.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "plattform/zukunft_vorab.h"
#include "screens/editor/dienste.h"
#include "widgets/datei_dialoge.h"
#include "widgets/frage_dialog.h"
#include "widgets/navigator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace velmor {

// The page list, the metadata and every change counter as they stood when
// the write began.
struct EditorSpeichern::SpeicherVermerk {
    PdfBearbeitung::Speicherstand stand;
};

namespace {

// A protected document says so, except after save as, which names only
// the file it chose.
QString gespeichertText(bool mitSchutz, const SpeicherErgebnis& e, const QString& name) {
    // Left-out content and characters without a font share one message: {"A"} and {"B"} for x.pdf
    // give "Gespeichert ohne A, B: x.pdf". It takes precedence over the password wording, so a
    // protected document with omissions reports only the omissions.
    if (const QStringList ohne = e.uebersprungen + e.ohneZeichen; !ohne.isEmpty())
        return sprache::tr("Gespeichert ohne {1}: {0}", {name, ohne.join(QStringLiteral(", "))});
    return mitSchutz ? sprache::tr("Gespeichert mit Kennwortschutz: {0}", {name})
                     : sprache::tr("Gespeichert: {0}", {name});
}

// The save service once the questions before a save are answered; none,
// after telling the user why, while another job runs (silence would look
// like a save) or when saving is not offered.
std::function<QFuture<SpeicherErgebnis>(std::shared_ptr<PdfBearbeitung>)> speicherDienst(EditorKontext& k) {
    // Tested here as well as before the questions of save as, because another job can start while
    // those dialogs are open.
    if (k.beschaeftigt()) {
        k._meldung(sprache::tr("Ein Vorgang läuft noch, es wurde nichts gespeichert"));
        return {};
    }
    auto schreiben = pdfEditorDienste().speichern;
    if (!schreiben)
        k._meldung(sprache::tr("Das Speichern ist noch nicht verfügbar"));
    // May be an empty function; callers test it and end their chain, since the user has been told
    // by then.
    return schreiben;
}

// The opened file's bytes, which an appending save extends.
QByteArray geoeffneteBytes(const PdfBearbeitung& b) {
    // The first source stands for the opened file. A document without sources, or whose first
    // source gives no raw bytes, yields an empty array instead of an error.
    return b.quellen().isEmpty() ? QByteArray() : b.quellen().first()->rohdaten().value_or(QByteArray());
}

// Whether an appending save may write its bytes: asked by the editor, or
// with nobody left to ask, only when they break no certification.
QFuture<bool> anhaengenErlaubt(EditorSpeichern* speichern, const QPointer<QWidget>& selbst,
                               const PdfBearbeitung& b, const SpeicherErgebnis& e) {
    // A file written anew raises no question here: the one about its signatures belongs to
    // _vorDemSpeichern, before the write.
    if (!e.angehaengt)
        return QtFuture::makeReadyFuture(true);
    // No dialog can be shown without the editor, so the comparison runs directly and a broken
    // certification means the bytes are not written. The pointer to the EditorSpeichern is not
    // used on this branch.
    if (!selbst)
        return QtFuture::makeReadyFuture(!signatur::zertifizierungGebrochen(e.pdf, geoeffneteBytes(b)));
    // With the editor still there, the same comparison runs on a worker thread and the user has
    // the last word.
    return speichern->_zertifizierungFragen(e.pdf);
}

}  // namespace

// Compares `neu` with the opened file on a worker thread and asks in the editor's thread only if a
// certification breaks. True means the bytes may be written. Signing uses it too, on the signed
// bytes before its save dialog.
QFuture<bool> EditorSpeichern::_zertifizierungFragen(const QByteArray& neu) {
    QWidget* editor = _k.dialogEltern();
    // An editor that is gone or closing cannot ask, and an unanswered question must not count as
    // consent.
    if (!editor || _k.endet())
        return QtFuture::makeReadyFuture(false);
    QPointer<QWidget> selbst(editor);
    // Fetched before the worker starts: the lambda gets its own byte arrays and does not reach
    // into the document, which the user may go on editing.
    const QByteArray vorher = geoeffneteBytes(_k._b());
    return QtConcurrent::run([neu, vorher] { return signatur::zertifizierungGebrochen(neu, vorher); })
        .then(editor,
              [selbst](std::optional<int> erlaubt) -> QFuture<bool> {
                  // No value means that no certification is broken, so the save goes on without a
                  // dialog.
                  if (!erlaubt)
                      return QtFuture::makeReadyFuture(true);
                  if (!selbst)
                      return QtFuture::makeReadyFuture(false);
                  QString text;
                  // The value is what the certification permits and picks the wording: 2 allows
                  // forms and signing, 3 also comments. Whatever else comes back falls to the
                  // strictest text.
                  switch (*erlaubt) {
                  case 2:
                      text = sprache::tr("Das Dokument ist zertifiziert und erlaubt danach nur Formulare ausfüllen und "
                                         "signieren. Diese Änderungen gehen darüber hinaus, die Zertifizierung gilt "
                                         "dann nicht mehr. Trotzdem speichern?");
                      break;
                  case 3:
                      text = sprache::tr("Das Dokument ist zertifiziert und erlaubt danach nur Formulare ausfüllen, "
                                         "kommentieren und signieren. Diese Änderungen gehen darüber hinaus, die "
                                         "Zertifizierung gilt dann nicht mehr. Trotzdem speichern?");
                      break;
                  default:
                      text = sprache::tr("Das Dokument ist zertifiziert und erlaubt danach keine Änderungen. Mit "
                                         "diesem Speichern gilt die Zertifizierung nicht mehr. Trotzdem speichern?");
                      break;
                  }
                  // The dialog answers with a future of its own; unwrap() below flattens the
                  // nested one, so callers wait for the answer and not just for the dialog to
                  // open.
                  return frage_dialog::fragen(selbst, {.titel = sprache::tr("Zertifizierung wird ungültig"),
                                                       .text = text,
                                                       .bestaetigen = sprache::tr("Trotzdem speichern"),
                                                       .schluessel = QStringLiteral("zertifizierung_brechen"),
                                                       .name = QStringLiteral("zertifizierung_frage")});
              })
        .unwrap();
}

// Must be taken before the save service starts. The note is shared and const, so the last step of
// the chain sees the state exactly as it was then.
std::shared_ptr<const EditorSpeichern::SpeicherVermerk> EditorSpeichern::_speicherVermerk() const {
    return std::make_shared<const SpeicherVermerk>(SpeicherVermerk{_k._b().speicherstand()});
}

// To be called only once the bytes are in the file, with the note taken before the write.
// `uebersprungen` is the list of left-out content alone; characters without a font are not passed
// in.
void EditorSpeichern::_gespeichertMerken(const SpeicherVermerk& vorher, const QStringList& uebersprungen) {
    // Content a pass had to leave out is not in the file: the document
    // stays unsaved so that it is neither lost on leaving nor shown as safe.
    // Characters no font has are no such content: no save can write them,
    // and the file holds everything else of the change.
    if (!uebersprungen.isEmpty())
        return;
    // Only what the write started with is in the file: a change made
    // meanwhile keeps the document unsaved and goes into the next save.
    _k.bearbeitung()->alsGespeichertMerken(vorher.stand);
}

QStringList EditorSpeichern::_leerePflichtfelder() const {
    QStringList namen;
    // A field name can turn up several times among the fields of the pages, so each is listed
    // once, in the order found: empty "Name", "Datum", "Name" give "Name", "Datum". The null test
    // has to come first, as an entry may have no field.
    for (const SeitenFeld& f : formular_bearbeitung::alleFelder(_k._b()))
        if (f.feld && f.feld->pflichtLeer() && !namen.contains(f.feld->name))
            namen << f.feld->name;
    return namen;
}

// Counts marked areas, not pages: two on page 1 and one on page 4 give 3, the number the question
// shows.
int EditorSpeichern::_vorgemerkteSchwaerzungen() const {
    int n = 0;
    for (const SeitenEintragPtr& s : _k._b().eintraege())
        for (const AnmerkungPtr& a : s->anmerkungen)
            if (a->art == AnmerkungsArt::schwaerzung)
                ++n;
    return n;
}

// True when no required field is empty or the user saves anyway; false sends the user back to the
// form. With nothing empty the future is ready at once and no dialog appears.
QFuture<bool> EditorSpeichern::_pflichtfelderPruefen() {
    const QStringList namen = _leerePflichtfelder();
    if (namen.isEmpty())
        return QtFuture::makeReadyFuture(true);
    const QString liste = sprache::aufzaehlung(namen);
    return frage_dialog::fragen(_k.dialogEltern(),
                                {.titel = sprache::tr("Pflichtfelder leer"),
                                 .text = sprache::tr("Diese Pflichtfelder sind noch nicht ausgefüllt: {0}", {liste}),
                                 .bestaetigen = sprache::tr("Trotzdem speichern"),
                                 .schluessel = QStringLiteral("pflicht_trotzdem"),
                                 .name = QStringLiteral("pflichtfelder_frage"),
                                 .abbrechen = sprache::tr("Zurück zum Formular")});
}

// Asks in a fixed order: required fields, marked redactions, signatures, unreadable pages. Each
// step passes a false on without asking further. Redactions come before the signature check
// because they change the document, and whether the save appends must be judged on what will be
// written. Destroying the editor, the context of these steps, cancels the chain; onCanceled turns
// that into false, so a waiting caller gets a plain no.
QFuture<bool> EditorSpeichern::_vorDemSpeichern() {
    QWidget* editor = _k.dialogEltern();
    QPointer<QWidget> selbst(editor);
    // The checks below and the state the save notes cover every page: the
    // annotations and the file's own data still being read come in first.
    const QFuture<void> gelesen = _k.bearbeitung()->eingelesen();
    // While reading is under way the method waits and then starts again from the top, so the
    // checks below see the complete document. An editor closed meanwhile ends it with false.
    if (!gelesen.isFinished())
        return zukunft::danach(gelesen, [this, selbst]() {
                   return selbst ? _vorDemSpeichern() : QtFuture::makeReadyFuture(false);
               })
            .unwrap();
    return _pflichtfelderPruefen()
        .then(editor,
              [this, selbst](bool weiter) -> QFuture<bool> {
                  if (!weiter || !selbst)
                      return QtFuture::makeReadyFuture(false);
                  // Counted only after the first question is answered, so the number fits the
                  // document as it is when the dialog opens.
                  const int n = _vorgemerkteSchwaerzungen();
                  if (n == 0)
                      return QtFuture::makeReadyFuture(true);
                  // Three outcomes: redact and save, save with the marks left as they are, or
                  // cancel the save.
                  return frage_dialog::waehlen(
                             selbst, {.titel = sprache::tr("Schwärzungen vorgemerkt"),
                                      .text = sprache::trn(
                                          "{0} Bereich ist zum Schwärzen vorgemerkt. Jetzt endgültig schwärzen? Der "
                                          "Inhalt darunter wird dabei entfernt.|{0} Bereiche sind zum Schwärzen "
                                          "vorgemerkt. Jetzt endgültig schwärzen? Der Inhalt darunter wird dabei entfernt.",
                                          n, {n}),
                                      .bestaetigen = sprache::tr("Schwärzen und speichern"),
                                      .schluessel = QStringLiteral("schwaerzen_speichern"),
                                      .name = QStringLiteral("schwaerzungen_frage"),
                                      .zweite = sprache::tr("Ohne Schwärzen speichern"),
                                      .zweiteSchluessel = QStringLiteral("ohne_schwaerzen")})
                      .then(selbst.data(), [this, selbst](frage_dialog::Antwort a) -> QFuture<bool> {
                          // Nothing is redacted on this branch: the marks stay in the document as
                          // annotations, and the content under them goes into the file.
                          if (a == frage_dialog::Antwort::zweite)
                              return QtFuture::makeReadyFuture(true);
                          if (a == frage_dialog::Antwort::abbrechen || !selbst)
                              return QtFuture::makeReadyFuture(false);
                          // Black boxes without the question: the user chose to redact.
                          return _k._schwaerzenAnwenden(false);
                      })
                      .unwrap();
              })
        .unwrap()
        .then(editor,
              [this, selbst](bool weiter) -> QFuture<bool> {
                  if (!weiter || !selbst)
                      return QtFuture::makeReadyFuture(false);
                  // A save that writes the pages anew breaks the file's
                  // signatures: the user is asked first and told which.
                  // An appended save keeps them: the file is not searched.
                  if (dokument_speichern::speichernHaengtAn(_k._b()))
                      return QtFuture::makeReadyFuture(true);
                  // A rewrite of a document without signatures breaks nothing, so the question
                  // needs at least one name to show.
                  const QStringList signaturen = dokument_speichern::signaturNamen(_k._b());
                  if (signaturen.isEmpty())
                      return QtFuture::makeReadyFuture(true);
                  return frage_dialog::fragen(
                      selbst, {.titel = sprache::tr("Signaturen werden ungültig"),
                                      .text = sprache::tr("Dieses Speichern schreibt die Seiten neu. Dabei werden diese "
                                                          "Signaturen ungültig: {0}. Trotzdem speichern?",
                                                          {sprache::aufzaehlung(signaturen)}),
                                      .bestaetigen = sprache::tr("Trotzdem speichern"),
                                      .schluessel = QStringLiteral("signaturen_brechen"),
                                      .name = QStringLiteral("signaturen_frage")});
              })
        .unwrap()
        .then(editor, [this, selbst](bool weiter) -> QFuture<bool> {
            // One return serves both early ends: a no, or a closed editor, gives false, while a
            // yes with an appending save gives true. The page check matters only when pages are
            // written anew; an appending save extends the opened file's bytes.
            if (!weiter || !selbst || dokument_speichern::speichernHaengtAn(_k._b()))
                return QtFuture::makeReadyFuture(weiter && selbst);
            return _unlesbareSeitenPruefen();
        })
        .unwrap()
        .onCanceled([] { return false; });
}

// Finds pages that cannot be read and offers to save without them. True means the save may go on,
// either because nothing is missing or because the pages have been taken out of the list.
QFuture<bool> EditorSpeichern::_unlesbareSeitenPruefen() {
    QWidget* editor = _k.dialogEltern();
    QPointer<QWidget> selbst(editor);
    // The engine's answer comes over to this thread before anything hangs
    // on it: then() on the engine's future could meet the moment it ends.
    return zukunft::hierFertig(dokument_speichern::unlesbareSeiten(_k._b()))
        .then(editor,
              [this, selbst](const UnlesbareSeiten& fehlend) -> QFuture<bool> {
                  if (!selbst)
                      return QtFuture::makeReadyFuture(false);
                  const QList<int> positionen = fehlend.positionen();
                  if (positionen.isEmpty())
                      return QtFuture::makeReadyFuture(true);
                  QStringList gruende;
                  // One reason for each source that falls short, so the user learns which file is
                  // at fault: for example a source that counts 10 pages but holds only 7.
                  for (const UnlesbareSeiten::Quelle& q : fehlend.quellen)
                      gruende << sprache::tr("„{0}“ zählt {1} Seiten, enthält aber nur {2}",
                                             {q.name, q.gezaehlt, q.vorhanden});
                  QStringList nummern;
                  // Positions start at 0 and the user's page numbers at 1, so positions 0 and 4
                  // show as "1, 5". The text names at most 20 pages: with 25 it lists 20 numbers
                  // and an ellipsis.
                  for (int p : positionen.mid(0, 20))
                      nummern << QString::number(p + 1);
                  if (positionen.size() > 20)
                      nummern << QStringLiteral("…");
                  // Leaving out every page would leave nothing to save, so this case gets a
                  // message instead of a choice and stops the save.
                  if (positionen.size() >= _k._b().seitenzahl()) {
                      _k._meldung(sprache::tr("Keine Seite lässt sich lesen, es wurde nichts gespeichert: {0}",
                                              {gruende.join(QStringLiteral("; "))}));
                      return QtFuture::makeReadyFuture(false);
                  }
                  return frage_dialog::fragen(
                             selbst, {.titel = sprache::tr("Seiten nicht lesbar"),
                                      .text = positionen.size() == 1
                                                  ? sprache::tr("Seite {0} lässt sich nicht lesen ({1}) und kann "
                                                                "nicht gespeichert werden. Ohne sie speichern?",
                                                                {nummern.join(QStringLiteral(", ")),
                                                                 gruende.join(QStringLiteral("; "))})
                                                  : sprache::tr("Die Seiten {0} lassen sich nicht lesen ({1}) und "
                                                                "können nicht gespeichert werden. Ohne sie speichern?",
                                                                {nummern.join(QStringLiteral(", ")),
                                                                 gruende.join(QStringLiteral("; "))}),
                                      .bestaetigen = sprache::tr("Ohne diese Seiten speichern"),
                                      .schluessel = QStringLiteral("unlesbare_seiten_weglassen"),
                                      .name = QStringLiteral("unlesbare_seiten_frage")})
                      .then(selbst.data(), [this, selbst, positionen](bool ja) -> QFuture<bool> {
                          // Declining leaves the page list untouched and stops the whole save.
                          if (!ja || !selbst)
                              return QtFuture::makeReadyFuture(false);
                          // The pages go from the list as one step the user
                          // can take back; the save then writes what is read.
                          return _k
                              ._aendern([&] {
                                  // The positions refer to the list as it was checked, so they go
                                  // in as one set; removing pages one at a time would shift the
                                  // positions behind each removed page.
                                  seiten_bearbeitung::loeschen(_k._b(),
                                                               QSet<int>(positionen.cbegin(), positionen.cend()));
                              })
                              .then([] { return true; });
                      })
                      .unwrap();
              })
        .unwrap();
}

// Writes back to the document's own path, or turns to save as when there is none or the file is
// write-protected. The returned future ends without saying whether anything was saved; the user
// learns that from the message.
QFuture<void> EditorSpeichern::_speichern() {
    // A missing path and an empty one are treated alike: neither names a file that could be
    // overwritten.
    if (!_k._b().pfad() || _k._b().pfad()->isEmpty())
        return _speichernUnter();
    QWidget* editor = _k.dialogEltern();
    QPointer<QWidget> selbst(editor);
    // A file the user may not write stays as it is; saving under another
    // name is offered in its place.
    if (datei_dialoge::schreibgeschuetzt(*_k._b().pfad())) {
        const QString name = QFileInfo(*_k._b().pfad()).fileName();
        return frage_dialog::fragen(editor, {.titel = sprache::tr("Datei ist schreibgeschützt"),
                                             .text = sprache::tr("„{0}“ ist schreibgeschützt und wird nicht "
                                                                 "überschrieben. Unter einem anderen Namen speichern?",
                                                                 {name}),
                                             .bestaetigen = sprache::tr("Speichern unter …"),
                                             .schluessel = QStringLiteral("schreibschutz_speichern_unter"),
                                             .name = QStringLiteral("schreibschutz_frage")})
            .then(editor, [this, selbst](bool unter) {
                // Save as asks the questions of _vorDemSpeichern itself, which is why they have
                // not been asked on this branch.
                return unter && selbst ? _speichernUnter() : zukunft::fertig();
            })
            .unwrap();
    }
    return _vorDemSpeichern().then(editor, [this, selbst](bool weiter) -> QFuture<void> {
        if (!weiter || !selbst)
            return zukunft::fertig();
        // Fetched after the questions: a job that started while they were open must stop this
        // save.
        const auto schreiben = speicherDienst(_k);
        if (!schreiben)
            return zukunft::fertig();
        // Path and document are fixed before the job starts. The shared pointer keeps the document
        // alive until the write is done, even if the editor closes in between.
        const QString pfad = *_k._b().pfad();
        auto bearbeitung = _k.bearbeitung();
        return _k._ausfuehren([this, selbst, schreiben, pfad, bearbeitung]() -> QFuture<void> {
                    // Taken after the questions, so redactions applied and pages removed there
                    // belong to the saved state, and before the service runs, so later edits do
                    // not.
                    const auto vorher = _speicherVermerk();
                    auto ergebnis = std::make_shared<SpeicherErgebnis>();
                    // The last step runs after a refusal as well as after a write, and the void
                    // future before it cannot tell the two apart. This flag does: left false, the
                    // document stays unsaved and no success is reported.
                    auto geschrieben = std::make_shared<bool>(false);
                    // The steps from here on are bound to the application object and not to the
                    // editor: with the editor as context, closing it would cancel the chain before
                    // the file is written.
                    return schreiben(bearbeitung)
                        .then(QCoreApplication::instance(),
                              [this, selbst, bearbeitung, ergebnis](SpeicherErgebnis e) {
                                  *ergebnis = std::move(e);
                                  // An update appended to a certified file may
                                  // hold more than the certification allows.
                                  return anhaengenErlaubt(this, selbst, *bearbeitung, *ergebnis);
                              })
                        .unwrap()
                        .then(QCoreApplication::instance(),
                              [pfad, ergebnis, geschrieben](bool schreiben) {
                                  // A refused certification break ends here with the file on disk
                                  // untouched.
                                  if (!schreiben)
                                      return zukunft::fertig();
                                  *geschrieben = true;
                                  return datei_dialoge::dateiUeberschreiben(pfad, ergebnis->pdf);
                              })
                        .unwrap()
                        .then(QCoreApplication::instance(), [this, selbst, bearbeitung, vorher, ergebnis, geschrieben] {
                            // With the editor gone the file is still written; only the note and
                            // the message are dropped, as both go through the editor.
                            if (!selbst || !*geschrieben)
                                return;
                            _gespeichertMerken(*vorher, ergebnis->uebersprungen);
                            QString text = gespeichertText(bearbeitung->daten().schutz.has_value(), *ergebnis,
                                                           bearbeitung->name());
                            // Encrypting rewrites every byte a signature covers.
                            if (ergebnis->signaturenUngueltig)
                                text += QLatin1Char(' ') +
                                        sprache::tr("Die Signaturen gelten nach dem Verschlüsseln nicht mehr.");
                            _k._meldung(text);
                        });
                })
            .then([](bool) {});
    }).unwrap();
}

// Produces the bytes first and then lets the user choose the file. On success the document takes
// over the new name and path, so the next plain save goes there.
QFuture<void> EditorSpeichern::_speichernUnter() {
    // Stops before any question is put to the user. A job that begins later, during the questions,
    // is caught by speicherDienst.
    if (_k.beschaeftigt())
        return zukunft::fertig();
    QWidget* editor = _k.dialogEltern();
    QPointer<QWidget> selbst(editor);
    return _vorDemSpeichern().then(editor, [this, selbst](bool weiter) -> QFuture<void> {
        if (!weiter || !selbst)
            return zukunft::fertig();
        const auto schreiben = speicherDienst(_k);
        if (!schreiben)
            return zukunft::fertig();
        // The name as it stands before the job is the suggestion in the file dialog.
        const QString name = _k._b().name();
        auto bearbeitung = _k.bearbeitung();
        return _k._ausfuehren([this, selbst, schreiben, name, bearbeitung]() -> QFuture<void> {
                    // This note has to outlast the file dialog too: edits made after this point
                    // are not in the bytes already produced, however long the user takes to choose
                    // a place.
                    const auto vorher = _speicherVermerk();
                    auto ergebnis = std::make_shared<SpeicherErgebnis>();
                    // The document is written before the dialog asks where.
                    return schreiben(bearbeitung)
                        .then(QCoreApplication::instance(),
                              [this, selbst, bearbeitung, ergebnis](SpeicherErgebnis e) {
                                  *ergebnis = std::move(e);
                                  // Asked before the file dialog, so that a user who keeps the
                                  // certification does not choose a file for nothing.
                                  return anhaengenErlaubt(this, selbst, *bearbeitung, *ergebnis);
                              })
                        .unwrap()
                        .then(QCoreApplication::instance(),
                              [name, ergebnis](bool schreiben) {
                                  // A refusal is passed on as "no path", the same value a
                                  // cancelled file dialog gives, so the last step handles both
                                  // with one test.
                                  if (!schreiben)
                                      return QtFuture::makeReadyFuture(std::optional<QString>());
                                  return datei_dialoge::pdfSpeichern(ergebnis->pdf, name);
                              })
                        .unwrap()
                        .then(QCoreApplication::instance(),
                              [this, selbst, bearbeitung, vorher, ergebnis](std::optional<QString> pfad) {
                                  // Nothing was saved: the document keeps its name, its path and
                                  // its unsaved state.
                                  if (!pfad)
                                      return;
                                  // An empty path is not a cancel: the bytes were saved, but no
                                  // location is known. The document then keeps its old name and
                                  // path and still counts as saved.
                                  if (!pfad->isEmpty()) {
                                      // Done before the editor is tested, since the document and
                                      // the list of opened files do not depend on it, and before
                                      // the message, which reads the new name.
                                      bearbeitung->dateiSetzen(QFileInfo(*pfad).fileName(), *pfad);
                                      Einstellungen::instanz().geoeffnet(*pfad);
                                  }
                                  if (!selbst)
                                      return;
                                  _gespeichertMerken(*vorher, ergebnis->uebersprungen);
                                  // Passing false drops the password wording, but content that was
                                  // left out is still named.
                                  _k._meldung(gespeichertText(false, *ergebnis, bearbeitung->name()));
                              });
                })
            .then([](bool) {});
    }).unwrap();
}

// Only asks and changes nothing: true when there is nothing to lose or the user discards the
// changes. Marking them as dropped is left to the caller.
QFuture<bool> EditorSpeichern::_verlassenErlaubt() {
    if (!_k._b().ungespeichert())
        return QtFuture::makeReadyFuture(true);
    return frage_dialog::fragen(_k.dialogEltern(),
                                {.titel = sprache::tr("Änderungen verwerfen?"),
                                 .text = sprache::tr("Das PDF wurde geändert und noch nicht gespeichert."),
                                 .bestaetigen = sprache::tr("Verwerfen"),
                                 .schluessel = QStringLiteral("verwerfen"),
                                 .name = QStringLiteral("verlassen_frage")});
}

// Answers a refused attempt to leave: asks, gives up the changes on a yes, and then tries to leave
// again. The changes must be marked as dropped before that second attempt, or this document would
// hold it up once more.
QFuture<void> EditorSpeichern::_verlassenAbgelehnt() {
    QWidget* editor = _k.dialogEltern();
    QPointer<QWidget> selbst(editor);
    return _verlassenErlaubt().then(editor, [this, selbst](bool erlaubt) {
        if (!erlaubt || !selbst)
            return;
        // The dropped changes no longer count; nothing is written.
        _k.bearbeitung()->alsGespeichertMerken();
        _k._zustand();
        Navigator* n = Navigator::von(selbst);
        // Ends here when there is no navigator or the second attempt succeeds; a false from
        // zurueck means that something still refuses.
        if (!n || n->zurueck(false))
            return;
        // Another tab still holds unsaved changes: it comes to the front and
        // asks in turn, so that no document is dropped without its question.
        _k._ungespeichertenTabZeigen();
        // Sends the refusal round again for the same page, and the editor now in front answers it.
        // With unsaved tabs A and B, discarding A brings up B, which then asks its own question; a
        // no in either one ends the round.
        if (QWidget* seite = n->seiteVon(selbst))
            emit n->verlassenAbgelehnt(seite);
    });
}

// Can be called repeatedly: it connects once per navigator and moves the connection when the
// editor ends up under another one. A second connection to the same navigator would ask the
// question twice.
void EditorSpeichern::_verlassenWache() {
    QWidget* editor = _k.dialogEltern();
    Navigator* n = Navigator::von(editor);
    if (!n || n == _wacheNavigator)
        return;
    // The null arguments stand for any signal and any slot, so this removes all connections from
    // the old navigator to this editor, including the lambda, for which the editor is the context
    // object.
    if (_wacheNavigator)
        QObject::disconnect(_wacheNavigator, nullptr, editor, nullptr);
    _wacheNavigator = n;
    // Only the editor in front answers: it is the document the user sees.
    QObject::connect(n, &Navigator::verlassenAbgelehnt, editor, [this, editor, n](QWidget* seite) {
        // Three conditions: a tab in the background stays silent, a signal without a page is
        // ignored, and so is a refusal that concerns another page of the navigator than the one
        // holding this editor.
        if (editor->isVisible() && seite && seite == n->seiteVon(editor))
            _verlassenAbgelehnt();
    });
}

}  // namespace velmor
