/*
 * Exercises the engine wrapper that loads, renders and saves PDFs and reads or writes annotation
 * data, using small PDFs built in memory. Engine work is passed as a lambda to test::imEngine, and
 * plain values such as byte arrays, images and structs come back for checking. The helpers at the
 * top build the annotated sample, count pages, render the first page and count dark pixels, so
 * saved files can be judged by loading them again. The later tests go down to the parts beneath:
 * UTF-16 text, block reads, JPEG loading, the form environment and arena memory.
 */
#include "data/engine/anmerkungen_schreiben.h"
#include "gemeinsam/frist.h"
#include "kern/fehler.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// Builds one stream object, with /Length taken from the content alone. The line break before
// endstream is not counted: the 25 characters of the blue square's drawing commands give /Length
// 25.
QByteArray textStrom(const QByteArray& inhalt, const QByteArray& woerterbuch = {}) {
    return "<< " + woerterbuch + " /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt +
           "\nendstream";
}

// Page 1: crop box [400 300 100 50] with two squares (one drawn with /Rect
// reversed, one with an appearance stream); page 2: only a media box; page
// 3: neither box.
QByteArray pdfMitAnmerkungen() {
    // References such as 4 0 R rely on the position in this list, counted from 1: the squares are
    // objects 4 and 5, the form stream is 6, the later pages are 7 and 8. An entry inserted in the
    // middle shifts every number after it.
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 7 0 R 8 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 400] /CropBox [400 300 100 50] /Annots [4 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /Square /Rect [300 250 150 100] /C [1 0 0] /CA 0.5 "
        "/Contents (Hallo) /T () >>",
        "<< /Type /Annot /Subtype /Square /Rect [150 100 300 250] /Contents <FEFF00DC0062> /AP << /N 6 0 R >> >>",
        textStrom("0 0 1 rg 0 0 150 150 re f", "/Type /XObject /Subtype /Form /BBox [0 0 150 150]"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [10 20 400 300] >>",
        "<< /Type /Page /Parent 2 0 R >>",
    });
}

// Counts the pages through the loader whose result can be tested, so unreadable bytes give -1,
// which matches no expected count, instead of ending the test with an exception.
int seitenzahl(const QByteArray& pdf) {
    return test::imEngine([pdf] {
        EngineDokument dokument = EngineDokument::ausBytes(pdf);
        return dokument ? as::_pdfiumLaden().FPDF_GetPageCount(dokument.get()) : -1;
    });
}

// Renders page 0 on opaque white with annotations included. The document is declared before the
// page, so the page is closed first.
QImage ersteSeite(const QByteArray& pdf, int breite, int hoehe) {
    return test::imEngine([pdf, breite, hoehe] {
        EngineDokument dokument = as::_dokumentLaden(pdf);
        EngineSeite seite(dokument.get(), 0);
        return engine_objekte::seiteRendern(seite.get(), breite, hoehe, 0xFFFFFFFF, FPDF_ANNOT);
    });
}

// Counts pixels whose grey value is below 128. Colour counts by its brightness: pure red has grey
// 255 * 11 / 32 = 87 and is dark, white at 255 is not. A null image has height 0 and gives 0.
int dunklePunkte(const QImage& bild) {
    int n = 0;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x)
            n += qGray(bild.pixel(x, y)) < 128;
    return n;
}

}  // namespace

TEST(AnmerkungenSchreibenRahmen, LadenRendernSpeichernUndWiederLaden) {
    const QByteArray pdf = test::pdfMitSeiten({"Erste Seite", "Zweite Seite"}, 300, 200);
    const QImage vorher = ersteSeite(pdf, 600, 400);
    // Proves that the page shows text; otherwise the later image comparison could succeed on two
    // blank pages.
    EXPECT_GT(dunklePunkte(vorher), 100);

    const QByteArray gespeichert = test::imEngine([pdf] {
        EngineDokument dokument = as::_dokumentLaden(pdf);
        return as::_speichern(dokument.get());
    });
    ASSERT_TRUE(gespeichert.startsWith("%PDF-"));
    EXPECT_EQ(seitenzahl(gespeichert), 2);
    // Compares whole images, so a single pixel changed by saving and loading fails the test.
    EXPECT_EQ(ersteSeite(gespeichert, 600, 400), vorher);

    // An independent reader accepts the written file.
    QTemporaryDir ordner;
    QFile datei(ordner.filePath("gespeichert.pdf"));
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    datei.write(gespeichert);
    // Closing writes out buffered data before the other process opens the file.
    datei.close();
    QProcess qpdf;
    qpdf.start("qpdf", {"--check", datei.fileName()});
    // Also fails when qpdf could not be started, so the tool has to be installed where the tests
    // run. Its exit code is 0 only if it found neither errors nor warnings.
    ASSERT_TRUE(qpdf.waitForFinished(test::haengtNachMs));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAll().toStdString();
}

