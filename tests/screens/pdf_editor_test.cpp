// The document editor of a tab, driven through its element keys: the page
// organiser's marks, drag and drop and rotation, undo and redo from the app
// bar, saving, the busy rule with jobs that overlap, failed jobs, and the
// refusal of operations the system does not offer.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "kern/fehler.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "screens/arbeitsbereich.h"
#include "screens/editor/seiten.h"
#include "screens/editor/seitenebenen.h"
#include "screens/editor/speichern.h"
#include "screens/pdf_editor.h"
#include "screens/editor/darstellung.h"
#include "screens/editor/leseansicht.h"
#include "screens/editor/seitenleiste.h"
#include "screens/editor/dienste.h"
#include "screens/editor/navigation.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/pdf_ansicht.h"
#include "widgets/schuetzen_dialoge.h"
#include "widgets/auswahl_leiste.h"
#include "widgets/nachlade_liste.h"
#include "widgets/seiten_raster.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

// Writes every page as a page of the same size and turn that shows the
// number the page had in the opened file, so a reader of the saved file
// sees order and rotation.
QByteArray schreibenAttrappe(const PdfBearbeitung& b) {
    // The list is read from the model at the moment of the call, in the model's current order, so
    // the returned bytes are a snapshot. Turns made afterwards do not reach them.
    QList<test::TestSeite> seiten;
    for (const SeitenEintragPtr& e : b.eintraege()) {
        // The media box is the unturned page; the model gives it as shown.
        const bool quer = e->seite->drehung() % 2;
        // Width and height are swapped for an odd number of quarter turns. A 595 x 842 page turned
        // once reports breite() 842 and hoehe() 595; it is written as 595 x 842 with a rotation of
        // 90, which a reader shows as 842 x 595 again. Without the swap the turn would be applied
        // to a page already lying on its side.
        seiten << test::TestSeite{quer ? e->seite->hoehe() : e->seite->breite(),
                                  quer ? e->seite->breite() : e->seite->hoehe(), e->seite->drehung() * 90,
                                  test::textInhalt(QStringLiteral("Seite %1").arg(e->seite->nummer()), 72, 700)};
    }
    return test::pdfAusSeiten(seiten);
}

// The fixture opens one four-page document in SetUp but shows no editor yet. A test first changes
// the model or replaces entries of pdfEditorDienste(), then starts the editor with editorStarten,
// editorMitTasten or its own PdfEditorAnschluss. After that it works through element keys and the
// editor's own methods and checks the model, the message or the saved file.
class PdfEditorTest : public test::EditorTest {
protected:
    // The same bytes go to disk, into the model and into `startBytes`. The file gives saving a
    // real target, and `startBytes` lets a test tell whether the view still shows the file as
    // opened or a rewritten one. The base class is set up first because opening the document
    // relies on it.
    void SetUp() override {
        test::EditorTest::SetUp();
        pfad = ordner.filePath(QStringLiteral("Bericht.pdf"));
        // The text of a page is its number in the opened file, so the text read from a saved file
        // shows where each page went.
        const QByteArray pdf = test::pdfMitSeiten({"Seite 1", "Seite 2", "Seite 3", "Seite 4"});
        ASSERT_NO_FATAL_FAILURE(test::dateiSchreiben(pfad, pdf));
        oeffnen(pdf, QStringLiteral("Bericht.pdf"), pfad);
        startBytes = pdf;
    }

    // `ansicht` holds the bytes for the reading view. With std::nullopt there is nothing to read
    // and the editor starts in the organiser, which suits tests that work on pages only.
    void editorStarten(std::optional<QByteArray> ansicht) {
        editorZeigen(std::move(ansicht), {}, {.geaendert = [this] { ++geaendert; }});
    }

    // The model's own page operations and save pipeline, saving counted.
    void pageOpsEinsetzen() {
        // The whole set is put back to the standard first. Done after the next statement, this
        // assignment would throw the counting wrapper away. A test that replaces a further service
        // must do so after calling this method, as the tests of the view's rewriting do.
        pdfEditorDienste() = PdfEditorDienste::standard();
        // `echt` keeps a copy of the standard function inside the lambda. Calling
        // pdfEditorDienste().speichern from within would reach this wrapper again and never end.
        pdfEditorDienste().speichern = [this, echt = PdfEditorDienste::standard().speichern](
                                           std::shared_ptr<PdfBearbeitung> b) {
            // The count rises when a save begins, not when it ends. Waits therefore ask for the
            // count and for an idle editor together.
            ++gespeichert;
            return echt(std::move(b));
        };
    }

    // Looks below the editor only. Dialogs are fetched with test::offenerDialog and their parts
    // with test::element on the dialog. Where a test expects that an element does not exist, it
    // uses findChild and compares with nullptr.
    template <typename T = QWidget>
    T* el(const char* schluessel) {
        return test::element<T>(editor.get(), QString::fromLatin1(schluessel));
    }

    // Saves with the app bar's button and gives the written file, which
    // qpdf finds sound.
    QByteArray speichernUndLesen() {
        // The count before the click is the base, so the method also works when the test has saved
        // before. It waits for exactly one more save and for its end; only then is the file on
        // disk complete enough to read.
        const int vorher = gespeichert;
        QTest::mouseClick(el("speichern"), Qt::LeftButton);
        EXPECT_TRUE(test::warteBis([&] { return !editor->beschaeftigt() && gespeichert == vorher + 1; }));
        QFile f(pfad);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray datei = f.readAll();
        EXPECT_EQ(test::qpdfPruefen(datei).first, 0);
        return datei;
    }

    // Page numbers of the opened file in the model's order, with their turns.
    QList<std::pair<int, int>> reihenfolge() const {
        // The first number belongs to the page and moves with it, the second counts quarter turns
        // to the right from 0 to 3. Page 1 turned right once is {1, 1}; page 4 turned left once is
        // {4, 3}, as three turns right give the same result.
        QList<std::pair<int, int>> r;
        for (const SeitenEintragPtr& e : bearbeitung->eintraege())
            r << std::pair{e->seite->nummer(), e->seite->drehung()};
        return r;
    }

    // The point is meant for events sent to the grid's viewport, so the tests click
    // raster->viewport() and not the grid widget itself.
    QPoint kachelMitte(SeitenRaster* raster, int i) { return raster->kachelRechteck(i).center(); }

    // Shows the editor over the start file; its keyboard slots land in
    // `tasten`, which outlives the editor.
    void editorMitTasten() {
        // The ASSERT lines leave only this method, not the test that calls it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, otherwise they would go on to use an empty
        // `tasten`.
        PdfEditorAnschluss a;
        a.aktionenMelden = [this](std::optional<EditorAktionen> e) { tasten = std::move(e); };
        editorZeigen(startBytes, {}, std::move(a));
        ASSERT_TRUE(test::warteBis([&] { return editor->ansichtPdf().has_value(); }));
        ASSERT_TRUE(tasten.has_value());
    }

    // A box 40 wide and 50 high. The tests place them at x = 10, 100 and 200, so they cover 10 to
    // 50, 100 to 140 and 200 to 240 and never overlap.
    static AnmerkungPtr rechteck(double x) {
        return Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{x, 10}, {x + 40, 60}}, .farbe = 0xFFD32F2F});
    }

    // QTemporaryDir deletes the directory with its contents when the fixture goes, so files
    // written by one test do not reach the next.
    QTemporaryDir ordner;
    // The file the document was opened from and the target of saving; speichernUndLesen reads it
    // back from here.
    QString pfad;
    QByteArray startBytes;
    // The actions the editor offers to the keyboard. It is empty until the editor has reported
    // them through aktionenMelden, and tests call the entries directly instead of sending key
    // events.
    std::optional<EditorAktionen> tasten;
    int geaendert = 0;
    // Saves begun through the wrapper of pageOpsEinsetzen; without that call it stays 0.
    int gespeichert = 0;
};

