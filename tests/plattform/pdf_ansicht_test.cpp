// The viewer widget and its controller: geometry and coordinate mappings,
// navigation and zoom, rendering off the UI thread with its cache,
// overlays with the pointer rule, text selection, links, the error state.
#include "gemeinsam/leerlauf_hilfe.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_steuerung.h"
#include "plattform/pdf_ansicht.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <cmath>
#include <optional>

using namespace velmor;

namespace {

QByteArray zwanzigSeiten() {
    QStringList texte;
    for (int i = 1; i <= 20; ++i)
        texte << QStringLiteral("Seite %1").arg(i);
    return test::pdfMitSeiten(texte);
}

// A viewer with its controller, opened and ready.
struct Aufbau {
    PdfAnsichtSteuerung steuerung;
    PdfAnsicht ansicht{&steuerung};

    explicit Aufbau(const QByteArray& pdf, QSize groesse = {800, 600}, PdfAnsichtEinstellungen e = {},
                    KennwortGeber kennwoerter = {}) {
        ansicht.resize(groesse);
        ansicht.setzeEinstellungen(std::move(e));
        ansicht.oeffnen(pdf, QStringLiteral("test"), std::move(kennwoerter));
    }
    bool bereit() { return test::warteBis([&] { return ansicht.istBereit(); }); }
    bool ruhig() {
        return test::warteBis([&] { return ansicht.istRuhig(); });
    }
    AnsichtDokument& dokument() { return *ansicht.dokument(); }
};

void senden(QWidget* ziel, QEvent::Type art, QPointF lokal, Qt::MouseButton taste, Qt::MouseButtons tasten,
            Qt::KeyboardModifiers mod = Qt::NoModifier) {
    QMouseEvent e(art, lokal, ziel->mapToGlobal(lokal), taste, tasten, mod);
    QCoreApplication::sendEvent(ziel, &e);
}

// A left drag from `von` to `bis`, both in the coordinates of `bezug`
// (the viewer): as with a real mouse, each event's position is taken
// relative to where the target is at that moment.
void ziehen(QWidget* ziel, QPointF von, QPointF bis, QWidget* bezug = nullptr) {
    const auto dort = [&](QPointF p) { return bezug ? ziel->mapFrom(bezug, p) : p; };
    senden(ziel, QEvent::MouseButtonPress, dort(von), Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i)
        senden(ziel, QEvent::MouseMove, dort(von + (bis - von) * i / 5.0), Qt::NoButton, Qt::LeftButton);
    senden(ziel, QEvent::MouseButtonRelease, dort(bis), Qt::LeftButton, Qt::NoButton);
}

void tippen(QWidget* ziel, QPointF punkt) {
    senden(ziel, QEvent::MouseButtonPress, punkt, Qt::LeftButton, Qt::LeftButton);
    senden(ziel, QEvent::MouseButtonRelease, punkt, Qt::LeftButton, Qt::NoButton);
}

void rad(QWidget* ziel, QPointF lokal, int delta, Qt::KeyboardModifiers mod = Qt::NoModifier) {
    QWheelEvent e(lokal, ziel->mapToGlobal(lokal), QPoint(), QPoint(0, delta), Qt::NoButton, mod, Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(ziel, &e);
}

bool weiss(QRgb p) { return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245; }

// Any dark pixel inside the rectangle.
bool hatTinte(const QImage& bild, const QRect& r) {
    for (int y = std::max(0, r.top()); y <= std::min(bild.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(bild.width() - 1, r.right()); ++x)
            if (qGray(bild.pixel(x, y)) < 100)
                return true;
    return false;
}

}  // namespace

TEST(PdfAnsicht, GeometrieUndAbbildungenStimmenBeiJederDrehungUndVergroesserungMitDerEngineUeberein) {
    Aufbau a(test::pdfMitDrehungen());
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(test::warteBis([&] { return a.dokument().allesGemessen(); }));
    AnsichtSteuerung& s = a.steuerung;
    // One column: the widest page (600) gives 616; 8 around and between.
    EXPECT_EQ(s.layoutGroesse(), QSizeF(616, 8 + 400 + 8 + 600 + 8 + 400 + 8 + 600 + 8 + 340 + 8));
    const QList<QRectF> r = s.seitenRechtecke();
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(r[0], QRectF(8, 8, 600, 400));
    EXPECT_EQ(r[1], QRectF(108, 416, 400, 600));
    EXPECT_EQ(r[4], QRectF(108, 2040, 400, 340));
    EXPECT_DOUBLE_EQ(s.zoom(), 800.0 / 616);  // opened fitting the width

    const qint64 handle = a.dokument().nativerHandle();
    const QList<PdfPunkt> punkte = {{50, 100}, {10, 330}, {370, 20}};
    for (double zoom : {800.0 / 616, 1.0, 2.5, 0.7}) {
        s.setzeZoom(zoom, {300, 1200});
        ASSERT_DOUBLE_EQ(s.zoom(), std::max(zoom, s.minSkala()));
        for (int seite = 1; seite <= 5; ++seite) {
            const AnsichtSeite info = a.dokument().seiten()[seite - 1];
            const QRectF lokal = a.ansicht.seitenRechteckLokal(seite);
            for (const PdfPunkt& p : punkte) {
                SCOPED_TRACE(QStringLiteral("zoom %1 seite %2 punkt %3").arg(zoom).arg(seite).arg(p.text()).toStdString());
                // The engine's own mapping of the point onto the page as shown.
                const int breite = int(std::lround(info.breite * s.zoom()));
                const int hoehe = int(std::lround(info.hoehe * s.zoom()));
                const QPoint erwartet = test::imEngine([=] {
                    EngineSeite es(EngineArbeiter::dokument(handle), seite - 1);
                    int x = 0, y = 0;
                    pdfium::_pdfiumLaden().FPDF_PageToDevice(es.get(), 0, 0, breite, hoehe, 0, p.x + info.ursprung.x,
                                                             p.y + info.ursprung.y, &x, &y);
                    return QPoint(x, y);
                });
                const std::optional<QPointF> dok = s.seiteZuDokument(seite, p);
                ASSERT_TRUE(dok);
                const QPointF imBild = s.dokumentZuLokal(*dok) - lokal.topLeft();
                EXPECT_NEAR(imBild.x(), erwartet.x(), 1.0);
                EXPECT_NEAR(imBild.y(), erwartet.y(), 1.0);
                // And back: local → document → page.
                const auto zurueck = s.dokumentZuSeite(s.lokalZuDokument(s.dokumentZuLokal(*dok)));
                ASSERT_TRUE(zurueck);
                EXPECT_EQ(zurueck->first, seite);
                EXPECT_NEAR(zurueck->second.x, p.x, 1e-6);
                EXPECT_NEAR(zurueck->second.y, p.y, 1e-6);
                // A page layer of twice the page's size.
                const QSizeF ebene(info.breite * 2, info.hoehe * 2);
                const QPointF e = s.seiteZuEbene(seite, p, ebene);
                EXPECT_NEAR(e.x(), erwartet.x() * 2 / s.zoom(), 2.5 / s.zoom());
                const PdfPunkt ez = s.ebeneZuSeite(seite, e, ebene);
                EXPECT_NEAR(ez.x, p.x, 1e-6);
                EXPECT_NEAR(ez.y, p.y, 1e-6);
            }
        }
    }
    // Window coordinates: the viewer sits at (30, 40) in a window.
    QWidget fenster;
    a.ansicht.setParent(&fenster);
    a.ansicht.move(30, 40);
    EXPECT_EQ(s.fensterZuLokal({130, 140}), QPointF(100, 100));
    EXPECT_EQ(s.lokalZuFenster({100, 100}), QPointF(130, 140));
    a.ansicht.setParent(nullptr);
}

TEST(PdfAnsicht, NavigationZoomstufenUndAnsichtsmatrix) {
    Aufbau a(zwanzigSeiten(), {400, 300});
    // Asked before it is ready, the navigation waits for it.
    QFuture<void> frueh = a.steuerung.zuSeite(3, SeitenAnker::Oben);
    ASSERT_TRUE(a.bereit());
    test::warteAuf(frueh);
    AnsichtSteuerung& s = a.steuerung;
    EXPECT_EQ(s.seitenNummer(), 3);
    EXPECT_EQ(s.seitenAnzahl(), 20);

    s.zuSeite(5, SeitenAnker::Oben);
    EXPECT_EQ(s.seitenNummer(), 5);
    EXPECT_NEAR(s.sichtbaresRechteck().top(), s.seitenRechtecke()[4].top() - 8, 1e-6);

    s.zuSeite(7, SeitenAnker::Ganz);
    EXPECT_EQ(s.seitenNummer(), 7);
    EXPECT_TRUE(s.sichtbaresRechteck().contains(s.seitenRechtecke()[6]));
    EXPECT_NEAR(s.zoom(), 300.0 / (842 + 16), 1e-9);

    // A band near the foot of page 12 comes into view and page 12 is current.
    s.setzeZoom(1.0, s.ansichtsMitte());
    const PdfRechteck band{0, 30, 595, 60};
    s.zuRechteck(12, band);
    const QRectF bandDok = QRectF(*s.seiteZuDokument(12, {0, 60}), *s.seiteZuDokument(12, {595, 30}));
    EXPECT_TRUE(s.sichtbaresRechteck().intersects(bandDok));
    EXPECT_NEAR(s.sichtbaresRechteck().center().y(), bandDok.center().y(), 1.0);
    EXPECT_EQ(s.seitenNummer(), 12);

    // Scrolling makes the page with the most of the view the current one.
    QSignalSpy wechsel(&a.ansicht, &PdfAnsicht::seiteGewechselt);
    rad(&a.ansicht, {200, 150}, -120 * 20);
    EXPECT_GT(s.seitenNummer().value_or(0), 12);
    EXPECT_FALSE(wechsel.isEmpty());

    // A wheel event handed over by an overlay (window coordinates) scrolls.
    const double obenVorher = s.sichtbaresRechteck().top();
    QWheelEvent weitergereicht(QPointF(10, 10), a.ansicht.mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, -120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    s.mausrad(&weitergereicht);
    EXPECT_GT(s.sichtbaresRechteck().top(), obenVorher);

    // Ctrl+wheel zooms about the pointer: the document point under it stays.
    const QPointF unter = s.lokalZuDokument({100, 80});
    rad(&a.ansicht, {100, 80}, 120, Qt::ControlModifier);
    EXPECT_NEAR(s.zoom(), 1.2, 1e-9);
    EXPECT_NEAR(s.dokumentZuLokal(unter).x(), 100, 1e-6);
    EXPECT_NEAR(s.dokumentZuLokal(unter).y(), 80, 1e-6);

    // The view matrix goes back exactly.
    const QMatrix4x4 m = s.ansichtsMatrix();
    const QRectF vorher = s.sichtbaresRechteck();
    EXPECT_NEAR(m(0, 0), s.zoom(), 1e-6);
    s.zuSeite(1, SeitenAnker::Oben);
    s.setzeAnsichtsMatrix(m);
    EXPECT_NEAR(s.sichtbaresRechteck().top(), vorher.top(), 1e-3);
    EXPECT_NEAR(s.zoom(), 1.2, 1e-6);

    // Steps run from the minimum to 8 and no further.
    for (int i = 0; i < 40; ++i)
        s.zoomHinein();
    EXPECT_DOUBLE_EQ(s.zoom(), 8);
    EXPECT_DOUBLE_EQ(s.maxSkala(), 8);
    for (int i = 0; i < 40; ++i)
        s.zoomHeraus();
    EXPECT_DOUBLE_EQ(s.zoom(), s.minSkala());
    s.setzeZoom(100, s.ansichtsMitte());
    EXPECT_DOUBLE_EQ(s.zoom(), 8);

    // A matrix beyond the limits is clamped.
    QMatrix4x4 gross;
    gross.scale(50, 50, 1);
    s.setzeAnsichtsMatrix(gross);
    EXPECT_DOUBLE_EQ(s.zoom(), 8);
}

TEST(PdfAnsicht, RendernLaeuftNieImUiThreadUndVerworfeneSeitenKommenNie) {
    Aufbau a(zwanzigSeiten(), {400, 300});
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(test::warteBis([&] { return a.ansicht.seitenMitBild().contains(1); }));
    ASSERT_TRUE(a.ruhig());

    QSignalSpy bilder(&a.ansicht, &PdfAnsicht::bildEingetroffen);
    {
        // The engine is busy: the viewer must still move and paint.
        test::EngineSperre sperre;
        a.steuerung.zuSeite(10, SeitenAnker::Oben);
        const QImage bild = a.ansicht.grab().toImage();
        const QRect seite = a.ansicht.seitenRechteckLokal(10).toAlignedRect().intersected(a.ansicht.rect());
        ASSERT_FALSE(seite.isEmpty());
        EXPECT_TRUE(weiss(bild.pixel(seite.center())));  // the page colour until the image comes
        EXPECT_FALSE(hatTinte(bild, seite));
        EXPECT_GT(a.ansicht.laufendeRenders(), 0);
        // Moving on drops the queued renders of page 10.
        a.steuerung.zuSeite(16, SeitenAnker::Oben);
        QCoreApplication::processEvents();
        EXPECT_TRUE(bilder.isEmpty());
    }
    ASSERT_TRUE(a.ruhig());
    const QList<int> mitBild = a.ansicht.seitenMitBild();
    EXPECT_TRUE(mitBild.contains(16));
    EXPECT_FALSE(mitBild.contains(10));
    for (const auto& signal : bilder)
        EXPECT_NE(signal[0].toInt(), 10);
    // The image shows the page's text.
    const QImage bild = a.ansicht.grab().toImage();
    EXPECT_TRUE(hatTinte(bild, a.ansicht.seitenRechteckLokal(16).toAlignedRect().intersected(a.ansicht.rect())));
}

TEST(PdfAnsicht, EinBildDasVorDemMalenFertigIstKommtMitDiesemMalen) {
    // The engine has drawn the page, but the window's thread has not yet
    // come round to hear of it: the paint that comes first shows it, and
    // listeners hear of it once, after.
    Aufbau a(zwanzigSeiten(), {400, 300});
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(a.ruhig());
    QSignalSpy bilder(&a.ansicht, &PdfAnsicht::bildEingetroffen);
    a.steuerung.zuSeite(10, SeitenAnker::Oben);
    ASSERT_GT(a.ansicht.laufendeRenders(), 0);
    test::imEngine([] {});  // after the renders asked for before it
    const QRect seite = a.ansicht.seitenRechteckLokal(10).toAlignedRect().intersected(a.ansicht.rect());
    ASSERT_FALSE(seite.isEmpty());
    EXPECT_TRUE(hatTinte(a.ansicht.grab().toImage(), seite));
    EXPECT_TRUE(a.ansicht.seitenMitBild().contains(10));
    EXPECT_TRUE(bilder.isEmpty());
    ASSERT_TRUE(test::warteBis([&] { return bilder.contains(QList<QVariant>{10}); }));
    ASSERT_TRUE(a.ruhig());
    QCoreApplication::processEvents();
    EXPECT_EQ(bilder.count(QList<QVariant>{10}), 1);
}

TEST(PdfAnsicht, DerSchattenUmDieSeiteIstDerGeschichtete) {
    // The shadow is cut from a template drawn once; around the page it must
    // look as the stacked layers drawn there directly: corners, all four
    // edges, whatever the page's size and place (a page in the middle of
    // the view, one cut off by the view's edges after a zoom).
    PdfAnsichtEinstellungen e;
    e.hintergrund = QColor(0xFF9E9E9E);
    e.schattenFarbe = QColor(0, 0, 0, 138);
    e.schattenVersatz = {2, 2};
    e.schattenUnschaerfe = 4;
    e.schattenAusdehnung = 2;
    e.seitenRand = 24;  // room for the whole shadow around the page
    const PdfAnsichtEinstellungen einstellungen = e;
    Aufbau a(test::pdfMitSeiten({"Eins"}), {400, 400}, std::move(e));
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(a.ruhig());
    const auto vergleichen = [&](const char* fall) {
        SCOPED_TRACE(fall);
        const QImage bild = a.ansicht.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRectF seite = a.ansicht.seitenRechteckLokal(1);
        // The layers as the settings describe them, drawn straight onto
        // the background outside the page.
        QImage erwartet(bild.size(), QImage::Format_RGB32);
        erwartet.fill(einstellungen.hintergrund);
        {
            QPainter maler(&erwartet);
            const int stufen = int(std::ceil(einstellungen.schattenUnschaerfe));
            QColor schicht = einstellungen.schattenFarbe;
            schicht.setAlphaF(float(1.0 - std::pow(1.0 - schicht.alphaF(), 1.0 / stufen)));
            const QRectF basis = seite.translated(einstellungen.schattenVersatz)
                                     .adjusted(-einstellungen.schattenAusdehnung, -einstellungen.schattenAusdehnung,
                                               einstellungen.schattenAusdehnung, einstellungen.schattenAusdehnung);
            maler.setPen(Qt::NoPen);
            maler.setBrush(schicht);
            maler.setRenderHint(QPainter::Antialiasing, true);
            for (int i = 0; i < stufen; ++i) {
                const double d = einstellungen.schattenUnschaerfe * (double(i) / stufen - 0.5);
                maler.drawRoundedRect(basis.adjusted(-d, -d, d, d), 2, 2);
            }
        }
        // Outside the page and the pixel its edge may fall on; a shadow
        // on whole pixels may differ from one drawn at the page's fraction
        // of a pixel by that fraction of its steps, no more.
        const QRect ausgenommen = seite.toAlignedRect().adjusted(-1, -1, 1, 1);
        const QRect umfeld = seite.toAlignedRect().adjusted(-12, -12, 12, 12).intersected(bild.rect());
        int verglichen = 0, groessteAbweichung = 0;
        qint64 summe = 0;
        for (int y = umfeld.top(); y <= umfeld.bottom(); ++y)
            for (int x = umfeld.left(); x <= umfeld.right(); ++x) {
                if (ausgenommen.contains(x, y))
                    continue;
                const QRgb ist = bild.pixel(x, y), soll = erwartet.pixel(x, y);
                const int d = std::max({std::abs(qRed(ist) - qRed(soll)), std::abs(qGreen(ist) - qGreen(soll)),
                                        std::abs(qBlue(ist) - qBlue(soll))});
                groessteAbweichung = std::max(groessteAbweichung, d);
                summe += d;
                ++verglichen;
            }
        ASSERT_GT(verglichen, 0);
        EXPECT_LE(groessteAbweichung, 24);
        EXPECT_LE(double(summe) / verglichen, 2.0);
    };
    vergleichen("ganze Seite");
    a.steuerung.setzeZoom(a.steuerung.zoom() * 0.8, a.steuerung.ansichtsMitte());
    ASSERT_TRUE(a.ruhig());
    ASSERT_FALSE(a.ansicht.rect().contains(a.ansicht.seitenRechteckLokal(1).toAlignedRect()));
    vergleichen("kleiner, oben und unten vom Rand geschnitten");
    // As small as it goes: the whole page in the view, with its corners.
    a.steuerung.setzeZoom(0.1, a.steuerung.ansichtsMitte());
    ASSERT_TRUE(a.ruhig());
    ASSERT_TRUE(a.ansicht.rect().contains(a.ansicht.seitenRechteckLokal(1).toAlignedRect().adjusted(0, 0, 4, 4)));
    vergleichen("ganz zu sehen, alle vier Ecken");
}

TEST(PdfAnsicht, NachDemZoomErstDasAlteBildDannDasScharfe) {
    Aufbau a(test::pdfMitSeiten({"Eins"}), {400, 300});
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(a.ruhig());
    const double vorher = a.ansicht.bildSkala(1);
    ASSERT_GT(vorher, 0);
    a.steuerung.setzeZoom(a.steuerung.zoom() * 2, a.steuerung.ansichtsMitte());
    // Meanwhile the old image is shown, scaled.
    EXPECT_DOUBLE_EQ(a.ansicht.bildSkala(1), vorher);
    EXPECT_FALSE(a.ansicht.istRuhig());
    ASSERT_TRUE(a.ruhig());
    EXPECT_NEAR(a.ansicht.bildSkala(1), a.steuerung.zoom(), 1e-9);

    // Beyond what a whole page may have, the visible part is rendered at
    // the full scale; the whole page stays at most at the rule's scale.
    a.steuerung.setzeZoom(8, a.steuerung.ansichtsMitte());
    ASSERT_TRUE(a.ruhig());
    EXPECT_GT(a.ansicht.bildSkala(1), 0);
    EXPECT_LE(a.ansicht.bildSkala(1), ansicht_geometrie::standardRenderSkala(595, 842, 8));
    EXPECT_DOUBLE_EQ(a.ansicht.ausschnittSkala(1), 8);
}

TEST(PdfAnsicht, RenderRegelUndBildspeicherGrenze) {
    QList<std::tuple<double, double, double>> gefragt;
    PdfAnsichtEinstellungen e;
    e.renderSkala = [&](double b, double h, double s) {
        gefragt << std::make_tuple(b, h, s);
        return std::min(s, 0.5);
    };
    e.bildSpeicher = 1500000;  // a few small page images
    Aufbau a(zwanzigSeiten(), {400, 300}, e);
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(a.ruhig());
    ASSERT_FALSE(gefragt.isEmpty());
    EXPECT_DOUBLE_EQ(std::get<0>(gefragt.first()), 595);
    EXPECT_DOUBLE_EQ(std::get<1>(gefragt.first()), 842);
    EXPECT_DOUBLE_EQ(std::get<2>(gefragt.first()), a.steuerung.zoom());
    EXPECT_DOUBLE_EQ(a.ansicht.bildSkala(1), 0.5);
    for (int seite = 2; seite <= 20; seite += 3) {
        a.steuerung.zuSeite(seite, SeitenAnker::Oben);
        ASSERT_TRUE(a.ruhig());
        EXPECT_LE(a.ansicht.bildSpeicherBelegt(), 1500000);
        EXPECT_TRUE(a.ansicht.seitenMitBild().contains(seite));
    }
}

// Paging through a document keeps the images of the pages around the view,
// not of every page paged past: with the setting left at its default the
// cache stays within a few screenfuls (at least 32 MiB) where twenty
// pages take twice that.
TEST(PdfAnsicht, BlaetternBehaeltNurSeitenUmDieSicht) {
    Aufbau a(zwanzigSeiten(), {1000, 900});
    a.ansicht.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a.ansicht));
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(a.ruhig());
    qint64 seitenBytes = 0;
    for (int seite = 2; seite <= 20; ++seite) {
        a.steuerung.zuSeite(seite, SeitenAnker::Oben);
        ASSERT_TRUE(a.ruhig());
        EXPECT_TRUE(a.ansicht.seitenMitBild().contains(seite));
        EXPECT_LE(a.ansicht.bildSpeicherBelegt(), qint64(32) << 20) << seite;
        seitenBytes = std::max(seitenBytes, a.ansicht.bildSpeicherBelegt());
    }
    // The pages are large enough that keeping them all would break the bound.
    ASSERT_GT(seitenBytes, qint64(16) << 20);
}

// Spare images for paging cost their memory whether used or not: a
// document that is opened and read where it opened keeps none; once the
// user pages, they are made.
TEST(PdfAnsicht, ErsatzbilderErstBeimBlaettern) {
    // Large enough that a page image is worth spares (several megabytes).
    Aufbau a(zwanzigSeiten(), {1600, 1400});
    a.ansicht.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a.ansicht));
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(a.ruhig());
    QTest::qWait(300);
    ASSERT_GE(a.ansicht.bildSpeicherBelegt(), 4 << 20);
    EXPECT_EQ(a.ansicht.vorratBilder(), 0);
    qsizetype hoechstens = 0;
    for (int seite : {4, 8, 12}) {
        a.steuerung.zuSeite(seite, SeitenAnker::Oben);
        // Watched until the view has settled, however long the machine
        // takes to get there.
        ASSERT_TRUE(test::warteBis([&] {
            hoechstens = std::max(hoechstens, a.ansicht.vorratBilder());
            return a.ansicht.istRuhig();
        }));
    }
    EXPECT_GT(hoechstens, 0);
}

