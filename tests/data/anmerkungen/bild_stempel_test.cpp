// Image stamps: the store file (order, replacing by name, unreadable files
// kept aside instead of wiped) and the crop of page pixels into a stamp.

#include "data/anmerkungen/bild_stempel.h"
#include "gemeinsam/testhilfe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velmor;

namespace {

// Four bytes per pixel with no row padding. 0xFF in each byte makes the page white and opaque at
// once. Widening b first keeps the product out of int range trouble.
QByteArray weisseSeite(int b, int h) { return QByteArray(qsizetype(b) * h * 4, char(0xFF)); }

}  // namespace

// Adding a name that is already there drops the old entry and appends the new one, so A, B, A ends
// as B, A with the second A's bytes.
TEST(BildStempelSpeicher, HinzufuegenErsetztGleichenNamenAmEndeUndEntfernen) {
    QTemporaryDir dir;
    BildStempelSpeicher s(dir.path());
    EXPECT_TRUE(s.laden().isEmpty());
    s.hinzufuegen({"A", "png-a"});
    s.hinzufuegen({"B", "png-b"});
    s.hinzufuegen({"A", "png-a2"});
    const QList<BildStempel> l = s.laden();
    // Has to be fatal, since the lines below index the list.
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0], (BildStempel{"B", "png-b"}));
    EXPECT_EQ(l[1], (BildStempel{"A", "png-a2"}));
    // Compact JSON with standard Base64 the file format promises.
    EXPECT_EQ(test::dateiLesen(s.datei()), QByteArray(R"([{"name":"B","png":"cG5nLWI="},{"name":"A","png":"cG5nLWEy"}])"));
    s.entfernen("B");
    EXPECT_EQ(s.laden(), (QList<BildStempel>{{"A", "png-a2"}}));
}

TEST(BildStempelSpeicher, UngueltigeEintraegeWerdenUebersprungen) {
    QTemporaryDir dir;
    BildStempelSpeicher s(dir.path());
    // Four of the six entries must drop out: a numeric name, a missing png, invalid Base64 and a
    // bare 7. An empty png string is still a valid entry.
    test::dateiSchreiben(s.datei(), R"([{"name":"ok","png":"AAEC"},{"name":1,"png":"AA=="},{"name":"x"},)"
                       R"({"name":"kaputt","png":"@@@"},7,{"name":"zwei","png":""}])");
    const QList<BildStempel> l = s.laden();
    ASSERT_EQ(l.size(), 2);
    // The explicit length is needed because the data begins with a zero byte, where a plain C
    // string would end.
    EXPECT_EQ(l[0], (BildStempel{"ok", QByteArray("\x00\x01\x02", 3)}));
    EXPECT_EQ(l[1].name, "zwei");
}

TEST(BildStempelSpeicher, UnlesbareDateiWirdBeiseitegelegtNieUeberschrieben) {
    QTemporaryDir dir;
    BildStempelSpeicher s(dir.path());
    // The first text is valid JSON of the wrong shape, the second is cut off inside a string. Both
    // count as unreadable.
    const QList<QByteArray> kaputt = {R"({"name":"Objekt statt Liste","png":""})", "[{\"name\":\"abgeschnit"};
    test::dateiSchreiben(s.datei(), kaputt[0]);
    EXPECT_TRUE(s.laden().isEmpty());
    EXPECT_EQ(test::dateiLesen(s.datei()), kaputt[0]) << "reading must not touch the file";
    // The move aside happens on the write, which then starts from an empty list.
    s.hinzufuegen({"Neu", "p"});
    EXPECT_EQ(test::dateiLesen(s.datei() + ".defekt"), kaputt[0]);
    EXPECT_EQ(s.laden(), (QList<BildStempel>{{"Neu", "p"}}));

    // A second broken file takes the next free name; the first stays.
    test::dateiSchreiben(s.datei(), kaputt[1]);
    // Removing sets the broken file aside too, although no entry could be read from it, and leaves
    // an empty array behind.
    s.entfernen("Neu");
    EXPECT_EQ(test::dateiLesen(s.datei() + ".defekt"), kaputt[0]);
    EXPECT_EQ(test::dateiLesen(s.datei() + ".defekt.2"), kaputt[1]);
    EXPECT_TRUE(s.laden().isEmpty());
    EXPECT_EQ(test::dateiLesen(s.datei()), "[]");

    // Nested far deeper than any store writes: refused, not walked.
    const QByteArray tief = R"([{"name":)" + QByteArray(200000, '[') + QByteArray(200000, ']') + R"(,"png":""}])";
    test::dateiSchreiben(s.datei(), tief);
    EXPECT_TRUE(s.laden().isEmpty());
    s.hinzufuegen({"Neu", "p"});
    EXPECT_EQ(test::dateiLesen(s.datei() + ".defekt.3"), tief);
}

TEST(BildStempelSpeicher, SchreibfehlerErreichtDenAufrufer) {
    QTemporaryDir dir;
    test::dateiSchreiben(dir.filePath("datei"), "x");
    BildStempelSpeicher s(dir.filePath("datei"));  // a file where the folder should be
    EXPECT_THROW(s.hinzufuegen({"A", "p"}), std::exception);
}

TEST(BildStempelPixel, ZuschnittMitRandUndTransparenz) {
    EXPECT_FALSE(bild_stempel::stempelAusPixeln(weisseSeite(100, 80), 100, 80));

    QByteArray seite = weisseSeite(1000, 800);
    // Writes blue, green, red, alpha. The row length of 1000 is fixed, so this fits only the 1000
    // × 800 page.
    auto setze = [&](int x, int y, uchar b, uchar g, uchar r, uchar a) {
        uchar* p = reinterpret_cast<uchar*>(seite.data()) + (qint64(y) * 1000 + x) * 4;
        p[0] = b, p[1] = g, p[2] = r, p[3] = a;
    };
    setze(500, 500, 0, 0, 0, 10);  // almost transparent: light whatever its colour
    EXPECT_FALSE(bild_stempel::stempelAusPixeln(seite, 1000, 800));
    setze(10, 10, 0, 0, 0, 255);
    const auto png = bild_stempel::stempelAusPixeln(seite, 1000, 800);
    ASSERT_TRUE(png);
    const QImage bild = QImage::fromData(*png, "PNG");
    // The dot at (10, 10) gives 1 + 2 · 5 = 11. Had the faint pixel at (500, 500) counted as ink,
    // the crop would span 501 pixels.
    EXPECT_EQ(bild.size(), QSize(11, 11));  // margin 5 on each side
    EXPECT_EQ(qAlpha(bild.pixel(5, 5)), 255);
    EXPECT_EQ(qAlpha(bild.pixel(0, 0)), 0);
    // Passing false keeps the paper opaque white where the default makes it transparent.
    const QImage voll = QImage::fromData(*bild_stempel::stempelAusPixeln(seite, 1000, 800, false), "PNG");
    EXPECT_EQ(voll.pixel(0, 0), qRgba(255, 255, 255, 255));

    // Margin at the page edge is cut off there.
    QByteArray klein = weisseSeite(20, 20);
    // Clears the three colour bytes of pixel (0, 0). Its alpha stays 0xFF, so it is opaque black.
    klein[0] = klein[1] = klein[2] = 0;
    const auto [durchsichtig, schlicht] = bild_stempel::stempelVarianten(klein, 20, 20).result();
    ASSERT_TRUE(durchsichtig && schlicht);
    // One pixel plus 2 to the right and below: the margin is 2 on this small page, not the 5 seen
    // above.
    EXPECT_EQ(QImage::fromData(*durchsichtig, "PNG").size(), QSize(3, 3));
}
