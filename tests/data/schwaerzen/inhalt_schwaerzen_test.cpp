// Redaction through the own content filter: one redaction area changes the
// page only under the area: pdftotext reads every word beside
// it as before, pdftoppm draws every pixel beside it as before, and the
// secret is in no stream.

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/schwaerzen/schwaerzen_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/schwaerzen/bild_proben.h"
#include "data/schwaerzen/inhalt_schwaerzen.h"
#include "data/seitentext/text_aenderung.h"
#include "data/seitentext/text_objekt_pdfium.h"
#include "data/seitentext/text_pdfium.h"
#include "data/schwaerzen/standard_schriften.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "kern/fehler.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_bindungen.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

QByteArray strom(const QByteArray& dict, const QByteArray& daten) {
    return "<< " + dict + " /Length " + QByteArray::number(daten.size()) + " >>\nstream\n" + daten + "\nendstream";
}

// One page of 400 × 400 points per content; objects 1 catalog, 2 tree,
// 3 Helvetica, 4 Courier, 5 a Type 3 font, 6 its glyph, then page and
// content of each page; the extra objects follow from 7 + 2 · pages on.
QByteArray dokument(const QList<std::pair<QByteArray, QByteArray>>& seiten, const QList<QByteArray>& extra = {}) {
    const QByteArray typ3 =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /g 6 0 R >> /Encoding << /Type /Encoding /Differences [32 /space 65 /A /B /C /D /E /F /G /H /I "
        "/J /K /L /M /N /O /P /Q /R /S /T /U /V /W /X /Y /Z 97 /a /b /c /d /e /f /g /h /i /j /k /l /m /n /o /p /q /r "
        "/s /t /u /v /w /x /y /z] >> /FirstChar 32 /LastChar 122 /Widths [" +
        QByteArray("300 ").repeated(1) + QByteArray("0 ").repeated(32) + QByteArray("620 ").repeated(26) +
        QByteArray("0 ").repeated(6) + QByteArray("560 ").repeated(26) + "] >>";
    QByteArray glyphen = "<< /g 6 0 R >>";
    QByteArray procs = "<<";
    for (char c = 'A'; c <= 'Z'; ++c)
        procs += " /" + QByteArray(1, c) + " 6 0 R";
    for (char c = 'a'; c <= 'z'; ++c)
        procs += " /" + QByteArray(1, c) + " 6 0 R";
    procs += " >>";
    QByteArray t3 = typ3;
    t3.replace(glyphen, procs);
    QList<QByteArray> objekte{"<< /Type /Catalog /Pages 2 0 R >>", {},
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>", t3,
                              strom("", "500 0 40 0 460 600 d1 40 0 420 600 re f")};
    QByteArray kinder;
    for (qsizetype i = 0; i < seiten.size(); ++i) {
        kinder += QByteArray::number(7 + 2 * i) + " 0 R ";
        objekte << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /F1 3 0 R /C 4 0 R "
                   "/T3 5 0 R >> " +
                       seiten[i].second + " >> /Contents " + QByteArray::number(8 + 2 * i) + " 0 R >>";
        objekte << strom("", seiten[i].first);
    }
    objekte[1] = "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(seiten.size()) + " >>";
    return test::pdfAusObjekten(objekte << extra);
}

// An RGB picture of w × h pixels in stripes of colour.
QByteArray streifen(int w, int h) {
    QByteArray d;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d += QByteArray(1, char((x * 37) & 0xFF)) + char((y * 53) & 0xFF) + char(((x + y) * 29) & 0xFF);
    return d;
}

// A JPEG of w × h pixels with soft colour gradients.
QByteArray jpeg(int w, int h) {
    QImage bild(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bild.setPixelColor(x, y, QColor(x * 4 % 256, y * 8 % 256, (x + y) * 3 % 256));
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "JPEG", 80);
    return daten;
}

AnmerkungPtr marke(const PdfRechteck& r) {
    return Anmerkung::neu({.art = AnmerkungsArt::schwaerzung,
                           .punkte = {{r.links, r.oben}, {r.rechts, r.unten}},
                           .farbe = 0xFF000000,
                           .breite = 2});
}

// The areas marked on the pages (index → areas), applied and saved.
std::pair<SchwaerzErgebnis, QByteArray> schwaerzen(const QByteArray& pdf, const QMap<int, QList<PdfRechteck>>& flaechen) {
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "inhalt.pdf"));
    for (auto it = flaechen.cbegin(); it != flaechen.cend(); ++it)
        for (const PdfRechteck& r : it.value())
            anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, it.key(), marke(r));
    const SchwaerzErgebnis e = test::warteAuf(schwaerzen_bearbeitung::schwaerzenAnwenden(*m, false, "schwarz"));
    const QByteArray neu = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
    test::warteAuf(m->dispose());
    return {e, neu};
}

// The page drawn by pdftoppm, at 150 dpi unless told.
QImage gezeichnet(const QByteArray& pdf, int seite, int dpi = 150) {
    const QString n = QString::number(seite + 1);
    return QImage::fromData(test::programmAusgabe("pdftoppm", {"-r", QString::number(dpi), "-f", n, "-l", n, "-png"}, pdf))
        .convertToFormat(QImage::Format_RGB32);
}

// The page as the engine draws it in the window, at `dpi`.
QImage vonDerEngine(const QByteArray& pdf, int seite, int dpi) {
    return test::imEngine([pdf, seite, dpi] {
        EngineDokument d = EngineDokument::ausBytes(pdf);
        EngineSeite s(d.get(), seite);
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        const double f = dpi / 72.0;
        return engine_objekte::seiteRendern(s.get(), int(std::lround(pd.FPDF_GetPageWidthF(s.get()) * f)),
                                            int(std::lround(pd.FPDF_GetPageHeightF(s.get()) * f)), 0xFFFFFFFF, 0)
            .convertToFormat(QImage::Format_RGB32);
    });
}