// A document opened and read where it opened holds the images of its first
// view alone; the pages around it come once the view moves. A bar that
// comes or goes beside the view only changes its size: no move.
TEST(PdfAnsicht, SeitenUmDieErsteSichtKommenMitDerErstenBewegung) {
    Aufbau a(zwanzigSeiten(), {400, 300});
    a.ansicht.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a.ansicht));
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(test::warteBis([&] { return a.ansicht.seitenMitBild().contains(1); }));
    ASSERT_TRUE(a.ruhig());
    a.ansicht.resize(400, 330);
    QTest::qWait(200);
    ASSERT_TRUE(a.ruhig());
    EXPECT_EQ(a.ansicht.seitenMitBild(), QList<int>{1});

    rad(&a.ansicht, QPointF(200, 150), -120);
    EXPECT_TRUE(test::warteBis([&] { return a.ansicht.seitenMitBild().contains(2); }));
}

TEST(PdfAnsicht, DieNaechsteSeiteIstGerendertBevorUmgeblaettertWird) {
    Aufbau a(zwanzigSeiten(), {400, 300});
    // Pages are rendered ahead once the first view is on screen.
    a.ansicht.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a.ansicht));
    ASSERT_TRUE(a.bereit());
    // The first view is on screen before the user moves: a view first
    // painted where it was moved to counts as where the document opened,
    // and renders nothing ahead until it moves again (on a loaded machine
    // the paint can come that late).
    ASSERT_TRUE(a.ruhig());
    a.ansicht.repaint();
    // Zoomed so that one page is taller than the view: only it is visible.
    a.steuerung.setzeZoom(a.steuerung.zoom() * 2, a.steuerung.ansichtsMitte());
    for (int seite : {5, 6, 7}) {
        a.steuerung.zuSeite(seite, SeitenAnker::Oben);
        ASSERT_TRUE(a.ruhig());
        const double skala = a.ansicht.bildSkala(seite);
        ASSERT_GT(skala, 0);
        // While the view rests on the page, the pages before and after
        // come at the same scale.
        EXPECT_TRUE(test::warteBis([&] {
            return a.ansicht.bildSkala(seite + 1) == skala && a.ansicht.bildSkala(seite - 1) == skala;
        })) << seite;
    }
    // Turning on shows the page at once: nothing is rendered for it.
    QSignalSpy bilder(&a.ansicht, &PdfAnsicht::bildEingetroffen);
    a.steuerung.zuSeite(8, SeitenAnker::Oben);
    EXPECT_GT(a.ansicht.bildSkala(8), 0);
    ASSERT_TRUE(a.ruhig());
    for (const auto& signal : bilder)
        EXPECT_NE(signal[0].toInt(), 8);
}

