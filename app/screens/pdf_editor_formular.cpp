// The editor's document-wide form commands: recognising fields, the tab
// order, resetting, field values out and in as XFDF and by mail, one filled
// copy per CSV row, and the order of calculations.

#include "screens/pdf_editor.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/anmerkungen/bild_laden.h"
#include "data/dokument/formular_kopien.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/formular/formular_austausch.h"
#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "data/umwandlung/export.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/zukunft_ablauf.h"
#include "screens/editor/dienste.h"
#include "widgets/datei_dialoge.h"
#include "widgets/formular_dialoge.h"
#include "widgets/frage_dialog.h"
#include "widgets/meldungsleiste.h"
#include "widgets/schuetzen_dialoge.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPromise>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace velmor {

namespace {

// Page limit for the search that starts without being asked. The command the user starts passes no
// limit and reads the whole document.
constexpr int automatischSeiten = 30;

QString keineFelder() { return sprache::tr("Das PDF hat keine Formularfelder"); }

// Adds up the list lengths over the pages: three fields on page 0 and two on page 2 give 5. Pages
// without fields need no entry in the map.
int felderZahl(const QMap<int, QList<FormFeldZeiger>>& felder) {
    int n = 0;
    for (const auto& liste : felder)
        n += static_cast<int>(liste.size());
    return n;
}

// A list whose rows move by dragging or by Alt+Up and Alt+Down, numbered
// from 1 after every move.
class RechenListe : public QListWidget {
public:
    // Each row keeps its field name in Qt::UserRole, and the visible text is only derived from it.
    // Moving or renumbering rows therefore never has to take a name back out of "(2)  Summe".
    explicit RechenListe(const QStringList& namen, QWidget* eltern) : QListWidget(eltern) {
        setObjectName(QStringLiteral("rechenfolge_liste"));
        setDragDropMode(QAbstractItemView::InternalMove);
        setDefaultDropAction(Qt::MoveAction);
        setSelectionMode(QAbstractItemView::SingleSelection);
        for (const QString& n : namen) {
            auto* zeile = new QListWidgetItem(this);
            zeile->setData(Qt::UserRole, n);
            // Built from the name and not from the position, so the description of a row stays the
            // same when it moves.
            zeile->setData(Qt::AccessibleDescriptionRole, QStringLiteral("rechen_") + n);
            zeile->setSizeHint(QSize(0, 48));
        }
        nummerieren();
        connect(model(), &QAbstractItemModel::rowsMoved, this, [this] { nummerieren(); });
        // The height follows the number of rows up to a ceiling: 3 names give 3 * 56 + 8 = 176, 7
        // give 400, and 8 would give 456 but stop at 420, from where the list scrolls.
        setFixedSize(360, std::min(56 * static_cast<int>(namen.size()) + 8, 420));
    }

    // Reads the names in the present row order, without the numbers. This is the order that the
    // dialog hands back on OK.
    QStringList namen() const {
        QStringList n;
        for (int i = 0; i < count(); ++i)
            n.append(item(i)->data(Qt::UserRole).toString());
        return n;
    }