// Pixels that differ beside the areas, each grown by one pixel, in a
// channel by more than `toleranz`; -1 when the pictures do not compare.
int andersDaneben(const QImage& a, const QImage& b, const QList<PdfRechteck>& flaechen, double hoehe, int dpi = 150,
                  int toleranz = 0) {
    if (a.isNull() || a.size() != b.size())
        return -1;
    const double s = dpi / 72.0;
    int anders = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool darunter = std::any_of(flaechen.begin(), flaechen.end(), [&](const PdfRechteck& r) {
                return x >= std::floor(r.links * s) - 1 && x <= std::ceil(r.rechts * s) &&
                       y >= std::floor((hoehe - r.oben) * s) - 1 && y <= std::ceil((hoehe - r.unten) * s);
            });
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int abstand = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                          std::abs(qBlue(p) - qBlue(q))});
            if (!darunter && abstand > toleranz) {
                ++anders;
                if (qEnvironmentVariableIsSet("VELMOR_PIXEL"))
                    qInfo("%d %d %08x %08x", x, y, a.pixel(x, y), b.pixel(x, y));
            }
        }
    return anders;
}

// The words pdftotext reads beside the areas, with their boxes.
QStringList woerterDaneben(const QByteArray& pdf, int seite, const QList<PdfRechteck>& flaechen, double hoehe) {
    QStringList aus;
    for (const test::BoxWort& w : test::seitenWoerter(pdf, seite + 1)) {
        const PdfRechteck r{w.x0, hoehe - w.y1, w.x1, hoehe - w.y0};
        if (std::any_of(flaechen.begin(), flaechen.end(), [&](const PdfRechteck& f) { return f.schneidet(r); }))
            continue;
        aus << QStringLiteral("%1 %2 %3").arg(w.text).arg(w.x0, 0, 'f', 1).arg(w.y0, 0, 'f', 1);
    }
    // pdftotext may read a line split at the area in another order.
    aus.sort();
    return aus;
}

// The box pdftotext gives the word on the page, in page space.
std::optional<PdfRechteck> wortBox(const QByteArray& pdf, int seite, const QString& wort, double hoehe) {
    for (const test::BoxWort& w : test::seitenWoerter(pdf, seite + 1))
        if (w.text == wort)
            return PdfRechteck{w.x0, hoehe - w.y1, w.x1, hoehe - w.y0};
    return std::nullopt;
}

}  // namespace

TEST(InhaltsSchwaerzen, StandardSchriftenHabenIhreBreiten) {
    const auto helvetica = standard_schriften::breiten("Helvetica", "/WinAnsiEncoding", {});
    ASSERT_TRUE(helvetica);
    EXPECT_EQ((*helvetica)['H'], 722);
    EXPECT_EQ((*helvetica)[' '], 278);
    EXPECT_EQ((*helvetica)[0xE4], 556);  // adieresis
    const auto times = standard_schriften::breiten("Times-Bold", "", {{'a', "/fi"}});
    ASSERT_TRUE(times);
    EXPECT_EQ((*times)['a'], 556);
    EXPECT_EQ((*times)['W'], 1000);
    EXPECT_EQ(standard_schriften::breiten("Courier-Bold", "", {})->at('i'), 600);
    EXPECT_FALSE(standard_schriften::breiten("LMRoman10-Regular", "", {}));
}

TEST(InhaltsSchwaerzen, BildprobenNurUnterDerFlaecheSchwarz) {
    // 4 × 2 RGB pixels on 40 × 20 points at (100, 100): the area covers the
    // two left pixels of the upper row wholly, the third one half, and the
    // three below them by a sliver; the fourth column it misses.
    bild_proben::Proben p{4, 2, 8, 3, QByteArray(24, '\x7f')};
    const int n = bild_proben::schwaerzen(p, {40, 0, 0, 20, 100, 100}, {{99, 109, 125, 121}}, {0, 0, 0});
    EXPECT_EQ(n, 6);
    for (int zeile = 0; zeile < 2; ++zeile) {
        EXPECT_EQ(p.daten.mid(12 * zeile, 9), QByteArray(9, '\0'));
        EXPECT_EQ(p.daten.mid(12 * zeile + 9, 3), QByteArray(3, '\x7f'));
    }
    // One bit per sample: only the bits of the pixels met change, not those
    // the area's edge only touches.
    bild_proben::Proben m{8, 1, 1, 1, QByteArray(1, '\xff')};
    EXPECT_EQ(bild_proben::schwaerzen(m, {80, 0, 0, 10, 0, 0}, {{19, -1, 40, 11}}, {0}), 3);
    EXPECT_EQ(uchar(m.daten[0]), 0b10001111);
    EXPECT_EQ(bild_proben::_praediktor(QByteArray("\x02\x01\x02\x02\x01\x01", 6), 12, 1, 8, 2),
              QByteArray("\x01\x02\x02\x03", 4));
    EXPECT_EQ(bild_proben::_ascii85("9jqo^~>"), QByteArray("Man "));
    // The example of the file format's description: a code for a string
    // the table gets only with it (the second "---"), and the end code.
    EXPECT_EQ(bild_proben::_lzw(QByteArray::fromHex("800B6050220C0C8501"), true, 100), QByteArray("-----A---B"));
    EXPECT_THROW(bild_proben::_lzw(QByteArray::fromHex("800B6050220C0C8501"), true, 5), FormatFehler);
}

