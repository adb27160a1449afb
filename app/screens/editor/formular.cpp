// The editor's form commands over the whole document, and what a tap or a
// drawn frame on a form field does.

#include "screens/editor/formular.h"
#include "plattform/zukunft_gescheitert.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/anmerkungen/bild_laden.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/stapel/formular_kopien.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "data/formular/formular_austausch.h"
#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "data/umwandlung/export.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/zukunft_ablauf.h"
#include "plattform/zukunft_vorab.h"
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
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

namespace velmor {

namespace {

// The sentence that follows an import's message when values were cut to
// their field's limit: the entries (names, or copies with their names)
// joined by `trenner`, the first eight of them; empty when none was cut.
QString gekuerztSatz(const QStringList& eintraege, const QString& trenner) {
    if (eintraege.isEmpty())
        return {};
    // The leading full stop closes the sentence before it, so the message this is appended to must
    // not end with one itself.
    return QStringLiteral(". ") +
           sprache::tr("Auf die Höchstlänge des Feldes gekürzt: {0}", {sprache::aufzaehlung(eintraege, 8, trenner)});
}

// The sentence naming values that lost characters the file cannot hold
// (emoji); empty when there are none.
QString ohneZeichenSatz(const QStringList& eintraege, const QString& trenner) {
    if (eintraege.isEmpty())
        return {};
    return QStringLiteral(". ") +
           sprache::tr("Ohne Zeichen wie Emojis übernommen: {0}", {sprache::aufzaehlung(eintraege, 8, trenner)});
}

// The limit for the automatic recognition after opening. The command in the form menu passes no
// limit and reads the whole document.
constexpr int automatischSeiten = 30;

// The sentence that follows a recognition's message when pages held too
// much to be evaluated: their numbers from 1, the first eight of them;
// empty when there are none.
QString zuUmfangreichSatz(const QList<int>& seiten) {
    if (seiten.isEmpty())
        return {};
    QStringList nummern;
    // Indices count from 0, the user from 1: pages 0 and 4 are named "1, 5". With nine pages the
    // first eight appear, followed by an ellipsis.
    for (int s : seiten.mid(0, 8))
        nummern << QString::number(s + 1);
    QString liste = nummern.join(QStringLiteral(", "));
    if (seiten.size() > 8)
        liste += QStringLiteral(" …");
    // Begins with a blank and no full stop, because the recognition messages it follows already
    // end with one.
    return u' ' + sprache::tr("Seiten mit zu vielen Linien oder Zeichen wurden nicht ausgewertet: {0}", {liste});
}

QString keineFelder() { return sprache::tr("Das PDF hat keine Formularfelder"); }

// Adds up the lists of the pages. The number goes into messages and also tells whether anything
// was found.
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
    // Builds one row per field name, in the order given, and numbers them. Rows can be moved
    // afterwards but not added or removed, so `namen()` returns the same names in a new order.
    explicit RechenListe(const QStringList& namen, QWidget* eltern) : QListWidget(eltern) {
        setObjectName(QStringLiteral("rechenfolge_liste"));
        setDragDropMode(QAbstractItemView::InternalMove);
        setDefaultDropAction(Qt::MoveAction);
        setSelectionMode(QAbstractItemView::SingleSelection);
        for (const QString& n : namen) {
            auto* zeile = new QListWidgetItem(this);
            // The bare name is kept apart from the visible text, because that text carries the
            // number and changes with every move. Reading the order back uses this value.
            zeile->setData(Qt::UserRole, n);
            zeile->setData(Qt::AccessibleDescriptionRole, QStringLiteral("rechen_") + n);
            zeile->setSizeHint(QSize(0, 48));
        }
        nummerieren();
        // Covers moves that reach the model as row moves. dropEvent and keyPressEvent renumber on
        // their own, so the numbers do not depend on how a move is carried out.
        connect(model(), &QAbstractItemModel::rowsMoved, this, [this] { nummerieren(); });
        // The height grows by 56 per row plus 8 until it reaches 420: three names give 176, seven
        // give 400, and from eight on the list scrolls.
        setFixedSize(360, std::min(56 * static_cast<int>(namen.size()) + 8, 420));
    }

    QStringList namen() const {
        QStringList n;
        for (int i = 0; i < count(); ++i)
            n.append(item(i)->data(Qt::UserRole).toString());
        return n;
    }

    // Rewrites the visible texts alone. The name is inserted last, so a percent sign followed by a
    // digit inside a name is not mistaken for a placeholder.
    void nummerieren() {
        for (int i = 0; i < count(); ++i)
            item(i)->setText(QStringLiteral("(%1)  %2").arg(i + 1).arg(item(i)->data(Qt::UserRole).toString()));
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int zeile = currentRow();
        // Keys other than Up and Down give -1 and fail the range test below. So does Alt+Up on the
        // first row, and Alt+Down on the last of four rows gives 4, which is not below the count.
        // The row itself is tested too, because with no current row Down would compute 0.
        const int ziel = e->key() == Qt::Key_Up ? zeile - 1 : e->key() == Qt::Key_Down ? zeile + 1 : -1;
        if ((e->modifiers() & Qt::AltModifier) && zeile >= 0 && ziel >= 0 && ziel < count()) {
            // takeItem hands the item to the caller, and insertItem gives it back to the list. The
            // target index holds in both directions: with A, B, C, moving B down leaves A, C and
            // inserts at 2, giving A, C, B.
            QListWidgetItem* it = takeItem(zeile);
            insertItem(ziel, it);
            setCurrentRow(ziel);
            nummerieren();
            return;
        }
        QListWidget::keyPressEvent(e);
    }
    void dropEvent(QDropEvent* e) override {
        QListWidget::dropEvent(e);
        nummerieren();
    }
};

// Shows the list and returns at once; the future is completed when the dialog ends. It yields the
// new order after OK and nothing after any other ending.
QFuture<std::optional<QStringList>> rechenfolgeDialog(QWidget* kontext, const QStringList& namen) {
    auto* dialog = new QDialog(kontext ? kontext->window() : nullptr);
    dialog->setObjectName(QStringLiteral("rechenfolge_dialog"));
    // The dialog deletes itself after closing. Its list must therefore be read in the finished
    // handler below and not by whoever receives the result.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(sprache::tr("Berechnungsreihenfolge"));
    dialog->setWindowIcon(QIcon::fromTheme(QStringLiteral("accessories-calculator")));
    auto* layout = new QVBoxLayout(dialog);
    auto* liste = new RechenListe(namen, dialog);
    layout->addWidget(liste);
    auto* zeile = new QHBoxLayout;
    zeile->addStretch(1);
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), dialog);
    // Keeps the Enter key with the OK button, which would otherwise have to share it.
    abbrechen->setAutoDefault(false);
    auto* ok = new QPushButton(sprache::tr("OK"), dialog);
    ok->setObjectName(QStringLiteral("rechenfolge_ok"));
    ok->setDefault(true);
    zeile->addWidget(abbrechen);
    zeile->addWidget(ok);
    layout->addLayout(zeile);
    QObject::connect(abbrechen, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // A QPromise can only be moved, but a function connected to a signal has to be copyable. The
    // shared pointer solves that and keeps the promise alive for as long as the connection exists.
    auto versprechen = std::make_shared<QPromise<std::optional<QStringList>>>();
    versprechen->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen, liste](int ergebnis) {
        versprechen->addResult(ergebnis == QDialog::Accepted ? std::optional(liste->namen()) : std::nullopt);
        versprechen->finish();
    });
    // open() returns immediately and runs no event loop of its own, so the caller can attach its
    // continuation before the user answers.
    dialog->open();
    return versprechen->future();
}

}  // namespace

