// The side panel inside the editor, driven by its element keys: a thumbnail
// goes to its page, a rotate button turns the page in one undo step, and
// the all-layers box makes every layer visible.
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/struktur/lesezeichen_bearbeitung.h"
#include "data/dokument/struktur/struktur_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "screens/pdf_editor.h"
#include "screens/editor/seitenleiste.h"
#include "screens/editor/dienste.h"
#include "screens/editor/navigation.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/pdf_ansicht.h"
#include "widgets/seitenleiste.h"
#include "widgets/seitenleiste_inhalt.h"
#include "widgets/seitenleiste_seiten.h"
#include "widgets/seiten_vorschau.h"
#include "widgets/statusleiste.h"
#include "widgets/vorschau_aufloesung.h"
#include "widgets/zwei_finger_zoom.h"

#include <QCheckBox>
#include <QScrollBar>
#include <QTest>

using namespace velmor;

namespace {

class SeitenleisteEditorTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        pdf = test::pdfMitSeiten({"Seite 1", "Seite 2", "Seite 3", "Seite 4", "Seite 5", "Seite 6"});
        oeffnen(pdf, QStringLiteral("Bericht.pdf"));
    }
    void starten() {
        ASSERT_NO_FATAL_FAILURE(editorZeigen(pdf, {.bereit = [this] { return editor->viewer().istBereit(); }}));
        ASSERT_TRUE(editor->seitenleiste().seitenleisteGezeigt());
        auto* liste = editor->findChild<LeistenSeitenListe*>();
        ASSERT_TRUE(liste);
        // Only the rows in view have cells: page 4 is scrolled to.
        liste->verticalScrollBar()->setValue(liste->verticalScrollBar()->maximum());
        ASSERT_TRUE(test::warteBis([&] { return editor->findChild<LeistenZelle*>(QStringLiteral("leiste_seite_3")); }));
    }
    QWidget* el(const QString& schluessel) { return test::element(editor.get(), schluessel); }

    QByteArray pdf;
};

}  // namespace

TEST_F(SeitenleisteEditorTest, VorschauFuehrtZurSeiteUndDrehenIstEinSchritt) {
    ASSERT_NO_FATAL_FAILURE(starten());
    auto* viewer = editor->findChild<PdfAnsichtSteuerung*>();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(test::warteBis([&] { return viewer->istBereit(); }));
    QWidget* zelle = el(QStringLiteral("leiste_seite_3"));
    QTest::mouseClick(zelle, Qt::LeftButton, {}, QPoint(zelle->width() / 2, 30));
    EXPECT_TRUE(test::warteBis([&] { return viewer->seitenNummer() == 4; }));
    EXPECT_TRUE(test::warteBis([&] { return editor->aktuelleSeite() == 4; }));

    auto* liste = editor->findChild<LeistenSeitenListe*>();
    liste->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(test::warteBis([&] { return editor->findChild<QWidget*>(QStringLiteral("leiste_rechts_drehen_0")); }));
    QTest::mouseClick(el(QStringLiteral("leiste_rechts_drehen_0")), Qt::LeftButton);
    EXPECT_EQ(bearbeitung->eintraege()[0]->seite->drehung(), 1);
    EXPECT_EQ(bearbeitung->eintraege()[1]->seite->drehung(), 0);
    QTest::mouseClick(el(QStringLiteral("rueckgaengig")), Qt::LeftButton);
    EXPECT_EQ(bearbeitung->eintraege()[0]->seite->drehung(), 0) << "one undo step takes the turn back";
}

TEST_F(SeitenleisteEditorTest, VorschauZeigtEinenNeuenHintergrundVorDemSpeichern) {
    ASSERT_NO_FATAL_FAILURE(starten());
    auto* liste = editor->findChild<LeistenSeitenListe*>();
    liste->verticalScrollBar()->setValue(0);
    // The cell may be built anew on every refresh: looked up each time.
    auto bild = [&] {
        auto* zelle = editor->findChild<LeistenZelle*>(QStringLiteral("leiste_seite_0"));
        auto* vorschau = zelle ? zelle->findChild<SeitenVorschau*>() : nullptr;
        return vorschau ? vorschau->vorschau().bild() : QImage();
    };
    ASSERT_TRUE(test::warteBis([&] { return !bild().isNull(); }));
    EXPECT_EQ(bild().pixel(2, 2), qRgb(255, 255, 255)) << "the page's corner is white before";

    // A background lives in the model until a save stamps it; the reading
    // view shows it at once, and so must the thumbnail.
    editor->kontext()._aendern([&] { seiten_bearbeitung::hintergrundSetzen(*bearbeitung, 0xFF2060C0); });
    EXPECT_TRUE(test::warteBis([&] {
        const QImage b = bild();
        return !b.isNull() && qBlue(b.pixel(2, 2)) > 150 && qRed(b.pixel(2, 2)) < 80;
    })) << "the thumbnail shows the background";
}

