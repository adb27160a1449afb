// The editor's form commands: recognition (with a stand-in recogniser) and
// taking it back, XFDF export and import, mail, CSV copies, tab order and
// the order of calculations, driven through the main menu's actions.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/formular/formular_austausch.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/mail_senden.h"
#include "screens/editor/menue.h"
#include "screens/pdf_editor.h"
#include "screens/editor/dienste.h"
#include "screens/editor/formular.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

// Builds an immutable text-style field for tests: a box 200 wide and 20 high whose lower edge is
// at y, so y = 700 gives 700 to 720. Tests that put several fields on one page pass other y values
// to keep the boxes apart. The pointee is const, so a later change to a field has to arrive as a
// new object, and tests look fields up again after an edit instead of keeping the pointer.
FormFeldZeiger feld(const QString& name, FeldTyp typ = FeldTyp::text, const QString& wert = {},
                    double y = 700) {
    return std::make_shared<const FormFeld>(
        FormFeld{.name = name, .typ = typ, .rechteck = {72, y, 272, y + 20}, .wert = wert, .neuAngelegt = true});
}

class PdfEditorFormularTest : public test::EditorTest {
protected:
    // The upper-case extension is deliberate input: later tests expect Rechnung.xfdf,
    // Rechnung_1.pdf and the subject "Formulardaten: Rechnung" from it, while the XFDF itself must
    // keep "Rechnung.PDF" as written.
    void SetUp() override {
        test::EditorTest::SetUp();
        startBytes = test::pdfMitSeiten({"Seite 1", "Seite 2"});
        oeffnen(startBytes, QStringLiteral("Rechnung.PDF"));
    }

    // Returns once the editor is no longer busy. The callbacks are empty because these tests read
    // the outcome from the document and the message, not from notifications to the surrounding
    // window.
    void editorStarten() {
        editorZeigen(startBytes, {.groesse = {1000, 700}, .bereit = [this] { return !editor->beschaeftigt(); }},
                     {.geaendert = [] {}, .aktionenMelden = [](std::optional<EditorAktionen>) {}});
    }
    // Waits instead of comparing once, since commands finish through futures and their message can
    // appear after the call has returned.
    bool meldungIst(const QString& text) { return test::warteBis([&] { return sichtbareMeldung() == text; }); }
    // Runs the main menu's command with this id.
    void befehl(const QString& id) {
        // The first command with the id runs and ends the search. An unknown id is a non-fatal
        // failure, so the test goes on and its later expectations report as well.
        for (const Befehl& b : editor->menue().befehle())
            if (b.id == id)
                return b.aktion();
        ADD_FAILURE() << "no command " << id.toStdString();
    }
    // Imports the values through the command as an XFDF file.
    void xfdfImport(test::WaehlerAttrappe& waehler, const QTemporaryDir& ordner, const FeldWertListe& werte) {
        // The file has to be closed before the command runs, so that the written text is on disk
        // when it is read. The chooser's answer is likewise queued beforehand, because the command
        // asks for it while running.
        QFile xfdf(ordner.filePath("ein.xfdf"));
        EXPECT_TRUE(xfdf.open(QIODevice::WriteOnly));
        xfdf.write(formular::xfdfSchreiben(werte, "a.pdf").toUtf8());
        xfdf.close();
        waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(xfdf.fileName())};
        befehl("formular_importieren");
    }
    // Fills copies from a CSV text through the command, answering the file
    // and the folder; the folder the copies went to.
    QString csvKopien(test::WaehlerAttrappe& waehler, const QTemporaryDir& ordner, const QByteArray& inhalt) {
        // Opening with WriteOnly alone truncates, so a second call in the same folder replaces the
        // earlier CSV. Two answers are queued, the CSV for the open dialog and the existing folder
        // "aus" for the folder dialog. The function returns right after starting the command;
        // callers wait for the message before they look at the copies.
        QFile csv(ordner.filePath("daten.csv"));
        EXPECT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write(inhalt);
        csv.close();
        waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(csv.fileName())};
        const QString ausgabe = ordner.filePath("aus");
        QDir().mkpath(ausgabe);
        waehler.ordnerAntworten << ausgabe;
        befehl("formular_csv");
        return ausgabe;
    }
    // A recogniser that finds the given fields on the page indices.
    void erkenner(QMap<int, QList<FormFeldZeiger>> funde) {
        // The finds are copied into the function, but the counter and the flag are read from the
        // test object at call time, so a test can switch zweiteZuUmfangreich on after installing
        // it. A page without an entry yields an empty list. The page argument is an index, so
        // seite == 1 is the second page.
        pdfEditorDienste().formularErkennen = [funde, this](std::shared_ptr<PdfBearbeitung>, int seite) {
            ++erkannteSeiten;
            return QtFuture::makeReadyFuture(ErkannteFelder{funde.value(seite), seite == 1 && zweiteZuUmfangreich});
        };
    }

    QByteArray startBytes;
    int erkannteSeiten = 0;
    bool zweiteZuUmfangreich = false;
};

}  // namespace

