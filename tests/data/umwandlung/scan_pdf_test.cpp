// New PDFs from text and images, read back with the poppler tools: the
// marks of the typesetter, its embedded fonts, page sizes from resolutions
// and orientations, and JPEG bytes kept as they were.

#include "data/umwandlung/scan_pdf.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QByteArray jpeg(int b, int h) {
    QImage bild(b, h, QImage::Format_RGB32);
    bild.fill(QColor(200, 120, 40));
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "JPEG", 80);
    return daten;
}

// The JPEG with an EXIF block whose orientation is `o`, right after SOI.
QByteArray mitOrientierung(const QByteArray& jpeg, quint8 o) {
    const QByteArray tiff = QByteArray("MM\0\x2A\0\0\0\x08", 8) + QByteArray("\0\x01", 2) +
                            QByteArray("\x01\x12\0\x03\0\0\0\x01\0", 9) + char(o) + QByteArray("\0\0", 2) +
                            QByteArray("\0\0\0\0", 4);
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    const quint16 laenge = quint16(app1.size() + 2);
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + char(laenge >> 8) + char(laenge & 0xFF) + app1 + jpeg.mid(2);
}

// "595.2 x 841.9" from pdfinfo's "Page size:" line.
QString seitenGroesse(const QByteArray& pdf) {
    const QString info = QString::fromUtf8(test::programmAusgabe("pdfinfo", {}, pdf));
    const auto m = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+))").match(info);
    return m.hasMatch() ? QString::number(m.captured(1).toDouble(), 'f', 1) + " x " +
                              QString::number(m.captured(2).toDouble(), 'f', 1)
                        : info;
}

// The media box of page 1 as the file writes it, four places each.
std::string medienKasten(const QByteArray& pdf) {
    const QString text = QString::fromLatin1(test::qpdfUmschreiben(pdf, {"--qdf", "--object-streams=disable"}));
    const QString seite = text.section("%% Page 1\n", 1, 1);
    const auto m = QRegularExpression(R"(/MediaBox\s*\[\s*([\d.-]+)\s+([\d.-]+)\s+([\d.-]+)\s+([\d.-]+))").match(seite);
    if (!m.hasMatch())
        return seite.left(400).toStdString();
    QStringList zahlen;
    for (int i = 1; i <= 4; ++i)
        zahlen << QString::number(m.captured(i).toDouble(), 'f', 4);
    return zahlen.join(' ').toStdString();
}

}  // namespace

TEST(TextZuPdf, MarkenSchriftenUndSeiten) {
    const QString text = "# Überschrift\n- Punkt mit **fett**\n####### kein Titel\n#kein Titel\n\nEnde ** hier";
    const QByteArray pdf = test::warteAuf(scan_pdf::textZuPdf(text, true, QStringLiteral("Mein Titel")));
    const QString gelesen = test::pdftotext(pdf).first;
    for (const char* erwartet : {"Überschrift", "•", "Punkt mit fett", "####### kein Titel", "#kein Titel", "Ende ** hier"})
        EXPECT_TRUE(gelesen.contains(QString::fromUtf8(erwartet))) << erwartet << "\n" << gelesen.toStdString();
    EXPECT_FALSE(gelesen.contains("**fett")) << gelesen.toStdString();
    // Both fonts embedded as TrueType.
    const QString schriften = QString::fromUtf8(test::programmAusgabe("pdffonts", {}, pdf));
    const QStringList zeilen = schriften.split('\n').mid(2).filter(QRegularExpression("\\S"));
    ASSERT_EQ(zeilen.size(), 2) << schriften.toStdString();
    for (const QString& z : zeilen) {
        EXPECT_TRUE(z.contains("TrueType")) << z.toStdString();
        EXPECT_TRUE(z.contains(QRegularExpression(R"(TrueType\s+\S+\s+yes\b)"))) << z.toStdString();
    }
    EXPECT_TRUE(zeilen.join(' ').contains("Bold")) << schriften.toStdString();
    const QString info = QString::fromUtf8(test::programmAusgabe("pdfinfo", {}, pdf));
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Mein Titel"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+Velmor PDF"))) << info.toStdString();
    EXPECT_EQ(medienKasten(pdf), "0.0000 0.0000 595.2756 841.8898");

    // Without marks the text stays as typed; an empty text is one A4 page.
    const QString roh = test::pdftotext(test::warteAuf(scan_pdf::textZuPdf("# bleibt\r**so**", false, {}))).first;
    EXPECT_TRUE(roh.contains("# bleibt") && roh.contains("**so**")) << roh.toStdString();
    const QByteArray leer = test::warteAuf(scan_pdf::textZuPdf("", true, {}));
    EXPECT_TRUE(QString::fromUtf8(test::programmAusgabe("pdfinfo", {}, leer)).contains(QRegularExpression("Pages:\\s+1\\b")));
    EXPECT_EQ(medienKasten(leer), "0.0000 0.0000 595.2756 841.8898") << "A4 exactly, not in whole points";
}

