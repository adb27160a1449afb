// Putting new content on a page from the editor: sound and file comments at
// the upper right of the unrotated page, images waiting for their tap, the
// scale sheet, the layer of a selection and repeating it on other pages.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "kern/einstellungen.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/waehler_attrappe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/editor/seitenebenen.h"
#include "screens/pdf_editor.h"
#include "screens/editor/dienste.h"
#include "screens/editor/einfuegen.h"
#include "screens/editor/stempel.h"
#include "screens/editor/formular.h"
#include "widgets/anmerkungs_ebene.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace velmor;

namespace {

// Fixture for placing content. Many editor calls here stop at a dialog and go on once it is
// answered, so a test starts the call, answers the dialog and then waits through fertig().
class PdfEditorEinfuegenTest : public test::EditorTest {
protected:
    // Opens `pdf` unless the test prepared the model already.
    void starten(const QByteArray& pdf) {
        // A test may fill the model first, for example with layers. Opening the bytes again would
        // replace that model and lose the preparation.
        if (!bearbeitung)
            oeffnen(pdf, QStringLiteral("Plan.pdf"));
        // Waits for the viewer alone, not for a page's overlay. A test that clicks on the page has
        // to wait for the overlay itself.
        editorZeigen(pdf, {.groesse = {1100, 800}, .bereit = [this] { return editor->viewer().istBereit(); }});
    }
    // Waits until the running call is through. A failed ASSERT ends this helper but not the test
    // that called it, which then goes on to its own checks.
    template <typename T>
    void fertig(const zukunft::Ablauf<T>& ablauf) {
        const QFuture<T> f = ablauf.future();
        ASSERT_TRUE(test::warteBis([&] { return f.isFinished(); }));
    }
    // Answers the number prompt that is open at this moment, so the call that asks for the number
    // has to be started before.
    void zahlEingeben(const QString& text) {
        QDialog* d = test::offenerDialog(QStringLiteral("zahl_dialog"));
        ASSERT_TRUE(d);
        test::element<QLineEdit>(d, QStringLiteral("zahl_eingabe"))->setText(text);
        QTest::mouseClick(test::element(d, QStringLiteral("zahl_ok")), Qt::LeftButton);
    }
    // Puts a note on the page and leaves it selected with the selection tool active, ready for the
    // actions on a selection. Adding it is one undo step, which tests that count steps have to
    // include. The returned pointer is the object on the page.
    AnmerkungPtr notizAuf(int seite) {
        const AnmerkungPtr a = Anmerkung::neu(
            {.art = AnmerkungsArt::notiz, .punkte = {{50, 50}}, .farbe = 0xFFFFEB3B, .breite = 1, .text = "Hier"});
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, seite, a);
        editor->steuerung().modusSetzen(Modus::auswahl);
        editor->steuerung().auswaehlen(Auswahl{a, seite});
        return a;
    }
    qsizetype schritte() const { return bearbeitung->rueckgaengigStapel().size(); }

};

}  // namespace

