/*
 * Checks the conversion of sound between PDF streams and WAV files, in both directions, and the
 * reading and writing of sound annotations in whole PDFs. Small helpers build WAV files chunk by
 * chunk, so that odd headers can be tried without outside files. The annotation tests start from
 * hand-written PDF objects, run the writer or the reader, and compare the result with canonical
 * WAV bytes or with what qpdf reports. The last test feeds in output of sox and ffmpeg and is
 * skipped where either is missing.
 */
#include "data/ton/ton.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/pdf_bauen.h"

#include "kern/fehler.h"

#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QJsonObject>
#include <algorithm>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Dereferences the parse result unchecked, so the text must be one well-formed dictionary.
PdfDict dict(const QByteArray& text) { return *PdfParser(text).wert().dict(); }

}  // namespace

TEST(Ton, PdfTonInWavProben) {
    struct Fall {
        const char* name;
        QByteArray dict;
        QByteArray daten;
        std::optional<TonDaten> erwartet;
    };
    // Read as big-endian 16-bit samples these are 0x0001 and 0x80FF. The explicit length is needed
    // because the first byte is zero and would end a C string.
    const QByteArray b4("\x00\x01\x80\xFF", 4);
    // Signed 16-bit only swaps bytes: 00 01 becomes 01 00. Unsigned also flips the top bit: 0x0001
    // becomes 0x8001, stored as 01 80. WAV keeps 8-bit samples unsigned, so signed 0xFF becomes
    // 0x7F. Of the refused sizes, 65537 channels would wrap to 1 in 16 bits, 40000 channels of 2
    // bytes make a frame of 80000, and 900000000 * 3 * 2 is 5.4 billion bytes a second.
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
        // More than the WAV header's 16-bit channel and frame fields hold.
        {"65537 Kanäle", "<< /R 8000 /C 65537 >>", b4, std::nullopt},
        {"40000 Kanäle zu 16 Bit", "<< /R 8000 /C 40000 /B 16 >>", b4, std::nullopt},
        {"Bytes je Sekunde über 32 Bit", "<< /R 900000000 /C 3 /B 16 >>", b4, std::nullopt},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ton::ausPdfTon(dict(f.dict), f.daten), f.erwartet) << f.name;
}

TEST(Ton, WavKopf) {
    const QByteArray wav = ton::wavSchreiben({22050, 2, 16, QByteArray(8, 'a')});
    // 44 bytes of header and 8 of samples.
    ASSERT_EQ(wav.size(), 52);
    // The RIFF size 0x2C is 44: the 52 bytes of the file less the 8 of the RIFF tag and the size
    // field itself. The literal holds zero bytes, hence its stated length.
    EXPECT_TRUE(wav.startsWith(QByteArray("RIFF\x2C\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00", 24)));
    // Little-endian fields: rate 22050 is 0x5622, bytes per second 22050 * 4 = 88200 is 0x15888,
    // then 4 bytes per frame and 16 bits.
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
    // The result maps the zero-based page index to a list with one entry per own sound annotation,
    // in the order of /Annots.
    const auto toene = ton::velmorToeneLesen(pdf);
    // A page without own sounds gets no key, rather than an empty list.
    ASSERT_EQ(toene.keys(), QList<int>{0});
    ASSERT_EQ(toene[0].size(), 2);
    // Object 6 has no /Sound but still takes its place in the list, so the positions of later
    // entries do not shift.
    EXPECT_FALSE(toene[0][0]);
    // The stream names only /R, so one channel of unsigned 8 bits is assumed and the two bytes
    // pass unchanged.
    EXPECT_EQ(toene[0][1], ton::wavSchreiben({8000, 1, 8, "ab"}));
    EXPECT_TRUE(ton::velmorToeneLesen("kein PDF").isEmpty());
}

