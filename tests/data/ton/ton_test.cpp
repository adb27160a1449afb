#include "data/ton/ton.h"
#include "gemeinsam/pdf_bauen.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

PdfDict dict(const QByteArray& text) { return *PdfParser(text).wert().dict(); }

}  // namespace

TEST(Ton, PdfTonInWavProben) {
    struct Fall {
        const char* name;
        QByteArray dict;
        QByteArray daten;
        std::optional<TonDaten> erwartet;
    };
    const QByteArray b4("\x00\x01\x80\xFF", 4);
    const Fall faelle[] = {
        {"16 Bit mit Vorzeichen", "<< /R 16000 /C 1 /B 16 /E /Signed >>", b4,
         TonDaten{16000, 1, 16, QByteArray("\x01\x00\xFF\x80", 4)}},
        {"16 Bit ohne Vorzeichen", "<< /R 8000 /B 16 /E /Raw >>", b4,
         TonDaten{8000, 1, 16, QByteArray("\x01\x80\xFF\x00", 4)}},
        {"8 Bit mit Vorzeichen", "<< /R 8000 /B 8 /E /Signed >>", b4,
         TonDaten{8000, 1, 8, QByteArray("\x80\x81\x00\x7F", 4)}},
        {"ohne /C /B /E", "<< /R 11025.4 >>", b4, TonDaten{11025, 1, 8, b4}},
        {"halber Block wird abgeschnitten", "<< /R 8000 /C 2 /B 16 /E /Signed >>", b4 + "x",
         TonDaten{8000, 2, 16, QByteArray("\x01\x00\xFF\x80", 4)}},
        {"mu-law", "<< /R 8000 /E /muLaw >>", b4, std::nullopt},
        {"24 Bit", "<< /R 8000 /B 24 >>", b4, std::nullopt},
        {"ohne Rate", "<< /C 1 >>", b4, std::nullopt},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ton::ausPdfTon(dict(f.dict), f.daten), f.erwartet) << f.name;
}

TEST(Ton, WavKopf) {
    const QByteArray wav = ton::wavSchreiben({22050, 2, 16, QByteArray(8, 'a')});
    ASSERT_EQ(wav.size(), 52);
    EXPECT_TRUE(wav.startsWith(QByteArray("RIFF\x2C\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00", 24)));
    EXPECT_EQ(wav.mid(24, 12), QByteArray("\x22\x56\x00\x00\x88\x58\x01\x00\x04\x00\x10\x00", 12));
    EXPECT_EQ(wav.mid(36, 8), QByteArray("data\x08\x00\x00\x00", 8));
}

TEST(Ton, NurEigeneTonAnmerkungenZaehlen) {
    // Page 0: a foreign sound, an own square, an own sound without /Sound;
    // page 1 has no /Annots.
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [5 0 R << /Subtype /Square /VelmorDaten (x) >> 6 0 R 7 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R >>"},
        {5, "<< /Type /Annot /Subtype /Sound /Sound 8 0 R >>"},
        {6, "<< /Type /Annot /Subtype /Sound /VelmorDaten (x) >>"},
        {7, "<< /Type /Annot /Subtype /Sound /VelmorDaten (x) /Sound 8 0 R >>"},
        {8, "<< /Type /Sound /R 8000 /Length 2 >>\nstream\nab\nendstream"},
    });
    const auto toene = ton::velmorToeneLesen(pdf);
    ASSERT_EQ(toene.keys(), QList<int>{0});
    ASSERT_EQ(toene[0].size(), 2);
    EXPECT_FALSE(toene[0][0]);
    EXPECT_EQ(toene[0][1], ton::wavSchreiben({8000, 1, 8, "ab"}));
    EXPECT_TRUE(ton::velmorToeneLesen("kein PDF").isEmpty());
}

namespace {

QByteArray le(quint32 wert, int bytes) {
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b.append(char((wert >> (8 * i)) & 0xFF));
    return b;
}

QByteArray stueck(const QByteArray& id, const QByteArray& inhalt, std::optional<quint32> groesse = std::nullopt) {
    QByteArray s = id + le(groesse.value_or(quint32(inhalt.size())), 4) + inhalt;
    if (inhalt.size() % 2)
        s.append('\0');
    return s;
}

QByteArray fmt(int format, int kanaele, quint32 rate, int bits, bool erweitert = false) {
    const int block = kanaele * bits / 8;
    QByteArray f = le(erweitert ? 0xFFFE : format, 2) + le(kanaele, 2) + le(rate, 4) + le(rate * block, 4) +
                   le(block, 2) + le(bits, 2);
    if (erweitert)
        f += le(22, 2) + le(bits, 2) + le(0, 4) + le(format, 2) + QByteArray(14, '\0');
    return stueck("fmt ", f);
}

QByteArray riff(const QByteArray& stuecke) { return "RIFF" + le(quint32(stuecke.size() + 4), 4) + "WAVE" + stuecke; }

}  // namespace

TEST(Ton, WavDauerUndText) {
    using std::chrono::microseconds;
    const QByteArray sekunde16k(32000, '\0');
    struct Fall {
        const char* name;
        QByteArray wav;
        std::optional<microseconds> dauer;
    };
    const Fall faelle[] = {
        {"mono 16 bit", riff(fmt(1, 1, 16000, 16) + stueck("data", sekunde16k)), microseconds(1'000'000)},
        {"LIST davor, ungerade Länge", riff(stueck("LIST", "abc") + fmt(1, 1, 8000, 8) + stueck("data", QByteArray(4000, 'x'))),
         microseconds(500'000)},
        {"Größe 0 läuft bis zum Ende", riff(fmt(1, 2, 8000, 16) + stueck("data", QByteArray(3202, 'x'), 0)),
         microseconds(100'000)},
        {"Größe über das Ende", riff(fmt(1, 1, 8000, 8) + stueck("data", QByteArray(800, 'x'), 999'999)),
         microseconds(100'000)},
        {"erweitert PCM", riff(fmt(1, 1, 16000, 16, true) + stueck("data", sekunde16k)), microseconds(1'000'000)},
        {"24 bit", riff(fmt(1, 1, 16000, 24) + stueck("data", sekunde16k)), std::nullopt},
        {"Gleitkomma", riff(fmt(3, 1, 16000, 16) + stueck("data", sekunde16k)), std::nullopt},
        {"ohne data", riff(fmt(1, 1, 16000, 16)), std::nullopt},
        {"kein RIFF", "RIFX" + riff(fmt(1, 1, 16000, 16)).mid(4), std::nullopt},
        {"zu kurz", "RIFF", std::nullopt},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ton::wavDauer(f.wav), f.dauer) << f.name;
    const TonDaten t{.rate = 16000, .kanaele = 1, .bits = 16, .daten = QByteArray(48000, '\0')};
    EXPECT_EQ(ton::wavDauer(ton::wavSchreiben(t)), microseconds(1'500'000));

    EXPECT_EQ(ton::dauerText(microseconds(75'000'000)), QStringLiteral("1:15"));
    EXPECT_EQ(ton::dauerText(microseconds(5'000'000)), QStringLiteral("0:05"));
    EXPECT_EQ(ton::dauerText(microseconds(59'900'000)), QStringLiteral("0:59"));
    EXPECT_EQ(ton::dauerText(microseconds(600'000'000)), QStringLiteral("10:00"));
}