TEST_F(PdfEditorEinfuegenTest, TonKommentarObenRechtsDerUngedrehtenSeite) {
    // A landscape page shown turned a quarter: the corner is the unrotated
    // page's, not the one seen on screen.
    starten(test::pdfAusSeiten({{.breite = 842, .hoehe = 595, .drehung = 90}}));
    Einstellungen::instanz().autor = QStringLiteral("Eva");

    // A build without the recorder says so.
    pdfEditorDienste().tonAufnehmen = {};
    // An empty service entry means the function is not on offer: the user gets a message naming it
    // and the page stays as it was.
    fertig(editor->einfuegen()._tonKommentar());
    EXPECT_EQ(sichtbareMeldung(), "„Ton aufnehmen (Kommentar)“ ist noch nicht verfügbar");
    EXPECT_TRUE(bearbeitung->eintraege()[0]->anmerkungen.isEmpty());

    // 44 bytes that merely begin like a sound file. They are not played, just compared with what
    // the annotation stores.
    const QByteArray wav = QByteArray("RIFF") + QByteArray(40, '\0');
    // Stands in for the recording dialog and answers at once with a finished future. The bytes are
    // captured by copy, so the service entry does not depend on the local variable.
    pdfEditorDienste().tonAufnehmen = [wav](QWidget*) {
        return QtFuture::makeReadyFuture(std::make_optional(TonAufnahme{QStringLiteral("Bitte prüfen"), wav}));
    };
    fertig(editor->einfuegen()._tonKommentar());
    ASSERT_EQ(bearbeitung->eintraege()[0]->anmerkungen.size(), 1);
    const AnmerkungPtr ton = bearbeitung->eintraege()[0]->anmerkungen[0];
    EXPECT_EQ(ton->art, AnmerkungsArt::ton);
    // Gives (802, 535), from the unrotated width 842 and height 595. With the sides swapped as on
    // screen it would be (555, 782).
    EXPECT_EQ(ton->punkte, (QList<PdfPunkt>{{842 - 40, 595 - 60}}));
    EXPECT_EQ(ton->datei, wav);
    EXPECT_EQ(ton->text, "Bitte prüfen");
    EXPECT_EQ(ton->autor, "Eva");
    EXPECT_EQ(ton->farbe, 0xFF1565C0u);
    // The tool changes to selection with the new comment selected, so that it can be dragged from
    // its corner straight away, as the message suggests.
    EXPECT_EQ(editor->steuerung().modus, Modus::auswahl);
    ASSERT_TRUE(editor->steuerung().auswahl);
    EXPECT_EQ(editor->steuerung().auswahl->anmerkung, ton);
    EXPECT_EQ(sichtbareMeldung(), "Ton-Kommentar eingefügt (oben rechts), zum Verschieben ziehen");
}

TEST_F(PdfEditorEinfuegenTest, AnhangBisFuenfzigMegabyte) {
    starten(test::pdfMitSeiten({"Seite 1"}));
    test::WaehlerAttrappe waehler;
    // 50 × 1024 × 1024 is 52,428,800, so this file is a single byte over the limit.
    QByteArray gross(52'428'801, 'x');
    waehler.oeffnenAntworten << std::make_optional(QList<GewaehlteDatei>{{"Gross.bin", std::nullopt, gross}});
    fertig(editor->einfuegen()._anhangKommentar());
    EXPECT_EQ(sichtbareMeldung(), "Die Datei ist zu groß (höchstens 50 MB)");
    EXPECT_TRUE(bearbeitung->eintraege()[0]->anmerkungen.isEmpty());
    // A refused file leaves neither an annotation nor an undo step.
    EXPECT_EQ(schritte(), 0);

    // One byte less is exactly the limit; the picker's copies are gone, so
    // the same buffer shrinks in place.
    gross.chop(1);
    waehler.oeffnenAntworten << std::make_optional(QList<GewaehlteDatei>{{"Grenze.bin", std::nullopt, gross}});
    fertig(editor->einfuegen()._anhangKommentar());
    ASSERT_EQ(bearbeitung->eintraege()[0]->anmerkungen.size(), 1);
    const AnmerkungPtr anhang = bearbeitung->eintraege()[0]->anmerkungen[0];
    EXPECT_EQ(anhang->art, AnmerkungsArt::anhang);
    // The limit itself is still allowed, and the content is stored in full.
    EXPECT_EQ(anhang->datei->size(), 52'428'800);
    EXPECT_EQ(anhang->text, "Grenze.bin");
    // On this page of 595 by 842 points the comment lands at (555, 812).
    EXPECT_EQ(anhang->punkte, (QList<PdfPunkt>{{595 - 40, 842 - 30}}));
    EXPECT_EQ(schritte(), 1);
    EXPECT_EQ(sichtbareMeldung(), "Grenze.bin angehängt (oben rechts), zum Verschieben ziehen");

    // An answer without a value stands for a dialog that was closed without choosing.
    waehler.oeffnenAntworten << std::nullopt;
    fertig(editor->einfuegen()._anhangKommentar());
    EXPECT_EQ(schritte(), 1) << "a cancelled dialog changes nothing";
}