// One pass through the organiser: a move, a turn, undo and redo of the turn, then a save. The
// result is checked twice, in the model after each step and at the end in the file through
// external tools, which know nothing of the model.
TEST_F(PdfEditorTest, OrganiserVerschiebtDrehtUndSpeichertDieNeueOrdnung) {
    pageOpsEinsetzen();
    editorStarten(startBytes);
    EXPECT_EQ(editor->modus(), EditorModus::lesen);
    EXPECT_EQ(editor->ansichtNummer(), 0) << "shown from the opened bytes, without a render";
    EXPECT_EQ(editor->findChild<QWidget*>("seiten_organisator"), nullptr) << "built when first shown";

    QTest::mouseClick(el("modus_wechseln"), Qt::LeftButton);
    ASSERT_EQ(editor->modus(), EditorModus::seiten);
    // Built then with its texts and symbols.
    EXPECT_EQ(el<QToolButton>("links_drehen")->toolTip(), QStringLiteral("Links drehen"));
    EXPECT_FALSE(el<QToolButton>("loeschen")->icon().isNull());
    auto* raster = el<SeitenRaster>("seiten_raster");
    // The mouse events below aim at tile positions, so the test goes on only when all four tiles
    // are built.
    ASSERT_TRUE(test::warteBis([&] { return raster->gebauteKacheln().size() == 4; }));

    // Page 2 dragged onto page 4's tile lands at index 3, behind it.
    QWidget* flaeche = raster->viewport();
    // The drag is sent as separate events: press, a short move of 20 pixels off the start point, a
    // move to the target tile, release. A single jump would not show the grid a drag that starts
    // on one tile and travels to another.
    QTest::mousePress(flaeche, Qt::LeftButton, {}, kachelMitte(raster, 1));
    QTest::mouseMove(flaeche, kachelMitte(raster, 1) + QPoint(20, 0));
    QTest::mouseMove(flaeche, kachelMitte(raster, 3));
    QTest::mouseRelease(flaeche, Qt::LeftButton, {}, kachelMitte(raster, 3));
    // Moving index 1 to index 3 shifts the pages in between forward by one: 1, 2, 3, 4 becomes 1,
    // 3, 4, 2.
    EXPECT_EQ(reihenfolge(), (QList<std::pair<int, int>>{{1, 0}, {3, 0}, {4, 0}, {2, 0}}));
    EXPECT_TRUE(editor->seitenAuswahl().isEmpty());
    // The star at the end of the title follows ungespeichert(). It appears with the first change
    // here and must be gone after the save further down. The test reads the "volltitel" property
    // and not the label's visible text.
    EXPECT_TRUE(el<QLabel>("editor_titel")->property("volltitel").toString().endsWith(" *"));

    // Rotate buttons need a mark; the mark stays on the turned page.
    EXPECT_FALSE(el("rechts_drehen")->isEnabled());
    QTest::mouseClick(flaeche, Qt::LeftButton, {}, kachelMitte(raster, 0));
    EXPECT_EQ(editor->seitenAuswahl(), QList<int>{0});
    ASSERT_TRUE(el("rechts_drehen")->isEnabled());
    QTest::mouseClick(el("rechts_drehen"), Qt::LeftButton);
    // The expected state after the turn is kept in a constant because the redo below has to reach
    // exactly the same state again.
    const QList<std::pair<int, int>> gedreht{{1, 1}, {3, 0}, {4, 0}, {2, 0}};
    EXPECT_EQ(reihenfolge(), gedreht);
    EXPECT_EQ(editor->seitenAuswahl(), QList<int>{0});

    // One undo takes back the turn but leaves the move in place, which proves that the two were
    // recorded as separate steps.
    QTest::mouseClick(el("rueckgaengig"), Qt::LeftButton);
    EXPECT_EQ(reihenfolge(), (QList<std::pair<int, int>>{{1, 0}, {3, 0}, {4, 0}, {2, 0}}));
    ASSERT_TRUE(el("wiederholen")->isEnabled());
    QTest::mouseClick(el("wiederholen"), Qt::LeftButton);
    EXPECT_EQ(reihenfolge(), gedreht);
    EXPECT_EQ(editor->ansichtNummer(), 0) << "the organiser leaves the shown PDF stale";

    EXPECT_EQ(el("speichern")->toolTip(), "Speichern (Strg+S)");
    QTest::mouseClick(el("speichern"), Qt::LeftButton);
    // The checks before a save run before it counts as busy: wait for the
    // save itself, not only for the editor to be idle.
    ASSERT_TRUE(test::warteBis([&] { return gespeichert == 1 && !editor->beschaeftigt(); }));
    EXPECT_EQ(gespeichert, 1);
    EXPECT_EQ(meldung(), "Gespeichert: Bericht.pdf");
    EXPECT_FALSE(bearbeitung->ungespeichert());
    EXPECT_FALSE(el<QLabel>("editor_titel")->property("volltitel").toString().endsWith(" *"));

    // The file on disk: new order, first page turned.
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray datei = f.readAll();
    EXPECT_EQ(test::qpdfPruefen(datei).first, 0);
    // Checks the order 1, 3, 4, 2 in pairs: the place of each page's text must lie before that of
    // its follower.
    const QString text = test::pdftotext(datei).first;
    EXPECT_LT(text.indexOf("Seite 1"), text.indexOf("Seite 3"));
    EXPECT_LT(text.indexOf("Seite 3"), text.indexOf("Seite 4"));
    EXPECT_LT(text.indexOf("Seite 4"), text.indexOf("Seite 2"));
    // pdfinfo prints a line for each page when given a range. The quarter turn of the model
    // appears here in degrees, 1 as 90, and page 2 of the file is the unturned page 3 of the
    // original.
    const QString info = test::dateiProgrammAusgabe("pdfinfo", {"-f", "1", "-l", "2", pfad});
    EXPECT_TRUE(info.contains(QRegularExpression("Page +1 rot: +90"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page +2 rot: +0"))) << info.toStdString();
}

// The moves are called directly on the organiser, because a drag over existing tiles cannot
// produce an index such as -1 or 7.
TEST_F(PdfEditorTest, DropAufSichSelbstUndUngueltigeIndizesAendernNichts) {
    pageOpsEinsetzen();
    editorStarten(std::nullopt);
    ASSERT_EQ(editor->modus(), EditorModus::seiten) << "no bytes to show: the organiser first";
    // With four pages the valid indices are 0 to 3. The pairs cover a page dropped on itself, a
    // source before the first page, a target one past the last and a source well past the end.
    for (auto [von, nach] : {std::pair{2, 2}, {-1, 0}, {0, 4}, {7, 1}})
        editor->seiten()._seiteVerschieben(von, nach);
    // An empty undo stack is the strict check: a move that put the same order back would leave a
    // step the user could undo without seeing an effect.
    EXPECT_FALSE(bearbeitung->kannRueckgaengig());
}

// While jobs run the editor counts as busy: the first job to end must not
// clear the state while another still runs.
TEST_F(PdfEditorTest, BeschaeftigtBisDerLetzteAuftragEndet) {
    // Two jobs are held open by hand so that the test decides when each one ends, and in which
    // order. The state is checked with both running, after the first has ended and after the
    // second.
    pageOpsEinsetzen();
    editorStarten(startBytes);
    QTest::mouseClick(el("modus_wechseln"), Qt::LeftButton);
    // Page 1 is marked and turned first. The mark would enable the rotate and delete buttons, so
    // when they are found disabled below, the running jobs are the reason. The turn leaves
    // something to save.
    QTest::mouseClick(el<SeitenRaster>("seiten_raster")->viewport(), Qt::LeftButton, {},
                      kachelMitte(el<SeitenRaster>("seiten_raster"), 0));
    QTest::mouseClick(el("rechts_drehen"), Qt::LeftButton);
    ASSERT_TRUE(bearbeitung->ungespeichert());

    // A QPromise gives a future that stays unfinished until finish() is called. start() marks it
    // as running, as a real job would be.
    QPromise<void> erster, zweiter;
    erster.start();
    zweiter.start();
    // _ausfuehren takes a function that starts the job and returns its future. What it hands back
    // is a future of bool that tells whether the job succeeded.
    QFuture<bool> a = editor->_ausfuehren([&] { return erster.future(); });
    QFuture<bool> b = editor->_ausfuehren([&] { return zweiter.future(); });
    EXPECT_TRUE(editor->beschaeftigt());
    EXPECT_TRUE(el<QProgressBar>("beschaeftigt")->isVisible());
    for (const char* k : {"modus_wechseln", "speichern", "rechts_drehen", "links_drehen", "loeschen", "seiten_mehr"})
        EXPECT_FALSE(el(k)->isEnabled()) << k;
    EXPECT_TRUE(el("rueckgaengig")->isEnabled()) << "undo is never guarded";

    // Save does nothing while busy; the window keeps taking input.
    editor->speichern()._speichern();
    // Marking is no document change and goes on during a job. The click adds the second page to
    // the mark set before the jobs began, giving {0, 1}.
    QTest::mouseClick(el<SeitenRaster>("seiten_raster")->viewport(), Qt::LeftButton, {},
                      kachelMitte(el<SeitenRaster>("seiten_raster"), 1));
    EXPECT_EQ(editor->seitenAuswahl(), (QList<int>{0, 1}));
    EXPECT_EQ(gespeichert, 0);

    // The first job ends while the second is open. With a plain flag instead of a count the editor
    // would report idle here, and a save could start in the middle of the second job.
    erster.finish();
    ASSERT_TRUE(test::warteBis([&] { return a.isFinished(); }));
    EXPECT_TRUE(a.result());
    EXPECT_TRUE(editor->beschaeftigt()) << "the second job still runs";
    EXPECT_FALSE(el("speichern")->isEnabled());

    zweiter.finish();
    ASSERT_TRUE(test::warteBis([&] { return b.isFinished(); }));
    EXPECT_FALSE(editor->beschaeftigt());
    EXPECT_FALSE(el<QProgressBar>("beschaeftigt")->isVisible());
    EXPECT_TRUE(el("speichern")->isEnabled());
    // The same call that had no effect while the jobs ran now starts a save, so the earlier
    // refusal came from the busy state alone.
    editor->speichern()._speichern();
    ASSERT_TRUE(test::warteBis([&] { return gespeichert == 1 && !editor->beschaeftigt(); }));
}

// A failed step tells its caller, so that a command never runs its next
// step (deleting after a failed copy) on a failure.
TEST_F(PdfEditorTest, FehlgeschlagenerAuftragMeldetUndSagtEsDemAufrufer) {
    // Covers both ways a job can fail: through a future that ends with an exception, and through
    // an exception thrown before any future exists. In both cases the caller gets false, the user
    // a message, and the editor is idle again.
    editorStarten(startBytes);
    bool geloescht = false;
    // Without a type argument makeExceptionalFuture gives a QFuture<void> that is already finished
    // and holds the exception, so the job fails at once.
    QFuture<bool> kopie = editor->_ausfuehren([] {
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(ZustandsFehler("Platte voll")));
    });
    // The continuation stands for the second half of a command. It runs only because _ausfuehren
    // turns the exception into the result false: with an exception left in the future, `then`
    // would skip the lambda and pass the exception on. The caller therefore has to test `ok`
    // itself.
    QFuture<void> folge = kopie.then([&](bool ok) {
        if (ok)
            geloescht = true;
    });
    ASSERT_TRUE(test::warteBis([&] { return folge.isFinished(); }));
    EXPECT_FALSE(kopie.result());
    EXPECT_FALSE(geloescht);
    // The message is the word for error in the current language followed by the text of the
    // exception.
    EXPECT_EQ(meldung(), "Fehler: Platte voll");
    EXPECT_FALSE(editor->beschaeftigt());

    // A job that throws before it returns a future is a failure too.
    QFuture<bool> wurf = editor->_ausfuehren([]() -> QFuture<void> { throw FormatFehler("kaputt"); });
    ASSERT_TRUE(test::warteBis([&] { return wurf.isFinished(); }));
    // Reaching this line already shows that the exception did not escape from _ausfuehren into the
    // caller.
    EXPECT_FALSE(wurf.result());
    EXPECT_EQ(meldung(), "Fehler: kaputt");
    EXPECT_FALSE(editor->beschaeftigt());
}

// Without the model's operations the editor says so, in the user's
// language, and changes nothing.
TEST_F(PdfEditorTest, FehlendeOperationenWerdenGemeldetNichtVorgetaeuscht) {
    // A default-built set of services instead of PdfEditorDienste::standard(). It must be in place
    // before the actions run, as the editor checks for the operation when it is asked for.
    pdfEditorDienste() = PdfEditorDienste{};
    editorStarten(std::nullopt);
    // The rotate, delete and extract buttons are enabled only while a page is marked. Without this
    // mark the clicks below would hit disabled buttons and no message would appear.
    editor->seiten()._markierungUmschalten(1);
    // One case is a language, an action and the message expected in that language.
    struct Fall {
        const char* sprache;
        std::function<void()> tun;
        QString erwartet;
    };
    // Actions with a button of their own are clicked. The others, such as moving or splitting, are
    // called on the organiser directly, so the refusal has to sit in the command and not in the
    // button.
    const QList<Fall> faelle{
        {"de", [&] { QTest::mouseClick(el("rechts_drehen"), Qt::LeftButton); },
         "Das Drehen von Seiten ist noch nicht verfügbar"},
        {"en", [&] { QTest::mouseClick(el("rechts_drehen"), Qt::LeftButton); }, "Rotating pages is not available yet"},
        {"de", [&] { editor->seiten()._seiteVerschieben(0, 2); }, "Das Verschieben von Seiten ist noch nicht verfügbar"},
        {"de", [&] { QTest::mouseClick(el("loeschen"), Qt::LeftButton); },
         "Das Löschen von Seiten ist noch nicht verfügbar"},
        {"de", [&] { QTest::mouseClick(el("extrahieren"), Qt::LeftButton); },
         "Das Extrahieren von Seiten ist noch nicht verfügbar"},
        {"en", [&] { QTest::mouseClick(el("speichern"), Qt::LeftButton); }, "Saving is not available yet"},
        {"de", [&] { editor->seiten()._seitenBefehl("aufteilen"); }, "Das Aufteilen von Seiten ist noch nicht verfügbar"},
        {"en", [&] { editor->seiten()._normalisieren(); }, "Normalising pages is not available yet"},
    };
    for (const Fall& f : faelle) {
        // The language is chosen before the action, since the message text is made when the action
        // is refused.
        Sprache::setzeGewaehlt(QString::fromLatin1(f.sprache));
        f.tun();
        EXPECT_EQ(meldung(), f.erwartet);
    }
    // The language is set through a static call and not on the editor, so the test puts German
    // back before it ends.
    Sprache::setzeGewaehlt("de");
    EXPECT_FALSE(bearbeitung->kannRueckgaengig());
    EXPECT_FALSE(bearbeitung->ungespeichert());
    EXPECT_FALSE(editor->beschaeftigt());
    // The mark on page 2 is still there: a refused command must not clear the selection the way a
    // completed one does.
    EXPECT_EQ(editor->seitenAuswahl(), QList<int>{1});
}

// Tests the delete key of the organiser against a replaced delete service that logs its calls, so
// the test can tell a refusal by the editor from a deletion that had no effect.
TEST_F(PdfEditorTest, LoeschenBehaeltEineSeiteUndIstEinSchritt) {
    QList<QSet<int>> geloescht;
    // Stands in for the model's own operation. It notes the indices it was given, collects the
    // remaining entries in order and sets them with a single seitenSetzen, which is what makes the
    // deletion one undo step.
    pdfEditorDienste().loeschen = [&](PdfBearbeitung& b, const QSet<int>& seiten) {
        geloescht << seiten;
        QList<SeitenEintragPtr> liste;
        for (int i = 0; i < b.seitenzahl(); ++i)
            if (!seiten.contains(i))
                liste << b.eintraege()[i];
        b.seitenSetzen(liste);
    };
    // This local hides the fixture's member of the same name. The editor writes into it through
    // aktionenMelden, also while it is being destroyed, so the editor is reset within the test and
    // before this variable goes out of scope.
    std::optional<EditorAktionen> tasten;
    PdfEditorAnschluss a;
    a.bearbeitung = bearbeitung;
    a.aktionenMelden = [&](std::optional<EditorAktionen> e) { tasten = std::move(e); };
    editor = std::make_unique<PdfEditor>(std::move(a));
    ASSERT_TRUE(tasten && tasten->loeschen);

    // All four pages are marked, so deleting would leave none. The editor refuses before calling
    // the service, which is why `geloescht` stays empty. The marks survive the refusal.
    editor->seiten()._alleMarkierenUmschalten();
    tasten->loeschen();
    EXPECT_EQ(meldung(), "Mindestens eine Seite muss bleiben");
    EXPECT_TRUE(geloescht.isEmpty());

    // Toggling takes the marks off pages 1 and 2 and leaves indices {2, 3}, the set the service is
    // expected to receive in one call.
    editor->seiten()._markierungUmschalten(0);
    editor->seiten()._markierungUmschalten(1);
    tasten->loeschen();
    EXPECT_EQ(geloescht, (QList<QSet<int>>{{2, 3}}));
    EXPECT_EQ(bearbeitung->seitenzahl(), 2);
    EXPECT_TRUE(editor->seitenAuswahl().isEmpty());
    EXPECT_EQ(meldung(), "2 Seiten gelöscht");
    tasten->loeschen();
    EXPECT_EQ(geloescht.size(), 1) << "nothing marked: the key does nothing";

    // One click brings back both pages, from 2 to 4, so the two deletions were not recorded
    // separately.
    QTest::mouseClick(el("rueckgaengig"), Qt::LeftButton);
    EXPECT_EQ(bearbeitung->seitenzahl(), 4);
    editor.reset();
    EXPECT_FALSE(tasten) << "the keys are taken back at the end";
}

// In the reading view the same delete action works on selected annotations instead of marked
// pages.
TEST_F(PdfEditorTest, EntfInDerLeseansichtLoeschtDieAuswahlInEinemSchritt) {
    ASSERT_NO_FATAL_FAILURE(editorMitTasten());
    const AnmerkungPtr a1 = rechteck(10), a2 = rechteck(100), a3 = rechteck(200);
    for (const AnmerkungPtr& n : {a1, a2, a3})
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 1, n);
    // Taken after the three additions, each of which may have recorded a step, so that only the
    // deletion counts against it.
    const qsizetype schritte = bearbeitung->rueckgaengigStapel().size();

    tasten->loeschen();
    EXPECT_EQ(bearbeitung->eintraege()[1]->anmerkungen.size(), 3) << "nothing selected: nothing goes";

    // a1 and a3 are selected and a2 lies between them. A deletion by position that did not allow
    // for shifting indices would hit the wrong one, so the check below names the survivor.
    editor->steuerung().mehrereAuswaehlen(1, {a1, a3});
    tasten->loeschen();
    EXPECT_EQ(bearbeitung->eintraege()[1]->anmerkungen, QList<AnmerkungPtr>{a2});
    EXPECT_FALSE(editor->steuerung().auswahl.has_value());
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1) << "one undo step for the whole selection";
}