TEST(PdfAnsicht, EineVorweggenommeneGroesseRendertDieErsteSeiteVorDemLayout) {
    // The window then gives the view the guessed width, or another one.
    double anteil = 0;  // of the view's width the first page takes, fitting the width
    for (const int breite : {400, 600}) {
        QWidget fenster;
        fenster.resize(700, 400);
        PdfAnsichtSteuerung steuerung;
        auto* ansicht = new PdfAnsicht(&steuerung, &fenster);
        ansicht->oeffnen(zwanzigSeiten(), QStringLiteral("test"));
        ASSERT_TRUE(test::warteBis([&] { return ansicht->dokument() != nullptr; }));
        // Without a size of its own the view renders nothing.
        EXPECT_FALSE(ansicht->istBereit());
        EXPECT_EQ(ansicht->laufendeRenders(), 0);

        std::optional<test::EngineSperre> sperre(std::in_place);
        ansicht->groesseVorwegnehmen({400, 300});
        EXPECT_TRUE(ansicht->istBereit()) << breite;
        EXPECT_EQ(ansicht->laufendeRenders(), 1) << breite;  // the first page, the only one in view
        ansicht->groesseVorwegnehmen({800, 300});  // sized now: a later guess changes nothing
        EXPECT_EQ(ansicht->width(), 400);

        QSignalSpy bilder(ansicht, &PdfAnsicht::bildEingetroffen);
        ansicht->setGeometry(0, 0, breite, 300);
        fenster.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
        sperre.reset();
        ASSERT_TRUE(test::warteBis([&] { return ansicht->seitenMitBild().contains(1); }));
        ASSERT_TRUE(test::warteBis([&] { return ansicht->istRuhig(); }));
        // The first page came once, at the width the view got: a render for
        // a guess that was wrong is dropped, never shown.
        int erste = 0;
        for (const auto& signal : bilder)
            erste += signal[0].toInt() == 1 ? 1 : 0;
        EXPECT_EQ(erste, 1) << breite;
        EXPECT_NEAR(ansicht->bildSkala(1), steuerung.zoom() * ansicht->devicePixelRatioF(), 1e-9) << breite;
        if (anteil == 0)
            anteil = ansicht->seitenRechteckLokal(1).width() / breite;
        EXPECT_NEAR(ansicht->seitenRechteckLokal(1).width() / breite, anteil, 1e-9) << breite;
    }
}

