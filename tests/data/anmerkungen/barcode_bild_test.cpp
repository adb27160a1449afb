// Codes as pictures and bars; each kind is read back by an independent
// reader where one is installed.

#include "data/anmerkungen/barcode_bild.h"
#include "kern/fehler.h"
#include "data/formular/formular.h"
#include "gemeinsam/code_lesen.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

FormFeldZeiger barcode(const QString& art, const QString& inhalt, const QStringList& quellen = {}) {
    return std::make_shared<const FormFeld>(FormFeld{.beschriftung = art, .aktion = inhalt, .name = "Code",
                                                     .typ = FeldTyp::barcode, .optionen = quellen});
}

FormFeldZeiger text(const QString& name, const QString& wert) {
    return std::make_shared<const FormFeld>(FormFeld{.name = name, .typ = FeldTyp::text, .wert = wert});
}

}  // namespace

TEST(BarcodeBild, Code128Werte) {
    // Start B, data, check value, stop; digits pair up in code set C.
    EXPECT_EQ(barcode_bild::code128Werte("AB"), (QList<int>{104, 33, 34, (104 + 33 + 2 * 34) % 103, 106}));
    EXPECT_EQ(barcode_bild::code128Werte("123456"), (QList<int>{105, 12, 34, 56, (105 + 12 + 68 + 168) % 103, 106}));
    // Letters then a run of digits: B, switch to C for the pairs.
    const QList<int> gemischt = barcode_bild::code128Werte("Nr 12345678");
    EXPECT_EQ(gemischt.mid(0, 4), (QList<int>{104, 46, 82, 0}));
    EXPECT_EQ(gemischt.mid(4, 5), (QList<int>{99, 12, 34, 56, 78}));
    // A control character needs code set A (shift from B for one).
    EXPECT_EQ(barcode_bild::code128Werte("a\tb").mid(0, 5), (QList<int>{104, 65, 98, 73, 66}));
    EXPECT_TRUE(barcode_bild::code128Werte("Größe").isEmpty());
    EXPECT_TRUE(barcode_bild::code128Werte(QStringLiteral("5 €")).isEmpty());
    EXPECT_TRUE(barcode_bild::code128Werte("").isEmpty());
}

TEST(BarcodeBild, PngGroessenUndAblehnung) {
    struct Fall {
        CodeArt art;
        int groesse;
        QSize erwartet;
    };
    for (const Fall& f : QList<Fall>{{CodeArt::qr, 600, {696, 696}},
                                     {CodeArt::dataMatrix, 600, {696, 696}},
                                     {CodeArt::code128, 600, {660, 260}},
                                     {CodeArt::qr, 480, {556, 556}},
                                     {CodeArt::code128, 480, {528, 208}}}) {
        const QImage bild = QImage::fromData(barcode_bild::codeAlsPng("Projekt 4711", f.art, f.groesse), "PNG");
        EXPECT_EQ(bild.size(), f.erwartet) << formular::codeArtName(f.art).toStdString();
        EXPECT_EQ(bild.pixel(2, 2), qRgb(255, 255, 255));
    }
    EXPECT_THROW(barcode_bild::codeAlsPng("Größe", CodeArt::code128), FormatFehler);
    EXPECT_NO_THROW(barcode_bild::codeAlsPng("Größe", CodeArt::qr));
    EXPECT_NO_THROW(barcode_bild::codeAlsPng("Größe", CodeArt::dataMatrix));

    const QString lang(5000, u'x');
    for (const QString& art : {"qr", "dataMatrix"}) {
        EXPECT_FALSE(barcode_bild::codeMoeglich(lang, art)) << art.toStdString();
        EXPECT_TRUE(barcode_bild::codeMoeglich("Größe", art));
        EXPECT_TRUE(barcode_bild::barcodeFeldBild({}, barcode(art, lang)).isEmpty());
    }
    EXPECT_FALSE(barcode_bild::codeMoeglich("Größe", "code128"));
    EXPECT_TRUE(barcode_bild::codeBalken("Größe", "code128", 200, 100).isEmpty());
    EXPECT_FALSE(barcode_bild::codeMoeglich(QStringLiteral("\u4E2D"), "dataMatrix"));
    EXPECT_EQ(barcode_bild::codeArtVon("QR"), CodeArt::qr);
    EXPECT_EQ(barcode_bild::codeArtVon(""), CodeArt::qr);
    EXPECT_EQ(barcode_bild::codeArtVon("dataMatrix"), CodeArt::dataMatrix);
}