// Undo can remove an annotation that is still selected. The controller must then drop it from the
// selection, or later commands would act on an annotation no longer in the document.
TEST_F(PdfEditorTest, RueckgaengigLaesstKeineAuswahlVerschwundenerAnmerkungen) {
    ASSERT_NO_FATAL_FAILURE(editorMitTasten());
    const AnmerkungPtr a1 = rechteck(10), a2 = rechteck(100);
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, a1);
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, a2);
    AnmerkungsSteuerung& s = editor->steuerung();

    // The newest one goes with the undo; the other stays selected alone.
    s.mehrereAuswaehlen(0, {a2, a1});
    // a2 was added last, so this undo removes it and keeps a1.
    tasten->rueckgaengig();
    ASSERT_EQ(bearbeitung->eintraege()[0]->anmerkungen, QList<AnmerkungPtr>{a1});
    // `auswahl` holds one selected annotation and `weitere` the others. With a2 gone, a1 must
    // stand in `auswahl` itself and `weitere` must be empty.
    ASSERT_TRUE(s.auswahl.has_value());
    EXPECT_EQ(s.auswahl->anmerkung, a1);
    EXPECT_TRUE(s.weitere.isEmpty());

    // Undoing the last one leaves nothing selected.
    tasten->rueckgaengig();
    EXPECT_TRUE(bearbeitung->eintraege()[0]->anmerkungen.isEmpty());
    EXPECT_FALSE(s.auswahl.has_value());

    // A selection that is still there stays as it is.
    tasten->wiederholen();
    s.auswaehlen(Auswahl{a1, 0});
    // The redo before this brought a1 back, and it was then selected. This one brings back a2 and
    // so changes the page again, but the selection of a1 is still valid and has to stay.
    tasten->wiederholen();
    ASSERT_TRUE(s.auswahl.has_value());
    EXPECT_EQ(s.auswahl->anmerkung, a1);
}

// Follows the buttons, the menu entries and the status text of the organiser through different
// sets of marks: none, two, three, the inverse and all.
TEST_F(PdfEditorTest, OrganiserLeisteUndMenueFolgenDenMarkierungen) {
    editorStarten(std::nullopt);
    // Emits aboutToShow before looking, because the entries are brought up to date when the menu
    // opens and not when a mark changes. An unknown key is recorded as a failure, as a plain false
    // would pass the checks that expect a disabled entry.
    auto aktiv = [&](const char* schluessel) {
        auto* menue = el<QMenu>("seiten_mehr_menue");
        emit menue->aboutToShow();
        for (QAction* a : menue->actions())
            if (a->objectName() == QLatin1String(schluessel))
                return a->isEnabled();
        ADD_FAILURE() << "no entry " << schluessel;
        return false;
    };
    EXPECT_EQ(el<QLabel>("seiten_status")->text(), "Antippen markiert, lange drücken verschiebt");
    for (const char* k : {"links_drehen", "rechts_drehen", "extrahieren", "loeschen"})
        EXPECT_FALSE(el(k)->isEnabled()) << k;
    // These commands need marked pages. Reversing the page order works on the whole document and
    // is therefore offered without marks.
    for (const char* k : {"seiten_neues_dokument", "duplizieren", "seiten_aufteilen", "tauschen"})
        EXPECT_FALSE(aktiv(k)) << k;
    EXPECT_TRUE(aktiv("umkehren"));

    editor->seiten()._markierungUmschalten(0);
    editor->seiten()._markierungUmschalten(2);
    EXPECT_EQ(el<QLabel>("seiten_status")->text(), "2 markiert");
    // The count is translated like every other text.
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    // The extra mark makes the organiser write its status text again, now in English; the next
    // toggle takes it off and leaves {0, 2} for the checks that follow.
    editor->seiten()._markierungUmschalten(1);
    EXPECT_EQ(el<QLabel>("seiten_status")->text(), "3 marked");
    editor->seiten()._markierungUmschalten(1);
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    EXPECT_TRUE(aktiv("tauschen"));
    // Inverts the marks: of the indices 0 to 3, {0, 2} becomes {1, 3}.
    editor->seiten()._seitenBefehl("umkehren_auswahl");
    EXPECT_EQ(editor->seitenAuswahl(), (QList<int>{1, 3}));

    auto* alle = el<QToolButton>("alle_markieren");
    EXPECT_EQ(alle->toolTip(), "Alle markieren");
    // With two pages marked the first click completes the selection to all four instead of
    // clearing it. Only with everything marked does the button change its tooltip and clear on the
    // next click.
    QTest::mouseClick(alle, Qt::LeftButton);
    EXPECT_EQ(editor->seitenAuswahl().size(), 4);
    EXPECT_EQ(alle->toolTip(), "Auswahl aufheben");
    QTest::mouseClick(alle, Qt::LeftButton);
    EXPECT_TRUE(editor->seitenAuswahl().isEmpty());

    // The setting is written directly and takes effect when the menu is opened by aktiv. At step 4
    // no larger preview is offered, while a smaller one still is.
    Einstellungen::instanz().vorschauStufe = 4;
    EXPECT_FALSE(aktiv("seiten_groesser"));
    EXPECT_TRUE(aktiv("seiten_kleiner"));
}

