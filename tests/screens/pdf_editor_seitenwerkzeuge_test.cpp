// The page tools for scans, driven through the main menu and their dialogs
// on a scan-like document: deskewing touches only the slanted page,
// blank-page deletion spares a blank page that carries a comment,
// duplicates are marked, each change one undo step; a page list changed
// while a scan waited for its answer is left alone.
#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/bilder_pdf.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/erkennung/ocr.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/scan_seite.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/editor/kontext.h"
#include "screens/editor/seiten.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;
using test::warteAuf;

namespace {

// 1 slanted by 2°, 2 blank, 3 blank (a comment is added on it), 4 and 5
// the same straight page with text.
QByteArray scanDokument() {
    // Both last pages take this one value, so their content is byte for byte the same and the
    // duplicate search has a pair to find. Separate copies could drift apart and leave the tests
    // without a repeat.
    const QByteArray gleich = test::schraegeBalken(0) + test::textInhalt("Rechnung 17", 72, 800);
    return test::pdfAusSeiten({{595, 842, 0, test::schraegeBalken(2), {}},
                               {595, 842, 0, {}, {}},
                               {595, 842, 0, {}, {}},
                               {595, 842, 0, gleich, {}},
                               {595, 842, 0, gleich, {}}});
}

// The same five pages as scans: only scanned pages are straightened.
QByteArray gescanntesDokument() {
    QList<BildSeite> seiten;
    // An empty optional gives a page with no bars at all, while 0 gives straight bars. The two
    // must stay distinct, or the blank pages 2 and 3 would turn into copies of pages 4 and 5.
    for (const std::optional<double> grad : {std::optional<double>(2), std::optional<double>(), std::optional<double>(),
                                             std::optional<double>(0), std::optional<double>(0)})
        seiten.append({test::scanJpeg(620, 877, grad), 595, 842});
    return test::warteAuf(bilder_pdf::bilderPdf(seiten));
}

QStringList dialogTexte(const QDialog* d) {
    QStringList texte;
    for (const QLabel* l : d->findChildren<QLabel*>())
        texte << l->text();
    return texte;
}

// Counts the pages it is given and what the message bar said meanwhile.
class ZaehlErkenner : public TextErkenner {
public:
    // Must be set before the first call of erkennen, because calling an empty std::function throws
    // std::bad_function_call.
    std::function<QString()> meldung;
    QStringList gesehen;
    bool geschlossen = false;
    bool fehlschlagen = false;
    QFuture<QList<RohZeile>> erkennen(const QString&) override {
        // Recorded before the failure branch, so a failing run leaves the same trace as a working
        // one and the test can expect one list for both.
        gesehen << meldung();
        // The error travels inside the future instead of being thrown by the call, so the caller
        // meets it where it takes the result.
        if (fehlschlagen)
            return QtFuture::makeExceptionalFuture<QList<RohZeile>>(
                std::make_exception_ptr(ZustandsFehler(QStringLiteral("Texterkennung fehlgeschlagen"))));
        return QtFuture::makeReadyFuture(QList<RohZeile>{{QRectF(100, 100, 600, 40), QStringLiteral("Gerade")}});
    }
    QFuture<void> schliessen() override {
        geschlossen = true;
        return QtFuture::makeReadyFuture();
    }
};

// Fixture for the page tools. The recognition hooks are replaceable function objects outside the
// fixture, so SetUp saves them and TearDown puts them back. Tests open a document with zeigen or
// scanZeigen, then compare page handles and the undo count taken before and after a command.
class SeitenwerkzeugeTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        alteOcr = ocr::texterkennungVorhanden;
        alterErkenner = ocr::texterkennungErstellen;
        // Recognition counts as absent unless a test switches it on, so the outcome does not
        // depend on what the machine has installed.
        ocr::texterkennungVorhanden = [] { return false; };
    }
    void TearDown() override {
        // Without this a hook set by a test would outlive it, together with a recogniser whose
        // meldung captures the fixture by this.
        ocr::texterkennungVorhanden = alteOcr;
        ocr::texterkennungErstellen = alterErkenner;
        test::EditorTest::TearDown();
    }

    // Waits until the viewer is ready. ASSERT_NO_FATAL_FAILURE returns from this helper alone, so
    // callers wrap the call in it again to stop the test as well.
    void zeigen(const QByteArray& pdf) {
        ASSERT_NO_FATAL_FAILURE(
            oeffnenUndZeigen(pdf, QStringLiteral("Scan.pdf"), {.bereit = [this] { return editor->viewer().istBereit(); }}));
    }
    // The scan with an own comment on its third page.
    void scanZeigen(bool gescannt = false) {
        const QByteArray pdf = gescannt ? gescanntesDokument() : scanDokument();
        oeffnen(pdf, QStringLiteral("Scan.pdf"));
        // Index 2 is page 3, counted from zero. The comment goes in before the editor is shown,
        // and tests using this helper take their undo count afterwards, so whatever this call adds
        // to the stack does not disturb their comparison.
        anmerkungs_bearbeitung::anmerkungHinzufuegen(
            *bearbeitung, 2,
            Anmerkung::neu({.art = AnmerkungsArt::notiz, .punkte = {{100, 700}}, .text = QStringLiteral("Rückseite")}));
        ASSERT_NO_FATAL_FAILURE(editorZeigen(pdf, {.bereit = [this] { return editor->viewer().istBereit(); }}));
    }
    qsizetype schritte() const { return bearbeitung->rueckgaengigStapel().size(); }
    QList<QuellSeitePtr> seiten() const { return seiten_bearbeitung::seiten(*bearbeitung); }
    // Gives false when the text does not appear in time. Callers then print the message that was
    // actually there.
    bool meldungWird(const QString& text) {
        return test::warteBis([&] { return meldung() == text; });
    }

    std::function<bool()> alteOcr;
    std::function<std::shared_ptr<TextErkenner>()> alterErkenner;
};

}  // namespace

