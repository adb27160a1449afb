// Editing the objects of the page content from the editor: what a tap or a
// frame picks, the action dialog, and the whole flow on a page with a
// background image, a logo over it and a text run.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/dokument/umschreiben/umschreiben.h"
#include "gemeinsam/bilder_seite.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "screens/pdf_editor.h"
#include "screens/editor/objekte.h"
#include "screens/editor/dienste.h"
#include "screens/editor/formular.h"
#include "widgets/anmerkungs_ebene.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace velmor;

namespace {

SeitenObjekt objekt(int index, int typ, PdfRechteck r) { return {index, r, typ}; }

QList<int> indizes(const QList<SeitenObjekt>& liste) {
    QList<int> r;
    for (const SeitenObjekt& o : liste)
        r << o.index;
    return r;
}

// A 180 × 40 rectangle hanging from the tapped point, as the overlay makes it.
PdfRechteck tipp(double x, double y) { return {x, y - 40, x + 180, y}; }

class PdfEditorObjekteTest : public test::EditorTest {
protected:

    void starten(const QByteArray& pdf) {
        oeffnenUndZeigen(pdf, QStringLiteral("Objekte.pdf"),
                         {.groesse = {1100, 900},
                          .aktiv = true,
                          .bereit = [this] { return editor->viewer().istBereit() && ebene(); }});
    }
    AnmerkungsEbene* ebene() { return editor->findChild<AnmerkungsEbene*>(QStringLiteral("ebene_0")); }
    // A click on page 1 at a point in page space.
    void tippen(double x, double y) {
        AnmerkungsEbene* e = nullptr;
        ASSERT_TRUE(test::warteBis([&] { return (e = ebene()) != nullptr; }));
        QTest::mouseClick(e, Qt::LeftButton, {}, e->zuBildschirm({x, y}).toPoint());
    }
    bool meldungIst(const QString& text) { return test::warteBis([&] { return sichtbareMeldung() == text; }); }
    // The action dialog open now, answered with the button `schluessel`;
    // its title.
    QString aktion(const QString& schluessel) {
        QPointer<QDialog> d = test::offenerDialog("objekt_dialog");
        if (!d)
            return QStringLiteral("(kein Dialog)");
        const QString titel = d->windowTitle();
        QTest::mouseClick(test::element<QPushButton>(d, schluessel), Qt::LeftButton);
        test::warteBis([&] { return !d || !d->isVisible(); });
        return titel;
    }
    // Waits for the action dialog to open again after a change.
    bool dialogWiederOffen() { return test::offenerDialog("objekt_dialog") != nullptr; }

};

}  // namespace