// The shown PDF is rewritten for page changes only, and a failed rewrite
// keeps the last good one.
TEST_F(PdfEditorTest, AnsichtWirdNurFuerSeitenaenderungenNeuGeschrieben) {
    // The services are set to the standard first and only the writing of the view is replaced
    // afterwards, in the order pageOpsEinsetzen needs.
    pageOpsEinsetzen();
    int geschrieben = 0;
    bool scheitern = false;
    // The replacement answers at once, either with freshly written bytes or with a failure,
    // depending on `scheitern`. Both variables are captured by reference, so the test can switch
    // the outcome while the editor runs.
    pdfEditorDienste().ansichtSchreiben = [&](std::shared_ptr<PdfBearbeitung> b) {
        if (scheitern)
            return QtFuture::makeExceptionalFuture<QByteArray>(
                std::make_exception_ptr(ZustandsFehler("Das Speichern ist noch nicht verfügbar")));
        ++geschrieben;
        return QtFuture::makeReadyFuture(schreibenAttrappe(*b));
    };
    editorStarten(startBytes);
    EXPECT_EQ(editor->ansichtPdf(), startBytes);
    EXPECT_TRUE(editor->_ansichtAktuell());

    // _aendern runs the change and then has the view rewritten if pages have changed. The view's
    // number rises from 0 to 1 with the first rewritten PDF.
    editor->_aendern([&] { seiten_bearbeitung::drehen(*bearbeitung, {2}, true); });
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    EXPECT_EQ(editor->ansichtNummer(), 1);
    EXPECT_EQ(geschrieben, 1);
    EXPECT_NE(editor->ansichtPdf(), startBytes);

    // A state change that touches no page keeps the rendering.
    editor->_aendern([] {});
    EXPECT_EQ(editor->ansichtNummer(), 1);
    EXPECT_EQ(geschrieben, 1);

    // A copy of the last good rendering, for comparison after the write that is about to fail.
    const QByteArray letzte = *editor->ansichtPdf();
    scheitern = true;
    Sprache::setzeGewaehlt("en");
    // The undo changes a page and so needs a new rendering, which now fails. The change to the
    // model stays; only the view is left behind.
    editor->_aendern([&] { bearbeitung->rueckgaengig(); });
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    // The exception carries German text and the message appears in English, so the text is
    // translated when it is shown and not when the exception is made.
    EXPECT_EQ(meldung(), "Error: Saving is not available yet");
    EXPECT_EQ(editor->ansichtNummer(), 1);
    EXPECT_EQ(*editor->ansichtPdf(), letzte);
    EXPECT_FALSE(editor->_ansichtAktuell()) << "the next change tries again";
    Sprache::setzeGewaehlt("de");
}

// Turns and undos come faster than the view is written. However the
// writes interleave with the changes, the view ends on the model's last
// state: a change asked for while a write runs is written after it, never
// dropped, and no older write lands after a newer one.
TEST_F(PdfEditorTest, AnsichtEndetNachSchnellemRueckgaengigAufDemStandDesModells) {
    // Writes of the view are held open while eleven changes come in, and are then finished one by
    // one. Had the first write, with one turn, been the last to land, the view would show a turned
    // page although the model is back at its start.
    pageOpsEinsetzen();
    QList<std::shared_ptr<QPromise<QByteArray>>> offen;
    QList<QByteArray> bytes;
    // Each call stores its promise and its bytes at the same index. The bytes are taken when the
    // write is asked for, so bytes[n] shows the model as write n saw it, even if it ends much
    // later.
    pdfEditorDienste().ansichtSchreiben = [&](std::shared_ptr<PdfBearbeitung> b) {
        auto p = std::make_shared<QPromise<QByteArray>>();
        p->start();
        offen << p;
        bytes << schreibenAttrappe(*b);
        return p->future();
    };
    editorStarten(startBytes);
    ASSERT_TRUE(editor->_ansichtAktuell());
    auto* ansicht = el<PdfAnsicht>("hauptansicht");

    // Three quarter turns, then eight undos. Only three of them have a step to take back; the
    // other five must do nothing and must not disturb the pending write.
    for (int i = 0; i < 3; ++i)
        editor->_aendern([&] { seiten_bearbeitung::drehen(*bearbeitung, {0}, true); });
    for (int i = 0; i < 8; ++i)
        editor->_rueckgaengig();
    ASSERT_FALSE(bearbeitung->kannRueckgaengig());
    ASSERT_FALSE(bearbeitung->ungespeichert()) << "back at the file's state";
    // The writes end one by one in the order they were asked; each may ask
    // for the next.
    for (qsizetype n = 0; n < offen.size(); ++n) {
        // Result first, then finish: a QPromise takes no more results once it is finished.
        offen[n]->addResult(bytes[n]);
        offen[n]->finish();
        // Finishing one write may start the next, which lengthens `offen` and keeps the loop
        // going. Waiting for either a new write or an idle editor avoids ending the loop too
        // early.
        ASSERT_TRUE(test::warteBis([&] { return offen.size() > n + 1 || !editor->beschaeftigt(); }));
    }
    EXPECT_TRUE(editor->_ansichtAktuell());
    EXPECT_EQ(editor->ansichtPdf(), bytes.last());
    // The first write starts with the first turn. The changes that follow while it runs are
    // gathered into one more write, which makes two at most for eleven changes.
    EXPECT_LE(offen.size(), 2) << "one write at a time, the newest state next";
    // The viewer shows that last write, unturned.
    ASSERT_TRUE(test::warteBis([&] {
        return ansicht->istBereit() && ansicht->quellName().startsWith(
                                           QStringLiteral("Bericht.pdf#%1").arg(editor->ansichtNummer()));
    }));
    // An upright page is narrower than it is high. With a single quarter turn left in the view it
    // would be the other way round.
    const QRectF erste = ansicht->steuerung().seitenRechtecke().first();
    EXPECT_LT(erste.width(), erste.height());
}

// Turning the view works on a copy made for display. The test follows it through the viewer's
// source name, which starts with the document name and the view's number and gets a suffix for the
// display options.
TEST_F(PdfEditorTest, AnsichtDrehenZeigtErstDenLadekreisDannDieGedrehteKopie) {
    editorStarten(startBytes);
    auto* ansicht = el<PdfAnsicht>("hauptansicht");
    // The opened bytes are shown from the model's own engine document.
    ASSERT_TRUE(test::warteBis([&] { return ansicht->istBereit(); }));
    // Compares the document object and not its content: the viewer uses the one the model keeps
    // for these bytes instead of opening them a second time.
    EXPECT_EQ(ansicht->dokument(), bearbeitung->ansichtsDokument(startBytes));
    const QString ungedreht = ansicht->quellName();
    EXPECT_TRUE(el("statusleiste")->isVisible());

    editor->navigation()._ansichtDrehen(1);
    EXPECT_EQ(meldung(), "Ansicht um 90° gedreht, das Dokument bleibt unverändert");
    // Checked right after the call, without waiting, so the loading circle has to be shown before
    // the turned copy is ready.
    EXPECT_TRUE(el("ansicht_laden")->isVisible());
    EXPECT_FALSE(el("statusleiste")->isVisible()) << "nothing but the loading circle";
    // The name reads as view number 0, still the opened file, shown with one quarter turn. Thin
    // lines add an "l" to the suffix below.
    ASSERT_TRUE(test::warteBis([&] { return ansicht->quellName() == "Bericht.pdf#0#d1"; }));
    EXPECT_FALSE(el("ansicht_laden")->isVisible());
    EXPECT_TRUE(el("statusleiste")->isVisible());
    ASSERT_TRUE(test::warteBis([&] { return ansicht->istBereit(); }));
    ASSERT_FALSE(ansicht->steuerung().seitenRechtecke().isEmpty());
    const QRectF erste = ansicht->steuerung().seitenRechtecke().first();
    EXPECT_GT(erste.width(), erste.height()) << "a portrait page shown turned";

    editor->darstellung()._duenneLinienSetzen(true);
    ASSERT_TRUE(test::warteBis([&] { return ansicht->quellName() == "Bericht.pdf#0#d1l"; }));
    editor->darstellung()._duenneLinienSetzen(false);
    // One quarter turn plus three makes four, which is none. The old source name is expected back
    // at once, without a wait, because the unturned view needs no copy.
    editor->navigation()._ansichtDrehen(3);
    EXPECT_EQ(meldung(), "Ansicht wieder ungedreht");
    EXPECT_EQ(ansicht->quellName(), ungedreht);
    EXPECT_FALSE(bearbeitung->ungespeichert()) << "the document itself is never turned";
}

TEST_F(PdfEditorTest, GeheZuSeiteNachBeschriftungOderNummer) {
    // Four pages labelled i, ii, 1, 2.
    QList<QByteArray> objekte{"<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >>] >> >>",
                              "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"};
    // The pages become objects 3 to 6, the numbers the /Kids array of the page tree refers to.
    // Adding an object before them would break these references.
    for (int i = 0; i < 4; ++i)
        objekte << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>";
    const QByteArray pdf = test::pdfAusObjekten(objekte);
    // Replaces the model the fixture opened, and must do so before the editor is started on it.
    bearbeitung = test::warteAuf(dokument_laden::oeffnen(pdf, QStringLiteral("Zahlen.pdf")));
    // Makes sure the labels were read as intended: index 2, the third page, carries "1".
    ASSERT_EQ(struktur_bearbeitung::beschriftungVon(*bearbeitung, 2), "1");
    editorStarten(pdf);
    ASSERT_TRUE(test::warteBis([&] { return editor->viewer().istBereit(); }));

    struct Fall {
        const char* eingabe;
        std::optional<int> seite;
        bool eingabetaste = false;  // confirmed by Return instead of the button
    };
    // Labels come before page numbers: "2" goes to page 4, which is labelled 2, and not to the
    // second page; "1" goes to page 3. "II" finds the label ii regardless of case. "5" is neither
    // a label nor a page number and leaves the view alone.
    for (const Fall& f : {Fall{"II", 2}, Fall{"2", 4}, Fall{"5", std::nullopt}, Fall{"1", 3, true}}) {
        // The call returns while the dialog is still open; its future ends when the dialog has
        // been answered and handled.
        QFuture<void> fertig = editor->leseansicht()._seiteWaehlen();
        auto* eingabe = test::element<QPlainTextEdit>(editor.get(), "text_eingabe");
        ASSERT_TRUE(eingabe);
        eingabe->setPlainText(f.eingabe);
        if (f.eingabetaste)
            QTest::keyClick(eingabe, Qt::Key_Return);
        else
            QTest::mouseClick(test::element(editor.get(), "text_ok"), Qt::LeftButton);
        ASSERT_TRUE(test::warteBis([&] { return fertig.isFinished(); }));
        if (f.seite) {
            EXPECT_TRUE(test::warteBis([&] { return editor->viewer().seitenNummer() == f.seite; })) << f.eingabe;
        } else {
            EXPECT_EQ(meldung(), "Seite „5“ gibt es nicht");
            // Page 4 is where the case before this one led, so the order of the cases matters
            // here.
            EXPECT_EQ(editor->viewer().seitenNummer(), 4) << "the view stays";
        }
        // Lets the answered dialog go, so that the next case finds the new input field and not the
        // old one.
        test::ereignisseAbarbeiten();
    }
}

