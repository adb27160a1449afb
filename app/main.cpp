#include "main.h"
#include "plattform/grosse_puffer.h"

#include "kern/einstellungen.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/drucken/drucken.h"
#include "data/signieren/signatur_dienst.h"
#include "data/erkennung/ocr.h"
#include "data/umwandlung/dokument_erkennung.h"
#include "l10n/formen.h"
#include "l10n/qt_texte.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/lizenzen.h"
#include "plattform/system.h"
#include "plattform/zukunft.h"
#include "plattform/zeitmarken.h"
#include "screens/arbeitsbereich.h"
#include "screens/arbeitsbereich_seite.h"
#include "screens/scan_seite.h"
#include "screens/startseite.h"
#include "theme.h"
#include "widgets/frage_dialog.h"
#include "widgets/klartext.h"
#include "widgets/navigator.h"
#include "widgets/offene_dialoge.h"
#include "widgets/stapel.h"

#include <QApplication>
#include <QDialog>
#include <QPromise>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace velmor {

namespace {

// Every widget on screen builds its texts anew.
void texteErneuern() {
    for (QWidget* w : QApplication::allWidgets())
        QCoreApplication::postEvent(w, new QEvent(QEvent::LanguageChange));
}

}  // namespace

VelmorApp::VelmorApp(const QStringList& argumente, QWidget* parent) : QWidget(parent), _argumente(argumente) {
    setObjectName(QStringLiteral("velmor_app"));
    // Before the first widget shows: labels and tool tips show what files
    // and peers put in them as plain text.
    klartext::einrichten();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _navigator = new Navigator(this);
    layout->addWidget(_navigator);
    connect(&Einstellungen::instanz(), &Einstellungen::geaendert, this, &VelmorApp::_app);
    _app();

    // Quitting reaches the host as a close request of its window; the host
    // asks this exit check over the system channel before it lets go.
    QPointer<VelmorApp> selbst(this);
    System::setzeBeendenPruefung([selbst] {
        return selbst ? selbst->_beenden() : QtFuture::makeReadyFuture(true);
    });
    System::_einrichten();
    // Built inside the navigator that holds it: a widget tree moved under
    // another parent afterwards has every widget styled again.
    _navigator->push(new Startseite(_argumente, _navigator));
}

