// The editor's page layers and what it does with the annotation overlay's
// callbacks: which layers a page gets, the overlay's sources, the author of
// new annotations, the selection actions, the layer switch, new page text,
// the calibration prompt, and typing on the page with Tab across pages.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/anmerkungen/bild_stempel.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/formular/formular_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/pdf_ansicht.h"
#include "screens/editor/seiten.h"
#include "screens/editor/seitenebenen.h"
#include "screens/pdf_editor.h"
#include "screens/editor/seitenbefehle.h"
#include "screens/editor/darstellung.h"
#include "screens/editor/dienste.h"
#include "screens/editor/navigation.h"
#include "screens/editor/stempel.h"
#include "widgets/anmerkungs_ebene.h"
#include "widgets/seiten_eingabe.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QTest>

using namespace velmor;

namespace {

// Sets name, type and rectangle and leaves the other members at their defaults, so a test that
// needs a length limit or several lines builds its own field. The result is a pointer to a const
// field, so nothing can change it through this pointer afterwards.
FormFeldZeiger textfeld(const QString& name, PdfRechteck r) {
    return std::make_shared<const FormFeld>(FormFeld{.name = name, .typ = FeldTyp::text, .rechteck = r});
}

// Each call makes a separate object, even with equal arguments. The tests rely on that when they
// compare pointers to tell whether an annotation was kept or replaced. The two corners span 100 by
// 70 points.
AnmerkungPtr rechteck(QString ebene = {}, QString autor = {}) {
    return Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                           .ebene = std::move(ebene),
                           .autor = std::move(autor),
                           .punkte = {{50, 50}, {150, 120}},
                           .farbe = 0xFFD32F2F,
                           .breite = 2});
}

// Fixture for an editor showing a generated document. The editor and the model come from the base
// class, and starten() has to run first, since the helpers below reach into both. Tests act
// through the overlay or an editor part and then check the model, the selection and the undo
// stack.
class PdfEditorEbenenTest : public test::EditorTest {
protected:

    // Returns once the viewer is ready and the first page's overlay is visible, so a test may use
    // ebene(0) right away. Overlays of further pages have no such guarantee and need a wait.
    void starten(int seiten = 2) {
        QStringList texte;
        // The texts count from 1 as a reader does, while the helpers take page indexes from 0:
        // "Seite 1" stands on page index 0.
        for (int i = 1; i <= seiten; ++i)
            texte << QStringLiteral("Seite %1").arg(i);
        const QByteArray pdf = test::pdfMitSeiten(texte);
        // At this height the side panel's scroll bar appears while its rows
        // are laid out, which once made the two recurse until the stack ran out.
        oeffnenUndZeigen(pdf, QStringLiteral("Ebenen.pdf"),
                         {.groesse = {1100, 900},
                          .aktiv = true,
                          .bereit = [this] { return editor->viewer().istBereit() && ebene(0); }});
    }

    // The page's overlay in the view: one the viewer dropped when its page
    // left the view lives on hidden until the event loop deletes it.
    AnmerkungsEbene* ebene(int index) {
        // Several overlays can carry the same object name for a while, so a plain findChild could
        // return the one about to be deleted. Visibility is asked relative to the editor, which
        // leaves the state of the window itself out of it.
        for (AnmerkungsEbene* e : editor->findChildren<AnmerkungsEbene*>(QStringLiteral("ebene_%1").arg(index)))
            if (e->isVisibleTo(editor.get()))
                return e;
        // Null also tells that the page is out of view. A test below waits for exactly that after
        // moving to another page.
        return nullptr;
    }
    // The overlay of the page once it is there: a new rendering of the
    // document makes every page's layers anew.
    AnmerkungsEbene* warteEbene(int index) {
        // Holds what the last lookup in the wait found, so it stays null if no overlay turns up in
        // time. Callers that can't rule that out assert on the result before using it.
        AnmerkungsEbene* e = nullptr;
        test::warteBis([&] { return (e = ebene(index)) != nullptr; });
        return e;
    }
    bool hat(const QString& schluessel) {
        // A widget that does not exist and one that is merely hidden both count as absent, so the
        // checks hold whether a layer is removed or just hidden.
        QWidget* w = editor->findChild<QWidget*>(schluessel);
        return w && w->isVisible();
    }
    // Tests compare this number before and after an action: one more means the action can be
    // undone as a whole, the same number means it left no undo step.
    qsizetype schritte() const { return bearbeitung->rueckgaengigStapel().size(); }
    // The reference points into the page's entry in the model. The tests ask again after each
    // change instead of holding on to it, because a change may put other objects in the list.
    const QList<AnmerkungPtr>& anmerkungen(int seite = 0) const { return bearbeitung->eintraege()[seite]->anmerkungen; }

};