TEST_F(PdfEditorTest, LeistengriffLupeUndGeteilteAnsicht) {
    editorStarten(startBytes);
    ASSERT_TRUE(test::warteBis([&] { return editor->viewer().istBereit(); }));
    ASSERT_TRUE(editor->seitenleiste().breit());
    ASSERT_TRUE(editor->seitenleiste().seitenleisteGezeigt()) << "automatic in the wide layout";
    auto* griff = el("leistengriff");
    EXPECT_EQ(el("seitenleiste_platz")->width(), 260);
    // Each drag starts from the width the last one left: 260 + 50 gives 310, then 310 - 1000 is
    // raised to the minimum of 160, and 160 + 5000 is cut to the upper limit, a share of the
    // editor's width.
    for (auto [weg, breite] : {std::pair{50, 310}, {-1000, 160}, {5000, 880}}) {
        QTest::mousePress(griff, Qt::LeftButton, {}, QPoint(7, 100));
        QTest::mouseMove(griff, QPoint(7 + weg, 100));
        QTest::mouseRelease(griff, Qt::LeftButton, {}, QPoint(7 + weg, 100));
        EXPECT_EQ(editor->seitenleiste().seitenleisteBreite(), breite) << weg;
    }
    QTest::mouseClick(el("seitenleiste"), Qt::LeftButton);
    EXPECT_FALSE(editor->seitenleiste().seitenleisteGezeigt());

    // The magnifier floats 110 above the pointer, pushed down only at the top.
    editor->leseansicht()._lupeUmschalten();
    QWidget* bereich = el("ansichtsbereich");
    // The circle is 180 across and its centre lies 110 above the pointer. At y = 300 its top is at
    // 300 - 110 - 90 = 100. At y = 50 the result would be -150, so it is held at 0.
    for (auto [punkt, oben] : {std::pair{QPoint(400, 300), 100}, {QPoint(400, 50), 0}}) {
        // One pixel away and back, so that the last move is a real change of position even if the
        // pointer was already there.
        QTest::mouseMove(bereich, punkt);
        QTest::mouseMove(bereich, punkt + QPoint(0, 1));
        QTest::mouseMove(bereich, punkt);
        ASSERT_TRUE(editor->leseansicht().lupenPosition());
        EXPECT_EQ(editor->leseansicht().lupenPosition()->toPoint(), punkt);
        auto* lupe = el("lupe");
        EXPECT_TRUE(lupe->isVisible());
        // The widget keeps room for the glass's shadow around the circle.
        const int rand = (lupe->width() - static_cast<int>(EditorLeseansicht::lupeGroesse)) / 2;
        EXPECT_EQ(lupe->geometry().top() + rand, oben) << punkt.y();
        EXPECT_EQ(lupe->geometry().left() + rand, punkt.x() - 90);
    }
    editor->leseansicht()._lupeUmschalten();
    EXPECT_FALSE(el("lupe")->isVisible());

    // A new arrangement keeps the page read whole in view.
    editor->viewer().zuSeite(3);
    ASSERT_TRUE(test::warteBis([&] { return editor->viewer().seitenNummer() == 3; }));
    editor->darstellung()._layoutSetzen(SeitenLayout::doppeltDeckblatt);
    // Page 3 is r[2]. The wait asks for its whole rectangle within the visible part, since the
    // page number alone would also be right with the page cut off.
    ASSERT_TRUE(test::warteBis([&] {
        const QList<QRectF> r = editor->viewer().seitenRechtecke();
        return r.size() == 4 && editor->viewer().sichtbaresRechteck().contains(r[2]);
    }));
    EXPECT_EQ(editor->viewer().seitenNummer(), 3);

    editor->darstellung()._geteiltSetzen(true);
    auto* zweite = el<PdfAnsicht>("zweite_ansicht");
    ASSERT_TRUE(zweite);
    EXPECT_TRUE(test::warteBis([&] { return zweite->istBereit(); }));
    // The second viewer shows the same view number under a source name of its own, which keeps the
    // two viewers apart.
    EXPECT_EQ(zweite->quellName(), "Bericht.pdf#0#zweite");

    // Night mode filters the main viewer's pages only; the setting's
    // notice reaches the editor without anything else.
    EXPECT_FALSE(el<PdfAnsicht>("hauptansicht")->einstellungen().farbFilter);
    Einstellungen::instanz().nachtmodus = true;
    // Writing the field does not notify anyone, so the signal is emitted by hand, as the settings
    // would after a change by the user.
    emit Einstellungen::instanz().geaendert();
    EXPECT_EQ(el<PdfAnsicht>("hauptansicht")->einstellungen().farbFilter, EditorLeseansicht::nachtFilter());
    EXPECT_FALSE(zweite->einstellungen().farbFilter);
    const FarbMatrix m = EditorLeseansicht::nachtFilter();
    // White becomes black, black white; alpha stays.
    auto kanal = [&](int zeile, double r, double g, double b, double a) {
        // The matrix has four rows of five values. A row gives one output channel: factors for
        // red, green, blue and alpha, then a constant. Row 1 begins at m[5] and its constant is
        // m[9].
        return m[zeile * 5] * r + m[zeile * 5 + 1] * g + m[zeile * 5 + 2] * b + m[zeile * 5 + 3] * a + m[zeile * 5 + 4];
    };
    EXPECT_LE(kanal(0, 255, 255, 255, 255), 0) << "clamped to black";
    EXPECT_NEAR(kanal(1, 0, 0, 0, 255), 255, 1e-9);
    // Row 3 is the alpha channel. It must give 128 for 128 whatever the colour values are, or
    // night mode would change how transparent a page is.
    EXPECT_NEAR(kanal(3, 10, 20, 30, 128), 128, 1e-9);
    // Wider than 1.2 × its height: side by side.
    EXPECT_EQ(zweite->geometry().top(), el("hauptansicht")->geometry().top());
    EXPECT_GT(zweite->geometry().left(), el("hauptansicht")->geometry().right());
}

// Own annotations are drawn over the view, so the file is shown rewritten
// without them; when that rewrite fails, the file as opened is shown.
TEST_F(PdfEditorTest, EigeneAnmerkungenWerdenErstNeuGeschriebenSonstDieDateiGezeigt) {
    QList<SeitenEintragPtr> liste = bearbeitung->eintraege();
    // The entry is not changed in place: mit() gives a new one with the annotation, and the list
    // is then set on the model. This happens before the editor starts, so the first view already
    // has to be written without it.
    liste[1] = liste[1]->mit({.anmerkungen = QList<AnmerkungPtr>{Anmerkung::neu(
                                   {.art = AnmerkungsArt::rechteck, .punkte = {{10, 10}, {50, 50}}})}});
    bearbeitung->seitenSetzen(liste);
    // Held open so that the state during the write can be checked before the test lets it fail.
    QPromise<QByteArray> schreiben;
    schreiben.start();
    pdfEditorDienste().ansichtSchreiben = [&](std::shared_ptr<PdfBearbeitung>) {
        return schreiben.future();
    };
    editorStarten(startBytes);
    ASSERT_TRUE(test::warteBis([&] { return editor->beschaeftigt(); }));
    // Nothing is shown yet, not even the opened file, because that would put the annotation on the
    // page twice for a moment.
    EXPECT_FALSE(editor->ansichtPdf());
    EXPECT_TRUE(el("ansicht_laden")->isVisible());
    EXPECT_FALSE(el("statusleiste")->isVisible());

    // The exception has to be set before finish(), since a finished promise takes nothing more.
    schreiben.setException(std::make_exception_ptr(ZustandsFehler("Das Speichern ist noch nicht verfügbar")));
    schreiben.finish();
    ASSERT_TRUE(test::warteBis([&] { return editor->ansichtPdf().has_value(); }));
    EXPECT_EQ(*editor->ansichtPdf(), startBytes);
    EXPECT_EQ(meldung(), "Fehler: Das Speichern ist noch nicht verfügbar");
    EXPECT_FALSE(el("ansicht_laden")->isVisible());
    // The opened file is only a substitute, so the view still counts as out of date.
    EXPECT_FALSE(editor->_ansichtAktuell());
}

TEST_F(PdfEditorTest, KleineGetterUndLeistenbreite) {
    // Only a final ".pdf" is removed, in upper or lower case. "Bericht.pdf.bak" and "a.pd" keep
    // their full names, and ".pdf" alone leaves an empty name.
    for (auto [name, basis] : {std::pair{"Bericht.PDF", "Bericht"}, {"Bericht.pdf.bak", "Bericht.pdf.bak"},
                               {"a.pd", "a.pd"}, {".pdf", ""}})
        EXPECT_EQ(PdfEditor::basisName(name), basis) << name;

    struct Fall {
        double w;
        std::optional<double> gespeichert;
        double breite;
    };
    // Without a saved width the default is 0.7 of the window below 700, so 699 gives 489.3, and
    // 260 from 700 on. The result is kept between 160 and 0.8 of the window: 600 saved at 500
    // becomes 400. At 100 the two limits cross, 80 against 160, and the minimum wins.
    for (const Fall& f : {Fall{500, 600, 400}, Fall{699, {}, 0.7 * 699}, Fall{700, {}, 260}, Fall{1000, 50, 160},
                          Fall{1000, 5000, 800}, Fall{100, {}, 160}})
        EXPECT_DOUBLE_EQ(EditorSeitenleiste::leistenBreite(f.w, f.gespeichert), f.breite) << f.w;

    editorStarten(startBytes);
    EXPECT_EQ(editor->_seitenIndex(), 0) << "before the viewer reports a page";
    // With no pages marked, page commands act on the current page, here the first.
    EXPECT_EQ(editor->_zielSeiten(), QList<int>{0});
}

}  // namespace