    // Rewrites the text of each row from its position. It has to run after every way of moving a
    // row, as the numbers are plain text and do not follow by themselves.
    void nummerieren() {
        for (int i = 0; i < count(); ++i)
            item(i)->setText(QStringLiteral("(%1)  %2").arg(i + 1).arg(item(i)->data(Qt::UserRole).toString()));
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int zeile = currentRow();
        // Other keys give -1, and so does Up on the first row; both fail the test below and go to
        // the base class. The check on the current row is needed as well: with nothing selected it
        // is -1, and Down would make the target 0.
        const int ziel = e->key() == Qt::Key_Up ? zeile - 1 : e->key() == Qt::Key_Down ? zeile + 1 : -1;
        if ((e->modifiers() & Qt::AltModifier) && zeile >= 0 && ziel >= 0 && ziel < count()) {
            // takeItem hands the row over to the caller and insertItem gives it back to the list,
            // so nothing may return between the two. The target index fits both directions: in a,
            // b, c, taking b at 1 leaves a, c, and inserting at 2 yields a, c, b.
            QListWidgetItem* it = takeItem(zeile);
            insertItem(ziel, it);
            setCurrentRow(ziel);
            nummerieren();
            return;
        }
        QListWidget::keyPressEvent(e);
    }
    void dropEvent(QDropEvent* e) override {
        // The base class has to move the row first, otherwise the numbers would show the old
        // order. Numbering here as well keeps them right even if the drop is carried out without a
        // rowsMoved signal.
        QListWidget::dropEvent(e);
        nummerieren();
    }
};

// Shows the list in a dialog and returns at once; the future delivers the new order after OK and
// nullopt after any other ending. The caller must therefore not expect an answer when this
// function returns.
QFuture<std::optional<QStringList>> rechenfolgeDialog(QWidget* kontext, const QStringList& namen) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("rechenfolge_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr("Berechnungsreihenfolge"));
    dialog->setWindowIcon(QIcon::fromTheme(QStringLiteral("accessories-calculator")));
    auto* layout = new QVBoxLayout(dialog);
    auto* liste = new RechenListe(namen, dialog);
    layout->addWidget(liste);
    auto* zeile = new QHBoxLayout;
    zeile->addStretch(1);
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
    // Without this the button could take over the Enter key while it has the focus; Enter is meant
    // to reach OK.
    abbrechen->setAutoDefault(false);
    auto* ok = new QPushButton(sprache::tr("OK"), dialog);
    ok->setObjectName(QStringLiteral("rechenfolge_ok"));
    ok->setDefault(true);
    zeile->addWidget(abbrechen);
    zeile->addWidget(ok);
    layout->addLayout(zeile);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Shared because the handler below outlives this function and a QPromise cannot be copied.
    auto versprechen = std::make_shared<QPromise<std::optional<QStringList>>>();
    versprechen->start();
    // finished comes after OK, after Abbrechen and after Escape, so the future is completed on
    // each of these paths. The list can still be read here, since a dialog with WA_DeleteOnClose
    // is deleted later through the event loop.
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, liste](int ergebnis) {
        versprechen->addResult(ergebnis == QDialog::Accepted ? std::optional(liste->namen()) : std::nullopt);
        versprechen->finish();
    });
    dialog->open();
    return versprechen->future();
}

}  // namespace

// Gives one pair per field name, in the order in which the names first appear. If several fields
// share a name, the value of the last one wins but the place of the first stays: A=1, B=2, A=3
// becomes A=3, B=2.
QList<QPair<QString, QString>> PdfEditor::_feldWerte() const {
    QList<QPair<QString, QString>> werte;
    // Maps a name to its index in the result, so a repeated name is found without searching the
    // list. An index stays valid when the list grows, which a pointer to an entry would not.
    QHash<QString, qsizetype> stelle;
    for (const SeitenFeld& sf : _b().alleFelder()) {
        const auto it = stelle.constFind(sf.feld->name);
        if (it != stelle.constEnd()) {
            werte[*it].second = sf.feld->wert;
        } else {
            stelle.insert(sf.feld->name, werte.size());
            werte.append({sf.feld->name, sf.feld->wert});
        }
    }
    return werte;
}