// Gives one pair per field name, since several fields may share a name. The position is that of
// the first occurrence, the value that of the last: A=1, B=2, A=3 becomes (A, 3), (B, 2).
QList<QPair<QString, QString>> EditorFormular::_feldWerte() const {
    QList<QPair<QString, QString>> werte;
    // Stores positions and not pointers, because the list moves its elements while it grows.
    QHash<QString, qsizetype> stelle;
    for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(_k._b())) {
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

// Only searches and names; adding the fields is left to the caller, which first decides whether it
// wants them. A missing recognition service is reported through a failed future, so callers meet
// it on the same path as an error during the search.
QFuture<GefundeneFelder> EditorFormular::_felderSuchen(std::optional<int> maxSeiten) {
    const auto erkennen = pdfEditorDienste().formularErkennen;
    if (!erkennen)
        return QtFuture::makeExceptionalFuture<GefundeneFelder>(std::make_exception_ptr(
            ZustandsFehler(QStringLiteral("Die Formularerkennung ist in dieser Version noch nicht verfügbar"))));
    // A coroutine over copies: the pages are read one after the other.
    struct Lauf {
        // A static function sees neither this object nor any captures. The search can thus run on
        // after the editor has closed, holding the document through its own shared pointer.
        static zukunft::Ablauf<GefundeneFelder> ablauf(
            std::shared_ptr<PdfBearbeitung> b, int seiten,
            std::function<QFuture<ErkannteFelder>(std::shared_ptr<PdfBearbeitung>, int)> erkennen) {
            // Holds the names of the document and, as the loop goes on, those handed out in this
            // run, so that fields found on different pages do not collide either.
            QSet<QString> belegt;
            for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(*b))
                belegt.insert(sf.feld->name);
            GefundeneFelder ergebnis;
            for (int i = 0; i < seiten; ++i) {
                QFuture<ErkannteFelder> f = erkennen(b, i);
                const ErkannteFelder gefunden = co_await zukunft::warten(f);
                // Such a page is remembered for the message by its index from 0. The loop still
                // goes through whatever fields were delivered for it.
                if (gefunden.zuUmfangreich)
                    ergebnis.zuUmfangreich.append(i);
                for (const FormFeldZeiger& feld : gefunden.felder) {
                    if (!feld)
                        continue;
                    QString name = feld->name;
                    // Appends the first free number: if "Name" and "Name 1" are taken, the loop
                    // tries "Name", then "Name 1", and stops at "Name 2".
                    for (int n = 1; belegt.contains(name); ++n)
                        name = feld->name + u' ' + QString::number(n);
                    belegt.insert(name);
                    // A field that keeps its name is used as delivered, a renamed one is copied.
                    // The page gets an entry in the map at this point, so pages without fields
                    // have none.
                    ergebnis.felder[i].append(name == feld->name ? feld : feld->kopie({.name = name}));
                }
            }
            co_return ergebnis;
        }
    };
    // The limit never exceeds the document: with 30 allowed, a document of 100 pages has 30 read
    // and one of 12 has 12.
    const int seiten = maxSeiten ? std::min(*maxSeiten, _k._b().seitenzahl()) : _k._b().seitenzahl();
    return Lauf::ablauf(_k.bearbeitung(), seiten, erkennen).future();
}

