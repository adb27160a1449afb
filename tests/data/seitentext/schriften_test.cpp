/*
 * Checks how a font's name becomes a style, how a font is picked for characters the line's own
 * font cannot write, and what the preview tells the user of that pick. The first tests need only
 * names and file lists. The tests on the fixture open a small PDF in which each font has its own
 * gap, and use its font handles on the engine thread. There a SchriftDateien says which files
 * count as installed, and a SchriftCache made from it keeps the fonts loaded in one pass.
 * FontOrdner supplies a fixed set of files where the machine's own must not decide.
 */
#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/text_pdfium.h"

#include "data/engine/lesen_testhilfe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "l10n/sprache.h"

#include <gtest/gtest.h>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// A page with a line in Helvetica (/F1), one in a TrueType font named
// ABCDEF+Arial-BoldMT that is not embedded (/F2, StemV 140: weight 700),
// one in an unknown Type 1 font with the standard encoding, which has no
// euro sign (/F3), two objects whose matrices scale their size, and a
// line in a font whose encoding, as TeX's, has no space (/F4).
QByteArray schriftenPdf() {
    // The order of these lines is a contract: the tests name objects by index, so 0 is Helvetica,
    // 1 Arial-BoldMT, 2 Foo-Bold, 3 and 4 the scaled Helvetica lines and 5 the font without a
    // space. A new line belongs at the end, or the indices in the tests move.
    const QByteArray inhalt = "BT /F1 12 Tf 72 700 Td (Hallo Welt) Tj ET\n"
                              "BT /F2 12 Tf 72 650 Td (Preis) Tj ET\n"
                              "BT /F3 12 Tf 72 600 Td (Foo) Tj ET\n"
                              "BT /F1 1 Tf 12 0 0 12 72 550 Tm (Skaliert) Tj ET\n"
                              "BT /F1 9 Tf 2 0 0 0 72 500 Tm (Flach) Tj ET\n"
                              "BT /F4 10 Tf 72 450 Td (Ohne) Tj ET\n";
    // The place in this list is the object number the references use: the content stream is fourth
    // and so "4 0 R", /F4 is ninth and so "9 0 R". Inserting an object means renumbering the
    // references after it. The /Widths of /F4 need one entry per code from 32 to 122, which is 91:
    // the 0 for code 32 and 90 times 500.
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 8 0 R /F4 9 0 R >> >> >>",
        "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial-BoldMT /Encoding /WinAnsiEncoding"
        " /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+Arial-BoldMT /Flags 32 /FontBBox [-628 -376 2000 1056]"
        " /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 140 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Foo-Bold >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /CMR10 /Encoding << /Differences [32 /suppress] >>"
        " /FirstChar 32 /LastChar 122 /Widths [0" + QByteArray(" 500").repeated(90) + "] >>",
    });
}