TEST_F(PdfEditorEbenenTest, RasterHilfslinienUndUeberlagerungJeSeite) {
    starten();
    EXPECT_TRUE(hat("ebene_0"));
    EXPECT_FALSE(hat("raster_0"));
    EXPECT_FALSE(hat("griffe_0"));
    EXPECT_FALSE(hat("hilfslinien_0"));

    // The switch brings the grid and the ruler handles together. The widgets may follow later than
    // the call, so their appearance is waited for instead of checked at once.
    editor->darstellung()._rasterUmschalten();
    ASSERT_TRUE(test::warteBis([&] { return hat("raster_0") && hat("griffe_0"); }));
    EXPECT_FALSE(hat("hilfslinien_0")) << "no guides, no guide painter";
    // Stacked bottom first: grid, overlay, ruler handles.
    const QObjectList geschwister = ebene(0)->parentWidget()->children();
    // Qt keeps child widgets in stacking order, the lowest first, so a smaller index means further
    // down. The handles have to lie above the overlay, or it would cover them.
    EXPECT_LT(geschwister.indexOf(editor->findChild<QWidget*>("raster_0")), geschwister.indexOf(ebene(0)));
    EXPECT_LT(geschwister.indexOf(ebene(0)), geschwister.indexOf(editor->findChild<QWidget*>("griffe_0")));

    editor->seitenEbenen()._hilfslinienSetzen(0, {{20, true}});
    ASSERT_TRUE(test::warteBis([&] { return hat("hilfslinien_0"); }));
    // Guides belong to one page: the entry for page index 0 must not bring a painter to its
    // neighbour.
    EXPECT_FALSE(hat("hilfslinien_1"));
    editor->seitenEbenen()._hilfslinienSetzen(0, {});
    EXPECT_FALSE(editor->hilfslinien().contains(0)) << "the last guide removed takes the entry with it";
    editor->darstellung()._rasterUmschalten();
    EXPECT_TRUE(test::warteBis([&] { return !hat("raster_0") && !hat("griffe_0") && !hat("hilfslinien_0"); }));
    // The annotation overlay does not depend on the grid switch and outlasts it.
    EXPECT_TRUE(hat("ebene_0"));
}

TEST_F(PdfEditorEbenenTest, QuellenFolgenEbenenUndKommentarSchalter) {
    starten();
    // The layer has to exist in the document before it can be switched. The third annotation below
    // names one that was not created, to show how an unknown layer is treated.
    ASSERT_TRUE(struktur_bearbeitung::ebeneAnlegen(*bearbeitung, QStringLiteral("Entwurf")));
    const AnmerkungPtr offen = rechteck();
    const AnmerkungPtr entwurf = rechteck(QStringLiteral("Entwurf"));
    const AnmerkungPtr unbekannt = rechteck(QStringLiteral("Gibt es nicht"));
    for (const AnmerkungPtr& a : {offen, entwurf, unbekannt})
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, a);
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, textfeld("Name", {100, 700, 300, 720}));
    // Taken from the overlay as it is now. After a switch the overlay may be a new one, so the
    // later checks fetch it again through warteEbene() and do not use this reference.
    const AnmerkungsEbenenEingaben& e = warteEbene(0)->eingaben();
    EXPECT_EQ(e.anmerkungen(), (QList<AnmerkungPtr>{offen, entwurf, unbekannt}));

    const qsizetype vorher = schritte();
    // The future covers the work that follows the switch. The overlay's source already leaves out
    // the hidden layer before that work is done, which is why the list is checked ahead of the
    // wait.
    QFuture<void> fertig = editor->seiten()._ebeneUmschalten(QStringLiteral("Entwurf"), false);
    EXPECT_EQ(schritte(), vorher) << "layer visibility is no undo step";
    EXPECT_EQ(warteEbene(0)->eingaben().anmerkungen(), (QList<AnmerkungPtr>{offen, unbekannt}))
        << "the hidden layer's annotation goes at once, one of an unknown layer stays";
    ASSERT_TRUE(test::warteBis([&] { return fertig.isFinished(); }));
    // Without a layer name the switch is not tied to a single layer. Turned on this way it brings
    // back the annotation hidden above, so the count returns to 3.
    fertig = editor->seiten()._ebeneUmschalten(std::nullopt, true);
    ASSERT_TRUE(test::warteBis([&] { return fertig.isFinished(); }));
    ASSERT_TRUE(warteEbene(0));
    EXPECT_EQ(warteEbene(0)->eingaben().anmerkungen().size(), 3);

    // Hides the document's own annotations and the foreign ones alike, whatever their layer, while
    // form fields stay.
    editor->darstellung()._kommentareAusSetzen(true);
    ASSERT_TRUE(warteEbene(0));
    EXPECT_TRUE(warteEbene(0)->eingaben().anmerkungen().isEmpty());
    EXPECT_TRUE(warteEbene(0)->eingaben().fremde().isEmpty());
    EXPECT_EQ(warteEbene(0)->eingaben().felder().size(), 1) << "fields are no comments";
}