// The common entry for the form menu. It checks the permission, then starts a dialog, a busy step
// or both, and returns without waiting for them. Whoever needs the end of the action has to wait
// for the returned future.
QFuture<void> EditorFormular::_formularAktion(FormularAktion aktion) {
    // Fields and their values are the permission of comments; the tab
    // order is the document's.
    const bool liest = aktion == FormularAktion::exportieren || aktion == FormularAktion::perMail;
    // Exporting and mailing only read and pass here without a permission. The tab order needs the
    // right to change the document, the remaining actions the right to comment.
    if (!liest && !(aktion == FormularAktion::tabReihenfolge ? _k._aendernErlaubt()
                                                             : _k._kommentierenErlaubt()))
        return zukunft::fertig();
    QPointer<QWidget> selbst(_k.dialogEltern());
    // Used as the context of continuations that have to run in the main thread even when the
    // editor is gone by then. They check `selbst` themselves before touching it.
    const auto app = QCoreApplication::instance();
    switch (aktion) {
    case FormularAktion::erkennen: {
        if (!_k._angeboten(bool(pdfEditorDienste().formularErkennen), sprache::tr("Formular erkennen")))
            return zukunft::fertig();
        return _k._ausfuehren([selbst, this] {
                   // Attached to the application and not to the editor's widget, so the step
                   // reaches its end even if the editor closes during the search.
                   return _felderSuchen().then(QCoreApplication::instance(),
                                               [this, selbst](const GefundeneFelder& gefunden) {
                                                   if (!selbst)
                                                       return;
                                                   const auto& felder = gefunden.felder;
                                                   // Prepared for both outcomes: pages that were too
                                                   // much to evaluate are worth knowing about when
                                                   // nothing was found as well.
                                                   const QString zuviel = zuUmfangreichSatz(gefunden.zuUmfangreich);
                                                   const int zahl = felderZahl(felder);
                                                   if (zahl == 0) {
                                                       _k._meldung(sprache::tr(
                                                           "Keine Felder erkannt. Bei Scans erst Text erkennen (OCR), "
                                                           "sonst Felder mit den Werkzeugen anlegen.") + zuviel);
                                                       return;
                                                   }
                                                   // All found fields are added in a single change. If
                                                   // it fails, neither the mode nor the message
                                                   // changes.
                                                   if (zukunft::gescheitert(_k._aendern([&] {
                                                           formular_bearbeitung::felderHinzufuegen(_k._b(), felder);
                                                       })))
                                                       return;
                                                   _k.steuerung().modusSetzen(Modus::formular);
                                                   _k._meldung(sprache::tr(
                                                       "{0} Felder erkannt. Antippen zum Ausfüllen; mit einem "
                                                       "Feldwerkzeug antippen zum Umbenennen oder Löschen.",
                                                       {zahl}) + zuviel);
                                               });
               })
            .then([](bool) {});
    }
    case FormularAktion::zuruecksetzen:
        return _zuruecksetzenFragen(sprache::tr("Alle Felder werden geleert."));
    case FormularAktion::exportieren: {
        // Asked before anything else, so the user is not led through the password question and a
        // save dialog for a document without fields.
        if (!formular_bearbeitung::hatFormular(_k._b())) {
            _k._meldung(keineFelder());
            return zukunft::fertig();
        }
        return _werteExportieren();
    }
    case FormularAktion::perMail:
        if (!formular_bearbeitung::hatFormular(_k._b())) {
            _k._meldung(keineFelder());
            return zukunft::fertig();
        }
        return _formularPerMail();
    // The whole import runs in the continuation of the file dialog. It compares the file with the
    // fields as they are then, not as they were when the menu was used.
    case FormularAktion::importieren:
        return datei_dialoge::textWaehlen({QStringLiteral("xfdf"), QStringLiteral("xml")})
            .then(_k.dialogEltern(), [this, selbst](std::optional<QString> text) {
                if (!selbst || !text)
                    return;
                QMap<QString, QString> gelesen;
                try {
                    // Throws a FormatFehler on anything that is not valid XFDF. Caught here, it
                    // leaves the document unchanged.
                    gelesen = formular::xfdfLesen(*text);
                } catch (const FormatFehler&) {
                    _k._meldung(sprache::tr("Die Datei ist kein gültiges XFDF"));
                    return;
                }
                QSet<QString> namen;
                QList<FormFeldZeiger> felder;
                // Collects both forms needed below: the names to filter the values by, and the
                // fields themselves for their length limits.
                for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(_k._b())) {
                    namen.insert(sf.feld->name);
                    felder.append(sf.feld);
                }
                // The file holds no more than a field's limit: a longer
                // value is cut here, where the user is told.
                const QStringList gekuerzt = formular::werteBegrenzen(gelesen, felder);
                const QStringList ohneZeichen = formular::werteOhneZeichenUeber16Bit(gelesen);
                formular_rechnen::FeldWerte werte;
                // Drops values whose names do not occur in this document, so that the count in the
                // message speaks only of fields that exist.
                for (auto it = gelesen.cbegin(); it != gelesen.cend(); ++it)
                    if (namen.contains(it.key()))
                        werte.insert(it.key(), it.value());
                // Without a single match no change is started, and the message below then reports
                // 0 values taken over.
                if (!werte.isEmpty() &&
                    zukunft::gescheitert(_k._aendern([&] { formular_bearbeitung::feldWerteSetzen(_k._b(), werte); })))
                    return;
                // With five values in the file and three known names the message reads "3 von 5"
                // and adds that the other fields do not exist here. When the counts are equal the
                // addition is left out.
                const auto genommen = werte.size();
                const auto alle = gelesen.size();
                _k._meldung(sprache::tr(
                                "{0} von {1} Werten übernommen{2}",
                                {genommen, alle,
                                 genommen < alle ? sprache::tr(" (übrige Felder gibt es hier nicht)") : QString()}) +
                            gekuerztSatz(gekuerzt, QStringLiteral(", ")) +
                            ohneZeichenSatz(ohneZeichen, QStringLiteral(", ")));
            });
    // Fills one copy of the document per data row and saves the copies. The open document itself
    // is not changed. The stages are chained futures: choose the file, check it, produce the
    // copies, save them, report.
    case FormularAktion::ausCsv: {
        if (!formular_bearbeitung::hatFormular(_k._b())) {
            _k._meldung(keineFelder());
            return zukunft::fertig();
        }
        return datei_dialoge::textWaehlen({QStringLiteral("csv"), QStringLiteral("txt")})
            .then(_k.dialogEltern(),
                  [this, selbst, app](std::optional<QString> text) -> QFuture<void> {
                      if (!selbst || !text)
                          return zukunft::fertig();
                      const QList<CsvZeile> zeilen = formular::csvLesen(*text);
                      // Must come before the column check, which reads the first row.
                      if (zeilen.isEmpty()) {
                          _k._meldung(sprache::tr("Die CSV-Datei enthält keine Datenzeilen"));
                          return zukunft::fertig();
                      }
                      QSet<QString> namen;
                      for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(_k._b()))
                          namen.insert(sf.feld->name);
                      // One matching column is enough to go on. Only the first row is asked, as
                      // its column names come from the heading line of the file.
                      bool passt = false;
                      for (const QString& spalte : zeilen.first().spaltennamen())
                          passt = passt || namen.contains(spalte);
                      if (!passt) {
                          _k._meldung(sprache::tr("Keine Spalte passt zu einem Feldnamen. Die erste Zeile der "
                                                  "CSV muss die Feldnamen enthalten."));
                          return zukunft::fertig();
                      }
                      // Taken before the busy step, so that the copies are made from this document
                      // however long they take.
                      auto bearbeitung = _k.bearbeitung();
                      const QString basis = export_::sichererDateiname(_k._basisName());
                      return _k
                          ._ausfuehren([=, this]() -> QFuture<void> {
                              // The callback counts from 0, so the first of twenty forms is shown
                              // as "Formular 1 von 20".
                              auto fortschritt = [this, selbst](int fertig, int gesamt) {
                                  if (selbst)
                                      _k._meldung(sprache::tr("Formular {0} von {1} …", {fertig + 1, gesamt}));
                              };
                              // These three lists are filled by the first continuation and read by
                              // the last one. Neither owns the other, hence the shared pointers.
                              auto gekuerzt = std::make_shared<QStringList>();
                              auto ohneZeichen = std::make_shared<QStringList>();
                              auto unvollstaendig = std::make_shared<QStringList>();
                              return formular_kopien::formulareAusCsv(bearbeitung, zeilen, basis, fortschritt)
                                  .then(app,
                                        [gekuerzt, ohneZeichen, unvollstaendig](const CsvFormulare& kopien) {
                                            // value(i) yields an empty entry where a list is
                                            // shorter than the list of files, and the direct index
                                            // is used only after that test has found something.
                                            for (qsizetype i = 0; i < kopien.dateien.size(); ++i) {
                                                if (!kopien.gekuerzt.value(i).isEmpty())
                                                    gekuerzt->append(kopien.dateien[i].name + QStringLiteral(": ") +
                                                                     kopien.gekuerzt[i].join(QStringLiteral(", ")));
                                                if (!kopien.ohneZeichen.value(i).isEmpty())
                                                    ohneZeichen->append(
                                                        kopien.dateien[i].name + QStringLiteral(": ") +
                                                        kopien.ohneZeichen[i].join(QStringLiteral(", ")));
                                                // A copy without some part must not pass as complete.
                                                if (!kopien.uebersprungen.value(i).isEmpty())
                                                    unvollstaendig->append(
                                                        kopien.dateien[i].name + QStringLiteral(": ") +
                                                        kopien.uebersprungen[i].join(QStringLiteral(", ")));
                                            }
                                            // Saving is itself asynchronous, so this continuation
                                            // returns a future inside a future, which unwrap()
                                            // flattens below. The number of files travels along,
                                            // because the copies no longer exist when the message
                                            // is built.
                                            return datei_dialoge::dateienSpeichern(kopien.dateien).then(
                                                [zahl = kopien.dateien.size()](std::optional<QString> ort) {
                                                    return std::pair(zahl, ort);
                                                });
                                        })
                                  .unwrap()
                                  .then(app, [this, selbst, gekuerzt, ohneZeichen, unvollstaendig](
                                                 std::pair<qsizetype, std::optional<QString>> ergebnis) {
                                      // No place means the files were not saved; then the remarks
                                      // about cut or skipped values are dropped as well.
                                      if (selbst && ergebnis.second)
                                          _k._meldung(
                                              sprache::tr("{0} Formulare gespeichert: {1}",
                                                          {ergebnis.first, *ergebnis.second}) +
                                              gekuerztSatz(*gekuerzt, QStringLiteral("; ")) +
                                              ohneZeichenSatz(*ohneZeichen, QStringLiteral("; ")) +
                                              (unvollstaendig->isEmpty()
                                                   ? QString()
                                                   : QStringLiteral(". ") +
                                                         sprache::tr("Nicht gespeichert: {0}",
                                                                     {sprache::aufzaehlung(*unvollstaendig, 8,
                                                                                           QStringLiteral("; "))})));
                                  });
                          })
                          .then([](bool) {});
                  })
            .unwrap();
    }
    case FormularAktion::tabReihenfolge:
        return schuetzen_dialoge::tabReihenfolgeDialog(_k.dialogEltern(), _k._b().daten().tabReihenfolge)
            .then(_k.dialogEltern(), [this, selbst](std::optional<QString> code) {
                if (!selbst || !code)
                    return;
                // Two kinds of empty are kept apart: no answer at all has left above and changes
                // nothing, whereas an empty code is an answer and removes the fixed order from the
                // document.
                _k._zustand([&] {
                    formular_bearbeitung::tabReihenfolgeSetzen(_k._b(),
                                                               code->isEmpty() ? std::nullopt : std::optional(*code));
                });
                _k.geaendertMelden();
                _k._meldung(sprache::tr("Tab-Reihenfolge wird beim Speichern festgelegt"));
            });
    }
    // Every case above returns by itself; this remains for a value outside the enumeration.
    return zukunft::fertig();
}

