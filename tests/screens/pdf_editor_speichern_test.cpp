// Saving from the editor and leaving it: the save key writes the edited
// document over its file, save as renames the tab, the questions before a
// save, a write that fails, changes made while the bytes are written, and
// the question before unsaved changes are dropped.

#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "data/signieren/signaturen_finden.h"
#include "data/formular/formular.h"
#include "data/signatur/cms.h"
#include "data/signatur/digitale_id.h"
#include "data/signatur/pkcs12.h"
#include "data/signieren/signatur_vorbereiten.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/signiert_bauen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "screens/editor/speichern.h"
#include "screens/pdf_editor.h"
#include "screens/editor/dienste.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velmor;

namespace {

// A file that cannot be opened reads as empty, the same as an empty file. The tests compare with
// non-empty bytes, so a missing file still fails them.
QByteArray lesen(const QString& pfad) {
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each field built here is required and newly created, and all share one rectangle, so a test
// varies nothing but name, kind and value. Names need not be unique: the test of required fields
// adds "Name" twice on purpose.
FormFeldZeiger feld(const QString& name, FeldTyp typ, const QString& wert) {
    return std::make_shared<const FormFeld>(FormFeld{.name = name,
                                                     .typ = typ,
                                                     .rechteck = {72, 600, 272, 620},
                                                     .wert = wert,
                                                     .pflicht = true,
                                                     .neuAngelegt = true});
}

// The cheapest change that makes a document unsaved. The text doubles as a label by which a test
// finds the note again in the file it wrote.
AnmerkungPtr notiz(const QString& text) {
    return Anmerkung::neu(
        {.art = AnmerkungsArt::text, .punkte = {{300, 700}}, .farbe = 0xFFFFC107, .text = text});
}

// Every test works on its own Bericht.pdf in a temporary folder. SetUp opens the document but
// shows no editor: a test calls editorStarten() itself, so it can first add fields, change the
// file's permissions or put another document in place.
class PdfEditorSpeichernTest : public test::EditorTest {
protected:
    // The bytes on disk and those the document is opened from are the same, so a later lesen(pfad)
    // == startBytes proves that no save touched the file.
    void SetUp() override {
        test::EditorTest::SetUp();
        pfad = ordner.filePath(QStringLiteral("Bericht.pdf"));
        startBytes = test::pdfMitSeiten({"Seite 1", "Seite 2"});
        // A fatal failure inside a helper returns from that helper alone; the macro makes it end
        // SetUp as well, before a document is opened on a file that was not written.
        ASSERT_NO_FATAL_FAILURE(test::dateiSchreiben(pfad, startBytes));
        oeffnen(startBytes, QStringLiteral("Bericht.pdf"), pfad);
    }

    // Shows the editor on startBytes. A test that opens another document must therefore set
    // startBytes before it calls this, or view and document would differ.
    void editorStarten() {
        // The two callbacks stand in for the workspace: one counts the reported changes, the other
        // keeps the latest set of actions. That set is optional, which is why tests check it
        // before they call one.
        editorZeigen(startBytes, {.groesse = {1000, 700}, .bereit = [this] { return !editor->beschaeftigt(); }},
                     {.geaendert = [this] { ++geaendert; },
                      .aktionenMelden = [this](std::optional<EditorAktionen> neu) { aktionen = std::move(neu); }});
    }

    // Tells whether the title carries the mark for unsaved changes. Pending events run first, so
    // that a change made just before has reached the title; the full title is read from a
    // property, not from the label's text.
    bool markiert() {
        test::ereignisseAbarbeiten();
        return test::element<QLabel>(editor.get(), "editor_titel")->property("volltitel").toString().endsWith(" *");
    }
    // A save service that waits for the test before it hands the bytes over.
    std::shared_ptr<QPromise<SpeicherErgebnis>> angehalteneSpeicherung() {
        // Shared between the test and the service's lambda, so the promise lives on even when the
        // caller drops the returned pointer.
        auto p = std::make_shared<QPromise<SpeicherErgebnis>>();
        // Stays in place for later saves until it is replaced. One promise serves one save: once
        // finished it takes no further result, so a test calls this helper again before each save
        // it wants to hold.
        pdfEditorDienste().speichern = [p, this](std::shared_ptr<PdfBearbeitung>) {
            // Counted when the editor asks for the bytes, before any result exists; a save stopped
            // by a question or refused as busy leaves the count alone.
            ++schreibvorgaenge;
            p->start();
            return p->future();
        };
        return p;
    }

    // Removes the folder with everything in it when the fixture is destroyed, so files written by
    // save as need no cleanup.
    QTemporaryDir ordner;
    QString pfad;
    // What the file held when the editor was shown, and the yardstick for "nothing was written".
    QByteArray startBytes;
    // Empty until the editor first reports its actions.
    std::optional<EditorAktionen> aktionen;
    int geaendert = 0;
    // Moves only in tests that replace the save service with a counting one; with the standard
    // service it stays 0 and says nothing.
    int schreibvorgaenge = 0;
};

// Goes the whole way from the reported save action to the file, then reads the file back with a
// fresh document, so that the result does not rest on the state of the edited one.
TEST_F(PdfEditorSpeichernTest, SpeichernTasteSchreibtDieAenderungUndLoeschtDieMarke) {
    editorStarten();
    // Page indexes count from 0: the note goes on page 2, and the checks below expect it there and
    // nothing on page 1.
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 1, notiz("Bitte prüfen"));
    ASSERT_TRUE(markiert());
    ASSERT_TRUE(aktionen && aktionen->speichern);
    aktionen->speichern();
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Gespeichert: Bericht.pdf"; })) << meldung().toStdString();
    EXPECT_FALSE(bearbeitung->ungespeichert());
    EXPECT_FALSE(markiert());
    // The temporary file beside the target must be gone after a successful save.
    EXPECT_FALSE(QFileInfo::exists(pfad + ".velmor-tmp"));

    const QByteArray datei = lesen(pfad);
    EXPECT_EQ(test::qpdfPruefen(datei).first, 0) << test::qpdfPruefen(datei).second.toStdString();
    // Opened from the bytes just read from disk, so what is checked is what was written.
    auto wieder = test::warteAuf(dokument_laden::oeffnen(datei, QStringLiteral("Bericht.pdf"), {}, pfad));
    ASSERT_EQ(wieder->seitenzahl(), 2);
    const SeitenEintrag& zwei = *wieder->eintraege()[1];
    QStringList texte;
    for (const AnmerkungPtr& a : zwei.anmerkungen)
        texte << a->text;
    EXPECT_TRUE(texte.contains("Bitte prüfen")) << texte.join('|').toStdString();
    // A note written to the wrong page, or to both, would show here.
    EXPECT_TRUE(wieder->eintraege()[0]->anmerkungen.isEmpty());
    wieder->dispose();
}

TEST_F(PdfEditorSpeichernTest, SpeichernUnterBenenntDenTabUmAbbruchAendertNichts) {
    editorStarten();
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, notiz("neu"));
    test::WaehlerAttrappe waehler;
    const QString neu = ordner.filePath("Neu.pdf");
    // The answers are used up in order: the first save as is cancelled, the second gets the new
    // path.
    waehler.speichernAntworten = {std::nullopt, neu};