TEST_F(PdfEditorFormularTest, ErkennenBenenntFreiUndOhneErkennerHinweis) {
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Kunde"));
    editorStarten();
    // An empty function stands for a system without a recogniser; the command must then answer
    // with a message.
    pdfEditorDienste().formularErkennen = {};
    befehl("formular_erkennen");
    EXPECT_TRUE(meldungIst("„Formular erkennen“ ist noch nicht verfügbar"));

    // Both finds carry the name of the field already on the first page, so the names have to be
    // made unique against the document and against each other.
    erkenner({{0, {feld("Kunde", FeldTyp::text, {}, 500)}}, {1, {feld("Kunde", FeldTyp::text, {}, 400)}}});
    const auto gefunden = test::warteAuf(editor->formular()._felderSuchen());
    // "Kunde" is taken, so the first find becomes "Kunde 1". The numbering carries on across
    // pages, which makes the find on the second page "Kunde 2" and not another "Kunde 1".
    EXPECT_EQ(gefunden.felder.value(0).value(0)->name, "Kunde 1");
    EXPECT_EQ(gefunden.felder.value(1).value(0)->name, "Kunde 2");
    EXPECT_TRUE(gefunden.zuUmfangreich.isEmpty());
    // The argument limits how many pages are searched: with 1 only page index 0 is looked at, and
    // the result has a single entry.
    EXPECT_EQ(test::warteAuf(editor->formular()._felderSuchen(1)).felder.size(), 1) << "only the first page";

    // Taken after the two direct searches, so that only the command's own step is counted.
    const qsizetype schritte = bearbeitung->rueckgaengigStapel().size();
    befehl("formular_erkennen");
    ASSERT_TRUE(meldungIst("2 Felder erkannt. Antippen zum Ausfüllen; mit einem Feldwerkzeug antippen zum "
                           "Umbenennen oder Löschen."));
    // One field from the start plus two recognised ones. The direct searches above only returned
    // their finds; had they added them, there would be more than three.
    EXPECT_EQ(formular_bearbeitung::alleFelder(*bearbeitung).size(), 3);
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1) << "one undo step";
    // Recognising switches to the form mode, so the new fields can be filled in straight away.
    EXPECT_EQ(editor->steuerung().modus, Modus::formular);

    // A page that held too much for the recognition is named in the message.
    zweiteZuUmfangreich = true;
    befehl("formular_erkennen");
    ASSERT_TRUE(meldungIst("2 Felder erkannt. Antippen zum Ausfüllen; mit einem Feldwerkzeug antippen zum "
                           "Umbenennen oder Löschen. Seiten mit zu vielen Linien oder Zeichen wurden nicht "
                           "ausgewertet: 2"));
}