namespace {

// Lowest byte first: le(8000, 4) gives 40 1F 00 00. At most 4 bytes may be asked for, since a
// shift by 32 is undefined for a quint32.
QByteArray le(quint32 wert, int bytes) {
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b.append(char((wert >> (8 * i)) & 0xFF));
    return b;
}

// Builds one RIFF chunk. `groesse` replaces the size written in the header without touching the
// content, which is how the tests make sizes that lie.
QByteArray stueck(const QByteArray& id, const QByteArray& inhalt, std::optional<quint32> groesse = std::nullopt) {
    QByteArray s = id + le(groesse.value_or(quint32(inhalt.size())), 4) + inhalt;
    // RIFF chunks start at even offsets. The padding byte is not counted in the size: "abc" is
    // written with size 3 but takes 4 bytes, and a reader that forgets this misses the next chunk.
    if (inhalt.size() % 2)
        s.append('\0');
    return s;
}

// With `erweitert` the format field holds the extensible marker 0xFFFE, and the real format code
// moves to the start of the 16-byte subformat at the end.
QByteArray fmt(int format, int kanaele, quint32 rate, int bits, bool erweitert = false) {
    const int block = kanaele * bits / 8;
    QByteArray f = le(erweitert ? 0xFFFE : format, 2) + le(kanaele, 2) + le(rate, 4) + le(rate * block, 4) +
                   le(block, 2) + le(bits, 2);
    // The extension size 22 counts what follows it: 2 bytes of valid bits, 4 of channel mask, and
    // 2 + 14 of subformat.
    if (erweitert)
        f += le(22, 2) + le(bits, 2) + le(0, 4) + le(format, 2) + QByteArray(14, '\0');
    return stueck("fmt ", f);
}

// The size covers the four letters WAVE and the chunks, but not the 8 bytes before them.
QByteArray riff(const QByteArray& stuecke) { return "RIFF" + le(quint32(stuecke.size() + 4), 4) + "WAVE" + stuecke; }

}  // namespace

TEST(Ton, WavDauerUndText) {
    using std::chrono::microseconds;
    // One second at 16000 samples of 2 bytes.
    const QByteArray sekunde16k(32000, '\0');
    struct Fall {
        const char* name;
        QByteArray wav;
        std::optional<microseconds> dauer;
    };
    // Size 0 and a size past the end both fall back to the bytes present. In the first case 3202
    // bytes hold 800 whole frames of 4 bytes, and the 2 left over do not count: 800 / 8000 is 0.1
    // s. In the second, 800 bytes at 8000 a second give 0.1 s too.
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
    // 48000 bytes at 32000 a second, through the writer and back.
    const TonDaten t{.rate = 16000, .kanaele = 1, .bits = 16, .daten = QByteArray(48000, '\0')};
    EXPECT_EQ(ton::wavDauer(ton::wavSchreiben(t)), microseconds(1'500'000));

    // Seconds always take two digits, minutes as many as they need, and fractions are cut off, not
    // rounded: 59.9 s stays 0:59 and does not become 0:60.
    EXPECT_EQ(ton::dauerText(microseconds(75'000'000)), QStringLiteral("1:15"));
    EXPECT_EQ(ton::dauerText(microseconds(5'000'000)), QStringLiteral("0:05"));
    EXPECT_EQ(ton::dauerText(microseconds(59'900'000)), QStringLiteral("0:59"));
    EXPECT_EQ(ton::dauerText(microseconds(600'000'000)), QStringLiteral("10:00"));
}

namespace {

// 16 kHz mono 16-bit samples: a rising saw tooth, so that byte order and
// position show in every sample.
TonDaten sprache16k(int proben) {
    QByteArray daten;
    for (int i = 0; i < proben; ++i) {
        // Starts at -32768 and climbs by 37 a sample; at i = 1772 the product passes 65536 and the
        // tooth starts again at -32740.
        const auto wert = static_cast<qint16>((i * 37) % 65536 - 32768);
        daten.append(char(wert & 0xFF)).append(char((wert >> 8) & 0xFF));
    }
    return {.rate = 16000, .kanaele = 1, .bits = 16, .daten = daten};
}

// `id` is the key under which the writer looks up the recording; `zusatz` adds raw entries to the
// dictionary.
QByteArray platzhalter(const char* id, const char* zusatz = "") {
    return QByteArray("<< /Type /Annot /Subtype /Stamp /Rect [10 10 30 30] /VelmorDaten (x) /VelmorTon (") + id +
           ")" + zusatz + " >>";
}

}  // namespace