    // Cancelled: name, path, mark and message stay.
    editor->speichern()._speichernUnter();
    // Both conditions are needed. The editor may not be busy yet when the wait begins, so the
    // recorded request shows that the dialog was reached, and the second condition that the job
    // has ended.
    ASSERT_TRUE(test::warteBis([&] { return waehler.anfragen.size() == 1 && !editor->beschaeftigt(); }));
    EXPECT_EQ(waehler.anfragen[0].vorschlag, "Bericht.pdf");
    EXPECT_EQ(bearbeitung->name(), "Bericht.pdf");
    EXPECT_EQ(bearbeitung->pfad(), pfad);
    EXPECT_TRUE(markiert());
    // Cancelling is neither a success nor an error, so no message appears.
    EXPECT_EQ(meldung(), "");

    // Adding the note may already have raised the counter, so only its growth from here on counts.
    const int vorher = geaendert;
    ASSERT_TRUE(aktionen && aktionen->speichernUnter);
    aktionen->speichernUnter();
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Gespeichert: Neu.pdf"; })) << meldung().toStdString();
    EXPECT_EQ(bearbeitung->name(), "Neu.pdf");
    EXPECT_EQ(bearbeitung->pfad(), neu);
    EXPECT_FALSE(markiert());
    EXPECT_GT(geaendert, vorher) << "the workspace hears of the new name";
    EXPECT_TRUE(test::element<QLabel>(editor.get(), "editor_titel")->property("volltitel").toString().contains("Neu"));
    EXPECT_EQ(test::qpdfPruefen(lesen(neu)).first, 0);
    // Save as writes the new path alone; the change made above must not reach the former file.
    EXPECT_EQ(lesen(pfad), startBytes) << "the old file is left as it was";
}

