// Whether the recognition data of every language are installed.

#include "data/erkennung/ocr.h"

#include <QDir>
#include <QFile>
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
