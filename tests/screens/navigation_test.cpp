// Navigation of the editor on a fake viewer: the view history with its
// limit, the zoom presets, the display rotation and the outline request of
// the side panel.
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/editor_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "screens/falscher_viewer.h"
#include "plattform/ansicht_steuerung.h"
#include "screens/editor/menue.h"
#include "screens/pdf_editor.h"
#include "screens/editor/darstellung.h"
#include "screens/editor/seitenleiste.h"
#include "screens/editor/dienste.h"
#include "screens/editor/navigation.h"

#include <QLabel>
#include <QPromise>
#include <QTest>

using namespace velmor;

namespace {

// Runs the editor on a three-page document with a fake viewer in place of a real one, so each test
// calls a navigation or side panel method and reads the matrix, zoom or page rectangle that
// reached the viewer. The page rectangles are set before the editor is shown, and the zoom figures
// in the tests follow from them.
class NavigationTest : public test::EditorTest {
protected:
    void SetUp() override {
        test::EditorTest::SetUp();
        const QByteArray pdf = test::pdfMitSeiten({"Seite 1", "Seite 2", "Seite 3"});
        oeffnen(pdf, QStringLiteral("Bericht.pdf"));
        // Pages of 595 by 842 stacked with 8 free around them: the second starts at 8 + 842 + 8 =
        // 858, the third at 858 + 842 + 8 = 1708.
        viewer.rechtecke = {QRectF(8, 8, 595, 842), QRectF(8, 858, 595, 842), QRectF(8, 1708, 595, 842)};
        ASSERT_NO_FATAL_FAILURE(editorZeigen(pdf, {}, {.steuerung = &viewer}));
    }

    test::FalscherViewer viewer;
};

}  // namespace

TEST_F(NavigationTest, VerlaufHaeltFuenfzigUndFuehrtZurueckUndVor) {
    QList<QMatrix4x4> vorDenSpruengen;
    for (int i = 0; i < 60; ++i) {
        // Entry i is the view that jump i leaves, which is what the history stores.
        vorDenSpruengen << viewer.matrix;
        editor->navigation()._zuSeite(i % 3);
    }
    ASSERT_EQ(editor->navigation().verlauf().size(), 50);
    EXPECT_EQ(editor->navigation().verlauf().first(), vorDenSpruengen[10]) << "the oldest ten are gone";
    // An index equal to the size means the current view is the newest and not yet in the list.
    EXPECT_EQ(editor->navigation().verlaufIndex(), 50);

    // Back from the end keeps the view left, so forward returns to it.
    const QMatrix4x4 zuletzt = viewer.matrix;
    editor->navigation()._ansichtVerlaufGehen(-1);
    EXPECT_EQ(viewer.matrix, vorDenSpruengen[59]);
    editor->navigation()._ansichtVerlaufGehen(1);
    EXPECT_EQ(viewer.matrix, zuletzt);
    editor->navigation()._ansichtVerlaufGehen(1);
    EXPECT_EQ(viewer.matrix, zuletzt) << "nothing beyond the newest";

    // All the way back: disabled at the oldest.
    for (int i = 0; i < 60; ++i)
        editor->navigation()._ansichtVerlaufGehen(-1);
    // Sixty steps are more than the list holds, so the surplus ones must stop at 0 instead of
    // running below it.
    EXPECT_EQ(editor->navigation().verlaufIndex(), 0);
    EXPECT_EQ(viewer.matrix, vorDenSpruengen[10]);
    auto befehl = [&](const char* id) {
        for (const Befehl& b : editor->menue().befehle())
            if (b.id == QLatin1String(id))
                return b;
        return Befehl{};
    };
    EXPECT_FALSE(befehl("ansicht_zurueck").aktiv);
    EXPECT_TRUE(befehl("ansicht_vor").aktiv);

    // A new jump after stepping back drops the forward part.
    editor->navigation()._ansichtVerlaufGehen(1);
    // The step forward put the index at 1. The jump keeps entry 0, drops the rest and appends the
    // view it leaves, giving two entries and an index past the end.
    editor->navigation()._zuSeite(0);
    EXPECT_EQ(editor->navigation().verlauf().size(), 2);
    EXPECT_EQ(editor->navigation().verlaufIndex(), 2);
}

