// The visual compare: the counts of each page, the colours of the
// difference picture as pdftoppm sees it in the result, and pages that only
// one of the documents has.

#include "data/umwandlung/vergleich.h"
#include "umwandlung_hilfe.h"

#include "gemeinsam/zukunft_hilfe.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::vergleich;

namespace {

// One A4 page per string, each text at the same spot and size, so pages built from equal strings
// draw the same and others differ only in their glyphs.
QByteArray seitenMitText(const QStringList& texte) {
    QList<test::TextSeite> seiten;
    for (const QString& t : texte)
        seiten << test::TextSeite{595.28, 841.89, {{72, 700, 24, t}}};
    return test::textPdf(seiten);
}

// Page `seite` (1-based) of the result as pdftoppm draws it at 72 dpi.
QImage ergebnisSeite(const QByteArray& pdf, int seite) {
    // At 72 dpi one pixel is one PDF point, so the tests can turn text positions into pixels; only
    // y flips, as images count from the top. Equal -f and -l limit the output to a single picture.
    const QByteArray ppm = test::programmAusgabe(
        "pdftoppm", {"-r", "72", "-f", QString::number(seite), "-l", QString::number(seite), "DATEI"}, pdf);
    return QImage::fromData(ppm, "PPM");
}

// The tolerance absorbs smoothed edges, yet red (220, 30, 30) and grey (150, 150, 150) stay apart:
// green must be below 70 for one and above 110 for the other.
bool nahe(QRgb p, int r, int g, int b) {
    return std::abs(qRed(p) - r) < 40 && std::abs(qGreen(p) - g) < 40 && std::abs(qBlue(p) - b) < 40;
}

}  // namespace

TEST(PixelVergleich, HelligkeitUndKlassen) {
    // BGRA pixels: mid-grey 128 (ink), light grey 200 (paper), black, white.
    const auto px = [](int v) { return QByteArray(3, char(v)) + char(0); };
    // Pair by pair: ink in both, paper against ink (added), ink against paper (removed), white in
    // both. The fifth pixel has no partner.
    const QByteArray alt = px(128) + px(200) + px(0) + px(255) + px(0);
    const QByteArray neu = px(128) + px(0) + px(255) + px(255);  // one pixel shorter
    const PixelVergleich v = pixelVergleichen(alt, neu);
    EXPECT_EQ(v.entfernt, 1);
    EXPECT_EQ(v.hinzu, 1);
    // Two changed pixels out of the three that hold ink on at least one side; the white pair does
    // not count.
    EXPECT_DOUBLE_EQ(v.anteil, 2.0 / 3.0);
    // Grey for kept ink, blue for added, red for removed, white for paper, now in RGBA order. The
    // unpaired pixel stays all zero and is missing from the counts above.
    const QByteArray erwartet = QByteArray("\x96\x96\x96\xff\x14\x5a\xe6\xff\xdc\x1e\x1e\xff\xff\xff\xff\xff", 16) +
                                QByteArray(4, '\0');
    EXPECT_EQ(v.rgba, erwartet);
    // Without any ink there is nothing to divide by; the share must still be 0.
    EXPECT_EQ(pixelVergleichen(px(255), px(255)).anteil, 0);
}

TEST(Vergleich, GleicheDokumenteUnterscheidenSichNicht) {
    const QByteArray pdf = seitenMitText({"Vertrag Seite eins", "Seite zwei"});
    // Filled by reference from the progress callback, so it has to outlive the wait. Expected is
    // one call per page, as (page from 1, total).
    QList<std::pair<int, int>> schritte;
    const VergleichsErgebnis e = test::warteAuf(
        pdfsVergleichen(pdf, pdf, "a", [&](int a, int b) { schritte.append({a, b}); }, "b"));
    ASSERT_EQ(e.unterschiede.size(), 2);
    EXPECT_EQ(schritte, (QList<std::pair<int, int>>{{1, 2}, {2, 2}}));
    for (const Unterschied& u : e.unterschiede) {
        EXPECT_EQ(u.anteil, 0);
        EXPECT_EQ(u.entfernt, 0);
        EXPECT_EQ(u.hinzu, 0);
    }
    EXPECT_EQ(e.unterschiede[1].seite, 2);
    const QString info = QString::fromUtf8(test::programmAusgabe("pdfinfo", {}, e.pdf));
    EXPECT_TRUE(info.contains(QRegularExpression("Creator: +Velmor PDF\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Producer: +Velmor PDF\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +2\\n")));
    EXPECT_TRUE(info.contains(QRegularExpression("Page size: +595(\\.\\d+)? x 842"))) << info.toStdString();
}

