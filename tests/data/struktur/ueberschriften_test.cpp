// Heading detection: picking headings from text lines (size ranks,
// numbering depth, repeated lines, bounds), and reading the lines of a
// generated PDF through the engine.
#include "data/struktur/inhalt.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/testhilfe.h"

#include <gtest/gtest.h>

using namespace velmor;
using inhalt::TextZeile;

namespace {

const QString fliesstext = QStringLiteral("Dies ist gewöhnlicher Fließtext, der die Körpergröße bestimmt.");

TextZeile zeile(const QString& text, double groesse, int seite = 1, bool fett = false) {
    return {fett, groesse, 700, seite, text};
}

// Body text of size 10 on every page, so the body size is 10.
QList<TextZeile> koerper(int seiten) {
    QList<TextZeile> z;
    for (int s = 1; s <= seiten; ++s)
        for (int i = 0; i < 3; ++i)
            z.append(zeile(fliesstext, 10, s));
    return z;
}

QStringList titel(const QList<LesezeichenEintrag>& l) {
    QStringList t;
    for (const LesezeichenEintrag& e : l)
        t << QStringLiteral("%1:%2").arg(e.ebene).arg(e.titel);
    return t;
}

}  // namespace

TEST(Ueberschriften, GroessenRaengeUndNummerierung) {
    QList<TextZeile> z = koerper(2);
    z.append(zeile(QStringLiteral("Groß"), 20));
    z.append(zeile(QStringLiteral("Mittel"), 16, 2));
    z.append(zeile(QStringLiteral("Klein"), 12.4, 2));
    z.append(zeile(QStringLiteral("Kleiner"), 12.1, 2));  // 12.0 and 12.5 are two ranks
    z.append(zeile(QStringLiteral("Kleinste"), 12.0, 2));
    z.append(zeile(QStringLiteral("1.2.3 Tief"), 20, 2));
    z.append(zeile(QStringLiteral("A. Anhang"), 10, 2, true));
    z.append(zeile(QStringLiteral("IV. Teil"), 9.6, 2, true));
    z.append(zeile(QStringLiteral("3 Teil ohne Fett"), 10, 2));
    z.append(zeile(QStringLiteral("Fett ohne Nummer"), 10, 2, true));
    z.append(zeile(QStringLiteral("12 %"), 30, 2));
    z.append(zeile(QStringLiteral("X"), 30, 2));
    z.append(zeile(QString(121, QLatin1Char('a')), 30, 2));
    EXPECT_EQ(titel(inhalt::ueberschriftenAusZeilen(z, 2)),
              QStringList({"0:Groß", "1:Mittel", "2:Klein", "2:Kleiner", "2:Kleinste", "2:1.2.3 Tief", "2:A. Anhang",
                           "2:IV. Teil"}));
}

TEST(Ueberschriften, GerundeteGroessenTeilenEbenen) {
    QList<TextZeile> z = koerper(1);
    z.append(zeile(QStringLiteral("Eins"), 13.9));
    z.append(zeile(QStringLiteral("Zwei"), 14.1));
    z.append(zeile(QStringLiteral("Drei"), 12.2));
    EXPECT_EQ(titel(inhalt::ueberschriftenAusZeilen(z, 1)), QStringList({"0:Eins", "0:Zwei", "1:Drei"}));
}

TEST(Ueberschriften, EineFetteNummerReichtUndTiefeZaehlt) {
    QList<TextZeile> z = koerper(1);
    z.append(zeile(QStringLiteral("2.3 Ergebnisse"), 10, 1, true));
    const QList<LesezeichenEintrag> e = inhalt::ueberschriftenAusZeilen(z, 1);
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0], (LesezeichenEintrag{1, 700, 1, QStringLiteral("2.3 Ergebnisse")}));
    EXPECT_TRUE(inhalt::ueberschriftenAusZeilen({}, 3).isEmpty());
}