QFuture<QMap<int, QList<FormFeldZeiger>>> PdfEditor::_felderSuchen(std::optional<int> maxSeiten) {
    // Taken as a copy, because the search goes on after this method has returned.
    const auto erkennen = pdfEditorDienste().formularErkennen;
    // Reported through the future and not thrown, so callers meet this failure in the same place
    // as one during the search.
    if (!erkennen)
        return QtFuture::makeExceptionalFuture<QMap<int, QList<FormFeldZeiger>>>(std::make_exception_ptr(
            ZustandsFehler(QStringLiteral("Die Formularerkennung ist in dieser Version noch nicht verfügbar"))));
    // A coroutine over copies: the pages are read one after the other.
    struct Lauf {
        // Static, with everything it needs passed by value: the shared pointer keeps the document
        // alive across each co_await, and the editor itself may go away while the search runs.
        static zukunft::Ablauf<QMap<int, QList<FormFeldZeiger>>> ablauf(
            std::shared_ptr<PdfBearbeitung> b, int seiten,
            std::function<QFuture<QList<FormFeldZeiger>>(std::shared_ptr<PdfBearbeitung>, int)> erkennen) {
            // Starts with the names in the document and grows with each field found. New fields
            // thus clash neither with existing ones nor with each other, across all pages
            // searched. That matters because values are set by name later on.
            QSet<QString> belegt;
            for (const SeitenFeld& sf : b->alleFelder())
                belegt.insert(sf.feld->name);
            QMap<int, QList<FormFeldZeiger>> ergebnis;
            for (int i = 0; i < seiten; ++i) {
                QFuture<QList<FormFeldZeiger>> f = erkennen(b, i);
                // The next page is only started once this one has been answered, so the results
                // and the numbering of names follow the page order.
                const QList<FormFeldZeiger> gefunden = co_await zukunft::warten(f);
                for (const FormFeldZeiger& feld : gefunden) {
                    if (!feld)
                        continue;
                    QString name = feld->name;
                    // The number is appended to the original name each time: if "Name" and "Name
                    // 1" are taken, the field becomes "Name 2" and not "Name 1 2".
                    for (int n = 1; belegt.contains(name); ++n)
                        name = feld->name + u' ' + QString::number(n);
                    belegt.insert(name);
                    // A field is copied only if it had to be renamed. The map entry is created by
                    // the first field of a page, so a page on which nothing was found has no key
                    // in the result.
                    ergebnis[i].append(name == feld->name ? feld : feld->kopie({.name = name}));
                }
            }
            co_return ergebnis;
        }
    };
    // A limit beyond the end does no harm: 30 with 12 pages searches 12, with 200 pages it
    // searches 30.
    const int seiten = maxSeiten ? std::min(*maxSeiten, _b().seitenzahl()) : _b().seitenzahl();
    return Lauf::ablauf(_bearbeitung, seiten, erkennen).future();
}

