// The page overlay over a real viewer and a real edit model: tools chosen
// on the tool bar, annotations drawn, selected, moved, resized and erased
// with mouse events on "ebene_0", undo, turned and cropped pages through a
// save, markup snapped to the page text, and touch, pen and middle-button
// routing.

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/dokument_laden.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/formular/formular.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/pdf_ansicht.h"
#include "widgets/anmerkungs_ebene.h"
#include "widgets/werkzeugleiste.h"
#include "widgets/zwei_finger_zoom.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// A clock that never runs: pen-only input stays as the test left it.
class StehendeUhr : public EinmalUhr {
public:
    void starten(std::chrono::milliseconds, std::function<void()>) override {}
    void anhalten() override {}
};

// The editor's part in miniature: a tool bar over a viewer whose page
// overlays hand their changes to an edit model, each as one undo step.
class Buehne {
public:
    std::shared_ptr<PdfBearbeitung> modell;
    AnmerkungsSteuerung steuerung{std::make_unique<StehendeUhr>()};
    QWidget fenster;
    PdfAnsichtSteuerung ansichtSteuerung;
    PdfAnsicht* ansicht = nullptr;
    Werkzeugleiste* leiste = nullptr;
    ViewerZweiFingerZoom zoom{&ansichtSteuerung};
    // The answer of the next text dialog.
    std::optional<QString> textAntwort;
    // The answer of the calibration dialog and the scales stored.
    std::optional<double> streckeAntwort;
    QList<std::pair<PdfPunkt, double>> massstaebe;
    // The page's foreign annotations and fields, and what was tapped.
    QList<FremdeAnmerkungPtr> fremde;
    QList<FormFeldZeiger> felder;
    QList<AnmerkungPtr> gefolgt;
    QList<FremdeAnmerkungPtr> fremdeGetippt;
    QList<FormFeldZeiger> felderGetippt;
    // Fields proposed by the overlay.
    QList<std::pair<FeldTyp, PdfRechteck>> neueFelder;
    // Builds the selection bar.
    std::function<QWidget*()> leisteBauen;

    explicit Buehne(const QByteArray& pdf) {
        modell = test::warteAuf(dokument_laden::oeffnen(pdf, QStringLiteral("test.pdf")));
        auto* layout = new QVBoxLayout(&fenster);
        WerkzeugleistenRueckrufe r;
        r.stil = [this](const AnmerkungsSteuerung::StilAenderung& s) { steuerung.stil(s); };
        leiste = new Werkzeugleiste(&steuerung, r, &fenster);
        ansicht = new PdfAnsicht(&ansichtSteuerung, &fenster);
        layout->addWidget(leiste);
        layout->addWidget(ansicht, 1);
        PdfAnsichtEinstellungen e;
        e.seitenEbenen = [this](SeitenEbenenKontext& k) { _ebene(k); };
        ansicht->setzeEinstellungen(std::move(e));
        ansicht->oeffnen(pdf, QStringLiteral("test"));
        fenster.resize(1300, 1000);
        fenster.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&fenster));
        EXPECT_TRUE(test::warteBis([this] { return ansicht->istBereit(); }));
        QObject::connect(&steuerung, &AnmerkungsSteuerung::geaendert, ansicht, [this] { ansicht->neuAufbauen(); });
    }
    ~Buehne() {
        steuerung.dispose();
        test::warteAuf(modell->dispose());
    }

    AnmerkungsEbene* ebene(int index) {
        return test::element<AnmerkungsEbene>(&fenster, AnmerkungsEbene::schluessel(index));
    }
    QList<AnmerkungPtr> anmerkungen(int index) const { return modell->eintraege()[index]->anmerkungen; }

    // A tool of the tool bar's group menus, e.g. ("zeichnen", "rechteck").
    void werkzeug(const QString& gruppe, const QString& art) {
        QMenu* m = test::element<QToolButton>(leiste, QStringLiteral("gruppe_") + gruppe)->menu();
        emit m->aboutToShow();
        for (QAction* a : m->actions())
            if (a->objectName() == QStringLiteral("werkzeug_") + art) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "kein Werkzeug " << art.toStdString();
    }
    void knopf(const QString& schluessel) { QTest::mouseClick(test::element(leiste, schluessel), Qt::LeftButton); }

    void undo() {
        modell->rueckgaengig();
        steuerung.benachrichtigen();
    }

private:
    void _ebene(SeitenEbenenKontext& k) {
        const int index = k.seite().nummer - 1;
        AnmerkungsEbenenEingaben e;
        e.seitenIndex = index;
        e.steuerung = &steuerung;
        e.anmerkungen = [this, index] { return modell->eintraege()[index]->anmerkungen; };
        e.beiHinzufuegen = [this, index](const AnmerkungPtr& a) {
            anmerkungs_bearbeitung::anmerkungHinzufuegen(*modell, index, a);
            steuerung.benachrichtigen();
        };
        e.beiEntfernen = [this, index](const AnmerkungPtr& a) {
            anmerkungs_bearbeitung::anmerkungEntfernen(*modell, index, a);
            steuerung.auswaehlen(std::nullopt);
        };
        e.beiErsetzen = [this, index](const AnmerkungPtr& alt, const AnmerkungPtr& neu) {
            anmerkungs_bearbeitung::anmerkungErsetzen(*modell, index, alt, neu);
            steuerung.benachrichtigen();
        };
        e.textErfragen = [this](const QString&, const QString&) {
            return QtFuture::makeReadyFuture(textAntwort);
        };
        e.auswahlLeiste = [this]() -> QWidget* { return leisteBauen ? leisteBauen() : nullptr; };
        e.zweiFingerZoom = &zoom;
        e.streckeErfragen = [this] { return QtFuture::makeReadyFuture(streckeAntwort); };
        e.massstabSpeichern = [this](const PdfPunkt& p, double m) { massstaebe.append({p, m}); };
        e.feldAnlegen = [this](FeldTyp t, const PdfRechteck& r) { neueFelder.append({t, r}); };
        e.fremde = [this, index] { return index == 0 ? fremde : QList<FremdeAnmerkungPtr>{}; };
        e.felder = [this, index] { return index == 0 ? felder : QList<FormFeldZeiger>{}; };
        e.linkAnmerkung = [this](const AnmerkungPtr& a) { gefolgt << a; };
        e.fremdeAntippen = [this](const FremdeAnmerkungPtr& f) { fremdeGetippt << f; };
        e.feldAntippen = [this](const FormFeldZeiger& f) { felderGetippt << f; };
        AnmerkungsEbene::bauen(k, std::move(e));
    }
};