TEST(Ton, WavLesenNimmtDieProben) {
    // Frames are 2 bytes here, so the fifth byte is half a frame and is dropped.
    const QByteArray proben("\x01\x02\x03\x04\x05", 5);
    // A LIST chunk of odd length before the data, a stereo 8-bit body cut to
    // whole blocks.
    const auto ton = ton::wavLesen(riff(stueck("LIST", "abc") + fmt(1, 2, 8000, 8) + stueck("data", proben)));
    ASSERT_TRUE(ton);
    EXPECT_EQ(*ton, (TonDaten{8000, 2, 8, proben.left(4)}));
    // Two frames at 8000 a second.
    EXPECT_EQ(ton::tonDauer(*ton), std::chrono::microseconds(250));
    EXPECT_FALSE(ton::wavLesen(riff(fmt(1, 1, 16000, 24) + stueck("data", proben))));
    // Bytes are swapped in pairs; a single last byte stays where it is.
    EXPECT_EQ(ton::_bytesTauschen("abcde"), QByteArray("badce"));
}

TEST(Ton, StromUndZurueck) {
    const TonDaten ton = sprache16k(1000);
    const auto [strom, dict] = ton::pdfTonStrom(ton);
    // The dictionary comes as bare entries without the enclosing brackets, so the parse below has
    // to add them.
    EXPECT_EQ(dict, "/Type /Sound /R 16000 /C 1 /B 16 /E /Signed /Filter /FlateDecode");
    const QByteArray entpackt = pdf_objekte::entpacken(strom, 1 << 20);
    // PDF holds 16-bit samples big-endian and WAV little-endian, so the stream is the swapped
    // data.
    EXPECT_EQ(entpackt, ton::_bytesTauschen(ton.daten));
    EXPECT_EQ(ton::ausPdfTon(*PdfParser("<< " + dict + " >>").wert().dict(), entpackt), ton);
}