// Asks about the password because the values leave the protected document in a readable text file.
// They are collected after the answer, so the file holds what the fields contain at that moment.
zukunft::Ablauf<void> EditorFormular::_werteExportieren() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<bool> ohneSchutz = _k._ohneSchutzErlaubt();
    if (!co_await zukunft::warten(ohneSchutz) || !selbst)
        co_return;
    const auto werte = _feldWerte();
    const QString xfdf = formular::xfdfSchreiben(werte, _k._b().name());
    const QFuture<bool> f = datei_dialoge::textSpeichern(xfdf, _k._basisName() + QStringLiteral(".xfdf"));
    // The result is read only after the wait has finished, so result() does not block. Nothing is
    // reported if the save dialog was cancelled or the editor has closed.
    if (co_await zukunft::warten(f); f.result() && selbst)
        _k._meldung(sprache::tr("{0} Feldwerte exportiert", {werte.size()}));
}

// Sends the same XFDF text as _werteExportieren, after the same password question, but as an
// attachment. The document itself is not sent.
zukunft::Ablauf<void> EditorFormular::_formularPerMail() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    const QFuture<bool> ohneSchutz = _k._ohneSchutzErlaubt();
    if (!co_await zukunft::warten(ohneSchutz) || !selbst)
        co_return;
    // Everything the mail consists of is made ready before the busy step and copied into it, so
    // the hand-off does not read the document.
    const QString anhang = export_::sichererDateiname(_k._basisName()) + QStringLiteral(".xfdf");
    const QString xfdf = formular::xfdfSchreiben(_feldWerte(), _k._b().name());
    const QString betreff = sprache::tr("Formulardaten: {0}", {_k._basisName()});
    const auto senden = pdfEditorDienste().mailSenden;
    const QFuture<bool> lauf = _k._ausfuehren([=, this]() -> QFuture<void> {
               if (!senden)
                   return zukunft::fertig();
               // Not then() on the worker's future, which could meet the
               // moment the hand-off ends.
               return zukunft::danach(
                   senden({MailAnhang{xfdf.toUtf8(), anhang, QStringLiteral("application/vnd.adobe.xfdf")}}, betreff),
                   [this, selbst, anhang](MailErgebnis ergebnis) {
                       // The outcome is put into words by the mail part; the text passed along is
                       // meant for the case that a new mail was opened.
                       if (selbst)
                           _k._meldung(mail_senden::ergebnisMeldung(
                               ergebnis, sprache::tr("Neue Mail mit {0} geöffnet, gesendet wird im Mailprogramm",
                                                     {anhang})));
                   });
           });
    co_await zukunft::warten(lauf);
}