TEST(BarcodeBild, LesbarZurueck) {
    struct Fall {
        CodeArt art;
        QString inhalt;
    };
    const QList<Fall> faelle = {
        {CodeArt::qr, "https://example.org/akte?id=4711&teil=2"},
        {CodeArt::qr, QStringLiteral("Größe\tMaß 5 €")},
        {CodeArt::code128, "Nr 12345678-AB"},
        {CodeArt::code128, "x1y22z333"},
        {CodeArt::dataMatrix, "Projekt 2025-0042"},
    };
    for (const Fall& f : faelle) {
        const QByteArray png = barcode_bild::codeAlsPng(f.inhalt, f.art);
        const std::optional<QString> gelesen = test::codeLesen(png, f.art == CodeArt::dataMatrix);
        if (!gelesen)
            continue;  // no reader installed; the patterns are checked below
        EXPECT_EQ(*gelesen, f.inhalt) << formular::codeArtName(f.art).toStdString();
    }

    // The module pattern itself: a Code 128 picture spans the width, starts
    // and ends with a bar, and its bars are evenly scaled modules.
    const QImage strich = QImage::fromData(barcode_bild::codeAlsPng("AB", CodeArt::code128, 550), "PNG");
    const int y = strich.height() / 2;
    EXPECT_EQ(qGray(strich.pixel(28, y)), 0) << "first bar right after the margin";
    EXPECT_EQ(qGray(strich.pixel(strich.width() - 29, y)), 0) << "stop bar at the end";
    EXPECT_EQ(qGray(strich.pixel(27, y)), 255);
    // The QR finder pattern: a dark 7 × 7 ring in the top-left corner.
    const QImage qr = QImage::fromData(barcode_bild::codeAlsPng("A", CodeArt::qr, 210), "PNG");
    const int m = 17, modul = 10;  // version 1: 21 modules in 210 pixels
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(qGray(qr.pixel(m + i * modul + 5, m + 5)), 0);
    EXPECT_EQ(qGray(qr.pixel(m + modul + 5, m + modul + 5)), 255);
    EXPECT_EQ(qGray(qr.pixel(m + 3 * modul + 5, m + 3 * modul + 5)), 0);
}

TEST(BarcodeBild, Balken) {
    // QR in an area 100 × 50: the symbol shrinks to the height and stands
    // centred.
    const QList<BarcodeBalken> qr = barcode_bild::codeBalken("A", "qr", 100, 50);
    ASSERT_FALSE(qr.isEmpty());
    const double d = 50 / 1.16;
    double links = 1e9, rechts = -1e9, oben = 1e9, unten = -1e9;
    for (const BarcodeBalken& b : qr) {
        links = std::min(links, b.x);
        rechts = std::max(rechts, b.x + b.b);
        oben = std::min(oben, b.y);
        unten = std::max(unten, b.y + b.h);
    }
    EXPECT_NEAR(links, (100 - d) / 2, 1e-9);
    EXPECT_NEAR(rechts, (100 + d) / 2, 1e-9);
    EXPECT_NEAR(oben, (50 - d) / 2, 1e-9);
    EXPECT_NEAR(unten, (50 + d) / 2, 1e-9);
    // Code 128 spans the symbol width with bars of its full height.
    const QList<BarcodeBalken> strich = barcode_bild::codeBalken("AB", "code128", 110, 100);
    ASSERT_FALSE(strich.isEmpty());
    EXPECT_NEAR(strich.first().x, 5, 1e-9);
    EXPECT_NEAR(strich.last().x + strich.last().b, 105, 1e-9);
    EXPECT_NEAR(strich.first().h, 100.0 / 3, 1e-9);
    EXPECT_TRUE(barcode_bild::codeBalken("A", "qr", 0, 50).isEmpty());
    EXPECT_TRUE(barcode_bild::codeBalken("A", "qr", 100, -1).isEmpty());
}

TEST(BarcodeBild, FeldBild) {
    const QList<FormFeldZeiger> felder = {text("Name", "Anna"), text("Ort", "Bonn")};
    const QString wert = barcode_bild::barcodeFeldBild(felder, barcode("qr", "", {"Ort", "Name"}));
    const auto bild = formular::bildfeldLesen(wert);
    ASSERT_TRUE(bild);
    EXPECT_EQ(bild->breite, 556);
    EXPECT_EQ(bild->hoehe, 556);
    const QImage jpeg = QImage::fromData(bild->jpeg, "JPEG");
    EXPECT_EQ(jpeg.size(), QSize(556, 556));
    QByteArray png;
    {
        QBuffer puffer(&png);
        puffer.open(QIODevice::WriteOnly);
        jpeg.save(&puffer, "PNG");
    }
    if (const auto gelesen = test::codeLesen(png))
        EXPECT_EQ(*gelesen, "Anna\tBonn") << "form order, not the order of the sources";

    // Only tabs, or blank sources: nothing to encode.
    EXPECT_EQ(barcode_bild::barcodeFeldBild({text("a", ""), text("b", " ")}, barcode("qr", "")), "");
    EXPECT_EQ(barcode_bild::barcodeFeldBild(felder, barcode("code128", QStringLiteral("Größe"))), "");
    EXPECT_EQ(barcode_bild::barcodeFeldBild(felder, nullptr), "");
}