TEST(InhaltsSchwaerzen, JedeArtVonInhaltAendertSichNurUnterDerFlaeche) {
    const QByteArray zeile = "BT /F1 12 Tf 50 100 Td (Kunde GEHEIM Ort) Tj ET\n";
    const QByteArray fuss = "BT /F1 9 Tf 50 30 Td (Fusszeile bleibt stehen) Tj ET\n";
    QByteArray eingebettet;
    {
        const QByteArray d = streifen(16, 8);
        eingebettet = "q 100 0 0 40 70 85 cm BI /W 16 /H 8 /CS /RGB /BPC 8 /F /AHx ID " + d.toHex() + "> EI Q\n";
    }
    const QByteArray verlauf = "/Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 400 0] "
                               "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>";
    struct Fall {
        const char* name;
        QByteArray inhalt;
        QByteArray ressourcen = {};
        // The size of an image's pixel on the page: a pixel the area covers
        // in part turns black also where it reaches beside it.
        QSizeF pixel = QSizeF(0, 0);
    };
    const QList<Fall> faelle{
        {"eingebettetes Bild", eingebettet + zeile + fuss, {}, {6.25, 5}},
        {"Verlauf", "q 60 92 120 20 re W n /Sh1 sh Q\n" + zeile + fuss, verlauf},
        {"Type 3", "BT /T3 12 Tf 50 100 Td (Kunde GEHEIM Ort) Tj ET\n" + fuss},
        {"Abstände, Skalierung, Hebung", "BT 0.8 Tc 3 Tw 90 Tz 1.5 Ts /F1 12 Tf 50 100 Td (Kunde GEHEIM Ort) Tj "
                                         "0 -20 Td [(Weiter) -250 (unten)] TJ ET\n" + fuss},
        {"hexadezimal in Courier", "BT /C 12 Tf 50 100 Td <4B756E6465> Tj < 20 47 45 48 45 49 4D 20 4F 72 74> Tj "
                                   "ET\n" + fuss},
        {"Bild zum Teil unter der Fläche", "q 100 0 0 40 70 85 cm /Im1 Do Q\n" + zeile + fuss,
         "/XObject << /Im1 25 0 R >>", {6.25, 5}},
        {"Form auf zwei Seiten", "q 1 0 0 1 50 100 cm /Fm1 Do Q\n" + fuss, "/XObject << /Fm1 26 0 R >>"},
        {"JPEG zum Teil unter der Fläche", "q 100 0 0 40 70 85 cm /Im2 Do Q\n" + zeile + fuss,
         "/XObject << /Im2 27 0 R >>", {1.5625, 1.25}},
    };
    QList<std::pair<QByteArray, QByteArray>> seiten;
    for (const Fall& f : faelle)
        seiten.append({f.inhalt, f.ressourcen});
    // The form stands on a page without a mark as well.
    seiten.append({QByteArray("q 1 0 0 1 50 100 cm /Fm1 Do Q\n"), QByteArray("/XObject << /Fm1 26 0 R >>")});
    const QByteArray pdf = dokument(
        seiten, {strom("/Type /XObject /Subtype /Image /Width 16 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                       "/Filter /FlateDecode",
                       qCompress(streifen(16, 8)).mid(4)),
                 strom("/Type /XObject /Subtype /Form /BBox [0 0 300 50] /Resources << /Font << /F1 3 0 R >> >>",
                       "BT /F1 12 Tf 0 0 Td (Kunde GEHEIM Ort) Tj ET"),
                 strom("/Type /XObject /Subtype /Image /Width 64 /Height 32 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                       "/Filter /DCTDecode",
                       jpeg(64, 32))});
    ASSERT_EQ(test::seitenTexte(pdf).size(), faelle.size() + 1);

    QMap<int, QList<PdfRechteck>> flaechen;
    for (int i = 0; i < faelle.size(); ++i) {
        const std::optional<PdfRechteck> box = wortBox(pdf, i, "GEHEIM", 400);
        ASSERT_TRUE(box) << faelle[i].name;
        flaechen[i] = {*box};
    }
    const auto [ergebnis, neu] = schwaerzen(pdf, flaechen);
    EXPECT_EQ(ergebnis.alsBild, QList<int>{});
    const QStringList texte = test::seitenTexte(neu);
    ASSERT_EQ(texte.size(), faelle.size() + 1);
    for (int i = 0; i < faelle.size(); ++i) {
        SCOPED_TRACE(faelle[i].name);
        EXPECT_FALSE(texte[i].contains("GEHEIM")) << texte[i].toStdString();
        EXPECT_EQ(woerterDaneben(neu, i, flaechen[i], 400), woerterDaneben(pdf, i, flaechen[i], 400));
        const PdfRechteck& f = flaechen[i].first();
        const QSizeF& p = faelle[i].pixel;
        // pdftoppm smooths an enlarged image across a device pixel more.
        const double glatt = p.isEmpty() ? 0 : 0.5;
        const PdfRechteck mitPixeln{f.links - p.width() - glatt, f.unten - p.height() - glatt,
                                    f.rechts + p.width() + glatt, f.oben + p.height() + glatt};
        EXPECT_EQ(andersDaneben(gezeichnet(pdf, i), gezeichnet(neu, i), {mitPixeln}, 400), 0);
    }
    // The other page keeps its form; the redacted pages hold the secret in
    // no stream.
    EXPECT_TRUE(texte.last().contains("GEHEIM"));
    const QByteArray ohneLetzte = test::qpdfUmschreiben(neu, {"--pages", ".", "1-" + QString::number(faelle.size()), "--"});
    const QByteArray entpackt = test::allesEntpackt(ohneLetzte);
    EXPECT_FALSE(entpackt.contains("GEHEIM"));
    EXPECT_FALSE(entpackt.toLower().contains(QByteArray("GEHEIM").toHex()));
    EXPECT_FALSE(entpackt.contains("47 45 48 45 49 4D"));
}

TEST(InhaltsSchwaerzen, EchteHandbuecherAendernSichNurUnterDerFlaeche) {
    struct Fall {
        const char* pfad;
        int seite;
        QString wort;
        // An area of its own where no word is named.
        PdfRechteck bereich = {};
        // Pixels beside the area that may differ: one anti-aliased pixel of
        // the CV's coloured bar, far from the mark, shades differently once
        // the page is taken into the fresh document; its content stream
        // stands there byte for byte.
        int toleranz = 0;
        // How far the mark reaches above and below the word's box.
        double darueber = 0, darunter = 0;
    };
    const QList<Fall> faelle{
        {"/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf", 7, "Fenstern"},
        {"/usr/share/doc/texlive-doc/latex/translation-europecv-de/Beispiele/greek-utf8.pdf", 0, "pìlh,", {}, 1, 5, 3},
        // Part of the picture on the page and nothing else.
        {"/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf", 6, {}, {250, 650, 330, 700}},
    };
    const double hoehe = 841.89;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.pfad);
        const auto datei = test::ersteLesbareDatei({QString::fromLatin1(f.pfad)});
        if (!datei)
            GTEST_SKIP() << f.pfad << " is not installed";
        const QByteArray& pdf = datei->first;
        PdfRechteck bereich = f.bereich;
        if (!f.wort.isEmpty()) {
            const std::optional<PdfRechteck> box = wortBox(pdf, f.seite, f.wort, hoehe);
            ASSERT_TRUE(box);
            // A mark drawn along the word's box takes its characters and
            // none beside it: a character whose box it meets goes whole, so
            // a mark reaching into the next line would take characters
            // there. Over Greek letters it reaches higher, so that the
            // cover hides their accents, which stand above the box
            // pdftotext gives the word.
            bereich = {box->links + 0.01, box->unten - f.darunter, box->rechts - 0.01, box->oben + f.darueber};
        }
        const auto [ergebnis, neu] = schwaerzen(pdf, {{f.seite, {bereich}}});
        EXPECT_EQ(ergebnis.alsBild, QList<int>{});
        EXPECT_EQ(woerterDaneben(neu, f.seite, {bereich}, hoehe), woerterDaneben(pdf, f.seite, {bereich}, hoehe));
        EXPECT_LE(andersDaneben(gezeichnet(pdf, f.seite), gezeichnet(neu, f.seite), {bereich}, hoehe), f.toleranz);
        if (!f.wort.isEmpty()) {
            EXPECT_FALSE(wortBox(neu, f.seite, f.wort, hoehe)) << f.wort.toStdString();
        }
    }
}

