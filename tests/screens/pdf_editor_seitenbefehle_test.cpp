// The page menu of a thumbnail and the page commands that move pages
// between documents: the menu's entries as rights and state allow, a
// delete by keys that hits the pressed page only, the page clipboard
// across tabs (and a cut whose copy fails), the page labels as saved, and
// the modify permission asked by every changing command.
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "kern/fehler.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/zukunft.h"
#include "screens/editor/seitenbefehle.h"
#include "screens/editor/seiten.h"
#include "widgets/seiten_bereich_dialog.h"
#include "screens/arbeitsbereich.h"
#include "screens/pdf_editor.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;
using test::warteAuf;

namespace {

// Calls the page commands through the editor's context or the thumbnail menu and compares the
// message bar, the marks left in seitenAuswahl and the page texts of a fresh save. Page numbers in
// calls and marks count from 0, those in messages and dialogs from 1. The page clipboard and the
// editor services are reached without an editor and outlive one, so the fixture empties the
// clipboard around each test, and tests that show several editors in a row put the standard
// services back after taking one down. Commands with a dialog are started, answered and only then
// awaited.
class SeitenbefehleTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        // Pages left by an earlier test would make the clipboard count as filled where a test
        // expects it to be empty.
        EditorSeitenbefehle::ablage() = {};
    }
    void TearDown() override {
        EditorSeitenbefehle::ablage() = {};
        test::EditorTest::TearDown();
    }

    // Returns once the viewer reports ready. The assertion inside ends only this function, so
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE as well.
    void zeigen(const QByteArray& pdf, const QString& name = QStringLiteral("Drei.pdf")) {
        ASSERT_NO_FATAL_FAILURE(oeffnenUndZeigen(pdf, name, {.bereit = [this] { return editor->viewer().istBereit(); }}));
    }

    // Opens the menu of thumbnail `index`; the ids of its rows, "-" for a
    // separator.
    QMenu* menueOeffnen(int index) {
        // The menu is not returned by the call, so it is looked up by its object name until it is
        // visible. If the wait runs out without one, the result is null, which is why callers
        // assert the pointer before using it.
        editor->seiten()._seitenMenue(index, QPoint(40, 200));
        QMenu* menue = nullptr;
        test::warteBis([&] {
            menue = editor->findChild<QMenu*>(QStringLiteral("seitenmenue"));
            return menue && menue->isVisible();
        });
        return menue;
    }
    // Drops the first 12 characters of an entry's object name, the length of "seitenmenue_", so
    // "seitenmenue_loeschen" becomes "loeschen". A change of that prefix has to be followed here.
    static QStringList ids(QMenu* menue) {
        QStringList r;
        for (QAction* a : menue->actions())
            r << (a->isSeparator() ? QStringLiteral("-") : a->objectName().mid(12));
        return r;
    }
    // One string per page of the saved bytes, in page order. A comparison with it therefore covers
    // the order that is written, not just the model's; a page without text gives an empty string.
    QStringList texte() const { return test::seitenTexte(warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf); }
};

QByteArray dreiSeiten() { return test::pdfMitSeiten({"Eins", "Zwei", "Drei"}); }

}  // namespace

TEST_F(SeitenbefehleTest, SeiteLoeschenPerTastenTrifftNurDieGedrueckteSeite) {
    ASSERT_NO_FATAL_FAILURE(zeigen(dreiSeiten()));
    // A mark left from before does not count: the pressed page is deleted.
    editor->kontext().seitenAuswahl() = {0, 2};
    QMenu* menue = menueOeffnen(1);
    ASSERT_TRUE(menue);
    // Presses Down until the delete entry is the active one, at most ten times, so a missing entry
    // ends in the assertion below instead of an endless loop. At first no entry may be active,
    // hence the null check.
    for (int i = 0; i < 10 && (!menue->activeAction() ||
                               menue->activeAction()->objectName() != QStringLiteral("seitenmenue_loeschen"));
         ++i)
        QTest::keyClick(menue, Qt::Key_Down);
    ASSERT_EQ(menue->activeAction()->objectName(), QStringLiteral("seitenmenue_loeschen"));
    QTest::keyClick(menue, Qt::Key_Return);
    // The key press hands back no future, so the page count is what tells that the delete has run.
    ASSERT_TRUE(test::warteBis([&] { return bearbeitung->seitenzahl() == 2; }));
    // Had the marks {0, 2} counted, only "Zwei" would be left; the missing "Zwei" shows that index
    // 1 was deleted.
    EXPECT_EQ(texte(), (QStringList{"Eins", "Drei"}));
    EXPECT_TRUE(editor->kontext().seitenAuswahl().isEmpty()) << "the reading view keeps no mark";
    EXPECT_EQ(meldung(), "1 Seite gelöscht");
}

