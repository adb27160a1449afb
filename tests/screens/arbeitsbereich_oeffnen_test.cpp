// Loading under the progress dialog and the open flows: real PDFs through
// the document model, the services of other parts replaced by fakes, the
// file dialogs answered by the picker's stand-in.

#include "screens/arbeitsbereich.h"

#include "kern/einstellungen.h"
#include "kern/fehler.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "gemeinsam/zip_bauen.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace velmor;
using test::offenerDialog;
using test::warteAuf;

namespace {

// A model over an engine handle that is no document: disposable, and what
// its disposal did can be seen in quellen().
std::shared_ptr<PdfBearbeitung> modellOhneDatei(const QString& name) {
    // The source gets handle 0 and is wrapped in a LadeErgebnis because that is what erstellen()
    // takes. No PDF bytes are read on the way, so tests that look only at tabs and lifetimes need
    // no real file.
    LadeErgebnis ergebnis;
    ergebnis.dokument = QuellDokument::neu(0, name, {});
    return PdfBearbeitung::erstellen(name, ergebnis);
}

// Looks at the moment of the call and does not wait. The name alone would not do, since a dialog
// that was closed but not yet deleted is still a top-level widget; only a visible one counts.
bool dialogOffen(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return true;
    return false;
}

// Fixture for the open flows. The service table, the workspace, the settings and the chosen
// language are shared by the whole process, so SetUp brings them to a known start and TearDown
// undoes what a test has changed. Tests may therefore overwrite single entries of dienste()
// without putting them back themselves.
class Oeffnen : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare messages with German literals, so the language is fixed here instead
        // of depending on the machine. TearDown goes back to no choice.
        Sprache::setzeGewaehlt(QStringLiteral("de"));
        // A copy, not a reference: it must hold the services as they were before the test puts its
        // fakes into the table.
        gesichert = arbeitsbereich::dienste();
        auto* layout = new QVBoxLayout(&fenster);
        navigator = new Navigator(&fenster);
        kontext = new QWidget;
        navigator->addWidget(kontext);
        layout->addWidget(navigator);
        fenster.resize(800, 600);
        // The window has to be shown, because isVisible() of a child is true only when its
        // ancestors are visible too. Without this meldung() would read as "" for any message.
        fenster.show();
        Einstellungen& e = Einstellungen::instanz();
        // One known entry in the recent list lets a test tell "left alone" from "emptied", and
        // shows that a new path is put in front of older ones. The session starts empty for the
        // same kind of comparison.
        e.zuletzt = {QStringLiteral("/alt/vorher.pdf")};
        e.sitzungMerken({});
    }

    void TearDown() override {
        // Comes first because the fakes capture locals of the test body by reference, and those
        // are gone by now. After this line nothing that runs during the disposal below can reach
        // them.
        arbeitsbereich::dienste() = gesichert;
        Arbeitsbereich& a = Arbeitsbereich::instanz();
        // Each model's disposal is awaited while its tab still holds it; only then is the page
        // ended. The workspace is a singleton and the tests count tabs from zero, so nothing may
        // stay behind for the next one.
        for (const OffenesDokumentPtr& d : a.dokumente())
            warteAuf(d->bearbeitung->dispose());
        a.seiteBeendet();
        Sprache::setzeGewaehlt(std::nullopt);
    }

    // A reference to the live list, so each call sees the current tabs. An element reference taken
    // from it should not be kept across a step that opens further tabs.
    const QList<OffenesDokumentPtr>& tabs() const { return Arbeitsbereich::instanz().dokumente(); }

    // The text of the message bar, "" when none is shown.
    QString meldung() const {
        // Searched afresh on each call instead of being kept, so it does not matter when the bar
        // is created or removed. A hidden label that still carries an old text counts as no
        // message.
        auto* leiste = fenster.findChild<QLabel*>(QStringLiteral("meldung"));
        return leiste && leiste->isVisible() ? leiste->text() : QString();
    }

    // Writes a file into the temporary folder and gives its full path. The QFile closes at the end
    // of the scope, which flushes the data, so the file is complete for the caller. EXPECT is used
    // since ASSERT cannot stand in a function that returns a value.
    QString datei(const QString& name, const QByteArray& inhalt) {
        const QString pfad = ordner.filePath(name);
        QFile f(pfad);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(inhalt);
        return pfad;
    }

    // Turns the picker's answer into what dateiOeffnen() takes. The two types order their fields
    // differently: the picked file is name, path, bytes, while DateiDaten is bytes, name, path.
    DateiDaten vonPfad(const QString& pfad) {
        const GewaehlteDatei g = test::gewaehlt(pfad);
        return DateiDaten{g.daten, g.name, g.pfad};
    }

    arbeitsbereich::Dienste gesichert;
    QWidget fenster;
    Navigator* navigator = nullptr;
    // The widget handed to the flows as their context. A test that deletes it to play a closed
    // screen has to reset this pointer as well.
    QWidget* kontext = nullptr;
    // Each test has its own fixture object and so its own folder, which is removed with its files
    // when the fixture is destroyed. Equal file names in different tests do not meet.
    QTemporaryDir ordner;
};

}  // namespace

// ---- loading under the progress dialog ---------------------------------------

TEST_F(Oeffnen, LadenZeigtDenFortschrittUndMachtEinenTab) {
    // Holding the promise lets the test decide when loading ends: between start() and finish() the
    // flow stays pending with its dialog up, and the checks in between run in that state.
    auto job = std::make_shared<QPromise<GeladenesDokument>>();
    // Copied out of the job so that the test can report progress from outside while the load is
    // pending.
    StatusMelden status;
    auto fertig = arbeitsbereich::ladenUndZeigen(kontext, [&](StatusMelden s) {
        status = s;
        job->start();
        return job->future();
    });
    QDialog* dialog = offenerDialog("laden_dialog");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(test::element<QLabel>(dialog, "laden_status")->text(), "Öffne …");
    // The callback returns the text it was given, and the label takes that text over from the
    // opening one.
    EXPECT_EQ(status("Seite 3"), "Seite 3");
    EXPECT_EQ(test::element<QLabel>(dialog, "laden_status")->text(), "Seite 3");
    // Neither Escape nor the close button ends it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());

    const auto modell = modellOhneDatei("a.pdf");
    job->addResult(GeladenesDokument{QByteArray("%PDF"), modell});
    job->finish();
    warteAuf(fertig);
    EXPECT_FALSE(dialogOffen("laden_dialog"));
    ASSERT_EQ(tabs().size(), 1);
    // Compares pointers: the tab must hold the very model the job delivered, not one built again
    // from the bytes.
    EXPECT_EQ(tabs()[0]->bearbeitung, modell);
    EXPECT_EQ(tabs()[0]->ansicht, QByteArray("%PDF"));
    EXPECT_EQ(meldung(), "");
}

