// Paths and process arguments become file records only for existing PDF
// and UDF files.

#include "gemeinsam/engine_hilfe.h"
#include "data/fehler.h"
#include "plattform/system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

std::optional<DateiDaten> warten(QFuture<std::optional<DateiDaten>> f) {
    EXPECT_TRUE(test::warteBis([&] { return f.isFinished(); }));
    return f.result();
}

QString anlegen(const QTemporaryDir& ordner, const QString& name, const QByteArray& inhalt) {
    const QString pfad = ordner.filePath(name);
    QFile f(pfad);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(inhalt);
    return pfad;
}

TEST(System, PdfVonPfadNimmtNurVorhandenePdfUndUdfDateien) {
    QTemporaryDir ordner;
    const QString bericht = anlegen(ordner, "Bericht.PDF", "%PDF-1.4 bericht");
    const QString udf = anlegen(ordner, "akte.udf", "PK udf");
    anlegen(ordner, "brief.docx", "docx");
    QDir().mkpath(ordner.filePath("ordner.pdf"));

    const auto d = warten(System::pdfVonPfad(bericht));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "Bericht.PDF");
    EXPECT_EQ(d->daten, "%PDF-1.4 bericht");
    EXPECT_EQ(d->pfad, bericht);
    EXPECT_EQ(warten(System::pdfVonPfad(udf))->name, "akte.udf");

    // A relative path comes back absolute.
    const QString vorher = QDir::currentPath();
    QDir::setCurrent(ordner.path());
    EXPECT_EQ(warten(System::pdfVonPfad("Bericht.PDF"))->pfad, bericht);
    QDir::setCurrent(vorher);

    for (const QString& nichts : {ordner.filePath("brief.docx"), ordner.filePath("fehlt.pdf"),
                                  ordner.filePath("ordner.pdf"), QStringLiteral("pdf"), QString()})
        EXPECT_FALSE(warten(System::pdfVonPfad(nichts))) << nichts.toStdString();
}

TEST(System, AnfangsDateiIstDieErstePdfOderUdfDatei) {
    QTemporaryDir ordner;
    const QString text = anlegen(ordner, "a.txt", "text");
    const QString b = anlegen(ordner, "b.pdf", "%PDF b");
    const QString c = anlegen(ordner, "c.pdf", "%PDF c");
    auto d = warten(System::anfangsDatei({"--x", text, ordner.filePath("fehlt.pdf"), b, c}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "b.pdf");
    EXPECT_FALSE(warten(System::anfangsDatei({"--x", text})));
    EXPECT_FALSE(warten(System::anfangsDatei({})));
}

TEST(System, LesefehlerErreichtDieZukunft) {
    QTemporaryDir ordner;
    const QString gesperrt = anlegen(ordner, "gesperrt.pdf", "%PDF");
    QFile::setPermissions(gesperrt, QFileDevice::WriteOwner);
    QFile probe(gesperrt);
    if (probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this user reads files without read permission";
    auto f = System::pdfVonPfad(gesperrt);
    ASSERT_TRUE(test::warteBis([&] { return f.isFinished(); }));
    EXPECT_THROW(f.result(), ZustandsFehler);
}

}  // namespace