TEST_F(SeitenbefehleTest, EintraegeFolgenRechtenSeitenzahlUndBeschaeftigung) {
    // The entries that leave the document's pages as they are. Missing rights and a busy editor
    // have to lead to this same list.
    const QStringList nurLesen = {"kopieren",    "-",         "extrahieren", "-",       "auswaehlen", "neues_dokument",
                                  "neuer_stempel", "-",       "groesser",    "kleiner", "-",          "drucken",
                                  "eigenschaften"};
    struct Fall {
        const char* name;
        QByteArray pdf;
        bool beschaeftigt;
        QStringList erwartet;
    };
    // The user password is empty, so the file opens without a question, yet its permissions forbid
    // changes.
    const QByteArray gesperrt = test::qpdfUmschreiben(
        dreiSeiten(), {"--encrypt", "", "besitzer", "256", "--modify=none", "--"});
    // The single page gets the changing entries but no "loeschen", in keeping with the rule that
    // one page must stay.
    const QList<Fall> faelle = {
        {"eine Seite", test::pdfMitSeiten({"Allein"}), false,
         {"kopieren", "-", "leer", "datei", "extrahieren", "ersetzen", "duplizieren", "-", "links", "rechts", "halb",
          "zuschneiden", "groesse", "bild", "-", "bereich_loeschen", "bereich_drehen", "-", "auswaehlen",
          "neues_dokument", "neuer_stempel", "-", "groesser", "kleiner", "-", "drucken", "eigenschaften"}},
        {"modify=none", gesperrt, false, nurLesen},
        {"beschäftigt", dreiSeiten(), true, nurLesen},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_NO_FATAL_FAILURE(zeigen(f.pdf));
        // A promise the test finishes itself: the task handed to _ausfuehren stays unfinished, and
        // the editor busy, until halt->finish(). The lambda shares ownership, so the promise lives
        // as long as the task may still ask for its future.
        auto halt = std::make_shared<QPromise<void>>();
        halt->start();
        if (f.beschaeftigt)
            editor->kontext()._ausfuehren([halt] { return halt->future(); });
        QMenu* menue = menueOeffnen(0);
        ASSERT_TRUE(menue);
        EXPECT_EQ(ids(menue), f.erwartet);
        menue->close();
        // The task ends before the editor is taken down, so no pass leaves a running one behind.
        halt->finish();
        editorAbbauen();
        // The next pass builds a new editor and starts again from the standard services.
        pdfEditorDienste() = PdfEditorDienste::standard();
    }
}

TEST_F(SeitenbefehleTest, SeitenWandernUeberDieAblageInEinenAnderenTab) {
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"Alpha", "Beta", "Gamma"})));
    editor->kontext()._modusSetzen(EditorModus::seiten);
    // Index 0 and 2 are "Alpha" and "Gamma"; the page between them must not come along.
    editor->kontext().seitenAuswahl() = {0, 2};
    // The argument chooses between copying (false) and cutting (true). The conversion to
    // QFuture<void> leaves out any result, since only the end of the command matters.
    warteAuf(QFuture<void>(editor->kontext()._seitenInAblage(false)));
    EXPECT_EQ(meldung(), "2 Seiten kopiert");
    EXPECT_EQ(EditorSeitenbefehle::ablage().zahl, 2);
    // The first tab goes; the clipboard holds a file of its own.
    editorAbbauen();
    pdfEditorDienste() = PdfEditorDienste::standard();

    // A second document under another name stands in for the other tab; what it pastes can come
    // only from the clipboard.
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"Eins", "Zwei"}), QStringLiteral("Ziel.pdf")));
    // The reading view pastes after the current page.
    warteAuf(QFuture<void>(editor->kontext()._seitenAusAblage()));
    EXPECT_EQ(meldung(), "2 Seiten eingefügt");
    // The newly opened document is at its first page, so the two pages land between "Eins" and
    // "Zwei", in their old order.
    EXPECT_EQ(texte(), (QStringList{"Eins", "Alpha", "Gamma", "Zwei"}));
    EXPECT_TRUE(bearbeitung->ungespeichert());
}