// Runs after opening without being asked, so it stays silent wherever it cannot or should not act:
// failures are swallowed, and a weak result is discarded without a message.
QFuture<void> EditorFormular::_formularAutomatischErkennen() {
    if (_formularAutomatischVersucht)
        return zukunft::fertig();
    // Set before the conditions are tested. An editor gets one attempt, even if that attempt ends
    // at the next line.
    _formularAutomatischVersucht = true;
    // Runs only for an untouched document that has pages but no form yet, with the setting
    // switched on and the service present.
    if (!Einstellungen::instanz().formularErkennenBeimOeffnen || !pdfEditorDienste().formularErkennen ||
        _k._b().seitenzahl() == 0 || formular_bearbeitung::hatFormular(_k._b()) || _k._b().ungespeichert())
        return zukunft::fertig();
    QPointer<QWidget> selbst(_k.dialogEltern());
    QFuture<GefundeneFelder> suche;
    // Guards against an error thrown before there is a future at all. One that occurs during the
    // search arrives in onFailed at the end of the chain.
    try {
        suche = _felderSuchen(automatischSeiten);
    } catch (...) {
        return zukunft::fertig();
    }
    return suche
        .then(_k.dialogEltern(),
              [this, selbst](const GefundeneFelder& gefunden) {
                  // The editor may have ended meanwhile.
                  if (!selbst)
                      return;
                  const auto& felder = gefunden.felder;
                  PdfBearbeitung& b = _k._b();
                  // The user may have changed the document meanwhile.
                  if (formular_bearbeitung::hatFormular(b) || b.ungespeichert())
                      return;
                  // Recognition can be mistaken, so the result must look like a form: at least two
                  // check boxes, or at least three text fields whose names do not start with
                  // "Textfeld". One check box with two named fields is discarded, two check boxes
                  // alone are enough.
                  int kaestchen = 0, benannt = 0;
                  for (const auto& liste : felder)
                      for (const FormFeldZeiger& f : liste) {
                          if (f->typ == FeldTyp::kontrollkaestchen)
                              ++kaestchen;
                          else if (f->typ == FeldTyp::text && !f->name.startsWith(QLatin1String("Textfeld")))
                              ++benannt;
                      }
                  if (kaestchen < 2 && benannt < 3)
                      return;
                  // Adding the fields and marking the document as saved belong together: the user
                  // has done nothing yet and should not be asked to save on closing.
                  _k._aendern([&] {
                      formular_bearbeitung::felderHinzufuegen(b, felder);
                      b.alsGespeichertMerken();
                  });
                  // Remembers the page list as it is right after the change. It is held weakly, so
                  // it neither keeps the list alive nor hinders later changes;
                  // _erkennungRueckgaengig compares against it.
                  _erkannteListe = std::shared_ptr<const void>(b.seitenliste());
                  _k.steuerung().bereichSetzen(Bereich::formular);
                  _k.steuerung().modusSetzen(Modus::formular);
                  _k._zustand();
                  // Removes a message that may still be showing, so that the offer to undo takes
                  // its place.
                  meldungsleiste::verbergen(selbst);
                  QPointer<QWidget> editor(selbst);
                  meldungsleiste::zeigen(
                      selbst,
                      sprache::tr("Formular erkannt: {0} Felder sind jetzt ausfüllbar.", {felderZahl(felder)}) +
                          zuUmfangreichSatz(gefunden.zuUmfangreich),
                      sprache::tr("Rückgängig"),
                      [this, editor] {
                          // The button can be pressed after the editor has gone, hence the check
                          // in front of the call.
                          if (editor)
                              _erkennungRueckgaengig();
                      },
                      8000, true);
              })
        .onFailed(_k.dialogEltern(), [] {});
}

// Follows the undo button of the automatic recognition. It takes the fields away, marks the
// document as saved and returns to the view for reading, but only if nothing has happened since.
void EditorFormular::_erkennungRueckgaengig() {
    PdfBearbeitung& b = _k._b();
    // The comparison below goes by ownership and not by address: if neither pointer orders before
    // the other, both belong to the same list. A new list that happens to reuse the address of an
    // old one is thus not mistaken for it.
    const std::shared_ptr<const void> jetzt(b.seitenliste());
    // Only the very page list the recognition produced may be taken back:
    // after any later change (saved or not) the fields stay, and so does
    // everything the user did.
    const bool unveraendert = !_erkannteListe.expired() && !_erkannteListe.owner_before(jetzt) &&
                              !jetzt.owner_before(_erkannteListe);
    if (!unveraendert || b.ungespeichert() || !b.kannRueckgaengig())
        return;
    // Forgotten before undoing, so that a second press finds nothing to take back.
    _erkannteListe.reset();
    _k._aendern([&] {
        // Undoing counts as a change of its own, so the mark as saved has to come after it and not
        // before.
        b.rueckgaengig();
        b.alsGespeichertMerken();
    });
    _k.steuerung().bereichSetzen(Bereich::kommentieren);
    _k.steuerung().modusSetzen(Modus::hand);
    _k._zustand();
}

// Shared by the menu entry and by reset buttons inside the form, which differ only in the text
// they pass. Nothing is emptied without a yes.
QFuture<void> EditorFormular::_zuruecksetzenFragen(const QString& text) {
    QPointer<QWidget> selbst(_k.dialogEltern());
    return frage_dialog::fragen(_k.dialogEltern(), {.titel = sprache::tr("Formular zurücksetzen?"),
                                                    .text = text,
                                                    .bestaetigen = sprache::tr("Zurücksetzen"),
                                                    .schluessel = QStringLiteral("zuruecksetzen_ok"),
                                                    .name = QStringLiteral("zuruecksetzen_dialog")})
        .then(_k.dialogEltern(), [this, selbst](bool ja) {
            if (selbst && ja)
                _k._aendern([&] { formular_bearbeitung::formularZuruecksetzen(_k._b()); });
        });
}

// Shows the calculated fields in their present order and stores the new one as a change. It needs
// the right to alter the document, not merely to comment.
QFuture<void> EditorFormular::_rechenfolge() {
    if (!_k._aendernErlaubt())
        return zukunft::fertig();
    const QStringList folge = formular_bearbeitung::rechenfolge(_k._b());
    // An empty list means that no field calculates anything. The message explains how to get one
    // instead of opening an empty dialog.
    if (folge.isEmpty()) {
        _k._meldung(sprache::tr("Keine Rechenfelder. Im Feldwerkzeug ein Textfeld antippen und unter „Berechnen“ "
                                "Summe, Produkt usw. wählen."));
        return zukunft::fertig();
    }
    QPointer<QWidget> selbst(_k.dialogEltern());
    return rechenfolgeDialog(_k.dialogEltern(), folge)
        .then(_k.dialogEltern(), [this, selbst](std::optional<QStringList> neu) {
        if (selbst && neu)
            _k._aendern([&] { formular_bearbeitung::rechenfolgeSetzen(_k._b(), *neu); });
        });
}

// ---- what tapping a field leads to -----------------------------------------------------

