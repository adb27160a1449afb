// Page analysis: blank pages, repeated pages, counts, size texts and where
// the bytes of a file go, hostile files included.
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten_analyse.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "l10n/sprache.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;
using namespace velmor::seiten_analyse;

namespace {

// Adding up every category and comparing the sum with the file size shows whether bytes were lost
// or counted twice.
qint64 summe(const QList<std::pair<QString, qint64>>& bedarf) {
    qint64 s = 0;
    for (const auto& [name, n] : bedarf)
        s += n;
    return s;
}

// A name that is not in the list gives -1 and not 0, so a missing category can be told from one
// that holds no bytes.
qint64 kategorie(const QList<std::pair<QString, qint64>>& bedarf, const QString& name) {
    for (const auto& [k, n] : bedarf)
        if (k == name)
            return n;
    return -1;
}

// White BGRA pixels with the given rectangles black.
QByteArray weiss(int w, int h, const QList<QRect>& schwarz = {}) {
    // The cast comes before the multiplication, so the size is worked out in 64 bits. Each of the
    // four bytes is 255, which makes the pixels white and opaque.
    QByteArray p(qsizetype(w) * h * 4, char(255));
    // `bottom()` and `right()` of a QRect are the last row and column inside it, hence `<=`. Only
    // three bytes of a pixel turn black, its alpha stays 255. A rectangle must lie inside the
    // picture, since nothing is clipped here.
    for (const QRect& r : schwarz)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                std::fill_n(p.data() + (qsizetype(y) * w + x) * 4, 3, char(0));
    return p;
}

}  // namespace