TEST_F(SeitenbefehleTest, AusschneidenDessenKopieScheitertBehaeltDieSeiten) {
    ASSERT_NO_FATAL_FAILURE(zeigen(dreiSeiten()));
    // The replacement reports its error through the returned future and does not throw at the
    // call, so the command has to handle a failure that arrives while it waits.
    pdfEditorDienste().extrahieren = [](std::shared_ptr<PdfBearbeitung>, const QSet<int>&) -> QFuture<QByteArray> {
        return QtFuture::makeExceptionalFuture<QByteArray>(
            std::make_exception_ptr(ZustandsFehler(QStringLiteral("Schreiben scheiterte"))));
    };
    editor->kontext()._modusSetzen(EditorModus::seiten);
    editor->kontext().seitenAuswahl() = {1};
    warteAuf(QFuture<void>(editor->kontext()._seitenInAblage(true)));
    // Cutting is copying followed by deleting. As the copy failed, the delete must not happen, and
    // the clipboard must not pass for filled.
    EXPECT_EQ(bearbeitung->seitenzahl(), 3);
    EXPECT_FALSE(EditorSeitenbefehle::ablage().gefuellt());
    EXPECT_TRUE(meldung().startsWith("Fehler: ")) << meldung().toStdString();

    // From here on the real extraction is back, so the next two cuts differ only in how many pages
    // are marked.
    pdfEditorDienste().extrahieren = PdfEditorDienste::standard().extrahieren;
    // All three pages are marked, and cutting them would leave a document without pages, so the
    // command refuses.
    editor->kontext().seitenAuswahl() = {0, 1, 2};
    warteAuf(QFuture<void>(editor->kontext()._seitenInAblage(true)));
    EXPECT_EQ(meldung(), "Mindestens eine Seite muss bleiben");
    // Two of three is the most that can go: one page stays, and the clipboard counts two.
    editor->kontext().seitenAuswahl() = {0, 1};
    warteAuf(QFuture<void>(editor->kontext()._seitenInAblage(true)));
    EXPECT_EQ(bearbeitung->seitenzahl(), 1);
    EXPECT_EQ(EditorSeitenbefehle::ablage().zahl, 2);
    EXPECT_EQ(meldung(), "2 Seiten ausgeschnitten");
}

TEST_F(SeitenbefehleTest, BeschriftungenUeberDenDialogLandenInPageLabels) {
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"a", "b", "c", "d", "e"})));
    editor->kontext()._modusSetzen(EditorModus::seiten);
    editor->kontext().seitenAuswahl() = {0, 1, 2};
    // The future stays open while the dialog is up; it is awaited after the button has been
    // pressed.
    QFuture<void> lauf = editor->kontext()._beschriftung();
    QDialog* d = test::offenerDialog(QStringLiteral("beschriftung_dialog"));
    ASSERT_TRUE(d);
    // The marks {0, 1, 2} reach the dialog as a range counted from 1, so its end reads 3.
    EXPECT_EQ(test::element<QLineEdit>(d, "beschriftung_bis")->text(), "3");
    // The dialog's proposal is taken as it is, which gives small Roman numerals, as the message
    // shows.
    test::element<QPushButton>(d, "beschriftung_ok")->click();
    warteAuf(lauf);
    EXPECT_EQ(meldung(), "Seiten 1 bis 3: i … iii");

    editor->kontext().seitenAuswahl() = {3, 4};
    lauf = editor->kontext()._beschriftung();
    d = test::offenerDialog(QStringLiteral("beschriftung_dialog"));
    ASSERT_TRUE(d);
    auto* stil = test::element<QComboBox>(d, "beschriftung_stil");
    // The first style in the list is the one saved as /D, decimal numbers.
    stil->setCurrentIndex(0);
    test::element<QPushButton>(d, "beschriftung_ok")->click();
    warteAuf(lauf);

    // The labels are read by qpdf from the saved bytes, so the check does not lean on the editor's
    // own view of them.
    const QJsonObject json = test::qpdfJson(warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf, {"pagelabels"});
    // Each range is put together as its first page, counted from 0, and its style name: index 0
    // with "/r" gives "0/r", index 3 with "/D" gives "3/D".
    QStringList bereiche;
    for (const QJsonValue& b : json.value("pagelabels").toArray())
        bereiche << QString::number(b.toObject().value("index").toInt()) + b.toObject().value("label").toObject().value("/S").toString();
    // Exactly two entries: the second range starts at page index 3 and must neither replace nor
    // split the first.
    EXPECT_EQ(bereiche, (QStringList{"0/r", "3/D"})) << QJsonDocument(json).toJson().toStdString();
}