TEST(InhaltsSchwaerzen, WortImHandbuchErsetztLiestSichAlsWort) {
    const auto datei = test::ersteLesbareDatei({"/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf"});
    if (!datei)
        GTEST_SKIP() << "l2kurz.pdf is not installed";
    const QByteArray& pdf = datei->first;
    // Search and replace over the page, and the line tapped and edited in
    // place.
    for (const bool antippen : {false, true}) {
        SCOPED_TRACE(antippen ? "angetippt" : "ersetzt");
        auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "l2kurz.pdf"));
        const qint64 h = m->eintraege()[7]->seite->dokument()->handle();
        const QList<TextZeile> zeilen = test::warteAuf(anmerkungen_schreiben::textZeilenLesen(h, 8));
        QList<TextAenderungPtr> aenderungen;
        int treffer = 0;
        if (antippen) {
            const auto z = std::find_if(zeilen.cbegin(), zeilen.cend(),
                                        [](const TextZeile& x) { return x.text.contains("Texteditor"); });
            ASSERT_NE(z, zeilen.cend());
            const std::optional<TextObjektInfo> info = test::warteAuf(anmerkungen_schreiben::textObjektBei(
                h, 8, {z->rechteck.links + 1, (z->rechteck.unten + z->rechteck.oben) / 2}));
            ASSERT_TRUE(info);
            QString neu = info->text;
            treffer = int(neu.count("Texteditor"));
            neu.replace("Texteditor", "Schreibprogramm");
            aenderungen << std::make_shared<const TextAenderung>(
                TextAenderung{.rechteck = info->rechteck, .alt = info->text, .neu = neu});
        } else {
            const auto r = text_aenderung::ersetzenAenderungen(zeilen, "Texteditor", "Schreibprogramm", true, true);
            aenderungen = r.aenderungen;
            treffer = r.treffer;
        }
        ASSERT_GT(treffer, 0);
        QList<PdfRechteck> zeilenRechtecke;
        for (const TextAenderungPtr& a : aenderungen) {
            anmerkungs_bearbeitung::textAendern(*m, 7, a);
            zeilenRechtecke << a->rechteck;
        }
        const QByteArray neu = test::warteAuf(dokument_speichern::speichern(*m)).pdf;
        test::warteAuf(m->dispose());
        int alt = 0, ersatz = 0, vorher = 0;
        for (const test::BoxWort& w : test::seitenWoerter(pdf, 8))
            vorher += w.text.contains("Texteditor");
        for (const test::BoxWort& w : test::seitenWoerter(neu, 8)) {
            alt += w.text.contains("Texteditor");
            ersatz += w.text.startsWith("Schreibprogramm");
        }
        EXPECT_EQ(alt, vorher - treffer);
        EXPECT_EQ(ersatz, treffer);
        // Beside the changed lines every word and every pixel stays.
        EXPECT_EQ(woerterDaneben(neu, 7, zeilenRechtecke, 841.89), woerterDaneben(pdf, 7, zeilenRechtecke, 841.89));
        EXPECT_EQ(andersDaneben(gezeichnet(pdf, 7), gezeichnet(neu, 7), zeilenRechtecke, 841.89), 0);
    }
}

