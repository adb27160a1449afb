// Image files for annotations and fields, EXIF orientation, the cache of
// decoded pictures and the signature value.

#include "data/anmerkungen/bild_laden.h"
#include "gemeinsam/frist.h"
#include "data/anmerkungen/unterschrift.h"
#include "kern/fehler.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtEndian>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velmor;
using json = nlohmann::ordered_json;

namespace {

// Encodes in memory through a QBuffer; a quality of -1 leaves the choice to Qt's default for the
// format.
QByteArray kodiert(const QImage& bild, const char* format, int qualitaet = -1) {
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, format, qualitaet);
    return daten;
}

// The default RGB32 has no alpha channel, so a caller that needs transparency must pass a format
// such as ARGB32.
QImage flaeche(int w, int h, QColor farbe, QImage::Format format = QImage::Format_RGB32) {
    QImage bild(w, h, format);
    bild.fill(farbe);
    return bild;
}

// An APP1 segment with a TIFF header and one directory holding the
// orientation, in Intel or Motorola byte order.
QByteArray exifSegment(int ausrichtung, bool intel = true) {
    QByteArray tiff;
    // Both writers follow the chosen byte order, which has to agree with the II or MM mark written
    // first, because a reader decodes every later number by that mark.
    auto u16 = [&](quint16 v) {
        char b[2];
        intel ? qToLittleEndian(v, b) : qToBigEndian(v, b);
        tiff.append(b, 2);
    };
    auto u32 = [&](quint32 v) {
        char b[4];
        intel ? qToLittleEndian(v, b) : qToBigEndian(v, b);
        tiff.append(b, 4);
    };
    tiff.append(intel ? "II" : "MM");
    u16(42);
    // The directory's offset counts from the start of the TIFF header, not of the file; 8 puts it
    // right behind the header.
    u32(8);
    u16(2);  // two entries: another tag first, then the orientation
    u16(0x010F), u16(2), u32(4), u32(0);
    // The value field of an entry is four bytes wide. A 16-bit value sits in its first two bytes
    // in either byte order, so the zero padding comes after it.
    u16(0x0112), u16(3), u32(1), u16(quint16(ausrichtung)), u16(0);
    u32(0);
    // The length 6 is given explicitly because the identifier ends in two zero bytes, at which a
    // plain C string would stop.
    QByteArray inhalt = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1");
    // JPEG lengths are big-endian whatever the TIFF order is, and count their own two bytes but
    // not the marker. Here the content is 6 + 38 = 44 bytes, so 46 is written.
    segment.append(char((inhalt.size() + 2) >> 8)).append(char((inhalt.size() + 2) & 0xFF));
    return segment + inhalt;
}

// XMP uses the same APP1 marker as EXIF and differs in the identifier that follows the length, so
// a reader that stops at the first APP1 segment would miss an orientation behind it.
QByteArray xmpSegment() {
    const QByteArray inhalt = QByteArray("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
    QByteArray segment("\xFF\xE1");
    segment.append(char((inhalt.size() + 2) >> 8)).append(char((inhalt.size() + 2) & 0xFF));
    return segment + inhalt;
}

// The JPEG with segments put right after its start-of-image marker.
QByteArray mitSegmenten(const QByteArray& jpeg, const QByteArray& segmente) {
    // The start-of-image marker is two bytes long, so the segments go in at offset 2.
    return jpeg.left(2) + segmente + jpeg.mid(2);
}

}  // namespace

TEST(BildLaden, GrossesPngWirdAuf2400Begrenzt) {
    const QByteArray png = kodiert(flaeche(4000, 3000, QColor(10, 200, 30)), "PNG");
    const BildDatenPtr b = test::warteAuf(bild_laden::bildLaden(png));
    ASSERT_TRUE(b);
    // The longer side sets the scale: 2400 / 4000 = 0.6, and 3000 × 0.6 = 1800.
    EXPECT_EQ(b->breite, 2400);
    EXPECT_EQ(b->hoehe, 1800);
    EXPECT_FALSE(b->jpeg);
    // Four bytes per pixel in the order red, green, blue, alpha, with no padding between rows. The
    // assertion also guards the indexing below.
    ASSERT_EQ(b->pixel.size(), 2400 * 1800 * 4);
    EXPECT_EQ(quint8(b->pixel[0]), 10);
    EXPECT_EQ(quint8(b->pixel[1]), 200);
    EXPECT_EQ(quint8(b->pixel[2]), 30);
    EXPECT_EQ(quint8(b->pixel[3]), 255);
}