TEST_F(PdfEditorEinfuegenTest, BildWartetAufDenTippOderMeldetDenFehler) {
    starten(test::pdfMitSeiten({"Seite 1"}));
    test::WaehlerAttrappe waehler;
    // Width and height differ on purpose: the width of 30 checked below could not come from
    // swapped sides.
    QImage bild(30, 20, QImage::Format_RGB32);
    bild.fill(Qt::red);
    QByteArray png;
    // The buffer writes into the byte array, so the PNG is made in memory and handed to the picker
    // without a file.
    QBuffer puffer(&png);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "PNG");

    waehler.oeffnenAntworten << std::make_optional(QList<GewaehlteDatei>{{"kaputt.png", std::nullopt, "kein Bild"}});
    fertig(editor->einfuegen()._bildEinfuegen());
    // A failed image must also end the busy state, or the editor would stay blocked. The tool
    // remains the hand and no image is left waiting for a tap.
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    EXPECT_TRUE(sichtbareMeldung().startsWith("Fehler: ")) << sichtbareMeldung().toStdString();
    EXPECT_EQ(editor->steuerung().modus, Modus::hand);
    EXPECT_FALSE(editor->steuerung().bild);

    waehler.oeffnenAntworten << std::make_optional(QList<GewaehlteDatei>{{"rot.png", std::nullopt, png}});
    fertig(editor->einfuegen()._bildEinfuegen());
    // Drawing mode with the image type means the controller holds the picture and the next tap on
    // the page decides where it goes.
    EXPECT_EQ(editor->steuerung().modus, Modus::zeichnen);
    EXPECT_EQ(editor->steuerung().art, AnmerkungsArt::bild);
    ASSERT_TRUE(editor->steuerung().bild);
    EXPECT_EQ(editor->steuerung().bild->breite, 30);
    EXPECT_EQ(sichtbareMeldung(), "Auf die Stelle tippen, an der das Bild stehen soll");
    EXPECT_TRUE(bearbeitung->eintraege()[0]->anmerkungen.isEmpty()) << "nothing is written before the tap";
}

TEST_F(PdfEditorEinfuegenTest, CodeWartetAufDenTippOderSagtDassErNichtPasst) {
    starten(test::pdfMitSeiten({"Seite 1"}));
    // Answers the code dialog that is open: picks the kind by its position in the list, replaces
    // the suggested data and confirms. The calling test has to start the insertion first.
    const auto eingeben = [&](int art, const QString& inhalt) {
        QDialog* d = test::offenerDialog(QStringLiteral("code_dialog"));
        ASSERT_TRUE(d);
        // A document without a path offers its name.
        EXPECT_EQ(test::element<QPlainTextEdit>(d, QStringLiteral("code_daten"))->toPlainText(), bearbeitung->name());
        test::element<QComboBox>(d, QStringLiteral("code_art"))->setCurrentIndex(art);
        test::element<QPlainTextEdit>(d, QStringLiteral("code_daten"))->setPlainText(inhalt);
        QTest::mouseClick(test::element(d, QStringLiteral("code_ok")), Qt::LeftButton);
    };

    zukunft::Ablauf<void> lauf = editor->einfuegen()._codeEinfuegen();
    // Entry 2 is Code 128, as the message shows. The letters ö and ß lie outside its characters,
    // so there is no picture and the tool does not change.
    eingeben(2, QStringLiteral("Größe"));
    fertig(lauf);
    EXPECT_EQ(sichtbareMeldung(), "Diese Daten lassen sich so nicht codieren (Code 128: nur Zeichen ohne Umlaute)");
    EXPECT_EQ(editor->steuerung().modus, Modus::hand);
    EXPECT_FALSE(editor->steuerung().bild);

    lauf = editor->einfuegen()._codeEinfuegen();
    // Entry 0 gives a QR code, which can hold this text and is as wide as it is high.
    eingeben(0, QStringLiteral("https://example.org/plan"));
    fertig(lauf);
    ASSERT_TRUE(test::warteBis([&] { return !editor->beschaeftigt(); }));
    EXPECT_EQ(editor->steuerung().modus, Modus::zeichnen);
    EXPECT_EQ(editor->steuerung().art, AnmerkungsArt::bild);
    ASSERT_TRUE(editor->steuerung().bild);
    EXPECT_EQ(editor->steuerung().bild->breite, editor->steuerung().bild->hoehe) << "a square QR code";
    EXPECT_EQ(sichtbareMeldung(), "Auf die Stelle tippen, an der der Code stehen soll");
    EXPECT_TRUE(bearbeitung->eintraege()[0]->anmerkungen.isEmpty()) << "nothing is written before the tap";
}