// Required fields: blank after trimming and "Off" count as empty, "off"
// does not; the list stops after eight names.
TEST_F(PdfEditorSpeichernTest, LeerePflichtfelderFragenErstTrotzdemSpeichertDann) {
    // The fields go in before the editor is shown. Of the four, three are empty and two of those
    // share the name "Name", so two names are expected.
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Name", FeldTyp::text, "   "));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Zustimmung", FeldTyp::kontrollkaestchen, "Off"));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 1, feld("Klein", FeldTyp::text, "off"));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 1, feld("Name", FeldTyp::text, ""));
    editorStarten();
    // "Name" is empty on page 1 (three blanks) and on page 2 (no text) but is listed once. "Klein"
    // holds "off" in lower case and counts as filled in.
    EXPECT_EQ(editor->speichern()._leerePflichtfelder(), (QStringList{"Name", "Zustimmung"}));
    // Wraps the standard service instead of replacing it: calls are counted and the file is still
    // really written.
    pdfEditorDienste().speichern = [this, echt = PdfEditorDienste::standard().speichern](auto b) {
        ++schreibvorgaenge;
        return echt(std::move(b));
    };

    editor->speichern()._speichern();
    QDialog* d = editorDialog("pflichtfelder_frage");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Pflichtfelder leer");
    EXPECT_EQ(test::element<QLabel>(d, "pflichtfelder_frage_text")->text(),
              "Diese Pflichtfelder sind noch nicht ausgefüllt: Name, Zustimmung");
    EXPECT_EQ(test::element<QPushButton>(d, "pflichtfelder_frage_abbrechen")->text(), "Zurück zum Formular");
    dialogKlicken(d, "pflichtfelder_frage_abbrechen");
    test::ereignisseAbarbeiten();
    // The question comes before the service is asked for bytes, so going back to the form leaves
    // the count at 0.
    EXPECT_EQ(schreibvorgaenge, 0);
    EXPECT_TRUE(bearbeitung->ungespeichert());

    editor->speichern()._speichern();
    dialogKlicken(editorDialog("pflichtfelder_frage"), "pflicht_trotzdem");
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Gespeichert: Bericht.pdf"; })) << meldung().toStdString();
    // One write after two attempts: the first ended at the question, and agreeing did not start
    // the save twice.
    EXPECT_EQ(schreibvorgaenge, 1);
    EXPECT_FALSE(bearbeitung->ungespeichert());

    // With "Name" and "Zustimmung" still empty this makes twelve names. Eight are shown, the two
    // old ones and F0 to F5; F6 to F9 are replaced by the "…" at the end.
    for (int i = 0; i < 10; ++i)
        formular_bearbeitung::feldHinzufuegen(*bearbeitung, 1, feld(QStringLiteral("F%1").arg(i), FeldTyp::text, ""));
    editor->speichern()._speichern();
    d = editorDialog("pflichtfelder_frage");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QLabel>(d, "pflichtfelder_frage_text")->text(),
              "Diese Pflichtfelder sind noch nicht ausgefüllt: Name, Zustimmung, F0, F1, F2, F3, F4, F5 …");
    d->reject();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(schreibvorgaenge, 1) << "dismissing is the cautious answer";

    // A name a file made a megabyte long shows its start: laid out whole it
    // kept the window busy for seconds.
    for (const SeitenFeld& f : formular_bearbeitung::alleFelder(*bearbeitung))
        formular_bearbeitung::feldWerteSetzen(*bearbeitung, {{f.feld->name, "x"}});
    // The name has 1,000,004 characters. The other fields have just been filled with "x", so it is
    // the one name left in the question.
    const QString lang = QStringLiteral("Lang") + QString(1'000'000, u'A');
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld(lang, FeldTyp::text, ""));
    editor->speichern()._speichern();
    d = editorDialog("pflichtfelder_frage");
    ASSERT_TRUE(d);
    const QString text = test::element<QLabel>(d, "pflichtfelder_frage_text")->text();
    // 79 characters and the ellipsis make 80: "Lang" and 75 times "A". Here the "…" stands for the
    // cut name, not for further names.
    EXPECT_EQ(text, "Diese Pflichtfelder sind noch nicht ausgefüllt: " + lang.left(79) + "…");
    d->reject();
    test::ereignisseAbarbeiten();
}

// Areas marked for redaction but not yet applied are easily taken for redacted ones, so a save
// asks first. Going on without redacting writes the file and leaves the marks as marks.
TEST_F(PdfEditorSpeichernTest, VorgemerkteSchwaerzungenFragenOhneSchwaerzenSpeichertSie) {
    editorStarten();
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *bearbeitung, 0, Anmerkung::neu({.art = AnmerkungsArt::schwaerzung, .punkte = {{60, 600}, {200, 650}}}));
    EXPECT_EQ(editor->speichern()._vorgemerkteSchwaerzungen(), 1);
    editor->speichern()._speichern();
    QDialog* d = editorDialog("schwaerzungen_frage");
    ASSERT_TRUE(d);
    // One area takes the singular form of the sentence.
    EXPECT_TRUE(test::element<QLabel>(d, "schwaerzungen_frage_text")->text().startsWith("1 Bereich ist"));
    dialogKlicken(d, "ohne_schwaerzen");
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Gespeichert: Bericht.pdf"; })) << meldung().toStdString();
    EXPECT_EQ(editor->speichern()._vorgemerkteSchwaerzungen(), 1) << "the marks stay marked";
}