TEST(PdfAnsicht, OhneGegebeneGroesseIstDieAnsichtBereitSobaldSieGezeigtWird) {
    QWidget fenster;
    fenster.resize(400, 300);
    PdfAnsichtSteuerung steuerung;
    auto* ansicht = new PdfAnsicht(&steuerung, &fenster);  // keeps the size it was made with
    ansicht->oeffnen(zwanzigSeiten(), QStringLiteral("test"));
    ASSERT_TRUE(test::warteBis([&] { return ansicht->dokument() != nullptr; }));
    EXPECT_FALSE(ansicht->istBereit());
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
    EXPECT_TRUE(test::warteBis([&] { return ansicht->istBereit() && ansicht->seitenMitBild().contains(1); }));
}

TEST(PdfAnsicht, FarbfilterNurAufSeitenbildern) {
    PdfAnsichtEinstellungen e;
    // Night mode: every channel 255 − (0.33 R + 0.66 G + 0.11 B).
    e.farbFilter = FarbMatrix{-0.33, -0.66, -0.11, 0, 255, -0.33, -0.66, -0.11, 0, 255,
                              -0.33, -0.66, -0.11, 0, 255, 0,     0,     0,     1, 0};
    Aufbau a(test::pdfMitSeiten({"Nacht"}), {400, 300}, e);
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(a.ruhig());
    const QImage bild = a.ansicht.grab().toImage();
    const QRectF seite = a.ansicht.seitenRechteckLokal(1);
    const QRgb papier = bild.pixel(QPoint(int(seite.left()) + 20, 250));
    EXPECT_LT(qGray(papier), 10);                             // white paper shown black
    EXPECT_EQ(bild.pixel(2, 150), QColor(0x9E, 0x9E, 0x9E).rgb());  // the background is not filtered
}