TEST(Vergleich, GeloeschtesWortIstRotAnSeinerStelle) {
    // The caption checked at the end is language dependent, so German must be set before the
    // compare runs.
    test::AufDeutsch deutsch;
    const QByteArray alt = test::textPdf({{595.28, 841.89, {{72, 700, 24, "Bleibt"}, {300, 400, 24, "WEG"}}}});
    const QByteArray neu = test::textPdf({{595.28, 841.89, {{72, 700, 24, "Bleibt"}}}});
    const VergleichsErgebnis e = test::warteAuf(pdfsVergleichen(alt, neu, "Vertrag", {}, "Vertrag_neu"));
    ASSERT_EQ(e.unterschiede.size(), 1);
    EXPECT_GT(e.unterschiede[0].entfernt, 0);
    EXPECT_EQ(e.unterschiede[0].hinzu, 0);
    EXPECT_GT(e.unterschiede[0].anteil, 0.0005);

    const QImage bild = ergebnisSeite(e.pdf, 1);
    // The pixel boxes below hold only for this size; a picture that failed to load is 0 x 0 and
    // stops here.
    ASSERT_EQ(bild.size(), QSize(595, 842));
    // Red where "WEG" stood (72 dpi: x 300…350, y 842 − 400 − 17 … 842 − 400),
    // grey where "Bleibt" stays, none of it red.
    int rot = 0, grau = 0, rotSonst = 0;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x) {
            const QRgb p = bild.pixel(x, y);
            // The baseline lies at 842 − 400 = 442 and the capitals reach up about 17 pixels; the
            // box leaves a few pixels of margin around that.
            const bool beimWort = x >= 295 && x <= 360 && y >= 420 && y <= 446;
            if (nahe(p, 220, 30, 30))
                (beimWort ? rot : rotSonst)++;
            // Only rows around "Bleibt" count, whose baseline is at 842 − 700 = 142, so grey
            // elsewhere cannot satisfy the check.
            if (nahe(p, 150, 150, 150) && y >= 115 && y <= 145)
                ++grau;
        }
    EXPECT_GT(rot, 30);
    EXPECT_EQ(rotSonst, 0);
    EXPECT_GT(grau, 30);
    // Simplified because pdftotext may break or pad the line; the match ends at the parenthesis
    // and leaves what follows open.
    const QString text = test::pdftotext(e.pdf).first.simplified();
    EXPECT_TRUE(text.contains("Seite 1: rot = nur Vertrag, blau = nur Vertrag_neu (")) << text.toStdString();
    EXPECT_TRUE(QString::fromUtf8(test::programmAusgabe("pdfinfo", {}, e.pdf)).contains("Vergleich Vertrag / Vertrag_neu"));
}

TEST(Vergleich, SeitenNurInEinemDokumentZaehlenAlsGeaendert) {
    const QByteArray fuenf = seitenMitText({"1", "2", "3", "4", "5"});
    const QByteArray drei = seitenMitText({"1", "2", "3"});
    // Both directions, since surplus pages count as removed when the old document is longer and as
    // added when the new one is.
    for (const bool altIstLaenger : {true, false}) {
        const VergleichsErgebnis e = test::warteAuf(
            altIstLaenger ? pdfsVergleichen(fuenf, drei, "alt", {}, "neu") : pdfsVergleichen(drei, fuenf, "alt", {}, "neu"));
        ASSERT_EQ(e.unterschiede.size(), 5);
        int geaendert = 0;
        for (const Unterschied& u : e.unterschiede)
            geaendert += u.anteil > 0.0005;
        // Pages 1 to 3 are equal, so just 4 and 5 pass the threshold.
        EXPECT_EQ(geaendert, 2);
        // All ink of an unpaired page is on one side, hence the full share.
        EXPECT_EQ(e.unterschiede[4].anteil, 1);
        EXPECT_EQ(altIstLaenger ? e.unterschiede[4].entfernt > 0 : e.unterschiede[4].hinzu > 0, true);
        EXPECT_TRUE(QString::fromUtf8(test::programmAusgabe("pdfinfo", {}, e.pdf)).contains(QRegularExpression("Pages: +5\\n")));
    }
}

TEST(Vergleich, OhneSeitenUndKaputteDateien) {
    // A well-formed page tree with no pages: comparing it succeeds and gives a PDF with a notice,
    // unlike the unreadable input below.
    const QByteArray leer = test::pdfAusNummerierten({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                      {2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    const VergleichsErgebnis e = test::warteAuf(pdfsVergleichen(leer, leer, "a", {}, "b"));
    EXPECT_TRUE(e.unterschiede.isEmpty());
    EXPECT_TRUE(test::pdftotext(e.pdf).first.contains("Keine Seiten zum Vergleichen"));
    // Either side being unreadable must end in an error, even though the other has no pages to
    // compare; the wording is left open.
    EXPECT_NE(test::fehlerVon(pdfsVergleichen(leer, "kaputt", "a", {}, "b")), "(kein Fehler)");
    EXPECT_NE(test::fehlerVon(pdfsVergleichen("kaputt", leer, "a", {}, "b")), "(kein Fehler)");
}