// A path that names a folder cannot be written: the error is shown, the
// folder and the mark stay.
TEST_F(PdfEditorSpeichernTest, FehlgeschlagenesSchreibenMeldetUndBehaeltDieMarke) {
    const QString ordnerPfad = ordner.filePath("Ordner.pdf");
    // The inner folder makes the target a non-empty one and later shows that its content survived
    // the failed save.
    ASSERT_TRUE(QDir().mkpath(ordnerPfad + "/inhalt"));
    // Points the document at the folder before the editor is shown, so the plain save key runs
    // into it without a file dialog.
    bearbeitung->dateiSetzen("Ordner.pdf", ordnerPfad);
    editorStarten();
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, notiz("x"));
    editor->speichern()._speichern();
    ASSERT_TRUE(test::warteBis([&] { return meldung().startsWith("Fehler: "); })) << meldung().toStdString();
    // A save that cleared its target before writing would fail here: the old content must survive
    // when the new cannot be put in place.
    EXPECT_TRUE(QFileInfo(ordnerPfad).isDir());
    EXPECT_TRUE(QFileInfo::exists(ordnerPfad + "/inhalt"));
    // A failed write must not count as saved, or the user could close the tab without being asked
    // and lose the change.
    EXPECT_TRUE(bearbeitung->ungespeichert());
    EXPECT_TRUE(markiert());
}

