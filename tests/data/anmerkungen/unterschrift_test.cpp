// Handwritten signatures: clearing a photographed signature (colour, size
// bound, EXIF orientation, blank paper), normalising drawn strokes, and the
// store with damaged files.

#include "data/anmerkungen/bild_stempel.h"
#include "data/anmerkungen/unterschrift.h"

#include "gemeinsam/ansicht_hilfe.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace velmor;
using test::warteAuf;

namespace {

QImage pngBild(const Unterschrift& u) {
    EXPECT_TRUE(u.png);
    return u.png ? QImage::fromData(*u.png, "PNG").convertToFormat(QImage::Format_RGBA8888) : QImage();
}

// A blue scrawl on white paper, `breite` × `hoehe`, the ink in the middle
// third; with `rahmen`, a dark frame along the edges, so the ink box is the
// whole picture.
QImage blatt(int breite, int hoehe, bool rahmen = false) {
    QImage bild(breite, hoehe, QImage::Format_RGB32);
    bild.fill(Qt::white);
    QPainter p(&bild);
    p.setPen(QPen(QColor(20, 40, 200), std::max(4, breite / 100)));
    p.drawLine(breite / 3, hoehe / 2, 2 * breite / 3, hoehe / 2 + hoehe / 10);
    if (rahmen) {
        p.setPen(QPen(Qt::black, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(0, 0, breite - 1, hoehe - 1).adjusted(1, 1, -2, -2));
    }
    return bild;
}

QByteArray alsPng(const QImage& bild) {
    QByteArray b;
    QBuffer puffer(&b);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "PNG");
    return b;
}

}  // namespace

TEST(UnterschriftFreistellen, PapierDurchsichtigTinteBehaeltFarbe) {
    const std::optional<Unterschrift> u = warteAuf(Unterschrift::ausBild(alsPng(blatt(600, 300))));
    ASSERT_TRUE(u);
    EXPECT_TRUE(u->striche.isEmpty());
    const QImage bild = pngBild(*u);
    ASSERT_FALSE(bild.isNull());
    EXPECT_DOUBLE_EQ(u->verhaeltnis, double(bild.width()) / bild.height());
    // Cropped to the ink with a margin: far smaller than the sheet.
    EXPECT_LT(bild.width(), 300);
    // A corner is paper; the middle of the stroke is ink in its blue.
    EXPECT_EQ(qAlpha(bild.pixel(0, 0)), 0);
    int tinte = 0;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x) {
            const QRgb p = bild.pixel(x, y);
            if (qAlpha(p) == 255) {
                ++tinte;
                EXPECT_GT(qBlue(p), 150);
                EXPECT_LT(qRed(p), 80);
            }
        }
    EXPECT_GT(tinte, 100);
}

TEST(UnterschriftFreistellen, GroesseUndLeeresPapier) {
    struct Fall {
        QSize quelle;
        QSize erwartet;
    };
    for (const Fall& f : {Fall{{4000, 3000}, {1600, 1200}}, Fall{{1200, 3000}, {640, 1600}},
                          Fall{{800, 500}, {800, 500}}}) {
        SCOPED_TRACE(f.quelle.width());
        const std::optional<Unterschrift> u = Unterschrift::_freistellen(blatt(f.quelle.width(), f.quelle.height(), true));
        ASSERT_TRUE(u);
        EXPECT_EQ(pngBild(*u).size(), f.erwartet);
    }
    // Blank or light-grey paper holds no signature.
    QImage grau(400, 200, QImage::Format_RGB32);
    grau.fill(QColor(225, 225, 225));
    EXPECT_FALSE(Unterschrift::_freistellen(grau));
    EXPECT_FALSE(warteAuf(Unterschrift::ausBild(alsPng(grau))));
    EXPECT_FALSE(warteAuf(Unterschrift::ausBild(QByteArray("kein Bild"))));
    // Pixels transparent already stay so, dark as they are.
    QImage durchsichtig(100, 100, QImage::Format_ARGB32);
    durchsichtig.fill(qRgba(0, 0, 0, 0));
    EXPECT_FALSE(Unterschrift::_freistellen(durchsichtig));
}

TEST(UnterschriftFreistellen, ExifAusrichtungStelltAufrecht) {
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        GTEST_SKIP() << "imagemagick fehlt";
    // Stored wide with its ink near the left edge; orientation 6 shows it
    // turned a quarter clockwise, so upright it is tall, ink at the top.
    QImage bild(600, 200, QImage::Format_RGB32);
    bild.fill(Qt::white);
    QPainter(&bild).fillRect(QRect(20, 60, 100, 80), QColor(10, 10, 120));
    // A phone's JPEG carries an EXIF block, which imagemagick's -orient
    // then sets; a TIFF takes the tag without one.
    QByteArray jpeg;
    {
        QBuffer puffer(&jpeg);
        puffer.open(QIODevice::WriteOnly);
        bild.save(&puffer, "JPEG", 95);
    }
    const QByteArray exifAufrecht = QByteArray::fromHex(
        "ffe10022457869660000" "4d4d002a00000008" "0001" "011200030000000100010000" "00000000");
    jpeg.insert(2, exifAufrecht);
    for (const char* endung : {"jpg", "tif"}) {
        SCOPED_TRACE(endung);
        QTemporaryDir ordner;
        const QString quelle = ordner.filePath(QStringLiteral("quer.") + endung);
        const QString ziel = ordner.filePath(QStringLiteral("gedreht.") + endung);
        if (QByteArray(endung) == "jpg") {
            QFile f(quelle);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(jpeg);
        } else {
            ASSERT_TRUE(bild.save(quelle));
        }
        ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                    {quelle, QStringLiteral("-orient"), QStringLiteral("RightTop"), ziel}),
                  0);
        QFile f(ziel);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const std::optional<Unterschrift> u = warteAuf(Unterschrift::ausBild(f.readAll()));
        ASSERT_TRUE(u);
        // The ink box 80 wide and 100 high once upright (plus margins).
        const QImage aus = pngBild(*u);
        EXPECT_LT(aus.width(), aus.height());
        EXPECT_NEAR(u->verhaeltnis, 90.0 / 110.0, 0.05);
    }
}