// A load that is done at once never maps the progress dialog.
TEST_F(Oeffnen, KurzesLadenZeigtKeinenDialog) {
    // Counts Show events of the dialog for the whole application. Asking dialogOffen() afterwards
    // would miss a dialog that came up and went away again.
    struct Zaehler : QObject {
        int gezeigt = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && o->objectName() == QStringLiteral("laden_dialog"))
                ++gezeigt;
            // False lets the event go on to its receiver; the filter only watches.
            return false;
        }
    } zaehler;
    qApp->installEventFilter(&zaehler);
    // The future is already finished when the flow receives it, which is the case of a load
    // without any waiting.
    warteAuf(arbeitsbereich::ladenUndZeigen(kontext, [](StatusMelden) {
        return QtFuture::makeReadyFuture(GeladenesDokument{QByteArray("%PDF"), modellOhneDatei("schnell.pdf")});
    }));
    // Pending events are worked off while the filter is still installed, so a dialog whose showing
    // was merely queued would be counted too.
    test::ereignisseAbarbeiten();
    qApp->removeEventFilter(&zaehler);
    EXPECT_EQ(zaehler.gezeigt, 0);
    EXPECT_EQ(tabs().size(), 1);
}

// A load can fail in two ways, through a future that carries an exception or by throwing before
// there is a future. Both must end with the same prefix plus the exception's text, with no tab,
// and with a flow that finishes normally for its caller.
TEST_F(Oeffnen, FehlschlagMeldetUndAendertNichts) {
    auto fertig = arbeitsbereich::ladenUndZeigen(kontext, [](StatusMelden) {
        return QtFuture::makeExceptionalFuture<GeladenesDokument>(
            std::make_exception_ptr(ZustandsFehler("PDF ließ sich nicht laden")));
    });
    warteAuf(fertig);
    EXPECT_EQ(meldung(), "PDF konnte nicht geöffnet werden: PDF ließ sich nicht laden");
    EXPECT_TRUE(tabs().isEmpty());
    EXPECT_FALSE(dialogOffen("laden_dialog"));

    // A job that throws before it gives a future counts the same.
    warteAuf(arbeitsbereich::ladenUndZeigen(kontext, [](StatusMelden) -> QFuture<GeladenesDokument> {
        throw FormatFehler("Ende");
    }));
    EXPECT_EQ(meldung(), "PDF konnte nicht geöffnet werden: Ende");
    EXPECT_TRUE(tabs().isEmpty());
}

// The screen goes away while the load is still running. The result then has no tab to go to, so
// the flow itself must dispose of the model, and it must still finish instead of hanging or
// touching the deleted widget.
TEST_F(Oeffnen, ErgebnisOhneBildschirmWirdFreigegeben) {
    auto job = std::make_shared<QPromise<GeladenesDokument>>();
    auto fertig = arbeitsbereich::ladenUndZeigen(kontext, [&](StatusMelden) {
        job->start();
        return job->future();
    });
    // Deleted between start() and addResult(), so the flow finds its context gone when the result
    // arrives.
    delete kontext;
    kontext = nullptr;
    const auto modell = modellOhneDatei("spaet.pdf");
    job->addResult(GeladenesDokument{std::nullopt, modell});
    job->finish();
    warteAuf(fertig);
    // Disposal empties quellen(), so an empty list shows that the late model was released and not
    // just dropped.
    EXPECT_TRUE(modell->quellen().isEmpty());
    EXPECT_TRUE(tabs().isEmpty());
    EXPECT_EQ(meldung(), "");
}

// ---- PDF files ---------------------------------------------------------------

TEST_F(Oeffnen, PdfDateiWirdTabUndKommtInDieZuletztListe) {
    const QByteArray pdf = test::pdfMitSeiten({"Eins", "Zwei"});
    const QString pfad = datei("Bericht.pdf", pdf);
    test::WaehlerAttrappe waehler;
    // The answers are used up in order, one for each open dialog: first the file, then nullopt for
    // a dialog that was cancelled.
    waehler.oeffnenAntworten = {QList<GewaehlteDatei>{test::gewaehlt(pfad)}, std::nullopt};

    warteAuf(arbeitsbereich::pdfOeffnen(kontext));
    ASSERT_EQ(tabs().size(), 1);
    const auto& b = tabs()[0]->bearbeitung;
    EXPECT_EQ(b->name(), "Bericht.pdf");
    EXPECT_EQ(b->pfad(), pfad);
    EXPECT_EQ(b->seitenzahl(), 2);
    // The view gets the bytes exactly as they were read from the file, not a newly written
    // version.
    EXPECT_EQ(tabs()[0]->ansicht, pdf);
    EXPECT_EQ(Einstellungen::instanz().zuletzt, (QStringList{pfad, "/alt/vorher.pdf"}));
    EXPECT_EQ(Einstellungen::instanz().sitzung, QStringList{pfad});

    // A cancelled dialog ends the flow.
    warteAuf(arbeitsbereich::pdfOeffnen(kontext));
    EXPECT_EQ(tabs().size(), 1);
}