void ziehen(QWidget* w, QPointF von, QPointF bis, int schritte = 6, Qt::MouseButton taste = Qt::LeftButton,
            Qt::KeyboardModifiers mod = Qt::NoModifier) {
    QTest::mousePress(w, taste, mod, von.toPoint());
    for (int i = 1; i <= schritte; ++i)
        QTest::mouseMove(w, (von + (bis - von) * i / double(schritte)).toPoint());
    QTest::mouseRelease(w, taste, mod, bis.toPoint());
}

void tippen(QWidget* w, QPointF p) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p.toPoint()); }

// Page units per overlay pixel.
double proPixel(AnmerkungsEbene* e) { return e->eingaben().pdfSeite.breite / e->width(); }

class AnmerkungsEbeneTest : public test::BildschirmTest {};

TEST_F(AnmerkungsEbeneTest, ZeichnenAuswaehlenVerschiebenGroesseLoeschenUndRueckgaengig) {
    Buehne b(test::pdfMitSeiten({QStringLiteral("Erste Seite")}));
    AnmerkungsEbene* e = b.ebene(0);
    ASSERT_GT(e->width(), 100);
    const double s = proPixel(e);

    // Rectangle: from the press, not from where the drag was recognised.
    b.werkzeug("zeichnen", "rechteck");
    ziehen(e, {100, 100}, {220, 180});
    ASSERT_EQ(b.anmerkungen(0).size(), 1);
    const AnmerkungPtr rechteck = b.anmerkungen(0)[0];
    EXPECT_EQ(rechteck->art, AnmerkungsArt::rechteck);
    const PdfRechteck r = rechteck->rahmen();
    EXPECT_NEAR(r.links, 100 * s, 0.5);
    EXPECT_NEAR(r.rechts, 220 * s, 0.5);
    EXPECT_NEAR(r.rechts - r.links, 120 * s, 0.5);
    EXPECT_NEAR(r.oben - r.unten, 80 * s, 0.5);
    EXPECT_EQ(b.steuerung.modus, Modus::zeichnen) << "the tool stays for the next one";

    // A slip of one point draws nothing, and neither does a click.
    ziehen(e, {400, 400}, {401, 401}, 1);
    tippen(e, {420, 420});
    EXPECT_EQ(b.anmerkungen(0).size(), 1);

    // Freehand keeps every sampled point; a line only its ends.
    b.werkzeug("zeichnen", "freihand");
    ziehen(e, {100, 300}, {300, 360}, 10);
    ASSERT_EQ(b.anmerkungen(0).size(), 2);
    EXPECT_GE(b.anmerkungen(0)[1]->punkte.size(), 10);
    b.werkzeug("zeichnen", "linie");
    QTest::mousePress(e, Qt::LeftButton, {}, QPoint(100, 420));
    for (const QPoint p : {QPoint(150, 460), QPoint(200, 400), QPoint(260, 440)})
        QTest::mouseMove(e, p);
    QTest::mouseRelease(e, Qt::LeftButton, {}, QPoint(260, 440));
    ASSERT_EQ(b.anmerkungen(0).size(), 3);
    EXPECT_EQ(b.anmerkungen(0)[2]->punkte.size(), 2);

    // Polygon: three corners, then a tap within 14 pixels of the first;
    // a tap near the last corner before the third is ignored.
    b.werkzeug("zeichnen", "vieleck");
    tippen(e, {400, 100});
    tippen(e, {500, 100});
    tippen(e, {505, 104});
    tippen(e, {500, 200});
    EXPECT_EQ(b.anmerkungen(0).size(), 3) << "open until closed";
    ASSERT_TRUE(e->entwurf());
    tippen(e, {410, 108});
    ASSERT_EQ(b.anmerkungen(0).size(), 4);
    EXPECT_EQ(b.anmerkungen(0)[3]->art, AnmerkungsArt::vieleck);
    EXPECT_EQ(b.anmerkungen(0)[3]->punkte.size(), 3);

    // Select the rectangle by its edge: the selection bar stands over it.
    b.knopf(QStringLiteral("werkzeug_auswahl"));
    tippen(e, {100, 140});
    ASSERT_TRUE(b.steuerung.auswahl);
    EXPECT_EQ(b.steuerung.auswahl->anmerkung, rechteck);

    // Move it by 30 × 20 pixels.
    ziehen(e, {100, 140}, {130, 160});
    ASSERT_EQ(b.anmerkungen(0).size(), 4);
    const AnmerkungPtr verschoben = b.anmerkungen(0)[0];
    EXPECT_NE(verschoben, rechteck);
    EXPECT_NEAR(verschoben->rahmen().links, r.links + 30 * s, 0.5);
    EXPECT_NEAR(verschoben->rahmen().oben, r.oben - 20 * s, 0.5);
    EXPECT_EQ(b.steuerung.auswahl->anmerkung, verschoben);

    // Resize by the bottom-right corner (within 24 pixels of it): the
    // top-left corner stays.
    const PdfRechteck v = verschoben->rahmen();
    const QPointF ecke = e->zuBildschirm({v.rechts, v.unten}) + QPointF(-10, 8);
    ziehen(e, ecke, ecke + QPointF(40, 30));
    const PdfRechteck g = b.anmerkungen(0)[0]->rahmen();
    EXPECT_NEAR(g.links, v.links, 0.01);
    EXPECT_NEAR(g.oben, v.oben, 0.01);
    EXPECT_NEAR(g.rechts, v.rechts + 40 * s, 0.5);
    EXPECT_NEAR(g.unten, v.unten - 30 * s, 0.5);

    // The eraser removes what it taps; undo brings it back.
    b.werkzeug("entfernen", "radierer");
    const QPointF linksMitte = e->zuBildschirm({g.links, (g.oben + g.unten) / 2});
    tippen(e, linksMitte);
    EXPECT_EQ(b.anmerkungen(0).size(), 3);
    b.undo();
    ASSERT_EQ(b.anmerkungen(0).size(), 4);
    EXPECT_EQ(b.anmerkungen(0)[0]->rahmen(), g);
    b.undo();
    EXPECT_EQ(b.anmerkungen(0)[0]->rahmen(), v) << "each edit is its own undo step";
}