TEST(Ueberschriften, WiederholteZeilenFallenAbVierSeitenWeg) {
    struct Fall {
        int seiten;
        int wiederholt;
        bool bleibt;
    };
    for (const Fall f : {Fall{10, 3, true}, Fall{10, 4, false}, Fall{3, 3, true}, Fall{4, 2, false}}) {
        QList<TextZeile> z = koerper(f.seiten);
        for (int s = 1; s <= f.wiederholt; ++s)
            z.append(zeile(QStringLiteral("Kopfzeile"), 14, s));
        EXPECT_EQ(!inhalt::ueberschriftenAusZeilen(z, f.seiten).isEmpty(), f.bleibt)
            << f.seiten << " pages, on " << f.wiederholt;
    }
    // The repetition test counts every page of the document, also beyond
    // those read.
    QList<TextZeile> z = koerper(4);
    for (int s = 1; s <= 4; ++s)
        z.append(zeile(QStringLiteral("Kopfzeile"), 14, s));
    EXPECT_EQ(inhalt::ueberschriftenAusZeilen(z, 1000).size(), 4);
}

TEST(Ueberschriften, ZeilenEinesErzeugtenPdf) {
    // Five pages: a large title and a bold numbered heading on page 1, a
    // footer on every page, body text.
    const QByteArray koerperText = "BT /F1 11 Tf 56 650 Td (Plain body text that sets the body size.) Tj ET\n"
                                   "BT /F1 11 Tf 56 630 Td (More plain body text of the same size.) Tj ET\n"
                                   "BT /F1 9 Tf 56 40 Td (Manual footer) Tj ET\n";
    QList<QByteArray> objekte = {"<< /Type /Catalog /Pages 2 0 R >>",
                                 "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R 10 0 R 12 0 R] /Count 5 >>",
                                 "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                                 "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /FontDescriptor << /Type "
                                 "/FontDescriptor /FontName /Helvetica-Bold /Flags 32 /FontBBox [-170 -228 1003 962] "
                                 "/ItalicAngle 0 /Ascent 718 /Descent -207 /CapHeight 718 /StemV 140 >> >> >> >>"};
    for (int s = 1; s <= 5; ++s) {
        QByteArray inhalt = koerperText;
        if (s == 1)
            inhalt = "BT /F1 24 Tf 56 760 Td (Einleitung) Tj ET\nBT /F2 11 Tf 56 700 Td (1.1 Hintergrund) Tj ET\n" +
                     inhalt;
        objekte << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 3 0 R /Contents " +
                       QByteArray::number(objekte.size() + 2) + " 0 R >>";
        objekte << "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
    }
    const QByteArray pdf = test::pdfAusObjekten(objekte);
    const qint64 h = EngineArbeiter::instanz().dokumentOeffnen(pdf).result().handle;
    const QList<TextZeile> zeilen =
        EngineArbeiter::instanz().mitDokument(h, [](FPDF_DOCUMENT d) { return inhalt::_zeilenLesen(d, 5); }).result();
    ASSERT_GE(zeilen.size(), 5);
    EXPECT_EQ(zeilen[0].text, QStringLiteral("Einleitung"));
    EXPECT_EQ(zeilen[0].seite, 1);
    EXPECT_NEAR(zeilen[0].groesse, 24, 0.01);
    EXPECT_GT(zeilen[0].oben, 760);
    EXPECT_LT(zeilen[0].oben, 790);
    EXPECT_FALSE(zeilen[0].fett);
    EXPECT_TRUE(zeilen[1].fett);
    EXPECT_EQ(zeilen[1].text, QStringLiteral("1.1 Hintergrund"));

    const QList<LesezeichenEintrag> e = test::warteAuf(inhalt::ueberschriftenErkennen(h, 5));
    EXPECT_EQ(titel(e), QStringList({"0:Einleitung", "1:1.1 Hintergrund"}));
    EngineArbeiter::instanz().dokumentSchliessen(h).waitForFinished();
    EXPECT_TRUE(test::warteAuf(inhalt::ueberschriftenErkennen(h, 5)).isEmpty());
}