TEST_F(SeitenbefehleTest, JederAendernderBefehlFragtDieAenderungsrechte) {
    const QByteArray gesperrt = test::qpdfUmschreiben(
        dreiSeiten(), {"--encrypt", "", "besitzer", "256", "--modify=none", "--"});
    ASSERT_NO_FATAL_FAILURE(zeigen(gesperrt));
    // Without this check a file that did allow changes would make every refusal below fail for an
    // unclear reason.
    ASSERT_FALSE(bearbeitung->daten().rechte.aendern);
    // The clipboard is filled, so pasting cannot be turned down for having nothing to paste and
    // the permission has to be the reason.
    EditorSeitenbefehle::ablage() = {test::pdfMitSeiten({"X"}), 1};
    editor->kontext()._modusSetzen(EditorModus::seiten);
    const QString verweigert = QStringLiteral("Die Berechtigungen dieses PDFs erlauben keine Änderungen");
    // The futures the commands return are dropped here. A refusal needs no waiting beyond one
    // round of events, because it comes before any dialog or work.
    const QList<std::pair<const char*, std::function<void(EditorKontext&)>>> befehle = {
        {"ausschneiden", [](EditorKontext& k) { k._seitenInAblage(true); }},
        {"einfügen", [](EditorKontext& k) { k._seitenAusAblage(); }},
        {"aus Datei", [](EditorKontext& k) { k._seitenAusDatei(); }},
        {"ersetzen", [](EditorKontext& k) { k._ersetzen(); }},
        {"duplizieren", [](EditorKontext& k) { k._duplizieren(); }},
        {"leer", [](EditorKontext& k) { k._leereSeite(); }},
        {"umkehren", [](EditorKontext& k) { k._umkehren(); }},
        {"tauschen", [](EditorKontext& k) { k._tauschen(); }},
        {"beschriftung", [](EditorKontext& k) { k._beschriftung(); }},
        {"als Bild", [](EditorKontext& k) { k._seitenAlsBild(); }},
        {"löschen", [](EditorKontext& k) { k._loeschen(); }},
        {"Bereich löschen", [](EditorKontext& k) { k._seitenBereich(BereichsAktion::loeschen); }},
        {"Bereich drehen", [](EditorKontext& k) { k._seitenBereich(BereichsAktion::drehen); }},
    };
    for (const auto& [name, befehl] : befehle) {
        SCOPED_TRACE(name);
        // Two of three marks suit every command in the list: swapping wants exactly two, and
        // deleting two still leaves a page. So no other refusal can take the place of the
        // permission.
        editor->kontext().seitenAuswahl() = {0, 1};
        // Every command gives the same text, so the bar is cleared first; otherwise the refusal of
        // the previous one would satisfy the check.
        editor->kontext()._meldung(QString());
        befehl(editor->kontext());
        test::ereignisseAbarbeiten();
        EXPECT_EQ(meldung(), verweigert);
        // Looks for a dialog of whatever kind below the editor, so a command that asks first and
        // refuses later is caught too.
        EXPECT_FALSE(editor->findChild<QDialog*>()) << "no dialog before the refusal";
        EXPECT_EQ(bearbeitung->seitenzahl(), 3);
        // The page count alone would miss a rotation or a new order; an empty undo stack shows
        // that nothing at all was changed.
        EXPECT_TRUE(bearbeitung->rueckgaengigStapel().isEmpty());
    }
}

