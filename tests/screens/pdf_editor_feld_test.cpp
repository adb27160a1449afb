// Tapping and creating form fields in the editor: filling by type through
// the page overlay, new fields named by the field tools and the properties
// dialog, button actions, signatures over signature fields and the place
// request of signing.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/pdf_ansicht.h"
#include "screens/pdf_editor.h"
#include "screens/editor/dienste.h"
#include "screens/editor/formular.h"
#include "widgets/anmerkungs_ebene.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace velmor;

namespace {

// Makes a read-only field from the three fixed values and whatever the template sets. Name, type
// and rectangle of the template are ignored, and members not listed here, such as ausgangswert and
// optionen, keep their defaults. The initialisers must stand in the order in which FormFeld
// declares its members.
FormFeldZeiger feld(const QString& name, FeldTyp typ, PdfRechteck r, FormFeld vorlage = {}) {
    return std::make_shared<const FormFeld>(FormFeld{.beschriftung = vorlage.beschriftung,
                                                     .aktion = vorlage.aktion,
                                                     .name = name,
                                                     .typ = typ,
                                                     .rechteck = r,
                                                     .wert = vorlage.wert,
                                                     .exportwert = vorlage.exportwert,
                                                     .nurLesen = vorlage.nurLesen,
                                                     .neuAngelegt = vorlage.neuAngelegt});
}

// The document is opened before each test, but the editor appears only with starten(). Tests put
// their fields into bearbeitung in between, then act through taps, tool buttons or direct calls
// and read the result back with feldNamens() and schritte().
class PdfEditorFeldTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        // Addresses the editor wants to open are collected in geoeffnet, so no browser starts and
        // a test can compare them.
        pdfEditorDienste().adresseOeffnen = [this](const QUrl& u) { geoeffnet << u.toString(); };
        pdf = test::pdfMitSeiten({"Seite 1", "Seite 2"});
        oeffnen(pdf, QStringLiteral("Formular.pdf"));
    }

    void starten() {
        // Ready means that the overlay of the first page exists too, since taps are sent to it.
        editorZeigen(pdf, {.groesse = {1100, 900},
                           .aktiv = true,
                           .bereit = [this] { return editor->viewer().istBereit() && ebene(0); }});
    }
    // Overlays are found by object name with the page index from 0; the result is null while that
    // page has none.
    AnmerkungsEbene* ebene(int index) {
        return editor->findChild<AnmerkungsEbene*>(QStringLiteral("ebene_%1").arg(index));
    }
    // A click on page 1 at a point in page space, on its overlay of the moment.
    void tippen(double x, double y) {
        AnmerkungsEbene* e = nullptr;
        // The overlay is looked up for each tap instead of being kept, so a replaced one does no
        // harm.
        ASSERT_TRUE(test::warteBis([&] { return (e = ebene(0)) != nullptr; }));
        QTest::mouseClick(e, Qt::LeftButton, {}, e->zuBildschirm({x, y}).toPoint());
    }
    void knopf(const QString& schluessel) {
        auto* k = editor->findChild<QToolButton*>(schluessel);
        // The button must be visible, not just present, so the tests open the form area before
        // they press one of its tools.
        ASSERT_TRUE(k && k->isVisible()) << schluessel.toStdString();
        QTest::mouseClick(k, Qt::LeftButton);
    }
    bool meldungIst(const QString& text) { return test::warteBis([&] { return sichtbareMeldung() == text; }); }
    FormFeldZeiger feldNamens(const QString& name, int nr = 0) {
        // nr counts down only on a matching name, because the right side of && is skipped
        // otherwise. With nr = 1 the first match lowers it to 0 and the second is returned; with
        // too few matches the result is null.
        for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(*bearbeitung))
            if (sf.feld->name == name && nr-- == 0)
                return sf.feld;
        return {};
    }
    qsizetype schritte() const { return bearbeitung->rueckgaengigStapel().size(); }

    QByteArray pdf;
    QStringList geoeffnet;
};

}  // namespace