TEST_F(SeitenwerkzeugeTest, GeradeRichtetNurDieSchraegeSeite) {
    ASSERT_NO_FATAL_FAILURE(scanZeigen(true));
    const QList<QuellSeitePtr> vorher = seiten();
    const qsizetype schritteVorher = schritte();
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("gerade"));
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("gerade_dialog", "gerade_ok"));
    // Waits for the beginning of the message, since the angle after it is measured and may differ
    // slightly from the 2° drawn.
    ASSERT_TRUE(test::warteBis([&] { return meldung().startsWith("1 Seite gerade gerichtet, z. B. Seite 1 um "); }))
        << meldung().toStdString();
    // One decimal, with the decimal comma of German.
    const QString zahl = meldung().section(" um ", 1).chopped(1);
    // If the message ends in " um 2,0" and one unit character, section keeps what follows " um "
    // and chopped drops the last character, leaving "2,0" for the pattern.
    EXPECT_TRUE(zahl.contains(QRegularExpression("^-?\\d+,\\d$"))) << meldung().toStdString();
    const double winkel = QString(zahl).replace(u',', u'.').toDouble();
    // The sign is left open by abs. A reading from 1.8 to 2.2 passes, which leaves room for
    // measuring on a JPEG.
    EXPECT_NEAR(std::abs(winkel), 2.0, 0.2) << meldung().toStdString();
    const QList<QuellSeitePtr> nachher = seiten();
    // Has to be an ASSERT, as the indexing below would run past the end of a shorter list.
    ASSERT_EQ(nachher.size(), 5);
    EXPECT_NE(nachher[0], vorher[0]);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(nachher[i], vorher[i]) << "page " << i + 1 << " stays as it was";
    EXPECT_EQ(schritte(), schritteVorher + 1);
    EXPECT_EQ(bearbeitung->eintraege()[2]->anmerkungen.size(), 1);

    // A second run finds nothing and adds no step.
    ASSERT_TRUE(test::warteBis([&] { return !editor->kontext().beschaeftigt(); }));
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("gerade"));
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("gerade_dialog", "gerade_ok"));
    ASSERT_TRUE(meldungWird("Alle Seiten sind gerade")) << meldung().toStdString();
    // Still counted from before the first run: one step for both runs together.
    EXPECT_EQ(schritte(), schritteVorher + 1);
}