TEST_F(PdfEditorEinfuegenTest, LeereSeiteGibtKeinenStempel) {
    starten(test::pdfMitSeiten({""}));
    fertig(editor->stempel()._stempelAusSeite(0));
    // The message is waited for first. Looking for the dialog any earlier could miss one that was
    // still about to open.
    ASSERT_TRUE(test::warteBis([&] { return sichtbareMeldung() == "Die Seite ist leer"; }));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->objectName() == "neuer_stempel_dialog");
}

TEST_F(PdfEditorEinfuegenTest, MassstabFuerDieSeiteUndFuerAlle) {
    starten(test::pdfMitSeiten({"1", "2", "3"}));
    // A measuring area without a box applies to the whole page. Returns its scale, or no value if
    // the page has none, so areas limited to a part of the page do not count.
    const auto seitenweit = [&](int i) -> std::optional<double> {
        for (const Messbereich& m : bearbeitung->eintraege()[i]->messbereiche)
            if (!m.box)
                return m.massstab;
        return std::nullopt;
    };

    zukunft::Ablauf<void> lauf = editor->einfuegen()._massstabWaehlen();
    // The first step is the sheet with the ways to set a scale. Typing one in leads on to the
    // number prompt, which is answered after it.
    dialogAntworten(QStringLiteral("massstab_dialog"), QStringLiteral("massstab_eingeben"));
    QDialog* frage = test::offenerDialog(QStringLiteral("zahl_dialog"));
    ASSERT_TRUE(frage);
    // A page without a scale gets 100 as the suggestion.
    EXPECT_EQ(test::element<QLineEdit>(frage, QStringLiteral("zahl_eingabe"))->text(), "100");
    zahlEingeben(QStringLiteral("250"));
    fertig(lauf);
    EXPECT_EQ(seitenweit(0), 250);
    EXPECT_EQ(seitenweit(1), std::nullopt);
    // The measuring tool takes over the new scale too, so the next measurement on this page uses
    // it.
    EXPECT_EQ(editor->steuerung().massstab, 250);

    lauf = editor->einfuegen()._massstabWaehlen();
    dialogAntworten(QStringLiteral("massstab_dialog"), QStringLiteral("massstab_alle"));
    zahlEingeben(QStringLiteral("50"));
    fertig(lauf);
    // The first page had 250 of its own, which the scale for all pages replaces.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(seitenweit(i), 50) << i;

    // A number that is not positive changes nothing.
    const qsizetype vorher = schritte();
    lauf = editor->einfuegen()._massstabWaehlen();
    dialogAntworten(QStringLiteral("massstab_dialog"), QStringLiteral("massstab_eingeben"));
    // Zero is no usable scale. The entry is dropped without an undo step and the 50 set before
    // stays.
    zahlEingeben(QStringLiteral("0"));
    fertig(lauf);
    EXPECT_EQ(schritte(), vorher);
    EXPECT_EQ(seitenweit(0), 50);

    lauf = editor->einfuegen()._massstabWaehlen();
    dialogAntworten(QStringLiteral("massstab_dialog"), QStringLiteral("massstab_kalibrieren"));
    fertig(lauf);
    // Calibrating sets no number yet. It arms the measuring tool, and the line drawn next is the
    // known distance.
    EXPECT_TRUE(editor->steuerung().kalibrieren);
    EXPECT_EQ(editor->steuerung().art, AnmerkungsArt::messung);
    EXPECT_EQ(sichtbareMeldung(), "Bekannte Strecke ziehen");
}