TEST_F(PdfEditorFeldTest, AntippenFuelltNachTyp) {
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Agb", FeldTyp::kontrollkaestchen, {100, 700, 120, 720}, {.wert = "Off"}));
    // Two fields with one name form a radio group; the export value tells the buttons apart.
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Farbe", FeldTyp::optionsfeld, {100, 600, 120, 620}, {.wert = "Off", .exportwert = "Rot"}));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Farbe", FeldTyp::optionsfeld, {200, 600, 220, 620}, {.wert = "Off", .exportwert = "Blau"}));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Fest", FeldTyp::kontrollkaestchen, {100, 500, 120, 520}, {.wert = "Off", .nurLesen = true}));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, feld("Los", FeldTyp::schaltflaeche, {100, 400, 200, 420}));
    starten();
    knopf("bereich_formular");
    knopf("formular_ausfuellen");

    // The same check box twice: on, off again, each its own undo step.
    const qsizetype vorher = schritte();
    tippen(110, 710);
    ASSERT_TRUE(test::warteBis([&] { return feldNamens("Agb")->wert == "Ja"; }));
    tippen(110, 710);
    ASSERT_TRUE(test::warteBis([&] { return feldNamens("Agb")->wert == "Off"; }));
    // The count is compared before undoing: two taps make two steps, and taking back the second
    // returns the box from "Off" to "Ja".
    EXPECT_EQ(schritte(), vorher + 2);
    editor->_rueckgaengig();
    EXPECT_EQ(feldNamens("Agb")->wert, "Ja");

    // A radio button selects its group's value; tapping it again keeps it.
    tippen(210, 610);
    ASSERT_TRUE(test::warteBis([&] { return feldNamens("Farbe")->wert == "Blau"; }));
    // Both buttons carry the group's value "Blau", but only the one whose export value equals it
    // is on.
    EXPECT_EQ(feldNamens("Farbe", 1)->wert, "Blau");
    EXPECT_FALSE(feldNamens("Farbe")->an());
    tippen(210, 610);
    // Nothing should change, so there is no condition to wait for; the pending events are run and
    // the state is looked at afterwards.
    test::ereignisseAbarbeiten();
    EXPECT_TRUE(feldNamens("Farbe", 1)->an());

    tippen(110, 510);
    EXPECT_TRUE(meldungIst("Dieses Feld ist schreibgeschützt"));
    EXPECT_EQ(feldNamens("Fest")->wert, "Off");
    tippen(150, 410);
    EXPECT_TRUE(meldungIst("Schaltflächen führen Aktionen aus, die Velmor nicht startet"));
}

TEST_F(PdfEditorFeldTest, MenueKlapptAlsListeAmFeldAuf) {
    // Built directly, since feld() passes on neither ausgangswert nor optionen, and a menu needs
    // its options.
    formular_bearbeitung::feldHinzufuegen(
        *bearbeitung, 0,
        std::make_shared<const FormFeld>(FormFeld{.name = "land",
                                                  .typ = FeldTyp::menue,
                                                  .rechteck = {100, 700, 250, 720},
                                                  .wert = "Deutschland",
                                                  .ausgangswert = "Deutschland",
                                                  .optionen = {"Deutschland", "Polen"}}));
    starten();
    knopf("bereich_formular");
    knopf("formular_ausfuellen");
    // Waits for a visible list and hands it back, or null if none exists by the end of the wait.
    const auto offeneListe = [&] {
        QMenu* liste = nullptr;
        test::warteBis([&] {
            liste = editor->findChild<QMenu*>(QStringLiteral("feld_wert_liste"));
            return liste && liste->isVisible();
        });
        return liste;
    };

    tippen(150, 710);
    QMenu* liste = offeneListe();
    ASSERT_TRUE(liste);
    // A list hanging from the field, not a window named after the field.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->objectName() == "feld_wert_dialog");
    // The list should hang from the lower left corner of the field, page point (100, 700). Being a
    // window of its own it has screen coordinates, so the point is mapped from the overlay; 2
    // pixels are left for rounding.
    const QPoint unten = ebene(0)->mapToGlobal(ebene(0)->zuBildschirm({100, 700}).toPoint());
    EXPECT_NEAR(liste->x(), unten.x(), 2);
    EXPECT_NEAR(liste->y(), unten.y(), 2);
    // At least as wide as the field: 250 - 100 = 150 page units turned into pixels, less one for
    // rounding.
    EXPECT_GE(liste->width(), ebene(0)->zuBildschirm({250, 700}).x() - ebene(0)->zuBildschirm({100, 700}).x() - 1);
    EXPECT_TRUE(liste->findChild<QAction*>(QStringLiteral("option_0"))->isChecked());
    const qsizetype vorher = schritte();
    liste->findChild<QAction*>(QStringLiteral("option_1"))->trigger();
    // Triggering an action from code does not close a menu as a click would, so the list is hidden
    // by hand.
    liste->hide();
    ASSERT_TRUE(test::warteBis([&] { return feldNamens("land")->wert == "Polen"; }));
    EXPECT_EQ(schritte(), vorher + 1);

    // Closed without a choice: nothing changes.
    tippen(150, 710);
    liste = offeneListe();
    ASSERT_TRUE(liste);
    liste->close();
    // Waits until the list is gone from the editor's children, not merely hidden; only then is the
    // unchanged value worth checking.
    ASSERT_TRUE(test::warteBis([&] { return !editor->findChild<QMenu*>(QStringLiteral("feld_wert_liste")); }));
    EXPECT_EQ(feldNamens("land")->wert, "Polen");
    EXPECT_EQ(schritte(), vorher + 1);
}