TEST(InhaltsSchwaerzen, FeindlicherInhaltGibtAufStattZuHaengen) {
    // Forms that draw each other ten times over, eight deep: a billion
    // instructions if each use were read; a form that draws itself; a
    // string never closed; a text size of zero with spacing; an image
    // whose data are short.
    QList<QByteArray> formen;
    for (int i = 0; i < 8; ++i) {
        const QByteArray weiter = i < 7 ? "/X Do " : "0 0 10 10 re f ";
        formen << strom("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Resources << /XObject << /X " +
                            QByteArray::number(10 + i) + " 0 R >> >>",
                        weiter.repeated(10));
    }
    struct Fall {
        const char* name;
        QByteArray inhalt;
        bool lesbar;
    };
    const QList<Fall> faelle{
        {"Formen in Formen", "/X Do", false},
        {"Form zeichnet sich selbst", "/S Do", false},
        {"offene Zeichenkette", "BT /F1 12 Tf 50 100 Td (Kunde GEHEIM Tj ET", false},
        {"Größe null mit Abstand", "BT /F1 0 Tf 5 Tc 50 100 Td (GEHEIM) Tj ET", false},
        {"Matrix mit zu wenigen Zahlen", "q 100 0 0 40 Ts 90 cm /Im1 Do Q", false},
        {"kurze Bilddaten", "q 100 0 0 40 70 85 cm BI /W 16 /H 8 /CS /RGB /BPC 8 ID \x01\x02 EI Q", true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QList<QByteArray> objekte{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /F1 3 0 R "
                                  ">> /XObject << /X 9 0 R /S 8 0 R >> >> /Contents 5 0 R >>",
                                  strom("", f.inhalt), "null", "null",
                                  strom("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Resources << /XObject << "
                                        "/S 8 0 R >> >>",
                                        "/S Do")};
        const QByteArray pdf = test::pdfAusObjekten(objekte << formen);
        const auto e = inhalt_schwaerzen::seiteSchwaerzen(pdf, {{60, 80, 200, 130}});
        EXPECT_EQ(e.has_value(), f.lesbar);
    }
}

TEST(InhaltsSchwaerzen, StricheUnterDerFlaecheGehenAusDerDatei) {
    // Stroked paths on a page of 612 × 792 points with one area over them:
    // a line drawn wholly inside it, and lines that cross it straight, at a
    // slant, dashed, as the closed edge of a rectangle, as a V whose corner
    // lies under it, a line drawn at half size by the matrix that lies
    // inside it, a curve inside it, and a curve across it, which becomes
    // lines so fine that its parts beside the area draw as before but for
    // the renderer's smoothing of the edges: pdftoppm flattens the curve
    // itself to a device pixel, the lines stay within a twentieth of one at
    // 300 dpi (27 pixels at 100 dpi and 52 at 150 dpi differ by 89 levels
    // at most, nearly all by less than 32; a stroke missing or moved would
    // differ by 255).
    const PdfRechteck flaeche{200, 440, 300, 460};
    const QByteArray inhalt =
        "0 0 1 RG 2 w 210.125 445.375 m 260.625 455.875 l 280.5 447.25 l S\n"
        "1 0 0 RG 1.5 w 120.25 450.125 m 380.75 450.125 l S\n"
        "0 0.5 0 RG 2 w 150.5 401.5 m 250.5 501.5 l S\n"
        "[4 3] 0.5 d 0 G 1 w 130.5 443.25 m 370.5 443.25 l S [] 0 d\n"
        "0.2 0.2 0.2 RG 1 w 260.5 430.5 60 40 re S\n"
        "0.5 0 0.5 RG 235.5 400.5 m 245.75 452.25 l 255.5 400.5 l S\n"
        "0 0 1 RG 1 J 180.5 380.5 m 230.5 520.5 270.5 380.5 320.5 470.5 c S 0 J\n"
        "q 0.5 0 0 0.5 0 0 cm 3 w 0 G 440.5 890.5 m 560.5 890.5 l S Q\n"
        "220.5 445.5 m 230.25 458.75 270.75 441.25 285.5 450.5 c S\n"
        "BT /F1 12 Tf 50 700 Td (Fusszeile bleibt stehen) Tj ET\n";
    const QByteArray pdf = test::pdfAusObjekten(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
         "/Contents 5 0 R >>",
         strom("", inhalt)});
    const auto [ergebnis, neu] = schwaerzen(pdf, {{0, {flaeche}}});
    EXPECT_EQ(ergebnis.alsBild, QList<int>{});
    EXPECT_EQ(ergebnis.verblieben, 0);
    // The points under the area are in no stream and no revision, nor is
    // the curve across it.
    const QByteArray entpackt = test::allesEntpackt(neu);
    for (const QByteArray zahl : {"210.125", "260.625", "455.875", "245.75", "452.25", "440.5 890.5", "560.5 890.5",
                                  "230.25 458.75", "230.5 520.5 270.5 380.5"}) {
        EXPECT_FALSE(neu.contains(zahl)) << zahl.constData();
        EXPECT_FALSE(entpackt.contains(zahl)) << zahl.constData();
    }
    // What lies beside the area stays: the lines' ends outside it.
    EXPECT_TRUE(entpackt.contains("120.25 450.125 m 200 450.125 l"));
    EXPECT_TRUE(entpackt.contains("300 450.125 m 380.75 450.125 l"));
    for (int dpi : {100, 150})
        EXPECT_EQ(andersDaneben(gezeichnet(pdf, 0, dpi), gezeichnet(neu, 0, dpi), {flaeche}, 792, dpi, 96), 0) << dpi;
}

TEST(InhaltsSchwaerzen, TextInFormenInFormenGehtAusDerDatei) {
    // The word is drawn by a form inside a form inside a form, each turned
    // or scaled by its matrix or by the content that draws it (by factors a
    // float holds exactly, as the engine writes the pages' objects again). The middle
    // form draws the inner one twice (the second time beside the area), and
    // the outer form stands on a second page without a mark.
    const QByteArray innen = strom("/Type /XObject /Subtype /Form /BBox [0 0 300 40] /Matrix [1.25 0 0 0.75 0 0] "
                                   "/Resources << /Font << /F1 3 0 R >> >>",
                                   "BT /F1 12 Tf 5 10 Td (Kunde TIEFGEHEIM Ort) Tj ET");
    const QByteArray mitte = strom("/Type /XObject /Subtype /Form /BBox [-50 -50 500 400] /Matrix [0 1 -1 0 300 0] "
                                   "/Resources << /XObject << /I 13 0 R >> /Font << /F1 3 0 R >> >>",
                                   "q 0.875 0 0 0.875 10 20 cm /I Do Q q 1 0 0 1 0 150 cm /I Do Q "
                                   "BT /F1 10 Tf 0 0 Td (Mitte) Tj ET");
    const QByteArray aussen = strom("/Type /XObject /Subtype /Form /BBox [-400 -400 400 400] /Matrix [0 -1 1 0 0 400] "
                                    "/Resources << /XObject << /M 12 0 R >> >>",
                                    "q 0.75 0 0 0.75 20 30 cm /M Do Q");
    const QList<std::pair<QByteArray, QByteArray>> seiten{
        {"q 1 0 0 1 20 -20 cm /A Do Q\nBT /F1 9 Tf 50 30 Td (Fusszeile bleibt stehen) Tj ET\n",
         "/XObject << /A 11 0 R >>"},
        {"q 1 0 0 1 20 -20 cm /A Do Q\n", "/XObject << /A 11 0 R >>"},
    };
    const QByteArray pdf = dokument(seiten, {aussen, mitte, innen});
    // pdftotext reads the word twice on each page; the area covers the
    // first (lowest) one on page 1.
    QList<PdfRechteck> boxen;
    for (const test::BoxWort& w : test::seitenWoerter(pdf, 1))
        if (w.text == "TIEFGEHEIM")
            boxen << PdfRechteck{w.x0, 400 - w.y1, w.x1, 400 - w.y0};
    ASSERT_EQ(boxen.size(), 2);
    std::sort(boxen.begin(), boxen.end(), [](const PdfRechteck& a, const PdfRechteck& b) { return a.unten < b.unten; });
    const PdfRechteck flaeche = boxen.first().erweitert(1);
    ASSERT_FALSE(flaeche.schneidet(boxen.last()));
    const auto [ergebnis, neu] = schwaerzen(pdf, {{0, {flaeche}}});
    EXPECT_EQ(ergebnis.alsBild, QList<int>{});
    // Page 1 keeps the word once, beside the area; page 2 keeps both.
    int geblieben = 0;
    for (const test::BoxWort& w : test::seitenWoerter(neu, 1))
        geblieben += w.text == "TIEFGEHEIM";
    EXPECT_EQ(geblieben, 1);
    EXPECT_EQ(woerterDaneben(neu, 0, {flaeche}, 400), woerterDaneben(pdf, 0, {flaeche}, 400));
    EXPECT_EQ(andersDaneben(gezeichnet(pdf, 0), gezeichnet(neu, 0), {flaeche}, 400), 0);
    EXPECT_EQ(andersDaneben(gezeichnet(pdf, 1), gezeichnet(neu, 1), {}, 400), 0);
    EXPECT_EQ(test::seitenTexte(neu).last(), test::seitenTexte(pdf).last());
}