TEST_F(PdfEditorEbenenTest, NeueAnmerkungBekommtDenAutorDerEinstellungen) {
    starten();
    // Three cases: an annotation without an author takes the one from the settings, it stays empty
    // if the settings have none either, and an author it already carries wins over the settings.
    const struct {
        const char* eigener;
        const char* einstellung;
        const char* ergebnis;
    } faelle[] = {{"", "Tester", "Tester"}, {"", "", ""}, {"Eva", "Tester", "Eva"}};
    for (const auto& f : faelle) {
        // Changed between the passes without opening the editor again, so the author has to be
        // looked up when the annotation is added, not when the editor starts.
        Einstellungen::instanz().autor = QString::fromUtf8(f.einstellung);
        const qsizetype vorher = schritte();
        // Calls the overlay's callback directly, with no drawing by mouse, so that just the
        // editor's side of adding is tested.
        warteEbene(0)->eingaben().beiHinzufuegen(rechteck({}, QString::fromUtf8(f.eigener)));
        EXPECT_EQ(schritte(), vorher + 1);
        // Every pass appends another annotation to the same page, so the one just added is the
        // last.
        EXPECT_EQ(anmerkungen().last()->autor, QString::fromUtf8(f.ergebnis)) << f.eigener << "/" << f.einstellung;
    }
}

TEST_F(PdfEditorEbenenTest, StilNurWoDieArtEsKennt) {
    starten();
    const AnmerkungPtr bild = Anmerkung::neu(
        {.art = AnmerkungsArt::bild, .punkte = {{10, 10}, {60, 60}}, .farbe = 0xFF000000, .breite = 1});
    const AnmerkungPtr marker = Anmerkung::neu({.art = AnmerkungsArt::hervorheben,
                                                .punkte = {{10, 100}, {90, 90}},
                                                .deckkraft = 0.5,
                                                .farbe = 0xFFFFEB3B,
                                                .breite = 1});
    const AnmerkungPtr kasten = rechteck();
    const AnmerkungPtr weiterer = rechteck();
    // The order fixes the indexes used below: 0 is the image, 1 the marker, 2 and 3 the
    // rectangles.
    for (const AnmerkungPtr& a : {bild, marker, kasten, weiterer})
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, a);
    AnmerkungsSteuerung& st = editor->steuerung();

    // An image takes no colour: unchanged, one step all the same, and the
    // tool keeps the colour for new annotations.
    st.auswaehlen(Auswahl{bild, 0});
    qsizetype vorher = schritte();
    // Members not given in the style stay unset, so this asks for a new colour and nothing else.
    editor->seitenEbenen()._stil({.farbe = 0xFF00FF00});
    EXPECT_EQ(schritte(), vorher + 1);
    EXPECT_EQ(anmerkungen()[0]->farbe, 0xFF000000u);
    EXPECT_EQ(st.farbe, 0xFF00FF00u);

    // A marker takes only the colour, which is the tool's marker colour.
    st.auswaehlen(Auswahl{marker, 0});
    // All three values differ from the marker's own 1, 0.5 and yellow, so one that was wrongly
    // applied would show in the checks below.
    editor->seitenEbenen()._stil({.breite = 9, .deckkraft = 0.3, .farbe = 0xFF2196F3});
    EXPECT_EQ(anmerkungen()[1]->breite, 1);
    EXPECT_EQ(anmerkungen()[1]->deckkraft, 0.5);
    EXPECT_EQ(anmerkungen()[1]->farbe, 0xFF2196F3u);
    // The controller keeps the marker colour apart from the general colour, so restyling a marker
    // sets the colour for later markers.
    EXPECT_EQ(st.markerFarbe, 0xFF2196F3u);
    // The selection has to point at the object now in the page's list. If it kept the one from
    // before the change, the next action would work on an annotation the page no longer holds.
    EXPECT_EQ(st.auswahl->anmerkung, anmerkungen()[1]) << "the changed one stays selected";

    // A rectangle takes everything; only the primary selection changes.
    st.mehrereAuswaehlen(0, {kasten, weiterer});
    vorher = schritte();
    // The first of the selected annotations is the primary one and the other counts as additional.
    // Width and fill go to the first alone, in one undo step.
    editor->seitenEbenen()._stil({.breite = 5, .gefuellt = true});
    EXPECT_EQ(schritte(), vorher + 1);
    EXPECT_EQ(anmerkungen()[2]->breite, 5);
    EXPECT_TRUE(anmerkungen()[2]->gefuellt);
    // Compares the pointer: the second rectangle is not just equal, it is the same untouched
    // object.
    EXPECT_EQ(anmerkungen()[3], weiterer);
    // Restyling leaves a single selection behind, the additional ones are dropped.
    EXPECT_TRUE(st.weitere.isEmpty());
}