// A file the user may not write (mode 0444 in a folder the user owns) is
// never replaced by the save key: the rename would pass over the file's own
// permission. The question names it and leads to save as.
TEST_F(PdfEditorSpeichernTest, SchreibgeschuetzteDateiWirdNichtUeberschriebenSondernSpeichernUnterAngeboten) {
    // Takes away the owner's right to write while the folder stays writable, so a replacement by
    // rename would still be possible.
    ASSERT_TRUE(QFile::setPermissions(pfad, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    editorStarten();
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, notiz("x"));
    test::WaehlerAttrappe waehler;
    const QString neu = ordner.filePath("Kopie.pdf");
    // One answer is enough: the first round ends at the question and must not open the file
    // dialog.
    waehler.speichernAntworten = {neu};

    // First round: back out. Second round: go on to save as. The question has to appear both
    // times, since refusing it once decides nothing for the next save.
    for (const char* knopf : {"schreibschutz_frage_abbrechen", "schreibschutz_speichern_unter"}) {
        SCOPED_TRACE(knopf);
        editor->speichern()._speichern();
        QDialog* d = editorDialog("schreibschutz_frage");
        ASSERT_TRUE(d);
        EXPECT_EQ(test::element<QLabel>(d, "schreibschutz_frage_text")->text(),
                  "„Bericht.pdf“ ist schreibgeschützt und wird nicht überschrieben. Unter einem anderen Namen "
                  "speichern?");
        dialogKlicken(d, knopf);
        test::ereignisseAbarbeiten();
        // Checked after each button, as neither answer may lead to the protected file being
        // written.
        EXPECT_EQ(lesen(pfad), startBytes);
    }
    // Exactly one request over both rounds shows that cancelling opened no file dialog. Save as
    // runs on after the click, so its end is awaited.
    ASSERT_TRUE(test::warteBis([&] { return waehler.anfragen.size() == 1 && !editor->beschaeftigt(); }));
    EXPECT_EQ(waehler.anfragen[0].titel, "PDF speichern");
    EXPECT_EQ(bearbeitung->pfad(), neu);
    EXPECT_EQ(lesen(pfad), startBytes);
    // Nothing but the copy was written beside it.
    EXPECT_EQ(QDir(ordner.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Bericht.pdf", "Kopie.pdf"}));
}

// A change made while the bytes are written is not in the file, and a kind
// of content a pass had to leave out is not either: both keep " *".
TEST_F(PdfEditorSpeichernTest, AenderungWaehrendDesSchreibensBleibtUngespeichert) {
    editorStarten();
    // One row per way a save can leave something unwritten: a change made between its start and
    // the handing over of the bytes, or a kind of content the result names as left out.
    struct Fall {
        const char* name;
        std::function<void()> waehrenddessen;
        QStringList uebersprungen;
        QString erwartet;
    };
    // Annotations, bookmarks and metadata are changed through different functions, and each has to
    // be noticed. Setting an empty list of bookmarks counts as a change too. The last row changes
    // nothing and relies on the left-out kind alone.
    const QList<Fall> faelle{
        {"Zeichnen", [&] { anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, notiz("spät")); }, {},
         "Gespeichert: Bericht.pdf"},
        {"Lesezeichen", [&] { lesezeichen_bearbeitung::lesezeichenSetzen(*bearbeitung, {}); }, {},
         "Gespeichert: Bericht.pdf"},
        {"Metadaten", [&] { struktur_bearbeitung::metadatenSetzen(*bearbeitung, {{"Title", "Neu"}}); }, {},
         "Gespeichert: Bericht.pdf"},
        {"Ausgelassen", [] {}, {"Lesezeichen"}, "Gespeichert ohne Lesezeichen: Bericht.pdf"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Gives each round something to save that was there before the save began.
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 1, notiz(f.name));
        auto p = angehalteneSpeicherung();
        editor->speichern()._speichern();
        // The change must fall inside the running save; made earlier, it would belong to what is
        // being saved and prove nothing.
        ASSERT_TRUE(test::warteBis([&] { return editor->beschaeftigt(); }));
        f.waehrenddessen();
        // The held service hands over the starting bytes in every round. What the file holds does
        // not matter here, just what the editor concludes about the document.
        p->addResult(SpeicherErgebnis{startBytes, f.uebersprungen});
        p->finish();
        ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
        EXPECT_EQ(meldung(), f.erwartet);
        EXPECT_TRUE(bearbeitung->ungespeichert());
        EXPECT_TRUE(markiert());
    }
    // Without a change meanwhile the same save marks it saved.
    auto p = angehalteneSpeicherung();
    // The counterpart to the rows above: with the same held service and no change the document
    // ends up saved, so the mark stayed there because of the changes and not because of the delay.
    editor->speichern()._speichern();
    ASSERT_TRUE(test::warteBis([&] { return editor->beschaeftigt(); }));
    p->addResult(SpeicherErgebnis{startBytes, {}});
    p->finish();
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    EXPECT_FALSE(bearbeitung->ungespeichert());
}

// Characters no font has are left out of text that was written: the save
// names them, and the file holds all that a save can write, so the mark
// goes; a kind of content left out keeps it.
TEST_F(PdfEditorSpeichernTest, OhneZeichenGespeichertLoeschtDieMarke) {
    editorStarten();
    // Each row holds what the service reports and what must follow from it: the message and
    // whether the document still counts as unsaved.
    const struct {
        const char* name;
        QStringList uebersprungen, ohneZeichen;
        const char* erwartet;
        bool ungespeichert;
    } faelle[] = {
        {"Zeichen", {}, {"Zeichen U+10000 auf Seite 1 (Schrift Helvetica)"},
         "Gespeichert ohne Zeichen U+10000 auf Seite 1 (Schrift Helvetica): Bericht.pdf", false},
        {"beides", {"Textänderung auf Seite 2"}, {"Zeichen U+10000 auf Seite 1 (Schrift Helvetica)"},
         "Gespeichert ohne Textänderung auf Seite 2, Zeichen U+10000 auf Seite 1 (Schrift Helvetica): Bericht.pdf",
         true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 1, notiz(f.name));
        // Without the mark being there first, its absence after the save would prove nothing.
        ASSERT_TRUE(markiert());
        auto p = angehalteneSpeicherung();
        editor->speichern()._speichern();
        ASSERT_TRUE(test::warteBis([&] { return editor->beschaeftigt(); }));
        SpeicherErgebnis e{startBytes, f.uebersprungen};
        // Set on its own after the bytes and the left-out kinds, because the two lists are treated
        // differently: the message names both, kinds first, but only left-out kinds keep the
        // document unsaved.
        e.ohneZeichen = f.ohneZeichen;
        p->addResult(e);
        p->finish();
        ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
        // In the second row both lists are joined by a comma into one sentence: the text change on
        // page 2, then the character on page 1.
        EXPECT_EQ(meldung(), QString::fromUtf8(f.erwartet));
        EXPECT_EQ(bearbeitung->ungespeichert(), f.ungespeichert);
        EXPECT_EQ(markiert(), f.ungespeichert);
    }
}

// A file with many annotations, saved while those after its first page are
// still to be read: the save waits for them and writes every page's, and the
// tab is saved afterwards.
TEST_F(PdfEditorSpeichernTest, SpeichernVorDemEndeDesAnmerkungsLesensWartetUndLoeschtDieMarke) {
    startBytes = test::vieleAnmerkungen(3, 500);
    ASSERT_NO_FATAL_FAILURE(test::dateiSchreiben(pfad, startBytes));
    // Takes the place of the document SetUp opened. Opened for showing, it still has annotations
    // to read, which the assertion on anmerkungenAusstehend() below confirms.
    bearbeitung = test::warteAuf(dokument_laden::oeffnenZumZeigen(startBytes, QStringLiteral("Bericht.pdf"), {}, pfad));
    // The number of foreign annotations for each page, in page order, so that a loss on one page
    // cannot be hidden by another.
    const auto fremde = [](const PdfBearbeitung& b) {
        QList<qsizetype> je;
        for (const SeitenEintragPtr& e : b.eintraege())
            je << e->fremde.size();
        return je;
    };
    // The same bytes opened in full give the numbers to compare with, so the test does not depend
    // on how the sample file was built.
    const auto ganz = test::warteAuf(dokument_laden::oeffnen(startBytes, QStringLiteral("ganz.pdf")));
    const QList<qsizetype> alle = fremde(*ganz);
    test::warteAuf(ganz->dispose());
    // Without a view nothing starts the read before the save does.
    editorZeigen(std::nullopt, {.groesse = {1000, 700}, .bereit = [this] { return !editor->beschaeftigt(); }},
                 {.aktionenMelden = [this](std::optional<EditorAktionen> neu) { aktionen = std::move(neu); }});
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, notiz("Bitte prüfen"));
    ASSERT_TRUE(markiert());
    // The precondition of the whole test: had the reading ended by now, the save would have
    // nothing to wait for.
    ASSERT_TRUE(bearbeitung->anmerkungenAusstehend());
    ASSERT_TRUE(aktionen && aktionen->speichern);
    aktionen->speichern();
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Gespeichert: Bericht.pdf"; })) << meldung().toStdString();
    EXPECT_FALSE(bearbeitung->anmerkungenAusstehend());
    EXPECT_FALSE(bearbeitung->ungespeichert());
    EXPECT_FALSE(markiert());

    const QByteArray datei = lesen(pfad);
    EXPECT_EQ(test::qpdfPruefen(datei).first, 0) << test::qpdfPruefen(datei).second.toStdString();
    auto wieder = test::warteAuf(dokument_laden::oeffnen(datei, QStringLiteral("Bericht.pdf"), {}, pfad));
    // Had the save gone ahead with the pages read so far, the later pages would come back with
    // fewer annotations.
    EXPECT_EQ(fremde(*wieder), alle);
    // The own note is kept apart from the foreign ones, so it does not disturb the comparison
    // above.
    ASSERT_EQ(wieder->eintraege()[0]->anmerkungen.size(), 1);
    EXPECT_EQ(wieder->eintraege()[0]->anmerkungen[0]->text, "Bitte prüfen");
    test::warteAuf(wieder->dispose());
}

TEST_F(PdfEditorSpeichernTest, SpeichernWaehrendEinAuftragLaeuftSagtEsUndSchreibtNichts) {
    editorStarten();
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, notiz("x"));
    // The promise is not needed, as no save may get this far. The service is replaced so that a
    // call would be counted.
    angehalteneSpeicherung();
    QPromise<void> auftrag;
    auftrag.start();
    // Keeps the editor busy until the promise is finished, standing in for any long job.
    QFuture<bool> lauf = editor->_ausfuehren([&] { return auftrag.future(); });
    // Save and save as are two ways in, and both must refuse while the job runs.
    for (auto speichern : {&EditorSpeichern::_speichern, &EditorSpeichern::_speichernUnter}) {
        (editor->speichern().*speichern)();
        test::ereignisseAbarbeiten();
    }
    EXPECT_EQ(meldung(), "Ein Vorgang läuft noch, es wurde nichts gespeichert");
    EXPECT_EQ(schreibvorgaenge, 0);
    // Ends the job before the promise goes out of scope and lets the editor come to rest.
    auftrag.finish();
    ASSERT_TRUE(test::warteBis([&] { return lauf.isFinished(); }));
    EXPECT_TRUE(bearbeitung->ungespeichert());
}