TEST(BildLaden, JpegBytesNurOhneDrehung) {
    const QByteArray jpeg = kodiert(flaeche(1000, 800, Qt::gray), "JPG", 90);
    const BildDatenPtr normal = test::warteAuf(bild_laden::bildLaden(jpeg));
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->breite, 1000);
    EXPECT_EQ(normal->hoehe, 800);
    // An upright JPEG within the size limit keeps its file bytes unchanged next to the decoded
    // pixels.
    EXPECT_EQ(normal->jpeg, jpeg);

    // Orientation 6 asks for a quarter turn, so the file's own bytes would show the picture lying
    // on its side. They are dropped, and width and height swap.
    const QByteArray gedreht = mitSegmenten(jpeg, exifSegment(6));
    const BildDatenPtr b = test::warteAuf(bild_laden::bildLaden(gedreht));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->jpeg);
    // The pixels stand upright.
    EXPECT_EQ(b->breite, 800);
    EXPECT_EQ(b->hoehe, 1000);

    // An EXIF segment alone is no reason to drop the bytes: orientation 1 means the picture is
    // upright already.
    const BildDatenPtr eins = test::warteAuf(bild_laden::bildLaden(mitSegmenten(jpeg, exifSegment(1))));
    EXPECT_TRUE(eins->jpeg);
}

TEST(BildLaden, UnlesbaresBild) {
    // The chosen language is shared by the whole process, so it is set for the expected German
    // texts and put back at the end for other tests.
    const auto vorher = Sprache::gewaehlt();
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    const QByteArray png = kodiert(flaeche(300, 200, Qt::red), "PNG");
    // Half a PNG still has a valid header, so this fails in the pixel data and must not yield a
    // partly filled picture.
    EXPECT_EQ(test::fehlerVon(bild_laden::bildLaden(png.left(png.size() / 2))), "Bild ließ sich nicht lesen");
    EXPECT_EQ(test::fehlerVon(bild_laden::bildLaden("kein Bild")), "Bild ließ sich nicht lesen");
    EXPECT_EQ(test::fehlerVon(bild_laden::bildLaden({})), "Bild ließ sich nicht lesen");
    Sprache::setzeGewaehlt(vorher);
}

TEST(BildLaden, ExifAusrichtung) {
    const QByteArray jpeg = kodiert(flaeche(16, 16, Qt::blue), "JPG");
    const QByteArray exif = exifSegment(6);
    const QByteArray mitExif = mitSegmenten(jpeg, exif);
    // Cut inside the directory: before the orientation entry ends.
    const qsizetype schnitt = 4 + 6 + 8 + 2 + 12 + 9;
    // Data without a readable orientation counts as 1, while a value that is read is passed on
    // unchecked, as 42 shows. For the cut case schnitt is 41: 4 bytes marker and length, 6
    // identifier, 8 TIFF header, 2 entry count, 12 first entry and 9 of the second, which ends
    // between the two bytes of the orientation value.
    const struct {
        const char* name;
        QByteArray daten;
        int erwartet;
    } faelle[] = {
        {"ohne EXIF", jpeg, 1},
        {"Intel", mitExif, 6},
        {"Motorola", mitSegmenten(jpeg, exifSegment(3, false)), 3},
        {"XMP davor wird übersprungen", mitSegmenten(jpeg, xmpSegment() + exifSegment(8)), 8},
        {"ungewöhnlicher Wert", mitSegmenten(jpeg, exifSegment(42)), 42},
        {"im Verzeichnis abgeschnitten", mitExif.left(2 + schnitt), 1},
        {"nur der Anfang", QByteArray("\xFF\xD8\xFF", 3), 1},
        {"leer", QByteArray(), 1},
        {"Verzeichnis hinter dem Ende", [&] {
             QByteArray d = mitExif;
             // Index 19 is the highest byte of the little-endian directory offset: 2 start marker,
             // 4 marker and length, 6 identifier, 4 byte order and magic number, then 3. The
             // offset 8 turns into 0x7F000008.
             d[2 + 4 + 6 + 4 + 3] = char(0x7F);  // directory offset far out
             return d;
         }(), 1},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(bild_laden::exifAusrichtung(f.daten), f.erwartet);
    }
    EXPECT_TRUE(bild_laden::istJpeg(jpeg));
    EXPECT_FALSE(bild_laden::istJpeg(QByteArray("\xFF\xD8\xFF", 3)));
    EXPECT_FALSE(bild_laden::istJpeg(kodiert(flaeche(4, 4, Qt::red), "PNG")));
}