// Pages deleted after the shown PDF was written with the additions: the
// remaining pages are still in it, so their thumbnails keep showing them
// without a visit to the reading view.
TEST_F(SeitenleisteEditorTest, ZusaetzeBleibenNachDemLoeschenVonSeiten) {
    ASSERT_NO_FATAL_FAILURE(starten());
    editor->kontext()._aendern([&] { seiten_bearbeitung::hintergrundSetzen(*bearbeitung, 0xFF2060C0); });
    ASSERT_TRUE(test::warteBis([&] { return editor->kontext()._ansichtAktuell(); }));
    EXPECT_EQ(editor->kontext()._ansichtIndizes(), (QList<int>{0, 1, 2, 3, 4, 5}));
    editor->_modusSetzen(EditorModus::seiten);
    editor->kontext()._aendern([&] { seiten_bearbeitung::loeschen(*bearbeitung, {1, 3}); });
    EXPECT_EQ(editor->kontext()._ansichtIndizes(), (QList<int>{0, 2, 4, 5}));
}

TEST_F(SeitenleisteEditorTest, BeimBlaetternFolgtDieSeitenanzeigeSofortDieLeisteWennDieAnsichtRuht) {
    ASSERT_NO_FATAL_FAILURE(starten());
    auto* viewer = editor->findChild<PdfAnsichtSteuerung*>();
    auto* leiste = editor->findChild<Seitenleiste*>();
    auto* status = editor->findChild<Statusleiste*>();
    ASSERT_TRUE(viewer && leiste && status);
    ASSERT_TRUE(test::warteBis([&] { return viewer->istBereit(); }));
    for (int seite : {2, 3, 5}) {
        viewer->zuSeite(seite, SeitenAnker::Oben);
        // The page display and the tools' page follow each page at once.
        EXPECT_EQ(editor->aktuelleSeite(), seite);
        EXPECT_EQ(status->daten().seite, seite);
    }
    // The side panel is not rebuilt for every page paged past, only for the
    // one the view rests on.
    EXPECT_NE(leiste->daten().aktuelleSeite, 5);
    EXPECT_TRUE(test::warteBis([&] { return leiste->daten().aktuelleSeite == 5; }));
}