TEST(InhaltsSchwaerzen, TextAlsClipKlipptNurNochMitSeinenUebrigenGlyphen) {
    // Text in a mode that adds its glyphs to the clip, and a red bar filled
    // through that clip: the bar shows only inside the glyphs. Once the
    // glyphs under the area are gone, the bar shows inside those left, and
    // nowhere when none is left; beside the area every pixel stays.
    struct Fall {
        const char* name;
        int modus;
        QByteArray text;
        bool inForm = false;
    };
    const QList<Fall> faelle{
        {"nur Clip, alles unter der Fläche", 7, "GEHEIM"},
        {"nur Clip, ein Wort daneben", 7, "Kunde GEHEIM"},
        {"Füllung und Clip", 4, "GEHEIM"},
        {"Strich und Clip", 5, "GEHEIM"},
        {"Füllung, Strich und Clip", 6, "GEHEIM"},
        {"nur Clip in einer Form", 7, "GEHEIM", true},
    };
    const auto inhalt = [](const Fall& f, int modus) {
        return "1 j 0.5 w BT /F1 30 Tf " + QByteArray::number(modus) + " Tr 0 0 1 RG 50 100 Td (" + f.text +
               ") Tj ET 1 0 0 rg 20 90 340 40 re f";
    };
    const auto bauen = [&](bool sichtbar) {
        QList<std::pair<QByteArray, QByteArray>> seiten;
        QList<QByteArray> formen;
        const qint64 erste = 7 + 2 * faelle.size();
        for (const Fall& f : faelle) {
            const QByteArray zeichnung = inhalt(f, sichtbar ? 0 : f.modus);
            if (!f.inForm) {
                seiten.append({"q " + zeichnung + " Q\n", {}});
                continue;
            }
            const QByteArray name = QByteArray::number(erste + formen.size());
            formen << strom("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Resources << /Font << /F1 3 0 R >> >>",
                            zeichnung);
            seiten.append({"q /Fm Do Q\n", "/XObject << /Fm " + name + " 0 R >>"});
        }
        return dokument(seiten, formen);
    };
    // The words are measured where they are drawn visibly; the mark
    // reaches past the box by the letters' overshoot and stroke.
    const QByteArray messen = bauen(true);
    const QByteArray pdf = bauen(false);
    QMap<int, QList<PdfRechteck>> flaechen;
    for (int i = 0; i < faelle.size(); ++i) {
        const std::optional<PdfRechteck> box = wortBox(messen, i, "GEHEIM", 400);
        ASSERT_TRUE(box) << faelle[i].name;
        flaechen[i] = {box->erweitert(1.5)};
    }
    const auto [ergebnis, neu] = schwaerzen(pdf, flaechen);
    EXPECT_EQ(ergebnis.alsBild, QList<int>{});
    EXPECT_FALSE(test::allesEntpackt(neu).contains("GEHEIM"));
    for (int i = 0; i < faelle.size(); ++i) {
        SCOPED_TRACE(faelle[i].name);
        EXPECT_EQ(andersDaneben(gezeichnet(pdf, i), gezeichnet(neu, i), flaechen[i], 400), 0);
        EXPECT_EQ(andersDaneben(vonDerEngine(pdf, i, 100), vonDerEngine(neu, i, 100), flaechen[i], 400, 100), 0);
    }
}

TEST(InhaltsSchwaerzen, WortInTiefVerschachteltenFormenIstInKeinemStrom) {
    // Forms eleven deep, each drawn turned and scaled by the one around it;
    // the innermost shows the word, once. After the redaction the word is
    // in no stream, raw or decoded.
    constexpr int tiefe = 11;
    QList<QByteArray> formen;
    for (int i = 0; i < tiefe; ++i) {
        const qint64 nummer = 9 + i;
        const QByteArray matrix = i % 2 ? "[0 -0.875 0.875 0 25 375]" : "[0 1.125 -1.125 0 425 -25]";
        const QByteArray daten = i + 1 < tiefe ? "q 1 0 0 1 2 3 cm /N Do Q"
                                               : "BT /F1 12 Tf 150 200 Td (Kunde TIEFGEHEIM Ort) Tj ET";
        formen << strom("/Type /XObject /Subtype /Form /BBox [-1000 -1000 1000 1000] /Matrix " + matrix +
                            " /Resources << /Font << /F1 3 0 R >> /XObject << /N " + QByteArray::number(nummer + 1) +
                            " 0 R >> >>",
                        daten);
    }
    const QByteArray pdf = dokument({{"/A Do\n", "/XObject << /A 9 0 R >>"}}, formen);
    const std::optional<PdfRechteck> box = wortBox(pdf, 0, "TIEFGEHEIM", 400);
    ASSERT_TRUE(box);
    const PdfRechteck flaeche = box->erweitert(1);
    const auto [ergebnis, neu] = schwaerzen(pdf, {{0, {flaeche}}});
    EXPECT_EQ(ergebnis.alsBild, QList<int>{});
    const QByteArray entpackt = test::allesEntpackt(neu);
    EXPECT_FALSE(neu.contains("TIEFGEHEIM"));
    EXPECT_FALSE(entpackt.contains("TIEFGEHEIM"));
    EXPECT_FALSE(entpackt.toLower().contains(QByteArray("TIEFGEHEIM").toHex()));
    EXPECT_EQ(woerterDaneben(neu, 0, {flaeche}, 400), woerterDaneben(pdf, 0, {flaeche}, 400));
    EXPECT_EQ(andersDaneben(gezeichnet(pdf, 0), gezeichnet(neu, 0), {flaeche}, 400), 0);
}