TEST_F(PdfEditorFeldTest, FeldwerkzeugeBenennenUndLegenAn) {
    // Both lie on the second page and leave 2 free, so the names proposed on the first page show
    // whether numbering covers the whole document and fills gaps.
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 1, feld("Textfeld1", FeldTyp::text, {100, 700, 250, 720}));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 1, feld("Textfeld3", FeldTyp::text, {100, 600, 250, 620}));
    starten();
    knopf("bereich_formular");

    // Two radio buttons: one group, export values Option1 and Option2.
    knopf("feld_optionsfeld");
    for (double y : {700.0, 650.0}) {
        tippen(100, y);
        QDialog* d = test::offenerDialog("feld_dialog");
        ASSERT_TRUE(d);
        QTest::mouseClick(test::element<QPushButton>(d, "feld_ok"), Qt::LeftButton);
        // The dialog has to be closed before the next tap, because the second one is looked up
        // under the same name.
        ASSERT_TRUE(test::warteBis([&] { return !d->isVisible(); }));
    }
    ASSERT_TRUE(test::warteBis([&] { return feldNamens("Optionsgruppe1", 1) != nullptr; }));
    EXPECT_EQ(feldNamens("Optionsgruppe1", 0)->exportwert, "Option1");
    EXPECT_EQ(feldNamens("Optionsgruppe1", 1)->exportwert, "Option2");
    EXPECT_EQ(feldNamens("Optionsgruppe1", 1)->wert, "Off");
    const auto [w, h] = formular::vorgabeGroesse(FeldTyp::optionsfeld);
    // A tap gives the default size below and right of the point (the
    // click lands on whole screen pixels).
    const PdfRechteck r = feldNamens("Optionsgruppe1", 1)->rechteck;
    // Page coordinates grow upwards, so a tap at y = 650 sets the top edge and the bottom lies h
    // below it. The position may be off by half a unit, the size may not.
    EXPECT_NEAR(r.links, 100, 0.5);
    EXPECT_NEAR(r.oben, 650, 0.5);
    EXPECT_NEAR(r.rechts - r.links, w, 1e-9);
    EXPECT_NEAR(r.oben - r.unten, h, 1e-9);

    // The first free number, across pages; cancelling creates nothing.
    knopf("feld_text");
    tippen(300, 500);
    QDialog* d = test::offenerDialog("feld_dialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(test::element<QLineEdit>(d, "feld_name")->text(), "Textfeld2");
    QTest::mouseClick(test::element<QPushButton>(d, "feld_ok"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return feldNamens("Textfeld2") != nullptr; }));
    EXPECT_TRUE(feldNamens("Textfeld2")->neuAngelegt);
    EXPECT_NEAR(feldNamens("Textfeld2")->rechteck.oben, 500, 0.5);
    tippen(300, 300);
    d = test::offenerDialog("feld_dialog");
    ASSERT_TRUE(d);
    // Textfeld2 exists by now, so 1 to 3 are taken and the next free number is 4.
    EXPECT_EQ(test::element<QLineEdit>(d, "feld_name")->text(), "Textfeld4");
    d->reject();
    test::ereignisseAbarbeiten();
    // Two fields prepared on the second page, two radio buttons and Textfeld2 make 5; the
    // cancelled Textfeld4 is not among them.
    EXPECT_EQ(formular_bearbeitung::alleFelder(*bearbeitung).size(), 5);

    // In the field tool a field made here opens its properties: delete.
    tippen(feldNamens("Textfeld2")->rechteck.links + 5, 495);
    // The tap at y = 495 lies 5 units inside the field, whose top edge is at 500, so the dialog
    // belongs to that field and offers to delete it.
    d = test::offenerDialog("feld_dialog");
    ASSERT_TRUE(d);
    QTest::mouseClick(test::element<QPushButton>(d, "feld_loeschen"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return feldNamens("Textfeld2") == nullptr; }));

    // The saved file carries the group with both buttons and their values.
    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*bearbeitung));
    // Opening the written bytes again checks what the file holds, not what the editor still has in
    // memory; the comparison also fixes the order of the buttons.
    auto wieder = test::warteAuf(dokument_laden::oeffnen(gespeichert.pdf, QStringLiteral("wieder.pdf")));
    QStringList exporte;
    for (const SeitenFeld& sf : formular_bearbeitung::alleFelder(*wieder))
        if (sf.feld->name == "Optionsgruppe1")
            exporte << sf.feld->exportwert;
    EXPECT_EQ(exporte, (QStringList{"Option1", "Option2"}));
}