QFuture<void> EditorFormular::_bildfeldWaehlen(int, const FormFeldZeiger& feld) {
    QPointer<QWidget> selbst(_k.dialogEltern());
    const auto app = QCoreApplication::instance();
    // Picture choice, preparation and storing are chained. The inner future is returned to the
    // chain and flattened by unwrap(), so the caller's future ends only when the picture is set or
    // the attempt has been given up.
    return datei_dialoge::bildDateiWaehlen()
        .then(_k.dialogEltern(),
              [this, selbst, app, feld](std::optional<QByteArray> datei) -> QFuture<void> {
                  if (!selbst || !datei)
                      return zukunft::fertig();
                  return _k
                      ._ausfuehren([=, this]() -> QFuture<void> {
                          // Decoding and re-encoding a large picture takes a
                          // while: on a worker, with a copy of the bytes,
                          // started once the continuation hangs on it.
                          zukunft::Vorab<std::optional<JpegBild>> vorbereitet;
                          QFuture<void> gesetzt =
                              vorbereitet.future().then(app, [this, selbst, feld](std::optional<JpegBild> bild) {
                                  if (!selbst)
                                      return;
                                  // A file that cannot be read as a picture arrives as an empty
                                  // optional and not as an error, so the message is given here.
                                  if (!bild) {
                                      _k._meldung(sprache::tr("Bild ließ sich nicht lesen"));
                                      return;
                                  }
                                  // The picture becomes an ordinary field value that carries the
                                  // JPEG bytes with width and height. It is set by name, through
                                  // the same call as typed text.
                                  const QString wert = formular::bildfeldWert(bild->jpeg, bild->breite, bild->hoehe);
                                  if (zukunft::gescheitert(_k._aendern(
                                          [&] { formular_bearbeitung::feldWerteSetzen(_k._b(), {{feld->name, wert}}); })))
                                      return;
                                  _k._meldung(
                                      sprache::tr("Bild gesetzt, wird beim Speichern ins Feld eingefügt"));
                              });
                          // The worker gets its own copy of the bytes, because the optional they
                          // came from belongs to the continuation and may be gone before decoding
                          // ends.
                          vorbereitet.starten(
                              [bytes = *datei] { return bild_laden::hintergrundBildVorbereiten(bytes); });
                          return gesetzt;
                      })
                      .then([](bool) {});
              })
        .unwrap();
}

QFuture<void> EditorFormular::_barcodeFeldBearbeiten(int seite, const FormFeldZeiger& feld) {
    // The fields a code may show: each name once, in form order.
    QStringList kandidaten;
    for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(_k._b())) {
        // Signatures, pictures, buttons and bar codes are left out. A code can therefore not be
        // chosen as its own source.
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
    QPointer<QWidget> selbst(_k.dialogEltern());
    return formular_dialoge::barcodeFeldDialog(_k.dialogEltern(), feld, kandidaten)
        .then(_k.dialogEltern(), [this, selbst, seite, feld](std::optional<FormFeldZeiger> neu) {
            if (!selbst || !neu || !*neu)
                return;
            if (zukunft::gescheitert(_k._aendern([&] { formular_bearbeitung::feldErsetzen(_k._b(), seite, feld, *neu); })))
                return;
            // With an action of its own the field does not take its content from the other fields,
            // so the hint would be wrong there.
            if ((*neu)->aktion.trimmed().isEmpty())
                _k._meldung(sprache::tr("Der Code wird beim Speichern aus den Feldwerten erzeugt"));
        });
}

QFuture<void> EditorFormular::_feldWertBearbeiten(int seite, const FormFeldZeiger& feld) {
    // Where the field stands on screen, so that a menu drops down from it;
    // a page the viewer has not laid out has none.
    std::optional<QRect> amFeld;
    // Leads a point of the page step by step to the screen: page, document, viewer, window,
    // screen. The viewer numbers pages from 1, hence the added one.
    const auto ecke = [&](double x, double y) -> std::optional<QPointF> {
        const std::optional<QPointF> d = _k.viewer().seiteZuDokument(seite + 1, {x, y});
        if (!d)
            return std::nullopt;
        return _k.dialogEltern()->window()->mapToGlobal(_k.viewer().lokalZuFenster(_k.viewer().dokumentZuLokal(*d)));
    };
    const auto a = ecke(feld->rechteck.links, feld->rechteck.oben);
    const auto b = ecke(feld->rechteck.rechts, feld->rechteck.unten);
    // Both corners are needed. On a turned page they can change sides: (300, 200) and (100, 260)
    // are normalised to left 100, top 200, width 200, height 60. Without a position the dialog is
    // simply given none.
    if (a && b)
        amFeld = QRectF(*a, *b).normalized().toAlignedRect();
    QPointer<QWidget> selbst(_k.dialogEltern());
    return formular_dialoge::feldWertErfragen(_k.dialogEltern(), feld, amFeld)
        .then(_k.dialogEltern(), [this, selbst, feld](std::optional<QString> wert) {
            // Confirming without having changed anything does not reach the document, so no change
            // is recorded.
            if (selbst && wert && *wert != feld->wert)
                _getipptenWertSetzen(feld, *wert);
        });
}


// Characters are removed first and the length is limited afterwards, so that a removed emoji does
// not use up room: with a limit of five, "ab", an emoji and "cde" become "abcde" and nothing else
// is lost.
void EditorFormular::_getipptenWertSetzen(const FormFeldZeiger& feld, const QString& wert) {
    // The file holds no more than the field's limit: a longer value would
    // be cut on saving without a word.
    const QString schreibbar = formular::ohneZeichenUeber16Bit(wert);
    const QString begrenzt = formular::wertBegrenzt(*feld, schreibbar);
    // Compares the final value with the old one. If the field holds "abc" and takes three
    // characters, typing "abcdef" changes nothing, yet the message about the cut still appears
    // below.
    if (begrenzt != feld->wert &&
        zukunft::gescheitert(
            _k._aendern([&] { formular_bearbeitung::feldWerteSetzen(_k._b(), {{feld->name, begrenzt}}); })))
        return;
    // One message at most: when characters were removed and the rest was cut as well, the removal
    // is the one reported.
    if (schreibbar != wert)
        _k._meldung(sprache::tr("„{0}“ nimmt keine Zeichen wie Emojis auf, sie wurden entfernt", {feld->name}));
    else if (begrenzt != wert)
        _k._meldung(sprache::tr("„{0}“ nimmt höchstens {1} Zeichen auf, der Wert wurde gekürzt",
                                {feld->name, feld->maxLaenge}));
}

// Opens the same dialog as _feldAnlegen, with the last argument false because the field exists
// already. The list of names includes the field's own.
QFuture<void> EditorFormular::_feldEigenschaftenBearbeiten(int seite, const FormFeldZeiger& feld) {
    QStringList namen;
    for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(_k._b()))
        namen.append(sf.feld->name);
    QPointer<QWidget> selbst(_k.dialogEltern());
    return formular_dialoge::feldEigenschaften(_k.dialogEltern(), feld, namen, false)
        .then(_k.dialogEltern(), [this, selbst, seite, feld](std::optional<FeldEigenschaftenErgebnis> ergebnis) {
            if (!selbst || !ergebnis)
                return;
            // Deleting takes precedence: a field delivered along with it is ignored.
            if (ergebnis->loeschen)
                _k._aendern([&] { formular_bearbeitung::feldEntfernen(_k._b(), seite, feld); });
            else if (ergebnis->feld)
                _k._aendern([&] { formular_bearbeitung::feldErsetzen(_k._b(), seite, feld, ergebnis->feld); });
        });
}