TEST_F(SeitenleisteEditorTest, AlleEbenenMachtGemischteEbenenSichtbar) {
    ASSERT_TRUE(struktur_bearbeitung::ebeneAnlegen(*bearbeitung, QStringLiteral("Plan")));
    ASSERT_TRUE(struktur_bearbeitung::ebeneAnlegen(*bearbeitung, QStringLiteral("Notizen")));
    struktur_bearbeitung::ebeneSetzen(*bearbeitung, QStringLiteral("Notizen"), false);
    ASSERT_NO_FATAL_FAILURE(starten());
    QTest::mouseClick(el(QStringLiteral("leiste_ebenen")), Qt::LeftButton);
    auto* alle = qobject_cast<QCheckBox*>(el(QStringLiteral("ebenen_alle")));
    ASSERT_TRUE(alle);
    EXPECT_EQ(alle->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(alle, Qt::LeftButton, {}, QPoint(8, alle->height() / 2));
    for (const EbenenEintrag& e : bearbeitung->daten().ebenen)
        EXPECT_TRUE(e.sichtbar) << e.name.toStdString();
    EXPECT_EQ(alle->checkState(), Qt::Checked);
}

TEST_F(SeitenleisteEditorTest, GrenzenUndEineZweiFingerZoomInstanzFuerDenViewer) {
    ASSERT_NO_FATAL_FAILURE(starten());
    // The viewer renders within the editor's limits.
    auto* ansicht = editor->findChild<PdfAnsicht*>(QStringLiteral("hauptansicht"));
    ASSERT_TRUE(ansicht);
    const RenderSkalaRegel& regel = ansicht->einstellungen().renderSkala;
    ASSERT_TRUE(regel);
    EXPECT_NEAR(regel(612, 792, 10), 5.745, 5e-4);
    EXPECT_EQ(ansicht->einstellungen().bildSpeicher, vorschau_aufloesung::seitenbildSpeicher);

    ViewerZweiFingerZoom& zoom = editor->navigation().zweiFingerZoom();
    EXPECT_EQ(&zoom, &editor->navigation().zweiFingerZoom());
    const double vorher = editor->viewer().zoom();
    const QPointF mitte = editor->viewer().lokalZuFenster(QPointF(200, 200));
    zoom.zoomBeginnen(mitte);
    zoom.zoomAktualisieren(mitte, 1.5);
    zoom.zoomBeenden();
    EXPECT_NEAR(editor->viewer().zoom(), std::min(vorher * 1.5, 8.0), 1e-6);
}

// A file without bookmarks: opening it and building the side panel reads no
// headings; showing the outline tab reads them once and shows them.
TEST_F(SeitenleisteEditorTest, UeberschriftenErstMitDemInhaltsTab) {
    const auto alt = lesezeichen_bearbeitung::ueberschriftenLeser();
    int gelesen = 0;
    lesezeichen_bearbeitung::ueberschriftenLeser() = [&](const QuellDokument& quelle) {
        ++gelesen;
        return alt(quelle);
    };
    struct Zurueck {
        std::function<void()> f;
        ~Zurueck() { f(); }
    } zurueck{[alt] { lesezeichen_bearbeitung::ueberschriftenLeser() = alt; }};
    ASSERT_NO_FATAL_FAILURE(starten());
    test::ereignisseAbarbeiten();
    EXPECT_EQ(gelesen, 0) << "nothing asks for the outline before its tab shows";

    QTest::mouseClick(el(QStringLiteral("leiste_inhalt")), Qt::LeftButton);
    auto* tab = editor->findChild<SeitenleisteInhalt*>();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(test::warteBis([&] { return tab->gezeigt().has_value(); }));
    EXPECT_FALSE(tab->gezeigt()->ausLesezeichen);
    EXPECT_EQ(gelesen, 1);
    QTest::mouseClick(el(QStringLiteral("leiste_seiten")), Qt::LeftButton);
    QTest::mouseClick(el(QStringLiteral("leiste_inhalt")), Qt::LeftButton);
    test::ereignisseAbarbeiten();
    EXPECT_EQ(gelesen, 1) << "read once per source";
}

TEST_F(SeitenleisteEditorTest, OhneAenderungsrechtKeinDrehenAufKeinemWeg) {
    // Opened with the open password of a file that forbids changes: the
    // thumbnails offer no rotation, and a turn that reaches the editor
    // another way (keys, menus, the organiser) is refused with the reason.
    const auto geschuetzt = test::verschluesselt(pdf, "oeffne1", "chef999", {"--modify=none"});
    ASSERT_TRUE(geschuetzt);
    bearbeitung = test::warteAuf(dokument_laden::oeffnen(*geschuetzt, "Geschuetzt.pdf", [] {
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("oeffne1")));
    }));
    ASSERT_FALSE(bearbeitung->daten().rechte.aendern);
    ASSERT_NO_FATAL_FAILURE(editorZeigen(*geschuetzt, {.bereit = [this] { return editor->viewer().istBereit(); }}));
    ASSERT_TRUE(editor->seitenleiste().seitenleisteGezeigt());
    ASSERT_TRUE(test::warteBis([&] { return editor->findChild<LeistenZelle*>(QStringLiteral("leiste_seite_0")); }));
    auto* drehen = editor->findChild<QWidget*>(QStringLiteral("leiste_rechts_drehen_0"));
    EXPECT_TRUE(!drehen || !drehen->isVisible());
    editor->kontext()._seiteDrehen(0, true);
    EXPECT_EQ(bearbeitung->eintraege()[0]->seite->drehung(), 0);
    EXPECT_EQ(meldung(), "Die Berechtigungen dieses PDFs erlauben keine Änderungen");
    EXPECT_FALSE(bearbeitung->ungespeichert());
}