// The range commands of the organiser's menu: each opens the page-range
// dialog, is typed into by keys and runs on the model's own operations.
TEST_F(PdfEditorTest, BereichsbefehleDesMenuesWirkenAufDieGetippteAuswahl) {
    // Pages are typed counting from 1, while `markiert` holds indices from 0: "2 - 3" marks {1,
    // 2}. `seiten` is the full expected order with quarter turns.
    struct Fall {
        const char* eintrag;
        const char* eingabe;
        const char* richtung;  // nullptr: the dialog has none
        QList<std::pair<int, int>> seiten;
        QList<int> markiert;
        QString meldung;
    };
    // Direction 2 turns by half, so pages 1 and 3 end at 2; direction 1 turns left and gives 3.
    // The word "gerade" stands for the even pages, which leaves 1 and 3. Spaces around the hyphen
    // are accepted.
    const QList<Fall> faelle{
        {"seiten_auswaehlen", "2 - 3", nullptr, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, {1, 2}, "2 Seiten markiert"},
        {"seiten_bereich_drehen", "1,3", "bereich_richtung_2", {{1, 2}, {2, 0}, {3, 2}, {4, 0}}, {}, "2 Seiten gedreht"},
        {"seiten_bereich_drehen", "4", "bereich_richtung_1", {{1, 0}, {2, 0}, {3, 0}, {4, 3}}, {}, "1 Seite gedreht"},
        {"seiten_bereich_loeschen", "gerade", nullptr, {{1, 0}, {3, 0}}, {}, "2 Seiten gelöscht"},
    };
    pageOpsEinsetzen();
    editorStarten(std::nullopt);
    QTest::mouseClick(el("modus_wechseln"), Qt::LeftButton);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.eintrag) + " " + f.eingabe);
        // The range commands wait for no job: while one runs they do nothing
        // (the menu's button is disabled then).
        ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
        auto* menue = el<QMenu>("seiten_mehr_menue");
        auto* aktion = menue->findChild<QAction*>(QString::fromLatin1(f.eintrag));
        ASSERT_TRUE(aktion && aktion->isEnabled());
        aktion->trigger();
        QDialog* d = test::offenerDialog("bereich_dialog");
        ASSERT_TRUE(d);
        auto* eingabe = test::element<QLineEdit>(d, "bereich_eingabe");
        eingabe->setFocus();
        // A wrong range first: its error shows and the dialog cannot confirm.
        QTest::keyClicks(eingabe, "3-1");
        EXPECT_EQ(test::element<QLabel>(d, "bereich_eingabe_fehler")->text(), "Seiten gibt es nur von 1 bis 4");
        EXPECT_FALSE(test::element<QPushButton>(d, "bereich_ok")->isEnabled());
        // The wrong range is removed before the real one is typed, otherwise the keys would be
        // added to it.
        eingabe->clear();
        QTest::keyClicks(eingabe, f.eingabe);
        if (f.richtung)
            test::element<QPushButton>(d, f.richtung)->click();
        QTest::keyClick(eingabe, Qt::Key_Return);
        ASSERT_TRUE(test::warteBis([&] { return !d->isVisible(); }));
        test::ereignisseAbarbeiten();
        EXPECT_EQ(reihenfolge(), f.seiten);
        EXPECT_EQ(editor->seitenAuswahl(), f.markiert);
        EXPECT_EQ(meldung(), f.meldung);
        // Each command is one undo step (marking is none).
        if (bearbeitung->kannRueckgaengig())
            QTest::mouseClick(el("rueckgaengig"), Qt::LeftButton);
        // One undo was enough to restore four pages, also after the case that deleted two.
        EXPECT_EQ(bearbeitung->seitenzahl(), 4);
        // Marks are not part of undo and have to be cleared by hand. The selection is read again
        // in each round because toggling its first entry shortens it.
        while (!editor->seitenAuswahl().isEmpty())
            editor->seiten()._markierungUmschalten(editor->seitenAuswahl().first());
    }
    EXPECT_FALSE(bearbeitung->kannRueckgaengig());

    // Cancelling changes nothing. The last undo may still be running, and
    // while it runs the command does nothing.
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    el<QMenu>("seiten_mehr_menue")->findChild<QAction*>("seiten_bereich_loeschen")->trigger();
    QDialog* d = test::offenerDialog("bereich_dialog");
    ASSERT_TRUE(d);
    QTest::keyClick(d, Qt::Key_Escape);
    ASSERT_TRUE(test::warteBis([&] { return !d->isVisible(); }));
    EXPECT_EQ(bearbeitung->seitenzahl(), 4);
    EXPECT_FALSE(bearbeitung->kannRueckgaengig());
}

// Splitting marked pages from the organiser: the removal box is off and
// cannot be ticked, the saved file has the tiles' sizes, and one undo brings
// the page back.
TEST_F(PdfEditorTest, AufteilenMarkierterSeitenSpeichertDieStueckeUndIstEinSchritt) {
    pageOpsEinsetzen();
    editorStarten(std::nullopt);
    QTest::mouseClick(el("modus_wechseln"), Qt::LeftButton);
    auto* aktion = el<QMenu>("seiten_mehr_menue")->findChild<QAction*>("seiten_aufteilen");
    ASSERT_TRUE(aktion);
    EXPECT_FALSE(aktion->isEnabled()) << "no page marked";
    // The original size of a page to be split, taken before the command replaces the page with its
    // pieces.
    const double breite = bearbeitung->eintraege()[1]->seite->breite();
    const double hoehe = bearbeitung->eintraege()[1]->seite->hoehe();
    editor->seiten()._markierungUmschalten(1);
    editor->seiten()._markierungUmschalten(3);
    // The menu follows the marks when it opens.
    emit el<QMenu>("seiten_mehr_menue")->aboutToShow();
    // Looked up again after aboutToShow, as a pointer from before the menu was brought up to date
    // might no longer be the entry in use.
    aktion = el<QMenu>("seiten_mehr_menue")->findChild<QAction*>("seiten_aufteilen");
    ASSERT_TRUE(aktion && aktion->isEnabled());
    aktion->trigger();
    QDialog* d = test::offenerDialog("aufteilen_dialog");
    ASSERT_TRUE(d);
    auto* entfernen = test::element<QCheckBox>(d, "aufteilen_entfernen");
    EXPECT_TRUE(entfernen->isChecked());
    EXPECT_TRUE(entfernen->isEnabled());
    // The pieces keep all content here, so that each shows its page's text.
    entfernen->click();
    test::element<QRadioButton>(d, "aufteilen_2")->click();
    test::element<QPushButton>(d, "aufteilen_ok")->click();
    // Two of the four pages become four pieces each: 4 - 2 + 2 x 4 = 10.
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt() && bearbeitung->seitenzahl() == 10; }));
    EXPECT_EQ(meldung(), "2 Seiten in je 4 Teile aufgeteilt");
    EXPECT_TRUE(editor->seitenAuswahl().isEmpty());

    const QByteArray datei = speichernUndLesen();
    const QString info = test::dateiProgrammAusgabe("pdfinfo", {"-f", "1", "-l", "10", pfad});
    // A page missing from the output gives empty captures and so a size of 0 x 0, which fails the
    // comparisons below instead of passing unseen.
    const auto groesse = [&](int seite) {
        const QRegularExpression muster(QStringLiteral("Page +%1 size: +([0-9.]+) x ([0-9.]+)").arg(seite));
        const auto treffer = muster.match(info);
        return std::pair{treffer.captured(1).toDouble(), treffer.captured(2).toDouble()};
    };
    EXPECT_NEAR(groesse(1).first, breite, 0.01);
    // The pieces of page 2 are pages 2 to 5 of the file and those of page 4 are 7 to 10. The first
    // and last of each group are measured; splitting in four halves both width and height.
    for (int seite : {2, 5, 7, 10}) {
        EXPECT_NEAR(groesse(seite).first, breite / 2, 0.01) << info.toStdString();
        EXPECT_NEAR(groesse(seite).second, hoehe / 2, 0.01) << info.toStdString();
    }
    // Index 5 is the sixth page: page 1, four pieces and then the untouched page 3.
    EXPECT_EQ(test::seitenTexte(datei).value(5), "Seite 3");

    // Reopened, the saved file has the ten pages.
    auto wieder = test::warteAuf(dokument_laden::oeffnen(datei, QStringLiteral("Bericht.pdf"), {}, pfad));
    EXPECT_EQ(wieder->seitenzahl(), 10);

    QTest::mouseClick(el("rueckgaengig"), Qt::LeftButton);
    EXPECT_EQ(reihenfolge(), (QList<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
}

// Cropping and resizing from the main menu's page group: margins on the
// marked pages, the white border of one page, a new size for the current
// page; each one undo step, and the saved file has the boxes.
TEST_F(PdfEditorTest, ZuschneidenUndGroesseAusDemHauptmenueSpeichern) {
    pageOpsEinsetzen();
    editorStarten(std::nullopt);
    // The menu is closed before the entry is triggered, so the dialog does not open under a menu.
    // The assignment inside the wait condition leaves the visible menu in `menue` when the wait
    // succeeds.
    const auto ausDemMenue = [&](const char* schluessel) {
        QTest::mouseClick(el("menue"), Qt::LeftButton);
        QMenu* menue = nullptr;
        ASSERT_TRUE(test::warteBis([&] { return (menue = editor->findChild<QMenu*>("hauptmenue")) && menue->isVisible(); }));
        auto* gruppe = menue->findChild<QMenu*>("menue_gruppe_seiten");
        ASSERT_TRUE(gruppe);
        auto* eintrag = gruppe->findChild<QAction*>(schluessel);
        ASSERT_TRUE(eintrag) << schluessel;
        menue->close();
        eintrag->trigger();
    };
    // Waits for the expected message as well as for an idle editor, since the editor is also idle
    // before the job has begun.
    const auto fertig = [&](const QString& erwartet) {
        EXPECT_TRUE(test::warteBis([&] { return !editor->beschaeftigt() && meldung() == erwartet; }))
            << meldung().toStdString();
    };
    // Margins of 10 mm on pages 2 and 4, the marked ones.
    editor->seiten()._markierungUmschalten(1);
    editor->seiten()._markierungUmschalten(3);
    ausDemMenue("menue_zuschneiden");
    QDialog* d = test::offenerDialog("zuschnitt_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QCheckBox>(d, "zuschnitt_alle")->text(), "Alle Seiten (sonst 2 markierte Seiten)");
    // The dialog is confirmed unchanged, so the 10 mm checked below are its defaults.
    QTest::keyClick(test::element(d, "zuschnitt_ok"), Qt::Key_Return);
    fertig("2 Seiten zugeschnitten");
    // 10 mm are 72 / 2.54 = 28.35 points. Taken off both sides, 595 becomes 538.31.
    EXPECT_NEAR(bearbeitung->eintraege()[1]->seite->breite(), 595 - 2 * 72 / 2.54, 0.01);

    // The white border of page 3: what stays is the text line near the top.
    while (!editor->seitenAuswahl().isEmpty())
        editor->seiten()._markierungUmschalten(editor->seitenAuswahl().first());
    editor->seiten()._markierungUmschalten(2);
    ausDemMenue("menue_zuschneiden");
    d = test::offenerDialog("zuschnitt_dialog");
    ASSERT_TRUE(d);
    test::element<QRadioButton>(d, "zuschnitt_auto")->click();
    test::element<QPushButton>(d, "zuschnitt_ok")->click();
    fertig("1 Seite zugeschnitten");
    // From a page several hundred points high, little more than one line of text is left.
    EXPECT_LT(bearbeitung->eintraege()[2]->seite->hoehe(), 100);

    // Page 1, the current page, becomes A5 upright.
    editor->seiten()._markierungUmschalten(2);
    // No page is marked any more, so the command acts on the current page.
    ausDemMenue("menue_groesse");
    d = test::offenerDialog("groesse_dialog");
    ASSERT_TRUE(d);
    auto* format = test::element<QComboBox>(d, "groesse_format");
    format->setCurrentIndex(format->findText("A5"));
    // QComboBox emits activated only for a choice by the user. setCurrentIndex alone does not, so
    // the signal is sent by hand.
    emit format->activated(format->currentIndex());
    test::element<QPushButton>(d, "groesse_ok")->click();
    fertig("Größe von 1 Seite geändert");

    const QByteArray datei = speichernUndLesen();
    EXPECT_EQ(test::seitenTexte(datei), (QStringList{"Seite 1", "Seite 2", "Seite 3", "Seite 4"}));
    const QString info = test::dateiProgrammAusgabe("pdfinfo", {"-box", "-f", "1", "-l", "4", pfad});
    // Gives the four numbers pdfinfo prints for a box: left, bottom, right and top, in points.
    const auto box = [&](int seite, const char* art) {
        const QRegularExpression muster(QStringLiteral("Page +%1 %2: +([-0-9.]+) +([-0-9.]+) +([-0-9.]+) +([-0-9.]+)")
                                            .arg(seite)
                                            .arg(QLatin1String(art)));
        const auto t = muster.match(info);
        return QList<double>{t.captured(1).toDouble(), t.captured(2).toDouble(), t.captured(3).toDouble(),
                             t.captured(4).toDouble()};
    };
    const double rand = 72 / 2.54;
    for (int seite : {2, 4}) {
        const QList<double> c = box(seite, "CropBox"), m = box(seite, "MediaBox");
        ASSERT_EQ(c.size(), 4);
        // Whatever the box's origin, it leaves 10 mm inside the media box.
        EXPECT_NEAR(c[0] - m[0], rand, 0.02) << info.toStdString();
        EXPECT_NEAR(c[1] - m[1], rand, 0.02);
        EXPECT_NEAR(m[2] - c[2], rand, 0.02);
        EXPECT_NEAR(m[3] - c[3], rand, 0.02);
    }
    // For the page cropped to its content only ranges are checked, because the exact edge depends
    // on the outline of the letters. The distances are taken from the media box, as its origin
    // need not be zero.
    const QList<double> auto3 = box(3, "CropBox"), m3 = box(3, "MediaBox");
    EXPECT_GT(auto3[0] - m3[0], 50) << info.toStdString();
    EXPECT_LT(auto3[0] - m3[0], 72);
    EXPECT_GT(auto3[1] - m3[1], 700);
    EXPECT_TRUE(info.contains(QRegularExpression("Page +1 size: +419.5[0-9]* x 595.2[0-9]*"))) << info.toStdString();

    // Each command was one step.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(el("rueckgaengig"), Qt::LeftButton);
    // Three commands and three clicks, with nothing left to undo and page 2 back at its full
    // width.
    EXPECT_FALSE(bearbeitung->kannRueckgaengig());
    EXPECT_NEAR(bearbeitung->eintraege()[1]->seite->breite(), 595, 0.01);
}

// The view menu's transparency grid and page transitions: the grid switches
// the viewer's background and its check mark; a chosen transition marks the
// document unsaved, names itself in the menu and reaches every saved page.
TEST_F(PdfEditorTest, TransparenzgitterUndSeitenuebergaengeAusDemMenue) {
    pageOpsEinsetzen();
    editorStarten(startBytes);
    auto* ansicht = el<PdfAnsicht>("hauptansicht");
    ASSERT_TRUE(test::warteBis([&] { return ansicht->istBereit(); }));
    // Opens the main menu afresh each time, because its check marks and second lines show the
    // state at the time of opening.
    const auto menue = [&]() -> QMenu* {
        // The menu closed before is gone first.
        test::ereignisseAbarbeiten();
        QTest::mouseClick(el("menue"), Qt::LeftButton);
        QMenu* m = nullptr;
        EXPECT_TRUE(test::warteBis([&] { return (m = editor->findChild<QMenu*>("hauptmenue")) && m->isVisible(); }));
        return m;
    };
    QMenu* m = menue();
    ASSERT_TRUE(m);
    auto* gitter = m->findChild<QAction*>("menue_transparenzgitter");
    ASSERT_TRUE(gitter);
    EXPECT_FALSE(gitter->isChecked());
    EXPECT_EQ(m->findChild<QAction*>("menue_uebergaenge")->statusTip(), "");
    m->close();
    // The action belongs to the closed menu, so it is triggered before events are processed again,
    // which would remove the menu and the action with it.
    gitter->trigger();
    EXPECT_TRUE(editor->transparenzgitter());
    // The grid sets the background to 0, a value with no alpha. That differs from std::nullopt,
    // which is expected again once the grid is off.
    EXPECT_EQ(ansicht->dokument()->backgroundOverride(), std::optional<quint32>(0));

    m = menue();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->findChild<QAction*>("menue_transparenzgitter")->isChecked());
    auto* uebergaenge = m->findChild<QAction*>("menue_uebergaenge");
    m->close();
    uebergaenge->trigger();
    QDialog* d = test::offenerDialog("uebergang_dialog");
    ASSERT_TRUE(d);
    // R is the PDF name of the plain page change without an effect. It is the choice for a
    // document without a transition, and a duration has no meaning for it, so that field is
    // hidden.
    EXPECT_TRUE(test::element<QRadioButton>(d, "uebergang_R")->isChecked());
    EXPECT_FALSE(test::element(d, "uebergang_dauer")->isVisible());
    test::element<QRadioButton>(d, "uebergang_Fade")->click();
    EXPECT_TRUE(test::element(d, "uebergang_dauer")->isVisible());
    test::element<QPushButton>(d, "uebergang_ok")->click();
    ASSERT_TRUE(test::warteBis([&] { return bearbeitung->ungespeichert(); }));
    // The duration was left untouched, so 1.0 is what the dialog offers.
    EXPECT_EQ(bearbeitung->daten().seitenuebergang, (Seitenuebergang{"Fade", 1.0}));

    m = menue();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->findChild<QAction*>("menue_uebergaenge")->statusTip(), "Überblenden");
    m->findChild<QAction*>("menue_transparenzgitter")->trigger();
    m->close();
    EXPECT_FALSE(editor->transparenzgitter());
    EXPECT_EQ(ansicht->dokument()->backgroundOverride(), std::nullopt);

    const QByteArray datei = speichernUndLesen();
    EXPECT_FALSE(bearbeitung->ungespeichert());
    // Uncompressed, each of the four pages carries the transition.
    const QString offen = test::dateiProgrammAusgabe("qpdf", {"--qdf", "--object-streams=disable", pfad, "-"});
    EXPECT_EQ(offen.count(QRegularExpression("/S /Fade")), 4) << offen.left(4000).toStdString();
}