TEST_F(PdfEditorSpeichernTest, VerlassenFragtNurBeiUngespeichertenAenderungen) {
    editorStarten();
    QFuture<bool> sofort = editor->speichern()._verlassenErlaubt();
    // With nothing unsaved the answer is there at once, without a dialog or a turn of the event
    // loop.
    ASSERT_TRUE(sofort.isFinished());
    EXPECT_TRUE(sofort.result());

    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, notiz("x"));
    // Each button with the answer it must give: cancelling keeps the editor open, discarding lets
    // the user leave.
    for (auto [knopf, erwartet] : {std::pair{"verlassen_frage_abbrechen", false}, {"verwerfen", true}}) {
        QFuture<bool> antwort = editor->speichern()._verlassenErlaubt();
        QDialog* d = editorDialog("verlassen_frage");
        ASSERT_TRUE(d);
        EXPECT_EQ(test::element<QLabel>(d, "verlassen_frage_text")->text(),
                  "Das PDF wurde geändert und noch nicht gespeichert.");
        dialogKlicken(d, knopf);
        ASSERT_TRUE(test::warteBis([&] { return antwort.isFinished(); }));
        EXPECT_EQ(antwort.result(), erwartet) << knopf;
        // Lets the answered dialog finish closing before the next round looks for one of the same
        // name.
        test::ereignisseAbarbeiten();
    }

    // After a refused leave, "Verwerfen" forgets the changes and writes nothing.
    editor->speichern()._verlassenAbgelehnt();
    dialogKlicken(editorDialog("verlassen_frage"), "verwerfen");
    ASSERT_TRUE(test::warteBis([&] { return !bearbeitung->ungespeichert(); }));
    EXPECT_EQ(lesen(pfad), startBytes);
}

}  // namespace

