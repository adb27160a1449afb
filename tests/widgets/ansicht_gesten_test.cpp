// Pinch and wheel zoom over drawing layers, and the scroll bars laid over
// the viewer: the matrix of a gesture step, the thumb geometry, and both
// driving a real viewer.
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/pdf_ansicht.h"
#include "widgets/laufbalken.h"
#include "widgets/zwei_finger_zoom.h"

#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QByteArray seitenPdf(int anzahl) {
    QStringList texte;
    for (int i = 1; i <= anzahl; ++i)
        texte << QStringLiteral("Seite %1").arg(i);
    return test::pdfMitSeiten(texte);
}

// A viewer in a window, opened and ready, with the scroll bars in its
// whole-view overlay as the editor places them.
struct Aufbau {
    QWidget fenster;
    PdfAnsichtSteuerung steuerung;
    // The window is the view's parent and owns it, so it is not deleted here.
    PdfAnsicht* ansicht = new PdfAnsicht(&steuerung, &fenster);

    // Settings go in before the document is opened, so the scroll bars are there from the first
    // layout. Opening isn't finished when the constructor returns; tests must wait with bereit()
    // before they use the viewer.
    explicit Aufbau(const QByteArray& pdf, QSize groesse = {600, 500}) {
        fenster.resize(groesse);
        ansicht->setGeometry(0, 0, groesse.width(), groesse.height());
        PdfAnsichtEinstellungen e;
        // The names given to the layers are what the tests later look the bars up by. A layer can
        // come back as null and is then left alone. The inner functions capture the pointer `s`,
        // not the context `k`, which is only passed in for this call.
        e.ansichtsEbenen = [](AnsichtsEbenenKontext& k) {
            AnsichtSteuerung* s = &k.steuerung();
            if (auto* b = k.ebene<Laufbalken>(QStringLiteral("laufbalken"), [s] { return new Laufbalken(s, false, 16); }))
                b->aufbauen();
            if (auto* b = k.ebene<Laufbalken>(QStringLiteral("laufbalken_quer"), [s] { return new Laufbalken(s, true, 16); }))
                b->aufbauen();
        };
        ansicht->setzeEinstellungen(std::move(e));
        ansicht->oeffnen(pdf, QStringLiteral("test"));
        fenster.show();
    }
    // Returns false when the wait runs out, so callers assert on it.
    bool bereit() { return test::warteBis([&] { return ansicht->istBereit(); }); }
};

// sendEvent delivers at once, so the effects can be checked on the next line. `taste` is the
// button that changed and `tasten` those held: a drag step has no changed button but the left one
// held. The global position follows from where the widget lies at that moment, which matters for a
// bar that moves while dragged.
void maus(QWidget* ziel, QEvent::Type art, QPointF lokal, Qt::MouseButton taste, Qt::MouseButtons tasten) {
    QMouseEvent e(art, lokal, ziel->mapToGlobal(lokal), taste, tasten, Qt::NoModifier);
    QCoreApplication::sendEvent(ziel, &e);
}

}  // namespace

TEST(ZweiFingerZoom, ZoomMatrixHaeltDenBrennpunktUndDieGrenzen) {
    QMatrix4x4 start;
    start.translate(-100, -50);
    start.scale(2, 2, 1);
    const QPointF dok(300, 400);
    struct Fall {
        double faktor;
        double minSkala;
        double skala;
    };
    // Pan (factor 1), a plain pinch, past 8, below the minimum, and a
    // minimum above 8 (a page narrower than the view at 8) that wins.
    for (const Fall& f : {Fall{1, 0.5, 2}, Fall{1.5, 0.5, 3}, Fall{10, 0.5, 8}, Fall{0.1, 0.5, 0.5}, Fall{1, 9, 9}}) {
        SCOPED_TRACE(f.faktor);
        const QPointF lokal(120, 80);
        // The start scale is 2, so factor 1.5 gives 3, factor 10 gives 20 and is held at 8, and
        // factor 0.1 gives 0.2 and is raised to 0.5. At scale 3 the shift must be 120 - 3 * 300 =
        // -780 and 80 - 3 * 400 = -1120 to bring the document point under the fingers.
        const QMatrix4x4 m = zwei_finger_zoom::zoomMatrix(dok, lokal, start, f.minSkala, f.faktor);
        EXPECT_NEAR(zwei_finger_zoom::groessteSkala(m), f.skala, 1e-5);
        const QPointF abgebildet = m.map(dok);
        // The matrix stores single-precision floats, hence the wider tolerance for positions.
        EXPECT_NEAR(abgebildet.x(), lokal.x(), 1e-3);
        EXPECT_NEAR(abgebildet.y(), lokal.y(), 1e-3);
    }
}