// Runs one form command and returns a future that ends with it. Dialogs and services answer later,
// when the editor may be closed, so each continuation tests the guarded pointer before it touches
// the editor. Commands that need fields say so and return a finished future when there are none.
QFuture<void> PdfEditor::_formularAktion(FormularAktion aktion) {
    QPointer<PdfEditor> selbst(this);
    const auto app = QCoreApplication::instance();
    switch (aktion) {
    case FormularAktion::erkennen: {
        if (!_angeboten(bool(pdfEditorDienste().formularErkennen), sprache::tr("Formular erkennen")))
            return zukunft::fertig();
        return _ausfuehren([selbst, this] {
                   // The continuation hangs on the application object and not on the editor: it
                   // also runs when the editor has gone, and the test of selbst then ends it
                   // quietly.
                   return _felderSuchen().then(QCoreApplication::instance(),
                                               [selbst](const QMap<int, QList<FormFeldZeiger>>& felder) {
                                                   if (!selbst)
                                                       return;
                                                   const int zahl = felderZahl(felder);
                                                   if (zahl == 0) {
                                                       selbst->_meldung(sprache::tr(
                                                           "Keine Felder erkannt. Bei Scans erst Text erkennen (OCR), "
                                                           "sonst Felder mit den Werkzeugen anlegen."));
                                                       return;
                                                   }
                                                   // All pages go in through one _aendern call, so the
                                                   // recognition counts as a single change and not as
                                                   // one per field.
                                                   selbst->_aendern(
                                                       [&] { selbst->_b().felderHinzufuegen(felder); });
                                                   selbst->steuerung().modusSetzen(Modus::formular);
                                                   selbst->_meldung(sprache::tr(
                                                       "{0} Felder erkannt. Antippen zum Ausfüllen; mit einem "
                                                       "Feldwerkzeug antippen zum Umbenennen oder Löschen.",
                                                       {zahl}));
                                               });
               })
            .then([](bool) {});
    }
    case FormularAktion::zuruecksetzen:
        return _zuruecksetzenFragen(sprache::tr("Alle Felder werden geleert."));
    case FormularAktion::exportieren: {
        if (!_b().hatFormular()) {
            _meldung(keineFelder());
            return zukunft::fertig();
        }
        // Text and count are taken before the save dialog opens. The number reported afterwards
        // belongs to what was written, even if a field was changed in the meantime.
        const auto werte = _feldWerte();
        const QString xfdf = formular::xfdfSchreiben(werte, _b().name());
        const auto zahl = werte.size();
        return datei_dialoge::textSpeichern(xfdf, _basisName() + QStringLiteral(".xfdf"))
            .then(this, [selbst, zahl](bool gespeichert) {
                // A cancelled dialog is no error and gives no message.
                if (selbst && gespeichert)
                    selbst->_meldung(sprache::tr("{0} Feldwerte exportiert", {zahl}));
            });
    }
    case FormularAktion::perMail:
        if (!_b().hatFormular()) {
            _meldung(keineFelder());
            return zukunft::fertig();
        }
        return _formularPerMail();
    case FormularAktion::importieren:
        return datei_dialoge::textWaehlen({QStringLiteral("xfdf"), QStringLiteral("xml")})
            .then(this, [selbst](std::optional<QString> text) {
                if (!selbst || !text)
                    return;
                QMap<QString, QString> gelesen;
                try {
                    // Only a format error is turned into a message here. Nothing has been changed
                    // at this point, so returning leaves the document as it was.
                    gelesen = formular::xfdfLesen(*text);
                } catch (const FormatFehler&) {
                    selbst->_meldung(sprache::tr("Die Datei ist kein gültiges XFDF"));
                    return;
                }
                // Values are matched by exact field name. Names unknown to this document are
                // dropped before the change and only show up in the count below.
                QSet<QString> namen;
                for (const SeitenFeld& sf : selbst->_b().alleFelder())
                    namen.insert(sf.feld->name);
                formular_rechnen::FeldWerte werte;
                for (auto it = gelesen.cbegin(); it != gelesen.cend(); ++it)
                    if (namen.contains(it.key()))
                        werte.insert(it.key(), it.value());
                // If no name fits, no change is made at all, so the document does not get an empty
                // step.
                if (!werte.isEmpty())
                    selbst->_aendern([&] { selbst->_b().feldWerteSetzen(werte); });
                // Both counts are of names, not of fields on the pages. With 10 values in the file
                // and 7 known names the message says 7 of 10 and adds the note on the others; with
                // 10 of 10 the note is left out.
                const auto genommen = werte.size();
                const auto alle = gelesen.size();
                selbst->_meldung(sprache::tr(
                    "{0} von {1} Werten übernommen{2}",
                    {genommen, alle,
                     genommen < alle ? sprache::tr(" (übrige Felder gibt es hier nicht)") : QString()}));
            });
    case FormularAktion::ausCsv: {
        if (!_b().hatFormular()) {
            _meldung(keineFelder());
            return zukunft::fertig();
        }
        return datei_dialoge::textWaehlen({QStringLiteral("csv"), QStringLiteral("txt")})
            .then(this,
                  [selbst, app](std::optional<QString> text) -> QFuture<void> {
                      if (!selbst || !text)
                          return zukunft::fertig();
                      const QList<CsvZeile> zeilen = formular::csvLesen(*text);
                      if (zeilen.isEmpty()) {
                          selbst->_meldung(sprache::tr("Die CSV-Datei enthält keine Datenzeilen"));
                          return zukunft::fertig();
                      }
                      QSet<QString> namen;
                      for (const SeitenFeld& sf : selbst->_b().alleFelder())
                          namen.insert(sf.feld->name);
                      // One matching column in the first data row is enough to go on. The test
                      // catches a file without a header row, which would otherwise produce copies
                      // with nothing filled in.
                      bool passt = false;
                      for (auto it = zeilen.first().cbegin(); it != zeilen.first().cend() && !passt; ++it)
                          passt = namen.contains(it.key());
                      if (!passt) {
                          selbst->_meldung(sprache::tr("Keine Spalte passt zu einem Feldnamen. Die erste Zeile der "
                                                       "CSV muss die Feldnamen enthalten."));
                          return zukunft::fertig();
                      }
                      // A shared pointer of its own, so the copies can be finished even if the
                      // editor is closed while they are made.
                      auto bearbeitung = selbst->_bearbeitung;
                      const QString basis = export_::sichererDateiname(selbst->_basisName());
                      return selbst
                          ->_ausfuehren([=]() -> QFuture<void> {
                              // The first argument counts finished forms, while the message names
                              // the one in progress: 0 of 5 is shown as "1 von 5".
                              auto fortschritt = [selbst](int fertig, int gesamt) {
                                  if (selbst)
                                      selbst->_meldung(
                                          sprache::tr("Formular {0} von {1} …", {fertig + 1, gesamt}));
                              };
                              return formular_kopien::formulareAusCsv(bearbeitung, zeilen, basis, fortschritt)
                                  .then(app,
                                        [](const QList<BenannteDatei>& dateien) {
                                            // The save step answers with a place only. The number
                                            // of files is paired with it here, because the list
                                            // itself is no longer at hand in the next step.
                                            return datei_dialoge::dateienSpeichern(dateien).then(
                                                [zahl = dateien.size()](std::optional<QString> ort) {
                                                    return std::pair(zahl, ort);
                                                });
                                        })
                                  .unwrap()
                                  .then(app, [selbst](std::pair<qsizetype, std::optional<QString>> ergebnis) {
                                      // Without a place nothing was saved, for instance after a
                                      // cancelled dialog, and no message claims otherwise.
                                      if (selbst && ergebnis.second)
                                          selbst->_meldung(sprache::tr("{0} Formulare gespeichert: {1}",
                                                                       {ergebnis.first, *ergebnis.second}));
                                  });
                          })
                          .then([](bool) {});
                  })
            .unwrap();
    }
    case FormularAktion::tabReihenfolge:
        return schuetzen_dialoge::tabReihenfolgeDialog(this, _b().tabReihenfolge())
            .then(this, [selbst](std::optional<QString> code) {
                if (!selbst || !code)
                    return;
                selbst->_zustand([&] {
                    // Two kinds of empty meet here: no code at all means the dialog was cancelled
                    // and was dealt with above, while an empty code is a choice and clears the
                    // setting.
                    selbst->_b().tabReihenfolgeSetzen(code->isEmpty() ? std::nullopt : std::optional(*code));
                });
                // The callback is optional; calling an unset std::function would throw.
                if (selbst->_geaendert)
                    selbst->_geaendert();
                selbst->_meldung(sprache::tr("Tab-Reihenfolge wird beim Speichern festgelegt"));
            });
    }
    return zukunft::fertig();
}