// A signed file whose pages must be written anew: the user is told which
// signatures break before anything is written; "Abbrechen" leaves the file.
TEST_F(PdfEditorSpeichernTest, SignaturenWerdenVorDemNeuschreibenGenanntUndAbbrechenLaesstDieDatei) {
    // The document opened in SetUp is given up first, because another one takes its place under
    // the same path.
    test::warteAuf(bearbeitung->dispose());
    // Object 5 is the signature and object 6 its field, whose /V makes it a signed one. The
    // signature itself is a dummy with a single zero byte, enough for a test about names and
    // questions, not about validity.
    const QByteArray signiert = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [6 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 30] "
        "/Contents <00> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Unterschrift1) /V 5 0 R /Rect [72 72 272 122] /P 3 0 R "
        "/F 4 >>",
    });
    ASSERT_NO_FATAL_FAILURE(test::dateiSchreiben(pfad, signiert));
    oeffnen(signiert, QStringLiteral("Bericht.pdf"), pfad);
    // Must come before editorStarten(), which shows these bytes.
    startBytes = signiert;
    editorStarten();
    // Annotations alone are appended: no question.
    EXPECT_TRUE(dokument_speichern::speichernHaengtAn(*bearbeitung));
    QList<SeitenEintragPtr> liste = bearbeitung->eintraege();
    // Removes page 2, which carries no signature. The field on page 1 stays, yet appending is no
    // longer possible and the file has to be written anew.
    liste.removeAt(1);
    bearbeitung->seitenSetzen(liste);
    EXPECT_FALSE(dokument_speichern::speichernHaengtAn(*bearbeitung));

    editor->speichern()._speichern();
    QDialog* d = editorDialog("signaturen_frage");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QLabel>(d, "signaturen_frage_text")->text().contains("Unterschrift1"));
    dialogKlicken(d, "signaturen_frage_abbrechen");
    test::ereignisseAbarbeiten();
    EXPECT_EQ(lesen(pfad), signiert);
    // A declined question leaves the page removed and the document unsaved, so the next save asks
    // again.
    EXPECT_TRUE(bearbeitung->ungespeichert());

    editor->speichern()._speichern();
    d = editorDialog("signaturen_frage");
    ASSERT_TRUE(d);
    dialogKlicken(d, "signaturen_brechen");
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Gespeichert: Bericht.pdf"; })) << meldung().toStdString();
    EXPECT_NE(lesen(pfad), signiert);
}

// A protected signed file saved without a change is written as it was
// opened, its signatures untouched: the save neither asks whether to break
// them nor changes a byte.
TEST_F(PdfEditorSpeichernTest, GeschuetztUndSigniertOhneAenderungFragtNicht) {
    test::warteAuf(bearbeitung->dispose());
    // An empty user password lets the file open without asking, while the owner password and the
    // ban on changes make it a protected one.
    const auto signiert = test::verschluesselt(test::seiteMitUnterschriftsfeld(), "", "eigner", {"--modify=none"});
    ASSERT_TRUE(signiert);
    ASSERT_NO_FATAL_FAILURE(test::dateiSchreiben(pfad, *signiert));
    oeffnen(*signiert, QStringLiteral("Bericht.pdf"), pfad);
    startBytes = *signiert;
    editorStarten();
    ASSERT_TRUE(bearbeitung->daten().schutz);
    // Shows that the signature is known to the save; otherwise the missing question would prove
    // nothing.
    ASSERT_EQ(dokument_speichern::signaturNamen(*bearbeitung), QStringList{"Unterschrift1"});

    // Clears any earlier message, so that the wait below ends on one from this save.
    editor->_meldung(QString());
    editor->speichern()._speichern();
    // Waits for either outcome: a question that should not come ends the wait at once and is
    // reported by the next line, instead of running into the time limit.
    ASSERT_TRUE(test::warteBis([&] { return !meldung().isEmpty() || editor->findChild<QDialog*>("signaturen_frage"); }));
    EXPECT_FALSE(editor->findChild<QDialog*>("signaturen_frage"));
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    EXPECT_EQ(lesen(pfad), *signiert);
}