TEST_F(PdfEditorFeldTest, SchaltflaechenFuehrenNurIhreDreiAktionenAus) {
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0,
                                          feld("Name", FeldTyp::text, {100, 700, 250, 720}, {.wert = "Anna"}));
    starten();
    // These buttons are never added to the document; they go straight to _schaltflaecheAusfuehren,
    // so no tap is needed.
    auto knopfFeld = [](const QString& aktion) {
        return feld("Knopf", FeldTyp::schaltflaeche, {100, 100, 200, 120}, {.aktion = aktion});
    };

    // Reset only after confirming; one undo step.
    editor->formular()._schaltflaecheAusfuehren(knopfFeld("zuruecksetzen"));
    QDialog* d = test::offenerDialog("zuruecksetzen_dialog");
    ASSERT_TRUE(d);
    d->reject();
    test::ereignisseAbarbeiten();
    EXPECT_EQ(feldNamens("Name")->wert, "Anna");
    editor->formular()._schaltflaecheAusfuehren(knopfFeld("zuruecksetzen"));
    d = test::offenerDialog("zuruecksetzen_dialog");
    ASSERT_TRUE(d);
    test::element<QPushButton>(d, "zuruecksetzen_ok")->click();
    // feld() gave "Name" no ausgangswert, and the reset leaves it empty instead of keeping "Anna".
    ASSERT_TRUE(test::warteBis([&] { return feldNamens("Name")->wert.isEmpty(); }));

    // Addresses: only http and https, and only after asking.
    struct Fall {
        const char* aktion;
        const char* meldung;
    };
    // Two schemes other than http and https and one text that is no address end in the same
    // message, without a question.
    for (const Fall& f : {Fall{"url:javascript:alert(1)", "Ungültige Adresse"}, Fall{"url:ftp://example.org/", "Ungültige Adresse"},
                          Fall{"url:nicht eine adresse", "Ungültige Adresse"}}) {
        editor->formular()._schaltflaecheAusfuehren(knopfFeld(f.aktion));
        EXPECT_TRUE(meldungIst(f.meldung)) << f.aktion;
    }
    // The blank after "url:" is dropped: the address opened below starts with https.
    editor->formular()._schaltflaecheAusfuehren(knopfFeld("url: https://example.org/hilfe?a=1"));
    d = test::offenerDialog("webseite_dialog");
    ASSERT_TRUE(d);
    test::element<QPushButton>(d, "webseite_ok")->click();
    ASSERT_TRUE(test::warteBis([&] { return !geoeffnet.isEmpty(); }));
    EXPECT_EQ(geoeffnet, (QStringList{"https://example.org/hilfe?a=1"}));
    // A megabyte-long address is named by its start.
    editor->formular()._schaltflaecheAusfuehren(knopfFeld("url:https://example.org/" + QString(1'000'000, u'a')));
    d = test::offenerDialog("webseite_dialog");
    ASSERT_TRUE(d);
    const QString text = test::element<QLabel>(d, "webseite_dialog_text")->text();
    // The address has 20 characters before the first "a". With 279 of them that makes 299, and the
    // ellipsis brings the label to 300.
    EXPECT_EQ(text, "https://example.org/" + QString(279, u'a') + "…");
    d->reject();
    test::ereignisseAbarbeiten();

    // Printing goes to the print command; any other action does nothing.
    int gedruckt = 0;
    pdfEditorDienste().druckDialog = [&](QWidget*, int, std::shared_ptr<AnsichtDokument>) {
        ++gedruckt;
        // A finished future with an empty optional is a print dialog that was cancelled, so the
        // command ends without printing anything.
        return QtFuture::makeReadyFuture(std::optional<DruckAuftrag>());
    };
    test::warteAuf(editor->formular()._schaltflaecheAusfuehren(knopfFeld("drucken")));
    EXPECT_EQ(gedruckt, 1);
    const qsizetype vorher = schritte();
    // An unknown action returns an already finished future; the unchanged undo stack and the
    // single opened address show that it had no effect.
    EXPECT_TRUE(editor->formular()._schaltflaecheAusfuehren(knopfFeld("app.alert('x')")).isFinished());
    EXPECT_EQ(schritte(), vorher);
    EXPECT_EQ(geoeffnet.size(), 1);
}