// The simple commands on five pages in the organiser: the order they leave
// and the marks after them.
TEST_F(SeitenbefehleTest, EinfacheBefehleReihenfolgeUndMarken) {
    // The marks before and after are page indexes in the order they were set, and that order is
    // compared too: {3, 0} has to come back as {3, 0}.
    struct Fall {
        const char* name;
        QList<int> markiert;
        std::function<void(EditorKontext&)> befehl;
        QStringList reihenfolge;
        QList<int> danach;
        QString meldung;
    };
    // Duplicating {0, 2} puts each copy behind its page, and the copies at 1 and 4 are marked
    // afterwards. Reversing with one mark turns the whole document round, while {1, 3, 4} reverses
    // only B, D, E within their own places: E, D, B, with A and C untouched. Pasting goes behind
    // the highest mark, so X follows D, or to the end without marks. The blank page is the empty
    // string at index 2, and its case ends with no marks.
    const QList<Fall> faelle = {
        {"duplizieren", {0, 2}, [](EditorKontext& k) { k._duplizieren(); }, {"A", "A", "B", "C", "C", "D", "E"}, {1, 4},
         "2 Seiten dupliziert"},
        {"umkehren eine", {1}, [](EditorKontext& k) { k._umkehren(); }, {"E", "D", "C", "B", "A"}, {1},
         "Reihenfolge aller Seiten umgekehrt"},
        {"umkehren drei", {1, 3, 4}, [](EditorKontext& k) { k._umkehren(); }, {"A", "E", "C", "D", "B"}, {1, 3, 4},
         "Reihenfolge der markierten Seiten umgekehrt"},
        {"tauschen", {3, 0}, [](EditorKontext& k) { k._tauschen(); }, {"D", "B", "C", "A", "E"}, {3, 0},
         "Seiten 1 und 4 getauscht"},
        {"tauschen drei", {0, 1, 2}, [](EditorKontext& k) { k._tauschen(); }, {"A", "B", "C", "D", "E"}, {0, 1, 2},
         "Zum Tauschen genau zwei Seiten markieren"},
        {"einfügen hinter der letzten Marke", {1, 3},
         [](EditorKontext& k) { test::warteAuf(QFuture<void>(k._seitenAusAblage())); },
         {"A", "B", "C", "D", "X", "E"}, {1, 3}, "1 Seite eingefügt"},
        {"einfügen ohne Marke am Ende", {}, [](EditorKontext& k) { test::warteAuf(QFuture<void>(k._seitenAusAblage())); },
         {"A", "B", "C", "D", "E", "X"}, {}, "1 Seite eingefügt"},
        {"leere Seite", {1}, [](EditorKontext& k) { test::warteAuf(QFuture<void>(k._leereSeite())); },
         {"A", "B", "", "C", "D", "E"}, {}, "Leere Seite eingefügt"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Filled anew for each case, with one page whose text occurs nowhere in the document, so a
        // pasted page can be told apart.
        EditorSeitenbefehle::ablage() = {test::pdfMitSeiten({"X"}), 1};
        ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"A", "B", "C", "D", "E"})));
        editor->kontext()._modusSetzen(EditorModus::seiten);
        editor->kontext().seitenAuswahl() = f.markiert;
        // The message is checked right after this call. The cases that need time therefore wait
        // for their future inside the lambda, and the others have to be done when they return.
        f.befehl(editor->kontext());
        EXPECT_EQ(meldung(), f.meldung);
        EXPECT_EQ(texte(), f.reihenfolge);
        EXPECT_EQ(editor->kontext().seitenAuswahl(), f.danach);
        editorAbbauen();
        pdfEditorDienste() = PdfEditorDienste::standard();
    }
}