// Collects all values as XFDF and passes them to the mail service as an attachment. File name,
// content and subject are fixed before the job starts, so later edits do not get into the mail.
QFuture<void> PdfEditor::_formularPerMail() {
    const QString anhang = export_::sichererDateiname(_basisName()) + QStringLiteral(".xfdf");
    const QString xfdf = formular::xfdfSchreiben(_feldWerte(), _b().name());
    const QString betreff = sprache::tr("Formulardaten: {0}", {_basisName()});
    const auto senden = pdfEditorDienste().mailSenden;
    QPointer<PdfEditor> selbst(this);
    return _ausfuehren([=]() -> QFuture<void> {
               if (!senden)
                   return zukunft::fertig();
               return senden({MailAnhang{xfdf.toUtf8(), anhang, QStringLiteral("application/vnd.adobe.xfdf")}}, betreff)
                   .then(QCoreApplication::instance(), [selbst, anhang](MailErgebnis ergebnis) {
                       if (!selbst)
                           return;
                       // Even the best outcome only says that a mail was opened: sending stays
                       // with the user in the mail program, and the message must not promise more.
                       switch (ergebnis) {
                       case MailErgebnis::geoeffnet:
                           selbst->_meldung(sprache::tr(
                               "Neue Mail mit {0} geöffnet, gesendet wird im Mailprogramm", {anhang}));
                           break;
                       case MailErgebnis::abgebrochen:
                           selbst->_meldung(sprache::tr("Mail abgebrochen"));
                           break;
                       case MailErgebnis::keinMailprogramm:
                           selbst->_meldung(sprache::tr("Kein Mailprogramm eingerichtet. Bitte in den "
                                                        "Systemeinstellungen ein Standard-Mailprogramm festlegen"));
                           break;
                       }
                   });
           })
        .then([](bool) {});
}