TEST(ObjekteWaehlen, TippOderRahmen) {
    EXPECT_EQ(EditorFormular::_tippPunkt({10, 20, 190, 60}), (std::optional<PdfPunkt>(PdfPunkt{10, 60})));
    EXPECT_EQ(EditorFormular::_tippPunkt({10, 20, 190.02, 60}), std::nullopt) << "a drawn frame";

    // Two images and a text run in a row, a large background behind them.
    const QList<SeitenObjekt> seite{
        objekt(0, 3, {0, 0, 595, 842}),    objekt(1, 3, {100, 600, 160, 640}), objekt(2, 3, {200, 600, 260, 640}),
        objekt(3, 1, {300, 610, 380, 625}), objekt(4, 2, {100, 100, 120, 110}),
    };
    struct Fall {
        const char* name;
        PdfRechteck rechteck;
        QList<int> gewaehlt;
    };
    const QList<Fall> faelle{
        {"frame around two images and a text", {90, 590, 390, 650}, {1, 2, 3}},
        {"frame in empty space: the object under its centre", {120, 615, 140, 625}, {1}},
        {"tap on the logo over the background", tipp(130, 620), {1}},
        {"tap 2 pt left of the small shape", tipp(98, 105), {4}},
        {"tap 4 pt left of it: the background", tipp(96, 105), {0}},
        {"tap outside every object", tipp(700, 900), {}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(indizes(EditorObjekte::_objekteIn(seite, f.rechteck)), f.gewaehlt) << f.name;
}

TEST_F(PdfEditorObjekteTest, LogoWaehlenSkalierenVerschiebenUndLoeschen) {
    ASSERT_NO_FATAL_FAILURE(starten(test::bilderSeite()));
    const PdfRechteck logo{100, 600, 160, 640};

    // Escape (the hand tool) cancels the place request; a tap where no
    // object lies says so.
    QFuture<void> lauf = editor->objekte()._objekteBearbeiten();
    EXPECT_EQ(editor->steuerung().modus, Modus::feldAnlegen);
    EXPECT_TRUE(meldungIst("Objekt antippen oder einen Rahmen um mehrere Objekte aufziehen (Esc bricht ab)"));
    editor->steuerung().modusSetzen(Modus::hand);
    ASSERT_TRUE(test::warteBis([&] { return lauf.isFinished(); }));
    lauf = editor->objekte()._objekteBearbeiten();
    tippen(580, 20);
    EXPECT_TRUE(meldungIst("Dort liegt kein Objekt des Originals"));
    ASSERT_TRUE(test::warteBis([&] { return lauf.isFinished(); }));

    lauf = editor->objekte()._objekteBearbeiten();
    tippen(130, 620);
    ASSERT_TRUE(dialogWiederOffen());
    EXPECT_EQ(editor->steuerung().objektSeite.value_or(-1), 0);
    ASSERT_EQ(editor->steuerung().objektRahmen.size(), 1);
    test::rahmenNahe(editor->steuerung().objektRahmen[0], logo, "the logo is highlighted, not the background");

    // Larger, then smaller: the logo is back where it was, still picked.
    EXPECT_EQ(aktion("objekt_groesser"), "1 Objekt gewählt (Bild)");
    ASSERT_TRUE(dialogWiederOffen());
    ASSERT_EQ(editor->steuerung().objektRahmen.size(), 1);
    test::rahmenNahe(editor->steuerung().objektRahmen[0], {92.5, 595, 167.5, 645}, "125 % about the centre");
    aktion("objekt_kleiner");
    ASSERT_TRUE(dialogWiederOffen());
    ASSERT_EQ(editor->steuerung().objektRahmen.size(), 1);
    test::rahmenNahe(editor->steuerung().objektRahmen[0], logo, "back to its size");
    test::rahmenNahe(test::warteAuf(umschreiben::objekteLesen(*bearbeitung, 0))[1].rahmen, logo, "on the page too");

    // Moving: the centre lands on the tapped point (a tap as the overlay
    // hands it on, to the exact point).
    aktion("objekt_verschieben");
    EXPECT_TRUE(meldungIst("Neue Stelle antippen: dorthin kommt die Mitte der Auswahl"));
    test::warteAuf(editor->formular()._feldAnlegen(0, FeldTyp::unterschrift, tipp(300, 400)));
    ASSERT_TRUE(dialogWiederOffen());
    ASSERT_EQ(editor->steuerung().objektRahmen.size(), 1);
    test::rahmenNahe(editor->steuerung().objektRahmen[0], {270, 380, 330, 420}, "moved");

    aktion("objekt_loeschen");
    EXPECT_TRUE(meldungIst("1 Objekt gelöscht"));
    ASSERT_TRUE(test::warteBis([&] { return lauf.isFinished(); }));
    EXPECT_FALSE(editor->steuerung().objektSeite.has_value()) << "the highlight ends with the command";
    EXPECT_TRUE(editor->steuerung().objektRahmen.isEmpty());

    // The saved page draws the background image only.
    const QByteArray gespeichert = test::warteAuf(dokument_speichern::speichern(*bearbeitung)).pdf;
    const int bilder = test::imEngine([gespeichert] {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineDokument d = EngineDokument::ausBytes(gespeichert);
        EngineSeite s(d.get(), 0);
        int n = 0;
        for (int i = 0; i < pd.FPDFPage_CountObjects(s.get()); ++i)
            n += pd.FPDFPageObj_GetType(pd.FPDFPage_GetObject(s.get(), i)) == 3;
        return n;
    });
    EXPECT_EQ(bilder, 1);
}

TEST_F(PdfEditorObjekteTest, OhneAenderungsrechtKeineAuswahl) {
    const std::optional<QByteArray> gesperrt = test::verschluesselt(test::bilderSeite(), "", "eigner", {"--modify=none"});
    ASSERT_TRUE(gesperrt);
    ASSERT_NO_FATAL_FAILURE(starten(*gesperrt));
    ASSERT_FALSE(bearbeitung->daten().rechte.aendern);
    QFuture<void> lauf = editor->objekte()._objekteBearbeiten();
    EXPECT_TRUE(meldungIst("Die Berechtigungen dieses PDFs erlauben keine Änderungen"));
    EXPECT_TRUE(lauf.isFinished());
    EXPECT_NE(editor->steuerung().modus, Modus::feldAnlegen);
}

TEST_F(PdfEditorObjekteTest, ImSeitenOrganisatorGehtDieAuswahlZurLeseansicht) {
    ASSERT_NO_FATAL_FAILURE(starten(test::bilderSeite()));
    editor->_modusSetzen(EditorModus::seiten);
    QFuture<void> lauf = editor->objekte()._objekteBearbeiten();
    ASSERT_TRUE(test::warteBis([&] {
        return editor->modus() == EditorModus::lesen && editor->steuerung().modus == Modus::feldAnlegen;
    }));
    // A second request replaces the first, which ends as cancelled.
    QFuture<std::optional<std::pair<int, PdfRechteck>>> zweite = editor->formular()._signaturPlatzAufziehen();
    ASSERT_TRUE(test::warteBis([&] { return lauf.isFinished(); }));
    EXPECT_FALSE(editor->steuerung().objektSeite.has_value());
    EXPECT_TRUE(meldungIst("Signaturplatz auf der Seite aufziehen oder antippen (Esc oder anderes Werkzeug bricht ab)"));
    editor->steuerung().waehlen(AnmerkungsArt::rechteck);
    ASSERT_TRUE(test::warteBis([&] { return zweite.isFinished(); }));
    EXPECT_FALSE(zweite.result().has_value()) << "another tool ends the request";
}