// At a zoom that shows only part of the page (400 % here, where 217 % of the
// user's narrower window does the same), the selection bar of an
// annotation near any edge of the view lies wholly inside the view: a sound
// comment and a note at the right edge, a note in the top-left corner
// (room only below), shapes at the bottom, reaching out on the left, and
// one taller than the view; also after scrolling sideways.
TEST_F(AnmerkungsEbeneTest, AuswahlLeisteBleibtInDerAnsicht) {
    Buehne b(test::pdfMitSeiten({QStringLiteral("Seite")}));
    b.leisteBauen = [] {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("auswahl_leiste"));
        w->setFixedWidth(260);
        return w;
    };
    b.ansichtSteuerung.setzeZoom(4, b.ansichtSteuerung.ansichtsMitte());
    ASSERT_TRUE(test::warteBis([&] { return b.ebene(0)->width() > 1.5 * b.ansicht->width(); }));
    b.knopf(QStringLiteral("werkzeug_auswahl"));
    AnmerkungsEbene* e = b.ebene(0);
    const QRect sicht = QRect(e->mapFrom(b.ansicht, QPoint()), b.ansicht->size()) & e->rect();
    ASSERT_GT(sicht.height(), 300);
    const auto pdf = [e](QPoint p) { return e->zuPdf(p); };
    const auto flaeche = [&](AnmerkungsArt art, QPoint a, QPoint z) {
        return Anmerkung::neu({.art = art, .punkte = {pdf(a), pdf(z)}, .breite = 2.0});
    };
    const auto symbol = [&](AnmerkungsArt art, QPoint p) { return Anmerkung::neu({.art = art, .punkte = {pdf(p)}}); };
    const struct {
        const char* name;
        AnmerkungPtr a;
    } faelle[] = {
        {"Ton am rechten Rand", symbol(AnmerkungsArt::ton, sicht.topRight() + QPoint(-50, 200))},
        {"Notiz am rechten Rand", symbol(AnmerkungsArt::notiz, sicht.topRight() + QPoint(-30, 120))},
        {"Notiz oben links", symbol(AnmerkungsArt::notiz, sicht.topLeft() + QPoint(2, 4))},
        {"Rechteck unten rechts",
         flaeche(AnmerkungsArt::rechteck, sicht.bottomRight() - QPoint(60, 40), sicht.bottomRight() - QPoint(4, 4))},
        {"Ellipse links hinaus",
         flaeche(AnmerkungsArt::ellipse, sicht.topLeft() + QPoint(-80, 300), sicht.topLeft() + QPoint(40, 340))},
        {"Rechteck hoeher als die Ansicht",
         flaeche(AnmerkungsArt::rechteck, sicht.topLeft() + QPoint(200, -60), sicht.bottomLeft() + QPoint(400, 60))},
    };
    const auto ganzZuSehen = [&](const char* name) {
        QWidget* bar = nullptr;
        EXPECT_TRUE(test::warteBis([&] {
            bar = b.ebene(0)->findChild<QWidget*>(QStringLiteral("auswahl_leiste"));
            return bar && bar->isVisible();
        })) << name;
        if (!bar)
            return;
        EXPECT_EQ(bar->visibleRegion(), QRegion(bar->rect())) << name << ": the bar is cut at the view's edge";
        EXPECT_TRUE(b.ansicht->rect().contains(QRect(bar->mapTo(b.ansicht, QPoint()), bar->size()))) << name;
    };
    for (const auto& f : faelle) {
        anmerkungs_bearbeitung::anmerkungHinzufuegen(*b.modell, 0, f.a);
        b.steuerung.auswaehlen(Auswahl{f.a, 0});
        ganzZuSehen(f.name);
    }
    // The sound comment at the right edge again, the view then scrolled so
    // that the comment moves towards that edge.
    b.steuerung.auswaehlen(Auswahl{faelle[0].a, 0});
    ganzZuSehen(faelle[0].name);
    const QPoint mitte = b.ansicht->rect().center();
    QWheelEvent rad(mitte, b.ansicht->mapToGlobal(mitte), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ShiftModifier,
                    Qt::NoScrollPhase, false);
    // The viewer moves the holder of the page's layers.
    const auto seitenX = [&] { return b.ebene(0)->mapTo(b.ansicht, QPoint()).x(); };
    const int vorher = seitenX();
    QApplication::sendEvent(b.ansicht, &rad);
    ASSERT_TRUE(test::warteBis([&] { return seitenX() > vorher; })) << "scrolled sideways";
    ganzZuSehen("nach dem Rollen");
}