TEST_F(PdfEditorFormularTest, AutomatischeErkennungUndIhrRueckgaengig) {
    // Set before the editor starts, because the automatic recognition reads it on opening.
    Einstellungen::instanz().formularErkennenBeimOeffnen = true;
    // Two check boxes are enough for the automatic recognition to add the fields; the test after
    // this one shows a mix that is not.
    erkenner({{0, {feld("Ja", FeldTyp::kontrollkaestchen, "Off"), feld("Nein", FeldTyp::kontrollkaestchen, "Off", 650)}}});
    editorStarten();
    ASSERT_TRUE(test::warteBis([&] { return formular_bearbeitung::alleFelder(*bearbeitung).size() == 2; }));
    EXPECT_FALSE(bearbeitung->ungespeichert()) << "recognised fields leave the tab unmarked";
    EXPECT_TRUE(editor->formular().formularAutomatischVersucht());
    EXPECT_EQ(sichtbareMeldung(), "Formular erkannt: 2 Felder sind jetzt ausfüllbar.");
    // The button belongs to the message, which is searched for from the window and not from the
    // editor.
    auto* rueckgaengig = editor->window()->findChild<QToolButton*>("meldung_aktion");
    ASSERT_TRUE(rueckgaengig);
    EXPECT_EQ(rueckgaengig->text(), "Rückgängig");

    // The user fills a field and saves; the undo of the recognition must
    // not take the user's change back nor mark the document saved.
    const FormFeldZeiger ja = formular_bearbeitung::alleFelder(*bearbeitung).first().feld;
    // This change lies on top of the recognition, so undoing the latest step would now hit the
    // user's value.
    formular_bearbeitung::feldWerteSetzen(*bearbeitung, {{"Ja", QStringLiteral("Ja")}});
    // Marks the state as saved without writing a file. The document then counts as saved although
    // it differs from what the recognition left, so the undo button cannot go by the saved mark
    // alone.
    bearbeitung->alsGespeichertMerken();
    rueckgaengig->click();
    // Lets queued work run first; otherwise the checks below could pass merely because the undo
    // had not happened yet.
    test::ereignisseAbarbeiten();
    EXPECT_EQ(formular_bearbeitung::alleFelder(*bearbeitung).size(), 2);
    EXPECT_EQ(formular_bearbeitung::alleFelder(*bearbeitung).first().feld->wert, "Ja") << "the user's value stays";

    // Unchanged since the recognition: the fields go, the tab stays clean.
    editor.reset();
    test::ereignisseAbarbeiten();
    bearbeitung = test::warteAuf(dokument_laden::oeffnen(startBytes, QStringLiteral("Neu.pdf"), {}));
    editorStarten();
    ASSERT_TRUE(test::warteBis([&] { return formular_bearbeitung::alleFelder(*bearbeitung).size() == 2; }));
    rueckgaengig = editor->window()->findChild<QToolButton*>("meldung_aktion");
    ASSERT_TRUE(rueckgaengig);
    rueckgaengig->click();
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(formular_bearbeitung::alleFelder(*bearbeitung).isEmpty());
    // Neither adding the fields nor taking them back may leave the document marked as changed.
    EXPECT_FALSE(bearbeitung->ungespeichert());
    // The undo also leaves the form mode, since no field is left to fill in.
    EXPECT_EQ(editor->steuerung().modus, Modus::hand);
}

TEST_F(PdfEditorFormularTest, SchwachesSignalUndGrenzen) {
    Einstellungen::instanz().formularErkennenBeimOeffnen = true;
    // One check box and two label-named text fields are too little; pages
    // beyond the thirtieth are not looked at.
    erkenner({{0, {feld("Ja", FeldTyp::kontrollkaestchen, "Off"), feld("Name"), feld("Ort", FeldTyp::text, {}, 600)}}});
    editorStarten();
    // The document has two pages, so a count of 2 means the recogniser has been asked about both.
    ASSERT_TRUE(test::warteBis([&] { return erkannteSeiten == 2; }));
    // Gives the editor time to judge the finds; without it the list could be empty only because
    // nothing had been decided yet.
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(formular_bearbeitung::alleFelder(*bearbeitung).isEmpty());
    // Only once per editor.
    test::warteAuf(editor->formular()._formularAutomatischErkennen());
    // The second call must return without asking the recogniser, so the count stays at the 2 from
    // opening.
    EXPECT_EQ(erkannteSeiten, 2);
}

