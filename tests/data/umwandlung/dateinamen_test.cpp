// Names made from user input: safe file names, web addresses typed by the
// user, UDF recognition and the name of a scan document.

#include "data/umwandlung/export.h"
#include "data/umwandlung/scan_pdf.h"
#include "data/umwandlung/text_umwandeln.h"
#include "data/umwandlung/udf.h"

#include <gtest/gtest.h>

using namespace velmor;

// Each pair holds the input and the expected name. Forbidden characters become underscores one by
// one, so the four in the second-last group of marks are not merged. The tab also turns into an
// underscore before runs of blanks collapse, which is why "Zwei \t Wörter" keeps one. Device names
// that Windows reserves get a leading underscore with or without an ending, while conx is left
// alone.
TEST(SichererDateiname, Beispiele) {
    const QList<QPair<QString, QString>> faelle = {
        {"Bericht: Q1/2024?.pdf", "Bericht_ Q1_2024_.pdf"},
        {"con.txt", "_con.txt"},
        {"COM1", "_COM1"},
        {"   ", "Teil"},
        {"Notiz.", "Notiz"},
        {".profil", ".profil"},
        {"Bericht.sicherung", "Bericht.sicherung"},
        {"Bericht.backup1", "Bericht.backup1"},
        {"a:b.pdf", "a_b.pdf"},
        {"  Zwei \t Wörter\u00A0 hier .pdf", "Zwei _ Wörter hier.pdf"},
        {"x\x7f<y>|z\"", "x__y__z_"},
        {"Ende . . .pdf", "Ende.pdf"},
        {"lpt9.pdf", "_lpt9.pdf"},
        {"conx.pdf", "conx.pdf"},
    };
    for (const auto& [ein, aus] : faelle)
        EXPECT_EQ(export_::sichererDateiname(ein), aus) << ein.toStdString();
}

TEST(SichererDateiname, StammHoechstens80Zeichen) {
    const QString name = QString(100, u'a') + QStringLiteral(".pdf");
    EXPECT_EQ(export_::sichererDateiname(name), QString(80, u'a') + QStringLiteral(".pdf"));
    // The stem is cut before trailing blanks go, so none remains at the cut.
    const QString mitLuecke = QString(79, u'b') + QStringLiteral(" c.pdf");
    // The stem has 81 characters. Cutting it at 80 leaves the blank at the end, and removing that
    // gives 79.
    EXPECT_EQ(export_::sichererDateiname(mitLuecke), QString(79, u'b') + QStringLiteral(".pdf"));
}

TEST(WebAdresse, Eingaben) {
    const QList<QPair<QString, QString>> faelle = {
        {"beispiel.de", "https://beispiel.de"},
        {"  beispiel.de/seite?x=1 ", "https://beispiel.de/seite?x=1"},
        {"HTTP://beispiel.de", "HTTP://beispiel.de"},
        {"Https://www.beispiel.de/a", "Https://www.beispiel.de/a"},
        {"localhost", ""},
        {"zwei worte.de", ""},
        {"", ""},
        {"https://", ""},
    };
    // An empty expected text stands for input that must give no address at all.
    for (const auto& [ein, erwartet] : faelle) {
        const std::optional<QUrl> url = text_umwandeln::webAdresse(ein);
        if (erwartet.isEmpty()) {
            EXPECT_FALSE(url) << ein.toStdString();
        } else {
            // ASSERT ends the test here, because the next line dereferences the optional.
            ASSERT_TRUE(url) << ein.toStdString();
            EXPECT_TRUE(url->toString().compare(erwartet, Qt::CaseInsensitive) == 0)
                << url->toString().toStdString();
        }
    }
    // A scheme the user typed is kept; https is put in front only where none was given.
    EXPECT_EQ(text_umwandeln::webAdresse("http://beispiel.de")->scheme(), "http");
}

TEST(Udf, ErkanntAnDerEndungInJederSchreibweise) {
    EXPECT_TRUE(udf::istUdf("Karar.udf"));
    EXPECT_TRUE(udf::istUdf("KARAR.UDF"));
    // The last ending decides, and the bare word without a dot is no ending.
    EXPECT_FALSE(udf::istUdf("Karar.udf.pdf"));
    EXPECT_FALSE(udf::istUdf("udf"));
}

TEST(ScanName, DatumUndUhrzeitMitFuehrendenNullen) {
    // The 59 seconds are dropped, not rounded up, so the name says 09-05.
    const QDateTime zeit(QDate(2024, 3, 7), QTime(9, 5, 59), Qt::LocalTime);
    EXPECT_EQ(scan_pdf::scanName(zeit), "Scan 2024-03-07 09-05.pdf");
    // Month, day, hour and minute take two digits, but the year 987 is not padded to four.
    const QDateTime spaet(QDate(987, 12, 31), QTime(23, 59), Qt::LocalTime);
    EXPECT_EQ(scan_pdf::scanName(spaet), "Scan 987-12-31 23-59.pdf");
}