TEST_F(NavigationTest, ZoomvorgabenUndDrehung) {
    editor->navigation()._zoomAuf(QStringLiteral("breite"));
    ASSERT_TRUE(viewer.gesetzterZoom);
    // (1206 - 2 * 8) / 595 = 2.0.
    EXPECT_DOUBLE_EQ(viewer.gesetzterZoom->first, 2.0) << "595 pt in 1206 px with 8 free on each side";
    EXPECT_EQ(viewer.gesetzterZoom->second, QPointF(8 + 595 / 2.0, 500)) << "the reading height stays";
    editor->navigation()._zoomAuf(QStringLiteral("echt"));
    // Actual size is 96 pixels per inch over 72 points per inch.
    EXPECT_DOUBLE_EQ(viewer.gesetzterZoom->first, 4.0 / 3.0);

    // Nothing in the page organiser.
    viewer.gesetzterZoom.reset();
    // The recorded zoom was cleared just before, so a value found afterwards can only come from
    // the call made in this mode.
    editor->_modusSetzen(EditorModus::seiten);
    editor->navigation()._zoomAuf(QStringLiteral("breite"));
    EXPECT_FALSE(viewer.gesetzterZoom);
    editor->_modusSetzen(EditorModus::lesen);

    // An outline entry with a height shows the band around it.
    editor->seitenleiste()._zuInhalt(InhaltsEintrag{QStringLiteral("Kapitel"), 0, 2, 700.0, std::nullopt});
    ASSERT_EQ(viewer.gezeigteRechtecke.size(), 1);
    // The entry counts pages from 0 and the viewer from 1, so 2 becomes 3. The band reaches 12
    // points to either side of the height 700.
    EXPECT_EQ(viewer.gezeigteRechtecke[0].first, 3);
    EXPECT_EQ(viewer.gezeigteRechtecke[0].second.unten, 688);
    EXPECT_EQ(viewer.gezeigteRechtecke[0].second.oben, 712);

    // Turns are quarter steps added to the current rotation: 3 gives 270°, and one more makes a
    // full circle, back to 0.
    editor->navigation()._ansichtDrehen(3);
    EXPECT_EQ(editor->drehung(), 3);
    EXPECT_EQ(meldung(), QStringLiteral("Ansicht um 270° gedreht, das Dokument bleibt unverändert"));
    editor->navigation()._ansichtDrehen(1);
    EXPECT_EQ(meldung(), QStringLiteral("Ansicht wieder ungedreht"));

    editor->darstellung()._transparenzgitterUmschalten();
    EXPECT_TRUE(editor->transparenzgitter());
    editor->darstellung()._transparenzgitterUmschalten();
    EXPECT_FALSE(editor->transparenzgitter());
}

TEST_F(NavigationTest, GescheiterteInhaltsanfrageWirdBeimNaechstenBauNeuGestellt) {
    int anfragen = 0;
    bool scheitern = true;
    pdfEditorDienste().inhalt = [&](PdfBearbeitung&) {
        ++anfragen;
        // The promise is finished before its future is returned, so the test can check the outcome
        // at once without running the event loop.
        QPromise<Inhalt> p;
        p.start();
        if (scheitern)
            p.setException(std::make_exception_ptr(std::runtime_error("kaputt")));
        else
            p.addResult(Inhalt{});
        p.finish();
        return p.future();
    };
    // A new page list makes the next build ask; that request fails.
    pdfEditorDienste().drehen(*bearbeitung, {0}, true, false);
    const QFuture<Inhalt> erste = editor->seitenleiste()._leistenInhalt();
    ASSERT_TRUE(erste.isFinished());
    // Counting results is safe on a failed future, whereas result() would throw the stored
    // exception here.
    EXPECT_EQ(erste.resultCount(), 0);

    scheitern = false;
    const QFuture<Inhalt> zweite = editor->seitenleiste()._leistenInhalt();
    EXPECT_EQ(zweite.resultCount(), 1) << "a failed request is not kept";
    // The count so far is the baseline, because the editor may have asked on its own as well; only
    // a further request would change it.
    const int bisher = anfragen;
    editor->seitenleiste()._leistenInhalt();
    EXPECT_EQ(anfragen, bisher) << "a good one is kept while pages and bookmarks stay";
}