TEST_F(AnmerkungsEbeneTest, AuswahlLeisteUndTippenImHandModus) {
    Buehne b(test::pdfMitSeiten({QStringLiteral("Seite")}));
    AnmerkungsEbene* e = b.ebene(0);
    b.werkzeug("zeichnen", "rechteck");
    ziehen(e, {200, 200}, {320, 300});
    ASSERT_EQ(b.anmerkungen(0).size(), 1);
    b.knopf(QStringLiteral("werkzeug_hand"));

    // In mode hand a press beside every annotation belongs to the viewer.
    ZeigerAnfrage leer;
    leer.position = {600, 700};
    leer.taste = Qt::LeftButton;
    EXPECT_FALSE(e->zeigerGewuenscht(leer));
    ZeigerAnfrage rand = leer;
    rand.position = {200, 250};
    EXPECT_TRUE(e->zeigerGewuenscht(rand));
    rand.taste = Qt::RightButton;
    EXPECT_FALSE(e->zeigerGewuenscht(rand)) << "the context menu stays the viewer's";

    // A press on it that travels further than 18 pixels pans, not taps.
    const QPointF sichtMitte = b.ansichtSteuerung.ansichtsMitte();
    ziehen(e, {200, 250}, {200, 280}, 3);
    EXPECT_FALSE(b.steuerung.auswahl);
    EXPECT_NE(b.ansichtSteuerung.ansichtsMitte(), sichtMitte);
    b.ansichtSteuerung.zuSeite(1, SeitenAnker::Oben);
    e = b.ebene(0);

    // A tap on it selects it, with the selection bar 52 pixels above it.
    int leisten = 0;
    b.leisteBauen = [&leisten] {
        ++leisten;
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("auswahl_leiste"));
        w->setFixedWidth(120);
        return w;
    };
    tippen(e, {200, 250});
    ASSERT_TRUE(b.steuerung.auswahl);
    EXPECT_EQ(b.steuerung.modus, Modus::auswahl);
    EXPECT_TRUE(b.steuerung.angetippt);
    QWidget* bar = test::element(e, QStringLiteral("auswahl_leiste"));
    EXPECT_GT(leisten, 0);
    const PdfRechteck u = b.anmerkungen(0)[0]->umriss();
    const QPointF obenLinks = e->zuBildschirm({u.links, u.oben});
    EXPECT_NEAR(bar->y(), obenLinks.y() - 52, 1);
    EXPECT_NEAR(bar->x(), obenLinks.x(), 1);
    EXPECT_EQ(bar->height(), 44);
    // A tap on the empty page goes back to hand.
    tippen(e, {600, 700});
    EXPECT_EQ(b.steuerung.modus, Modus::hand);

    // Priority in hand: fillable fields, then own annotations (links are
    // followed), then the text markups of other programs; a read-only
    // field is neither filled nor lets the annotation under it be tapped.
    const auto rechteckBei = [&](QPointF a, QPointF z) {
        const PdfPunkt p = e->zuPdf(a), q = e->zuPdf(z);
        return PdfRechteck{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
    };
    b.steuerung.waehlen(AnmerkungsArt::link);
    b.textAntwort = QStringLiteral("3");
    ziehen(e, {400, 400}, {500, 440});
    ASSERT_EQ(b.anmerkungen(0).size(), 2);
    b.fremde = {FremdeAnmerkung::neu({.name = "m", .typ = 9, .rechteck = rechteckBei({400, 500}, {500, 540})}),
                FremdeAnmerkung::neu({.name = "q", .typ = 5, .rechteck = rechteckBei({400, 560}, {500, 600})})};
    b.felder = {std::make_shared<const FormFeld>(FormFeld{.name = "fest", .typ = FeldTyp::text,
                                                          .rechteck = rechteckBei({190, 240}, {260, 260}),
                                                          .nurLesen = true}),
                std::make_shared<const FormFeld>(FormFeld{.name = "frei", .typ = FeldTyp::kontrollkaestchen,
                                                          .rechteck = rechteckBei({600, 100}, {620, 120})})};
    b.knopf(QStringLiteral("werkzeug_hand"));
    e = b.ebene(0);
    tippen(e, {400, 420});
    ASSERT_EQ(b.gefolgt.size(), 1);
    EXPECT_EQ(b.gefolgt[0]->text, "seite:3");
    EXPECT_EQ(b.steuerung.modus, Modus::hand);
    tippen(e, {450, 520});
    tippen(e, {450, 580});
    ASSERT_EQ(b.fremdeGetippt.size(), 1) << "only text markups of other programs";
    EXPECT_EQ(b.fremdeGetippt[0]->name, "m");
    tippen(e, {200, 250});
    EXPECT_FALSE(b.steuerung.auswahl) << "a read-only field covers the annotation";
    EXPECT_TRUE(b.felderGetippt.isEmpty());
    QTest::mouseClick(test::element(e, QStringLiteral("feld_tippen_frei")), Qt::LeftButton);
    ASSERT_EQ(b.felderGetippt.size(), 1);
    EXPECT_EQ(b.felderGetippt[0]->name, "frei");
    EXPECT_FALSE(e->findChild<QWidget*>(QStringLiteral("feld_tippen_fest"))) << "no target over a read-only field";
}