// Attachments from the main menu: a file added through the picker counts
// as unsaved, names itself in the menu's second line, is saved into the
// file and read back, and is saved out under a safe name.
TEST_F(PdfEditorTest, AnhaengeHinzufuegenSpeichernUndAuslesen) {
    pageOpsEinsetzen();
    editorStarten(std::nullopt);
    // Answers the file pickers from its lists instead of opening a system dialog. The answers have
    // to be queued before the button that asks for them is clicked.
    test::WaehlerAttrappe waehler;
    const QString beilage = test::dateiSchreiben(ordner.path(), "Liste.txt", "Zeile 1\nZeile 2\n");
    waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(beilage)};
    const QString ziel = ordner.filePath("raus.txt");
    waehler.speichernAntworten << ziel;

    // Returns an entry of a menu that is already closed. The caller has to use it at once, before
    // events are processed and the menu is removed.
    const auto menueEintrag = [&](const char* schluessel) -> QAction* {
        test::ereignisseAbarbeiten();
        QTest::mouseClick(el("menue"), Qt::LeftButton);
        QMenu* m = nullptr;
        EXPECT_TRUE(test::warteBis([&] { return (m = editor->findChild<QMenu*>("hauptmenue")) && m->isVisible(); }));
        QAction* a = m ? m->findChild<QAction*>(schluessel) : nullptr;
        if (m)
            m->close();
        return a;
    };
    QAction* anhaenge = menueEintrag("menue_anhaenge");
    ASSERT_TRUE(anhaenge);
    EXPECT_EQ(anhaenge->statusTip(), "");
    anhaenge->trigger();
    QDialog* d = test::offenerDialog("anhaenge_dialog");
    ASSERT_TRUE(d);
    test::element<QAbstractButton>(d, "anhang_hinzufuegen")->click();
    ASSERT_TRUE(test::warteBis([&] { return d->findChild<QWidget*>("anhang_0") != nullptr; }));
    EXPECT_EQ(meldung(), "Liste.txt angehängt (wirksam beim Speichern)");
    EXPECT_TRUE(bearbeitung->ungespeichert());
    // Saving the attachment out works before the document itself was saved, so the content comes
    // from the model and not from the file on disk.
    test::element<QAbstractButton>(d, "anhang_speichern_0")->click();
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Liste.txt gespeichert"; }));
    QFile raus(ziel);
    ASSERT_TRUE(raus.open(QIODevice::ReadOnly));
    EXPECT_EQ(raus.readAll(), "Zeile 1\nZeile 2\n");
    test::element<QAbstractButton>(d, "anhaenge_schliessen")->click();
    ASSERT_TRUE(test::warteBis([&] { return !d->isVisible(); }));
    EXPECT_EQ(menueEintrag("menue_anhaenge")->statusTip(), "1 im Dokument");

    const QByteArray datei = speichernUndLesen();
    EXPECT_FALSE(bearbeitung->ungespeichert());
    auto wieder = test::warteAuf(dokument_laden::oeffnen(datei, QStringLiteral("Bericht.pdf"), {}, pfad));
    // Read back from the saved bytes by a new model, which shows that the attachment is really in
    // the file with its name and content.
    ASSERT_EQ(wieder->daten().anhaenge.size(), 1);
    EXPECT_EQ(wieder->daten().anhaenge[0]->name, "Liste.txt");
    EXPECT_EQ(anmerkungen_schreiben::anhangInhalt(*wieder->daten().anhaenge[0]), "Zeile 1\nZeile 2\n");
}

// Checks the choices of the size dialog without an editor: two taken from the document's pages and
// three fixed formats.
TEST(PdfEditorGroessen, NormalisierenBietetErsteGroessteUndFormate) {
    const auto namen = [](const QList<NormalGroesse>& l) {
        QStringList n;
        for (const NormalGroesse& g : l)
            n << QStringLiteral("%1 %2x%3").arg(g.name).arg(g.breite).arg(g.hoehe);
        return n;
    };
    // The larger area wins; on a tie the earlier page.
    EXPECT_EQ(namen(EditorSeiten::normalGroessen({{595, 842}, {842, 1190}, {1190, 842}})),
              (QStringList{"Wie die erste Seite 595x842", "Wie die größte Seite 842x1190", "A4 595.28x841.89",
                           "A3 841.89x1190.55", "Letter 612x792"}));
    // With no pages there is no first or largest one, so only the three fixed formats remain.
    EXPECT_EQ(namen(EditorSeiten::normalGroessen({})).size(), 3);
}