TEST(InhaltsSchwaerzen, Typ3GlyphenNebenDerFlaecheBleibenInBeidenZeichnernStehen) {
    // A Type 3 font whose widths are no whole thousandths: the engine
    // rounds each advance to whole thousandths of text space, pdftoppm
    // takes it as written. A, B and E are bars inset in their cells; C and
    // D are pictures (one-pixel masks) of nearly the same height, which
    // the engine snaps to the heights of the picture glyphs it drew before
    // in the font: D to C's. C stands once, in the middle of one
    // text-showing instruction.
    const QList<std::pair<char, QByteArray>> glyphen{
        {'A', "527.59"}, {'B', "611.37"}, {'C', "433.83"}, {'D', "588.41"}, {'E', "502.77"}};
    const QHash<char, QByteArray> bilder{{'C', "250 0 0 500 90 0"}, {'D', "250 0 0 480 90 12"}};
    QByteArray breiten, namen, procs;
    QList<QByteArray> extra;
    for (qsizetype i = 0; i < glyphen.size(); ++i) {
        const auto& [c, w] = glyphen[i];
        breiten += w + " ";
        namen += " /" + QByteArray(1, c);
        procs += " /" + QByteArray(1, c) + " " + QByteArray::number(6 + i) + " 0 R";
        extra << strom("", bilder.contains(c) ? w + " 0 0 0 400 600 d1 q " + bilder[c] +
                                                  " cm BI /W 1 /H 1 /IM true /BPC 1 /D [1 0] ID \x80 EI Q"
                                            : w + " 0 d0 80 0 " + QByteArray::number(w.toDouble() - 160) + " 600 re f");
    }
    const QByteArray inhalt = "BT /T 40 Tf 30.3 200 Td (ABCDEDBA) Tj ET\n"
                              "BT /T 24 Tf 30.7 120 Td [(EDBA) -17.5 (ADBE)] TJ ET\n";
    QList<QByteArray> objekte{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /T 5 0 R "
                              ">> >> /Contents 4 0 R >>",
                              strom("", inhalt),
                              "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 700 700] /FontMatrix [0.001 0 0 0.001 0 0] "
                              "/CharProcs <<" + procs + " >> /Encoding << /Type /Encoding /Differences [65" + namen +
                                  "] >> /FirstChar 65 /LastChar 69 /Widths [" + breiten + "] /Resources << >> >>"};
    const QByteArray typ3 = test::pdfAusObjekten(objekte << extra);
    // Where C stands: after A and B, 40 points high.
    const double links = 30.3 + 40 * (0.52759 + 0.61137);
    const PdfRechteck c{links + 2.5, 198, links + 40 * 0.43383 - 2.5, 226};

    struct Fall {
        const char* name;
        QByteArray pdf;
        PdfRechteck bereich;
        double hoehe;
        // What pdftotext must no longer read on the page.
        QString weg;
        // The drawing of a glyph only the redacted text used.
        QByteArray glyphe = {};
    };
    QList<Fall> faelle{{"gebaut", typ3, c, 400, "C", "250 0 0 500 90 0 cm"}};
    if (const auto datei = test::ersteLesbareDatei(
            {"/usr/share/doc/texlive-doc/latex/translation-europecv-de/Beispiele/greek-utf8.pdf"})) {
        const std::optional<PdfRechteck> box = wortBox(datei->first, 0, "pìlh,", 841.89);
        ASSERT_TRUE(box);
        faelle.append({"greek-utf8.pdf", datei->first,
                       {box->links - 1, box->unten - 3, box->rechts + 1, box->oben + 5}, 841.89, "pìlh"});
    }
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto [ergebnis, neu] = schwaerzen(f.pdf, {{0, {f.bereich}}});
        EXPECT_EQ(ergebnis.alsBild, QList<int>{});
        EXPECT_EQ(test::qpdfPruefen(neu).first, 0) << test::qpdfPruefen(neu).second.toStdString();
        EXPECT_FALSE(test::seitenTexte(neu).value(0).contains(f.weg)) << test::seitenTexte(neu).value(0).toStdString();
        EXPECT_EQ(andersDaneben(vonDerEngine(f.pdf, 0, 100), vonDerEngine(neu, 0, 100), {f.bereich}, f.hoehe, 100), 0);
        EXPECT_EQ(andersDaneben(gezeichnet(f.pdf, 0, 100), gezeichnet(neu, 0, 100), {f.bereich}, f.hoehe, 100), 0);
        if (!f.glyphe.isEmpty()) {
            EXPECT_TRUE(test::allesEntpackt(f.pdf).contains(f.glyphe));
            EXPECT_FALSE(test::allesEntpackt(neu).contains(f.glyphe));
        }
    }
}