TEST_F(PdfEditorFormularTest, XfdfExportUndImport) {
    // The outer spaces and the line break are there to show that export and reading back keep a
    // value exactly, without trimming or joining lines.
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Name", FeldTyp::text, " Anna \nZeile 2"));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 1, feld("Ort", FeldTyp::text, "Bonn"));
    editorStarten();
    test::WaehlerAttrappe waehler;
    QTemporaryDir ordner;
    const QString ziel = ordner.filePath("werte.xfdf");
    waehler.speichernAntworten << ziel;
    befehl("formular_exportieren");
    ASSERT_TRUE(meldungIst("2 Feldwerte exportiert"));
    ASSERT_EQ(waehler.anfragen.size(), 1);
    // The suggestion swaps the extension even though it is written in capitals.
    EXPECT_EQ(waehler.anfragen[0].vorschlag, "Rechnung.xfdf");
    const QString xfdf = QString::fromUtf8(waehler.anfragen[0].daten);
    EXPECT_TRUE(xfdf.contains("<f href=\"Rechnung.PDF\"/>"));
    EXPECT_EQ(formular::xfdfLesen(xfdf).value("Name"), " Anna \nZeile 2");

    // Import: 2 of 3 names exist; one undo step.
    QFile datei(ordner.filePath("ein.xfdf"));
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    // "Fehlt" has no field in the document. It must count towards the 3 values in the message but
    // not prevent the other two from being taken.
    datei.write(formular::xfdfSchreiben({{"Name", "Berta"}, {"Ort", "Köln"}, {"Fehlt", "x"}}, "a.pdf").toUtf8());
    datei.close();
    waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(datei.fileName())};
    const qsizetype schritte = bearbeitung->rueckgaengigStapel().size();
    befehl("formular_importieren");
    ASSERT_TRUE(meldungIst("2 von 3 Werten übernommen (übrige Felder gibt es hier nicht)"));
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1);
    // The fields come in page order here: index 0 is "Name" on the first page, index 1 is "Ort" on
    // the second.
    EXPECT_EQ(formular_bearbeitung::alleFelder(*bearbeitung)[0].feld->wert, "Berta");
    EXPECT_EQ(formular_bearbeitung::alleFelder(*bearbeitung)[1].feld->wert, "Köln");

    // No name matches: no step; malformed XML: a message and no change.
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
    datei.write(formular::xfdfSchreiben({{"Fehlt", "x"}}, "a.pdf").toUtf8());
    datei.close();
    waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(datei.fileName())};
    befehl("formular_importieren");
    ASSERT_TRUE(meldungIst("0 von 1 Werten übernommen (übrige Felder gibt es hier nicht)"));
    // The count is still that of the first import, because an import that changes nothing must not
    // leave an empty undo step.
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1);
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The elements are never closed, so the XML cannot be parsed to its end.
    datei.write("<xfdf><fields>");
    datei.close();
    waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(datei.fileName())};
    befehl("formular_importieren");
    ASSERT_TRUE(meldungIst("Die Datei ist kein gültiges XFDF"));
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1);
}

TEST_F(PdfEditorFormularTest, OhneFelderUndMail) {
    editorStarten();
    for (const char* id : {"formular_exportieren", "formular_mail", "formular_csv"}) {
        befehl(id);
        EXPECT_TRUE(meldungIst("Das PDF hat keine Formularfelder")) << id;
    }
    befehl("formular_rechenfolge");
    EXPECT_TRUE(meldungIst("Keine Rechenfelder. Im Feldwerkzeug ein Textfeld antippen und unter „Berechnen“ Summe, "
                           "Produkt usw. wählen."));

    // Added while the editor is open: the commands look at the document when they run, so the mail
    // command now finds a field.
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Name", FeldTyp::text, "Anna"));
    QList<MailAnhang> anhaenge;
    QString betreff;
    MailErgebnis antwort = MailErgebnis::geoeffnet;
    pdfEditorDienste().mailSenden = [&](const QList<MailAnhang>& a, const QString& b) {
        anhaenge = a;
        betreff = b;
        return QtFuture::makeReadyFuture(antwort);
    };
    befehl("formular_mail");
    ASSERT_TRUE(meldungIst("Neue Mail mit Rechnung.xfdf geöffnet, gesendet wird im Mailprogramm"));
    ASSERT_EQ(anhaenge.size(), 1);
    EXPECT_EQ(anhaenge[0].name, "Rechnung.xfdf");
    EXPECT_EQ(anhaenge[0].mimeTyp, "application/vnd.adobe.xfdf");
    EXPECT_EQ(formular::xfdfLesen(QString::fromUtf8(anhaenge[0].daten)).value("Name"), "Anna");
    // The subject uses the document's name without its extension, the attachment the same name
    // with .xfdf.
    EXPECT_EQ(betreff, "Formulardaten: Rechnung");
    antwort = MailErgebnis::keinMailprogramm;
    befehl("formular_mail");
    EXPECT_TRUE(meldungIst(
        "Kein Mailprogramm eingerichtet. Bitte in den Systemeinstellungen ein Standard-Mailprogramm festlegen"));
}