// Copies of installed font files under the names given, in a folder of
// their own; a name without a source gets bytes that are no font.
class FontOrdner {
public:
    // Each name can be used once per folder, since QFile::copy does not overwrite. A failed ASSERT
    // leaves only this helper: the failure is recorded, but the calling test runs on.
    void kopie(const QString& quelle, const QString& name) {
        const auto pfad = SchriftDateien::system().finden(quelle);
        ASSERT_TRUE(pfad) << quelle.toStdString() << " ist nicht installiert";
        ASSERT_TRUE(QFile::copy(*pfad, datei(name)));
    }
    // An existing file of that name is emptied first. Folders in the name must already be there,
    // as QFile creates none; the bytes are on disk once `f` closes at the end of the call.
    void kaputt(const QString& name) {
        QFile f(datei(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keine Schrift");
    }
    QString datei(const QString& name) const { return _ordner.filePath(name); }
    // Made from the folder at each call, so call it after the files are in place.
    SchriftDateien dateien() const { return SchriftDateien::ausOrdnern({_ordner.path()}); }

private:
    // Deletes the folder with its files on destruction, so the FontOrdner has to live as long as a
    // list taken from it is in use.
    QTemporaryDir _ordner;
};

// What a test may know of a chosen font after the engine thread is done: no handle, because the
// cache that holds loaded fonts ends together with the lambda that asked.
struct Wahl {
    QString name;
    bool deckt = false;  // the chosen font covers what it sets of the text
    // Filled by passend() only; gewaehlt() leaves it empty.
    QList<char32_t> fehlend;
};

}  // namespace

// Pins what is read from a font name, and where the descriptor's flags step in: without a hint in
// the name, 0x40 makes Frutiger italic, 0x01 makes Fira "mono" and 0x02 makes Univers "serif".
TEST(SchriftStil, AusSchriftnamen) {
    struct Fall {
        QString name;
        int flags, gewicht;
        QString ohnePraefix;
        bool fett, kursiv;
        QString familie, art, standard;
    };
    // The name goes before the flag: OpenSans stays "sans" although 0x02 is set, and its weight of
    // 500 does not count as bold. The last row shows the steps on one name: "AB+CD+Ümlaut9-Heavy"
    // loses what stands up to the first plus, "-Heavy" makes it bold, and the family keeps only
    // the plain letters in lower case, which gives "cdmlaut".
    const QList<Fall> faelle = {
        {"ABCDEF+Arial-BoldMT", 0, 700, "Arial-BoldMT", true, false, "arial", "sans", "Helvetica-Bold"},
        {"CourierNewPSMT", 0, 0, "CourierNewPSMT", false, false, "couriernew", "mono", "Courier"},
        {"TimesNewRomanPS-ItalicMT", 0, 0, "TimesNewRomanPS-ItalicMT", false, true, "timesnewroman", "serif",
         "Times-Italic"},
        {"Times New Roman,Bold", 0, 0, "Times New Roman,Bold", true, false, "timesnewroman", "serif", "Times-Bold"},
        {"Frutiger", 0x40, 0, "Frutiger", false, true, "frutiger", "sans", "Helvetica-Oblique"},
        {"MicrosoftSansSerif", 0, 0, "MicrosoftSansSerif", false, false, "microsoftsansserif", "serif", "Times-Roman"},
        {"", 0, 0, "", false, false, "", "sans", "Helvetica"},
        {"Fira-SemiBoldOblique", 0x01, 0, "Fira-SemiBoldOblique", true, true, "fira", "mono", "Courier-BoldOblique"},
        {"Univers", 0x02, 0, "Univers", false, false, "univers", "serif", "Times-Roman"},
        {"OpenSans-Regular", 0x02, 500, "OpenSans-Regular", false, false, "opensans", "sans", "Helvetica"},
        {"Garamond-Demi", 0, 0, "Garamond-Demi", true, false, "garamond", "serif", "Times-Bold"},
        {"AB+CD+Ümlaut9-Heavy", 0, 0, "CD+Ümlaut9-Heavy", true, false, "cdmlaut", "sans", "Helvetica-Bold"},
    };
    for (const Fall& f : faelle) {
        const SchriftStil s(f.name, f.flags, f.gewicht);
        const std::string n = f.name.toStdString();
        EXPECT_EQ(s.name(), f.ohnePraefix) << n;
        EXPECT_EQ(s.fett(), f.fett) << n;
        EXPECT_EQ(s.kursiv(), f.kursiv) << n;
        EXPECT_EQ(s.familie(), f.familie) << n;
        EXPECT_EQ(s.art(), f.art) << n;
        EXPECT_EQ(s.standardschrift(), f.standard) << n;
    }
}

// All files here hold bytes that are no font, so a match can come from the file name alone;
// whether the engine accepts the file is decided later, when it is loaded.
TEST(SchriftStil, InstallierteDatei) {
    FontOrdner o;
    // Has to come before the loop, because kaputt() cannot write into a folder that does not
    // exist. The DejaVu case then shows that subfolders are searched too.
    QDir(o.datei({})).mkpath(QStringLiteral("unter/ordner"));
    for (const char* name : {"LiberationSans-Bold.ttf", "LiberationSerif-Regular.ttf", "TIMES.TTF", "tahoma.ttf",
                             "gara.ttf", "foo.ttf", "unter/ordner/DejaVuSans-Oblique.ttf", "Carlito-Italic.ttf"})
        o.kaputt(QString::fromLatin1(name));
    const SchriftDateien d = o.dateien();
    struct Fall {
        SchriftStil stil;
        QString datei;  // empty: none
    };
    // Arial-BoldMT gets the bold Liberation file, but plain Arial gets nothing, as the regular one
    // is not in the folder: a bold file does not stand in for a regular style. Tahoma-Italic and
    // Garamond-BoldItalic do settle for the single file of their family.
    const QList<Fall> faelle = {
        {SchriftStil("ABCDEF+Arial-BoldMT", 0, 700), "LiberationSans-Bold.ttf"},
        // The font's own file goes before the stand-in, whatever its case.
        {SchriftStil("TimesNewRomanPSMT"), "TIMES.TTF"},
        {SchriftStil("Tahoma-Italic"), "tahoma.ttf"},
        {SchriftStil("Garamond-BoldItalic"), "gara.ttf"},
        {SchriftStil("DejaVuSans-Oblique"), "unter/ordner/DejaVuSans-Oblique.ttf"},
        {SchriftStil("Calibri-Italic"), "Carlito-Italic.ttf"},
        {SchriftStil("Foo"), "foo.ttf"},
        // A bold style of a family outside the table finds nothing.
        {SchriftStil("Foo-Bold"), ""},
        {SchriftStil("Arial"), ""},
        {SchriftStil(""), ""},
    };
    for (const Fall& f : faelle) {
        const auto pfad = f.stil.systemschrift(d);
        // The empty expectation is handled apart, because datei() of an empty name would give the
        // folder itself and not an empty path.
        EXPECT_EQ(pfad.value_or(QString()), f.datei.isEmpty() ? QString() : o.datei(f.datei))
            << f.stil.name().toStdString();
    }
}

// Runs against the fonts of the machine, so Liberation Sans Bold must be installed. Only the end
// of the path is compared, as its folder differs between systems.
TEST(SchriftStil, FontconfigOrdnerUndLiberation) {
    EXPECT_TRUE(SchriftStil::_schriftOrdner().contains(QStringLiteral("/usr/share/fonts")));
    const auto pfad = SchriftStil("ABCDEF+Arial-BoldMT", 0, 700).systemschrift();
    ASSERT_TRUE(pfad);
    EXPECT_TRUE(pfad->endsWith(QStringLiteral("/LiberationSans-Bold.ttf"))) << pfad->toStdString();
}

// The key picks the family and the old style gives the ending: "couriernew" with X-BoldItalic
// becomes "CourierNew-BoldItalic". The keys "eigene" and "unbekannt" keep the family of the old
// font, with "-Regular" dropped and a comma style written with a hyphen.
TEST(SchriftStil, ZielSchriftName) {
    const QList<std::tuple<QString, SchriftStil, QString>> faelle = {
        {"arial", SchriftStil("Calibri-Bold"), "Arial-Bold"},
        {"timesnewroman", SchriftStil("Calibri"), "TimesNewRoman"},
        {"couriernew", SchriftStil("X-BoldItalic"), "CourierNew-BoldItalic"},
        {"helvetica", SchriftStil("Times-Italic"), "Helvetica-Italic"},
        {"eigene", SchriftStil("Verdana,Bold"), "Verdana-Bold"},
        {"unbekannt", SchriftStil("Georgia-Regular"), "Georgia"},
    };
    for (const auto& [schluessel, stil, erwartet] : faelle)
        EXPECT_EQ(as::zielSchriftName(schluessel, stil), erwartet) << schluessel.toStdString();
}

namespace {

// gtest builds the fixture anew for each TEST_F, so no test sees a document that another one has
// changed.
class Schriften : public ::testing::Test {
protected:
    test::OffenesDokument dok{schriftenPdf()};