// A document certified for filling in and signing: a field filled in is
// saved without a word; a rectangle drawn goes beyond what the certification
// allows, and the user is asked before it is written. "Abbrechen" leaves
// the file as it was.
TEST_F(PdfEditorSpeichernTest, ZertifizierungFragtVorVerbotenenAenderungen) {
    test::warteAuf(bearbeitung->dispose());
    const QByteArray inhalt = "BT /F1 24 Tf 72 700 Td (Vertrag) Tj ET";
    // One page with a text field that is empty and not required, so filling it in is a permitted
    // change and no question about required fields gets in the way.
    const QByteArray formular = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 6 0 R "
        ">> >> /Annots [5 0 R] >>",
        "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V () /Rect [72 600 300 630] /P 3 0 R /F 4 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
    signatur::SignaturAngaben angaben;
    angaben.name = "Erika Mustermann";
    angaben.zertifizieren = true;
    // Preparing leaves room for the signature, the prepared bytes are signed, and the result is
    // put into that room. The order matters, since the signature covers the rest of the file.
    const signatur::SignaturVorbereitung v = signatur::signaturVorbereiten(formular, angaben);
    const Pfx pfx = Pfx::lesen(
        digitale_id::_erstellen("Erika Mustermann", "Velmor", "", "pw", QDateTime::currentDateTimeUtc()), "pw");
    const QByteArray zertifiziert = v.einsetzen(cms::cmsSignieren(v.zuSignieren(), pfx, true));
    ASSERT_NO_FATAL_FAILURE(test::dateiSchreiben(pfad, zertifiziert));
    oeffnen(zertifiziert, QStringLiteral("Bericht.pdf"), pfad);
    startBytes = zertifiziert;
    editorStarten();
    ASSERT_TRUE(dokument_speichern::speichernHaengtAn(*bearbeitung));

    formular_bearbeitung::feldWerteSetzen(*bearbeitung, {{"Name", QStringLiteral("Max Muster")}});
    editor->speichern()._speichern();
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Gespeichert: Bericht.pdf"; })) << meldung().toStdString();
    // The job ends one event after its message: a save started before that
    // is refused as "Ein Vorgang läuft noch".
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    // Saved without a question.
    EXPECT_FALSE(editor->findChild<QDialog*>(QStringLiteral("zertifizierung_frage")));
    const QByteArray ausgefuellt = lesen(pfad);
    // The certified bytes must stay as they are at the start of the file, with the filled-in value
    // appended after them; changing any of them would break the signature.
    ASSERT_TRUE(ausgefuellt.startsWith(zertifiziert));
    EXPECT_FALSE(signatur::zertifizierungGebrochen(ausgefuellt, zertifiziert));

    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *bearbeitung, 0,
        Anmerkung::neu({.art = AnmerkungsArt::rechteck, .punkte = {{300, 400}, {450, 440}}, .farbe = 0xFF2E7D32,
                        .breite = 2}));
    editor->speichern()._speichern();
    QDialog* d = editorDialog("zertifizierung_frage");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QLabel>(d, "zertifizierung_frage_text")->text(),
              "Das Dokument ist zertifiziert und erlaubt danach nur Formulare ausfüllen und signieren. Diese "
              "Änderungen gehen darüber hinaus, die Zertifizierung gilt dann nicht mehr. Trotzdem speichern?");
    dialogKlicken(d, "zertifizierung_frage_abbrechen");
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    // Compared with the state after the first save, not with the certified original: the filled-in
    // field stays, the rectangle is not written.
    EXPECT_EQ(lesen(pfad), ausgefuellt);
    EXPECT_TRUE(bearbeitung->ungespeichert());

    editor->speichern()._speichern();
    d = editorDialog("zertifizierung_frage");
    ASSERT_TRUE(d);
    dialogKlicken(d, "zertifizierung_brechen");
    // The first save already showed the message this one would end with, so the document's own
    // state is the surer sign that this save is done.
    ASSERT_TRUE(test::warteBis([&] { return !bearbeitung->ungespeichert(); }));
    const QByteArray gezeichnet = lesen(pfad);
    // Even with the user's consent the update is appended; what breaks the certification is the
    // kind of change, not a rewriting of the signed bytes.
    EXPECT_TRUE(gezeichnet.startsWith(zertifiziert));
    // The result names the level of the broken certification. Level 2 is the one that allows
    // filling in forms and signing, as the question said.
    EXPECT_EQ(signatur::zertifizierungGebrochen(gezeichnet, zertifiziert), 2);
}

// A file whose page tree counts more pages than it holds: the save names
// the missing pages and why, and on agreeing writes the pages it can read.
TEST_F(PdfEditorSpeichernTest, FehlendeSeitenWerdenGenanntUndAufWunschWeggelassen) {
    test::warteAuf(bearbeitung->dispose());
    // The tree announces three pages with /Count but lists one, so pages 2 and 3 exist in number
    // alone.
    const QByteArray luecke = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
    });
    ASSERT_NO_FATAL_FAILURE(test::dateiSchreiben(pfad, luecke));
    oeffnen(luecke, QStringLiteral("Bericht.pdf"), pfad);
    startBytes = luecke;
    editorStarten();
    ASSERT_EQ(bearbeitung->seitenzahl(), 3);
    QList<SeitenEintragPtr> liste = bearbeitung->eintraege();
    // Moves the one readable page from first to second place. The unreadable ones are then pages 1
    // and 3, so the question has to count in the present order; in the file they are 2 and 3.
    liste.move(0, 1);
    bearbeitung->seitenSetzen(liste);

    editor->speichern()._speichern();
    QDialog* d = editorDialog("unlesbare_seiten_frage");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QLabel>(d, "unlesbare_seiten_frage_text")->text(),
              "Die Seiten 1, 3 lassen sich nicht lesen („Bericht.pdf“ zählt 3 Seiten, enthält aber nur 1) und "
              "können nicht gespeichert werden. Ohne sie speichern?");
    dialogKlicken(d, "unlesbare_seiten_frage_abbrechen");
    test::ereignisseAbarbeiten();
    EXPECT_EQ(lesen(pfad), luecke);
    // Declining must not drop the unreadable pages from the document either.
    EXPECT_EQ(bearbeitung->seitenzahl(), 3);

    editor->speichern()._speichern();
    d = editorDialog("unlesbare_seiten_frage");
    ASSERT_TRUE(d);
    dialogKlicken(d, "unlesbare_seiten_weglassen");
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Gespeichert: Bericht.pdf"; })) << meldung().toStdString();
    // Agreeing removes the two pages from the open document too, so the editor and the written
    // file agree on one page.
    EXPECT_EQ(bearbeitung->seitenzahl(), 1);
    EXPECT_EQ(test::seitenTexte(lesen(pfad)).size(), 1);
}