TEST_F(SeitenwerkzeugeTest, TexterkennungNachDemGeradeRichtenNurAufNeuenSeiten) {
    // Both outcomes run through one test body, so each pass has to build its own recogniser and
    // take down its editor at the end.
    for (const bool fehlschlagen : {false, true}) {
        SCOPED_TRACE(fehlschlagen ? "recognition fails" : "recognition works");
        auto erkenner = std::make_shared<ZaehlErkenner>();
        erkenner->meldung = [this] { return meldung(); };
        erkenner->fehlschlagen = fehlschlagen;
        ocr::texterkennungVorhanden = [] { return true; };
        // Hands out the same shared instance that the test keeps, so its records can be read after
        // the job has finished with it. Both hooks are set before the menu command, because the
        // dialog offers recognition depending on them.
        ocr::texterkennungErstellen = [erkenner] { return erkenner; };
        ASSERT_NO_FATAL_FAILURE(scanZeigen(true));
        const QList<QuellSeitePtr> vorher = seiten();
        ASSERT_NO_FATAL_FAILURE(menueWaehlen("gerade"));
        QDialog* d = test::offenerDialog("gerade_dialog");
        ASSERT_TRUE(d);
        ASSERT_TRUE(test::element(d, "gerade_ocr")) << "offered when recognition is there, preset on";
        ASSERT_NO_FATAL_FAILURE(dialogAntworten("gerade_dialog", "gerade_ok"));
        const QString ende = fehlschlagen ? "Fehler: Texterkennung fehlgeschlagen" : "1 Seite gerade gerichtet";
        ASSERT_TRUE(test::warteBis([&] { return meldung().startsWith(ende); })) << meldung().toStdString();
        // The document has five pages, yet the progress text counts to 1: the total is the number
        // of straightened pages, not the page count.
        EXPECT_EQ(erkenner->gesehen, QStringList{"Texterkennung Seite 1 von 1 …"}) << "the rebuilt pages only";
        // Checked in both passes, so the recogniser must be closed after a failure too.
        EXPECT_TRUE(erkenner->geschlossen);
        // Straightening is kept even if the recognition that follows it fails; the error does not
        // roll the page back.
        EXPECT_NE(seiten()[0], vorher[0]) << "the straightened page stays";
        EXPECT_EQ(bool(bearbeitung->eintraege()[0]->ocr), !fehlschlagen);
        // The guard is needed because ocr is unset after a failure and must not be dereferenced.
        if (!fehlschlagen)
            EXPECT_EQ(bearbeitung->eintraege()[0]->ocr->value(0).text, "Gerade");
        for (int i = 1; i < 5; ++i)
            EXPECT_FALSE(bearbeitung->eintraege()[i]->ocr) << i;
        // The next pass opens its document in a new editor, so this one goes first and the default
        // services are put back.
        editorAbbauen();
        pdfEditorDienste() = PdfEditorDienste::standard();
    }
}

TEST_F(SeitenwerkzeugeTest, LeereSeiteMitKommentarBleibt) {
    ASSERT_NO_FATAL_FAILURE(scanZeigen());
    const QList<QuellSeitePtr> vorher = seiten();
    const qsizetype schritteVorher = schritte();
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("leere_loeschen"));
    QDialog* d = test::offenerDialog("leere_dialog");
    ASSERT_TRUE(d);
    const QStringList texte = dialogTexte(d);
    // Pages 2 and 3 are equally empty, but the label counts one: the comment on page 3 takes it
    // out of the search before anything is offered for deletion.
    EXPECT_TRUE(texte.contains("1 leere Seite gefunden: Seite 2. Löschen?")) << texte.join(" / ").toStdString();
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("leere_dialog", "leere_ok"));
    ASSERT_TRUE(meldungWird("1 Seite gelöscht")) << meldung().toStdString();
    // The commented page, vorher[2], moves up to index 1 and keeps its handle, as do the pages
    // behind it.
    EXPECT_EQ(seiten(), (QList<QuellSeitePtr>{vorher[0], vorher[2], vorher[3], vorher[4]}));
    EXPECT_EQ(schritte(), schritteVorher + 1);
}

