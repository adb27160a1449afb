// Area pictures, the clipboard's bitmap and the redaction covers.

#include "data/schwaerzen/schnappschuss.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/engine_arbeiter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace velmor;

// Sizes follow points × dpi / 72, rounded: 100 × 50 points at 200 dpi are 277.8 × 138.9, so 278 ×
// 139. On the page turned by 90° the upright picture swaps the two.
TEST(Schnappschuss, BereichGroesseAuchAufGedrehterSeite) {
    const QByteArray pdf = test::pdfAusSeiten({{.inhalt = test::textInhalt("A", 10, 10)},
                                               {.drehung = 90, .inhalt = test::textInhalt("B", 10, 10)}});
    const qint64 h = EngineArbeiter::instanz().dokumentOeffnen(pdf).result().handle;
    // An empty optional becomes QSize(), a size no real picture has, so the area without width and
    // the page number past the end can be compared like the others.
    const auto groesse = [&](int seite, PdfRechteck r, double dpi, bool aufrecht) {
        const std::optional<QImage> b = test::warteAuf(schnappschuss::bereichRendern(h, seite, r, dpi, aufrecht));
        return b ? b->size() : QSize();
    };
    EXPECT_EQ(groesse(0, {0, 0, 72, 36}, 200, true), QSize(200, 100));
    EXPECT_EQ(groesse(0, {0, 0, 72, 36}, 144, true), QSize(144, 72));
    EXPECT_EQ(groesse(1, {0, 0, 100, 50}, 200, true), QSize(139, 278));
    EXPECT_EQ(groesse(1, {0, 0, 100, 50}, 200, false), QSize(278, 139));
    EXPECT_EQ(groesse(0, {0, 0, 0, 10}, 200, true), QSize());
    EXPECT_EQ(groesse(5, {0, 0, 10, 10}, 200, true), QSize());
    // The text drawn on white.
    const QImage a = *test::warteAuf(schnappschuss::bereichRendern(h, 0, {0, 0, 100, 100}, 72, true));
    EXPECT_EQ(a.pixel(99, 0), 0xFFFFFFFFu);
    int dunkel = 0;
    // At 72 dpi a pixel is a point and rows count from the top: page height 10 lies at row 90, so
    // rows 75 to 91 bracket the letter.
    for (int y = 75; y < 92; ++y)
        for (int x = 8; x < 20; ++x)
            dunkel += qRed(a.pixel(x, y)) < 128;
    EXPECT_GT(dunkel, 10);
    EngineArbeiter::instanz().dokumentSchliessen(h).waitForFinished();
}

TEST(Schnappschuss, DibUndZwischenablage) {
    QImage eins(1, 1, QImage::Format_RGBA8888);
    eins.setPixel(0, 0, qRgba(10, 20, 30, 40));
    const QByteArray dib = schnappschuss::dibAusBild(eins);
    // 40 header bytes and one pixel of 4. The header starts with its own size, 0x28, and holds the
    // size of the pixel data at offset 20. The expected arrays carry explicit lengths because they
    // contain zero bytes.
    ASSERT_EQ(dib.size(), 44);
    EXPECT_EQ(dib.left(4), QByteArray("\x28\x00\x00\x00", 4));
    EXPECT_EQ(dib.mid(20, 4), QByteArray("\x04\x00\x00\x00", 4));
    // Blue, green, red: 30, 20, 10. The source's alpha of 40 is not kept; the fourth byte is 255.
    EXPECT_EQ(dib.mid(40), QByteArray("\x1e\x14\x0a\xff", 4));
    // Rows bottom-up: the first pixel bytes are the bottom-left pixel.
    QImage zwei(1, 2, QImage::Format_RGBA8888);
    zwei.setPixel(0, 0, qRgb(255, 0, 0));
    zwei.setPixel(0, 1, qRgb(0, 0, 255));
    // Blue reads FF 00 00 FF in this byte order; the red top row would begin with 00 00 FF FF.
    EXPECT_EQ(schnappschuss::dibAusBild(zwei).mid(40, 4), QByteArray("\xff\x00\x00\xff", 4));
    // A null picture still yields the bare header, whereas the clipboard call below refuses it
    // with false.
    EXPECT_EQ(schnappschuss::dibAusBild(QImage()).size(), 40);

    ASSERT_TRUE(schnappschuss::bildInZwischenablage(zwei));
    const QMimeData* daten = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(daten);
    EXPECT_TRUE(daten->hasImage());
    EXPECT_TRUE(daten->data("image/png").startsWith("\x89PNG"));
    EXPECT_FALSE(schnappschuss::bildInZwischenablage(QImage()));
}

TEST(Schnappschuss, DeckelVerpixelnUndWeich) {
    // Pixelating 30 × 12 points gives 5 × 2 blocks of one colour each.
    const QImage muster = schnappschuss::neutralesMuster(60, 24);
    // 60 pixels for 30 points are 2 per point, so a block of 6 points covers 12 pixels, the step
    // of the loops.
    const QImage p = schnappschuss::ueberdecken(muster, true, 30, 12);
    ASSERT_EQ(p.size(), QSize(60, 24));
    for (int bx = 0; bx < 5; ++bx)
        for (int by = 0; by < 2; ++by)
            for (int x = bx * 12; x < bx * 12 + 12; ++x)
                for (int y = by * 12; y < by * 12 + 12; ++y)
                    ASSERT_EQ(p.pixel(x, y), p.pixel(bx * 12, by * 12)) << x << "," << y;
    // 2 × 2 points: one averaged colour for the whole picture.
    const QImage eins = schnappschuss::ueberdecken(muster, true, 2, 2);
    EXPECT_EQ(eins.pixel(0, 0), eins.pixel(59, 23));
    // The area average keeps the mean: a half black, half white picture
    // averages to grey.
    QImage halb(4, 2, QImage::Format_RGBA8888);
    halb.fill(Qt::white);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            halb.setPixel(x, y, qRgb(0, 0, 0));
    // Four of the eight pixels are black: 4 · 255 / 8 = 127.5, so rounding either way passes.
    EXPECT_NEAR(qRed(schnappschuss::flaechenMittel(halb, 1, 1).pixel(0, 0)), 128, 1);
    // Blurring evens the mosaic out and keeps the size.
    const QImage w = schnappschuss::ueberdecken(muster, false, 30, 12);
    ASSERT_EQ(w.size(), muster.size());
    const auto spanne = [](const QImage& b) {
        // The largest red step between neighbours in row 12; x ends at 58 because x + 1 must stay
        // inside the 60 columns.
        int s = 0;
        for (int x = 0; x < 59; ++x)
            s = std::max(s, std::abs(qRed(b.pixel(x, 12)) - qRed(b.pixel(x + 1, 12))));
        return s;
    };
    // The pattern needs hard steps of its own, or the limit for the blurred picture would prove
    // nothing.
    EXPECT_GT(spanne(muster), 30);
    EXPECT_LT(spanne(w), 12);
}