TEST_F(PdfEditorEinfuegenTest, EbeneZuweisen) {
    const QByteArray pdf = test::pdfMitSeiten({"Seite 1"});
    // The model is built before the editor exists, so the layers and the hidden state are there
    // from the start. starten() finds it and does not open the document again.
    bearbeitung = test::warteAuf(dokument_laden::oeffnen(pdf, QStringLiteral("Plan.pdf")));
    ASSERT_TRUE(struktur_bearbeitung::ebeneAnlegen(*bearbeitung, QStringLiteral("Entwurf")));
    ASSERT_TRUE(struktur_bearbeitung::ebeneAnlegen(*bearbeitung, QStringLiteral("Verborgen")));
    struktur_bearbeitung::ebeneSetzen(*bearbeitung, QStringLiteral("Verborgen"), false);
    starten(pdf);
    notizAuf(0);
    const qsizetype vorher = schritte();

    // From the tool bar's selection controls; the layer it already has
    // adds no step.
    QWidget* knopf = nullptr;
    // The button belongs to the controls for a selection and may show up a little after the note
    // was selected, so it is waited for.
    ASSERT_TRUE(test::warteBis([&] {
        knopf = editor->findChild<QWidget*>(QStringLiteral("auswahl_ebene"));
        return knopf && knopf->isVisible();
    }));
    QTest::mouseClick(knopf, Qt::LeftButton);
    // The name ends after the underscore because this is the entry for no layer, which is what the
    // note has.
    dialogAntworten(QStringLiteral("ebene_dialog"), QStringLiteral("ebene_wahl_"));
    // The click on the button gives the test no future to wait for, so the pending events are run
    // instead.
    test::ereignisseAbarbeiten();
    EXPECT_EQ(schritte(), vorher);
    ASSERT_TRUE(editor->steuerung().auswahl);

    zukunft::Ablauf<void> lauf = editor->einfuegen()._auswahlEbene();
    dialogAntworten(QStringLiteral("ebene_dialog"), QStringLiteral("ebene_wahl_Entwurf"));
    fertig(lauf);
    EXPECT_EQ(schritte(), vorher + 1);
    ASSERT_TRUE(editor->steuerung().auswahl);
    EXPECT_EQ(editor->steuerung().auswahl->anmerkung->ebene, "Entwurf");
    // After the change the selection has to refer to the object now on the page, otherwise the
    // next assignment would go to an outdated one.
    EXPECT_EQ(editor->steuerung().auswahl->anmerkung, bearbeitung->eintraege()[0]->anmerkungen[0]);

    lauf = editor->einfuegen()._auswahlEbene();
    dialogAntworten(QStringLiteral("ebene_dialog"), QStringLiteral("ebene_wahl_Verborgen"));
    fertig(lauf);
    EXPECT_FALSE(editor->steuerung().auswahl) << "a hidden annotation cannot stay selected";
    ASSERT_EQ(bearbeitung->eintraege()[0]->anmerkungen.size(), 1);
    EXPECT_EQ(bearbeitung->eintraege()[0]->anmerkungen[0]->ebene, "Verborgen");
    // The note is still in the model, on its hidden layer. It is merely left out of what the page
    // shows.
    EXPECT_TRUE(editor->seitenEbenen()._sichtbareAnmerkungen(0).isEmpty());
}