    // Runs `f(dokument, seite, the fonts of the page's objects)` on the engine thread.
    template <typename F>
    auto mitSeite(F f) {
        // Only the handle crosses to the engine thread; the document itself is looked up there.
        const qint64 h = dok.handle();
        return test::imEngine([h, f]() {
            FPDF_DOCUMENT d = EngineArbeiter::dokument(h);
            EngineSeite seite(d, 0);
            const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
            QList<FPDF_FONT> schriften;
            // One entry per page object, in page order, so an index into `schriften` is also the
            // object's index. That holds because the page consists of text objects only.
            for (int i = 0; i < pd.FPDFPage_CountObjects(seite.get()); ++i)
                schriften << pd.FPDFTextObj_GetFont(pd.FPDFPage_GetObject(seite.get(), i));
            // The page closes when this lambda returns, so what `f` gives back must not need the
            // page or its fonts any more.
            return f(d, seite.get(), schriften);
        });
    }

    // _passendeSchrift for the font of object `objekt` with the installed files `dateien`.
    std::optional<Wahl> passend(int objekt, const QString& text, const SchriftDateien& dateien) {
        // Captures by value, so the text and the file list are copies of their own on the engine
        // thread.
        return mitSeite([=](FPDF_DOCUMENT d, FPDF_PAGE, const QList<FPDF_FONT>& s) -> std::optional<Wahl> {
            EngineArena arena;
            // A new cache per call makes each call a pass of its own, with no fonts or missing
            // characters left from an earlier one.
            SchriftCache cache(dateien);
            const auto w = as::_passendeSchrift(d, s[objekt], text, cache, arena);
            if (!w)
                return std::nullopt;
            // What the pass was told to leave out is what the font lacks.
            EXPECT_EQ(cache.fehlendNehmen(), w->fehlend);
            // The glyphs are checked here, while the cache still holds the font. The missing
            // characters are taken out first: "Foo " with Linear B and Ğ is checked without the
            // Linear B character, as no font could pass with it.
            return Wahl{w->name, as::_glyphenVorhanden(w->schrift, text_aenderung::ohneZeichen(text, w->fehlend)),
                        w->fehlend};
        });
    }