QFuture<bool> VelmorApp::_beenden() {
    if (_offeneFrage && !_offeneFrage->isFinished())
        return *_offeneFrage;
    _offeneFrage.reset();
    // What is still being typed into a document counts as a change of it.
    const QFuture<void> eingaben = Arbeitsbereich::instanz().eingabenUebernehmen();
    if (!eingaben.isFinished()) {
        QPointer<VelmorApp> selbst(this);
        auto antwort = std::make_shared<QPromise<bool>>();
        antwort->start();
        zukunft::wennFertig(nullptr, eingaben, [selbst, antwort](QFuture<void>) {
            if (!selbst) {
                antwort->addResult(true);
                antwort->finish();
                return;
            }
            // The question itself, once what was typed is stored.
            selbst->_offeneFrage.reset();
            zukunft::wennFertig(nullptr, selbst->_beenden(), [antwort](QFuture<bool> f) {
                antwort->addResult(f.resultCount() > 0 && f.result());
                antwort->finish();
            });
        });
        _offeneFrage = antwort->future();
        return *_offeneFrage;
    }
    // A document that was never written to a file (made from text, images,
    // a scan, a blank page) is lost by quitting as much as an unsaved change.
    // One line per entry: a line break in a file name would otherwise start
    // what looks like another entry of the list.
    QStringList namen;
    for (const OffenesDokumentPtr& d : Arbeitsbereich::instanz().dokumente())
        if (d->zuVerlieren())
            namen << QStringLiteral("• ") + sprache::einzeilig(d->bearbeitung->name());
    // Pages on the scan screen are no document yet: quitting drops them
    // just as leaving the screen would, so they are asked for as well.
    qsizetype gescannt = 0;
    for (const ScanSeite* scan : _navigator->findChildren<ScanSeite*>())
        gescannt += scan->seiten().size();
    if (gescannt > 0)
        namen << QStringLiteral("• ") + sprache::trn("{0} gescannte Seite|{0} gescannte Seiten", gescannt, {gescannt});
    // Text typed into a dialog that is still open is work of the user as
    // well; the dialog stays with it when the question is cancelled.
    const QList<QDialog*> dialoge = offene_dialoge::sichtbare(this);
    for (const QDialog* d : dialoge)
        if (offene_dialoge::eingabeGetippt(d))
            namen << QStringLiteral("• ") + sprache::tr("Eingabe im Dialog „{0}“", {sprache::einzeilig(d->windowTitle())});
    if (namen.isEmpty()) {
        offene_dialoge::abbrechen(this);
        return QtFuture::makeReadyFuture(true);
    }
    // Over the dialog in front, so that the dialogs below wait for the
    // answer instead of taking input beside it.
    QWidget* ueber = dialoge.isEmpty() ? static_cast<QWidget*>(this) : dialoge.first();
    QPointer<VelmorApp> selbst(this);
    _offeneFrage = frage_dialog::fragen(ueber, {.titel = sprache::tr("Velmor beenden?"),
                                                .text = sprache::tr("Nicht gespeichert:\n{0}", {namen.join(u'\n')}),
                                                .bestaetigen = sprache::tr("Verwerfen und beenden"),
                                                .schluessel = QStringLiteral("beenden_verwerfen"),
                                                .name = QStringLiteral("beenden_frage")})
                       .then([selbst](bool beenden) {
                           // Quitting ends what is still open the way its
                           // "Abbrechen" would, before the window goes.
                           if (beenden && selbst)
                               offene_dialoge::abbrechen(selbst);
                           return beenden;
                       });
    return *_offeneFrage;
}

void VelmorApp::_app() {
    Sprache::setzeGewaehlt(Einstellungen::instanz().sprache);
    const QString aktiv = Sprache::aktiv();
    if (_letzteSprache && *_letzteSprache != aktiv)
        QTimer::singleShot(0, this, &texteErneuern);
    if (_letzteSprache != aktiv) {
        QLocale::setDefault(QLocale(aktiv));
        qt_texte::laden(aktiv);
    }
    _letzteSprache = aktiv;
    theme::anwenden(Einstellungen::instanz().darstellung);
}

void appStarten(QWidget* bereich, const QStringList& argumente, KanalBote* bote) {
    grosse_puffer::speicherRegelnSetzen();
    System::verbinden(bote);
    Drucker::verbinden(bote);
    SignaturDienst::verbinden(bote);
    KanalErkenner::verbinden(bote);
    // The batch recognises with the editor's path, through the same host.
    stapel::texterkennung() = &dokument_erkennung::ohneTextErkennen;
    ArbeitsbereichSeite::registrieren();
    lizenzen::registrieren(QStringLiteral("Deutsche Trennmuster (hyph-de-1996)"),
                           [] { return lizenzen::ressourceText(QStringLiteral(":/assets/trennmuster/LIZENZ.txt")); });
    Einstellungen& einstellungen = Einstellungen::instanz();
    einstellungen.laden();
    // What the settings still write in the background reaches the disk
    // before the program ends.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &einstellungen,
                     [&einstellungen] { einstellungen.schreibenAbwarten(); });
    Sprache::setzeGewaehlt(einstellungen.sprache);
    Sprache::tabellenVorbereiten();
    // The engine thread starts now and loads and sets up the library while
    // the start page shows: the first document the user opens does not wait
    // for it.
    EngineArbeiter::instanz();

    auto* layout = new QVBoxLayout(bereich);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VelmorApp(argumente, bereich));
    zeitmarken::leerMelden(bereich->window());
}

}  // namespace velmor