// A file that is already open must be found by the file it leads to, not by the text of its path.
// The second, blank tab is there so that a change of the active tab can be seen.
TEST_F(Oeffnen, OffeneDateiWirdGewaehltNichtNeuGelesen) {
    const QString pfad = datei("Vertrag.pdf", test::pdfMitSeiten({"V"}));
    warteAuf(arbeitsbereich::dateiOeffnen(kontext, vonPfad(pfad)));
    warteAuf(arbeitsbereich::leeresOeffnen(kontext));
    ASSERT_EQ(tabs().size(), 2);
    // Reset because the first opening has put the path in the list. The check after the loop then
    // shows that merely going to an open tab does not write the recent list.
    Einstellungen::instanz().zuletzt = {"/alt/vorher.pdf"};

    // Another spelling of the same file: "." and "..", a link.
    ASSERT_TRUE(QDir(ordner.path()).mkdir("unter"));
    ASSERT_TRUE(QFile::link(pfad, ordner.filePath("verweis.pdf")));
    // Three paths to one file. The folder "unter" had to be made first, since a path that leads
    // through a missing folder cannot be resolved even if ".." leaves it again.
    for (const QString& anders : {ordner.path() + "/unter/../Vertrag.pdf", ordner.path() + "/./Vertrag.pdf",
                                  ordner.filePath("verweis.pdf")}) {
        // Moves the selection to the blank tab before each round. Otherwise tab 0 would still be
        // active from the round before, and the check below would prove nothing.
        Arbeitsbereich::instanz().waehlen(1);
        // Name and bytes stay those of the real file and only the path is exchanged, so the
        // outcome depends on how paths are compared.
        DateiDaten d = vonPfad(pfad);
        d.pfad = anders;
        warteAuf(arbeitsbereich::dateiOeffnen(kontext, d));
        EXPECT_EQ(tabs().size(), 2) << anders.toStdString();
        EXPECT_EQ(Arbeitsbereich::instanz().aktiverTab(), 0) << anders.toStdString();
    }
    EXPECT_EQ(Einstellungen::instanz().zuletzt, QStringList{"/alt/vorher.pdf"});

    // Another letter case is another file here: it opens in a tab of its own.
    const QString gross = datei("VERTRAG.pdf", test::pdfMitSeiten({"W"}));
    warteAuf(arbeitsbereich::dateiOeffnen(kontext, vonPfad(gross)));
    ASSERT_EQ(tabs().size(), 3);
    EXPECT_EQ(tabs()[2]->bearbeitung->pfad(), gross);
}

// Without a path there is nothing to compare by, so even identical bytes under the same name open
// twice. Nor is there anything to remember: recent list and session stay as they were.
TEST_F(Oeffnen, DateiOhnePfadImmerNeuerTab) {
    const DateiDaten ohnePfad{test::pdfMitSeiten({"x"}), "Anhang.pdf", std::nullopt};
    warteAuf(arbeitsbereich::dateiOeffnen(kontext, ohnePfad));
    warteAuf(arbeitsbereich::dateiOeffnen(kontext, ohnePfad));
    ASSERT_EQ(tabs().size(), 2);
    EXPECT_EQ(tabs()[1]->bearbeitung->pfad(), std::nullopt);
    EXPECT_EQ(Einstellungen::instanz().zuletzt, QStringList{"/alt/vorher.pdf"});
    EXPECT_TRUE(Einstellungen::instanz().sitzung.isEmpty());
}

TEST_F(Oeffnen, UnlesbareDateiNenntIhrenNamenUndDenGrund) {
    // What the first bytes tell (empty, no PDF at all) and what the engine
    // tells (a file that starts as a PDF but cannot be read is damaged).
    const QByteArray ganz = test::pdfMitSeiten({"Seite 1", "Seite 2"});
    // Paired by index with the messages below. The last case keeps the first 60 bytes of a valid
    // file: it starts correctly but lacks the cross-reference table and trailer, which stand at
    // the end.
    const QList<std::pair<QString, QByteArray>> faelle = {
        {"leer.pdf", {}},
        {"notiz.pdf", "Nur ein Text mit der Endung .pdf\n"},
        {"kaputt.pdf", "%PDF-1.7\nkein PDF, nur ein Anfang\n"},
        {"abgeschnitten.pdf", ganz.left(60)},
    };
    const QStringList erwartet = {
        "PDF konnte nicht geöffnet werden: „leer.pdf“ ist leer",
        "PDF konnte nicht geöffnet werden: „notiz.pdf“ ist keine PDF-Datei",
        "PDF konnte nicht geöffnet werden: „kaputt.pdf“ ist beschädigt",
        "PDF konnte nicht geöffnet werden: „abgeschnitten.pdf“ ist beschädigt",
    };
    // All cases run in one window, so each message also has to replace the one of the round
    // before. A leftover would show the wrong file name.
    for (int i = 0; i < faelle.size(); ++i) {
        const QString pfad = datei(faelle[i].first, faelle[i].second);
        warteAuf(arbeitsbereich::dateiOeffnen(kontext, vonPfad(pfad)));
        EXPECT_EQ(meldung(), erwartet[i]);
        // The reason stays until it is closed.
        auto* schliessen = fenster.findChild<QWidget*>(QStringLiteral("meldung_schliessen"));
        EXPECT_TRUE(schliessen && schliessen->isVisible());
        EXPECT_TRUE(tabs().isEmpty());
        EXPECT_FALSE(dialogOffen("laden_dialog"));
        // The recent list is written before loading, so the file stands there.
        EXPECT_EQ(Einstellungen::instanz().zuletzt.first(), pfad);
    }
    // The session differs from the recent list here: a file that did not open is remembered as
    // recently chosen, but not as open.
    EXPECT_TRUE(Einstellungen::instanz().sitzung.isEmpty());
}

TEST_F(Oeffnen, GeschuetzteDateiFragtBisDasKennwortStimmt) {
    // The result is optional and empty when the file could not be encrypted, so the ASSERT has to
    // come before it is dereferenced.
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"Geheim"}), "geheim", "eigner");
    ASSERT_TRUE(geschuetzt) << "qpdf fehlt";
    const QString pfad = datei("Geheim.pdf", *geschuetzt);

    QList<int> versuche;
    // One answer is taken for each question. "falsch" is asked as attempt 1 and leads to attempt
    // 2, where "geheim" opens the file. A third question would find the list empty, so the flow
    // has to stop asking once the password fits.
    QStringList antworten = {"falsch", "geheim"};
    arbeitsbereich::dienste().passwortErfragen = [&](QWidget* k, const QString& name, int versuch) {
        EXPECT_EQ(k, kontext);
        EXPECT_EQ(name, "Geheim.pdf");
        versuche << versuch;
        return QtFuture::makeReadyFuture(std::optional<QString>(antworten.takeFirst()));
    };
    warteAuf(arbeitsbereich::dateiOeffnen(kontext, vonPfad(pfad)));
    EXPECT_EQ(versuche, (QList<int>{1, 2}));
    ASSERT_EQ(tabs().size(), 1);
    EXPECT_EQ(tabs()[0]->bearbeitung->seitenzahl(), 1);
    // A wrong attempt that is followed by the right one leaves no message.
    EXPECT_EQ(meldung(), "");
}