    // For a font the user picked. `a` is captured by reference, which works because imEngine hands
    // back the result itself, so the lambda has ended before `a` goes.
    std::optional<Wahl> gewaehlt(const SchriftStil& stil, const TextAenderung& a, const SchriftDateien& dateien) {
        return mitSeite([=, &a](FPDF_DOCUMENT d, FPDF_PAGE, const QList<FPDF_FONT>&) -> std::optional<Wahl> {
            EngineArena arena;
            SchriftCache cache(dateien);
            const auto w = as::_gewaehlteSchrift(d, stil, a, a.neu, cache, arena);
            if (!w)
                return std::nullopt;
            // The whole new text is checked, unlike in passend(): a picked font has to write all
            // of it, and no characters are reported as missing.
            return Wahl{w->name, as::_glyphenVorhanden(w->schrift, a.neu)};
        });
    }
};

}  // namespace

TEST_F(Schriften, NameGewichtUndGlyphen) {
    const auto [name, stil, helvetica, arial] =
        mitSeite([](FPDF_DOCUMENT, FPDF_PAGE, const QList<FPDF_FONT>& s) {
            QList<bool> h, a;
            // Blanks and the empty text count as present, so they never cause a change of font. Ğ
            // is missing in both fonts, and so is a line break, even between letters that are
            // there.
            for (const QString& t : {QStringLiteral("Hallo Welt"), QStringLiteral("   "), QString(),
                                     QStringLiteral("Ğ"), QStringLiteral("a\nb")}) {
                h << as::_glyphenVorhanden(s[0], t);
                a << as::_glyphenVorhanden(s[1], t);
            }
            // _schriftName keeps the subset prefix, which SchriftStil removes later. The style
            // carries the 32 from /Flags of the descriptor, not only what the name says.
            return std::make_tuple(as::_schriftName(s[1]), as::_schriftStil(s[1]), h, a);
        });
    EXPECT_EQ(name, QStringLiteral("ABCDEF+Arial-BoldMT"));
    EXPECT_EQ(stil, SchriftStil("ABCDEF+Arial-BoldMT", 32, 700));
    EXPECT_TRUE(stil.fett());
    EXPECT_EQ(stil.art(), QStringLiteral("sans"));
    EXPECT_EQ(helvetica, (QList<bool>{true, true, true, false, false}));
    EXPECT_EQ(arial, (QList<bool>{true, true, true, false, false}));
}

TEST_F(Schriften, SichtbareGroesse) {
    // Object 0 has size 12 and no scaling, object 3 has size 1 scaled by 12, and object 4 has size
    // 9 with a horizontal factor of 2. That factor does not count: the result stays 9, not 18.
    const auto groessen = mitSeite([](FPDF_DOCUMENT, FPDF_PAGE seite, const QList<FPDF_FONT>&) {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        return QList<double>{as::_sichtbareGroesse(pd.FPDFPage_GetObject(seite, 0)),
                             as::_sichtbareGroesse(pd.FPDFPage_GetObject(seite, 3)),
                             as::_sichtbareGroesse(pd.FPDFPage_GetObject(seite, 4))};
    });
    // Size 1 with the matrix (12 0 0 12): 12; c = d = 0 keeps the size.
    EXPECT_EQ(groessen, (QList<double>{12, 12, 9}));
}

TEST_F(Schriften, PassendeSchrift) {
    const SchriftDateien system = SchriftDateien::system();
    struct Fall {
        const char* name;
        int objekt;
        QString text;
        SchriftDateien dateien;
        std::optional<QString> erwartet;
        QList<char32_t> fehlend = {};
    };
    // Lies outside the 16-bit range, so it takes two QChars in the string but is one char32_t in
    // the list of missing characters. It stands twice in the text below and is still reported
    // once.
    const QString linearB = QString::fromUcs4(U"\U00010000");
    // The rows follow the order of choice: the line's own font if it covers the text, then an
    // installed file, then the standard font as long as WinAnsi has the characters. "5 €" in
    // Foo-Bold thus ends at Helvetica-Bold, because no file of that family is found and WinAnsi
    // has the euro sign. With no files and Ğ nothing is left, and the result is empty.
    const QList<Fall> faelle = {
        {"eigene Schrift deckt", 0, "Hallo Leute", system, "Helvetica"},
        {"Ğ: installierte Arial-Datei", 0, QStringLiteral("Ğüneş"), system, "LiberationSans-Regular.ttf (System)"},
        {"Ğ: Datei der eigenen Familie", 1, QStringLiteral("Ğ"), system, "LiberationSans-Bold.ttf (System)"},
        {"€ fehlt, WinAnsi: Standardschrift", 2, QStringLiteral("5 €"), system, "Helvetica-Bold"},
        {"nichts installiert, kein WinAnsi", 0, QStringLiteral("Ğ"), SchriftDateien(), std::nullopt},
        // No font has it: the first candidate that loads sets the rest, and
        // the character is named, never drawn as an empty box.
        {"Zeichen in keiner Schrift", 2, "Foo " + linearB + QStringLiteral("Ğ") + linearB, system,
         "LiberationSans-Regular.ttf (System)", {0x10000}},
    };
    for (const Fall& f : faelle) {
        const auto w = passend(f.objekt, f.text, f.dateien);
        EXPECT_EQ(w ? std::optional(w->name) : std::nullopt, f.erwartet) << f.name;
        EXPECT_TRUE(!w || w->deckt) << f.name;
        EXPECT_EQ(w ? w->fehlend : QList<char32_t>(), f.fehlend) << f.name;
    }
}

TEST_F(Schriften, UnlesbareOderAbgelehnteDateiNimmtNaechstenErsatz) {
    // The bold file is listed but cannot be read (gone since the folders
    // were listed) or is refused by the engine: the Arial regular file
    // takes its place, and the pass goes on.
    for (bool weg : {true, false}) {
        // A new folder per round, so the second one starts again with both files in place.
        FontOrdner o;
        o.kopie(QStringLiteral("LiberationSans-Regular.ttf"), QStringLiteral("LiberationSans-Regular.ttf"));
        o.kaputt(QStringLiteral("LiberationSans-Bold.ttf"));
        // The list has to be taken before the file is removed. Taken afterwards it would not name
        // the bold file at all, and the failing read would not be tested.
        const SchriftDateien dateien = o.dateien();
        if (weg) {
            ASSERT_TRUE(QFile::remove(o.datei(QStringLiteral("LiberationSans-Bold.ttf"))));
        }
        // Object 1 is Arial-BoldMT, whose first candidate is the bold file; Ğ forces the search,
        // since the font itself lacks it.
        const auto w = passend(1, QStringLiteral("Ğ"), dateien);
        ASSERT_TRUE(w) << weg;
        EXPECT_EQ(w->name, QStringLiteral("LiberationSans-Regular.ttf (System)")) << weg;
    }
}

// Both texts need the euro sign that Foo-Bold lacks, so both end at Helvetica-Bold, and the second
// call must return the very handle of the first.
TEST_F(Schriften, JedeSchriftHoechstensEinmalJeDurchgang) {
    const auto [erste, zweite, ladungen] = mitSeite([](FPDF_DOCUMENT d, FPDF_PAGE, const QList<FPDF_FONT>& s) {
        EngineArena arena;
        SchriftCache cache;
        const auto a = as::_passendeSchrift(d, s[2], QStringLiteral("€"), cache, arena);
        const auto b = as::_passendeSchrift(d, s[2], QStringLiteral("5 €"), cache, arena);
        int n = 0;
        // The cache is keyed by the font's name. The loader would run only if nothing were stored
        // under it, so `n` staying 0 shows that the entry is there.
        cache.holen(QStringLiteral("Helvetica-Bold"), [&] { ++n; return EngineSchrift(); });
        // The cache ends here and the handles with it; outside they are compared, not used.
        return std::make_tuple(a->schrift, b->schrift, n);
    });
    EXPECT_NE(erste, nullptr);
    EXPECT_EQ(erste, zweite);
    EXPECT_EQ(ladungen, 0);
}

TEST_F(Schriften, GewaehlteSchrift) {
    FontOrdner o;
    o.kopie(QStringLiteral("LiberationSerif-Bold.ttf"), QStringLiteral("LiberationSerif-Bold.ttf"));
    o.kopie(QStringLiteral("DejaVuSans-Bold.ttf"), QStringLiteral("DejaVuSans-Bold.ttf"));
    // Stands in for Carlito, which this machine need not have.
    o.kopie(QStringLiteral("LiberationSans-Regular.ttf"), QStringLiteral("Carlito-Regular.ttf"));
    const SchriftDateien d = o.dateien();
    // Runs one choice against the three files of the folder. An expected nullopt means that no
    // font is offered at all.
    const auto pruefen = [&](const char* name, const SchriftStil& stil, const TextAenderung& a,
                             const std::optional<QString>& erwartet) {
        const auto w = gewaehlt(stil, a, d);
        EXPECT_EQ(w ? std::optional(w->name) : std::nullopt, erwartet) << name;
        EXPECT_TRUE(!w || w->deckt) << name;
    };
    pruefen("Times New Roman fett statt Calibri", SchriftStil("Calibri"),
            {.schrift = QStringLiteral("timesnewroman"), .fett = true, .neu = QStringLiteral("Text")},
            "LiberationSerif-Bold.ttf (System)");
    pruefen("Calibri wird Carlito", SchriftStil("Arial"),
            {.schrift = QStringLiteral("calibri"), .neu = QStringLiteral("Ğ")}, "Carlito-Regular.ttf (System)");
    // With no font named in the change the line keeps its own family and only the bold is added.
    pruefen("eigene Familie fett", SchriftStil("DejaVuSans"), {.fett = true, .neu = QStringLiteral("Ğ")},
            "DejaVuSans-Bold.ttf (System)");
    pruefen("Helvetica kursiv ist nie eine Datei", SchriftStil("Times-Roman"),
            {.schrift = QStringLiteral("helvetica"), .kursiv = true, .neu = QStringLiteral("Text")},
            "Helvetica-Oblique");
    // A picked font is not swapped for another one when it cannot write the text, whereas
    // _passendeSchrift would go on to an installed file.
    pruefen("Helvetica ohne WinAnsi: keine", SchriftStil("Times-Roman"),
            {.schrift = QStringLiteral("helvetica"), .neu = QStringLiteral("Ğ")}, std::nullopt);
    // The Liberation Sans copy does not count here, because it lies in the folder under Carlito's
    // name only. "Text" is within WinAnsi, so the standard font can take over.
    pruefen("Arial nicht installiert: Standardschrift", SchriftStil("Times-Roman"),
            {.schrift = QStringLiteral("arial"), .neu = QStringLiteral("Text")}, "Helvetica");
}

TEST_F(Schriften, VorschauDerSchrift) {
    // The language is a setting of the whole process, and the messages compared below are the
    // German ones until it is changed further down.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    const QList<TextZeile> zeilen = test::warte(as::textZeilenLesen(dok.handle(), 1));
    ASSERT_GE(zeilen.size(), 2);
    ASSERT_EQ(zeilen[0].text, QStringLiteral("Hallo Welt"));
    ASSERT_EQ(zeilen[1].text, QStringLiteral("Preis"));
    // Asks for the preview only and leaves the page as it is, so the same line can be asked about
    // again and again with its old text.
    const auto vorschau = [&](int nummer, const TextZeile& z, const QString& alt, const QString& neu) {
        auto a = std::make_shared<const TextAenderung>(TextAenderung{.rechteck = z.rechteck, .alt = alt, .neu = neu});
        const SchriftVorschau v = test::warte(as::schriftFuerAenderung(dok.handle(), nummer, a));
        // Exactly one of the two is filled: a font, or the reason why there is none.
        EXPECT_EQ(v.schrift.isEmpty(), !v.fehler.isEmpty());
        return v.schrift;
    };
    EXPECT_EQ(vorschau(1, zeilen[0], "Hallo Welt", "Hallo Leute"), QStringLiteral("Helvetica"));
    // New texts no wider than the old, which the pass would refuse squeezed.
    EXPECT_EQ(vorschau(1, zeilen[1], "Preis", QStringLiteral("Preğ")),
              QStringLiteral("Arial-BoldMT fehlen Zeichen, Ersatz: LiberationSans-Bold.ttf aus dem System"));
    // Helvetica cannot write Ğ: the preview names the free font of its
    // metrics that the pass then embeds, not Helvetica again.
    EXPECT_EQ(vorschau(1, zeilen[0], "Hallo Welt", QStringLiteral("Ğ")),
              QStringLiteral("Helvetica fehlen Zeichen, Ersatz: LiberationSans-Regular.ttf aus dem System"));
    // A font without an installed file and a text outside WinAnsi: the
    // pass sets it in the Arial file, and the preview says so (not the
    // standard font, which cannot write it).
    ASSERT_GE(zeilen.size(), 3);
    EXPECT_EQ(vorschau(1, zeilen[2], "Foo", QStringLiteral("Foğ")),
              QStringLiteral("Foo-Bold fehlen Zeichen, Ersatz: LiberationSans-Regular.ttf aus dem System"));
    // The old text has to match what stands on the page; one "!" too many and no font is named.
    // The next call asks for a page 9 in a document of one page, with the same result.
    EXPECT_EQ(vorschau(1, zeilen[0], "Hallo Welt!", "x"), QString());
    EXPECT_EQ(vorschau(9, zeilen[0], "Hallo Welt", "x"), QString());
    // In the language of the screen that asks.
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    EXPECT_EQ(vorschau(1, zeilen[0], "Hallo Welt", QStringLiteral("Ğ")),
              QStringLiteral("Helvetica lacks characters, replacement: LiberationSans-Regular.ttf from the system"));
    Sprache::setzeGewaehlt(std::nullopt);
}

// Code 32 of the font of object 5 is a glyph named "suppress", so letters alone can be set in it
// but not several words.
TEST_F(Schriften, SchriftOhneLeerzeichenSchreibtKeineSaetze) {
    const auto [traegt, wahl] = mitSeite([](FPDF_DOCUMENT d, FPDF_PAGE, const QList<FPDF_FONT>& s) {
        // Index 5 needs six objects. With fewer, the empty list makes the comparison below fail
        // instead of reading past the end.
        if (s.size() < 6)
            return std::make_pair(QList<bool>{}, false);
        EngineArena arena;
        SchriftCache cache(SchriftDateien::system());
        const auto w = as::_passendeSchrift(d, s[5], QStringLiteral("Neue Worte"), cache, arena);
        // The answer depends on font and text together: Helvetica carries "a b", the font without
        // a space does not, and the same font is fine for "ab", which needs none.
        return std::make_pair(QList<bool>{as::_leerzeichenTraegt(d, s[0], QStringLiteral("a b"), arena),
                                          as::_leerzeichenTraegt(d, s[5], QStringLiteral("a b"), arena),
                                          as::_leerzeichenTraegt(d, s[5], QStringLiteral("ab"), arena)},
                              w ? w->schrift != s[5] : false);
    });
    EXPECT_EQ(traegt, (QList<bool>{true, false, true}));
    EXPECT_TRUE(wahl) << "words in a font without a space would run together: another font is chosen";
}