// Normalising from the editor: a size every page has already changes
// nothing; A3 changes all four pages, one undo step, and the saved file has
// the new size.
TEST_F(PdfEditorTest, NormalisierenPasstAlleSeitenAnUndSpeichert) {
    pageOpsEinsetzen();
    editorStarten(std::nullopt);
    // Opened from the main menu's page group.
    const auto ausDemMenue = [&] {
        QTest::mouseClick(el("menue"), Qt::LeftButton);
        QMenu* menue = nullptr;
        EXPECT_TRUE(test::warteBis([&] { return (menue = editor->findChild<QMenu*>("hauptmenue")) && menue->isVisible(); }));
        if (!menue)
            return;
        auto* eintrag = menue->findChild<QAction*>("menue_normalisieren");
        ASSERT_TRUE(eintrag);
        menue->close();
        eintrag->trigger();
    };
    // Picks one radio button by its position in the list and waits for the message. The first
    // entry is checked in passing to refer to the first page.
    const auto waehlen = [&](const char* wahl, const QString& erwartet) {
        ausDemMenue();
        QDialog* d = test::offenerDialog("normalisieren_dialog");
        ASSERT_TRUE(d);
        EXPECT_TRUE(test::element<QRadioButton>(d, "normalisieren_0")->text().startsWith("Wie die erste Seite"));
        test::element<QRadioButton>(d, wahl)->click();
        test::element<QPushButton>(d, "normalisieren_ok")->click();
        // The job starts after the dialog has gone: wait for its message.
        EXPECT_TRUE(test::warteBis([&] { return !editor->beschaeftigt() && meldung() == erwartet; })) << meldung().toStdString();
    };
    // The pages already share one size, so the command finds nothing to adapt and must not leave
    // an empty undo step.
    waehlen("normalisieren_0", "Alle Seiten haben schon diese Größe");
    EXPECT_FALSE(bearbeitung->kannRueckgaengig());
    // Position 3 is A3: the first page, the largest page and A4 come before it in the list.
    waehlen("normalisieren_3", "4 Seiten angepasst");
    EXPECT_NEAR(bearbeitung->eintraege()[3]->seite->hoehe(), 1190.55, 0.01);

    const QByteArray datei = speichernUndLesen();
    EXPECT_EQ(test::seitenTexte(datei), (QStringList{"Seite 1", "Seite 2", "Seite 3", "Seite 4"}));
    const QString info = test::dateiProgrammAusgabe("pdfinfo", {"-f", "4", "-l", "4", pfad});
    EXPECT_TRUE(info.contains(QRegularExpression("Page +4 size: +841.89 x 1190.55"))) << info.toStdString();

    QTest::mouseClick(el("rueckgaengig"), Qt::LeftButton);
    EXPECT_FALSE(bearbeitung->kannRueckgaengig());
}
namespace {

TEST_F(PdfEditorTest, WerkzeugleisteStilInEinemSchrittUndEinklappenUnter600) {
    editorStarten(startBytes);
    ASSERT_TRUE(test::warteBis([&] { return editor->ansichtPdf().has_value(); }));
    auto* leiste = el("werkzeugleiste");
    ASSERT_TRUE(test::warteBis([&] { return leiste->isVisible(); }));
    EXPECT_EQ(editor->findChild<QWidget*>("leiste_aufklappen"), nullptr) << "wide enough: the bar alone";

    const AnmerkungPtr rechteck =
        Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{10, 10}, {80, 60}}, .farbe = 0xFFD32F2F, .breite = 2});
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, rechteck);
    // Counted after the annotation was added, so the difference below belongs to the change of
    // opacity alone.
    const qsizetype schritte = bearbeitung->rueckgaengigStapel().size();
    editor->steuerung().auswaehlen(Auswahl{rechteck, 0});

    // The entries are prepared when the menu opens, so aboutToShow is emitted before they are
    // searched.
    QMenu* menue = el<QToolButton>("deckkraft")->menu();
    emit menue->aboutToShow();
    for (QAction* a : menue->actions())
        if (a->objectName() == "deckkraft_60")
            a->trigger();
    // Changing the style puts a new annotation in place of the old one. It is therefore read again
    // from the model, and the selection has to point to the new object, or the next change would
    // act on one that is gone.
    const AnmerkungPtr neu = bearbeitung->eintraege()[0]->anmerkungen.value(0);
    ASSERT_TRUE(neu);
    EXPECT_EQ(neu->deckkraft, 0.6);
    EXPECT_EQ(neu->farbe, 0xFFD32F2Fu);
    EXPECT_EQ(editor->steuerung().deckkraft, 0.6) << "new annotations take it too";
    EXPECT_EQ(editor->steuerung().auswahl->anmerkung, neu) << "the selection follows the changed annotation";
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1) << "one undo step";
    EXPECT_EQ(el<QToolButton>("deckkraft")->text(), "60");

    // One pixel below the limit of 600 the bar folds to one row and gets a button to unfold it; at
    // exactly 600 the button is gone again.
    editor->resize(599, 760);
    auto* knopf = el<QToolButton>("leiste_aufklappen");
    ASSERT_NE(knopf, nullptr);
    EXPECT_NE(el("leiste_eine_zeile"), nullptr);
    QTest::mouseClick(knopf, Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return editor->findChild<QWidget*>("leiste_eine_zeile") == nullptr; }));
    EXPECT_EQ(el<QToolButton>("leiste_aufklappen")->toolTip(), "Werkzeuge einklappen");
    editor->resize(600, 760);
    ASSERT_TRUE(test::warteBis([&] { return editor->findChild<QWidget*>("leiste_aufklappen") == nullptr; }));
    // Compares the widget itself: the bar is moved between the two layouts and not built anew, so
    // pointers to it stay valid.
    EXPECT_EQ(el("werkzeugleiste"), leiste) << "the same bar, moved back";
}

}  // namespace

namespace {

TEST_F(PdfEditorTest, AuswahlLeisteAendertSchreibweiseUndMessung) {
    editorStarten(startBytes);
    ASSERT_TRUE(test::warteBis([&] { return editor->ansichtPdf().has_value(); }));
    // The sharp s has no single capital in Qt's conversion and becomes SS, so the text grows from
    // six letters to seven.
    const AnmerkungPtr kasten = Anmerkung::neu(
        {.art = AnmerkungsArt::textkasten, .punkte = {{10, 10}, {80, 60}}, .farbe = 0xFF000000, .breite = 1, .text = "Straße"});
    const AnmerkungPtr linie =
        Anmerkung::neu({.art = AnmerkungsArt::linie, .punkte = {{10, 100}, {110, 100}}, .farbe = 0xFF000000, .breite = 1});
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, kasten);
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, linie);
    editor->steuerung().auswaehlen(Auswahl{kasten, 0});

    // `platz` is declared before `leiste` and so destroyed after it. The bar is a child of
    // `platz`, and in the other order the parent would delete it first and the unique_ptr a second
    // time.
    QWidget platz;
    std::unique_ptr<AuswahlLeiste> leiste(editor->seitenEbenen()._auswahlLeisteBauen(&platz));
    auto* knopf = test::element<QToolButton>(leiste.get(), "leiste_schreibweise");
    ASSERT_NE(knopf, nullptr);
    for (QAction* a : knopf->menu()->actions())
        if (a->objectName() == "schreibweise_gross")
            a->trigger();
    EXPECT_EQ(bearbeitung->eintraege()[0]->anmerkungen.value(0)->text, "STRASSE");
    // The text changed in the model and the selection must show the same new annotation.
    EXPECT_EQ(editor->steuerung().auswahl->anmerkung->text, "STRASSE");

    editor->steuerung().auswaehlen(Auswahl{linie, 0});
    // The bar is built for the selection of that moment, so it is built again after the line was
    // selected.
    leiste.reset(editor->seitenEbenen()._auswahlLeisteBauen(&platz));
    auto* messung = test::element<QToolButton>(leiste.get(), "leiste_messung");
    ASSERT_NE(messung, nullptr);
    // A line with two points offers only the measurement of a distance.
    ASSERT_EQ(messung->menu()->actions().size(), 1);
    EXPECT_EQ(messung->menu()->actions()[0]->objectName(), "messung_strecke");
    messung->menu()->actions()[0]->trigger();
    EXPECT_EQ(bearbeitung->eintraege()[0]->anmerkungen.value(1)->art, AnmerkungsArt::messung);
}

}  // namespace

TEST_F(PdfEditorTest, SeitenleisteZeigtInhaltUndKommentare) {
    // A bookmark on every second page of four gives two, on pages 1 and 3, and {seite} in the
    // title is replaced by the page number.
    ASSERT_EQ(test::warteAuf(lesezeichen_bearbeitung::lesezeichenJedeNteSeite(*bearbeitung, 2, true, "Teil {seite}")),
              2);
    const auto notiz = [](QString autor, QString text) {
        return Anmerkung::neu({.art = AnmerkungsArt::notiz, .autor = std::move(autor), .punkte = {{50, 700}},
                               .farbe = 0xFFFFEB3B, .breite = 1, .text = std::move(text)});
    };
    // Kept in a variable because the end of the test checks that a click in the list selects this
    // very annotation.
    const AnmerkungPtr qa = notiz("QA", "Tippfehler");
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, qa);
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 2, notiz("Ute", "Bitte prüfen"));
    editorStarten(startBytes);
    ASSERT_TRUE(test::warteBis([&] { return editor->viewer().istBereit(); }));
    ASSERT_TRUE(editor->seitenleiste().seitenleisteGezeigt());

    QTest::mouseClick(el("leiste_inhalt"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return editor->findChild<QWidget*>("inhalt_1") != nullptr; }));
    auto* zeile = el("inhalt_1");
    // The row is clicked at a set distance from its left edge and at half its height, on the row
    // itself rather than at its border.
    QTest::mouseClick(zeile, Qt::LeftButton, {}, QPoint(40, zeile->height() / 2));
    EXPECT_TRUE(test::warteBis([&] { return editor->viewer().seitenNummer() == 3; })) << "Teil 3 leads to page 3";
    EXPECT_TRUE(test::warteBis([&] { return el<ListenZeile>("inhalt_1")->aufbau().titelFarbe.has_value(); }))
        << "the entry of the page shown stands out";
    EXPECT_FALSE(el<ListenZeile>("inhalt_0")->aufbau().titelFarbe.has_value());

    QTest::mouseClick(el("leiste_kommentare"), Qt::LeftButton);
    test::ereignisseAbarbeiten();
    // The header gives the page number and how many comments it has. The keys count pages from 0,
    // so page 3 is "kommentar_kopf_2"; page 2 has no comments.
    EXPECT_EQ(el<QLabel>("kommentar_kopf_0")->text(), "Seite 1  ·  1");
    EXPECT_EQ(el<QLabel>("kommentar_kopf_2")->text(), "Seite 3  ·  1");
    QMenu* autoren = el<QToolButton>("filter_autor")->menu();
    emit autoren->aboutToShow();
    for (QAction* a : autoren->actions())
        if (a->text() == "QA")
            a->trigger();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(editor->findChild<QWidget*>("kommentar_kopf_2"), nullptr) << "the filter narrows the list";
    // Page index 0, first comment. The row is fetched after the filter was set, as the list has
    // been rebuilt by then.
    zeile = el("kommentar_0_0");
    QTest::mouseClick(zeile, Qt::LeftButton, {}, QPoint(60, zeile->height() / 2));
    ASSERT_TRUE(editor->steuerung().auswahl.has_value());
    EXPECT_EQ(editor->steuerung().auswahl->anmerkung, qa);
    // The click also switches to the selection mode, so the annotation can be edited at once.
    EXPECT_EQ(editor->steuerung().modus, Modus::auswahl);
    // The bookmark had led to page 3, so arriving at page 1 shows that the click moved the view.
    EXPECT_TRUE(test::warteBis([&] { return editor->viewer().seitenNummer() == 1; }));
}