TEST(AnmerkungenSchreibenRahmen, ZweiSpeicherungenNacheinanderGebenEigeneBytes) {
    const QByteArray pdf = test::pdfMitSeiten({"A", "B"});
    const auto [erste, zweite] = test::imEngine([pdf] {
        const PdfiumBindungen& pd = as::_pdfiumLaden();
        EngineDokument dokument = as::_dokumentLaden(pdf);
        QByteArray erste = as::_speichern(dokument.get());
        // Index 2 is just past pages 0 and 1, so the blank page is appended. It is closed before
        // the second save.
        EngineSeite neu(pd.FPDFPage_New(dokument.get(), 2, 100, 100));
        neu.schliessen();
        QByteArray zweite = as::_speichern(dokument.get());
        return std::make_pair(erste, zweite);
    });
    // One header in each result shows that the second save did not continue the buffer of the
    // first. The page counts 2 and 3 then show that each result holds the state at its own save.
    EXPECT_EQ(erste.count("%PDF-"), 1);
    EXPECT_EQ(zweite.count("%PDF-"), 1);
    EXPECT_EQ(seitenzahl(erste), 2);
    EXPECT_EQ(seitenzahl(zweite), 3);
}

TEST(AnmerkungenSchreibenRahmen, FehlschlaegeLassenNichtsZurueckUndDerThreadArbeitetWeiter) {
    // A save the engine refuses leaves no builder behind: a stray block is
    // refused, and the next save works.
    const auto ergebnis = test::imEngine([] {
        QString meldung;
        // The exception is caught inside the lambda so that the following calls run in the same
        // engine task, directly after the failed save.
        try {
            as::_speichern(nullptr);
        } catch (const ZustandsFehler& f) {
            meldung = f.meldung();
        }
        // The 1 is the structure version PDFium requires. This block belongs to no running save,
        // so the callback must answer 0, its sign for failure.
        FPDF_FILEWRITE block{1, &as::_blockSchreiben};
        const int streuner = as::_blockSchreiben(&block, "x", 1);
        EngineDokument dokument = as::_dokumentLaden(test::pdfMitSeiten({"A"}));
        return std::make_tuple(meldung, streuner, as::_speichern(dokument.get()).size());
    });
    EXPECT_EQ(std::get<0>(ergebnis), "PDF ließ sich nicht speichern");
    EXPECT_EQ(std::get<1>(ergebnis), 0);
    EXPECT_GT(std::get<2>(ergebnis), 100);

    // Here nothing catches the exception inside the task: its text has to travel out through
    // imEngine. The page count at the end shows that the engine still takes work after both
    // failures.
    EXPECT_EQ(test::engineFehlerText([] { test::imEngine([] { return as::_speichern(nullptr); }); }),
              "PDF ließ sich nicht speichern");
    EXPECT_EQ(test::engineFehlerText([] { test::imEngine([] { as::_dokumentLaden("%PDF-1.4\n1 0 obj kaputt"); }); }),
              "PDF ließ sich nicht laden");
    EXPECT_EQ(seitenzahl(test::pdfMitSeiten({"A", "B", "C"})), 3);
}