TEST_F(PdfEditorFormularTest, CsvKopienInEinenOrdner) {
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Name"));
    editorStarten();
    test::WaehlerAttrappe waehler;
    QTemporaryDir ordner;
    QFile csv(ordner.filePath("daten.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // Neither heading equals the field name "Name". Only the file is answered here, since the
    // command is expected to stop with its message before any copy is made.
    csv.write("Anderes;Spalte\r\n1;2\r\n");
    csv.close();
    waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(csv.fileName())};
    befehl("formular_csv");
    ASSERT_TRUE(meldungIst(
        "Keine Spalte passt zu einem Feldnamen. Die erste Zeile der CSV muss die Feldnamen enthalten."));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The heading matches this time, but no row follows it, which is a different message from the
    // one above.
    csv.write("Name\r\n");
    csv.close();
    waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(csv.fileName())};
    befehl("formular_csv");
    ASSERT_TRUE(meldungIst("Die CSV-Datei enthält keine Datenzeilen"));

    // Two data rows give two copies, numbered from 1 after the document's name.
    const QString ausgabe = csvKopien(waehler, ordner, "Name\r\nAnna\r\nBerta\r\n");
    ASSERT_TRUE(test::warteBis([&] { return sichtbareMeldung().startsWith("2 Formulare gespeichert: "); }))
        << sichtbareMeldung().toStdString();
    EXPECT_EQ(QDir(ausgabe).entryList(QDir::Files), (QStringList{"Rechnung_1.pdf", "Rechnung_2.pdf"}));
    EXPECT_TRUE(formular_bearbeitung::alleFelder(*bearbeitung)[0].feld->wert.isEmpty()) << "the document is unchanged";
}

TEST_F(PdfEditorFormularTest, ImporteHaltenDieHoechstlaengeEin) {
    // Like feld, but with a maximum length, which that helper does not offer.
    const auto begrenzt = [](const QString& name, int maxLaenge, double y) {
        return std::make_shared<const FormFeld>(FormFeld{
            .name = name, .typ = FeldTyp::text, .rechteck = {72, y, 272, y + 20}, .neuAngelegt = true,
            .maxLaenge = maxLaenge});
    };
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, begrenzt("PLZ", 5, 700));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, begrenzt("Ort", 3, 650));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Name", FeldTyp::text, {}, 600));
    editorStarten();
    test::WaehlerAttrappe waehler;
    QTemporaryDir ordner;

    // "531110" has six characters for a limit of 5 and becomes "53111"; "Köln" has four for a
    // limit of 3 and becomes "Köl". The length counts characters, not UTF-8 bytes, of which "Köl"
    // has four. "Name" has no limit and stays whole.
    xfdfImport(waehler, ordner, {{"PLZ", "531110"}, {"Ort", "Köln"}, {"Name", "Berta Beispielname"}});
    // Shortened values still count as taken, hence 3 of 3. The names are listed as Ort, PLZ, not
    // in the order of the file.
    ASSERT_TRUE(meldungIst("3 von 3 Werten übernommen. Auf die Höchstlänge des Feldes gekürzt: Ort, PLZ"))
        << sichtbareMeldung().toStdString();
    QMap<QString, QString> werte;
    for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(*bearbeitung))
        werte.insert(sf.feld->name, sf.feld->wert);
    EXPECT_EQ(werte, (QMap<QString, QString>{{"PLZ", "53111"}, {"Ort", "Köl"}, {"Name", "Berta Beispielname"}}));

    // CSV copies: the cut values named with the copy they stand in.
    csvKopien(waehler, ordner, "PLZ;Ort\r\n531110;Ulm\r\n53111;Bonn\r\n1;2\r\n");
    ASSERT_TRUE(test::warteBis([&] { return sichtbareMeldung().startsWith("3 Formulare gespeichert: "); }))
        << sichtbareMeldung().toStdString();
    // Row 1 exceeds only PLZ (531110), row 2 only Ort (Bonn, four characters for a limit of 3).
    // Row 3 fits in both columns, so Rechnung_3.pdf is not named.
    EXPECT_TRUE(sichtbareMeldung().endsWith(
        ". Auf die Höchstlänge des Feldes gekürzt: Rechnung_1.pdf: PLZ; Rechnung_2.pdf: Ort"))
        << sichtbareMeldung().toStdString();
}