// Searches the first pages for fields and makes them fillable without being asked. It therefore
// acts only on an unchanged document without a form, stays silent when it finds little or fails,
// and offers to take the result back.
QFuture<void> PdfEditor::_formularAutomatischErkennen() {
    if (_formularAutomatischVersucht)
        return zukunft::fertig();
    // Set before the conditions are tested, so an attempt that ends at one of them counts too: the
    // editor tries once and not again later.
    _formularAutomatischVersucht = true;
    // The cheap reasons to do nothing come first. A document with unsaved changes is left alone
    // because the result is marked as saved further down, which would hide those changes.
    if (!Einstellungen::instanz().formularErkennenBeimOeffnen || !pdfEditorDienste().formularErkennen ||
        _b().seitenzahl() == 0 || _b().hatFormular() || _b().ungespeichert())
        return zukunft::fertig();
    QPointer<PdfEditor> selbst(this);
    QFuture<QMap<int, QList<FormFeldZeiger>>> suche;
    try {
        // A throw while the search is being started must not reach the caller either; the failures
        // that come later are swallowed by the empty onFailed at the end of the chain.
        suche = _felderSuchen(automatischSeiten);
    } catch (...) {
        return zukunft::fertig();
    }
    return suche
        .then(this,
              [selbst](const QMap<int, QList<FormFeldZeiger>>& felder) {
                  // The editor may have ended meanwhile.
                  if (!selbst)
                      return;
                  PdfBearbeitung& b = selbst->_b();
                  // The user may have changed the document meanwhile.
                  if (b.hatFormular() || b.ungespeichert())
                      return;
                  // Counts only what speaks clearly for a form: checkboxes, and text fields with a
                  // name of their own. Text fields whose name begins with "Textfeld" and fields of
                  // other types add nothing.
                  int kaestchen = 0, benannt = 0;
                  for (const auto& liste : felder)
                      for (const FormFeldZeiger& f : liste) {
                          if (f->typ == FeldTyp::kontrollkaestchen)
                              ++kaestchen;
                          else if (f->typ == FeldTyp::text && !f->name.startsWith(QLatin1String("Textfeld")))
                              ++benannt;
                      }
                  // Either sign is enough: two checkboxes alone will do, and so will three named
                  // text fields. One checkbox with two named text fields is not enough, and the
                  // document stays untouched.
                  if (kaestchen < 2 && benannt < 3)
                      return;
                  // Adding and marking as saved belong together: the user has done nothing yet, so
                  // the document must not count as unsaved. The undo offered below also depends on
                  // this, as it refuses to act on unsaved changes.
                  selbst->_aendern([&] {
                      b.felderHinzufuegen(felder);
                      b.alsGespeichertMerken();
                  });
                  // Taken after the change, so it points to the page list that holds the new
                  // fields. It is a weak reference: it identifies the list without keeping it
                  // alive.
                  selbst->_erkannteListe = std::shared_ptr<const void>(b.seitenliste());
                  selbst->steuerung().bereichSetzen(Bereich::formular);
                  selbst->steuerung().modusSetzen(Modus::formular);
                  selbst->_zustand();
                  meldungsleiste::verbergen(selbst);
                  // The message can be clicked long after this step, so its button needs a guarded
                  // pointer of its own.
                  QPointer<PdfEditor> editor(selbst);
                  meldungsleiste::zeigen(
                      selbst, sprache::tr("Formular erkannt: {0} Felder sind jetzt ausfüllbar.", {felderZahl(felder)}),
                      sprache::tr("Rückgängig"),
                      [editor] {
                          if (editor)
                              editor->_erkennungRueckgaengig();
                      },
                      8000, true);
              })
        .onFailed(this, [] {});
}

// Takes back the automatic recognition when its button is pressed, and does nothing if the
// document has moved on since.
void PdfEditor::_erkennungRueckgaengig() {
    PdfBearbeitung& b = _b();
    const std::shared_ptr<const void> jetzt(b.seitenliste());
    // Only the very page list the recognition produced may be taken back:
    // after any later change (saved or not) the fields stay, and so does
    // everything the user did.
    const bool unveraendert = !_erkannteListe.expired() && !_erkannteListe.owner_before(jetzt) &&
                              !jetzt.owner_before(_erkannteListe);
    // The list is the same one only if neither pointer orders before the other by owner, and an
    // expired reference never matches. The other two tests cover unsaved work and an empty undo
    // history.
    if (!unveraendert || b.ungespeichert() || !b.kannRueckgaengig())
        return;
    // Forgotten before the undo, so a second press finds an expired reference and cannot take back
    // an earlier step.
    _erkannteListe.reset();
    // The state before the recognition had no unsaved changes, or the search would not have added
    // anything. After going back, the document is therefore marked as saved again.
    _aendern([&] {
        b.rueckgaengig();
        b.alsGespeichertMerken();
    });
    steuerung().bereichSetzen(Bereich::kommentieren);
    steuerung().modusSetzen(Modus::hand);
    _zustand();
}