// An empty line is a gap of 8 points wherever it stands, after a list item
// as after a paragraph or a heading.
TEST(TextZuPdf, LeereZeileIstAchtPunkteHoch) {
    const auto abstand = [](const QString& text) {
        const QList<test::BoxWort> woerter = test::seitenWoerter(test::warteAuf(scan_pdf::textZuPdf(text, true, {})), 1);
        double a = -1, b = -1;
        for (const test::BoxWort& w : woerter) {
            if (w.text == "Erstens")
                a = w.y0;
            if (w.text == "Danach")
                b = w.y0;
        }
        return b - a;
    };
    for (const char* vorne : {"- ", "", "## "}) {
        const QString v = QString::fromUtf8(vorne);
        const double dicht = abstand(v + "Erstens\nDanach");
        EXPECT_NEAR(abstand(v + "Erstens\n\nDanach") - dicht, 8.0, 0.5) << vorne;
        EXPECT_NEAR(abstand(v + "Erstens\n\n\nDanach") - dicht, 16.0, 0.5) << vorne;
    }
}

TEST(BilderZuPdf, GroessenAusAufloesungUndOrientierung) {
    const QByteArray a4 = jpeg(2480, 3508);
    const QByteArray pdf = test::warteAuf(scan_pdf::bilderZuPdf({{a4, 300}, {a4, std::nullopt}}));
    EXPECT_EQ(seitenGroesse(pdf), "595.2 x 841.9");
    // The JPEG comes out of the file byte for byte.
    QTemporaryDir ordner;
    const QString datei = ordner.filePath("b.pdf");
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    f.close();
    test::dateiProgrammAusgabe("pdfimages", {"-j", "-f", "1", "-l", "1", datei, ordner.filePath("bild")});
    QFile heraus(ordner.filePath("bild-000.jpg"));
    ASSERT_TRUE(heraus.open(QIODevice::ReadOnly));
    EXPECT_TRUE(heraus.readAll() == a4);
    const QString info =
        QString::fromUtf8(test::programmAusgabe("pdfinfo", {"-f", "2", "-l", "2", "DATEI"}, pdf));
    EXPECT_TRUE(info.contains(QRegularExpression(R"(Page\s+2 size:\s+595.2\d* x 842.0)"))) << info.toStdString();

    // A quarter turn in EXIF: the page's width is the image's height.
    const QByteArray quer = test::warteAuf(scan_pdf::bilderZuPdf({{mitOrientierung(jpeg(400, 200), 6), 100}}));
    EXPECT_EQ(seitenGroesse(quer), "144.0 x 288.0");
    // An image nobody can read fails the whole conversion.
    EXPECT_EQ(test::fehlerVon(scan_pdf::bilderZuPdf({{a4, 300}, {"kein Bild", 300}})), "Bild 2 lässt sich nicht lesen");
}

// Control characters of a text file (bell, escape) have no glyph: a line
// of them alone sets nothing, not a row of empty boxes; the text around
// them stays.
TEST(ScanPdf, SteuerzeichenWerdenNichtAlsKaestchenGesetzt) {
    const QString steuer = QString::fromUtf8("\x01\x02\x07\x1b\x7f") + QChar(0x85) + QChar(0x9b);
    const QByteArray pdf = test::warteAuf(scan_pdf::textZuPdf(steuer + "\n" + steuer + "Wort", false, {}));
    const QImage seite = QImage::fromData(
        test::programmAusgabe("pdftoppm", {"-f", "1", "-l", "1", "-r", "72", "-gray", "DATEI"}, pdf), "PGM");
    ASSERT_FALSE(seite.isNull());
    // The first line (56.7 pt margin, 11 pt text) holds no ink at all.
    int dunkel = 0;
    for (int y = 50; y < 70; ++y)
        for (int x = 0; x < seite.width(); ++x)
            dunkel += qGray(seite.pixel(x, y)) < 128;
    EXPECT_EQ(dunkel, 0);
    EXPECT_TRUE(test::pdftotext(pdf).first.contains(QStringLiteral("Wort")));
}