// Turned pages and a crop box with its origin away from zero: a rectangle
// drawn at a known place on screen lands at the page points seen there,
// and stays there through a save and a reopen.
TEST_F(AnmerkungsEbeneTest, GedrehteUndBeschnitteneSeitenTreffenDieSeitenpunkte) {
    Buehne b(test::pdfMitDrehungen());
    struct Fall {
        int index;
        // From the displayed position (u right, v down, in points from
        // the top-left corner) to page space.
        std::function<PdfPunkt(double u, double v)> seitenPunkt;
    };
    const QList<Fall> faelle = {
        {0, [](double u, double v) { return PdfPunkt{u, 400 - v}; }},
        {1, [](double u, double v) { return PdfPunkt{v, u}; }},
        {3, [](double u, double v) { return PdfPunkt{600 - v, 400 - u}; }},
        {4, [](double u, double v) { return PdfPunkt{u, 340 - v}; }},
    };
    b.werkzeug("zeichnen", "rechteck");
    QList<PdfRechteck> erwartet;
    // Where the left edge of each rectangle is seen, in points from the
    // top-left corner of the page as displayed.
    QList<QPointF> kanten;
    for (const Fall& f : faelle) {
        test::warteAuf(b.ansichtSteuerung.zuSeite(f.index + 1, SeitenAnker::Oben));
        AnmerkungsEbene* e = b.ebene(f.index);
        const double s = proPixel(e);
        const QPointF von(40, 30), bis(140, 90);
        ziehen(e, von, bis);
        ASSERT_EQ(b.anmerkungen(f.index).size(), 1) << f.index;
        const PdfPunkt a = f.seitenPunkt(von.x() * s, von.y() * s);
        const PdfPunkt z = f.seitenPunkt(bis.x() * s, bis.y() * s);
        const PdfRechteck soll{std::min(a.x, z.x), std::min(a.y, z.y), std::max(a.x, z.x), std::max(a.y, z.y)};
        const PdfRechteck ist = b.anmerkungen(f.index)[0]->rahmen();
        EXPECT_NEAR(ist.links, soll.links, 1) << f.index;
        EXPECT_NEAR(ist.unten, soll.unten, 1) << f.index;
        EXPECT_NEAR(ist.rechts, soll.rechts, 1) << f.index;
        EXPECT_NEAR(ist.oben, soll.oben, 1) << f.index;
        erwartet << ist;
        kanten << QPointF(von.x(), (von.y() + bis.y()) / 2) * s;
    }

    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*b.modell));
    const auto [code, meldung] = test::qpdfPruefen(gespeichert.pdf);
    EXPECT_EQ(code, 0) << meldung.toStdString();
    // Another reader draws each rectangle where it was drawn on screen.
    for (int i = 0; i < faelle.size(); ++i) {
        const QString n = QString::number(faelle[i].index + 1);
        const QImage bild =
            QImage::fromData(test::programmAusgabe("pdftoppm", {"-cropbox", "-r", "72", "-f", n, "-l", n}, gespeichert.pdf));
        ASSERT_FALSE(bild.isNull()) << "pdftoppm fehlt";
        bool rot = false;
        for (int dx = -2; dx <= 2; ++dx) {
            const QColor c = bild.pixelColor(qRound(kanten[i].x()) + dx, qRound(kanten[i].y()));
            rot = rot || (c.red() > 150 && c.green() < 110 && c.blue() < 110);
        }
        EXPECT_TRUE(rot) << "page " << n.toStdString();
        if (qEnvironmentVariableIsSet("EBENE_BILD"))
            bild.save("/tmp/ebene_seite_" + n + ".png");
        const QColor innen = bild.pixelColor((kanten[i] + QPointF(20, 0)).toPoint());
        EXPECT_GT(innen.green(), 200) << "page " << n.toStdString() << ": only the border is drawn";
    }
    auto wieder = test::warteAuf(dokument_laden::oeffnen(gespeichert.pdf, QStringLiteral("wieder.pdf")));
    for (int i = 0; i < faelle.size(); ++i) {
        const auto& liste = wieder->eintraege()[faelle[i].index]->anmerkungen;
        ASSERT_EQ(liste.size(), 1) << faelle[i].index;
        const PdfRechteck r = liste[0]->rahmen();
        EXPECT_NEAR(r.links, erwartet[i].links, 0.01);
        EXPECT_NEAR(r.unten, erwartet[i].unten, 0.01);
        EXPECT_NEAR(r.rechts, erwartet[i].rechts, 0.01);
        EXPECT_NEAR(r.oben, erwartet[i].oben, 0.01);
    }
    test::warteAuf(wieder->dispose());
}

TEST_F(AnmerkungsEbeneTest, MarkierungFolgtDenTextzeilenUeberBildBleibtDerRahmen) {
    Buehne b(test::pdfMitZeichnungen(1));
    AnmerkungsEbene* e = b.ebene(0);
    b.werkzeug("markieren", "hervorheben");
    // Over the first two lines of text (baselines at 760 and 748.5, 9 pt).
    const QPointF von = e->zuBildschirm({60, 768}), bis = e->zuBildschirm({300, 747});
    ziehen(e, von, bis);
    ASSERT_TRUE(test::warteBis([&] { return b.anmerkungen(0).size() == 1; }));
    const AnmerkungPtr zwei = b.anmerkungen(0)[0];
    ASSERT_EQ(zwei->punkte.size(), 4);
    EXPECT_GT(zwei->punkte[0].y, zwei->punkte[2].y) << "top line first";
    EXPECT_GT(zwei->punkte[0].y, zwei->punkte[1].y);
    // The text stays readable under the highlight: it multiplies with the
    // page rather than covering it.
    ASSERT_TRUE(test::warteBis([&] { return b.ansicht->seitenMitBild().contains(1) && b.ansicht->istRuhig(); }));
    e = b.ebene(0);
    const QRectF zeile = QRectF(e->zuBildschirm(zwei->punkte[0]), e->zuBildschirm(zwei->punkte[1])).normalized();
    const QImage seite = b.ansicht->grab(QRect(e->mapTo(b.ansicht, QPoint(0, 0)), e->size())).toImage();
    int dunkel = 0, gelb = 0;
    for (int y = int(zeile.top()) + 1; y < int(zeile.bottom()); ++y)
        for (int x = int(zeile.left()) + 1; x < int(zeile.right()); ++x) {
            const QColor c = seite.pixelColor(x, y);
            dunkel += c.red() < 90 && c.green() < 90;
            gelb += c.red() > 200 && c.green() > 200 && c.blue() < 120;
        }
    EXPECT_GT(gelb, 0) << "the highlight is painted";
    EXPECT_GT(dunkel, 0) << "the glyphs show through";

    // Over the drawing, where there is no text: the dragged box.
    const QPointF bild1 = e->zuBildschirm({100, 250}), bild2 = e->zuBildschirm({400, 120});
    ziehen(e, bild1, bild2);
    ASSERT_TRUE(test::warteBis([&] { return b.anmerkungen(0).size() == 2; }));
    const AnmerkungPtr kasten = b.anmerkungen(0)[1];
    ASSERT_EQ(kasten->punkte.size(), 2);
    EXPECT_NEAR(kasten->rahmen().links, 100, 1);
    EXPECT_NEAR(kasten->rahmen().unten, 120, 1);
}