// Asks with the text given by the caller and empties the form only after a yes. The change goes
// through _aendern like the other form edits.
QFuture<void> PdfEditor::_zuruecksetzenFragen(const QString& text) {
    QPointer<PdfEditor> selbst(this);
    return frage_dialog::fragen(this, {.titel = sprache::tr("Formular zurücksetzen?"),
                                       .text = text,
                                       .bestaetigen = sprache::tr("Zurücksetzen"),
                                       .schluessel = QStringLiteral("zuruecksetzen_ok"),
                                       .name = QStringLiteral("zuruecksetzen_dialog")})
        .then(this, [selbst](bool ja) {
            if (selbst && ja)
                selbst->_aendern([&] { selbst->_b().formularZuruecksetzen(); });
        });
}

// Lets the user reorder the calculated fields. With none in the document it explains how to create
// one; a cancelled dialog leaves the order as it is.
QFuture<void> PdfEditor::_rechenfolge() {
    const QStringList folge = _b().rechenfolge();
    if (folge.isEmpty()) {
        _meldung(sprache::tr("Keine Rechenfelder. Im Feldwerkzeug ein Textfeld antippen und unter „Berechnen“ Summe, "
                             "Produkt usw. wählen."));
        return zukunft::fertig();
    }
    QPointer<PdfEditor> selbst(this);
    return rechenfolgeDialog(this, folge).then(this, [selbst](std::optional<QStringList> neu) {
        if (selbst && neu)
            selbst->_aendern([&] { selbst->_b().rechenfolgeSetzen(*neu); });
    });
}

// ---- what tapping a field leads to -----------------------------------------------------

QFuture<void> PdfEditor::_bildfeldWaehlen(int, const FormFeldZeiger& feld) {
    // The page number has no name in the signature because values are set by field name, so the
    // page is not needed.
    QPointer<PdfEditor> selbst(this);
    const auto app = QCoreApplication::instance();
    return datei_dialoge::bildDateiWaehlen()
        .then(this,
              [selbst, app, feld](std::optional<QByteArray> datei) -> QFuture<void> {
                  if (!selbst || !datei)
                      return zukunft::fertig();
                  return selbst
                      ->_ausfuehren([=]() -> QFuture<void> {
                          // Decoding and re-encoding a large picture takes a
                          // while: on a worker, with a copy of the bytes.
                          return QtConcurrent::run([bytes = *datei] { return bild_laden::hintergrundBildVorbereiten(bytes); })
                              .then(app, [selbst, feld](std::optional<JpegBild> bild) {
                                  // Tested again: the editor may have been closed while the worker
                                  // was busy with the picture.
                                  if (!selbst)
                                      return;
                                  if (!bild) {
                                      selbst->_meldung(sprache::tr("Bild ließ sich nicht lesen"));
                                      return;
                                  }
                                  // The picture travels as an ordinary field value, a string made
                                  // from the JPEG data and its size, so it takes the same path as
                                  // text through feldWerteSetzen.
                                  const QString wert = formular::bildfeldWert(bild->jpeg, bild->breite, bild->hoehe);
                                  selbst->_aendern([&] { selbst->_b().feldWerteSetzen({{feld->name, wert}}); });
                                  selbst->_meldung(
                                      sprache::tr("Bild gesetzt, wird beim Speichern ins Feld eingefügt"));
                              });
                      })
                      .then([](bool) {});
              })
        .unwrap();
}