// The password service is not replaced here, so its own dialog comes up. The flow stays pending
// until the dialog is answered; that is why its future is kept and awaited only after the click.
TEST_F(Oeffnen, KennwortImEchtenDialog) {
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"Geheim"}), "geheim", "eigner");
    ASSERT_TRUE(geschuetzt) << "qpdf fehlt";
    auto fertig = arbeitsbereich::dateiOeffnen(kontext, {*geschuetzt, "Geheim.pdf", std::nullopt});
    QDialog* dialog = offenerDialog("passwort_dialog");
    ASSERT_TRUE(dialog);
    QTest::keyClicks(test::element(dialog, "passwort_eingabe"), "geheim");
    QTest::mouseClick(test::element<QPushButton>(dialog, "passwort_ok"), Qt::LeftButton);
    warteAuf(fertig);
    EXPECT_EQ(tabs().size(), 1);
}

TEST_F(Oeffnen, AbgebrochenesKennwortMeldetDenFehler) {
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"Geheim"}), "geheim", "eigner");
    ASSERT_TRUE(geschuetzt) << "qpdf fehlt";
    int gefragt = 0;
    arbeitsbereich::dienste().passwortErfragen = [&](QWidget*, const QString&, int) {
        ++gefragt;
        // An empty optional means that the user gave up, unlike an empty password. The flow must
        // not ask again, which the count of one question checks, and reports the file as
        // protected.
        return QtFuture::makeReadyFuture(std::optional<QString>());
    };
    warteAuf(arbeitsbereich::dateiOeffnen(kontext, {*geschuetzt, "Geheim.pdf", std::nullopt}));
    EXPECT_EQ(gefragt, 1);
    EXPECT_TRUE(tabs().isEmpty());
    EXPECT_EQ(meldung(),
              "PDF konnte nicht geöffnet werden: „Geheim.pdf“ ist mit einem Kennwort geschützt und lässt sich nur "
              "mit ihm öffnen");
}

// ---- UDF, blank, images --------------------------------------------------------

TEST_F(Oeffnen, UdfWirdUmgewandeltUndOhnePfadGeoeffnet) {
    const QByteArray pdf = test::pdfMitSeiten({"UDF"});
    QStringList namen;
    arbeitsbereich::dienste().udfZuPdf = [&](const QByteArray& daten, const QString& name) {
        EXPECT_EQ(daten, "<udf/>");
        namen << name;
        // Read from inside the service, since this is the moment when the dialog is up with the
        // conversion's text. After the flow has ended it is gone.
        EXPECT_EQ(test::element<QLabel>(offenerDialog("laden_dialog"), "laden_status")->text(),
                  "Wandle UDF in PDF um …");
        return QtFuture::makeReadyFuture(pdf);
    };
    // The name has two dots and its ending is in capitals: only the last ending is cut, whatever
    // its case, so "Akte.2024.UDF" gives "Akte.2024" and then the tab "Akte.2024.pdf".
    const DateiDaten udf{"<udf/>", "Akte.2024.UDF", ordner.filePath("Akte.2024.UDF")};
    warteAuf(arbeitsbereich::dateiOeffnen(kontext, udf));
    warteAuf(arbeitsbereich::dateiOeffnen(kontext, udf));
    EXPECT_EQ(namen, (QStringList{"Akte.2024", "Akte.2024"}));
    ASSERT_EQ(tabs().size(), 2);
    EXPECT_EQ(tabs()[0]->bearbeitung->name(), "Akte.2024.pdf");
    // The UDF had a path but the tab gets none, since the PDF is not that file. This is also why
    // opening it twice gives two tabs and leaves the recent list alone.
    EXPECT_EQ(tabs()[0]->bearbeitung->pfad(), std::nullopt);
    EXPECT_EQ(tabs()[0]->ansicht, pdf);
    EXPECT_EQ(Einstellungen::instanz().zuletzt, QStringList{"/alt/vorher.pdf"});
}

// A FormatFehler from the conversion means that the content is no UDF; its own text, "kein XML",
// is replaced by a fixed hint. Other exceptions keep their text. The two halves also cover both
// ways to fail, by future and by throwing.
TEST_F(Oeffnen, KeinUdfInhaltGibtDenHinweis) {
    arbeitsbereich::dienste().udfZuPdf = [](const QByteArray&, const QString&) {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(FormatFehler("kein XML")));
    };
    warteAuf(arbeitsbereich::dateiOeffnen(kontext, {"x", "brief.udf", std::nullopt}));
    EXPECT_EQ(meldung(), "PDF konnte nicht geöffnet werden: Keine gültige UDF-Datei");
    EXPECT_TRUE(tabs().isEmpty());

    // Other failures pass unchanged.
    arbeitsbereich::dienste().udfZuPdf = [](const QByteArray&, const QString&) -> QFuture<QByteArray> {
        throw ZustandsFehler("Schrift fehlt");
    };
    warteAuf(arbeitsbereich::dateiOeffnen(kontext, {"x", "brief.udf", std::nullopt}));
    EXPECT_EQ(meldung(), "PDF konnte nicht geöffnet werden: Schrift fehlt");
}

// The system's own conversion: a UDF file from the open dialog becomes a
// tab; one that is no UDF file says so in the user's language.
TEST_F(Oeffnen, UdfAusDemDialogMitDerEchtenUmwandlung) {
    arbeitsbereich::dienste() = arbeitsbereich::Dienste::standard();
    // The smallest UDF the test needs: a zip with content.xml, whose paragraph refers to the text
    // by offset and length. Start 0 and length 7 cover exactly the seven letters of "Merhaba".
    const QByteArray udf = test::zipBauen(
        {{"content.xml", "<template><content>Merhaba</content><elements><paragraph>"
                         "<content startOffset=\"0\" length=\"7\"/></paragraph></elements></template>"}});
    const QString gut = test::dateiSchreiben(ordner.path(), "Dilekce.udf", udf);
    const QString kaputt = test::dateiSchreiben(ordner.path(), "kaputt.udf", "kein zip");
    test::WaehlerAttrappe waehler;
    waehler.oeffnenAntworten = {QList<GewaehlteDatei>{test::gewaehlt(gut)},
                                QList<GewaehlteDatei>{test::gewaehlt(kaputt)}};
    warteAuf(arbeitsbereich::pdfOeffnen(kontext));
    ASSERT_EQ(tabs().size(), 1);
    EXPECT_EQ(tabs()[0]->bearbeitung->name(), "Dilekce.pdf");
    EXPECT_EQ(tabs()[0]->bearbeitung->seitenzahl(), 1);

    // Changed between two openings, so the message must use the language valid when the error
    // occurs. Only its end is compared, as the beginning is translated too.
    Sprache::setzeGewaehlt(QStringLiteral("tr"));
    warteAuf(arbeitsbereich::pdfOeffnen(kontext));
    EXPECT_EQ(tabs().size(), 1);
    EXPECT_TRUE(meldung().endsWith("Geçerli bir UDF dosyası değil")) << meldung().toStdString();
}