// Pages from a chosen file go to the end when nothing is marked; a file
// that needs a password cannot replace pages.
TEST_F(SeitenbefehleTest, AusDateiEinfuegenUndErsetzen) {
    ASSERT_NO_FATAL_FAILURE(zeigen(dreiSeiten()));
    // Here the user password is set, so the file cannot even be opened without it, unlike one that
    // only restricts permissions.
    const QByteArray geschuetzt =
        test::qpdfUmschreiben(test::pdfMitSeiten({"Geheim"}), {"--encrypt", "nutzer", "besitzer", "256", "--"});
    test::WaehlerAttrappe waehler;
    waehler.oeffnenAntworten = {QList<GewaehlteDatei>{{"Neu.pdf", std::nullopt, test::pdfMitSeiten({"Vier", "Fünf"})}},
                                QList<GewaehlteDatei>{{"Geheim.pdf", std::nullopt, geschuetzt}},
                                QList<GewaehlteDatei>{{"Ersatz.pdf", std::nullopt, test::pdfMitSeiten({"Neu"})}}};
    warteAuf(QFuture<void>(editor->kontext()._seitenAusDatei()));
    EXPECT_EQ(meldung(), "2 Seiten aus Neu.pdf eingefügt");
    // The editor is in the reading view at page 1, yet the pages go to the end, whereas pasting
    // from the clipboard there goes behind the current page.
    EXPECT_EQ(texte(), (QStringList{"Eins", "Zwei", "Drei", "Vier", "Fünf"}));

    // Awaited without answering a dialog: the file fails to open before a range is asked for. That
    // the pages are untouched shows in the last comparison, where the other four are still in
    // place.
    warteAuf(QFuture<void>(editor->kontext()._ersetzen()));
    EXPECT_EQ(meldung(), "Geheim.pdf lässt sich nicht öffnen");

    // The current page (1) is proposed; the file's one page replaces it.
    QFuture<void> lauf = editor->kontext()._ersetzen();
    QDialog* d = test::offenerDialog(QStringLiteral("ersetzen_dialog"));
    ASSERT_TRUE(d);
    // The proposed range is accepted unchanged, so one page is exchanged for one and the document
    // keeps five pages.
    test::element<QPushButton>(d, "ersetzen_ok")->click();
    warteAuf(lauf);
    EXPECT_EQ(meldung(), "Seiten 1 bis 1 durch 1 Seite aus Ersatz.pdf ersetzt");
    EXPECT_EQ(texte(), (QStringList{"Neu", "Zwei", "Drei", "Vier", "Fünf"}));
}

// Marking a range from a thumbnail's menu shows the marks where they are
// made: the organiser opens with them.
TEST_F(SeitenbefehleTest, SeitenAuswaehlenWechseltInDenOrganisator) {
    ASSERT_NO_FATAL_FAILURE(zeigen(dreiSeiten()));
    // Fixes the starting point, since the test is about the command itself changing the mode.
    ASSERT_EQ(editor->kontext().modus(), EditorModus::lesen);
    // The second argument is the page index the command starts from; the range typed below decides
    // what gets marked.
    QFuture<void> lauf = editor->kontext()._seitenBereich(BereichsAktion::auswaehlen, 1);
    QDialog* d = test::offenerDialog(QStringLiteral("bereich_dialog"));
    ASSERT_TRUE(d);
    auto* eingabe = test::element<QLineEdit>(d, "bereich_eingabe");
    eingabe->setFocus();
    QTest::keyClicks(eingabe, "2-3");
    // Return in the input field confirms the dialog, so no button is needed.
    QTest::keyClick(eingabe, Qt::Key_Return);
    warteAuf(lauf);
    ASSERT_TRUE(test::warteBis([&] { return editor->kontext().modus() == EditorModus::seiten; }));
    // The input counts from 1 and the marks from 0, so "2-3" becomes {1, 2}.
    EXPECT_EQ(editor->kontext().seitenAuswahl(), (QList<int>{1, 2}));
    EXPECT_EQ(meldung(), "2 Seiten markiert");
}