TEST(ZweiFingerZoom, PinchZoomtUmDieFingerUndNurImGangEinerGeste) {
    // Before a document is there nothing moves.
    PdfAnsichtSteuerung leer;
    // The controller has no viewer attached, so beginning a gesture must leave no start matrix
    // behind.
    ViewerZweiFingerZoom ohne(&leer);
    ohne.zoomBeginnen({10, 10});
    EXPECT_FALSE(ohne.startMatrix());

    Aufbau a(seitenPdf(6));
    ASSERT_TRUE(a.bereit());
    ViewerZweiFingerZoom zoom(&a.steuerung);
    ASSERT_TRUE(zoom.bereit());
    const QMatrix4x4 vorher = a.steuerung.ansichtsMatrix();
    zoom.zoomAktualisieren({300, 250}, 2);  // no gesture begun
    EXPECT_EQ(a.steuerung.ansichtsMatrix(), vorher);

    const QPointF fenster(300, 200);
    // The document point under the fingers is noted before the gesture, to be found again
    // afterwards.
    const QPointF dokument = a.steuerung.lokalZuDokument(a.steuerung.fensterZuLokal(fenster));
    const double skala = a.steuerung.zoom();
    zoom.zoomBeginnen(fenster);
    zoom.zoomAktualisieren(fenster + QPointF(10, 30), 1.5);
    zoom.zoomAktualisieren(fenster + QPointF(20, 40), 2);  // from the start, not the last step
    // Factors 1.5 and then 2 must give twice the first zoom; multiplied step by step they would
    // give three times.
    EXPECT_NEAR(a.steuerung.zoom(), skala * 2, 1e-6);
    // The point has moved with the fingers by (20, 40), so one gesture pans and zooms together.
    const QPointF jetzt = a.steuerung.lokalZuFenster(a.steuerung.dokumentZuLokal(dokument));
    EXPECT_NEAR(jetzt.x(), fenster.x() + 20, 0.5);
    EXPECT_NEAR(jetzt.y(), fenster.y() + 40, 0.5);

    zoom.zoomAktualisieren(fenster, 1000);
    EXPECT_NEAR(a.steuerung.zoom(), 8, 1e-6);
    zoom.zoomBeenden();
    const QMatrix4x4 danach = a.steuerung.ansichtsMatrix();
    // Once the gesture has ended, a late step must change nothing, just like the one before it
    // began.
    zoom.zoomAktualisieren(fenster, 0.5);
    EXPECT_EQ(a.steuerung.ansichtsMatrix(), danach);

    // The wheel goes to the viewer's own scrolling.
    const double oben = a.steuerung.sichtbaresRechteck().top();
    // An angle of -120 is one notch of a usual wheel towards the user, which scrolls down and so
    // raises the top of the visible part.
    QWheelEvent rad(QPointF(300, 250), QPointF(300, 250), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
    zoom.mausrad(&rad);
    EXPECT_GT(a.steuerung.sichtbaresRechteck().top(), oben);
}

TEST(Laufbalken, LageDesGriffs) {
    struct Fall {
        double p, t, c, v;
        std::optional<LaufbalkenLage> lage;
    };
    // In the second row the thumb is 576 * 1000 / 10000 = 57.6 long and leaves 518.4 free. It sits
    // at 4500 / (10000 - 1000), half of the way, so at 259.2. In the fifth row the same division
    // gives 0.5, which is raised to 40 and leaves 460.
    const Fall faelle[] = {
        {0, 576, 10000, 1000, LaufbalkenLage{0, 57.6, 518.4}},
        {4500, 576, 10000, 1000, LaufbalkenLage{259.2, 57.6, 518.4}},
        {99999, 576, 10000, 1000, LaufbalkenLage{518.4, 57.6, 518.4}},  // past the end
        {-50, 576, 10000, 1000, LaufbalkenLage{0, 57.6, 518.4}},
        {0, 500, 1000000, 1000, LaufbalkenLage{0, 40, 460}},  // never shorter than 40
        {0, 30, 1000000, 1000, std::nullopt},                 // the thumb fills the track
        {0, 500, 1000.4, 1000, std::nullopt},                 // shorter than half a unit more than the view
        {0, 500, 800, 1000, std::nullopt},
        {0, 0, 10000, 1000, std::nullopt},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.p << " " << f.t << " " << f.c << " " << f.v);
        const auto lage = laufbalken::laufbalkenLage(f.p, f.t, f.c, f.v);
        ASSERT_EQ(lage.has_value(), f.lage.has_value());
        if (lage) {
            EXPECT_NEAR(lage->versatz, f.lage->versatz, 1e-9);
            EXPECT_NEAR(lage->laenge, f.lage->laenge, 1e-9);
            EXPECT_NEAR(lage->frei, f.lage->frei, 1e-9);
        }
    }
}