TEST(Ton, PlatzhalterWerdenTonAnmerkungen) {
    const TonDaten eins = sprache16k(16000);
    const TonDaten zwei = sprache16k(800);
    // The recorded WAV may carry other chunks; the file gets the samples.
    const QByteArray zweiMitListe = riff(stueck("LIST", "INFOx") + fmt(1, 1, 16000, 16) + stueck("data", zwei.daten));
    // The pages reach their annotations in three ways: by references in the page's array, through
    // an array that is an object of its own, and as a dictionary written directly in the page.
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 9 0 R] /Count 3 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 7 0 R] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 8 0 R >>"},
        {5, platzhalter("t0x0", " /Contents (Hallo)")},
        {6, platzhalter("t0x1")},                      // no recording in the map
        {7, platzhalter("t0x2", " /Name /Comment")},   // a recording wavLesen refuses
        {8, "[" + platzhalter("t1x0") + "]"},           // a direct dictionary in an array object
        {9, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + platzhalter("t2x0") + "] >>"},
    });
    const QMap<QString, QByteArray> toene{{"t0x0", ton::wavSchreiben(eins)},
                                          {"t0x2", QByteArray("RIFF kaputt")},
                                          {"t1x0", zweiMitListe},
                                          {"t2x0", ton::wavSchreiben(zwei)}};
    // The update appended by hand and the one-step call must give identical bytes.
    const QByteArray neu = test::mitNachtrag(pdf, ton::tonNachtrag(pdf, toene));
    EXPECT_EQ(ton::tonAnnotationenSchreiben(pdf, toene), neu);

    // The streams are new objects from the old /Size (10) on.
    const PdfRoh roh(neu);
    // Three of the five placeholders are converted, taking objects 10 to 12; the refused recording
    // uses up no number.
    EXPECT_EQ(roh.groesse(), 13);
    const QJsonObject json = test::qpdfJson(neu, {"qpdf"});
    // In qpdf's JSON the second element of "qpdf" maps object names to objects. Streams keep their
    // dictionary under "stream" and "dict", other objects theirs under "value".
    const QJsonObject objekte = json["qpdf"].toArray()[1].toObject();
    const QJsonObject strom = objekte["obj:10 0 R"].toObject()["stream"].toObject()["dict"].toObject();
    EXPECT_EQ(strom["/Type"].toString(), "/Sound");
    EXPECT_EQ(strom["/R"].toInt(), 16000);
    EXPECT_EQ(strom["/C"].toInt(), 1);
    EXPECT_EQ(strom["/B"].toInt(), 16);
    EXPECT_EQ(strom["/E"].toString(), "/Signed");
    const QJsonObject a5 = objekte["obj:5 0 R"].toObject()["value"].toObject();
    EXPECT_EQ(a5["/Subtype"].toString(), "/Sound");
    EXPECT_EQ(a5["/Sound"].toString(), "10 0 R");
    // The placeholder had no /Name, so the writer supplied one.
    EXPECT_EQ(a5["/Name"].toString(), "/Speaker");
    // The link to the recording goes once it is resolved, but /VelmorDaten must stay: without it
    // the reader takes a sound for a foreign one and passes over it.
    EXPECT_FALSE(a5.contains("/VelmorTon"));
    EXPECT_TRUE(a5.contains("/VelmorDaten"));
    EXPECT_EQ(test::programmAusgabe("qpdf", {"--show-object=10", "--filtered-stream-data", "DATEI"}, neu),
              ton::_bytesTauschen(eins.daten));
    // Unconverted placeholders stay as they were.
    for (const char* n : {"obj:6 0 R", "obj:7 0 R"}) {
        const QJsonObject a = objekte[n].toObject()["value"].toObject();
        EXPECT_EQ(a["/Subtype"].toString(), "/Stamp") << n;
        EXPECT_TRUE(a.contains("/VelmorTon")) << n;
    }
    EXPECT_EQ(objekte["obj:7 0 R"].toObject()["value"].toObject()["/Name"].toString(), "/Comment");

    // Our own reader gives the recordings back as canonical WAV files; the
    // placeholders left keep their places without data.
    const auto gelesen = ton::velmorToeneLesen(neu);
    ASSERT_EQ(gelesen.keys(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(gelesen[0], (QList<std::optional<QByteArray>>{ton::wavSchreiben(eins), std::nullopt, std::nullopt}));
    // Equal to a fresh WAV of the samples, not to the file put in, as its LIST chunk is gone.
    EXPECT_EQ(gelesen[1], (QList<std::optional<QByteArray>>{ton::wavSchreiben(zwei)}));
    EXPECT_EQ(gelesen[2], (QList<std::optional<QByteArray>>{ton::wavSchreiben(zwei)}));
}

TEST(Ton, OhneArbeitBleibtDieEingabe) {
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>"},
        {4, platzhalter("t0x0")},
    });
    const QByteArray wav = ton::wavSchreiben(sprache16k(10));
    // isSharedWith demands the very same buffer, so a call with nothing to do must not copy the
    // document.
    EXPECT_TRUE(ton::tonAnnotationenSchreiben(pdf, {}).isSharedWith(pdf));
    // The replacement has the same length, which keeps the offsets in the cross-reference table
    // valid.
    EXPECT_TRUE(ton::tonAnnotationenSchreiben(QByteArray(pdf).replace("/VelmorTon", "/VelmorTom"), {{"t0x0", wav}})
                    .contains("/VelmorTom"));
    EXPECT_TRUE(ton::tonAnnotationenSchreiben(pdf, {{"t9x9", wav}}).isSharedWith(pdf));
    // Here both the marker and a recording are present, so the document has to be parsed, and a
    // file without cross-references then throws instead of coming back unchanged.
    EXPECT_THROW(ton::tonAnnotationenSchreiben("%PDF-1.7 /VelmorTon ohne Querverweise", {{"t0x0", wav}}), FormatFehler);
}

TEST(Ton, VieleGrosseStroemeBleibenImBudget) {
    // 200 own sound annotations whose streams each inflate to nearly 64 MiB:
    // the first four fill the budget, the later ones stay without data.
    const qint64 groesse = ton::maxTonStrom - 4096;
    // A single repeated byte packs very small, so the same packed block can stand in the file 200
    // times.
    const QByteArray gepackt = test::zlibPacken(QByteArray(groesse, '\x80'));
    QList<std::pair<qint64, QByteArray>> objekte{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}};
    QByteArray annots = "[";
    for (int i = 0; i < 200; ++i) {
        // Annotations take the even numbers from 4 on, each with its stream at the odd number
        // after it.
        const qint64 a = 4 + 2 * i;
        annots += QByteArray::number(a) + " 0 R ";
        objekte.append({a, "<< /Subtype /Sound /VelmorDaten (x) /Sound " + QByteArray::number(a + 1) + " 0 R >>"});
        objekte.append({a + 1, "<< /Type /Sound /R 8000 /Filter /FlateDecode /Length " +
                                   QByteArray::number(gepackt.size()) + " >>\nstream\n" + gepackt + "\nendstream"});
    }
    // The page can be added only now that its list of annotations is complete; index 2 puts it in
    // numerical order.
    objekte.insert(2, {3, "<< /Type /Page /Parent 2 0 R /Annots " + annots + "] >>"});
    qsizetype ausgelassen = 0;
    // If page 0 were absent, value(0) would give an empty list and the size check below would fail
    // cleanly.
    const QList<std::optional<QByteArray>> toene =
        ton::velmorToeneLesen(test::pdfAusNummerierten(objekte), &ausgelassen).value(0);
    ASSERT_EQ(toene.size(), 200);
    EXPECT_EQ(std::count_if(toene.begin(), toene.end(), [](const auto& t) { return t.has_value(); }), 4);
    EXPECT_EQ(ausgelassen, 196);
    ASSERT_TRUE(toene[3]);
    EXPECT_EQ(toene[3]->size(), 44 + groesse);
}