TEST_F(PdfEditorEinfuegenTest, AufWeiterenSeitenWiederholen) {
    starten(test::pdfMitSeiten({"1", "2", "3", "4", "5"}));
    // Page index 2 is the middle one of five pages, so repeating has to cover pages before and
    // after it.
    notizAuf(2);
    // Starts the repetition for the selected note and answers its question for the pages with the
    // given text.
    const auto antwort = [&](const QString& text) {
        zukunft::Ablauf<void> lauf = editor->einfuegen()._auswahlWiederholen();
        textEingeben(text);
        fertig(lauf);
    };
    // A range running backwards is refused as a whole, and the message quotes it. The one undo
    // step counted is the note itself.
    antwort(QStringLiteral("3-1"));
    EXPECT_EQ(sichtbareMeldung(), "Seitenangabe nicht lesbar: 3-1");
    EXPECT_EQ(schritte(), 1);

    // Blanks around the word are ignored. All pages are five, less the note's own, so four get a
    // copy.
    antwort(QStringLiteral(" alle "));
    EXPECT_EQ(sichtbareMeldung(), "Auf 4 weitere Seiten gesetzt");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bearbeitung->eintraege()[i]->anmerkungen.size(), 1) << i;
    // The four copies are one step together, on top of the one for the note.
    EXPECT_EQ(schritte(), 2);
}

TEST_F(PdfEditorEinfuegenTest, SammelUnterschriftUebergibtDieAuswahl) {
    // The first page has default values, the second is landscape and turned. The note goes on the
    // second, so a wrong page or swapped sides would show in the values handed over.
    starten(test::pdfAusSeiten({{}, {.breite = 842, .hoehe = 595, .drehung = 90}}));
    const AnmerkungPtr a = notizAuf(1);
    // An empty entry is a flow the build does not offer: said so.
    pdfEditorDienste().sammelUnterschriftStarten = {};
    fertig(editor->einfuegen()._sammelUnterschrift());
    EXPECT_EQ(sichtbareMeldung(), "„Auf weitere PDFs übertragen (Sammel-Unterschrift)“ ist noch nicht verfügbar");

    std::optional<SammelVorlage> erhalten;
    // Keeps what the editor hands over for the checks below and finishes at once, so the call can
    // complete.
    pdfEditorDienste().sammelUnterschriftStarten = [&](QWidget*, const SammelVorlage& v) {
        erhalten = v;
        return QtFuture::makeReadyFuture();
    };
    fertig(editor->einfuegen()._sammelUnterschrift());
    ASSERT_TRUE(erhalten);
    EXPECT_EQ(erhalten->anmerkungen, QList<AnmerkungPtr>{a});
    EXPECT_EQ(erhalten->seite, 1);
    // Width and height are those of the unrotated page, in the same coordinates as the
    // annotations' points.
    EXPECT_EQ(erhalten->breite, 842);
    EXPECT_EQ(erhalten->hoehe, 595);
}

