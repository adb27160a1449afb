// The presentation by keys on a generated five-page document: the counter,
// the page transitions of the first page, leaving with Escape, and the page
// as pdftoppm draws it at the same size.

#include "widgets/praesentation.h"

#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Five pages, each a large coloured block; the first carries `trans`.
QByteArray fuenfSeiten(const QByteArray& trans) {
    QList<test::TestSeite> seiten;
    for (int i = 0; i < 5; ++i) {
        test::TestSeite s;
        s.breite = 400;
        s.hoehe = 300;
        s.inhalt = QByteArray::number(0.2 * i, 'f', 1) + " 0.3 0.8 rg 50 50 300 200 re f";
        if (i == 0)
            s.zusatz = trans;
        seiten << s;
    }
    return test::pdfAusSeiten(seiten);
}

class Praesentation : public test::BildschirmTest {
protected:
    std::unique_ptr<PraesentationSeite> oeffnen(const QByteArray& pdf, int start = 1) {
        auto p = std::make_unique<PraesentationSeite>(pdf, start);
        p->setAttribute(Qt::WA_DeleteOnClose, false);
        p->resize(800, 600);
        p->show();
        EXPECT_TRUE(test::warteBis([&] { return p->anzahl() > 0; }));
        return p;
    }
    static QString zaehler(QWidget* p) { return test::element<QLabel>(p, QStringLiteral("praesentation_seite"))->text(); }
};

}  // namespace

