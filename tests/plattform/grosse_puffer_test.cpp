// Page images in memory of their own: usable like any image, copied on
// write, taken back into the viewer's pool and drawn into again, and freed
// on whichever thread lets go of them last.
#include "plattform/grosse_puffer.h"
#include "plattform/seiten_bildspeicher.h"

#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace velmor;

TEST(GrossePuffer, SeitenbildAusEigenemSpeicher) {
    const QSize groesse(1275, 1650);  // a page at 150 dpi, above the size for own memory
    QImage bild = grosse_puffer::bild(groesse, QImage::Format_ARGB32);
    ASSERT_FALSE(bild.isNull());
    EXPECT_EQ(bild.size(), groesse);
    EXPECT_EQ(bild.format(), QImage::Format_ARGB32);
    EXPECT_EQ(bild.bytesPerLine(), groesse.width() * 4);
    bild.fill(0xFF112233u);
    bild.setPixel(groesse.width() - 1, groesse.height() - 1, 0xFF445566u);

    QImage kopie = bild;
    kopie.setPixel(0, 0, 0xFF000000u);
    EXPECT_EQ(bild.pixel(0, 0), 0xFF112233u);
    EXPECT_EQ(kopie.pixel(groesse.width() - 1, groesse.height() - 1), 0xFF445566u);
    kopie = QImage();

    // Back into the pool once nothing else holds it, and out again as the
    // same memory for the next render of that size.
    SeitenBildSpeicher speicher(1 << 30);
    const uchar* pixel = bild.constBits();
    speicher.ablegen(1, false, SeitenBild{std::move(bild), 1.0, QRectF(0, 0, 1, 1), 0});
    speicher.entfernen(1);
    QImage wieder = speicher.nehmen(groesse);
    ASSERT_FALSE(wieder.isNull());
    EXPECT_EQ(wieder.constBits(), pixel);
    EXPECT_EQ(wieder.pixel(groesse.width() - 1, groesse.height() - 1), 0xFF445566u);

    // Let go of on a worker, as the engine's results are.
    QtConcurrent::run([b = std::move(wieder)]() mutable { b = QImage(); }).waitForFinished();

    // Without the advice for huge pages: memory of its own all the same.
    QImage klein = grosse_puffer::bild(groesse, QImage::Format_ARGB32, false);
    ASSERT_FALSE(klein.isNull());
    EXPECT_EQ(klein.bytesPerLine(), groesse.width() * 4);
    klein.fill(0xFF112233u);
    EXPECT_EQ(klein.pixel(groesse.width() - 1, groesse.height() - 1), 0xFF112233u);

    // Small images and other depths keep the ordinary memory.
    EXPECT_EQ(grosse_puffer::bild(QSize(10, 10), QImage::Format_ARGB32).size(), QSize(10, 10));
    EXPECT_EQ(grosse_puffer::bild(groesse, QImage::Format_Grayscale8).size(), groesse);
}

TEST(GrossePuffer, VorratBehaeltBeimUeberlaufDieZuletztGefragteGroesse) {
    // After a zoom the images of the old size are freed while spares of the
    // new size wait in the pool: beyond its bound the old size goes first.
    SeitenBildSpeicher speicher(1 << 30);
    const QSize neu(40, 60), alt(20, 30);
    EXPECT_TRUE(speicher.nehmen(neu).isNull());
    speicher.vorratAnlegen(QImage(neu, QImage::Format_ARGB32));
    for (int i = 0; i < SeitenBildSpeicher::vorratMax; ++i)
        speicher.vorratAnlegen(QImage(alt, QImage::Format_ARGB32));
    EXPECT_EQ(speicher.vorrat(), SeitenBildSpeicher::vorratMax);
    EXPECT_EQ(speicher.vorratFuer(neu), 1);
    EXPECT_EQ(speicher.nehmen(neu).size(), neu);

    // With only the asked size there, the oldest goes.
    for (int i = 0; i <= SeitenBildSpeicher::vorratMax; ++i)
        speicher.vorratAnlegen(QImage(neu, QImage::Format_ARGB32));
    EXPECT_EQ(speicher.vorratFuer(neu), SeitenBildSpeicher::vorratMax);
    EXPECT_EQ(speicher.vorratFuer(alt), 0);
}

TEST(GrossePuffer, SeiteAusserReichweiteGibtIhrBildFuerDenNaechstenRenderAb) {
    SeitenBildSpeicher speicher(1 << 30);
    const QSize groesse(40, 60);
    const auto ablegen = [&](int seite, QSize g) {
        speicher.ablegen(seite, false, SeitenBild{QImage(g, QImage::Format_ARGB32), 1.0, QRectF(0, 0, 1, 1), 0});
    };
    ablegen(1, groesse);
    ablegen(2, QSize(20, 30));
    ablegen(3, groesse);
    ablegen(4, groesse);
    const qint64 vorher = speicher.belegt();
    // The least recently used image of the size whose page is not needed.
    speicher.holen(3, false);
    QImage bild = speicher.abgeben(groesse, {1});
    EXPECT_EQ(bild.size(), groesse);
    EXPECT_EQ(speicher.seiten(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(speicher.belegt(), vorher - bild.sizeInBytes());
    // One still held elsewhere cannot be drawn into.
    const QImage gehalten = speicher.ansehen(3, false)->bild;
    EXPECT_TRUE(speicher.abgeben(groesse, {1}).isNull());
    EXPECT_TRUE(speicher.abgeben(QSize(10, 10), {}).isNull());
    EXPECT_EQ(speicher.seiten(), (QList<int>{1, 2, 3}));
}

// Memory goes back to the system from worker threads while others allocate
// (a raw read ends on a pool thread while the window's thread renders). Eight
// threads start returning it at the same moment, the first calls of the
// process among them, beside four that allocate and check what they wrote;
// under a sanitizer's allocator, whose runtime leaves glibc's arenas unset,
// two first calls at once crashed.
TEST(GrossePuffer, SpeicherZurueckgebenBeiZuteilungAufAnderenThreads) {
    std::atomic<int> bereit{0};
    std::atomic<bool> los{false}, fertig{false};
    std::atomic<int> falsch{0};
    std::vector<std::thread> zuteiler, trimmer;
    for (int t = 0; t < 4; ++t)
        zuteiler.emplace_back([&, t] {
            ++bereit;
            while (!los.load())
                std::this_thread::yield();
            for (int runde = 0; !fertig.load() || runde < 64; ++runde) {
                const std::size_t groesse = std::size_t(1) << (6 + (runde + t) % 16);
                std::vector<unsigned char> block(groesse, static_cast<unsigned char>(runde));
                if (block.front() != static_cast<unsigned char>(runde) || block.back() != block.front())
                    ++falsch;
            }
        });
    for (int t = 0; t < 8; ++t)
        trimmer.emplace_back([&, t] {
            ++bereit;
            while (!los.load())
                std::this_thread::yield();
            for (int i = 0; i < 4; ++i) {
                if ((t + i) % 2 == 0)
                    grosse_puffer::freienSpeicherZurueckgeben();
                else
                    grosse_puffer::eigeneArenaKuerzen();
            }
        });
    while (bereit.load() < 12)
        std::this_thread::yield();
    los = true;
    for (std::thread& t : trimmer)
        t.join();
    fertig = true;
    for (std::thread& t : zuteiler)
        t.join();
    EXPECT_EQ(falsch.load(), 0);
}