// Pages of a protected document taken out keep its protection: the file
// the organiser's "extract" writes asks for the document's password, and
// so does a new document made of them once it is saved.
TEST_F(SeitenbefehleTest, AusgezogeneSeitenBehaltenDenSchutz) {
    // The first password opens the file, the second is the owner's, and printing is forbidden.
    // Both the need for a password and the restriction are looked for in the extracted file.
    const auto geschuetzt = test::verschluesselt(dreiSeiten(), "oeffne1", "chef999", {"--print=none"});
    ASSERT_TRUE(geschuetzt);
    // The loader asks for the password through this callback, which answers at once with a
    // finished future.
    bearbeitung = warteAuf(dokument_laden::oeffnen(*geschuetzt, "Plan.pdf", [] {
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("oeffne1")));
    }));
    // The document is already loaded with its password, so the editor is shown on it and no bytes
    // are passed.
    ASSERT_NO_FATAL_FAILURE(editorZeigen(std::nullopt));
    QTemporaryDir ordner;
    test::WaehlerAttrappe waehler;
    const QString pfad = ordner.filePath("Plan_Auszug.pdf");
    // The save dialog is replaced by this answer, and the path is the one the outside tool reads
    // further down.
    waehler.speichernAntworten = {pfad};

    QMenu* menue = menueOeffnen(1);
    ASSERT_TRUE(menue);
    QAction* extrahieren = menue->findChild<QAction*>(QStringLiteral("seitenmenue_extrahieren"));
    ASSERT_TRUE(extrahieren);
    extrahieren->trigger();
    // Triggering the menu entry gives no future, so the message of success is the sign that the
    // file has been written.
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "1 Seite als neues PDF gespeichert"; }))
        << meldung().toStdString();
    const QString info = test::dateiProgrammAusgabe("pdfinfo", {"-upw", "oeffne1", pfad});
    // The word boundary keeps a count such as 10 from passing as 1.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\b"))) << info.toStdString();
    EXPECT_TRUE(info.contains("print:no")) << info.toStdString();
    EXPECT_FALSE(test::dateiProgrammAusgabe("pdfinfo", {pfad}).contains("Pages:")) << "opens without the password";

    Arbeitsbereich& a = Arbeitsbereich::instanz();
    warteAuf(QFuture<void>(editor->kontext()._alsNeuesDokument({2})));
    const OffenesDokumentPtr neu = a.dokumente().last();
    // The last document in the workspace has to be the new one; if none had been added, this could
    // be the protected original and the checks below would prove nothing.
    ASSERT_NE(neu->bearbeitung, bearbeitung);
    ASSERT_TRUE(neu->bearbeitung->daten().schutz);
    const QByteArray gespeichert = warteAuf(dokument_speichern::speichern(*neu->bearbeitung)).pdf;
    // No password callback is given here, so loading has to fail; with the callback in the next
    // step the same bytes open.
    EXPECT_THROW(warteAuf(dokument_laden::oeffnen(gespeichert, "x.pdf")), std::exception);
    const auto offen = warteAuf(dokument_laden::oeffnen(
        gespeichert, "x.pdf", [] { return QtFuture::makeReadyFuture(std::optional<QString>("oeffne1")); }));
    EXPECT_EQ(test::seitenTexte(warteAuf(dokument_speichern::speichern(*offen, true, false)).pdf),
              QStringList{"Drei"});
    // The test owns what it opened. The new document leaves the shared workspace before it is
    // disposed, so the workspace never lists a closed one.
    warteAuf(offen->dispose());
    a.entfernen(neu);
    warteAuf(neu->bearbeitung->dispose());
}