TEST_F(PdfEditorEbenenTest, TextAendernLoeschenUndMessungUmwandeln) {
    starten();
    const AnmerkungPtr notiz = Anmerkung::neu({.art = AnmerkungsArt::notiz,
                                               .punkte = {{30, 30}},
                                               .farbe = 0xFFFFEB3B,
                                               .breite = 1,
                                               .text = QStringLiteral("Alt")});
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, notiz);
    AnmerkungsSteuerung& st = editor->steuerung();
    st.auswaehlen(Auswahl{notiz, 0});

    // Opens the text prompt for the selected note, checks what it offers, enters the text and
    // confirms. It expects the note to read "Alt" still, so it can be used until a call has
    // changed the text, and not after. A failed ASSERT in here leaves the lambda but not the test.
    const auto antworten = [&](const QString& text) {
        // The call returns while the dialog is still open. The future finishes after the click on
        // OK, so it has to be kept until then.
        QFuture<void> fertig = editor->seitenEbenen()._auswahlText();
        QDialog* dialog = test::offenerDialog(QStringLiteral("text_dialog"));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Notiz");
        auto* eingabe = test::element<QPlainTextEdit>(dialog, "text_eingabe");
        EXPECT_EQ(eingabe->toPlainText(), "Alt");
        eingabe->setPlainText(text);
        QTest::mouseClick(test::element(dialog, "text_ok"), Qt::LeftButton);
        ASSERT_TRUE(test::warteBis([&] { return fertig.isFinished(); }));
    };
    const qsizetype vorher = schritte();
    // Trimmed at the end this is "Alt" again, the text the note already has, so no undo step may
    // appear.
    antworten(QStringLiteral("Alt  \n"));
    EXPECT_EQ(schritte(), vorher) << "the same text with trailing white space changes nothing";
    // The blank at the end is cut before storing: "Neu " becomes "Neu".
    antworten(QStringLiteral("Neu "));
    EXPECT_EQ(anmerkungen()[0]->text, "Neu");
    EXPECT_EQ(st.auswahl->anmerkung, anmerkungen()[0]);

    const AnmerkungPtr linie = Anmerkung::neu(
        {.art = AnmerkungsArt::linie, .punkte = {{100, 100}, {200, 100}}, .farbe = 0xFF000000, .breite = 1});
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*bearbeitung, 0, linie);
    st.auswaehlen(Auswahl{linie, 0});
    // Works on the selected annotation, here the line at index 1, and reports the measured text as
    // a message. The next checks compare that message with the text of the annotation itself.
    editor->seitenEbenen()._messungUmwandeln(QStringLiteral("strecke"));
    ASSERT_EQ(anmerkungen()[1]->art, AnmerkungsArt::messung);
    EXPECT_FALSE(meldung().isEmpty());
    EXPECT_EQ(meldung(), anmerkungen()[1]->messText());
    // Lets pending events run first, then puts a marker text in the place of the message. If the
    // marker is still there after the next conversion, no new message was shown.
    test::ereignisseAbarbeiten();
    editor->_meldung(QStringLiteral("-"));
    // The way back: the measurement becomes a plain line again, which has no measured text to
    // report.
    editor->seitenEbenen()._messungUmwandeln(QStringLiteral("ohne"));
    EXPECT_EQ(anmerkungen()[1]->art, AnmerkungsArt::linie);
    EXPECT_EQ(meldung(), "-") << "no label for a plain line";

    // Deleting a multiple selection is one step.
    st.mehrereAuswaehlen(0, {anmerkungen()[0], anmerkungen()[1]});
    const qsizetype vorLoeschen = schritte();
    editor->seitenEbenen()._auswahlLoeschen();
    EXPECT_TRUE(anmerkungen().isEmpty());
    EXPECT_EQ(schritte(), vorLoeschen + 1);
    // Nothing may stay selected once the annotations are gone from the page.
    EXPECT_FALSE(st.auswahl);
}