TEST_F(SeitenwerkzeugeTest, DoppelteSeitenWerdenImOrganiserMarkiert) {
    ASSERT_NO_FATAL_FAILURE(scanZeigen());
    const qsizetype schritteVorher = schritte();
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("doppelte_seiten"));
    // Blank pages 2 and 3 differ in their own annotations: one group only.
    QDialog* d = test::offenerDialog("doppelt_dialog");
    ASSERT_TRUE(d);
    const QStringList texte = dialogTexte(d);
    // The later page is named as the repeat and the earlier one as its model, which decides the
    // page that gets marked below.
    EXPECT_TRUE(texte.join("\n").contains("Seite 5 wie Seite 4")) << texte.join(" / ").toStdString();
    EXPECT_FALSE(texte.join("\n").contains("wie Seite 2")) << texte.join(" / ").toStdString();
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("doppelt_dialog", "doppelt_markieren"));
    ASSERT_TRUE(meldungWird("1 doppelte Seite markiert")) << meldung().toStdString();
    EXPECT_EQ(editor->kontext().modus(), EditorModus::seiten);
    // Zero-based, so 4 stands for page 5, the repeat; page 4 at index 3 stays unselected.
    EXPECT_EQ(editor->kontext().seitenAuswahl(), QList<int>{4});
    EXPECT_EQ(bearbeitung->seitenzahl(), 5);
    // Marking changes the selection and the mode but not the document, so there is nothing to
    // undo.
    EXPECT_EQ(schritte(), schritteVorher);
}

// The organiser bar's search asks nothing: it selects the repeats, never
// the first page of a group, and says how to remove them.
TEST_F(SeitenwerkzeugeTest, DoppelteFindenMarkiertDirekt) {
    ASSERT_NO_FATAL_FAILURE(scanZeigen());
    // Starts with page 2 selected. The expected {4} further down then proves that the search
    // replaces an earlier selection instead of adding to it.
    editor->kontext()._zustand([&] { editor->kontext().seitenAuswahl() = {1}; });
    const EditorModus modus = editor->kontext().modus();
    const qsizetype schritteVorher = schritte();
    // The future is held rather than awaited at once: if a dialog did open, a plain wait could
    // hang on its answer. The loop below ends on either event and the next check tells them apart.
    QFuture<void> fertig = editor->seiten()._doppelteFinden();
    ASSERT_TRUE(test::warteBis([&] { return fertig.isFinished() || test::dialogSichtbar("doppelt_dialog"); }));
    ASSERT_FALSE(test::dialogSichtbar("doppelt_dialog"));
    EXPECT_EQ(meldung(), "1 doppelte Seite markiert, das Original bleibt unmarkiert. Mit \"Löschen\" entfernen.");
    EXPECT_EQ(editor->kontext().seitenAuswahl(), QList<int>{4});
    // Unlike the menu command, which switches to the page mode, this search leaves the mode as it
    // found it.
    EXPECT_EQ(editor->kontext().modus(), modus);
    EXPECT_EQ(bearbeitung->seitenzahl(), 5);
    EXPECT_EQ(schritte(), schritteVorher);
    // The same in English: one page in the singular.
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    warteAuf(editor->seiten()._doppelteFinden());
    EXPECT_EQ(meldung(), "1 duplicate page selected, the original stays unselected. Remove it with \"Delete\".");
    // The language is a global setting and the other tests compare German messages. The checks in
    // between are EXPECTs, so a wrong text does not skip this line.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
}