// ---- tapping and creating fields on the page ----------------------------------------

QFuture<void> EditorFormular::_feldAntippen(int seite, const FormFeldZeiger& feld) {
    if (!feld)
        return zukunft::fertig();
    // Only fields made here can be edited; a field read from the file is
    // filled even in the field tool.
    if (_k.steuerung().modus == Modus::feldAnlegen && feld->neuAngelegt)
        return _feldEigenschaftenBearbeiten(seite, feld);
    // Comes after the test for the field tool on purpose: a read-only field created here can still
    // be edited with that tool, but not filled in.
    if (feld->nurLesen) {
        _k._meldung(sprache::tr("Dieses Feld ist schreibgeschützt"));
        return zukunft::fertig();
    }
    switch (feld->typ) {
    case FeldTyp::barcode:
        return _barcodeFeldBearbeiten(seite, feld);
    case FeldTyp::kontrollkaestchen:
        // A tap switches between two values: a box that is on gets the value for off, one that is
        // off gets its own export value.
        return _k._aendern([&] {
            formular_bearbeitung::feldWerteSetzen(_k._b(),
                                                  {{feld->name, feld->an() ? formular::aus : feld->exportwert}});
        });
    case FeldTyp::optionsfeld:
        // The buttons of a group share the name: the others go off.
        return _k._aendern([&] { formular_bearbeitung::feldWerteSetzen(_k._b(), {{feld->name, feld->exportwert}}); });
    case FeldTyp::unterschrift:
        return _feldUnterschreiben(seite, feld);
    case FeldTyp::bild:
        return _bildfeldWaehlen(seite, feld);
    case FeldTyp::schaltflaeche:
        // A button with an action runs it. One without falls through to the message that unknown
        // fields get as well.
        if (!feld->aktion.isEmpty())
            return _schaltflaecheAusfuehren(feld);
        [[fallthrough]];
    case FeldTyp::unbekannt:
        _k._meldung(sprache::tr("Schaltflächen führen Aktionen aus, die Velmor nicht startet"));
        return zukunft::fertig();
    // These four differ only in the input the dialog shows, so they share one path.
    case FeldTyp::text:
    case FeldTyp::datum:
    case FeldTyp::menue:
    case FeldTyp::liste:
        return _feldWertBearbeiten(seite, feld);
    }
    return zukunft::fertig();
}

// Knows three actions, resetting, printing and opening a web address. Any other text does nothing.
QFuture<void> EditorFormular::_schaltflaecheAusfuehren(const FormFeldZeiger& feld) {
    QPointer<QWidget> selbst(_k.dialogEltern());
    const QString aktion = feld->aktion;
    if (aktion == QStringLiteral("zuruecksetzen"))
        return _zuruecksetzenFragen(sprache::tr("Alle Eingaben werden geleert."));
    if (aktion == QStringLiteral("drucken"))
        return _k._drucken();
    if (!aktion.startsWith(QStringLiteral("url:")))
        return zukunft::fertig();
    // Cuts off the four characters of "url:". Strict mode rejects a malformed address instead of
    // repairing it, so the user is not asked about an address that differs from the one in the
    // file.
    const QUrl adresse(aktion.mid(4).trimmed(), QUrl::StrictMode);
    const QString schema = adresse.scheme().toLower();
    // The address comes out of the document and is therefore narrowed down: it needs a host and
    // must be http or https. Something like "file:" or "mailto:" ends in the message.
    if (!adresse.isValid() || adresse.host().isEmpty() ||
        (schema != QStringLiteral("http") && schema != QStringLiteral("https"))) {
        _k._meldung(sprache::tr("Ungültige Adresse"));
        return zukunft::fertig();
    }
    // The address is shown and has to be confirmed before it is opened.
    return frage_dialog::fragen(_k.dialogEltern(), {.titel = sprache::tr("Webseite öffnen?"),
                                                    .text = sprache::adresseZumFragen(adresse),
                                                    .bestaetigen = sprache::tr("Öffnen"),
                                                    .schluessel = QStringLiteral("webseite_ok"),
                                                    .name = QStringLiteral("webseite_dialog")})
        .then(_k.dialogEltern(), [selbst, adresse](bool ja) {
            // Looked up only after the answer; where the service is absent, a yes has no effect.
            const auto& oeffnen = pdfEditorDienste().adresseOeffnen;
            if (selbst && ja && oeffnen)
                oeffnen(adresse);
        });
}

// Places a signature as an annotation over the field, fitted into its rectangle and upright on a
// turned page.
QFuture<void> EditorFormular::_feldUnterschreiben(int seite, const FormFeldZeiger& feld) {
    const auto& waehlen = pdfEditorDienste().unterschriftWaehlen;
    if (!_k._angeboten(bool(waehlen), sprache::tr("Unterschrift")))
        return zukunft::fertig();
    QPointer<QWidget> selbst(_k.dialogEltern());
    return waehlen(_k.dialogEltern()).then(_k.dialogEltern(), [this, selbst, seite, feld](std::optional<Unterschrift> u) {
        if (!selbst || !u || seite < 0 || seite >= _k._b().seitenzahl())
            return;
        // Brings the number of quarter turns into the range 0 to 3 even when it is negative: -1
        // becomes 3, and 5 becomes 1.
        const int r = ((_k._b().eintraege()[seite]->seite->drehung() % 4) + 4) % 4;
        const PdfRechteck& f = feld->rechteck;
        // After an odd number of quarter turns the field's height on the page is its width as
        // seen, so the two sides change places.
        const bool quer = r % 2 == 1;
        double w = 0.95 * (quer ? f.oben - f.unten : f.rechts - f.links);
        double h = 0.95 * (quer ? f.rechts - f.links : f.oben - f.unten);
        // A signature without a usable ratio is treated as square, which also keeps the divisions
        // below away from zero.
        const double v = u->verhaeltnis > 0 ? u->verhaeltnis : 1;
        // Fits the signature without distorting it. A field of 200 × 50 leaves 190 × 47.5. With a
        // ratio of 3 the full width would need a height of 63.3, so the width shrinks to 142.5;
        // with a ratio of 5 the width stays and the height becomes 38.
        if (w / v > h)
            w = v * h;
        else
            h = w / v;
        const PdfPunkt mitte{(f.links + f.rechts) / 2, (f.unten + f.oben) / 2};
        // Centred, so the space left over is spread evenly on both sides.
        const QList<PdfPunkt> box = Anmerkung::rahmenUm(mitte, r, w, h);
        // A signature is either a picture or a set of strokes. For strokes the line width follows
        // the size: 142.5 wide gives 1.425, while 40 would give 0.4 and is raised to 0.6 so that
        // the line stays visible.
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
        _k._aendern([&] { anmerkungs_bearbeitung::anmerkungHinzufuegen(_k._b(), seite, a); });
    });
}