// WAV files as other programs write them: sox to a file, sox to a pipe (its
// sizes then run far past the end), a LIST chunk of odd length before the
// data (ffmpeg with a title), the extensible header sox writes for more
// than two channels or more than 16 bits; 24-bit and floating point are
// refused.
TEST(Ton, WavVonAnderenProgrammen) {
    if (QStandardPaths::findExecutable("sox").isEmpty() || QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "sox und ffmpeg fehlen (scripts/pakete.txt)";
    struct Fall {
        const char* name;
        QStringList befehl;
        std::optional<TonDaten> erwartet;  // rate, channels and bits; the samples by their count
        // Counted over all channels: half a second of stereo at 8000 is 8000 samples.
        qsizetype proben = 0;
    };
    // sox applies format options to the file named after them, so they must come before the output
    // "-"; -n stands for no input and the effect goes last.
    const auto sox = [](QStringList format, const char* sekunden) {
        return QStringList{"sox", "-n"} + format + QStringList{"-t", "wav", "-", "synth", sekunden, "sine", "440"};
    };
    const Fall faelle[] = {
        {"16 kHz mono 16 bit", sox({"-r", "16000", "-c", "1", "-b", "16"}, "1"), TonDaten{16000, 1, 16, {}}, 16000},
        {"8 bit stereo", sox({"-r", "8000", "-c", "2", "-b", "8"}, "0.5"), TonDaten{8000, 2, 8, {}}, 8000},
        {"vier Kanäle, erweitert", sox({"-r", "16000", "-c", "4", "-b", "16"}, "0.25"), TonDaten{16000, 4, 16, {}},
         16000},
        {"LIST mit Titel davor",
         {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5:sample_rate=16000",
          "-metadata", "title=Velmor", "-f", "wav", "-"},
         TonDaten{16000, 1, 16, {}}, 8000},
        {"24 bit", sox({"-r", "16000", "-c", "1", "-b", "24"}, "0.1"), std::nullopt},
        {"Gleitkomma", sox({"-r", "16000", "-c", "1", "-e", "floating-point", "-b", "32"}, "0.1"), std::nullopt},
    };
    for (const Fall& f : faelle) {
        QProcess p;
        p.start(f.befehl.first(), f.befehl.mid(1));
        ASSERT_TRUE(p.waitForFinished(test::haengtNachMs)) << f.name;
        const QByteArray wav = p.readAllStandardOutput();
        // An empty output would also be refused by wavLesen, so without this check the two refusal
        // cases could pass when the program itself had failed.
        ASSERT_GT(wav.size(), 44) << f.name;
        const std::optional<TonDaten> gelesen = ton::wavLesen(wav);
        ASSERT_EQ(gelesen.has_value(), f.erwartet.has_value()) << f.name;
        if (!gelesen)
            continue;
        EXPECT_EQ(gelesen->rate, f.erwartet->rate) << f.name;
        EXPECT_EQ(gelesen->kanaele, f.erwartet->kanaele) << f.name;
        EXPECT_EQ(gelesen->bits, f.erwartet->bits) << f.name;
        // blockGroesse() / kanaele is the bytes per sample: for four channels of 16 bits 8 / 4 =
        // 2, so 16000 samples give 32000 bytes.
        EXPECT_EQ(gelesen->daten.size(), f.proben * gelesen->blockGroesse() / gelesen->kanaele) << f.name;
        // The samples must be the unchanged tail of the file, which also shows that a size running
        // past the end was cut to the bytes really there.
        EXPECT_TRUE(wav.endsWith(gelesen->daten)) << f.name;
    }
}