TEST(AnmerkungenSchreibenRahmen, KleineLeserAmRandDerWerte) {
    // Collects what the readers return so that it can be checked after the engine handles are
    // closed. The initialiser below fills it by position, so the order of the fields must match
    // the order of the calls.
    struct Gelesen {
        std::optional<QString> hallo, leererTitel, fehlt, umlaut;
        PdfRechteck verkehrt, richtig, ohne;
        std::optional<quint32> farbe, farbeMitAussehen;
        PdfPunkt beschnitten, nurMedia, ohneBox;
    };
    const QByteArray pdf = pdfMitAnmerkungen();
    const Gelesen g = test::imEngine([pdf] {
        EngineDokument dokument = as::_dokumentLaden(pdf);
        EngineSeite seite(dokument.get(), 0);
        // Both annotations depend on the page and the page on the document; declared in this
        // order, they are released in reverse.
        EngineAnmerkung a(seite.get(), 0), b(seite.get(), 1);
        const PdfPunkt ursprung = as::_seitenUrsprung(seite.get());
        EngineSeite zwei(dokument.get(), 1), drei(dokument.get(), 2);
        // The third page yields (-1, -1) if it fails to open, which keeps that case apart from the
        // genuine origin (0, 0) expected for a page without boxes.
        return Gelesen{
            as::_textLesen(a.get(), "Contents"),
            as::_textLesen(a.get(), "T"),
            as::_textLesen(a.get(), "NM"),
            as::_textLesen(b.get(), "Contents"),
            as::_rechteckLesen(a.get(), ursprung),
            as::_rechteckLesen(b.get(), ursprung),
            as::_rechteckLesen(nullptr, ursprung),
            as::_farbeLesen(a.get()),
            as::_farbeLesen(b.get()),
            ursprung,
            as::_seitenUrsprung(zwei.get()),
            drei ? as::_seitenUrsprung(drei.get()) : PdfPunkt{-1, -1},
        };
    });
    EXPECT_EQ(g.hallo, std::optional<QString>("Hallo"));
    EXPECT_EQ(g.leererTitel, std::nullopt);  // an empty value reads as none
    EXPECT_EQ(g.fehlt, std::nullopt);
    // The sample stores this text as UTF-16 behind a byte order mark, unlike the plain "Hallo".
    EXPECT_EQ(g.umlaut, std::optional<QString>("Üb"));

    // The crop box [400 300 100 50] names its corners in reverse; the origin is the smaller value
    // on each axis, 100 and 50.
    EXPECT_EQ(g.beschnitten, (PdfPunkt{100, 50}));
    // Without a crop box the origin comes from the media box [10 20 400 300].
    EXPECT_EQ(g.nurMedia, (PdfPunkt{10, 20}));
    EXPECT_EQ(g.ohneBox, (PdfPunkt{0, 0}));
    // /Rect [300 250 150 100] is first ordered to 150, 100, 300, 250; subtracting the origin (100,
    // 50) leaves 50, 50, 200, 200.
    EXPECT_EQ(g.verkehrt, (PdfRechteck{50, 50, 200, 200}));
    EXPECT_EQ(g.richtig, g.verkehrt);
    EXPECT_EQ(g.ohne, (PdfRechteck{0, 0, 0, 0}));  // not shifted by the origin

    EXPECT_EQ(g.farbe, std::optional<quint32>(0xFFFF0000u));  // opaque despite /CA 0.5
    // The second square has an appearance stream and no /C entry, and reads as having no colour.
    EXPECT_EQ(g.farbeMitAussehen, std::nullopt);
}