namespace {

// A layer that takes presses only in its left half and never the wheel.
class HalbeEbene : public QWidget, public ZeigerWunsch {
public:
    bool zeigerGewuenscht(const ZeigerAnfrage& a) const override {
        anfragen << a;
        return a.art != ZeigerArt::Rad && a.position.x() < width() / 2.0;
    }
    void mousePressEvent(QMouseEvent* e) override {
        ++druecke;
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    int druecke = 0;
    mutable QList<ZeigerAnfrage> anfragen;
};

// A layer without the rule: it takes everything.
class GanzeEbene : public QWidget {
public:
    void mousePressEvent(QMouseEvent* e) override {
        ++druecke;
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    int druecke = 0;
};

}  // namespace

TEST(PdfAnsicht, SeitenebenenBleibenUeberNeubautenUndFragenNachZeigerereignissen) {
    QHash<int, int> aufrufe;
    QHash<int, QPointer<QWidget>> ebenen;
    QPointer<QWidget> balken;
    bool ganz = false;
    int viewerBauten = 0;
    PdfAnsichtEinstellungen e;
    e.seitenEbenen = [&](SeitenEbenenKontext& k) {
        ++aufrufe[k.seite().nummer];
        EXPECT_EQ(k.seitenRechteck(), k.ansicht().seitenRechteckLokal(k.seite().nummer));
        const int n = k.seite().nummer;
        if (ganz)
            ebenen[n] = k.ebene<GanzeEbene>(QStringLiteral("ganz_%1").arg(n), [] { return new GanzeEbene; });
        else
            ebenen[n] = k.ebene<HalbeEbene>(QStringLiteral("ebene_%1").arg(n), [] { return new HalbeEbene; });
    };
    e.ansichtsEbenen = [&](AnsichtsEbenenKontext& k) {
        ++viewerBauten;
        balken = k.ebene(QStringLiteral("laufbalken"), [] { return new QWidget; });
        balken->setGeometry(k.ansicht().width() - 16, 0, 16, 40);
    };
    Aufbau a(zwanzigSeiten(), {400, 300}, e);
    ASSERT_TRUE(a.bereit());
    // Layers for the visible pages, filling the page.
    auto ebeneVon = [&](int seite) { return dynamic_cast<HalbeEbene*>(ebenen.value(seite).data()); };
    HalbeEbene* ebene = ebeneVon(1);
    ASSERT_TRUE(ebene);
    EXPECT_EQ(ebene->size(), a.ansicht.seitenRechteckLokal(1).toAlignedRect().size());
    EXPECT_GT(aufrufe.value(1), 0);
    EXPECT_EQ(aufrufe.value(10), 0);
    EXPECT_GT(viewerBauten, 0);
    ASSERT_TRUE(balken);
    EXPECT_EQ(balken->parentWidget(), &a.ansicht);
    const QWidget* ersterBalken = balken;

    // A rebuild keeps the layer (and its state).
    const int vorher = aufrufe.value(1);
    const int bautenVorher = viewerBauten;
    a.ansicht.neuAufbauen();
    EXPECT_EQ(aufrufe.value(1), vorher + 1);
    EXPECT_EQ(ebeneVon(1), ebene);
    EXPECT_EQ(viewerBauten, bautenVorher + 1);
    EXPECT_EQ(balken.data(), ersterBalken);

    // Right half: the layer declines; the drag pans the view.
    const QRectF sicht = a.steuerung.sichtbaresRechteck();
    const QPointF rechts = ebene->mapTo(&a.ansicht, QPointF(ebene->width() * 0.75, 60));
    ziehen(ebene, rechts, rechts + QPointF(0, -80), &a.ansicht);
    EXPECT_EQ(ebene->druecke, 0);
    EXPECT_NEAR(a.steuerung.sichtbaresRechteck().top(), sicht.top() + 80 / a.steuerung.zoom(), 1e-6);
    ASSERT_FALSE(ebene->anfragen.isEmpty());
    EXPECT_EQ(ebene->anfragen.first().art, ZeigerArt::Druecken);
    EXPECT_EQ(ebene->anfragen.first().seite, 1);

    // Left half: the layer takes the press and its drag; the view stays.
    ebene = ebeneVon(1);
    ASSERT_TRUE(ebene);
    const QRectF sicht2 = a.steuerung.sichtbaresRechteck();
    const QPointF links(ebene->width() * 0.25, 60);
    ziehen(ebene, links, links + QPointF(0, -80));
    EXPECT_EQ(ebene->druecke, 1);
    EXPECT_EQ(a.steuerung.sichtbaresRechteck(), sicht2);
    const ZeigerAnfrage& anfrage = ebene->anfragen.last();
    const AnsichtSeite seite1 = a.dokument().seiten()[0];
    EXPECT_NEAR(anfrage.seitenPunkt.x, links.x() / ebene->width() * seite1.breite, 1e-6);

    // The wheel over the layer reaches the viewer.
    rad(ebene, links, -120);
    EXPECT_GT(a.steuerung.sichtbaresRechteck().top(), sicht2.top());

    // Where no layer takes it, the page's container hands the drag on.
    QWidget* halter = ebene->parentWidget();
    const QRectF sicht2b = a.steuerung.sichtbaresRechteck();
    const QPointF mitte = halter->mapTo(&a.ansicht, QPointF(halter->width() / 2.0, 100));
    ziehen(halter, mitte, mitte + QPointF(0, -40), &a.ansicht);
    EXPECT_NEAR(a.steuerung.sichtbaresRechteck().top(), sicht2b.top() + 40 / a.steuerung.zoom(), 1e-6);

    // A layer without the rule takes every press; nothing pans.
    ganz = true;
    a.ansicht.neuAufbauen();
    QCoreApplication::processEvents();
    auto* ganzeEbene = dynamic_cast<GanzeEbene*>(ebenen.value(1).data());
    ASSERT_TRUE(ganzeEbene);
    const QRectF sicht3 = a.steuerung.sichtbaresRechteck();
    ziehen(ganzeEbene, {ganzeEbene->width() * 0.75, 60}, {ganzeEbene->width() * 0.75, 0});
    EXPECT_EQ(ganzeEbene->druecke, 1);
    EXPECT_EQ(a.steuerung.sichtbaresRechteck(), sicht3);

    // Scrolling far away removes the layers of the pages left behind.
    QPointer<GanzeEbene> alt = ganzeEbene;
    a.steuerung.zuSeite(15, SeitenAnker::Oben);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alt.isNull());
    EXPECT_GT(aufrufe.value(15), 0);
}

TEST(PdfAnsicht, TextAuswahlMitBoxenKopierenAllesUndAufheben) {
    QList<test::TestSeite> seiten(2);
    seiten[0].inhalt = test::textInhalt(QStringLiteral("Erste Zeile Text"), 72, 700, 20) +
                       test::textInhalt(QStringLiteral("Zweite Zeile"), 72, 660, 20);
    seiten[1].inhalt = test::textInhalt(QStringLiteral("Letzte Seite"), 72, 700, 20);
    Aufbau a(test::pdfAusSeiten(seiten), {600, 800});
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(test::warteBis([&] { return a.dokument().seitenTextFalls(1).has_value(); }));
    const SeitenZeichen text = *a.dokument().seitenTextFalls(1);
    const int anfang = int(text.text.indexOf(QStringLiteral("Erste")));
    const int ende = int(text.text.indexOf(QStringLiteral(" Text")));
    const auto lokal = [&](double x, double y) { return a.steuerung.dokumentZuLokal(*a.steuerung.seiteZuDokument(1, {x, y})); };
    const PdfRechteck& erstes = text.zeichenBoxen[anfang];
    const PdfRechteck& letztes = text.zeichenBoxen[ende - 1];
    const double mitteY = (erstes.unten + erstes.oben) / 2;

    ziehen(&a.ansicht, lokal(erstes.links + 0.5, mitteY), lokal(letztes.rechts - 0.5, mitteY));
    AnsichtSteuerung& s = a.steuerung;
    ASSERT_TRUE(s.hatAuswahl());
    EXPECT_EQ(s.ausgewaehlterText(), QStringLiteral("Erste Zeile"));
    const QList<TextBereich> bereiche = s.ausgewaehlteBereiche();
    ASSERT_EQ(bereiche.size(), 1);
    EXPECT_EQ(bereiche[0].seite, 1);
    EXPECT_EQ(bereiche[0].start, anfang);
    EXPECT_EQ(bereiche[0].ende, ende);
    EXPECT_EQ(bereiche[0].seitenText, text.text);
    EXPECT_EQ(bereiche[0].zeichenBoxen.size(), text.text.size());
    EXPECT_TRUE(s.kopieren());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Erste Zeile"));

    // A tap clears it; a double click selects a word.
    tippen(&a.ansicht, lokal(300, 400));
    EXPECT_FALSE(s.hatAuswahl());
    const PdfRechteck& z = text.zeichenBoxen[text.text.indexOf(QStringLiteral("Zweite")) + 2];
    const QPointF wort = lokal((z.links + z.rechts) / 2, (z.unten + z.oben) / 2);
    senden(&a.ansicht, QEvent::MouseButtonDblClick, wort, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(s.ausgewaehlterText(), QStringLiteral("Zweite"));

    // Everything: both pages, joined by a line break.
    test::warteAuf(s.allesAuswaehlen());
    const QString alles = s.ausgewaehlterText();
    EXPECT_TRUE(alles.startsWith(QStringLiteral("Erste Zeile Text")));
    EXPECT_TRUE(alles.contains(QStringLiteral("Zweite Zeile")));
    EXPECT_TRUE(alles.endsWith(QStringLiteral("Letzte Seite")));
    EXPECT_EQ(s.ausgewaehlteBereiche().size(), 2);
    s.auswahlAufheben();
    EXPECT_FALSE(s.hatAuswahl());
    EXPECT_TRUE(s.ausgewaehlteBereiche().isEmpty());

    // A drag that starts beside the text pans instead.
    ziehen(&a.ansicht, lokal(400, 300), lokal(400, 350));
    EXPECT_FALSE(s.hatAuswahl());
}

TEST(PdfAnsicht, AllesAuswaehlenUeberMehrSeitenAlsDasDokumentBehaelt) {
    QStringList texte;
    for (int i = 1; i <= 300; ++i)
        texte << QStringLiteral("Seite %1").arg(i);
    Aufbau a(test::pdfMitSeiten(texte), {400, 300});
    ASSERT_TRUE(a.bereit());
    test::warteAuf(a.steuerung.allesAuswaehlen());
    EXPECT_TRUE(a.ansicht.allesAusgewaehlt());
    const QList<TextBereich> bereiche = a.steuerung.ausgewaehlteBereiche();
    ASSERT_EQ(bereiche.size(), 300);
    EXPECT_EQ(bereiche.first().text(), QStringLiteral("Seite 1"));
    EXPECT_EQ(bereiche.last().text(), QStringLiteral("Seite 300"));
}

TEST(PdfAnsicht, AuswahlBisWeitHintenKopiertAuchDieSeitenDazwischen) {
    QStringList texte;
    for (int i = 1; i <= 60; ++i)
        texte << QStringLiteral("Seite %1").arg(i);
    Aufbau a(test::pdfMitSeiten(texte), {400, 300});
    ASSERT_TRUE(a.bereit());
    AnsichtSteuerung& s = a.steuerung;
    const auto lokal = [&](int seite, double x, double y) {
        return s.dokumentZuLokal(*s.seiteZuDokument(seite, {x, y}));
    };
    // A click into the text of page 1 …
    ASSERT_TRUE(test::warteBis([&] { return a.dokument().seitenTextFalls(1).has_value(); }));
    const SeitenZeichen erste = *a.dokument().seitenTextFalls(1);
    const PdfRechteck& anfang = erste.zeichenBoxen[0];
    const double y1 = (anfang.unten + anfang.oben) / 2;
    ziehen(&a.ansicht, lokal(1, anfang.links + 0.5, y1), lokal(1, erste.zeichenBoxen[3].rechts - 0.5, y1));
    ASSERT_TRUE(s.hatAuswahl());
    // … then Shift+click far away, at the end of page 58's text.
    test::warteAuf(s.zuSeite(58, SeitenAnker::Oben));
    ASSERT_TRUE(test::warteBis([&] { return a.dokument().seitenTextFalls(58).has_value(); }));
    const SeitenZeichen letzte = *a.dokument().seitenTextFalls(58);
    const PdfRechteck& ende = letzte.zeichenBoxen.last();
    const QPointF punkt = lokal(58, ende.rechts - 0.2, (ende.unten + ende.oben) / 2);
    senden(&a.ansicht, QEvent::MouseButtonPress, punkt, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    senden(&a.ansicht, QEvent::MouseButtonRelease, punkt, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    ASSERT_TRUE(s.hatAuswahl());
    EXPECT_FALSE(a.dokument().seitenTextFalls(30).has_value());  // never on screen

    // The copy waits for the pages between and holds every one of them.
    QApplication::clipboard()->clear();
    EXPECT_TRUE(s.kopieren());
    ASSERT_TRUE(test::warteBis([] { return QApplication::clipboard()->text().contains(u"Seite 58"); }));
    const QStringList zeilen = QApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(zeilen.size(), 58) << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(zeilen[0], "Seite 1");
    EXPECT_EQ(zeilen[29], "Seite 30");
    EXPECT_EQ(zeilen[57], "Seite 58");
    // The selection itself has read them too.
    EXPECT_TRUE(test::warteBis([&] { return s.ausgewaehlteBereiche().size() == 58; }));
}

TEST(PdfAnsicht, KopierterTextHatDenTrennstrichUndZeilenumbruecheAlsZeilenumbruch) {
    QList<test::TestSeite> seiten(1);
    seiten[0].inhalt = test::textInhalt(QStringLiteral("Gedruckt im PDF-"), 72, 700, 12) +
                       test::textInhalt(QStringLiteral("Format und mehr"), 72, 686, 12) +
                       test::textInhalt(QStringLiteral("Letzte Zeile"), 72, 672, 12);
    Aufbau a(test::pdfAusSeiten(seiten), {600, 800});
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(test::warteBis([&] { return a.dokument().seitenTextFalls(1).has_value(); }));
    // The engine joins a line ending in a hyphen with the next one, the
    // hyphen replaced by its marker, and ends other lines with CR LF.
    const QString roh = a.dokument().seitenTextFalls(1)->text;
    ASSERT_TRUE(roh.contains(u"PDF\u0002Format")) << roh.toStdString();
    ASSERT_TRUE(roh.contains(u"mehr\r\nLetzte"));

    test::warteAuf(a.steuerung.allesAuswaehlen());
    EXPECT_EQ(a.steuerung.ausgewaehlterText(), "Gedruckt im PDF-Format und mehr\nLetzte Zeile");
    EXPECT_TRUE(a.steuerung.kopieren());
    EXPECT_EQ(QApplication::clipboard()->text(), "Gedruckt im PDF-Format und mehr\nLetzte Zeile");
}

TEST(PdfAnsicht, NachFehlgeschlagenemOeffnenEndetJedeNavigationSofortMitFehler) {
    Aufbau a(QByteArray("%PDF-1.7 kein PDF"), {400, 300});
    // Asked while the open is still under way: ends when it fails.
    QFuture<void> frueh = a.steuerung.zuSeite(2, SeitenAnker::Oben);
    QSignalSpy fehler(&a.ansicht, &PdfAnsicht::oeffnenFehlgeschlagen);
    ASSERT_TRUE(fehler.wait(test::haengtNachMs));
    EXPECT_TRUE(test::warteBis([&] { return frueh.isFinished(); }));
    // Asked afterwards: ends at once.
    const QList<QFuture<void>> spaeter = {
        a.steuerung.zuSeite(1, SeitenAnker::Oben),
        a.steuerung.zuRechteck(1, PdfRechteck{0, 0, 10, 10}),
        a.steuerung.zuZiel(LinkZiel{1, 0.0, 0.0, std::nullopt}),
    };
    for (QFuture<void> f : spaeter) {
        ASSERT_TRUE(f.isFinished());
        EXPECT_THROW(f.waitForFinished(), ZustandsFehler);
    }
    EXPECT_THROW(frueh.waitForFinished(), ZustandsFehler);
}

TEST(PdfAnsicht, KopierenNurWennDasDokumentEsErlaubt) {
    const auto geschuetzt = test::verschluesselt(test::pdfMitSeiten({"Kein Kopieren"}), QString(),
                                                 QStringLiteral("besitzer"), {QStringLiteral("--extract=n")});
    ASSERT_TRUE(geschuetzt);
    Aufbau a(*geschuetzt, {600, 800});
    ASSERT_TRUE(a.bereit());
    EXPECT_FALSE(a.steuerung.kopierenErlaubt());
    test::warteAuf(a.steuerung.allesAuswaehlen());
    EXPECT_TRUE(a.steuerung.hatAuswahl());
    EXPECT_FALSE(a.steuerung.kopieren());
}

TEST(PdfAnsicht, LinksWerdenBeimUeberfahrenGetoentUndBeimAntippenGemeldet) {
    QList<test::TestSeite> seiten(5);
    seiten[0].zusatz = "/Annots [<< /Type /Annot /Subtype /Link /Rect [72 600 272 650] /Dest [8 0 R /XYZ 0 500 null] >>]";
    QList<PdfLink> angetippt;
    PdfAnsichtEinstellungen e;
    e.linkAntippen = [&](const PdfLink& l) { angetippt << l; };
    Aufbau a(test::pdfAusSeiten(seiten), {600, 800}, e);
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(test::warteBis([&] { return a.dokument().seitenLinksFalls(1).has_value(); }));
    const QPointF mitte = a.steuerung.dokumentZuLokal(*a.steuerung.seiteZuDokument(1, {172, 625}));

    senden(&a.ansicht, QEvent::MouseMove, mitte, Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(a.ansicht.schwebenderLink());
    EXPECT_EQ(a.ansicht.cursor().shape(), Qt::PointingHandCursor);
    // The tint: blue at 12 % over the white page.
    const QRgb getoent = a.ansicht.grab().toImage().pixel(mitte.toPoint());
    EXPECT_EQ(qRed(getoent), 255 - int(std::lround((255 - 0x21) * 0.12)));
    senden(&a.ansicht, QEvent::MouseMove, mitte + QPointF(0, 300), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(a.ansicht.schwebenderLink());

    tippen(&a.ansicht, mitte);
    ASSERT_EQ(angetippt.size(), 1);
    ASSERT_TRUE(angetippt[0].ziel);
    EXPECT_EQ(angetippt[0].ziel->seite, 3);
    EXPECT_EQ(angetippt[0].ziel->oben, 500.0);
    a.steuerung.zuZiel(*angetippt[0].ziel);
    EXPECT_EQ(a.steuerung.seitenNummer(), 3);
    EXPECT_NEAR(a.steuerung.sichtbaresRechteck().top(), a.steuerung.seiteZuDokument(3, {0, 500})->y(), 1e-6);

    // Without a handler links are neither tinted nor tapped.
    e.linkAntippen = nullptr;
    a.ansicht.setzeEinstellungen(e);
    a.steuerung.zuSeite(1, SeitenAnker::Oben);
    senden(&a.ansicht, QEvent::MouseMove, mitte, Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(a.ansicht.schwebenderLink());
}

TEST(PdfAnsicht, KennwortAbfrageUndFehleranzeige) {
    const auto verschluesselt = test::verschluesselt(test::pdfMitSeiten({"Geheim"}), QStringLiteral("richtig"),
                                                     QStringLiteral("besitzer"));
    ASSERT_TRUE(verschluesselt);
    const auto geber = [](QStringList kandidaten) {
        auto liste = std::make_shared<QStringList>(std::move(kandidaten));
        return [liste]() -> std::optional<QString> {
            if (liste->isEmpty())
                return std::nullopt;
            return liste->takeFirst();
        };
    };
    {
        Aufbau a(*verschluesselt, {400, 300}, {}, geber({"falsch", "richtig"}));
        ASSERT_TRUE(a.bereit());
        EXPECT_FALSE(a.ansicht.fehler());
    }
    Aufbau a(*verschluesselt, {400, 300}, {}, geber({"falsch"}));
    QSignalSpy fehler(&a.ansicht, &PdfAnsicht::oeffnenFehlgeschlagen);
    ASSERT_TRUE(fehler.wait(test::haengtNachMs));
    EXPECT_FALSE(a.ansicht.istBereit());
    ASSERT_TRUE(a.ansicht.fehler());
    EXPECT_EQ(*a.ansicht.fehler(), EngineArbeiter::passwortMeldung());
    auto* anzeige = test::element<QLabel>(&a.ansicht, QStringLiteral("ansicht_fehler"));
    ASSERT_TRUE(anzeige);
    EXPECT_FALSE(anzeige->isHidden());
    EXPECT_TRUE(anzeige->text().contains(sprache::tr(EngineArbeiter::passwortMeldung())));
    EXPECT_FALSE(a.steuerung.istBereit());

    // A new source replaces the error.
    a.ansicht.oeffnen(test::pdfMitSeiten({"offen"}), QStringLiteral("neu"));
    ASSERT_TRUE(a.bereit());
    EXPECT_TRUE(anzeige->isHidden());
}

TEST(PdfAnsicht, BereitUndSeitenwechselMeldenSichNeueQuelleNeuesDokument) {
    // The held pages are looked at once the view rests, however long that
    // takes: no idle may close them meanwhile.
    const test::OhneLeerlauf ohneLeerlauf;
    std::shared_ptr<AnsichtDokument> gemeldet;
    AnsichtSteuerung* gemeldeteSteuerung = nullptr;
    QList<std::optional<int>> seiten;
    PdfAnsichtEinstellungen e;
    e.bereit = [&](const std::shared_ptr<AnsichtDokument>& d, AnsichtSteuerung& s) {
        gemeldet = d;
        gemeldeteSteuerung = &s;
        // The ready step sets the document's flags before the first render.
        d->setzeKeepPageLoaded(true);
    };
    e.seiteGeaendert = [&](std::optional<int> s) { seiten << s; };
    Aufbau a(zwanzigSeiten(), {400, 300}, e);
    QSignalSpy steuerungGeaendert(&a.steuerung, &AnsichtSteuerung::geaendert);
    ASSERT_TRUE(a.bereit());
    EXPECT_EQ(gemeldet, a.ansicht.dokument());
    EXPECT_EQ(gemeldeteSteuerung, &a.steuerung);
    EXPECT_EQ(seiten, (QList<std::optional<int>>{1}));
    a.steuerung.zuSeite(4);
    EXPECT_EQ(seiten.last(), 4);
    EXPECT_FALSE(steuerungGeaendert.isEmpty());
    ASSERT_TRUE(a.ruhig());
    const qint64 handle = a.dokument().nativerHandle();
    const auto gehalten = test::imEngine([] { return ansicht_engine::_gehalteneSeiten(); });
    EXPECT_TRUE(std::any_of(gehalten.begin(), gehalten.end(), [&](const auto& p) { return p.first == handle; }));

    // The same source keeps the document; a new one opens a new one.
    const auto erstes = a.ansicht.dokument();
    a.ansicht.oeffnen(zwanzigSeiten(), QStringLiteral("test"));
    EXPECT_EQ(a.ansicht.dokument(), erstes);
    a.ansicht.oeffnen(test::pdfMitSeiten({"anders"}), QStringLiteral("test#2"));
    ASSERT_TRUE(test::warteBis([&] { return a.ansicht.istBereit() && a.ansicht.dokument() != erstes; }));
    EXPECT_EQ(a.steuerung.seitenAnzahl(), 1);
    EXPECT_EQ(gemeldet, a.ansicht.dokument());

    // A controller without a viewer is not ready and does nothing.
    PdfAnsichtSteuerung los;
    EXPECT_FALSE(los.istBereit());
    EXPECT_EQ(los.seitenAnzahl(), 0);
    test::warteAuf(los.zuSeite(3));
}

TEST(PdfAnsicht, KontextMenueBauerBekommtPositionUndSchliessen) {
    std::optional<KontextMenueAnfrage> anfrage;
    PdfAnsichtEinstellungen e;
    e.kontextMenue = [&](const KontextMenueAnfrage& a) -> QWidget* {
        anfrage = a;
        auto* menue = new QWidget;
        menue->setObjectName(QStringLiteral("mein_menue"));
        return menue;
    };
    Aufbau a(test::pdfMitSeiten({"Menue"}), {400, 300}, e);
    ASSERT_TRUE(a.bereit());
    QContextMenuEvent ereignis(QContextMenuEvent::Mouse, QPoint(120, 90), a.ansicht.mapToGlobal(QPoint(120, 90)));
    QCoreApplication::sendEvent(&a.ansicht, &ereignis);
    ASSERT_TRUE(anfrage);
    EXPECT_EQ(anfrage->position, QPointF(120, 90));
    EXPECT_TRUE(anfrage->auswahlAktiviert);
    EXPECT_EQ(anfrage->ansicht, &a.ansicht);
    QPointer<QWidget> menue = a.ansicht.findChild<QWidget*>(QStringLiteral("mein_menue"));
    ASSERT_TRUE(menue);
    anfrage->schliessen();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menue.isNull());
}

TEST(PdfAnsicht, MalerUnterUndUeberDemSeitenbildUndTransparenterHintergrund) {
    PdfAnsichtEinstellungen e;
    // Under the image: the page in green (a transparency grid would be
    // drawn here); over it: a red square in the top-left corner.
    e.hintergrundMaler << [](QPainter& m, const QRectF& r, const AnsichtSeite&) { m.fillRect(r, Qt::green); };
    e.seitenMaler << [](QPainter& m, const QRectF& r, const AnsichtSeite&) {
        m.fillRect(QRectF(r.topLeft(), QSizeF(10, 10)), Qt::red);
    };
    Aufbau a(test::pdfMitSeiten({"Gitter"}), {400, 300}, e);
    ASSERT_TRUE(a.bereit());
    ASSERT_TRUE(a.ruhig());
    const QRectF seite = a.ansicht.seitenRechteckLokal(1);
    const QPoint papier(int(seite.left()) + 30, 250);
    const QPoint ecke = (seite.topLeft() + QPointF(4, 4)).toPoint();
    QImage bild = a.ansicht.grab().toImage();
    EXPECT_EQ(bild.pixel(papier), QColor(Qt::white).rgb());  // the opaque page covers the green
    EXPECT_EQ(bild.pixel(ecke), QColor(Qt::red).rgb());

    // With the background override 0 the page is transparent once all
    // images are rendered again; the old ones stay meanwhile.
    {
        test::EngineSperre sperre;  // a render done by the paint would show at once
        a.dokument().setzeBackgroundOverride(0);
        a.steuerung.alleNeuZeichnen();
        EXPECT_EQ(a.ansicht.grab().toImage().pixel(papier), QColor(Qt::white).rgb());
    }
    ASSERT_TRUE(a.ruhig());
    bild = a.ansicht.grab().toImage();
    EXPECT_EQ(bild.pixel(papier), QColor(Qt::green).rgb());
    EXPECT_EQ(bild.pixel(ecke), QColor(Qt::red).rgb());
}

TEST(PdfAnsicht, ZweiAnsichtenDerselbenBytesHabenJeEinEigenesDokument) {
    const QByteArray pdf = test::pdfMitSeiten({"eins", "zwei"});
    Aufbau haupt(pdf, {400, 300});
    PdfAnsichtEinstellungen zweite;
    zweite.bildSpeicher = 104857600;
    Aufbau neben(pdf, {400, 300}, zweite);
    ASSERT_TRUE(haupt.bereit());
    ASSERT_TRUE(neben.bereit());
    EXPECT_NE(haupt.ansicht.dokument(), neben.ansicht.dokument());
    EXPECT_NE(haupt.dokument().nativerHandle(), neben.dokument().nativerHandle());
    neben.steuerung.zuSeite(2, SeitenAnker::Ganz);
    EXPECT_EQ(neben.steuerung.seitenNummer(), 2);
    EXPECT_EQ(haupt.steuerung.seitenNummer(), 1);
}