// A4 is 210 by 297 mm. At 72 points to the inch of 25.4 mm that gives 595.28 by 841.89 points,
// hence the tolerance of 0.01 for the rounding. The tab also has to carry PDF bytes for its view,
// though no file was read.
TEST_F(Oeffnen, LeeresDokumentEineA4Seite) {
    warteAuf(arbeitsbereich::leeresOeffnen(kontext));
    ASSERT_EQ(tabs().size(), 1);
    const auto& b = tabs()[0]->bearbeitung;
    EXPECT_EQ(b->name(), "Neu.pdf");
    EXPECT_EQ(b->pfad(), std::nullopt);
    ASSERT_EQ(b->seitenzahl(), 1);
    EXPECT_NEAR(b->eintraege()[0]->seite->breite(), 595.28, 0.01);
    EXPECT_NEAR(b->eintraege()[0]->seite->hoehe(), 841.89, 0.01);
    ASSERT_TRUE(tabs()[0]->ansicht);
    EXPECT_TRUE(tabs()[0]->ansicht->startsWith("%PDF"));
}

TEST_F(Oeffnen, BilderWerdenSeiten) {
    // The second answer is an empty list, not nullopt: a dialog that was confirmed without files
    // must end the flow just as a cancelled one does.
    test::WaehlerAttrappe waehler;
    waehler.oeffnenAntworten = {QList<GewaehlteDatei>{{"a.png", "/x/a.png", "A"}, {"b.jpg", "/x/b.jpg", "B"}},
                                QList<GewaehlteDatei>{}};
    QList<ScanBild> bekommen;
    QString status;
    arbeitsbereich::dienste().bilderZuPdf = [&](const QList<ScanBild>& bilder) {
        bekommen = bilder;
        status = test::element<QLabel>(offenerDialog("laden_dialog"), "laden_status")->text();
        return QtFuture::makeReadyFuture(test::pdfMitSeiten({"1", "2"}));
    };
    warteAuf(arbeitsbereich::bilderOeffnen(kontext));
    // The images keep the order of the choice, and the second field of each ScanBild stays empty,
    // unlike in the scan test, where the page supplies 300.
    EXPECT_EQ(bekommen, (QList<ScanBild>{{"A", std::nullopt}, {"B", std::nullopt}}));
    EXPECT_EQ(status, "Erstelle PDF aus 2 Bildern …");
    ASSERT_EQ(tabs().size(), 1);
    EXPECT_EQ(tabs()[0]->bearbeitung->name(), "Bilder.pdf");

    // No choice, no tab.
    warteAuf(arbeitsbereich::bilderOeffnen(kontext));
    EXPECT_EQ(tabs().size(), 1);
}

TEST_F(Oeffnen, ScannenZeigtDieScanSeite) {
    // The services of the system as they are built today: every open flow
    // is there. Scanning pushes the scan screen without asking for files,
    // and leaving it opens nothing.
    arbeitsbereich::dienste() = arbeitsbereich::Dienste::standard();
    test::WaehlerAttrappe waehler;
    const auto& d = arbeitsbereich::dienste();
    EXPECT_TRUE(d.textZuPdf && d.bilderZuPdf && d.rtfZuText && d.webseiteLaden && d.htmlZuMarkdown && d.scanOeffnen &&
                d.scanSeite);
    // Not awaited at once: the future stays open as long as the scan page is shown, so the test
    // first waits for the page, then goes back, and only then for the end.
    QFuture<void> f = arbeitsbereich::scannen(kontext);
    ASSERT_TRUE(test::warteBis([&] { return navigator->currentWidget()->objectName() == "scan_seite"; }));
    EXPECT_EQ(meldung(), "");
    navigator->zurueck();
    warteAuf(f);
    EXPECT_EQ(navigator->currentWidget(), kontext);
    EXPECT_TRUE(waehler.anfragen.isEmpty());
    EXPECT_TRUE(tabs().isEmpty());
}

// ---- text ------------------------------------------------------------------------

namespace {

// The arguments of one textZuPdf call. The tests check these to see how a source was read, since
// the fake returns the same PDF for any text.
struct TextAufruf {
    QString text;
    bool markdown = false;
    std::optional<QString> titel;
};

// Answers the text-source dialog with the entry of `schluessel`.
void quelleWaehlen(const QString& schluessel) {
    // `schluessel` is the object name of the button to press. An ASSERT leaves only this helper,
    // so its caller goes on even when the dialog did not come up.
    QDialog* dialog = offenerDialog("text_quelle_dialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "PDF aus Text");
    QTest::mouseClick(test::element<QPushButton>(dialog, schluessel), Qt::LeftButton);
}

}  // namespace

// Adds a recording textZuPdf to the base fixture. Its SetUp has to run the base one first: that
// saves the services before this one is replaced, and the inherited TearDown then removes the
// lambda, which captures `this`.
class TextOeffnen : public Oeffnen {
protected:
    void SetUp() override {
        Oeffnen::SetUp();
        arbeitsbereich::dienste().textZuPdf = [this](const QString& text, bool markdown,
                                                     const std::optional<QString>& titel) {
            aufrufe << TextAufruf{text, markdown, titel};
            return QtFuture::makeReadyFuture(test::pdfMitSeiten({"Text"}));
        };
    }

    // Starts the flow and answers only its first dialog. The future is returned without waiting,
    // because a source such as the web page opens a second dialog that the test must answer before
    // the flow can end.
    QFuture<void> starten(const QString& schluessel) {
        auto fertig = arbeitsbereich::textAlsPdfOeffnen(kontext);
        quelleWaehlen(schluessel);
        return fertig;
    }