QPointingDevice* stift() {
    static QPointingDevice* geraet = [] {
        auto* g = new QPointingDevice(QStringLiteral("Teststift"), 4711, QInputDevice::DeviceType::Stylus,
                                      QPointingDevice::PointerType::Pen,
                                      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
        return g;
    }();
    return geraet;
}

void stiftZiehen(QWidget* w, QPointF von, QPointF bis) {
    const auto senden = [&](QEvent::Type t, QPointF p, Qt::MouseButton taste, Qt::MouseButtons tasten) {
        QTabletEvent e(t, stift(), p, w->mapToGlobal(p), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier, taste, tasten);
        QApplication::sendEvent(w, &e);
    };
    senden(QEvent::TabletPress, von, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i)
        senden(QEvent::TabletMove, von + (bis - von) * i / 5.0, Qt::NoButton, Qt::LeftButton);
    senden(QEvent::TabletRelease, bis, Qt::LeftButton, Qt::NoButton);
}

TEST_F(AnmerkungsEbeneTest, ZweiterFingerZoomtStiftZeichnetFingerSchiebtMittelTasteZeichnetNichts) {
    Buehne b(test::pdfMitSeiten({QStringLiteral("Eins"), QStringLiteral("Zwei")}));
    AnmerkungsEbene* e = b.ebene(0);
    QPointingDevice* finger = QTest::createTouchDevice();
    b.werkzeug("zeichnen", "linie");

    // One finger draws; a second one turns it into a zoom and the line
    // is gone.
    const double zoomVorher = b.ansicht->zoom();
    QTest::touchEvent(e, finger).press(0, QPoint(100, 100), e);
    QTest::touchEvent(e, finger).move(0, QPoint(160, 130), e);
    ASSERT_TRUE(e->entwurf());
    QTest::touchEvent(e, finger).stationary(0).press(1, QPoint(300, 300), e);
    EXPECT_FALSE(e->entwurf());
    EXPECT_TRUE(e->zoomt());
    QTest::touchEvent(e, finger).move(0, QPoint(100, 100), e).move(1, QPoint(400, 400), e);
    QTest::touchEvent(e, finger).release(0, QPoint(100, 100), e).release(1, QPoint(400, 400), e);
    EXPECT_FALSE(e->zoomt());
    EXPECT_TRUE(b.anmerkungen(0).isEmpty());
    EXPECT_GT(b.ansicht->zoom(), zoomVorher * 1.3);

    // A pen coming down while a finger draws discards the finger's line;
    // the finger coming up adds nothing, and the pen draws.
    // (The page is large now: the finger lands where the window shows it.)
    e = b.ebene(0);
    const QPoint sichtbar = e->mapFrom(&b.fenster, QPoint(700, 500));
    QTest::touchEvent(e, finger).press(0, sichtbar, e);
    QTest::touchEvent(e, finger).move(0, sichtbar + QPoint(100, 50), e);
    ASSERT_TRUE(e->entwurf());
    stiftZiehen(e, {100, 200}, {250, 260});
    EXPECT_FALSE(e->zoomt()) << "the pen is no second finger";
    QTest::touchEvent(e, finger).release(0, sichtbar + QPoint(120, 60), e);
    EXPECT_TRUE(b.steuerung.nurStift);
    EXPECT_TRUE(b.steuerung.stiftAutomatisch);
    ASSERT_EQ(b.anmerkungen(0).size(), 1);
    // Now a finger pans and draws nothing.
    const double zoomJetzt = b.ansicht->zoom();
    // (Positions on the window: the page moves under the finger.)
    QWidget* f = &b.fenster;
    const QPoint start = e->mapTo(f, QPoint(300, 300));
    const QPointF unterFinger = b.ansichtSteuerung.lokalZuDokument(b.ansichtSteuerung.fensterZuLokal(start));
    QTest::touchEvent(f, finger).press(0, start, f);
    QTest::touchEvent(f, finger).move(0, start - QPoint(0, 50), f);
    QTest::touchEvent(f, finger).move(0, start - QPoint(0, 100), f);
    QTest::touchEvent(f, finger).release(0, start - QPoint(0, 100), f);
    const QPointF jetzt = b.ansichtSteuerung.lokalZuDokument(b.ansichtSteuerung.fensterZuLokal(start - QPoint(0, 100)));
    EXPECT_EQ(b.anmerkungen(0).size(), 1);
    EXPECT_NEAR(jetzt.y(), unterFinger.y(), 0.5) << "the page follows the finger";
    EXPECT_NEAR(jetzt.x(), unterFinger.x(), 0.5);
    EXPECT_DOUBLE_EQ(b.ansicht->zoom(), zoomJetzt) << "one finger pans";
    // The mouse still draws.
    e = b.ebene(0);
    ziehen(e, {100, 300}, {250, 340});
    EXPECT_EQ(b.anmerkungen(0).size(), 2);

    // The middle button pans and creates nothing; the next drag draws.
    const QPoint mitte = e->mapTo(f, QPoint(300, 300));
    const QPointF unterMaus = b.ansichtSteuerung.lokalZuDokument(b.ansichtSteuerung.fensterZuLokal(mitte));
    const auto senden = [&](QEvent::Type t, QPoint fenster, Qt::MouseButton taste, Qt::MouseButtons tasten) {
        // Each position relative to where the page is at that moment.
        const QPointF lokal = e->mapFrom(f, QPointF(fenster));
        QMouseEvent m(t, lokal, e->mapToGlobal(lokal), taste, tasten, Qt::NoModifier);
        QApplication::sendEvent(e, &m);
    };
    senden(QEvent::MouseButtonPress, mitte, Qt::MiddleButton, Qt::MiddleButton);
    for (int i = 1; i <= 6; ++i)
        senden(QEvent::MouseMove, mitte - QPoint(0, 10 * i), Qt::NoButton, Qt::MiddleButton);
    senden(QEvent::MouseButtonRelease, mitte - QPoint(0, 60), Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(b.anmerkungen(0).size(), 2);
    const QPointF danach =
        b.ansichtSteuerung.lokalZuDokument(b.ansichtSteuerung.fensterZuLokal(mitte - QPoint(0, 60)));
    EXPECT_NEAR(danach.y(), unterMaus.y(), 0.5) << "the page follows the mouse";
    e = b.ebene(0);
    ziehen(e, {100, 200}, {250, 280});
    EXPECT_EQ(b.anmerkungen(0).size(), 3);
}

TEST_F(AnmerkungsEbeneTest, LinkzielKalibrierungUndErsatztextKommenAusDenDialogen) {
    Buehne b(test::pdfMitSeiten({QStringLiteral("Seite")}));
    AnmerkungsEbene* e = b.ebene(0);
    const double s = proPixel(e);

    b.steuerung.waehlen(AnmerkungsArt::link);
    b.textAntwort = QStringLiteral("12");
    ziehen(e, {100, 400}, {200, 440});
    ASSERT_EQ(b.anmerkungen(0).size(), 1);
    EXPECT_EQ(b.anmerkungen(0)[0]->text, "seite:12");
    b.textAntwort = QString();
    ziehen(e, {100, 500}, {200, 540});
    b.textAntwort.reset();
    ziehen(e, {100, 560}, {200, 600});
    EXPECT_EQ(b.anmerkungen(0).size(), 1) << "an empty or cancelled target adds no link";
    EXPECT_FALSE(e->entwurf());

    // A distance of 100 mm on paper that is 5 m in reality: 1:50.
    b.steuerung.waehlen(AnmerkungsArt::messung);
    b.steuerung.massstabSetzen(100, true);
    b.streckeAntwort.reset();
    ziehen(e, {100, 300}, {300, 300});
    ASSERT_EQ(b.anmerkungen(0).size(), 2);
    EXPECT_EQ(b.anmerkungen(0)[1]->massstab, 100) << "cancelled: the scale stays";
    EXPECT_TRUE(b.steuerung.kalibrieren) << "and the calibration is still pending";
    b.streckeAntwort = 5;
    const double pixel = 100 / 0.35277777777777775 / s;
    ziehen(e, {100, 200}, {100 + pixel, 200});
    ASSERT_EQ(b.anmerkungen(0).size(), 3);
    const AnmerkungPtr messung = b.anmerkungen(0)[2];
    EXPECT_NEAR(messung->massstab, 50, 0.5);
    EXPECT_NEAR(b.steuerung.massstab, messung->massstab, 1e-9);
    EXPECT_FALSE(b.steuerung.kalibrieren);
    ASSERT_EQ(b.massstaebe.size(), 1);
    EXPECT_EQ(b.massstaebe[0].first, messung->punkte.first());
    EXPECT_NEAR(b.massstaebe[0].second, messung->massstab, 1e-9);

    // A replace mark takes its text without trailing blanks.
    b.steuerung.waehlen(AnmerkungsArt::ersetzen);
    b.textAntwort = QStringLiteral("neu \n");
    ziehen(e, {300, 600}, {420, 640});
    ASSERT_TRUE(test::warteBis([&] { return b.anmerkungen(0).size() == 4; }));
    EXPECT_EQ(b.anmerkungen(0)[3]->art, AnmerkungsArt::ersetzen);
    EXPECT_EQ(b.anmerkungen(0)[3]->text, "neu");

    // An inserted text at the tap; a blank answer adds nothing.
    b.steuerung.waehlen(AnmerkungsArt::einfuegen);
    b.textAntwort = QStringLiteral("  ");
    tippen(e, {500, 100});
    b.textAntwort = QStringLiteral("Komma ");
    tippen(e, {500, 120});
    ASSERT_EQ(b.anmerkungen(0).size(), 5);
    EXPECT_EQ(b.anmerkungen(0)[4]->text, "Komma");
    EXPECT_EQ(b.anmerkungen(0)[4]->punkte, QList<PdfPunkt>{e->zuPdf({500, 120})});
    EXPECT_EQ(b.steuerung.art, AnmerkungsArt::einfuegen) << "the tool stays";
}

TEST_F(AnmerkungsEbeneTest, FelderPerTippUndRahmenMehrfachauswahlMitUmschalt) {
    Buehne b(test::pdfMitSeiten({QStringLiteral("Seite")}));
    AnmerkungsEbene* e = b.ebene(0);
    const double s = proPixel(e);

    // A tap puts a field of its default size with its top-left corner
    // there; a frame of at least 6 points is taken as drawn.
    b.steuerung.feldWerkzeugUmschalten(FeldTyp::text);
    ASSERT_EQ(b.steuerung.modus, Modus::feldAnlegen);
    tippen(e, {100, 100});
    ziehen(e, {100, 300}, {260, 340});
    ziehen(e, {100, 500}, {100 + 5 / s, 500 + 30});
    ASSERT_EQ(b.neueFelder.size(), 2);
    const PdfPunkt p = e->zuPdf({100, 100});
    const auto [w, h] = formular::vorgabeGroesse(FeldTyp::text);
    EXPECT_EQ(b.neueFelder[0].second, (PdfRechteck{p.x, p.y - h, p.x + w, p.y}));
    EXPECT_NEAR(b.neueFelder[1].second.rechts - b.neueFelder[1].second.links, 160 * s, 0.5);

    // Shift on another annotation adds it to the selection and moves
    // nothing; a plain drag moves only the dragged one and ends the
    // multi-selection.
    b.werkzeug("zeichnen", "rechteck");
    ziehen(e, {100, 600}, {200, 650});
    ziehen(e, {300, 600}, {400, 650});
    ASSERT_EQ(b.anmerkungen(0).size(), 2);
    const AnmerkungPtr zweites = b.anmerkungen(0)[1];
    b.knopf(QStringLiteral("werkzeug_auswahl"));
    tippen(e, {100, 625});
    ziehen(e, {300, 625}, {340, 640}, 6, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(b.steuerung.weitere, QList<AnmerkungPtr>{zweites});
    EXPECT_EQ(b.anmerkungen(0)[1], zweites) << "nothing moved";
    ziehen(e, {100, 625}, {120, 625});
    EXPECT_EQ(b.anmerkungen(0)[1], zweites);
    EXPECT_NE(b.anmerkungen(0)[0]->rahmen().links, zweites->rahmen().links);
    EXPECT_TRUE(b.steuerung.weitere.isEmpty());
}

TEST_F(AnmerkungsEbeneTest, StempelMittigAufDemTippGedrehtAufGedrehterSeite) {
    Buehne b(test::pdfMitDrehungen());
    for (const int index : {0, 1}) {
        test::warteAuf(b.ansichtSteuerung.zuSeite(index + 1, SeitenAnker::Oben));
        AnmerkungsEbene* e = b.ebene(index);
        b.steuerung.stempelBereit(QStringLiteral("ENTWURF"), 0xFF2E7D32);
        const QPointF tipp(150, 120);
        tippen(e, tipp);
        ASSERT_EQ(b.anmerkungen(index).size(), 1) << index;
        const AnmerkungPtr st = b.anmerkungen(index)[0];
        const PdfRechteck r = st->rahmen();
        const double breit = 7 * 18 * 0.68 + 21.6, hoch = 30.6;
        EXPECT_NEAR(r.rechts - r.links, index ? hoch : breit, 1e-6) << index;
        EXPECT_NEAR(r.oben - r.unten, index ? breit : hoch, 1e-6) << index;
        const PdfPunkt mitte = e->zuPdf(tipp);
        EXPECT_NEAR((r.links + r.rechts) / 2, mitte.x, 1e-6);
        EXPECT_NEAR((r.oben + r.unten) / 2, mitte.y, 1e-6);
        EXPECT_EQ(st->drehung, index);
        EXPECT_EQ(b.steuerung.modus, Modus::auswahl);
        ASSERT_TRUE(b.steuerung.auswahl);
        EXPECT_EQ(b.steuerung.auswahl->anmerkung, st);
    }
}

TEST_F(AnmerkungsEbeneTest, WerkzeugwechselBehaeltLinienzugUndVerwirftFlaeche) {
    Buehne b(test::pdfMitSeiten({QStringLiteral("Seite")}));
    AnmerkungsEbene* e = b.ebene(0);
    b.werkzeug("messen", "flaeche");
    for (const QPointF p : {QPointF(100, 100), QPointF(200, 100), QPointF(200, 200)})
        tippen(e, p);
    ASSERT_TRUE(e->entwurf());
    b.werkzeug("messen", "polylinie");
    EXPECT_FALSE(e->entwurf()) << "an unfinished area is dropped";
    for (const QPointF p : {QPointF(100, 300), QPointF(200, 300), QPointF(200, 400)})
        tippen(e, p);
    // A slight drag while placing points changes nothing.
    ziehen(e, {300, 400}, {330, 420});
    b.knopf(QStringLiteral("werkzeug_hand"));
    ASSERT_TRUE(test::warteBis([&] { return b.anmerkungen(0).size() == 1; }));
    EXPECT_EQ(b.anmerkungen(0)[0]->art, AnmerkungsArt::polylinie);
    EXPECT_EQ(b.anmerkungen(0)[0]->punkte.size(), 3);
}

}  // namespace

// A signature, a stamp or a picture placed by a tap near the page's edge
// moves inwards, its size kept: it never runs off the page, also on a page
// shown turned.
TEST_F(AnmerkungsEbeneTest, AngetipptesBleibtAufDerSeite) {
    Buehne b(test::pdfMitDrehungen());
    const auto armieren = [&](AnmerkungsArt art) {
        if (art == AnmerkungsArt::unterschrift)
            b.steuerung.unterschriftBereit(Unterschrift{.striche = {{{0, 0}, {1, 1}}}, .verhaeltnis = 3});
        else if (art == AnmerkungsArt::stempel)
            b.steuerung.stempelBereit(QStringLiteral("GEPRÜFT"), 0xFF2E7D32);
        else
            b.steuerung.bildBereit(BildDaten::neu(QByteArray(16, '\x7F'), 2, 2));
    };
    for (const int index : {0, 1}) {
        test::warteAuf(b.ansichtSteuerung.zuSeite(index + 1, SeitenAnker::Oben));
        AnmerkungsEbene* e = b.ebene(index);
        const int r = e->eingaben().pdfSeite.drehung % 2;
        const double breite = r ? e->eingaben().pdfSeite.hoehe : e->eingaben().pdfSeite.breite;
        const double hoehe = r ? e->eingaben().pdfSeite.breite : e->eingaben().pdfSeite.hoehe;
        for (const AnmerkungsArt art : {AnmerkungsArt::unterschrift, AnmerkungsArt::stempel, AnmerkungsArt::bild}) {
            SCOPED_TRACE(QStringLiteral("%1 auf Seite %2").arg(art.name()).arg(index + 1).toStdString());
            const qsizetype vorher = b.anmerkungen(index).size();
            armieren(art);
            // Two pixels inside the lower right corner as displayed.
            tippen(e, {double(e->width() - 2), double(e->height() - 2)});
            ASSERT_EQ(b.anmerkungen(index).size(), vorher + 1);
            const PdfRechteck rahmen = b.anmerkungen(index).last()->rahmen();
            EXPECT_GT(rahmen.rechts - rahmen.links, 20);
            EXPECT_GE(rahmen.links, -0.01);
            EXPECT_GE(rahmen.unten, -0.01);
            EXPECT_LE(rahmen.rechts, breite + 0.01);
            EXPECT_LE(rahmen.oben, hoehe + 0.01);
        }
    }
}