QFuture<void> PdfEditor::_barcodeFeldBearbeiten(int seite, const FormFeldZeiger& feld) {
    // The fields a code may show: each name once, in form order.
    QStringList kandidaten;
    for (const SeitenFeld& sf : _b().alleFelder()) {
        // Only these six types are offered as a source for the code; the default branch leaves out
        // fields of any other type.
        switch (sf.feld->typ) {
        case FeldTyp::text:
        case FeldTyp::datum:
        case FeldTyp::kontrollkaestchen:
        case FeldTyp::optionsfeld:
        case FeldTyp::menue:
        case FeldTyp::liste:
            if (!kandidaten.contains(sf.feld->name))
                kandidaten.append(sf.feld->name);
            break;
        default:
            break;
        }
    }
    QPointer<PdfEditor> selbst(this);
    return formular_dialoge::barcodeFeldDialog(this, feld, kandidaten)
        .then(this, [selbst, seite, feld](std::optional<FormFeldZeiger> neu) {
            // Three ways to end without a change: the editor is gone, the dialog was cancelled, or
            // it returned a null field, which must not replace the old one.
            if (!selbst || !neu || !*neu)
                return;
            selbst->_aendern([&] { selbst->_b().feldErsetzen(seite, feld, *neu); });
            if ((*neu)->aktion.trimmed().isEmpty())
                selbst->_meldung(sprache::tr("Der Code wird beim Speichern aus den Feldwerten erzeugt"));
        });
}

QFuture<void> PdfEditor::_feldWertBearbeiten(int seite, const FormFeldZeiger& feld) {
    // Where the field stands on screen, so that a menu drops down from it;
    // a page the viewer has not laid out has none.
    std::optional<QRect> amFeld;
    // Converts a corner from page to document, viewer, window and finally screen coordinates.
    // Pages count from 0 here and from 1 in the viewer, so page 0 is asked for as 1.
    const auto ecke = [&](double x, double y) -> std::optional<QPointF> {
        const std::optional<QPointF> d = _viewer->seiteZuDokument(seite + 1, {x, y});
        if (!d)
            return std::nullopt;
        return window()->mapToGlobal(_viewer->lokalZuFenster(_viewer->dokumentZuLokal(*d)));
    };
    const auto a = ecke(feld->rechteck.links, feld->rechteck.oben);
    const auto b = ecke(feld->rechteck.rechts, feld->rechteck.unten);
    // Both corners are needed. normalized puts them in order if the conversion has swapped top and
    // bottom, and toAlignedRect rounds outwards: a span from 10.4 to 20.2 becomes 10 to 21, so the
    // field is fully covered.
    if (a && b)
        amFeld = QRectF(*a, *b).normalized().toAlignedRect();
    QPointer<PdfEditor> selbst(this);
    return formular_dialoge::feldWertErfragen(this, feld, amFeld).then(this, [selbst, feld](std::optional<QString> wert) {
        // Confirming the dialog without altering the value makes no change and so adds no step to
        // undo.
        if (selbst && wert && *wert != feld->wert)
            selbst->_getipptenWertSetzen(feld, *wert);
    });
}

void PdfEditor::_getipptenWertSetzen(const FormFeldZeiger& feld, const QString& wert) {
    // The file holds no more than the field's limit: a longer value would
    // be cut on saving without a word.
    const QString begrenzt = formular::wertBegrenzt(*feld, wert);
    // The two tests are independent. If the shortened value equals what the field already holds,
    // nothing is changed, yet the message below still tells the user that the input was too long.
    if (begrenzt != feld->wert)
        _aendern([&] { _b().feldWerteSetzen({{feld->name, begrenzt}}); });
    if (begrenzt != wert)
        _meldung(sprache::tr("„{0}“ nimmt höchstens {1} Zeichen auf, der Wert wurde gekürzt",
                             {feld->name, feld->maxLaenge}));
}

QFuture<void> PdfEditor::_feldEigenschaftenBearbeiten(int seite, const FormFeldZeiger& feld) {
    // Holds the names of all fields, the edited one included, and repeats a name that several
    // fields share.
    QStringList namen;
    for (const SeitenFeld& sf : _b().alleFelder())
        namen.append(sf.feld->name);
    QPointer<PdfEditor> selbst(this);
    return formular_dialoge::feldEigenschaften(this, feld, namen, false)
        .then(this, [selbst, seite, feld](std::optional<FeldEigenschaftenErgebnis> ergebnis) {
            if (!selbst || !ergebnis)
                return;
            // Deleting takes precedence over an edited field in the same result. If neither is
            // set, the document stays as it is.
            if (ergebnis->loeschen)
                selbst->_aendern([&] { selbst->_b().feldEntfernen(seite, feld); });
            else if (ergebnis->feld)
                selbst->_aendern([&] { selbst->_b().feldErsetzen(seite, feld, ergebnis->feld); });
        });
}

}  // namespace velmor