    QList<TextAufruf> aufrufe;
};

// An empty function in the table means that the service is not available. The flow must notice
// this right after the choice: neither the file picker nor the address dialog may come up for
// something that cannot be done.
TEST_F(TextOeffnen, RtfUndWebseiteSagenEsBevorSieFragen) {
    // Text to PDF is there (a stand-in), reading RTF and web pages is not.
    arbeitsbereich::dienste().rtfZuText = {};
    arbeitsbereich::dienste().webseiteLaden = {};
    test::WaehlerAttrappe waehler;
    for (const auto& [schluessel, text] : QList<std::pair<const char*, const char*>>{
             {"text_rtf", "Das Umwandeln von RTF-Dateien ist noch nicht verfügbar"},
             {"text_webseite", "Das Laden von Webseiten ist noch nicht verfügbar"}}) {
        warteAuf(starten(QString::fromLatin1(schluessel)));
        EXPECT_EQ(meldung(), QString::fromUtf8(text));
        EXPECT_FALSE(dialogOffen("web_dialog"));
    }
    EXPECT_TRUE(waehler.anfragen.isEmpty());
}

// What counts as Markdown: a line that begins with "## " or "- " does. Dashes within a line and a
// single pair of stars do not, as ordinary text has them too.
TEST_F(TextOeffnen, ZwischenablageMitUndOhneMarkdown) {
    QApplication::clipboard()->setText("Einleitung\n## Kapitel\nText");
    warteAuf(starten("text_zwischenablage"));
    QApplication::clipboard()->setText("Bindestriche - nur - innen\n*kein* Fett");
    warteAuf(starten("text_zwischenablage"));
    QApplication::clipboard()->setText("- Punkt eins\n- Punkt zwei");
    warteAuf(starten("text_zwischenablage"));
    ASSERT_EQ(aufrufe.size(), 3);
    EXPECT_TRUE(aufrufe[0].markdown);
    EXPECT_EQ(aufrufe[0].titel, "Text");
    EXPECT_FALSE(aufrufe[1].markdown);
    EXPECT_TRUE(aufrufe[2].markdown);
    ASSERT_EQ(tabs().size(), 3);
    EXPECT_EQ(tabs()[0]->bearbeitung->name(), "Text.pdf");
}

// Blank text counts as no text, and so does a clipboard that holds only an image. Neither may
// reach textZuPdf, so the one recorded call at the end comes from the file.
TEST_F(TextOeffnen, LeereZwischenablageUndAbgebrochenerDateiDialog) {
    QApplication::clipboard()->setText("  \n ");
    warteAuf(starten("text_zwischenablage"));
    EXPECT_EQ(meldung(), "Kein Text gefunden");

    auto* bild = new QMimeData;
    bild->setImageData(QImage(4, 4, QImage::Format_RGB32));
    // The clipboard takes ownership of the mime data, so the test must not delete it.
    QApplication::clipboard()->setMimeData(bild);
    warteAuf(starten("text_zwischenablage"));
    EXPECT_EQ(meldung(), "Kein Text gefunden");

    test::WaehlerAttrappe waehler;
    waehler.oeffnenAntworten = {std::nullopt,
                                QList<GewaehlteDatei>{{"notiz.md", "/x/notiz.md", "**fett** und mehr"}}};
    warteAuf(starten("text_datei"));
    EXPECT_EQ(meldung(), "Kein Text gefunden");
    EXPECT_EQ(waehler.anfragen[0].filter.endungen, (QStringList{"txt", "md", "markdown", "csv", "log"}));
    warteAuf(starten("text_datei"));
    ASSERT_EQ(aufrufe.size(), 1);
    EXPECT_EQ(aufrufe[0].text, "**fett** und mehr");
    // The pair of double stars is enough to have the text treated as Markdown.
    EXPECT_TRUE(aufrufe[0].markdown);
    EXPECT_TRUE(tabs().size() == 1);
}

// Binary files are refused; text in Latin-1 is text, read as Latin-1, be it
// one short line or among others.
TEST_F(TextOeffnen, BinaerdateiWirdAbgelehntLatin1Gelesen) {
    test::WaehlerAttrappe waehler;
    const QByteArray docx = QByteArray("PK\x03\x04\x14\0\x06\0\x08\0\0\0!\0", 16) + "[Content_Types].xml";
    // The literals are split because "e" is a hex digit and would be drawn into the escape before
    // it: "\xdfe" is not "\xdf" followed by "e". The text is 30 bytes long, with ü, ß and ö as one
    // byte each.
    const QByteArray koeln("Gr\xfc\xdf" "e aus K\xf6ln, sch\xf6ne Stra\xdf" "e\n", 30);
    waehler.oeffnenAntworten = {QList<GewaehlteDatei>{{"Brief.docx", "/x/Brief.docx", docx}},
                                QList<GewaehlteDatei>{{"null.txt", "/x/null.txt", QByteArray("Text\0mit Null", 13)}},
                                QList<GewaehlteDatei>{{"latin1.txt", "/x/latin1.txt", koeln}},
                                QList<GewaehlteDatei>{{"drei.txt", "/x/drei.txt", "Hallo\n" + koeln + "Tsch\xfc\xdf\n"}}};
    warteAuf(starten("text_datei"));
    EXPECT_EQ(meldung(), "Brief.docx ist keine Textdatei");
    warteAuf(starten("text_datei"));
    // A single zero byte amid readable text is enough for the refusal, even with the ending .txt.
    // The message gives the file's name without its path.
    EXPECT_EQ(meldung(), "null.txt ist keine Textdatei");
    EXPECT_TRUE(aufrufe.isEmpty());
    EXPECT_TRUE(tabs().isEmpty());

    warteAuf(starten("text_datei"));
    warteAuf(starten("text_datei"));
    ASSERT_EQ(aufrufe.size(), 2);
    // The byte 0xFC cannot occur in UTF-8, so the content is not valid as such and is read byte by
    // byte as Latin-1: 0xFC becomes ü, 0xDF ß and 0xF6 ö.
    EXPECT_EQ(aufrufe[0].text, QStringLiteral("Grüße aus Köln, schöne Straße\n"));
    EXPECT_EQ(aufrufe[1].text, QStringLiteral("Hallo\nGrüße aus Köln, schöne Straße\nTschüß\n"));
    EXPECT_EQ(tabs().size(), 2);
}

// Three rounds through the same source: a cancelled dialog, a file that is no RTF, and a good one.
// Only the last may reach textZuPdf.
TEST_F(TextOeffnen, Rtf) {
    test::WaehlerAttrappe waehler;
    waehler.oeffnenAntworten = {std::nullopt, QList<GewaehlteDatei>{{"a.rtf", "/x/a.rtf", "kein rtf"}},
                                QList<GewaehlteDatei>{{"b.rtf", "/x/b.rtf", "{\\rtf1 # Hallo}"}}};
    arbeitsbereich::dienste().rtfZuText = [](const QString& rtf) {
        // The fake refuses by throwing FormatFehler. The flow shows its own sentence for that and
        // not the exception's text, "Kein RTF".
        if (!rtf.startsWith("{\\rtf"))
            throw FormatFehler("Kein RTF");
        return QStringLiteral("# Hallo");
    };
    warteAuf(starten("text_rtf"));
    EXPECT_EQ(meldung(), "");
    EXPECT_EQ(waehler.anfragen[0].filter.endungen, QStringList{"rtf"});
    warteAuf(starten("text_rtf"));
    EXPECT_EQ(meldung(), "Die Datei ist kein RTF");
    warteAuf(starten("text_rtf"));
    ASSERT_EQ(aufrufe.size(), 1);
    // Marks in RTF text are no Markdown.
    EXPECT_FALSE(aufrufe[0].markdown);
    ASSERT_EQ(tabs().size(), 1);
    // The tab is named after the kind of source, not after the file b.rtf.
    EXPECT_EQ(tabs()[0]->bearbeitung->name(), "RTF.pdf");
}

TEST_F(TextOeffnen, Webseite) {
    QList<QUrl> geladen;
    arbeitsbereich::dienste().webseiteLaden = [&](const QUrl& url) {
        geladen << url;
        // The input "fehlt.de" has a host only once a scheme has been put before it; QUrl would
        // take the bare text as a relative path. This branch is thus reached only if the flow
        // completed the address.
        if (url.host() == "fehlt.de")
            return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(ZustandsFehler("HTTP 404")));
        return QtFuture::makeReadyFuture(QStringLiteral("<h1>Hallo</h1>"));
    };
    arbeitsbereich::dienste().htmlZuMarkdown = [](const QString& html) {
        EXPECT_EQ(html, "<h1>Hallo</h1>");
        return text_umwandeln::MarkdownSeite{"# Hallo", "Begrüßung"};
    };
    // Starts the flow, types the address and confirms it, and leaves the waiting to the caller. As
    // the lambda returns a value, a missing dialog is noted by EXPECT and followed by an early
    // return before it is used.
    auto adresse = [&](const QString& eingabe) {
        auto fertig = starten("text_webseite");
        QDialog* dialog = offenerDialog("web_dialog");
        EXPECT_TRUE(dialog);
        if (!dialog)
            return fertig;
        EXPECT_EQ(dialog->windowTitle(), "PDF aus Webseite");
        auto* feld = test::element<QLineEdit>(dialog, "web_adresse");
        QTest::keyClicks(feld, eingabe);
        QTest::mouseClick(test::element<QPushButton>(dialog, "web_ok"), Qt::LeftButton);
        return fertig;
    };