TEST(SeitenAnalyse, TextZaehlen) {
    struct Fall {
        const char* text;
        TextZaehlung soll;
    };
    // The four numbers are words, characters, characters without white space, and paragraphs. "Ein
    // Haus.\r\nZwei" has 9 + 4 = 13 characters because line ends do not count, and 12 without its
    // space. In the third text the blank lines make no paragraph, but their two spaces count: 23 +
    // 2 = 25. The emoji is one character though it takes two UTF-16 units, and it is no word.
    const Fall faelle[] = {
        {"", {0, 0, 0, 0}},
        {"Ein Haus.\r\nZwei", {3, 13, 12, 2}},
        {"z.B. 3.5 Haus-Tür l’été\n\n  \n", {4, 25, 20, 1}},
        {"\t😀 a", {1, 4, 2, 1}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(textZaehlen(QString::fromUtf8(f.text)), f.soll) << f.text;
}

TEST(SeitenAnalyse, GroesseText) {
    // The chosen language outlives this test, so it is set before each group of checks and given
    // back at the end.
    Sprache::setzeGewaehlt(QStringLiteral("de"));
    // The values stand on both sides of each change of unit. One byte less than 1048576 is still
    // shown in KB and rounds up to 1024, and 1572864 is exactly one and a half times 1048576.
    const std::pair<qint64, const char*> faelle[] = {{1000, "1000 Bytes"}, {1023, "1023 Bytes"}, {1024, "1 KB"},
                                                     {2048, "2 KB"},       {1048575, "1024 KB"},   {1048576, "1,0 MB"},
                                                     {1572864, "1,5 MB"}};
    for (const auto& [n, text] : faelle)
        EXPECT_EQ(groesseText(n), QString::fromUtf8(text)) << n;
    // The decimal sign of the language shown.
    Sprache::setzeGewaehlt(QStringLiteral("en"));
    // 1887437 / 1048576 is just over 1.8, so one decimal place is enough and only the sign and the
    // unit differ between languages.
    EXPECT_EQ(groesseText(1887437), "1.8 MB");
    Sprache::setzeGewaehlt(QStringLiteral("fr"));
    EXPECT_EQ(groesseText(1887437), "1,8 Mo");
    EXPECT_EQ(groesseText(1000), "1000 octets");
    Sprache::setzeGewaehlt(QStringLiteral("tr"));
    EXPECT_EQ(groesseText(1000), "1000 bayt");
    // Without this the tests that follow would run with Turkish texts.
    Sprache::setzeGewaehlt(std::nullopt);
}

// The two bars cover rows 1 and 2 and columns 1 and 2, all within the 4 pixels that are left out,
// so the share is exactly zero and can be compared without a tolerance.
TEST(SeitenAnalyse, DunkelAnteilZaehltNurInnerhalbDesRands) {
    // 100 × 100: the margin is 4 pixels, 92 × 92 = 8464 pixels are counted.
    EXPECT_EQ(dunkelAnteil(reinterpret_cast<const uchar*>(weiss(100, 100, {{1, 1, 98, 2}, {1, 1, 2, 98}}).constData()),
                           100 * 100 * 4, 100, 100),
              0.0)
        << "a thin frame in the outer 4 % is no content";
    // The spot covers pixels 50 to 54 in both directions, 25 of the 8464 counted ones, which is a
    // share of about 0.00295.
    const QByteArray fleck = weiss(100, 100, {{50, 50, 5, 5}});
    const double anteil = dunkelAnteil(reinterpret_cast<const uchar*>(fleck.constData()), fleck.size(), 100, 100);
    EXPECT_NEAR(anteil, 25.0 / 8464, 1e-9);
    EXPECT_GT(anteil, 0.002);
    // A picture without pixels gives 0 and not the result of a division by zero.
    EXPECT_EQ(dunkelAnteil(nullptr, 0, 0, 0), 0.0);
}

TEST(SeitenAnalyse, LeereSeiten) {
    // The first page shows a letter, the second only a space. The bar of the third reaches from 2
    // to 8 points above the lower edge, inside the outer 4 % of the height (about 33 points). The
    // fourth has a large square well inside.
    const QByteArray pdf = test::pdfAusSeiten({
        {595, 842, 0, test::textInhalt("x", 300, 400), {}},
        {595, 842, 0, test::textInhalt(" ", 300, 400), {}},
        {595, 842, 0, "0 0 0 rg 2 2 591 6 re f\n", {}},
        {595, 842, 0, "0 0 0 rg 100 100 300 300 re f\n", {}},
    });
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "leer.pdf"));
    QList<bool> leer;
    for (const SeitenEintragPtr& e : m->eintraege())
        leer << test::warteAuf(seiteLeer(e->seite));
    // Text that draws nothing and marks in the margin both leave a page blank.
    EXPECT_EQ(leer, (QList<bool>{false, true, true, false}));
    test::warteAuf(m->dispose());
}

TEST(SeitenAnalyse, FingerabdruckUndGruppen) {
    const QByteArray w = weiss(48, 48);
    // The fingerprint has 24 × 24 = 576 hexadecimal digits, one for each cell. At 48 × 48 pixels a
    // cell is 2 × 2 pixels, and white gives "f".
    const QString f = bildFingerabdruck(reinterpret_cast<const uchar*>(w.constData()), w.size(), 48, 48);
    EXPECT_EQ(f, QString(576, u'f'));
    // The black square fills exactly the first cell, so the first digit drops to 0 and its
    // neighbour stays "f".
    const QByteArray s = weiss(48, 48, {{0, 0, 2, 2}});
    const QString g = bildFingerabdruck(reinterpret_cast<const uchar*>(s.constData()), s.size(), 48, 48);
    EXPECT_EQ(g.left(2), "0f");

    // Pages 2, 5 and 9 (1-based) alike, 3 and 4 alike.
    const QStringList schluessel{"a", "x", "b", "b", "x", "c", "d", "e", "x"};
    // The groups hold 0-based indices and are ordered by their first page. Keys that occur once
    // form no group.
    EXPECT_EQ(gleicheSeiten(schluessel), (SeitenGruppen{{1, 4, 8}, {2, 3}}));
    EXPECT_TRUE(gleicheSeiten({"a", "b"}).isEmpty());
}