TEST_F(PdfEditorEbenenTest, KalibrierungNeuerSeitentextUndMassstab) {
    starten();
    // The prompt hands its number back through the future, so the dialog has to be filled in
    // before there is a result.
    QFuture<std::optional<double>> strecke = editor->seitenEbenen()._streckeErfragen();
    QDialog* dialog = test::offenerDialog(QStringLiteral("zahl_dialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Maßstab kalibrieren");
    // The blanks are ignored and the comma is read as the decimal sign, so " 1,5 " gives 1.5.
    test::element<QLineEdit>(dialog, "zahl_eingabe")->setText(QStringLiteral(" 1,5 "));
    QTest::mouseClick(test::element(dialog, "zahl_ok"), Qt::LeftButton);
    ASSERT_TRUE(test::warteBis([&] { return strecke.isFinished(); }));
    // Compared as an optional, so a result without a value fails here instead of passing for a
    // number.
    EXPECT_EQ(strecke.result(), 1.5);

    const AnmerkungsEbenenEingaben& e = warteEbene(0)->eingaben();
    // A page without a scale gives no value at all, not a default such as 1.
    EXPECT_FALSE(e.massstabBei({10, 10}));
    e.massstabSpeichern({10, 10}, 250);
    // The overlay is fetched again, because storing the scale may have led to new layers. The
    // lookup at the same point now finds 250.
    EXPECT_EQ(warteEbene(0)->eingaben().massstabBei({10, 10}), 250);

    // Set before the text is placed: the request below names font, size and text but no colour, so
    // the colour has to come from the tool.
    editor->steuerung().farbe = 0xFF1565C0;
    QFuture<void> fertig =
        editor->seitenEbenen()._neuerText(1, {72, 700}, NeuerSeitenText{14, QStringLiteral("Times-Bold"), "Titel"});
    // The text is in the model as soon as the call returns. What the future still waits for is the
    // new rendering of the page.
    ASSERT_EQ(bearbeitung->eintraege()[1]->seitenTexte.size(), 1);
    const SeitenText& t = *bearbeitung->eintraege()[1]->seitenTexte[0];
    EXPECT_EQ(t.text, "Titel");
    EXPECT_EQ(t.groesse, 14);
    EXPECT_EQ(t.schrift, "Times-Bold");
    EXPECT_EQ(t.farbe, 0xFF1565C0u);
    EXPECT_EQ(t.position, (PdfPunkt{72, 700}));
    ASSERT_TRUE(test::warteBis([&] { return fertig.isFinished(); }));
    EXPECT_FALSE(editor->beschaeftigt()) << "it waited for the rendering of the page";
    // The placed text is part of the saved page content.
    EXPECT_TRUE(
        test::seitenTexte(test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf).value(1).contains("Titel"));
}

TEST_F(PdfEditorEbenenTest, SchreibenAufDerSeiteUndTabUeberSeiten) {
    starten(3);
    Einstellungen::instanz().autor = QStringLiteral("Tester");
    AnmerkungsSteuerung& st = editor->steuerung();

    // Type, then click elsewhere: one annotation without the trailing space.
    st.waehlen(AnmerkungsArt::text);
    AnmerkungsEbene* e0 = ebene(0);
    // Positions are given in page points and converted through the overlay, so the click lands
    // right at whatever zoom the view has.
    QTest::mouseClick(e0, Qt::LeftButton, {}, e0->zuBildschirm({100, 700}).toPoint());
    // The input gets the focus a little later, and there may be no focus widget at all until then,
    // so the pointer is tested before its name.
    ASSERT_TRUE(test::warteBis([&] {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "text_auf_seite";
    }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Wort "));
    // This click ends the writing. It must not open a second entry at the new place, which the
    // check on schreibEintrag() below makes sure of.
    QTest::mouseClick(ebene(0), Qt::LeftButton, {}, ebene(0)->zuBildschirm({300, 500}).toPoint());
    ASSERT_EQ(anmerkungen().size(), 1);
    EXPECT_EQ(anmerkungen()[0]->text, "Wort");
    EXPECT_EQ(anmerkungen()[0]->autor, "Tester");
    EXPECT_FALSE(ebene(0)->texteingabe()->schreibEintrag());

    // Tab from page 1's last text field opens the first one of the next
    // page that has one (page 2 has none).
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, textfeld("Vorname", {100, 400, 250, 420}));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, textfeld("Nachname", {300, 400, 450, 420}));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 2, textfeld("Strasse", {100, 700, 250, 720}));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 2, textfeld("Ort", {100, 600, 250, 620}));
    // Clicks open form fields in this mode. Without it the text tool chosen above would still be
    // active.
    st.modusSetzen(Modus::formular);
    // The point (350, 410) lies in "Nachname", which spans 300 to 450 across and 400 to 420 up. It
    // is the page's second and last field, so Tab has to leave the page from here.
    QTest::mouseClick(ebene(0), Qt::LeftButton, {}, ebene(0)->zuBildschirm({350, 410}).toPoint());
    ASSERT_TRUE(test::warteBis([&] {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "feld_eingabe";
    }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Muster"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The third page may not have an overlay yet, so every pointer on the way is tested. The wait
    // ends when a field is open there and the focus sits in a direct child of that overlay.
    ASSERT_TRUE(test::warteBis([&] {
        AnmerkungsEbene* e2 = ebene(2);
        return e2 && e2->texteingabe() && e2->texteingabe()->feld() &&
               QApplication::focusWidget() && QApplication::focusWidget()->parentWidget() == e2;
    }));
    // "Strasse" is the first field on its page, both by order of adding and by height: y grows
    // upwards in PDF, so 700 is above 600.
    EXPECT_EQ(ebene(2)->texteingabe()->feld()->name, "Strasse");
    EXPECT_EQ(bearbeitung->eintraege()[0]->felder[1]->wert, "Muster") << "the value went in on the way";
    // The request to open a field on another page must be used up once the field is open, or it
    // would still be pending for a later overlay.
    EXPECT_FALSE(st.feldAnfrage.has_value());

    // Shift+Tab from there goes back to page 1's last field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Going backwards enters the page at its end: "Nachname" opens, not "Vorname".
    ASSERT_TRUE(test::warteBis([&] {
        return ebene(0) && ebene(0)->texteingabe()->feld() && ebene(0)->texteingabe()->feld()->name == "Nachname";
    }));

    // Past the last page with fields there is nowhere to go: no wrap-around.
    QFuture<void> ende = editor->seitenEbenen()._feldTabEnde(2, false);
    // With no page left to go to, the call has nothing to wait for. It is finished on return and
    // leaves no request behind.
    EXPECT_TRUE(ende.isFinished());
    EXPECT_FALSE(st.feldAnfrage.has_value());
}

TEST_F(PdfEditorEbenenTest, GetippterWertHaeltSichAnDieHoechstlaenge) {
    starten(1);
    // Both fields hold at most 2 characters and differ in whether they take several lines, which
    // decides when the limit is applied.
    const auto begrenzt = [](const QString& name, PdfRechteck r, bool mehrzeilig) {
        return std::make_shared<const FormFeld>(
            FormFeld{.name = name, .typ = FeldTyp::text, .rechteck = r, .mehrzeilig = mehrzeilig, .maxLaenge = 2});
    };
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, begrenzt("PLZ", {100, 700, 250, 720}, false));
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, begrenzt("Notiz", {100, 500, 250, 560}, true));
    editor->steuerung().modusSetzen(Modus::formular);
    // Opens the field under the point, types and leaves with Escape. Escape does not throw the
    // input away here: the checks after each call find the typed value in the model.
    const auto tippen = [&](PdfPunkt p, const QString& text) {
        QTest::mouseClick(ebene(0), Qt::LeftButton, {}, ebene(0)->zuBildschirm(p).toPoint());
        ASSERT_TRUE(test::warteBis([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "feld_eingabe";
        }));
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };

    // A line stops taking characters at the limit.
    tippen({150, 710}, QStringLiteral("Korpus 42"));
    // Of the nine characters in "Korpus 42" the line accepts the first two, so nothing is left to
    // cut when the value is taken.
    ASSERT_TRUE(test::warteBis([&] { return bearbeitung->eintraege()[0]->felder[0]->wert == "Ko"; }));
    // A box of several lines takes them, and the value is cut when it is
    // taken, with a word to the user.
    tippen({150, 530}, QStringLiteral("Korpus"));
    // All six letters of "Korpus" reach the box, and the cut to "Ko" happens as the value goes
    // into the model.
    ASSERT_TRUE(test::warteBis([&] { return bearbeitung->eintraege()[0]->felder[1]->wert == "Ko"; }));
    EXPECT_EQ(meldung(), "„Notiz“ nimmt höchstens 2 Zeichen auf, der Wert wurde gekürzt");
}