TEST_F(PdfEditorFeldTest, UnterschriftInsFeldUndPlatzanfrage) {
    const FormFeldZeiger sig = feld("Unterschrift1", FeldTyp::unterschrift, {100, 100, 200, 140});
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, sig);
    starten();
    // An empty function means that no signature service is set up; the tap then ends in a message
    // and adds nothing.
    pdfEditorDienste().unterschriftWaehlen = {};
    editor->formular()._feldAntippen(0, sig);
    EXPECT_TRUE(meldungIst("„Unterschrift“ ist noch nicht verfügbar"));

    // A drawn signature twice as wide as high in a 100 × 40 field: the box
    // is 95 % of the height and centred on the field.
    std::optional<Unterschrift> antwort = Unterschrift{.striche = {{{0, 0}, {1, 1}}}, .verhaeltnis = 2};
    // The answer is captured by reference, so resetting antwort further down turns the same
    // service into a cancelled choice.
    pdfEditorDienste().unterschriftWaehlen = [&](QWidget*) { return QtFuture::makeReadyFuture(antwort); };
    test::warteAuf(editor->formular()._feldAntippen(0, sig));
    ASSERT_EQ(bearbeitung->eintraege()[0]->anmerkungen.size(), 1);
    const AnmerkungPtr a = bearbeitung->eintraege()[0]->anmerkungen[0];
    EXPECT_EQ(a->art, AnmerkungsArt::unterschrift);
    // 95 % of 40 is 38 high and, at a ratio of 2, 76 wide, which fits into 100. The centre of the
    // field from (100, 100) to (200, 140) is (150, 120).
    const QList<PdfPunkt> box = Anmerkung::rahmenUm({150, 120}, 0, 76, 38);
    ASSERT_EQ(a->punkte.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(a->punkte[i].x, box[i].x, 1e-9);
        EXPECT_NEAR(a->punkte[i].y, box[i].y, 1e-9);
    }
    // The line width follows the box: 76 / 100 = 0.76.
    EXPECT_NEAR(a->breite, 0.76, 1e-9);
    EXPECT_EQ(a->farbe, 0xFF12304Au);
    EXPECT_EQ(feldNamens("Unterschrift1")->wert, "") << "the field value stays";
    antwort.reset();
    test::warteAuf(editor->formular()._feldAntippen(0, sig));
    EXPECT_EQ(bearbeitung->eintraege()[0]->anmerkungen.size(), 1) << "cancelled";

    // A pending place request takes the next signature frame instead of a
    // new field, once; the tool returns to the hand.
    auto platz = editor->formular()._signaturPlatzAufziehen();
    // Asking for a place switches to the field tool; the future stays open until a signature frame
    // has been drawn.
    EXPECT_EQ(editor->steuerung().modus, Modus::feldAnlegen);
    const qsizetype vorher = schritte();
    test::warteAuf(editor->formular()._feldAnlegen(1, FeldTyp::unterschrift, {10, 20, 110, 60}));
    ASSERT_TRUE(platz.isFinished());
    ASSERT_TRUE(platz.result().has_value());
    EXPECT_EQ(platz.result()->first, 1);
    EXPECT_EQ(platz.result()->second, (PdfRechteck{10, 20, 110, 60}));
    EXPECT_EQ(editor->steuerung().modus, Modus::hand);
    // The frame was used up as the answer, so neither a field nor an undo step came of it.
    EXPECT_EQ(schritte(), vorher);
    editor->formular()._feldAnlegen(1, FeldTyp::unterschrift, {10, 20, 110, 60});
    QDialog* d = test::offenerDialog("feld_dialog");
    ASSERT_TRUE(d) << "without a request the frame makes a field";
    // The proposal is the number after Unterschrift1, which also shows that the earlier frame left
    // no field of that name behind.
    EXPECT_EQ(test::element<QLineEdit>(d, "feld_name")->text(), "Unterschrift2");
    d->reject();
}