TEST_F(PdfEditorEinfuegenTest, PlatzanfrageEndetMitEscapeOderDerNaechsten) {
    starten(test::pdfMitSeiten({"Seite 1"}));
    auto erste = editor->formular()._signaturPlatzAufziehen();
    // The call leaves the editor waiting for a place: the tool changes at once, the future stays
    // open until there is a tap, a cancel or a newer request.
    EXPECT_EQ(editor->steuerung().modus, Modus::feldAnlegen);
    EXPECT_EQ(editor->steuerung().feldTyp, FeldTyp::unterschrift) << "the overlay must know to draw a frame";
    EXPECT_EQ(sichtbareMeldung(),
              "Signaturplatz auf der Seite aufziehen oder antippen (Esc oder anderes Werkzeug bricht ab)");

    auto zweite = editor->formular()._signaturPlatzAufziehen(QStringLiteral("Bereich aufziehen"));
    // There is room for one request at a time. A new one ends the older with an empty result, so
    // that caller is not left waiting.
    ASSERT_TRUE(erste.isFinished());
    EXPECT_FALSE(erste.result()) << "the older caller sees a cancel";
    EXPECT_EQ(sichtbareMeldung(), "Bereich aufziehen");
    EXPECT_FALSE(zweite.isFinished());

    // Escape sets the hand tool.
    editor->steuerung().modusSetzen(Modus::hand);
    // Leaving the mode is enough to cancel, so choosing another tool ends an open request just as
    // Escape does.
    ASSERT_TRUE(zweite.isFinished());
    EXPECT_FALSE(zweite.result());

    // A tap on the page gives the 180 × 40 pt box hanging down and to the
    // right of the tapped point; the tool returns to the hand.
    auto dritte = editor->formular()._signaturPlatzAufziehen();
    AnmerkungsEbene* ebene = nullptr;
    // Opening the document waited for the viewer alone, so the overlay may still be missing here.
    ASSERT_TRUE(test::warteBis([&] {
        return (ebene = editor->findChild<AnmerkungsEbene*>(QStringLiteral("ebene_0"))) != nullptr;
    }));
    // A mouse click falls on whole pixels, so the point is rounded on the way to the screen.
    // Converting that pixel back gives the page point really tapped, which may be slightly off
    // (100, 700) and is what the box is compared with.
    const QPoint stelle = ebene->zuBildschirm({100, 700}).toPoint();
    const PdfPunkt getippt = ebene->zuPdf(QPointF(stelle));
    QTest::mouseClick(ebene, Qt::LeftButton, {}, stelle);
    ASSERT_TRUE(test::warteBis([&] { return dritte.isFinished(); }));
    ASSERT_TRUE(dritte.result());
    // The result pairs the page index with the rectangle on that page.
    EXPECT_EQ(dritte.result()->first, 0);
    const PdfRechteck r = dritte.result()->second;
    EXPECT_NEAR(r.links, getippt.x, 1e-6);
    EXPECT_NEAR(r.oben, getippt.y, 1e-6);
    EXPECT_NEAR(r.rechts - r.links, 180, 1e-6);
    EXPECT_NEAR(r.oben - r.unten, 40, 1e-6);
    EXPECT_EQ(editor->steuerung().modus, Modus::hand);
    // The request just reports a place. Making a field out of it is up to the caller.
    EXPECT_TRUE(bearbeitung->eintraege()[0]->felder.isEmpty()) << "no field is made";
}

TEST_F(PdfEditorEinfuegenTest, EinfuegenErscheintMitGefuellterAblage) {
    starten(test::pdfMitSeiten({"Seite 1"}));
    notizAuf(0);
    // Waits for the button and clicks it. An EXPECT is used, so the lambda goes on after a failed
    // wait and therefore tests the pointer before the click.
    const auto knopf = [&](const QString& schluessel) {
        QWidget* k = nullptr;
        EXPECT_TRUE(test::warteBis([&] {
            k = editor->findChild<QWidget*>(schluessel);
            return k && k->isVisible();
        })) << schluessel.toStdString();
        if (k)
            QTest::mouseClick(k, Qt::LeftButton);
    };
    knopf(QStringLiteral("auswahl_kopieren"));
    EXPECT_EQ(sichtbareMeldung(), "1 Anmerkung kopiert");
    editor->steuerung().modusSetzen(Modus::hand);
    // The paste button is offered with the hand tool as well, because it depends on the filled
    // clipboard and not on a selection.
    knopf(QStringLiteral("ablage_einfuegen"));
    ASSERT_EQ(bearbeitung->eintraege()[0]->anmerkungen.size(), 2);
    // Pasting changes the tool from the hand back to selection and selects the copy, the second
    // entry on the page, so it can be moved at once.
    EXPECT_EQ(editor->steuerung().modus, Modus::auswahl);
    ASSERT_TRUE(editor->steuerung().auswahl);
    EXPECT_EQ(editor->steuerung().auswahl->anmerkung, bearbeitung->eintraege()[0]->anmerkungen[1]);
    EXPECT_EQ(sichtbareMeldung(), "1 Anmerkung eingefügt");
}
