// Whether the recognition data of every language are installed, how the
// lines of a recognition are read from the channel and placed on the page,
// and the private folder of the images.

#include "data/erkennung/ocr.h"
#include "kern/fehler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

void datei(const QString& ordner, const QString& name, const QByteArray& inhalt) {
    QDir().mkpath(ordner);
    QFile f(QDir(ordner).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(inhalt);
}

}  // namespace

TEST(Ocr, FehlendeSprachenJeOrdner) {
    QTemporaryDir wurzel;
    const QString a = wurzel.filePath("a"), b = wurzel.filePath("b");
    datei(a, "deu.traineddata", "x");
    // An empty file is a broken download, not data.
    datei(b, "eng.traineddata", "");
    EXPECT_EQ(ocr::fehlendeSprachen({a, b}), QStringList{"eng"});
    datei(b, "eng.traineddata", "x");
    EXPECT_EQ(ocr::fehlendeSprachen({a, b}), QStringList{});
    EXPECT_EQ(ocr::fehlendeSprachen({wurzel.filePath("fehlt")}), (QStringList{"deu", "eng"}));
    EXPECT_EQ(ocr::fehlendeSprachen({}, {}), QStringList{});

    // The folder the environment names is searched first.
    qputenv("TESSDATA_PREFIX", a.toUtf8());
    EXPECT_EQ(ocr::datenOrdner().value(0), a);
    qunsetenv("TESSDATA_PREFIX");
    EXPECT_FALSE(ocr::datenOrdner().contains(a));
}

// ---- lines placed on the page ---------------------------------------------------


namespace {

RohZeile roh(double l, double t, double r, double b, const QString& text = "Zeile") {
    return {QRectF(QPointF(l, t), QPointF(r, b)), text};
}

}  // namespace

TEST(Ocr, PixelEckenLiegenJeDrehungAufDerUngedrehtenSeite) {
    // A page of 600 × 800 points unrotated; the image shows it as displayed
    // at 2 pixels per point. The top-left pixel of the image is the shown
    // page's top-left corner, wherever that lies on the unrotated page.
    struct Fall {
        int drehung;
        PdfPunkt erwartet;
    };
    for (const Fall& f : {Fall{0, {0, 800}}, Fall{1, {0, 0}}, Fall{2, {600, 0}}, Fall{3, {600, 800}}}) {
        const bool quer = f.drehung % 2;
        const SeitenLage lage{quer ? 800.0 : 600.0, quer ? 600.0 : 800.0, f.drehung};
        const QSize bild(int(lage.breite * 2), int(lage.hoehe * 2));
        const auto z = ocr::zeilenAufSeite({roh(0, 0, 0, 0)}, bild, lage);
        ASSERT_EQ(z.size(), 1);
        EXPECT_DOUBLE_EQ(z[0].rechteck.links, f.erwartet.x) << f.drehung;
        EXPECT_DOUBLE_EQ(z[0].rechteck.unten, f.erwartet.y) << f.drehung;
        EXPECT_EQ(z[0].drehung, f.drehung);
    }
    // A box 20 × 10 pixels at (100, 40): 10 × 5 points, y turned upwards.
    const auto z = ocr::zeilenAufSeite({roh(100, 40, 120, 50, "  Grüße  "), roh(0, 0, 5, 5, " \t ")}, QSize(1200, 1600),
                                       SeitenLage{600, 800, 0});
    ASSERT_EQ(z.size(), 1);
    EXPECT_EQ(z[0], (OcrZeile{"Grüße", PdfRechteck{50, 775, 60, 780}, 0}));
}

TEST(Ocr, AntwortDesKanals) {
    using K = KanalWert::Karte;
    using L = KanalWert::Liste;
    EXPECT_TRUE(ocr::_antwortLesen(KanalWert()).isEmpty());
    EXPECT_TRUE(ocr::_antwortLesen(L{}).isEmpty());
    const auto z = ocr::_antwortLesen(L{"keine Karte",
                                       K{{"text", "a"}, {"x", 1.5}, {"y", qint32(2)}, {"breite", qint64(3)}, {"hoehe", 4.0}},
                                       K{{"x", 7.0}, {"y", 8.0}},
                                       K{{"text", qint32(12)}, {"x", nullptr}}});
    ASSERT_EQ(z.size(), 3);
    EXPECT_EQ(z[0], roh(1.5, 2, 4.5, 6, "a"));
    // No width and height: a box of no size where it starts.
    EXPECT_EQ(z[1], roh(7, 8, 7, 8, ""));
    EXPECT_EQ(z[2].text, "12");
    // A box value that is no number spoils the whole reply.
    EXPECT_THROW(ocr::_antwortLesen(L{K{{"text", "a"}, {"x", "links"}}}), FormatFehler);
}

TEST(Ocr, TemporaererOrdnerGehoertNurUns) {
    const QString ordner = ocr::tempOrdner();
    EXPECT_EQ(ordner, ocr::tempOrdner());
    const QFileInfo info(ordner);
    ASSERT_TRUE(info.isDir());
    EXPECT_FALSE(info.isSymLink());
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
}