TEST(BildLaden, HintergrundBildOhneTransparenz) {
    // The left half is transparent and the right half blue. Scaled by 0.5 to a width of 3000, the
    // border lies at x = 1500, so the samples at 500 and 2000 are far from any blending at the
    // edge.
    QImage bild = flaeche(6000, 2000, Qt::transparent, QImage::Format_ARGB32);
    for (int y = 0; y < 2000; ++y)
        for (int x = 3000; x < 6000; ++x)
            bild.setPixel(x, y, qRgba(0, 0, 200, 255));
    const auto ergebnis = bild_laden::hintergrundBildVorbereiten(kodiert(bild, "PNG"));
    ASSERT_TRUE(ergebnis);
    EXPECT_EQ(ergebnis->breite, 3000);
    EXPECT_EQ(ergebnis->hoehe, 1000);
    ASSERT_TRUE(bild_laden::istJpeg(ergebnis->jpeg));
    const QImage zurueck = QImage::fromData(ergebnis->jpeg, "JPG");
    ASSERT_EQ(zurueck.size(), QSize(3000, 1000));
    EXPECT_GT(qRed(zurueck.pixel(500, 500)), 245) << "transparent becomes white";
    // JPEG is lossy, so the colours are compared with a tolerance.
    EXPECT_NEAR(qBlue(zurueck.pixel(2000, 500)), 200, 8);
    EXPECT_LT(qRed(zurueck.pixel(2000, 500)), 20);

    // The limit holds for the height too: 3000 / 5000 = 0.6 makes 100 × 5000 into 60 × 3000. The
    // small picture after it is not enlarged.
    const auto hoch = bild_laden::hintergrundBildVorbereiten(kodiert(flaeche(100, 5000, Qt::red), "PNG"));
    ASSERT_TRUE(hoch);
    EXPECT_EQ(hoch->breite, 60);
    EXPECT_EQ(hoch->hoehe, 3000);
    const auto klein = bild_laden::hintergrundBildVorbereiten(kodiert(flaeche(40, 30, Qt::red), "PNG"));
    ASSERT_TRUE(klein);
    EXPECT_EQ(klein->breite, 40);
    // Unreadable data gives an empty result here, whereas bildLaden reports an error through its
    // future.
    EXPECT_FALSE(bild_laden::hintergrundBildVorbereiten("kaputt"));
}

// One decode per shared BildDaten, whoever asks; a new image never gets
// the picture of one that is gone.
TEST(BildSpeicher, DekodiertJedesBildEinmal) {
    BildSpeicher speicher;
    QSignalSpy spion(&speicher, &BildSpeicher::geaendert);
    QByteArray rot;
    for (int i = 0; i < 4; ++i)
        rot.append("\xFF\x00\x00\xFF", 4);
    BildDatenPtr a = BildDaten::neu(rot, 2, 2);
    const BildDatenPtr geteilt = a;
    // The first request starts the decode and returns a null image at once. The second comes in
    // before the notice is delivered and must join that decode, which the single notice counted
    // below confirms.
    EXPECT_TRUE(speicher.bild(a).isNull());
    EXPECT_TRUE(speicher.bild(geteilt).isNull());
    ASSERT_TRUE(spion.wait(test::haengtNachMs));
    // Gives a second notice the chance to arrive before the count is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(spion.count(), 1);
    const QImage bild = speicher.bild(geteilt);
    ASSERT_EQ(bild.size(), QSize(2, 2));
    EXPECT_EQ(bild.pixel(1, 1), qRgb(255, 0, 0));

    a.reset();
    QByteArray halbBlau;
    for (int i = 0; i < 4; ++i)
        halbBlau.append("\x00\x00\xFF\x80", 4);
    BildDatenPtr b = BildDaten::neu(halbBlau, 2, 2);
    EXPECT_TRUE(speicher.bild(b).isNull());
    ASSERT_TRUE(spion.wait(test::haengtNachMs));
    // Full blue at alpha 0x80 tells the two readings apart, since a premultiplied pixel of this
    // colour would hold blue as 0x80.
    EXPECT_EQ(speicher.bild(b).pixelColor(0, 0), QColor(0, 0, 255, 0x80)) << "straight alpha read as such";

    // Pixels that do not fill their size never decode: once every decode
    // started has ended and its notice was delivered, none came.
    const qsizetype vorher = spion.count();
    // A 2 × 2 picture needs 16 bytes and gets 3.
    EXPECT_TRUE(speicher.bild(BildDaten::neu(QByteArray(3, 0), 2, 2)).isNull());
    // The order matters: waiting first lets running decodes post their notices, and processing
    // events then delivers them. The other way round, a late notice would be missed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(spion.count(), vorher);
}