TEST(UnterschriftStriche, Normalisieren) {
    // One horizontal line: extent 200, margin 7, box 214 × 14.
    const std::optional<Unterschrift> linie = Unterschrift::ausStrichen({{{100, 100}, {300, 100}}});
    ASSERT_TRUE(linie);
    EXPECT_NEAR(linie->verhaeltnis, 214.0 / 14.0, 1e-9);
    ASSERT_EQ(linie->striche.size(), 1);
    EXPECT_NEAR(linie->striche[0][0].x, 7.0 / 214, 1e-9);
    EXPECT_NEAR(linie->striche[0][0].y, 0.5, 1e-9);
    EXPECT_NEAR(linie->striche[0][1].x, 207.0 / 214, 1e-9);
    EXPECT_FALSE(linie->png);
    // A single dot is no signature; two dots are, empty strokes dropped.
    EXPECT_FALSE(Unterschrift::ausStrichen({{{5, 5}}}));
    EXPECT_FALSE(Unterschrift::ausStrichen({}));
    const std::optional<Unterschrift> punkte = Unterschrift::ausStrichen({{{5, 5}}, {}, {{50, 20}}});
    ASSERT_TRUE(punkte);
    EXPECT_EQ(punkte->striche.size(), 2);
}

TEST(UnterschriftenSpeicher, SpeichernLadenUndRunden) {
    QTemporaryDir ordner;
    const UnterschriftenSpeicher speicher(ordner.path());
    EXPECT_TRUE(speicher.laden().isEmpty());
    const Unterschrift gezeichnet{.striche = {{{0.123456, 0.5}, {0.9, 0.25}}}, .verhaeltnis = 3};
    const Unterschrift bild{.verhaeltnis = 2, .png = alsPng(blatt(40, 20))};
    speicher.speichern({gezeichnet, bild});
    const QList<Unterschrift> gelesen = speicher.laden();
    ASSERT_EQ(gelesen.size(), 2);
    EXPECT_DOUBLE_EQ(gelesen[0].striche[0][0].x, 0.1235);
    EXPECT_EQ(gelesen[1], bild);
    EXPECT_FALSE(QFile::exists(speicher.datei() + QStringLiteral(".defekt")));
}

TEST(UnterschriftenSpeicher, BeschaedigteDateiVerliertNichts) {
    const Unterschrift a{.striche = {{{0.1, 0.1}, {0.9, 0.9}}}, .verhaeltnis = 2};
    const Unterschrift b{.striche = {{{0.2, 0.3}, {0.4, 0.5}}}, .verhaeltnis = 4};
    const std::string gut = "[" + a.toJson().dump() + "," + b.toJson().dump() + "]";
    struct Fall {
        const char* name;
        std::string inhalt;
        qsizetype lesbar;
    };
    const Fall faelle[] = {
        // Cut off inside the second entry: the first is still there.
        {"abgeschnitten", gut.substr(0, gut.size() - 12), 1},
        // An entry of another shape between two good ones.
        {"fremder Eintrag", "[" + a.toJson().dump() + ",{\"striche\":7}," + b.toJson().dump() + "]", 2},
        {"kein Array", "{\"verhaeltnis\":1}", 0},
        {"zu tief", "[" + std::string(100, '[') + std::string(100, ']') + "," + a.toJson().dump() + "]", 0},
        {"Unsinn", "}}}", 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QTemporaryDir ordner;
        const UnterschriftenSpeicher speicher(ordner.path());
        QFile datei(speicher.datei());
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
        datei.write(f.inhalt.data(), qint64(f.inhalt.size()));
        datei.close();
        QList<Unterschrift> liste = speicher.laden();
        EXPECT_EQ(liste.size(), f.lesbar);
        // The next save keeps the damaged file aside, byte for byte.
        liste.append(b);
        speicher.speichern(liste);
        QFile beiseite(speicher.datei() + QStringLiteral(".defekt"));
        ASSERT_TRUE(beiseite.open(QIODevice::ReadOnly));
        EXPECT_EQ(beiseite.readAll().toStdString(), f.inhalt);
        EXPECT_EQ(speicher.laden().size(), f.lesbar + 1);
    }
}