// Lets _feldAnlegen continue a group of radio buttons. Groups read from the file are passed over,
// since only fields made here count.
std::optional<QString> EditorFormular::_letzteGruppe(int seite) const {
    if (seite < 0 || seite >= _k._b().seitenzahl())
        return std::nullopt;
    const QList<FormFeldZeiger>& felder = _k._b().eintraege()[seite]->felder;
    // Searched from the end, because the group wanted is that of the button standing last in the
    // page's list.
    for (auto it = felder.crbegin(); it != felder.crend(); ++it)
        if ((*it)->typ == FeldTyp::optionsfeld && (*it)->neuAngelegt)
            return (*it)->name;
    return std::nullopt;
}

// Asks the user for a frame and returns at once. The future ends in one of three ways:
// _feldAnlegen delivers page and rectangle, a change of tool ends it empty, or a newer request
// replaces it and ends it empty. It is completed exactly once.
QFuture<std::optional<std::pair<int, PdfRechteck>>> EditorFormular::_signaturPlatzAufziehen(const QString& hinweis) {
    using Anfrage = QPromise<std::optional<std::pair<int, PdfRechteck>>>;
    if (_k.modus() == EditorModus::seiten)
        _k._zurLeseansicht();
    // Only one request can wait. The old one is taken out of the member before it is completed, so
    // whatever its completion starts does not find it still pending.
    if (auto alt = std::exchange(_platzAnfrage, nullptr)) {
        alt->addResult(std::nullopt);
        alt->finish();
    }
    auto anfrage = std::make_shared<Anfrage>();
    anfrage->start();
    _platzAnfrage = anfrage;
    QFuture<std::optional<std::pair<int, PdfRechteck>>> ergebnis = anfrage->future();
    // Sets the field type with the mode: setting the mode alone clears it.
    _k.steuerung().rahmenAufziehen();
    // Escape or any other tool ends the wait: the caller learns of it
    // instead of waiting for a frame that will not come.
    auto verbindung = std::make_shared<QMetaObject::Connection>();
    *verbindung = QObject::connect(
        &_k.steuerung(), &AnmerkungsSteuerung::geaendert, _k.dialogEltern(), [this, anfrage, verbindung] {
            // The signal also comes for other changes of the tool state. As long as the signature
            // frame is still the chosen tool, the wait goes on.
            if (_k.steuerung().modus == Modus::feldAnlegen && _k.steuerung().feldTyp == FeldTyp::unterschrift)
                return;
            // The handler removes itself. The handle exists only after connect() has returned,
            // which is why it lies in a shared object the handler can look into later.
            QObject::disconnect(*verbindung);
            // A newer request may have taken this place in the meantime, and it must not be
            // cleared by the old handler.
            if (_platzAnfrage == anfrage)
                _platzAnfrage.reset();
            // The request may already be answered, by _feldAnlegen or by a newer one. Then only
            // the connection had to go, and no second result is added.
            if (!anfrage->future().isFinished()) {
                anfrage->addResult(std::nullopt);
                anfrage->finish();
            }
        });
    _k._meldung(hinweis.isEmpty()
                    ? sprache::tr("Signaturplatz auf der Seite aufziehen oder antippen (Esc oder anderes Werkzeug bricht ab)")
                    : hinweis);
    return ergebnis;
}

std::optional<PdfPunkt> EditorFormular::_tippPunkt(const PdfRechteck& rechteck) { return formular::tippPunkt(rechteck); }

// Called with a frame drawn or tapped on the page. A waiting signature request takes it and no
// field is created; otherwise a field is prepared, shown in the properties dialog and added once
// confirmed.
QFuture<void> EditorFormular::_feldAnlegen(int seite, FeldTyp typ, const PdfRechteck& rechteck) {
    if (_platzAnfrage && typ == FeldTyp::unterschrift) {
        // Cleared before it completes, so that whatever the completion
        // starts (and the tool change after it) finds no pending request.
        auto anfrage = std::exchange(_platzAnfrage, nullptr);
        anfrage->addResult(std::make_optional(std::make_pair(seite, rechteck)));
        anfrage->finish();
        // Leaving the tool triggers the handler from _signaturPlatzAufziehen. It finds the request
        // finished and merely disconnects itself.
        _k.steuerung().modusSetzen(Modus::hand);
        return zukunft::fertig();
    }
    if (seite < 0 || seite >= _k._b().seitenzahl())
        return zukunft::fertig();
    // Serves twice: to find a free name below, and for the dialog, which gets the names already in
    // use.
    QStringList namen;
    for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(_k._b()))
        namen.append(sf.feld->name);
    QString name;
    QString exportwert = sprache::tr("Ja");
    if (typ == FeldTyp::optionsfeld) {
        // A new radio button joins the group last made on this page.
        name = _letzteGruppe(seite).value_or(formular::freierFeldname(sprache::tr("Optionsgruppe"), namen));
        // Buttons of one group share the name and are told apart by their export value. The values
        // in use are gathered across the whole document, so the new button gets one that is still
        // free.
        QStringList exporte;
        for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(_k._b()))
            if (sf.feld->name == name)
                exporte.append(sf.feld->exportwert);
        exportwert = formular::freierFeldname(sprache::tr("Option"), exporte);
    } else {
        name = formular::freierFeldname(formular_dialoge::feldGrundname(typ), namen);
    }
    // A field placed by a tap near an edge stays on the page.
    PdfRechteck platz = rechteck;
    // Without a source page there is no size to push the field back into, and the rectangle is
    // used as it came.
    if (const QuellSeitePtr& s = _k._b().eintraege()[seite]->seite) {
        const auto [breite, hoehe] = seiten_werkzeuge::ungedrehteGroesse(*s);
        platz = seiten_werkzeuge::aufSeiteGeschoben(rechteck, breite, hoehe);
    }
    // Not part of the document yet. Cancelling the dialog drops it, and no change has to be taken
    // back.
    const FormFeldZeiger neu = formular::neuesFeld(typ, name, platz, exportwert);
    QPointer<QWidget> selbst(_k.dialogEltern());
    return formular_dialoge::feldEigenschaften(_k.dialogEltern(), neu, namen, true)
        .then(_k.dialogEltern(), [this, selbst, seite](std::optional<FeldEigenschaftenErgebnis> ergebnis) {
            // Choosing to delete in the dialog of a new field simply means not adding it.
            if (selbst && ergebnis && ergebnis->feld && !ergebnis->loeschen)
                _k._aendern([&] { formular_bearbeitung::feldHinzufuegen(_k._b(), seite, ergebnis->feld); });
        });
}

}  // namespace velmor