TEST(SeitenAnalyse, DoppelteSeitenBrauchenGleichenInhalt) {
    // A form without text: two copies alike, one with a ticked box (a
    // detail far below 16 greys on 24 × 24 pixels), and the same form
    // turned.
    const QByteArray formular = "0 0 0 RG 1 w 50 50 495 742 re S 60 700 200 20 re S 60 600 10 10 re S\n";
    // The tick covers 4 square points of a cell of about 25 × 35, less than a tenth of one grey
    // step. The fingerprints can therefore be equal, and the search has to tell these pages apart
    // by something finer.
    const QByteArray angekreuzt = formular + "0 0 0 rg 300 300 2 2 re f\n";
    const QByteArray pdf = test::pdfAusSeiten({
        {595, 842, 0, formular, {}},
        {595, 842, 0, angekreuzt, {}},
        {595, 842, 0, formular, {}},
        {595, 842, 90, formular, {}},
        {595, 842, 0, formular, {}},
    });
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "formular.pdf"));
    // Index 1 drops out for its tick and index 3 for its rotation.
    EXPECT_EQ(test::warteAuf(doppelteSeitenFinden(m->eintraege())), (SeitenGruppen{{0, 2, 4}}));
    // An own annotation on one copy makes it another page.
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 2, Anmerkung::neu({.art = AnmerkungsArt::hervorheben, .punkte = {{1, 1}, {5, 5}}}));
    EXPECT_EQ(test::warteAuf(doppelteSeitenFinden(m->eintraege())), (SeitenGruppen{{0, 4}}));
    test::warteAuf(m->dispose());
}

TEST(SeitenAnalyse, SchluesselDerDoppeltenSuche) {
    // Pages 1 and 3 alike (bars, no text), 2 with text, 4 the bars turned,
    // 5 the bars with an own annotation added.
    const QByteArray balken = "0 0 0 rg 60 60 300 40 re 60 400 200 40 re f\n";
    // The bars are large enough to show in the fingerprint, and the pages carry no text, so the
    // text part of their keys is empty.
    const QByteArray pdf = test::pdfAusSeiten({
        {595, 842, 0, balken, {}},
        {595, 842, 0, test::textInhalt("  Eins ", 300, 400), {}},
        {595, 842, 0, balken, {}},
        {595, 842, 90, balken, {}},
        {595, 842, 0, balken, {}},
    });
    auto m = test::warteAuf(dokument_laden::oeffnen(pdf, "schluessel.pdf"));
    anmerkungs_bearbeitung::anmerkungHinzufuegen(
        *m, 4, Anmerkung::neu({.art = AnmerkungsArt::hervorheben, .punkte = {{1, 1}, {5, 5}}}));
    QStringList schluessel;
    for (const SeitenEintragPtr& e : m->eintraege())
        schluessel << test::warteAuf(doppelSchluessel(e));
    // A key joins the size, a part for own annotations, the text and the fingerprint with "|". The
    // text loses the spaces around it.
    const QStringList teile = schluessel[1].split(u'|');
    ASSERT_EQ(teile.size(), 4) << schluessel[1].toStdString();
    EXPECT_EQ(teile.mid(0, 3), (QStringList{"595x842", "0", "Eins"}));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{576}$").match(teile[3]).hasMatch());
    EXPECT_TRUE(schluessel[3].startsWith("842x595|0||")) << "the size as shown";
    // The added annotation changes the second part from 0 to 1, although size, text and page
    // content are those of page 1.
    EXPECT_TRUE(schluessel[4].startsWith("595x842|1||"));
    EXPECT_EQ(schluessel[0], schluessel[2]);
    // Page 4 differs in its size and page 5 in its annotation part, so only the first and third
    // page share a key.
    EXPECT_EQ(test::warteAuf(gleicheSeitenNachSchluessel(m->eintraege())), (SeitenGruppen{{0, 2}}));
    test::warteAuf(m->dispose());
}