// Characters beyond 16 bits (an emoji) cannot be written into a field by
// the engine: an imported value or a CSV cell holding one is taken without
// them and named, so that the save and every copy still succeed.
TEST_F(PdfEditorFormularTest, ImporteOhneZeichenDieDasSpeichernVerweigert) {
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Name", FeldTyp::text, {}, 600));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Ort", FeldTyp::text, {}, 650));
    editorStarten();
    test::WaehlerAttrappe waehler;
    QTemporaryDir ordner;

    // The emoji takes two UTF-16 units in a QString, whereas Ω, λ and 中 take one each and must
    // survive.
    xfdfImport(waehler, ordner, {{"Name", QString::fromUtf8("Anna 😀 Ωλ中")}, {"Ort", "Bonn"}});
    ASSERT_TRUE(meldungIst("2 von 2 Werten übernommen. Ohne Zeichen wie Emojis übernommen: Name"))
        << sichtbareMeldung().toStdString();
    // Saving right after the import shows that the remaining text is accepted by the engine.
    const SpeicherErgebnis s = test::warteAuf(dokument_speichern::speichern(*bearbeitung, true, false));
    QMap<QString, QString> werte;
    for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(*bearbeitung))
        werte.insert(sf.feld->name, sf.feld->wert);
    // Two spaces remain, the ones that stood on either side of the emoji; the rest of the value is
    // not tidied up.
    EXPECT_EQ(werte.value("Name"), QString::fromUtf8("Anna  Ωλ中"));
    EXPECT_TRUE(QString::fromUtf8(test::programmAusgabe("qpdf", {"--json", "DATEI"}, s.pdf)).contains("Bonn"));

    // The four escaped bytes are the same emoji in UTF-8. Only the first row holds it, yet both
    // rows must end up as copies.
    const QString ausgabe = csvKopien(waehler, ordner, "Name;Ort\r\nBerta \xF0\x9F\x98\x80;Ulm\r\nCarl;Köln\r\n");
    ASSERT_TRUE(test::warteBis([&] { return sichtbareMeldung().startsWith("2 Formulare gespeichert: "); }))
        << sichtbareMeldung().toStdString();
    EXPECT_TRUE(sichtbareMeldung().contains(". Ohne Zeichen wie Emojis übernommen: "))
        << sichtbareMeldung().toStdString();
    EXPECT_EQ(QDir(ausgabe).entryList(QDir::Files).size(), 2);
}