// A page as a new document: a tab named after the document with the
// translated suffix, holding that page alone; this one stays as it was.
TEST_F(SeitenbefehleTest, NeuesDokumentAusSeite) {
    // The extension is in capitals on purpose: it has to be recognised and replaced, giving
    // "Plan_Auszug.pdf" and not a name with two extensions.
    ASSERT_NO_FATAL_FAILURE(zeigen(dreiSeiten(), QStringLiteral("Plan.PDF")));
    Arbeitsbereich& a = Arbeitsbereich::instanz();
    // The workspace is a single shared instance that may already hold documents, so the test
    // compares with the count before.
    const qsizetype vorher = a.dokumente().size();
    warteAuf(QFuture<void>(editor->kontext()._alsNeuesDokument({2})));
    ASSERT_EQ(a.dokumente().size(), vorher + 1);
    const OffenesDokumentPtr neu = a.dokumente().last();
    EXPECT_EQ(neu->bearbeitung->name(), "Plan_Auszug.pdf");
    // Without a path the new document is not tied to a file yet, least of all to that of its
    // source.
    EXPECT_FALSE(neu->bearbeitung->pfad().has_value());
    EXPECT_EQ(test::seitenTexte(warteAuf(dokument_speichern::speichern(*neu->bearbeitung)).pdf), QStringList{"Drei"});
    // Taking a page out as a new document is a copy: the source keeps its three pages and does not
    // count as changed.
    EXPECT_EQ(bearbeitung->seitenzahl(), 3);
    EXPECT_FALSE(bearbeitung->ungespeichert());
    a.entfernen(neu);
    warteAuf(neu->bearbeitung->dispose());
}

// Pages of a protected PDF in the page clipboard do not leave their
// protection behind unasked: a file that forbids copying gives none, and
// pasting pages of a password-protected file into a document without that
// password asks first.
TEST_F(SeitenbefehleTest, AblageLaesstDenSchutzNichtUngefragtZurueck) {
    // The empty user password lets the file open freely; only taking content out is forbidden.
    const auto ohneKopieren = test::verschluesselt(dreiSeiten(), "", "chef999", {"--extract=n"});
    ASSERT_TRUE(ohneKopieren);
    ASSERT_NO_FATAL_FAILURE(zeigen(*ohneKopieren));
    ASSERT_FALSE(bearbeitung->daten().rechte.kopieren);
    warteAuf(QFuture<void>(editor->kontext()._seitenInAblage(false)));
    EXPECT_EQ(meldung(), "Die Berechtigungen dieses PDFs erlauben kein Kopieren");
    EXPECT_FALSE(EditorSeitenbefehle::ablage().gefuellt());
    editorAbbauen();
    pdfEditorDienste() = PdfEditorDienste::standard();

    // The reverse case: no permission is restricted, but the file needs a password to open.
    // Copying is allowed, and the question comes up only when pasting.
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"Geheim"}), "oeffne1", "chef999", {});
    ASSERT_TRUE(geschuetzt);
    bearbeitung = warteAuf(dokument_laden::oeffnen(*geschuetzt, "Plan.pdf", [] {
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("oeffne1")));
    }));
    ASSERT_NO_FATAL_FAILURE(editorZeigen(std::nullopt));
    warteAuf(QFuture<void>(editor->kontext()._seitenInAblage(false)));
    EXPECT_EQ(meldung(), "1 Seite kopiert");
    // Pasted into its own document, the page keeps the password: no question.
    QFuture<void> lauf = editor->kontext()._seitenAusAblage();
    // Nobody answers a dialog here, so a question would keep the future from finishing and the
    // wait would fail.
    ASSERT_TRUE(test::warteBis([&] { return lauf.isFinished(); }));
    EXPECT_EQ(bearbeitung->seitenzahl(), 2);
    editorAbbauen();
    pdfEditorDienste() = PdfEditorDienste::standard();

    // The target has no password, so the copied page would lose its protection here, and each
    // paste has to ask.
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"Offen"}), QStringLiteral("Ziel.pdf")));
    // Declining comes first: it must leave "Offen" alone and keep the clipboard filled, since the
    // second pass pastes the same page without copying again.
    for (bool ja : {false, true}) {
        SCOPED_TRACE(ja);
        lauf = editor->kontext()._seitenAusAblage();
        QDialog* d = test::offenerDialog(QStringLiteral("bestaetigen_dialog"));
        ASSERT_TRUE(d);
        if (ja)
            test::element<QPushButton>(d, "bestaetigen_ok")->click();
        else
            d->reject();
        warteAuf(lauf);
        EXPECT_EQ(texte(), ja ? (QStringList{"Offen", "Geheim"}) : QStringList{"Offen"});
    }
}