namespace {

// A page in DejaVu Sans embedded as a simple TrueType font (/F1): every
// code of 32 to 126 advances by `breite` thousandths; `beschreibung` adds
// to the font descriptor (ascent, descent, font box).
QByteArray dejaVuSeite(const QByteArray& inhalt, int breite, const QByteArray& beschreibung) {
    QFile datei(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const QByteArray ttf = datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
    EXPECT_GT(ttf.size(), 100'000) << "DejaVuSans.ttf missing";
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        strom("", inhalt),
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 32 /LastChar 126 /Widths [" +
            (QByteArray::number(breite) + ' ').repeated(95) + "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /ItalicAngle 0 /CapHeight 729 /StemV 80 " +
            beschreibung + " /FontFile2 7 0 R >>",
        strom("/Length1 " + QByteArray::number(ttf.size()), ttf),
    });
}

// A Type 3 font whose letters are all one square of 450 × 500 units in a
// cell of 600, in a font box that reaches two ems below and three above.
QByteArray typ3Seite(const QByteArray& inhalt) {
    QByteArray procs, namen;
    for (char c = 'a'; c <= 'z'; ++c) {
        procs += " /" + QByteArray(1, c) + " 6 0 R";
        namen += " /" + QByteArray(1, c);
    }
    return test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        strom("", inhalt),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 -2000 600 3000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs <<" +
            procs + " >> /Encoding << /Type /Encoding /Differences [97" + namen +
            "] >> /FirstChar 97 /LastChar 122 /Widths [" + QByteArray("600 ").repeated(26) + "] /Resources << >> >>",
        strom("", "600 0 50 0 500 500 d1 50 0 450 500 re f"),
    });
}

// Pixels that differ in rows above and below the area (one pixel away).
int andersUeberUnter(const QImage& a, const QImage& b, const PdfRechteck& flaeche, double hoehe, int dpi) {
    if (a.isNull() || a.size() != b.size())
        return -1;
    const double s = dpi / 72.0;
    int anders = 0;
    for (int y = 0; y < a.height(); ++y) {
        if (y >= std::floor((hoehe - flaeche.oben) * s) - 1 && y <= std::ceil((hoehe - flaeche.unten) * s))
            continue;
        for (int x = 0; x < a.width(); ++x)
            anders += a.pixel(x, y) != b.pixel(x, y);
    }
    return anders;
}

}  // namespace

// A glyph goes where its drawing meets the area, whatever the font claims
// for all its glyphs: the lines above and below a mark keep their letters
// though the font's ascent and descent (or its box, or its advances) reach
// into the mark, and a glyph whose drawing reaches past its advance into
// the mark goes. Fonts of tall and wide boxes, a Type 3 font, a subset
// TrueType font of a real file.
TEST(InhaltsSchwaerzen, GlyphenGehenNurWoIhreZeichnungDieFlaecheTrifft) {
    const QByteArray normal = "/Ascent 928 /Descent -236 /FontBBox [-1021 -463 1793 1232]";
    const QByteArray dreiZeilen = "BT /F1 20 Tf 50 300 Td (Nachbar) Tj 0 -50 Td (GEHEIM) Tj 0 -50 Td (unten) Tj ET";
    struct Fall {
        const char* name;
        QByteArray pdf;
        PdfRechteck flaeche;
        QStringList bleibt;
        QStringList weg;
        // Every pixel beside the area stays (no glyph reaches across its edge).
        bool bildGleich = true;
        // The rows of the marked line, where glyphs the area covers in part
        // go whole: every row above and below stays.
        std::optional<PdfRechteck> zeile = {};
    };
    QList<Fall> faelle{
        // Ascent and descent of three ems: the lines 50 points away lay
        // under the font's height.
        {"hoch", dejaVuSeite(dreiZeilen, 600, "/Ascent 3000 /Descent -3000 /FontBBox [-1021 -3000 1793 3000]"),
         {45, 246, 250, 268}, {"Nachbar", "unten"}, {"GEHEIM"}},
        // A mark reaching 0.6 points into the descent of the line above.
        {"knapp", dejaVuSeite(dreiZeilen, 600, normal), {45, 246, 250, 300 - 4.72 + 0.6}, {"Nachbar", "unten"},
         {"GEHEIM"}},
        // Advances of 1.5 ems: the mark covers the t and the empty end of
        // the s's cell.
        {"breit", dejaVuSeite("BT /F1 20 Tf 50 250 Td (Rest) Tj ET", 1500,
                              "/Ascent 928 /Descent -236 /FontBBox [-1000 -300 3000 1000]"),
         {124, 245, 160, 270}, {"Res"}, {"t"}},
        // Advances of a tenth of an em: the W draws far past its own and
        // into the mark, which its advance does not reach.
        {"ueberhang", dejaVuSeite("BT /F1 20 Tf 50 250 Td (W) Tj 30 0 Td (o) Tj 30 0 Td (r) Tj ET", 100, normal),
         {60, 245, 75, 270}, {"o", "r"}, {"W"}, false},
        {"typ3", typ3Seite("BT /F1 20 Tf 50 300 Td (oben) Tj 0 -50 Td (geheim) Tj 0 -50 Td (unten) Tj ET"),
         {45, 246, 200, 262}, {"oben", "unten"}, {"geheim"}},
    };
    QFile datei(test::fixturesOrdner() + "/complex_ttf_font.pdf");
    const QByteArray arabisch = datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
    ASSERT_FALSE(arabisch.isEmpty());
    // The third line's ink from 508 to 535 points above the foot of the
    // page; the line above begins 24 points higher, the one below 24 lower.
    faelle.append({"Teilmenge (Quartz, Arabisch)", arabisch, {300, 515, 400, 525}, {}, {}, false,
                   PdfRechteck{0, 505, 595, 538}});
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const double hoehe = f.pdf == arabisch ? 842 : 400;
        const QString vorher = test::seitenTexte(f.pdf).value(0);
        const auto [ergebnis, neu] = schwaerzen(f.pdf, {{0, {f.flaeche}}});
        EXPECT_EQ(ergebnis.alsBild, QList<int>{});
        const QString text = test::seitenTexte(neu).value(0);
        for (const QString& w : f.bleibt)
            EXPECT_TRUE(text.contains(w)) << w.toStdString() << " in " << text.toStdString();
        for (const QString& w : f.weg)
            EXPECT_FALSE(text.contains(w)) << w.toStdString() << " in " << text.toStdString();
        EXPECT_NE(text, vorher) << "something under the area went";
        if (f.bildGleich)
            EXPECT_EQ(andersDaneben(gezeichnet(f.pdf, 0, 100), gezeichnet(neu, 0, 100), {f.flaeche}, hoehe, 100), 0);
        EXPECT_EQ(andersUeberUnter(gezeichnet(f.pdf, 0, 100), gezeichnet(neu, 0, 100), f.zeile.value_or(f.flaeche),
                                   hoehe, 100),
                  0);
    }
}