TEST(Laufbalken, ZiehenBisZumEndeZeigtBei200ProzentDieLetzteSeite) {
    Aufbau a(seitenPdf(12));
    ASSERT_TRUE(a.bereit());
    // At this zoom the page is also wider than the view, so both bars are needed.
    a.steuerung.setzeZoom(2, a.steuerung.ansichtsMitte());
    ASSERT_NEAR(a.steuerung.zoom(), 2, 1e-9);
    auto* balken = test::element<Laufbalken>(a.ansicht, QStringLiteral("laufbalken"));
    ASSERT_TRUE(balken);
    ASSERT_TRUE(balken->isVisible());
    EXPECT_EQ(balken->parentWidget(), a.ansicht);
    EXPECT_TRUE(a.ansicht->findChildren<QLabel*>(QStringLiteral("laufbalken_seite")).isEmpty() ||
                !a.ansicht->findChild<QLabel*>(QStringLiteral("laufbalken_seite"))->isVisible());

    const QPointF griff(balken->width() / 2.0, balken->height() / 2.0);
    maus(balken, QEvent::MouseButtonPress, griff, Qt::LeftButton, Qt::LeftButton);
    // Scrolling may rebuild the viewer's layers in the middle of a drag. The guarded pointer turns
    // null if the bar is deleted, and each step checks that it is still the same live widget.
    QPointer<Laufbalken> b = balken;
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(b);
        // The steps reach 1200 pixels, far more than the window's height of 500, so the drag runs
        // past the end and must stop there.
        maus(b, QEvent::MouseMove, griff + QPointF(0, 300.0 * i), Qt::NoButton, Qt::LeftButton);
    }
    auto* seite = a.ansicht->findChild<QLabel*>(QStringLiteral("laufbalken_seite"));
    ASSERT_TRUE(seite);
    EXPECT_TRUE(seite->isVisible());
    EXPECT_EQ(seite->text(), sprache::tr("Seite {0} von {1}", {12, 12}));
    EXPECT_EQ(a.steuerung.seitenNummer(), 12);
    const QRectF sicht = a.steuerung.sichtbaresRechteck();
    // The label and page number could already say 12 before the end is reached, so the lower edge
    // of the view is compared with the end of the layout too.
    EXPECT_NEAR(sicht.bottom(), a.steuerung.layoutGroesse().height(), 1.0);
    maus(b, QEvent::MouseButtonRelease, griff, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(seite->isVisible());

    // The horizontal bar never shows the page label.
    auto* quer = test::element<Laufbalken>(a.ansicht, QStringLiteral("laufbalken_quer"));
    ASSERT_TRUE(quer);
    ASSERT_TRUE(quer->isVisible());
    const QPointF mitte(quer->width() / 2.0, quer->height() / 2.0);
    maus(quer, QEvent::MouseButtonPress, mitte, Qt::LeftButton, Qt::LeftButton);
    // Dragging 1000 pixels to the left overshoots the start, and the view must stop at the left
    // edge.
    maus(quer, QEvent::MouseMove, mitte + QPointF(-1000, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(a.steuerung.sichtbaresRechteck().left(), 0, 1.0);
    EXPECT_FALSE(seite->isVisible());
    maus(quer, QEvent::MouseButtonRelease, mitte, Qt::LeftButton, Qt::NoButton);
}