TEST_F(Praesentation, TastenUndZaehler) {
    auto p = oeffnen(fuenfSeiten("/Trans << /S /Push /D 0.5 >>"), 9);
    EXPECT_EQ(p->seite(), 5) << "a start beyond the end opens the last page";
    QTest::keyClick(p.get(), Qt::Key_Home);
    EXPECT_EQ(p->seite(), 1);
    EXPECT_EQ(p->richtung(), -1) << "page 1 slides in from the left";
    QTest::keyClick(p.get(), Qt::Key_Right);
    EXPECT_EQ(zaehler(p.get()), "2 / 5");
    ASSERT_TRUE(p->wechsel());
    EXPECT_EQ(p->wechsel()->duration(), 500);
    EXPECT_EQ(p->richtung(), 1);
    for (Qt::Key k : {Qt::Key_Space, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Return})
        QTest::keyClick(p.get(), k);
    EXPECT_EQ(p->seite(), 5);
    QTest::keyClick(p.get(), Qt::Key_Right);
    EXPECT_EQ(p->seite(), 5) << "the last page stays";
    EXPECT_TRUE(p->overlaySichtbar());
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Backspace})
        QTest::keyClick(p.get(), k);
    EXPECT_EQ(p->seite(), 1);
    QTest::keyClick(p.get(), Qt::Key_End);
    EXPECT_EQ(zaehler(p.get()), "5 / 5");

    // A tap right of the first third goes on, one left of it goes back; a
    // quick swipe to the right goes back.
    QTest::mouseClick(p.get(), Qt::LeftButton, {}, QPoint(250, 300));
    EXPECT_EQ(p->seite(), 4);
    QTest::mouseClick(p.get(), Qt::LeftButton, {}, QPoint(700, 300));
    EXPECT_EQ(p->seite(), 5);
    QTest::mousePress(p.get(), Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseRelease(p.get(), Qt::LeftButton, {}, QPoint(700, 310), 50);
    EXPECT_EQ(p->seite(), 4);

    // Other keys and key releases pass on.
    QKeyEvent buchstabe(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(p.get(), &buchstabe);
    EXPECT_FALSE(buchstabe.isAccepted());
    EXPECT_EQ(p->seite(), 4);
}

TEST_F(Praesentation, UebergaengeUndVerlassen) {
    struct Fall {
        QByteArray trans;
        int dauer;  // ms; 0: the page changes at once
    };
    const QList<Fall> faelle = {{"/Trans << /S /Push /D 0.5 >>", 500},
                                {"/Trans << /S /Dissolve >>", 1000},
                                {"/Trans << /S /Wipe /D 9 >>", 5000},
                                {"/Trans << /S /R /D 2 >>", 0},
                                {"/Trans 99 0 R", 0},
                                {"", 0}};
    for (const Fall& f : faelle) {
        auto p = oeffnen(fuenfSeiten(f.trans));
        QTest::keyClick(p.get(), Qt::Key_Right);
        EXPECT_EQ(p->seite(), 2);
        EXPECT_EQ(p->wechsel() ? p->wechsel()->duration() : 0, f.dauer) << f.trans.toStdString();
    }
    EXPECT_TRUE(praesentation::schiebt(QStringLiteral("Box")));
    EXPECT_FALSE(praesentation::schiebt(QStringLiteral("Glitter")));

    // Shown over a window and left with Escape: the future completes.
    QWidget fenster;
    fenster.show();
    QFuture<void> ende = PraesentationSeite::zeigen(&fenster, fuenfSeiten({}), 1);
    PraesentationSeite* seite = fenster.findChild<PraesentationSeite*>();
    ASSERT_TRUE(seite);
    EXPECT_TRUE(seite->isFullScreen());
    ASSERT_TRUE(test::warteBis([&] { return seite->anzahl() == 5; }));
    EXPECT_FALSE(ende.isFinished());
    QTest::keyClick(seite, Qt::Key_Escape);
    ASSERT_TRUE(test::warteBis([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ende.isFinished();
    }));
}

// Paging through a long talk keeps the images of the pages around the
// current one only, however many pages were shown; the page that leaves
// stays while the change shows it, and a page that comes back is drawn
// again.
TEST_F(Praesentation, BehaeltNurDieBilderUmDieAktuelleSeite) {
    QList<test::TestSeite> seiten(12);
    for (int i = 0; i < seiten.size(); ++i) {
        seiten[i].breite = 400;
        seiten[i].hoehe = 300;
        seiten[i].inhalt = "0 0 " + QByteArray::number(i / 12.0, 'f', 2) + " rg 50 50 300 200 re f";
    }
    auto p = oeffnen(test::pdfAusSeiten(seiten));
    const auto gezeichnet = [&] { return test::warteBis([&] { return p->gehalteneSeiten().contains(p->seite()); }); };
    ASSERT_TRUE(gezeichnet());
    for (int seite = 2; seite <= 12; ++seite) {
        QTest::keyClick(p.get(), Qt::Key_Right);
        ASSERT_TRUE(gezeichnet()) << seite;
        const QList<int> gehalten = p->gehalteneSeiten();
        EXPECT_LE(gehalten.size(), 2 * PraesentationSeite::standardUmkreis + 1) << seite;
        for (int s : gehalten)
            EXPECT_LE(std::abs(s - seite), PraesentationSeite::standardUmkreis) << seite;
    }
    p->_umkreisSetzen(0);
    EXPECT_EQ(p->gehalteneSeiten(), QList<int>{12});
    QTest::keyClick(p.get(), Qt::Key_Home);
    ASSERT_TRUE(gezeichnet());
    EXPECT_EQ(p->gehalteneSeiten(), QList<int>{1});

    // With a transition the leaving page is drawn until the change ends.
    auto q = oeffnen(fuenfSeiten("/Trans << /S /Push /D 0.5 >>"));
    q->_umkreisSetzen(0);
    ASSERT_TRUE(test::warteBis([&] { return q->gehalteneSeiten() == QList<int>{1}; }));
    QTest::keyClick(q.get(), Qt::Key_End);
    ASSERT_TRUE(q->wechsel());
    EXPECT_TRUE(q->gehalteneSeiten().contains(1));
    ASSERT_TRUE(test::warteBis([&] { return !q->wechsel() && q->gehalteneSeiten().contains(5); }));
    EXPECT_EQ(q->gehalteneSeiten(), QList<int>{5});
}

TEST_F(Praesentation, SeiteWieBeiPdftoppm) {
    const QByteArray pdf = fuenfSeiten({});
    auto p = oeffnen(pdf);
    // 800 × 600 fits a 400 × 300 page exactly: 144 dpi, below the limit.
    QImage bild;
    ASSERT_TRUE(test::warteBis([&] {
        bild = p->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return bild.pixelColor(400, 300) != QColor(Qt::white) && bild.pixelColor(400, 300) != QColor(Qt::black);
    }));
    QTemporaryDir ordner;
    const QString pfad = test::dateiSchreiben(ordner.path(), QStringLiteral("p.pdf"), pdf);
    test::dateiProgrammAusgabe(QStringLiteral("pdftoppm"),
                               {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                QStringLiteral("-scale-to-x"), QStringLiteral("800"), QStringLiteral("-scale-to-y"),
                                QStringLiteral("600"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pfad,
                                ordner.filePath(QStringLiteral("ref"))});
    const QImage ref = QImage(ordner.filePath(QStringLiteral("ref.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(ref.size(), QSize(800, 600));
    ASSERT_EQ(bild.size(), ref.size());
    qint64 abweichend = 0;
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x) {
            const QColor a = bild.pixelColor(x, y), b = ref.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 30)
                ++abweichend;
        }
    // Only the block's edges may fall on other pixels.
    EXPECT_LT(abweichend, 800 * 600 / 100) << abweichend;
}