// A character beyond 16 bits (an emoji) cannot be written into a field on
// saving: the value would make every save fail. It is left out when the
// value is taken, with a word to the user.
TEST_F(PdfEditorEbenenTest, GetippterWertOhneZeichenDieDasSpeichernVerweigert) {
    starten(1);
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, textfeld("Name", {100, 700, 250, 720}));
    editor->steuerung().modusSetzen(Modus::formular);
    QTest::mouseClick(ebene(0), Qt::LeftButton, {}, ebene(0)->zuBildschirm({150, 710}).toPoint());
    ASSERT_TRUE(test::warteBis([&] {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "feld_eingabe";
    }));
    // Typed as one input event, as an input method or a paste hands it over.
    QKeyEvent eingabe(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("A\U0001F600 Ωλ中"));
    // sendEvent() delivers at once and does not take ownership, so the event may live on the
    // stack. A posted event would have to be on the heap.
    QApplication::sendEvent(QApplication::focusWidget(), &eingabe);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::warteBis([&] { return !bearbeitung->eintraege()[0]->felder[0]->wert.isEmpty(); }));
    // The emoji U+1F600 needs two 16-bit units and is dropped. The blank after it, the Greek
    // letters and the Chinese character fit into one unit each and stay.
    EXPECT_EQ(bearbeitung->eintraege()[0]->felder[0]->wert, QStringLiteral("A Ωλ中"));
    EXPECT_EQ(meldung(), "„Name“ nimmt keine Zeichen wie Emojis auf, sie wurden entfernt");
}