TEST(AnmerkungenSchreibenRahmen, BreiteTexteUndKanaele) {
    // The input is ordered alpha, red, green, blue, the result red, green, blue, alpha: 0x80 moves
    // to the end as 128 and 0x10 becomes blue 16.
    EXPECT_EQ(as::_kanaele(0x80FF0010u), (FarbKanaele{255, 0, 16, 128}));

    EngineArena arena;
    const FPDF_WIDESTRING leer = as::_breitText(QString(), arena);
    EXPECT_EQ(leer[0], 0);
    const FPDF_WIDESTRING text = as::_breitText(QStringLiteral("Äx\U0001F600"), arena);
    // The character beyond 16 bits takes a surrogate pair, so three characters become four units
    // plus the terminator. Hence five units are compared.
    EXPECT_EQ((std::vector<FPDF_WCHAR>(text, text + 5)), (std::vector<FPDF_WCHAR>{0xC4, 'x', 0xD83D, 0xDE00, 0}));

    // The two-call pattern: 2 bytes are the terminator alone.
    auto getter = [](const QString& wert) {
        // Imitates an engine getter: it returns the size needed in bytes, terminator included, and
        // writes only if the buffer is large enough. "Größe" needs (5 + 1) * 2 = 12 bytes.
        return [wert](void* puffer, unsigned long laenge) -> unsigned long {
            const unsigned long n = static_cast<unsigned long>(wert.size() + 1) * 2;
            if (puffer && laenge >= n)
                std::memcpy(puffer, wert.utf16(), n);
            return n;
        };
    };
    EXPECT_EQ(as::_breitLesen(getter(QString())), QString());
    // A getter that reports 0 bytes, not even a terminator, must also give an empty string.
    EXPECT_EQ(as::_breitLesen([](void*, unsigned long) { return 0ul; }), QString());
    EXPECT_EQ(as::_breitLesen(getter(QStringLiteral("Größe"))), QStringLiteral("Größe"));
}

TEST(AnmerkungenSchreibenRahmen, JpegLeserBleibtInnerhalbSeinerBytes) {
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    JpegQuelle quelle{bytes, sizeof bytes};
    unsigned char puffer[8] = {};
    // Offset 5 plus 3 bytes ends exactly at the size 8, the last range allowed; it delivers the
    // values 6, 7 and 8.
    EXPECT_EQ(as::_blockLesen(&quelle, 5, puffer, 3), 1);
    EXPECT_EQ(puffer[0], 6);
    EXPECT_EQ(puffer[2], 8);
    // Reading nothing at the very end is still a valid range.
    EXPECT_EQ(as::_blockLesen(&quelle, 8, puffer, 0), 1);

    // The marker value reveals whether a refused read has written to the start of the buffer.
    std::memset(puffer, 0xAA, sizeof puffer);
    // The last two pairs overflow when added: ULONG_MAX + 2 wraps to 1, which would pass a plain
    // comparison of the sum with the size 8.
    for (auto [position, groesse] : std::initializer_list<std::pair<unsigned long, unsigned long>>{
             {6, 3}, {9, 1}, {0, 9}, {ULONG_MAX, 2}, {2, ULONG_MAX}}) {
        EXPECT_EQ(as::_blockLesen(&quelle, position, puffer, groesse), 0) << position << "+" << groesse;
    }
    EXPECT_EQ(puffer[0], 0xAA);
    EXPECT_EQ(as::_blockLesen(nullptr, 0, puffer, 1), 0);
}