TEST_F(SeitenwerkzeugeTest, GeaenderteSeitenlisteWirdNichtMitAltenIndizesGeloescht) {
    struct Fall {
        const char* befehl;
        const char* dialog;
        const char* knopf;
        // A page command given while the dialog is open.
        std::function<void(EditorKontext&)> dazwischen;
    };
    // The first case turns page 5, which is not the blank page found, so an unrelated change must
    // be enough to refuse. The second moves index 4 to 0: pages 1 2 3 4 5 become 5 1 2 3 4, and
    // the remembered index 4 would now hit page 4 instead of the repeat.
    const QList<Fall> faelle{
        {"leere_loeschen", "leere_dialog", "leere_ok", [](EditorKontext& k) { k._seiteDrehen(4, true); }},
        {"doppelte_seiten", "doppelt_dialog", "doppelt_loeschen", [](EditorKontext& k) { k._seiteVerschieben(4, 0); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.befehl);
        ASSERT_NO_FATAL_FAILURE(scanZeigen());
        ASSERT_NO_FATAL_FAILURE(menueWaehlen(f.befehl));
        ASSERT_TRUE(test::offenerDialog(f.dialog));
        f.dazwischen(editor->kontext());
        // Taken after the command in between, so its own change and undo step are part of the
        // starting point and only a deletion would show up.
        const QList<QuellSeitePtr> vorher = seiten();
        const qsizetype schritteVorher = schritte();
        ASSERT_NO_FATAL_FAILURE(dialogAntworten(f.dialog, f.knopf));
        ASSERT_TRUE(meldungWird("Die Seiten haben sich inzwischen geändert, bitte erneut suchen"))
            << meldung().toStdString();
        EXPECT_EQ(seiten(), vorher);
        EXPECT_EQ(schritte(), schritteVorher);
        editorAbbauen();
        pdfEditorDienste() = PdfEditorDienste::standard();
    }
}

TEST_F(SeitenwerkzeugeTest, SuchenOhneFundSagenEsUndAendernNichts) {
    struct Fall {
        const char* name;
        QByteArray pdf;
        // The commands are called directly instead of through the menu. Wrapping their results in
        // QFuture<void> gives the cases one common type to wait for.
        std::function<QFuture<void>(EditorKontext&)> befehl;
        QString meldung;
    };
    const QList<Fall> faelle{
        {"keine leere", test::pdfMitSeiten({"Eins", "Zwei"}),
         [](EditorKontext& k) { return QFuture<void>(k._leereSeitenLoeschen()); }, "Keine leeren Seiten gefunden"},
        {"alle leer", test::pdfAusSeiten({{595, 842, 0, {}, {}}, {595, 842, 0, {}, {}}}),
         [](EditorKontext& k) { return QFuture<void>(k._leereSeitenLoeschen()); },
         "Alle Seiten sind leer, mindestens eine muss bleiben"},
        {"keine doppelte", test::pdfMitSeiten({"Eins", "Zwei"}),
         [](EditorKontext& k) { return QFuture<void>(k._doppelteSeiten()); }, "Keine doppelten Seiten gefunden"},
    };
    // In the second case both pages are blank, so deleting all finds would leave no page; the
    // command refuses as a whole instead of sparing one.
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_NO_FATAL_FAILURE(zeigen(f.pdf));
        const int zahl = bearbeitung->seitenzahl();
        warteAuf(f.befehl(editor->kontext()));
        EXPECT_EQ(meldung(), f.meldung);
        EXPECT_EQ(bearbeitung->seitenzahl(), zahl);
        // A plain 0 works here because zeigen adds no comment to the document beforehand.
        EXPECT_EQ(schritte(), 0);
        editorAbbauen();
        pdfEditorDienste() = PdfEditorDienste::standard();
    }
}

TEST_F(SeitenwerkzeugeTest, AufbereitenNurDerAktuellenSeiteUndNurMitAenderungsrecht) {
    // qpdf encrypts with a 256-bit key and forbids modification, so the document can still be
    // shown while its permissions rule out changes.
    const QByteArray gesperrt =
        test::qpdfUmschreiben(scanDokument(), {"--encrypt", "", "besitzer", "256", "--modify=none", "--"});
    ASSERT_NO_FATAL_FAILURE(zeigen(gesperrt));
    // The refusal comes before any dialog, so waiting for the command here needs no answer from
    // the test.
    warteAuf(QFuture<void>(editor->kontext()._scansAufbereiten()));
    EXPECT_EQ(meldung(), "Die Berechtigungen dieses PDFs erlauben keine Änderungen");
    for (const QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == "aufbereiten_dialog" && w->isVisible()) << "refused before any dialog";
    editorAbbauen();
    pdfEditorDienste() = PdfEditorDienste::standard();

    ASSERT_NO_FATAL_FAILURE(zeigen(scanDokument()));
    const QList<QuellSeitePtr> vorher = seiten();
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("scans_aufbereiten"));
    // The first answer presses a choice that leaves the dialog open; the second confirms it, so
    // the order matters.
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("aufbereiten_dialog", "aufbereiten_sw"));
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("aufbereiten_dialog", "aufbereiten_ok"));
    ASSERT_TRUE(meldungWird("1 Seite aufbereitet")) << meldung().toStdString();
    const QList<QuellSeitePtr> nachher = seiten();
    EXPECT_NE(nachher[0], vorher[0]);
    // Page 1 is the current page after opening. Pages 2 to 5 must keep their handles, including
    // the blank ones.
    EXPECT_EQ(nachher.mid(1), vorher.mid(1));
    EXPECT_EQ(schritte(), 1);
}