TEST_F(PdfEditorFormularTest, TabReihenfolgeUndRechenfolge) {
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("A", FeldTyp::text, "2"));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("B", FeldTyp::text, "3", 650));
    for (const char* name : {"Summe", "Produkt"}) {
        // Both computed fields read A and B. The name is wrapped in a QString for the comparison
        // because name is a plain C string, where == would compare addresses and not text.
        auto f = std::make_shared<const FormFeld>(FormFeld{.name = name,
                                                           .typ = FeldTyp::text,
                                                           .rechteck = {300, 700, 400, 720},
                                                           .berechnung = Berechnung{name == QString("Summe") ? "SUM" : "PRD", {"A", "B"}},
                                                           .neuAngelegt = true});
        formular_bearbeitung::feldHinzufuegen(*bearbeitung, 1, f);
    }
    editorStarten();

    befehl("formular_tabs");
    QDialog* d = test::offenerDialog("tabs_dialog");
    ASSERT_TRUE(d);
    // A document without a chosen tab order opens the dialog with the "none" option selected.
    EXPECT_TRUE(test::element<QRadioButton>(d, "tabs_keine")->isChecked());
    // The click itself applies the choice; this dialog needs no confirming button, unlike the one
    // for the calculation order below.
    test::element<QRadioButton>(d, "tabs_C")->click();
    ASSERT_TRUE(meldungIst("Tab-Reihenfolge wird beim Speichern festgelegt"));
    EXPECT_EQ(bearbeitung->daten().tabReihenfolge, std::optional<QString>("C"));
    // Opened again to check that the dialog takes its selection from the document.
    befehl("formular_tabs");
    d = test::offenerDialog("tabs_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(test::element<QRadioButton>(d, "tabs_C")->isChecked());
    test::element<QRadioButton>(d, "tabs_keine")->click();
    // Choosing "none" removes the value altogether instead of storing an empty text.
    ASSERT_TRUE(test::warteBis([&] { return !bearbeitung->daten().tabReihenfolge; }));

    // Without an explicit order, calculations run in the order in which the fields were added.
    ASSERT_EQ(formular_bearbeitung::rechenfolge(*bearbeitung), (QStringList{"Summe", "Produkt"}));
    befehl("formular_rechenfolge");
    d = test::offenerDialog("rechenfolge_dialog");
    ASSERT_TRUE(d);
    auto* liste = test::element<QListWidget>(d, "rechenfolge_liste");
    ASSERT_EQ(liste->count(), 2);
    EXPECT_TRUE(liste->item(0)->text().contains("Summe"));
    liste->setCurrentRow(0);
    // Alt+Down moves the current row one place down, so "Summe" goes from row 0 to row 1 and
    // "Produkt" moves up.
    QTest::keyClick(liste, Qt::Key_Down, Qt::AltModifier);
    // The number in front belongs to the position and not to the field, so the row now on top must
    // read (1).
    EXPECT_TRUE(liste->item(0)->text().startsWith("(1)"));
    EXPECT_TRUE(liste->item(0)->text().contains("Produkt"));
    test::element<QPushButton>(d, "rechenfolge_ok")->click();
    // The new order is expected in the document only after the OK button; until then it was moved
    // in the list alone.
    ASSERT_TRUE(test::warteBis([&] {
        return formular_bearbeitung::rechenfolge(*bearbeitung) == QStringList({"Produkt", "Summe"});
    }));
}