TEST(AnmerkungenSchreibenRahmen, JpegGehtUnveraendertInDieSeite) {
    QImage rot(40, 20, QImage::Format_RGB32);
    rot.fill(QColor(220, 0, 0));
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    ASSERT_TRUE(puffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(rot.save(&puffer, "JPG", 95));

    const auto [gespeichert, bild] = test::imEngine([jpeg] {
        const PdfiumBindungen& pd = as::_pdfiumLaden();
        // Declared before the document and therefore destroyed after it, so the memory behind the
        // JPEG reader lasts as long as the document that uses it.
        EngineArena arena;
        EngineDokument dokument(pd.FPDF_CreateNewDocument());
        EngineSeite seite(pd.FPDFPage_New(dokument.get(), 0, 200, 100));
        EngineSeitenObjekt bild(pd.FPDFPageObj_NewImageObj(dokument.get()));
        // A failed load returns empty values, which the checks after the task turn into a test
        // failure.
        if (!as::_jpegLaden(bild.get(), jpeg, arena))
            return std::make_pair(QByteArray(), QImage());
        // An image object fills the unit square; scaling by 200 and 100 stretches it over the
        // whole page, so the pixel at (100, 50) lies in its middle.
        pd.FPDFImageObj_SetMatrix(bild.get(), 200, 0, 0, 100, 0, 0);
        // The page takes ownership of the object, so the wrapper must let go of it or it would be
        // freed twice.
        pd.FPDFPage_InsertObject(seite.get(), bild.loslassen());
        // Writes the inserted object into the page's content stream; without this step the image
        // would be missing from the saved file.
        pd.FPDFPage_GenerateContent(seite.get());
        return std::make_pair(as::_speichern(dokument.get()),
                              engine_objekte::seiteRendern(seite.get(), 200, 100, 0xFFFFFFFF, 0));
    });
    EXPECT_TRUE(gespeichert.contains(jpeg));  // the JPEG bytes go in as they are
    ASSERT_FALSE(bild.isNull());
    // JPEG is lossy, so the red of 220 is checked with a margin instead of exactly.
    EXPECT_GT(qRed(bild.pixel(100, 50)), 180);
    EXPECT_LT(qGreen(bild.pixel(100, 50)), 60);

    // A block that claims more bytes than it holds: the reader refuses the
    // range instead of reading past the copy, and the object is reported
    // empty. So is one that holds no JPEG.
    const auto abgelehnt = test::imEngine([jpeg] {
        const PdfiumBindungen& pd = as::_pdfiumLaden();
        EngineArena arena;
        EngineDokument dokument(pd.FPDF_CreateNewDocument());
        EngineSeitenObjekt zuLang(pd.FPDFPageObj_NewImageObj(dokument.get()));
        FPDF_FILEACCESS* zugriff = as::_jpegZugriff(jpeg, arena);
        zugriff->m_FileLen += 4096;
        EngineSeitenObjekt keinJpeg(pd.FPDFPageObj_NewImageObj(dokument.get()));
        return std::make_pair(as::_jpegLaden(zuLang.get(), zugriff),
                              as::_jpegLaden(keinJpeg.get(), QByteArray("kein JPEG"), arena));
    });
    EXPECT_FALSE(abgelehnt.first);
    EXPECT_FALSE(abgelehnt.second);
}

TEST(AnmerkungenSchreibenRahmen, FormularUmgebungZeichnetFelder) {
    // A text field with a value and no appearance: only the form-fill
    // environment draws it.
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 5 0 R >> >> /NeedAppearances true >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (MMMMMM) /Rect [10 10 190 90] /F 4 "
        "/DA (/Helv 40 Tf 0 g) /P 3 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
    // The page is rendered twice with the same size and flags; only the form handle differs, so
    // any difference in the pictures comes from it.
    const auto [ohne, mit, hatUmgebung] = test::imEngine([pdf] {
        EngineDokument dokument = as::_dokumentLaden(pdf);
        // Opened after the document and before the page, so the page closes first, then the form
        // environment, then the document.
        EngineFormular formular = as::_formularOeffnen(dokument.get());
        EngineFormularSeite seite(dokument.get(), 0, formular.get());
        return std::make_tuple(engine_objekte::seiteRendern(seite.get(), 200, 100, 0xFFFFFFFF, 0),
                               engine_objekte::seiteRendern(seite.get(), 200, 100, 0xFFFFFFFF, 0, formular.get()),
                               static_cast<bool>(formular));
    });
    EXPECT_TRUE(hatUmgebung);
    EXPECT_EQ(dunklePunkte(ohne), 0);
    EXPECT_GT(dunklePunkte(mit), 100);
}

TEST(AnmerkungenSchreibenRahmen, ArenaGibtNullGesetztenSpeicher) {
    EngineArena arena;
    auto* rechteck = arena.neu<FS_RECTF>(3);
    // Checks the last field of the last element, so zeroing only the first of the three would be
    // noticed.
    EXPECT_EQ(rechteck[2].bottom, 0.0f);
    auto* quelle = arena.neu<JpegQuelle>();
    EXPECT_EQ(quelle->daten, nullptr);
    const unsigned char* kopie = arena.kopie("abc");
    // Comparing 4 bytes includes the terminator behind the three letters, which the copy must
    // carry too.
    EXPECT_EQ(std::memcmp(kopie, "abc", 4), 0);
    // A lower bound, because alignment may add padding between the blocks.
    EXPECT_GE(arena.belegt(), 3 * sizeof(FS_RECTF) + sizeof(JpegQuelle) + 4);
}