TEST_F(PdfEditorEbenenTest, FeldDessenSeiteAusDemBildGehtBehaeltDenWert) {
    // Four pages leave enough distance for the first one to get out of view entirely.
    starten(4);
    formular_bearbeitung::feldHinzufuegen(*bearbeitung, 0, textfeld("Name", {100, 700, 250, 720}));
    editor->steuerung().modusSetzen(Modus::formular);
    QTest::mouseClick(ebene(0), Qt::LeftButton, {}, ebene(0)->zuBildschirm({150, 710}).toPoint());
    ASSERT_TRUE(test::warteBis([&] {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "feld_eingabe";
    }));
    // Neither Tab nor Escape follows, so the input is still open with an unsaved value when the
    // page goes away.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Eva"));
    editor->navigation()._zuSeite(3);
    ASSERT_TRUE(test::warteBis([&] { return !ebene(0); })) << "the first page left the view";
    // The value has to reach the model when the overlay is dropped, since the input widget
    // disappears with it.
    EXPECT_TRUE(test::warteBis([&] { return bearbeitung->eintraege()[0]->felder[0]->wert == "Eva"; }));
}

}  // namespace

TEST_F(PdfEditorEbenenTest, StempelAusDemDialogLiegtNachEinemTipp) {
    starten();
    // The chosen language holds for the whole process, so it is put back at the end for the tests
    // that follow.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    auto fertig = editor->stempel()._stempel();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(test::warteBis([&] {
        dialog = editor->window()->findChild<QDialog*>(QStringLiteral("stempel_dialog"));
        return dialog && dialog->isVisible();
    }));
    // The date box comes first, because clicking a stamp finishes the dialog: the future is
    // awaited right after it.
    test::element<QCheckBox>(dialog, "stempel_datum")->click();
    test::element<QPushButton>(dialog, "stempel_ENTWURF")->click();
    test::warteAuf(fertig);
    EXPECT_EQ(meldung(), "Auf die Stelle tippen, an der der Stempel stehen soll");
    AnmerkungsEbene* e = warteEbene(0);
    // Choosing the stamp merely arms the tool. The annotation comes into being with this tap in
    // the middle of the page.
    QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, QPoint(e->width() / 2, e->height() / 2));
    ASSERT_TRUE(test::warteBis([&] { return anmerkungen().size() == 1; }));
    const AnmerkungPtr s = anmerkungen().first();
    EXPECT_EQ(s->art, AnmerkungsArt::stempel);
    EXPECT_EQ(s->text, "ENTWURF");
    EXPECT_EQ(s->farbe, 0xFF1565C0u);
    // Builds the rectangle spanned by the points, so the checks do not depend on which corner is
    // stored first.
    const PdfRechteck r = PdfRechteck::ausPunkten(s->punkte);
    // The size is in page points and is the same wherever the tap lands. The small tolerance
    // covers floating-point rounding.
    EXPECT_NEAR(r.rechts - r.links, 107.28, 1e-9);
    EXPECT_NEAR(r.oben - r.unten, 30.6, 1e-9);
    Sprache::setzeGewaehlt(std::nullopt);
}

TEST_F(PdfEditorEbenenTest, NeuerStempelAusDerSeiteUeberDasSeitenmenue) {
    starten();
    // The page as shown becomes the stamp, own annotations included.
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *bearbeitung, 1,
        Anmerkung::neu(
            {.art = AnmerkungsArt::rechteck, .punkte = {{300, 500}, {400, 450}}, .farbe = 0xFFD32F2F, .breite = 4}));
    editor->seiten()._seitenMenue(1, QPoint(40, 200));
    QMenu* menue = nullptr;
    ASSERT_TRUE(test::warteBis([&] {
        menue = editor->findChild<QMenu*>(QStringLiteral("seitenmenue"));
        return menue && menue->isVisible();
    }));
    // Page numbers count from 1 here, so page index 1 is the current page 2.
    EXPECT_EQ(editor->aktuelleSeite().value_or(0), 2) << "the pressed page becomes the current one";
    QStringList ids;
    // Cuts the 12 characters of "seitenmenue_" from each name, so "seitenmenue_kopieren" becomes
    // "kopieren". Separators become "-", which lets one comparison cover entries, order and
    // grouping.
    for (QAction* a : menue->actions())
        ids << (a->isSeparator() ? QStringLiteral("-") : a->objectName().mid(12));
    // The clipboard is the process's: what an earlier test copied shows.
    const QStringList ablage = EditorSeitenbefehle::ablage().gefuellt() ? QStringList{"einfuegen"} : QStringList{};
    EXPECT_EQ(ids, (QStringList{"ausschneiden", "kopieren"} + ablage +
                       QStringList{"-", "loeschen", "-", "leer", "datei", "extrahieren", "ersetzen", "duplizieren", "-",
                                   "links", "rechts", "halb", "zuschneiden", "groesse", "bild", "-", "bereich_loeschen",
                                   "bereich_drehen", "-", "auswaehlen", "neues_dokument", "neuer_stempel", "-",
                                   "groesser", "kleiner", "-", "drucken", "eigenschaften"}));
    // trigger() runs the action but does not close the menu as a click would, so the menu is
    // closed separately.
    menue->findChild<QAction*>(QStringLiteral("seitenmenue_neuer_stempel"))->trigger();
    menue->close();

    QDialog* dialog = test::offenerDialog(QStringLiteral("neuer_stempel_dialog"));
    ASSERT_TRUE(dialog);
    auto* name = test::element<QLineEdit>(dialog, "stempel_name");
    EXPECT_EQ(name->text(), "Stempel");
    // The blanks around the name are dropped: the message and the stored stamp both read
    // "Prüfung".
    name->setText(QStringLiteral("  Prüfung "));
    test::element<QPushButton>(dialog, "stempel_anlegen")->click();
    ASSERT_TRUE(test::warteBis([&] { return meldung() == "Stempel „Prüfung“ angelegt, zu finden unter Stempel"; }));
    std::optional<BildStempel> gespeichert;
    for (const BildStempel& s : BildStempelSpeicher::instanz().laden())
        if (s.name == "Prüfung")
            gespeichert = s;
    ASSERT_TRUE(gespeichert);
    // Bytes that are not a readable PNG give a null image, caught by the next check. The fixed
    // format makes sure the pixels carry alpha.
    const QImage bild = QImage::fromData(gespeichert->png, "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(bild.isNull());
    EXPECT_EQ(qAlpha(bild.pixel(0, 0)), 0) << "white paper transparent";
    bool rot = false;
    // Where the frame ends up depends on the size of the picture, so all pixels are searched until
    // the first match.
    for (int y = 0; y < bild.height() && !rot; ++y)
        for (int x = 0; x < bild.width() && !rot; ++x) {
            // The frame's colour 0xFFD32F2F has red 211 and green 47. The limits of 170 and 90
            // leave room for scaling and smoothing, and the alpha limit rules out faint edge
            // pixels.
            const QRgb p = bild.pixel(x, y);
            rot = qAlpha(p) > 200 && qRed(p) > 170 && qGreen(p) < 90;
        }
    EXPECT_TRUE(rot) << "the own annotation is part of the stamp";
    // The stamp store is shared across the process, so the new stamp is removed again for the
    // tests after this one.
    BildStempelSpeicher::instanz().entfernen(QStringLiteral("Prüfung"));
}