TEST(SeitenAnalyse, PlatzbedarfNachArt) {
    const QByteArray bild = "7 0 obj\n<< /Type /XObject /Subtype /Image /Length 5 >>\nstream\nABCDE\nendstream\nendobj\n";
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
        {4, "<< /Type /Outlines /Count 0 >>"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {6, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>"},
    });
    const auto bedarf = platzbedarf(pdf);
    QStringList namen;
    for (const auto& [k, n] : bedarf)
        namen << k;
    // Categories without bytes are listed too, such as pictures and attachments here, so the order
    // and length of the list do not depend on the file.
    EXPECT_EQ(namen, (QStringList{"Bilder", "Schriften", "Seiteninhalt", "Kommentare und Formular", "Dateianhänge",
                                  "Lesezeichen und Struktur", "Metadaten", "Sonstiges"}));
    EXPECT_EQ(summe(bedarf), pdf.size());
    EXPECT_GT(kategorie(bedarf, "Schriften"), 0);
    EXPECT_GT(kategorie(bedarf, "Kommentare und Formular"), 0);
    EXPECT_GT(kategorie(bedarf, "Lesezeichen und Struktur"), 0);
    EXPECT_GT(kategorie(bedarf, "Seiteninhalt"), 0);

    // An image object counts from its first digit through "endobj".
    const QByteArray mitBild = pdf + bild;
    // The picture is appended behind the finished file and still found. The one byte taken off is
    // the line break after "endobj", which no longer belongs to the object.
    EXPECT_EQ(kategorie(platzbedarf(mitBild), "Bilder"), bild.size() - 1);
    // A header without "endobj" is ignored; its bytes are "Sonstiges".
    const QByteArray offen = "%PDF-1.4\n1 0 obj << >>";
    EXPECT_EQ(kategorie(platzbedarf(offen), "Sonstiges"), offen.size());
}

TEST(SeitenAnalyse, PlatzbedarfEinesHandbuchs) {
    QFile datei("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf");
    // The manual is not part of the test data, so a machine without it skips the test.
    if (!datei.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "texlive-en.pdf not installed";
    const QByteArray pdf = datei.readAll();
    const auto bedarf = platzbedarf(pdf);
    // On a real file too, the categories must add up to the exact size.
    EXPECT_EQ(summe(bedarf), pdf.size());
    EXPECT_GT(kategorie(bedarf, "Bilder"), 0);
    EXPECT_GT(kategorie(bedarf, "Schriften"), 0);
}

TEST(SeitenAnalyse, PlatzbedarfFeindlicherDateienBleibtLinear) {
    // 16 MB of object headers without "endobj", then the same with one at
    // the very end, and one long run of digits: each read once.
    const auto ohneEnde = [] {
        // One piece is 26 bytes long, so 16 MB hold about 645,000 headers. Searching from each of
        // them to the end of the file for "endobj" would read several million megabytes.
        QByteArray d = "%PDF-1.7\n";
        while (d.size() < 16 * 1024 * 1024)
            d += "1 0 obj << /Type /Font >> ";
        return d;
    };
    // The work runs under limits, and an empty text means it kept them and returned true.
    const QString fehler = test::unterGrenzen([&] {
        const QByteArray a = ohneEnde();
        if (summe(platzbedarf(a)) != a.size())
            return false;
        // The single "endobj" at the very end closes an object, so fonts now get bytes.
        const QByteArray b = a + "endobj";
        const auto bb = platzbedarf(b);
        // Here the object number itself is 16 MB long. Starting again at each digit would make the
        // time grow with the square of the length.
        const QByteArray c = "%PDF " + QByteArray(16 * 1024 * 1024, '7') + " 0 obj";
        return kategorie(bb, "Schriften") > 0 && summe(platzbedarf(c)) == c.size();
    });
    EXPECT_TRUE(fehler.isEmpty()) << fehler.toStdString();
}