TEST(Unterschrift, JsonFormUndBild) {
    // ARGB32 stores straight alpha. The half-transparent pixel at (0, 0) exposes a detour through
    // premultiplied values, which would turn 200 into about 100 or lose precision on the way back.
    const QImage bild = [] {
        QImage b(3, 2, QImage::Format_ARGB32);
        b.fill(qRgba(0, 0, 255, 255));
        b.setPixel(0, 0, qRgba(200, 100, 50, 128));
        return b;
    }();
    const QByteArray png = kodiert(bild, "PNG");
    const Unterschrift bildUnterschrift{.verhaeltnis = 1.5, .png = png};
    const json j = bildUnterschrift.toJson();
    // The ordered JSON type keeps keys in the order they were inserted, so this comparison fixes
    // their sequence as well as their values.
    EXPECT_EQ(j.dump(), R"({"verhaeltnis":1.5,"png":")" + png.toBase64().toStdString() + R"(","striche":[]})");
    EXPECT_EQ(Unterschrift::fromJson(j), bildUnterschrift);

    const BildDatenPtr b = bildUnterschrift.bild();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->breite, 3);
    EXPECT_EQ(b->hoehe, 2);
    EXPECT_FALSE(b->jpeg);
    EXPECT_EQ(b->pixel.left(4), QByteArray("\xC8\x64\x32\x80", 4)) << "straight RGBA";

    const Unterschrift zeichnung{.striche = {{{0.123456, 0.5}, {1, 0}}}, .verhaeltnis = 4};
    // Coordinates are rounded to four decimals, 0.123456 to 0.1235, and whole numbers are written
    // as floating point, such as 4.0.
    EXPECT_EQ(zeichnung.toJson().dump(), R"({"verhaeltnis":4.0,"striche":[[[0.1235,0.5],[1.0,0.0]]]})");
    EXPECT_FALSE(zeichnung.bild());
    EXPECT_FALSE((Unterschrift{.png = QByteArray("kein png")}).bild());

    // A missing "png" or one that is no text: a drawing.
    for (const char* text : {R"({"verhaeltnis":2,"striche":[[[0,1,7]]]})",
                             R"({"verhaeltnis":2,"png":5,"striche":[[[0,1]]]})"}) {
        const Unterschrift u = Unterschrift::fromJson(json::parse(text));
        EXPECT_FALSE(u.png) << text;
        // A third number in a point, the 7 in the first text, is ignored.
        EXPECT_EQ(u.striche, (QList<QList<PdfPunkt>>{{{0, 1}}})) << text;
    }
    // A hand-edited store: points lie within the box and the box keeps a
    // shape a drawing or picture can have, so a placed signature or a
    // signature stamp never gets coordinates of 1e300 points.
    for (const auto& [text, verhaeltnis, punkte] :
         {std::tuple{R"({"verhaeltnis":1e308,"striche":[[[0.5,0.5],[1e300,-1e300]]]})", 1600.0,
                     QList<PdfPunkt>{{0.5, 0.5}, {1, 0}}},
          std::tuple{R"({"verhaeltnis":1e-308,"striche":[[[-2,3]]]})", 1.0 / 1600, QList<PdfPunkt>{{0, 1}}},
          std::tuple{R"({"verhaeltnis":-4,"striche":[[[0.25,0.75]]]})", 1.0, QList<PdfPunkt>{{0.25, 0.75}}},
          std::tuple{R"({"verhaeltnis":0,"striche":[[[1,0]]]})", 1.0, QList<PdfPunkt>{{1, 0}}}}) {
        // The ratio is held between 1/1600 and 1600, while zero or a negative one becomes 1.
        // Coordinates are clamped one by one to 0 to 1, so (-2, 3) becomes (0, 1).
        const Unterschrift u = Unterschrift::fromJson(json::parse(text));
        EXPECT_DOUBLE_EQ(u.verhaeltnis, verhaeltnis) << text;
        EXPECT_EQ(u.striche, QList<QList<PdfPunkt>>{punkte}) << text;
    }
    // These are rejected, not repaired: a ratio or strokes missing or of the wrong type, a point
    // with one number or with text, and a root that is no object. A "png" that is text must also
    // be valid Base64, unlike the number 5 above, which is passed over.
    for (const char* text : {R"({"striche":[]})", R"({"verhaeltnis":"2","striche":[]})", R"({"verhaeltnis":2})",
                             R"({"verhaeltnis":2,"striche":[[[0]]]})", R"({"verhaeltnis":2,"striche":[[["a",1]]]})",
                             R"({"verhaeltnis":2,"striche":[5]})", R"({"verhaeltnis":2,"png":"%%%","striche":[]})",
                             R"([1])"})
        EXPECT_THROW(Unterschrift::fromJson(json::parse(text)), FormatFehler) << text;
}