TEST_F(PdfEditorEbenenTest, AusrichtenKopierenUndEinfuegenAlsEinSchritt) {
    starten();
    // The left edges are 50 for the first and 80 for the second, so aligning has something to
    // move.
    const AnmerkungPtr a = rechteck(), b = Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                                                          .punkte = {{80, 300}, {120, 330}},
                                                          .breite = 2});
    anmerkungs_bearbeitung::anmerkungenHinzufuegen(*bearbeitung, {{0, {a, b}}});
    editor->steuerung().auswaehlen(Auswahl{a, 0});
    editor->steuerung().weitereUmschalten(b);
    const qsizetype vorher = schritte();
    // The primary selection sets the edge: the second rectangle moves 30 points to the left and
    // the first stays where it is.
    editor->seitenEbenen()._ausrichten(Ausrichtung::links);
    EXPECT_EQ(schritte(), vorher + 1);
    ASSERT_EQ(anmerkungen(0).size(), 2);
    EXPECT_EQ(anmerkungen(0)[0], a);
    EXPECT_DOUBLE_EQ(anmerkungen(0)[1]->umriss().links, a->umriss().links);
    // The moved rectangle stays in the additional selection, which must refer to the object now on
    // the page.
    ASSERT_EQ(editor->steuerung().weitere.size(), 1);
    EXPECT_EQ(editor->steuerung().weitere.first(), anmerkungen(0)[1]);

    // Copied on the current page and pasted there three times: 12, 24, 36 points off.
    editor->steuerung().auswaehlen(Auswahl{a, 0});
    ASSERT_TRUE(editor->stempel()._kopieren(false));
    ASSERT_EQ(editor->aktuelleSeite().value_or(1), 1);
    // The first copy starts at (62, 38), the second at (74, 26), the third at (86, 14). Each goes
    // further right and down, as y grows upwards, so the copies do not hide each other.
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(editor->stempel()._einfuegen());
        EXPECT_EQ(anmerkungen(0).last()->punkte.first(), (PdfPunkt{50.0 + 12 * n, 50.0 - 12 * n}));
        EXPECT_EQ(editor->steuerung().auswahl->anmerkung, anmerkungen(0).last());
    }
    // Cut and pasted: in place, the original gone meanwhile.
    editor->steuerung().auswaehlen(Auswahl{a, 0});
    ASSERT_TRUE(editor->stempel()._kopieren(true));
    EXPECT_EQ(sichtbareMeldung(), "1 Anmerkung ausgeschnitten");
    EXPECT_FALSE(anmerkungen(0).contains(a));
    ASSERT_TRUE(editor->stempel()._einfuegen());
    // A fresh cut starts the offset anew, and with the original gone there is nothing to cover, so
    // the points are exactly those of the original.
    EXPECT_EQ(anmerkungen(0).last()->punkte, a->punkte);
}