TEST_F(SeitenwerkzeugeTest, MehrereSeitenProBlattAlsKopie) {
    QTemporaryDir ordner;
    test::WaehlerAttrappe waehler;
    const QString pfad = ordner.filePath("Blatt.pdf");
    waehler.speichernAntworten = {pfad};
    ASSERT_NO_FATAL_FAILURE(zeigen(test::pdfMitSeiten({"Eins", "Zwei", "Drei"})));
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("pro_blatt"));
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("blatt_dialog", "blatt_ok"));
    ASSERT_TRUE(meldungWird("Gespeichert: " + pfad)) << meldung().toStdString();
    ASSERT_EQ(waehler.anfragen.size(), 1);
    // The suggestion is built from the document's name: "Scan.pdf" loses its ending and gains "_2
    // pro Blatt.pdf".
    EXPECT_EQ(waehler.anfragen[0].vorschlag, "Scan_2 pro Blatt.pdf");
    const QString info = test::dateiProgrammAusgabe("pdfinfo", {pfad});
    // Three pages at two per sheet need two sheets, the second half filled. The \b keeps a count
    // such as 20 from matching.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\b"))) << info.toStdString();
    // The sheets go into a separate file; the open document keeps its three pages and gets no undo
    // step.
    EXPECT_EQ(bearbeitung->seitenzahl(), 3);
    EXPECT_EQ(schritte(), 0);
}

TEST_F(SeitenwerkzeugeTest, MehrereSeitenProBlattEinesGeschuetztenDokuments) {
    // The sheets are set from unprotected bytes, as printing takes them,
    // and written with the document's protection: the copy asks for the
    // same password.
    QTemporaryDir ordner;
    test::WaehlerAttrappe waehler;
    const QString pfad = ordner.filePath("Blatt.pdf");
    waehler.speichernAntworten = {pfad};
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"Eins", "Zwei", "Drei"}), "oeffne1", "chef999");
    ASSERT_TRUE(geschuetzt);
    // Opened here rather than through zeigen, because the password has to be supplied by the
    // callback while loading.
    bearbeitung = test::warteAuf(dokument_laden::oeffnen(*geschuetzt, "Geschuetzt.pdf", [] {
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("oeffne1")));
    }));
    ASSERT_NO_FATAL_FAILURE(editorZeigen(std::nullopt));
    ASSERT_NO_FATAL_FAILURE(menueWaehlen("pro_blatt"));
    ASSERT_NO_FATAL_FAILURE(dialogAntworten("blatt_dialog", "blatt_ok"));
    // The job ends with a message either way: saved, or the error it met.
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt() && !meldung().isEmpty(); }));
    ASSERT_EQ(meldung(), "Gespeichert: " + pfad);
    // -upw passes the user password to pdfinfo, which could not read the page count of the
    // protected copy otherwise.
    const QString info = test::dateiProgrammAusgabe("pdfinfo", {"-upw", "oeffne1", pfad});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\b"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Encrypted:\\s+yes"))) << info.toStdString();
    // Being encrypted is not enough, as a file can be encrypted and still open freely. The missing
    // page count shows that this copy demands its password.
    EXPECT_FALSE(test::dateiProgrammAusgabe("pdfinfo", {pfad}).contains("Pages:")) << "opens without the password";
}