TEST(MailSenden, DateienAlsArgumenteOhneShell) {
    QTemporaryDir ordner;
    // A stand-in mail program that records its arguments, one per line.
    const QString protokoll = ordner.filePath("argumente.txt");
    const QString programm = ordner.filePath("mail");
    QFile skript(programm);
    ASSERT_TRUE(skript.open(QIODevice::WriteOnly));
    // "$@" in quotes hands over every argument unsplit, so one line in the log is one argument.
    // The exit code is 0 unless MAIL_CODE is set.
    skript.write(("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + protokoll + "'; done\nexit ${MAIL_CODE:-0}\n")
                     .toUtf8());
    skript.close();
    // Without the execute permission the script could not be started as a program.
    skript.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    mail_senden::programmSetzen(programm);
    // The attachment name holds a semicolon, a command substitution, spaces and quotes. If a shell
    // took part in the call, it would split or expand them and the recorded arguments would
    // differ.
    const MailErgebnis e = test::warteAuf(mail_senden::dateienPerMailSenden(
        {MailAnhang{"<xfdf/>", "a; $(rm -rf x) \"b\".xfdf", "application/vnd.adobe.xfdf"}}, "Formulardaten: x"));
    EXPECT_EQ(e, MailErgebnis::geoeffnet);
    QFile p(protokoll);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    const QStringList argumente = QString::fromUtf8(p.readAll()).split('\n', Qt::SkipEmptyParts);
    // Two single options and two values besides: --utf8, --subject with its text, --attach with
    // its path.
    ASSERT_EQ(argumente.size(), 5);
    EXPECT_EQ(argumente.mid(0, 3), (QStringList{"--utf8", "--subject", "Formulardaten: x"}));
    EXPECT_EQ(argumente[3], "--attach");
    EXPECT_TRUE(argumente[4].endsWith("/a; $(rm -rf x) \"b\".xfdf")) << argumente[4].toStdString();
    QFile anhang(argumente[4]);
    ASSERT_TRUE(anhang.open(QIODevice::ReadOnly));
    // The attachment must still exist after a successful hand-off, because the mail program may
    // read it later. That is why the test clears it away itself.
    EXPECT_EQ(anhang.readAll(), "<xfdf/>");
    // Removes the folder above the one that holds the attachment. This depends on how deep the
    // attachment is placed, so a change to that layout has to be followed here.
    QDir(QFileInfo(argumente[4]).dir().absolutePath() + "/..").removeRecursively();
    // A failed hand-off leaves no files behind: in a temporary folder of
    // this test's own, which other programs running beside it do not use.
    QTemporaryDir eigenerTemp;
    {
        const test::UmgebungSetzen temp("TMPDIR", QFile::encodeName(eigenerTemp.path()));
        // A path at which no program exists, so the start itself fails.
        mail_senden::programmSetzen(ordner.filePath("gibt_es_nicht"));
        EXPECT_EQ(test::warteAuf(mail_senden::dateienPerMailSenden({MailAnhang{"x", "a.xfdf", {}}}, "x")),
                  MailErgebnis::keinMailprogramm);
        // Hidden entries are included, so leftovers with a leading dot would be noticed too.
        EXPECT_EQ(QDir(eigenerTemp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
    }
    // The program is set for the whole process, so it is put back to empty for tests that run
    // afterwards.
    mail_senden::programmSetzen({});
}

TEST_F(PdfEditorFormularTest, FeldFolgenVonBarcodeBildUndWert) {
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Name", FeldTyp::text, "Anna"));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Code", FeldTyp::barcode, {}, 500));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 1, feld("Foto", FeldTyp::bild, {}, 300));
    editorStarten();
    // Looks the field up afresh on each call, because an edit replaces the field object and an
    // earlier pointer would keep showing the old value. An unknown name gives a null pointer.
    auto feldNamens = [&](const QString& name) {
        for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(*bearbeitung))
            if (sf.feld->name == name)
                return sf.feld;
        return FormFeldZeiger();
    };

    editor->formular()._barcodeFeldBearbeiten(0, feldNamens("Code"));
    QDialog* d = test::offenerDialog("barcode_dialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->findChild<QWidget*>("barcode_feld_Name"));
    EXPECT_FALSE(d->findChild<QWidget*>("barcode_feld_Foto")) << "image fields are no source";
    test::element<QPushButton>(d, "barcode_ok")->click();
    ASSERT_TRUE(meldungIst("Der Code wird beim Speichern aus den Feldwerten erzeugt"));
    // Confirming the dialog without touching it stores "qr" as the kind of code.
    EXPECT_EQ(feldNamens("Code")->beschriftung, "qr");

    test::WaehlerAttrappe waehler;
    QTemporaryDir ordner;
    // The unequal sides make a swap of width and height visible in the stored value.
    QImage bild(40, 20, QImage::Format_RGB32);
    bild.fill(Qt::red);
    const QString pfad = ordner.filePath("foto.png");
    ASSERT_TRUE(bild.save(pfad));
    waehler.oeffnenAntworten << QList<GewaehlteDatei>{test::gewaehlt(pfad)};
    editor->formular()._bildfeldWaehlen(1, feldNamens("Foto"));
    // The PNG is stored as JPEG, and the value begins with its size in pixels, here 40x20,
    // followed by the data.
    ASSERT_TRUE(test::warteBis([&] { return feldNamens("Foto")->wert.startsWith("jpeg:40x20:"); }));
    EXPECT_TRUE(formular::bildfeldLesen(feldNamens("Foto")->wert));

    // Counted after the barcode and image edits, so the difference of one belongs to the value
    // dialog alone.
    const qsizetype schritte = bearbeitung->rueckgaengigStapel().size();
    editor->formular()._feldWertBearbeiten(0, feldNamens("Name"));
    d = test::offenerDialog("feld_wert_dialog");
    ASSERT_TRUE(d);
    test::element<QLineEdit>(d, "feld_wert")->setText("Berta");
    test::element<QPushButton>(d, "feld_wert_ok")->click();
    ASSERT_TRUE(test::warteBis([&] { return feldNamens("Name")->wert == "Berta"; }));
    EXPECT_EQ(bearbeitung->rueckgaengigStapel().size(), schritte + 1);
}