    warteAuf(adresse("zwei worte.de"));
    EXPECT_EQ(meldung(), "Keine gültige Webadresse");
    warteAuf(adresse("fehlt.de"));
    EXPECT_EQ(meldung(), "Webseite nicht geladen: HTTP 404");
    warteAuf(adresse("www.beispiel.de/seite"));
    // Two loads for three inputs: the address with a space was refused before anything was
    // fetched.
    ASSERT_EQ(geladen.size(), 2);
    EXPECT_EQ(geladen[1].toString(), "https://www.beispiel.de/seite");
    ASSERT_EQ(aufrufe.size(), 1);
    EXPECT_TRUE(aufrufe[0].markdown);
    // Title and tab name have different origins: the title comes from the page's content, the name
    // of the tab from the host of its address.
    EXPECT_EQ(aufrufe[0].titel, "Begrüßung");
    ASSERT_EQ(tabs().size(), 1);
    EXPECT_EQ(tabs()[0]->bearbeitung->name(), "www.beispiel.de.pdf");
}

TEST_F(TextOeffnen, WeggeklickteDialogeEndenStill) {
    // Web pages can be read (stand-ins that are never reached).
    arbeitsbereich::dienste().webseiteLaden = [](const QUrl&) { return QtFuture::makeReadyFuture(QString()); };
    arbeitsbereich::dienste().htmlZuMarkdown = [](const QString&) { return text_umwandeln::MarkdownSeite{}; };
    auto fertig = arbeitsbereich::textAlsPdfOeffnen(kontext);
    QTest::keyClick(offenerDialog("text_quelle_dialog"), Qt::Key_Escape);
    warteAuf(fertig);
    fertig = starten("text_webseite");
    QTest::keyClick(offenerDialog("web_dialog"), Qt::Key_Escape);
    warteAuf(fertig);
    EXPECT_EQ(meldung(), "");
    EXPECT_TRUE(aufrufe.isEmpty());
}

// ---- merging and scanning ----------------------------------------------------------

TEST_F(Oeffnen, ZusammenfuehrenZeigtEineDateiUnveraendert) {
    const DateiDaten a{"A", "a.pdf", std::nullopt};
    const DateiDaten b{"B", "b.pdf", std::nullopt};
    // What the merge page returns in the four rounds: one file, two files in changed order,
    // cancelled, and an empty list. The last two must end the flow without merging.
    QList<std::optional<QList<DateiDaten>>> ergebnisse = {QList<DateiDaten>{b}, QList<DateiDaten>{b, a},
                                                          std::nullopt, QList<DateiDaten>{}};
    QStringList namen;
    arbeitsbereich::dienste().zusammenfuehrenSeite = [&](QWidget*, const QList<DateiDaten>& liste) {
        EXPECT_EQ(liste, (QList<DateiDaten>{a, b}));
        return QtFuture::makeReadyFuture(ergebnisse.takeFirst());
    };
    arbeitsbereich::dienste().zusammenfuehren = [&](const QList<DateiDaten>&, const QString& name) {
        namen << name;
        return QtFuture::makeReadyFuture(modellOhneDatei(name));
    };
    for (int i = 0; i < 4; ++i)
        warteAuf(arbeitsbereich::dateienZusammenfuehren(kontext, {a, b}));
    // Two entries for four rounds: the merge service builds the model even for a single file, and
    // it is not called when there was no list or an empty one.
    EXPECT_EQ(namen, (QStringList{"Zusammengeführt.pdf", "Zusammengeführt.pdf"}));
    ASSERT_EQ(tabs().size(), 2);
    // With just one file left its own bytes serve as the view. A merge of two has no such bytes
    // yet, so the view is empty there.
    EXPECT_EQ(tabs()[0]->ansicht, QByteArray("B"));
    EXPECT_EQ(tabs()[1]->ansicht, std::nullopt);
}

TEST_F(Oeffnen, ZusammenfuehrenNenntDieDateiDieKeinPdfIst) {
    // One file among good ones that is empty or no PDF at all fails the
    // merge; the message says which one it was.
    arbeitsbereich::dienste().zusammenfuehren = arbeitsbereich::Dienste::standard().zusammenfuehren;
    arbeitsbereich::dienste().zusammenfuehrenSeite = [](QWidget*, const QList<DateiDaten>& liste) {
        // Hands the list back unchanged, as if the user had confirmed it at once. The page is
        // replaced while the merging is the real one, since that is what has to find the bad file.
        return QtFuture::makeReadyFuture(std::optional(liste));
    };
    const DateiDaten gut{test::pdfMitSeiten({"A"}), "gut.pdf", std::nullopt};
    const QList<std::pair<DateiDaten, QString>> faelle = {
        {{"Nur ein Text\n", "notiz.pdf", std::nullopt}, "„notiz.pdf“ ist keine PDF-Datei"},
        {{QByteArray(), "leer.pdf", std::nullopt}, "„leer.pdf“ ist leer"},
    };
    for (const auto& [schlecht, grund] : faelle) {
        // The bad file stands between two good ones, so the message cannot be right by simply
        // naming the first or the last.
        warteAuf(arbeitsbereich::dateienZusammenfuehren(kontext, {gut, schlecht, gut}));
        EXPECT_EQ(meldung(), "PDF konnte nicht geöffnet werden: " + grund);
        EXPECT_TRUE(tabs().isEmpty());
    }
}

// The recogniser is created per scan and has to be closed however the scan ends. The two counters
// are compared after a failed save, a success and a failed recognition; finally a scan without
// pages must not create one at all.
TEST_F(Oeffnen, ScanGibtDieErkennungAufJedemWegFrei) {
    int erstellt = 0, freigegeben = 0;
    QStringList status;
    arbeitsbereich::dienste().scanSeite = [](QWidget*) {
        return QtFuture::makeReadyFuture(std::optional<QList<ScanBild>>(QList<ScanBild>{{"1", 300}, {"2", 300}}));
    };
    arbeitsbereich::dienste().texterkennungErstellen = [&] {
        ++erstellt;
        // A null pointer will do, because the fakes count creation and closing and never use the
        // recogniser.
        return std::shared_ptr<TextErkenner>();
    };
    arbeitsbereich::dienste().texterkennungSchliessen = [&](std::shared_ptr<TextErkenner>) {
        ++freigegeben;
        return QtFuture::makeReadyFuture();
    };
    std::shared_ptr<PdfBearbeitung> gescannt;
    arbeitsbereich::dienste().scanOeffnen = [&](const QList<ScanBild>& bilder, std::shared_ptr<TextErkenner>,
                                                std::function<void(int, int)> fortschritt, const QString& name) {
        EXPECT_EQ(bilder.size(), 2);
        EXPECT_TRUE(name.startsWith("Scan ")) << name.toStdString();
        // Reports both pages and reads the label after each report, so the status list shows that
        // "s of 2" reaches the dialog while the work is still going on.
        for (int s = 1; s <= 2; ++s) {
            fortschritt(s, 2);
            status << test::element<QLabel>(offenerDialog("laden_dialog"), "laden_status")->text();
        }
        // Kept outside the lambda so that the test can still look at the model after the flow has
        // let go of it.
        gescannt = modellOhneDatei(name);
        return QtFuture::makeReadyFuture(gescannt);
    };
    bool speichernGelingt = false;
    // Called with the scanned model once recognition is done; the bytes it gives become the view
    // of the tab. The switch lets the same scan fail at this late point first and succeed in the
    // next run.
    arbeitsbereich::dienste().speichernOhneAnmerkungen = [&](std::shared_ptr<PdfBearbeitung> b) {
        EXPECT_EQ(b, gescannt);
        if (!speichernGelingt)
            return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(ZustandsFehler("voll")));
        return QtFuture::makeReadyFuture(QByteArray("%PDF gescannt"));
    };

    warteAuf(arbeitsbereich::scannen(kontext));
    EXPECT_EQ(status, (QStringList{"Texterkennung Seite 1 von 2", "Texterkennung Seite 2 von 2"}));
    EXPECT_EQ(meldung(), "PDF konnte nicht geöffnet werden: voll");
    EXPECT_TRUE(tabs().isEmpty());
    EXPECT_TRUE(gescannt->quellen().isEmpty());  // released after the failed save
    EXPECT_EQ(erstellt, 1);
    EXPECT_EQ(freigegeben, 1);

    speichernGelingt = true;
    warteAuf(arbeitsbereich::scannen(kontext));
    ASSERT_EQ(tabs().size(), 1);
    EXPECT_EQ(tabs()[0]->ansicht, QByteArray("%PDF gescannt"));
    EXPECT_EQ(erstellt, 2);
    EXPECT_EQ(freigegeben, 2);

    // A failing recognition releases its recogniser too.
    arbeitsbereich::dienste().scanOeffnen = [](const QList<ScanBild>&, std::shared_ptr<TextErkenner>,
                                               std::function<void(int, int)>, const QString&) {
        return QtFuture::makeExceptionalFuture<std::shared_ptr<PdfBearbeitung>>(
            std::make_exception_ptr(ZustandsFehler("Erkennung gescheitert")));
    };
    warteAuf(arbeitsbereich::scannen(kontext));
    EXPECT_EQ(meldung(), "PDF konnte nicht geöffnet werden: Erkennung gescheitert");
    EXPECT_EQ(freigegeben, 3);

    // No pages, no tab.
    arbeitsbereich::dienste().scanSeite = [](QWidget*) {
        return QtFuture::makeReadyFuture(std::optional<QList<ScanBild>>(QList<ScanBild>{}));
    };
    warteAuf(arbeitsbereich::scannen(kontext));
    // Still 3 as after the run before: with an empty list the flow ends before a recogniser is
    // made. The one tab is that of the successful scan.
    EXPECT_EQ(erstellt, 3);
    EXPECT_EQ(tabs().size(), 1);
}
