// Form detection: the pure steps (joining lines, finding cells, proposing
// and naming fields) on hand-made geometry, and the whole detection of a
// page on generated PDF pages, hostile ones included.

#include "data/engine/anmerkungen_schreiben.h"
#include "data/engine/lesen_testhilfe.h"
#include "gemeinsam/grenzen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmor;
namespace as = velmor::anmerkungen_schreiben;

namespace {

// Characters of `text` side by side from (x, y), each `w` wide and 10 high.
QList<ErkennungsZeichen> reihe(const QString& text, double x, double y, double w = 6) {
    QList<ErkennungsZeichen> z;
    for (qsizetype i = 0; i < text.size(); ++i)
        z.append({text.mid(i, 1), {x + i * w, y, x + (i + 1) * w, y + 10}});
    return z;
}

QString beschreiben(const QList<ErkennungsVorschlag>& v, bool mitRechteck = true) {
    QStringList teile;
    for (const ErkennungsVorschlag& p : v)
        teile << p.name + u'|' + formular::feldTypName(p.typ) +
                     (mitRechteck ? u'|' + QStringLiteral("%1 %2 %3 %4")
                                               .arg(p.rechteck.links, 0, 'f', 1)
                                               .arg(p.rechteck.unten, 0, 'f', 1)
                                               .arg(p.rechteck.rechts, 0, 'f', 1)
                                               .arg(p.rechteck.oben, 0, 'f', 1)
                                  : QString());
    return teile.join(QStringLiteral("; "));
}

ErkennungsErgebnis auswerten(const QList<ErkennungsZeichen>& zeichen, const QList<PdfRechteck>& quadrate = {},
                             const QList<PdfRechteck>& widgets = {}, const QList<PdfRechteck>& waagrecht = {},
                             const QList<PdfRechteck>& senkrecht = {}) {
    return as::erkennungAuswerten(widgets, quadrate, {595, 842}, senkrecht, waagrecht, zeichen);
}

// ---- generated pages ------------------------------------------------------

QByteArray strom(const QByteArray& inhalt, const QByteArray& woerterbuch = {}) {
    return "<< " + woerterbuch + " /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt +
           "\nendstream";
}

QByteArray zuUnicode(const QByteArray& ziele) {
    return strom("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (UCS) /Supplement 0 >> def /CMapName /Velmor-UCS def /CMapType 2 def\n"
                 "1 begincodespacerange <00> <FF> endcodespacerange\n3 beginbfchar " +
                 ziele + " endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end");
}

// `text` in font /F`schrift` at `groesse` from (x, y); the bytes as given.
QByteArray text(int schrift, double groesse, double x, double y, const QByteArray& bytes) {
    return "BT /F" + QByteArray::number(schrift) + " " + test::pdfZahl(groesse) + " Tf " + test::pdfZahl(x) + " " +
           test::pdfZahl(y) + " Td (" + bytes + ") Tj ET\n";
}

struct Seite {
    QByteArray inhalt;
    QByteArray zusatz;  // more entries of the page dictionary
    double breite = 595;
    double hoehe = 842;
    double x0 = 0, y0 = 0;  // the origin of the media box
};

// Pages sharing one set of resources: /F1 Helvetica, /F2 ZapfDingbats,
// /F3 Wingdings whose codes read as themselves, /F4 Wingdings whose codes
// read as U+F0xx, /GS1 10 % opacity, /Fx a form drawing a 100 pt rule with
// its own matrix (moved 10 pt right).
QByteArray seitenPdf(const QList<Seite>& seiten) {
    const QByteArray wingdings = "/Type /Font /Subtype /TrueType /BaseFont /Wingdings /FirstChar 111 /LastChar 113 "
                                 "/Widths [750 750 750] /FontDescriptor 11 0 R";
    QList<QByteArray> o{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "",  // page tree below
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        "<< " + wingdings + " /ToUnicode 6 0 R >>",
        zuUnicode("<6F> <006F> <70> <0070> <71> <0071>"),
        "<< " + wingdings + " /ToUnicode 8 0 R >>",
        zuUnicode("<6F> <F06F> <70> <F070> <71> <F071>"),
        "<< /Type /ExtGState /CA 0.1 /ca 0.1 >>",
        strom("0 0 m 100 0 l S", "/Type /XObject /Subtype /Form /BBox [-1000 -1000 1000 1000] /Matrix [1 0 0 1 10 0]"),
        "<< /Type /FontDescriptor /FontName /Wingdings /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
        "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>",
    };
    QByteArray kinder;
    for (const Seite& s : seiten) {
        const int nummer = static_cast<int>(o.size()) + 1;
        kinder += QByteArray::number(nummer) + " 0 R ";
        o << "<< /Type /Page /Parent 2 0 R /MediaBox [" + test::pdfZahl(s.x0) + " " + test::pdfZahl(s.y0) + " " +
                 test::pdfZahl(s.x0 + s.breite) + " " + test::pdfZahl(s.y0 + s.hoehe) +
                 "] /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R /F4 7 0 R >> /ExtGState << /GS1 9 0 R >> "
                 "/XObject << /Fx 10 0 R >> >> /Contents " +
                 QByteArray::number(nummer + 1) + " 0 R " + s.zusatz + " >>";
        o << strom(s.inhalt);
    }
    o[1] = "<< /Type /Pages /Kids [" + kinder + "] /Count " + QByteArray::number(seiten.size()) + " >>";
    return test::pdfAusObjekten(o);
}

ErkennungsErgebnis erkennen(const QByteArray& pdf, int seite) {
    return test::imEngine([pdf, seite] {
        EngineDokument d = as::_dokumentLaden(pdf);
        return as::_erkennenImHintergrund(d.get(), seite);
    });
}

}  // namespace

// ---- lines and cells --------------------------------------------------------

TEST(Erkennung, LinienVerbindenNachLageUndLuecke) {
    struct Fall {
        const char* name;
        QList<PdfRechteck> stuecke;
        bool waagrecht;
        QList<PdfRechteck> erwartet;
    };
    const QList<Fall> faelle{
        {"lage 1.4 auseinander", {{0, 100, 50, 100}, {20, 101.4, 80, 101.4}}, true, {{0, 100, 80, 101.4}}},
        {"lage 1.6 auseinander", {{0, 100, 50, 100}, {20, 101.6, 80, 101.6}}, true,
         {{0, 100, 50, 100}, {20, 101.6, 80, 101.6}}},
        {"luecke 3", {{53, 10, 90, 10}, {0, 10, 50, 10}}, true, {{0, 10, 90, 10}}},
        {"luecke 3.5", {{0, 10, 50, 10}, {53.5, 10, 90, 10}}, true, {{0, 10, 50, 10}, {53.5, 10, 90, 10}}},
        {"senkrecht", {{10, 0, 10, 50}, {10.5, 52, 10.5, 70}}, false, {{10, 0, 10.5, 70}}},
        {"nicht endlich", {{0, 10, 50, 10}, {std::nan(""), 10, 60, 10}}, true, {{0, 10, 50, 10}}},
    };
    for (const Fall& f : faelle) {
        const QList<PdfRechteck> vorher = f.stuecke;
        EXPECT_EQ(as::linienVerbinden(f.stuecke, f.waagrecht), f.erwartet) << f.name;
        EXPECT_EQ(f.stuecke.size(), vorher.size());
    }
}

TEST(Erkennung, ZellenAusRahmen) {
    // A framed box of 100 × 20: one cell a little inside the frame.
    const QList<PdfRechteck> h{{100, 100, 200, 100}, {100, 120, 200, 120}};
    const QList<PdfRechteck> v{{100, 100, 100, 120}, {200, 100, 200, 120}};
    EXPECT_EQ(as::zellenFinden(h, v, 595, 842), (QList<PdfRechteck>{{101, 101, 199, 119}}));
    // Lines stopping 1.5 short of each other still close it.
    const QList<PdfRechteck> kurz{{101.5, 100, 198.5, 100}, {101.5, 120, 198.5, 120}};
    EXPECT_EQ(as::zellenFinden(kurz, v, 595, 842).size(), 1);
    // An L: the missing corner is a quarter of its box (75 % filled).
    const QList<PdfRechteck> lH{{100, 100, 200, 100}, {100, 200, 150, 200}, {150, 150, 200, 150}};
    const QList<PdfRechteck> lV{{100, 100, 100, 200}, {200, 100, 200, 150}, {150, 150, 150, 200}};
    EXPECT_TRUE(as::zellenFinden(lH, lV, 595, 842).isEmpty());
    // A frame around the whole page: its inside is more than half the page.
    const QList<PdfRechteck> rahmenH{{10, 10, 585, 10}, {10, 832, 585, 832}};
    const QList<PdfRechteck> rahmenV{{10, 10, 10, 832}, {585, 10, 585, 832}};
    EXPECT_TRUE(as::zellenFinden(rahmenH, rahmenV, 595, 842).isEmpty());
    EXPECT_TRUE(as::zellenFinden(h, v, 0, 842).isEmpty());
}

TEST(Erkennung, RasterBleibtBegrenzt) {
    EXPECT_EQ(as::_zellenRaster(595, 842)->c, 1);
    const ZellenRaster gross = *as::_zellenRaster(3000, 3000);
    EXPECT_NEAR(gross.c, 2.12, 0.01);
    // Crafted sizes: a box 10^9 × 1 pt, or not finite.
    for (const auto& [b, h] : QList<QPair<double, double>>{{3000, 3000}, {1e9, 1}, {1, 1e9}, {1e12, 1e12}, {7e5, 3}}) {
        const auto r = as::_zellenRaster(b, h);
        ASSERT_TRUE(r) << b << " × " << h;
        EXPECT_LE(double(r->spalten) * double(r->zeilen), as::maxRasterFelder) << b << " × " << h;
    }
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [b, h] : QList<QPair<double, double>>{{inf, 1}, {1, std::nan("")}, {-5, 5}})
        EXPECT_FALSE(as::_zellenRaster(b, h)) << b << " × " << h;

    const QString ergebnis = test::unterGrenzen([] {
        const QList<PdfRechteck> h{{0, 0.2, 1e9, 0.2}, {0, 0.8, 1e9, 0.8}};
        const QList<PdfRechteck> v{{5e8, 0, 5e8, 1}};
        (void)as::zellenFinden(h, v, 1e9, 1);
        (void)as::zellenFinden(h, v, std::numeric_limits<double>::infinity(), 1);
        return as::zellenFinden(h, v, std::nan(""), 1).isEmpty();
    }, {.cpuSekunden = 10, .speicherMiB = 64});
    EXPECT_EQ(ergebnis.toStdString(), "");
}

// ---- proposals and names ---------------------------------------------------

TEST(Erkennung, VorschlaegeUndNamen) {
    struct Fall {
        const char* name;
        ErkennungsErgebnis ergebnis;
        QString erwartet;
    };
    // Lines of text are apart in the character list, as the engine's line
    // breaks keep them.
    const QList<ErkennungsZeichen> umbruch = reihe("\n", 0, 0);
    const QList<ErkennungsZeichen> dreiZeilen = reihe("___", 100, 700, 7) + umbruch + reihe("___", 100, 600, 7) +
                                                umbruch + reihe("___", 100, 500, 7);
    const QList<Fall> faelle{
        {"drei Unterstriche", auswerten(reihe("___", 100, 700, 7)), "Textfeld|text|100.0 700.0 121.0 714.0"},
        {"zwei Unterstriche", auswerten(reihe("__", 100, 700, 10)), ""},
        {"sechs Punkte", auswerten(reihe("......", 100, 700, 4)), "Textfeld|text|100.0 700.0 124.0 714.0"},
        {"fünf Punkte", auswerten(reihe(".....", 100, 700, 5)), ""},
        {"sechs Auslassungen", auswerten(reihe(QString(6, QChar(0x2026)), 100, 700, 4)), "Textfeld|text|100.0 700.0 124.0 714.0"},
        {"schmaler Lauf", auswerten(reihe("___", 100, 700, 6)), ""},
        {"Quadrat mit Buchstabe", auswerten(reihe("X", 203, 602), {{200, 600, 212, 612}}), ""},
        {"Quadrat mit Unterstrich", auswerten(reihe("_", 203, 602), {{200, 600, 212, 612}}),
         "Kontrollkästchen|kontrollkaestchen|200.0 600.0 212.0 612.0"},
        {"Kastenzeichen mit Text rechts", auswerten(reihe("☐", 100, 500, 10) + reihe("Ja", 114, 500)),
         "Ja|kontrollkaestchen|100.0 500.0 110.0 510.0"},
        // Boxes in a row: each label ends where the next box begins.
        {"Kästchen in einer Reihe",
         auswerten(reihe("☐", 100, 500, 10) + reihe("Einzel", 114, 500) + reihe("☐", 160, 500, 10) +
                   reihe("Familie", 174, 500) + reihe("☐", 230, 500, 10) + reihe("Jugend", 244, 500)),
         "Einzel|kontrollkaestchen|100.0 500.0 110.0 510.0; Familie|kontrollkaestchen|160.0 500.0 170.0 510.0; "
         "Jugend|kontrollkaestchen|230.0 500.0 240.0 510.0"},
        {"Widget deckt 20 %", auswerten(reihe("_____", 100, 700, 10), {}, {{146, 700, 166, 714}}), ""},
        {"Widget deckt weniger", auswerten(reihe("_____", 100, 700, 10), {}, {{147, 700, 167, 714}}),
         "Textfeld|text|100.0 700.0 150.0 714.0"},
        {"Beschriftung mit Leerzeichen und Sternchen", auswerten(reihe("Vor Name *:", 20, 700) + reihe("____", 90, 700)),
         "VorName|text|90.0 700.0 114.0 714.0"},
        {"Namen zählen hoch", auswerten(dreiZeilen + reihe("☐", 300, 300, 10) + reihe("☐", 300, 200, 10)),
         "Textfeld|text|100.0 700.0 121.0 714.0; Textfeld 2|text|100.0 600.0 121.0 614.0; "
         "Textfeld 3|text|100.0 500.0 121.0 514.0; Kontrollkästchen|kontrollkaestchen|300.0 300.0 310.0 310.0; "
         "Kontrollkästchen 2|kontrollkaestchen|300.0 200.0 310.0 210.0"},
        {"Unterlinie mit Beschriftung",
         auswerten(reihe("Ort", 20, 300), {}, {}, {{60, 300, 260, 300}}), "Ort|text|60.0 301.0 260.0 316.0"},
        {"Unterlinie beschrieben", auswerten(reihe("Text", 100, 302), {}, {}, {{60, 300, 260, 300}}), ""},
        {"Unterlinie zu tief", auswerten({}, {}, {}, {{60, 50, 260, 50}}), ""},
        {"Unterlinie zu hoch", auswerten({}, {}, {}, {{60, 800, 260, 800}}), ""},
        {"Unterlinie als Zellrand",
         auswerten({}, {}, {}, {{60, 300, 260, 300}}, {{60, 290, 60, 310}, {260, 290, 260, 310}}), ""},
    };
    for (const Fall& f : faelle) {
        EXPECT_FALSE(f.ergebnis.zuUmfangreich) << f.name;
        EXPECT_EQ(beschreiben(f.ergebnis.vorschlaege).toStdString(), f.erwartet.toStdString()) << f.name;
    }
}

TEST(Erkennung, BeschriftungInZellen) {
    const PdfRechteck zelle{72, 600, 372, 620};
    // One line "Name:" 10 high: the field goes to its right.
    const auto rechts = as::_beschriftetInZelle(zelle, reihe("Name:", 76, 606), {});
    ASSERT_EQ(rechts.size(), 1);
    EXPECT_EQ(rechts[0].second, "Name");
    EXPECT_EQ(rechts[0].first, (PdfRechteck{109, 603, 370.5, 618.5}));
    EXPECT_TRUE(as::_beschriftetInZelle(zelle, reihe("Name", 76, 606), {}).isEmpty()) << "no colon, no field";
    // 24 points free below the only line: the field goes below it.
    const auto unten = as::_beschriftetInZelle({72, 500, 372, 560}, reihe("Anschrift:", 76, 545), {});
    ASSERT_EQ(unten.size(), 1);
    EXPECT_EQ(unten[0], qMakePair(PdfRechteck{73.5, 502, 370.5, 544}, QStringLiteral("Anschrift")));
    // A check box in the way: none.
    EXPECT_TRUE(as::_beschriftetInZelle({72, 500, 372, 560}, reihe("Anschrift:", 76, 545), {{200, 510, 210, 520}})
                    .isEmpty());
}

// ---- whole pages ---------------------------------------------------------------

TEST(Erkennung, SymbolKaestchen) {
    EXPECT_TRUE(as::symbolKaestchen(111, "Wingdings"));
    EXPECT_TRUE(as::symbolKaestchen(0xF06F, "ABCDEF+Wingdings-Regular"));
    EXPECT_FALSE(as::symbolKaestchen(112, "Wingdings"));
    EXPECT_TRUE(as::symbolKaestchen(113, "ZapfDingbats"));
    EXPECT_TRUE(as::symbolKaestchen(112, "Dingbats"));
    EXPECT_FALSE(as::symbolKaestchen(111, "Helvetica"));
}

TEST(Erkennung, GenerierteSeiten) {
    // Each page and the proposals it gives: name, type and, where the page
    // draws it with paths alone, the rectangle.
    struct Fall {
        const char* name;
        Seite seite;
        QString erwartet;
        bool mitRechteck = true;
    };
    const QByteArray rahmen = "0 0 0 RG 72 600 300 20 re S 72 500 300 60 re S 72 400 300 20 re S 72 300 300 20 re S "
                              "400 100 100 200 re S\n";
    const QList<Fall> faelle{
        {"Füllläufe",
         {text(1, 12, 72, 700, "Name: ___________") + text(1, 12, 72, 650, "__") + text(1, 12, 72, 600, "Ort ........") +
          text(1, 12, 72, 550, "Tel .....") + text(1, 6, 72, 500, "___") + text(1, 12, 72, 450, "Datum \x85\x85\x85\x85\x85\x85")},
         "Name|text; Ort|text; Datum|text", false},
        {"Quadrat 12 × 12 und Rahmen 100 × 40",
         {"100 600 12 12 re S 300 500 100 40 re S\n" + text(1, 10, 116, 602, "Ja")},
         "Ja|kontrollkaestchen|100.0 600.0 112.0 612.0; Textfeld|text|302.5 502.5 397.5 537.5"},
        {"Balken 200 × 1.5", {"100 300 200 1.5 re f\n" + text(1, 10, 20, 303, "Unterschrift")},
         "Unterschrift|text|100.0 302.5 300.0 317.5"},
        {"weiße und durchsichtige Striche",
         {"1 1 1 RG 100 600 m 300 600 l S 100 500 12 12 re S 0 0 0 RG /GS1 gs 100 400 m 300 400 l S "
          "100 300 12 12 re S\n"},
         ""},
        {"skalierte Form", {"q 2 0 0 2 50 200 cm /Fx Do Q\n"}, "Textfeld|text|70.0 201.0 270.0 216.0"},
        {"Symbolzeichen",
         {text(2, 12, 72, 700, "q") + text(1, 12, 90, 700, "Zapf") + text(3, 12, 72, 650, "o") +
          text(1, 12, 90, 650, "Wing") + text(4, 12, 72, 600, "o") + text(1, 12, 90, 600, "Privat") +
          text(3, 12, 72, 550, "p") + text(1, 12, 90, 550, "Nein") + text(1, 12, 72, 500, "o") +
          text(1, 12, 90, 500, "Text")},
         "Zapf|kontrollkaestchen; Wing|kontrollkaestchen; Privat|kontrollkaestchen", false},
        {"beschriftete und leere Zellen",
         {rahmen + text(1, 10, 76, 606, "Name:") + text(1, 10, 76, 545, "Anschrift:") + text(1, 10, 76, 406, "Ort")},
         "Name|text; Anschrift|text; Textfeld|text", false},
        {"Unterlinien an den Rändern",
         {"72 50 m 272 50 l S 72 800 m 272 800 l S 72 400 m 272 400 l S 72 200 m 272 200 l S\n" +
          text(1, 10, 100, 402, "gesehen") + text(1, 10, 20, 202, "Ort")},
         "Ort|text|72.0 201.0 272.0 216.0"},
        {"vorhandene Widgets",
         {text(1, 12, 72, 700, "Name: ___________"),
          "/Annots [<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [110 695 190 712] >>]"},
         ""},
        {"nur Widgets", {"", "/Annots [<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [72 600 272 620] >>]"},
         ""},
    };
    QList<Seite> seiten;
    for (const Fall& f : faelle)
        seiten << f.seite;
    const QByteArray pdf = seitenPdf(seiten);
    for (qsizetype i = 0; i < faelle.size(); ++i) {
        const ErkennungsErgebnis e = erkennen(pdf, static_cast<int>(i));
        EXPECT_EQ(beschreiben(e.vorschlaege, faelle[i].mitRechteck).toStdString(), faelle[i].erwartet.toStdString())
            << faelle[i].name;
    }
    // The cells' fields lie where the labels leave room.
    const ErkennungsErgebnis zellen = erkennen(pdf, 6);
    ASSERT_EQ(zellen.vorschlaege.size(), 3);
    EXPECT_NEAR(zellen.vorschlaege[0].rechteck.rechts, 369.5, 0.01);
    EXPECT_GT(zellen.vorschlaege[0].rechteck.links, 100);
    EXPECT_NEAR(zellen.vorschlaege[1].rechteck.unten, 503, 0.01);
    EXPECT_EQ(zellen.vorschlaege[2].rechteck, (PdfRechteck{74.5, 302.5, 369.5, 317.5}));
    // Symbols: each check box at its glyph, left of its label.
    const ErkennungsErgebnis symbole = erkennen(pdf, 5);
    for (const ErkennungsVorschlag& v : symbole.vorschlaege)
        EXPECT_LT(std::abs(v.rechteck.links - 72), 4) << v.name.toStdString();
    EXPECT_TRUE(erkennen(pdf, 99).vorschlaege.isEmpty()) << "a page that does not load";
}

TEST(Erkennung, SeiteWirdInRichtungIhresTextesGelesen) {
    // One form drawn in five ways, with the media box away from 0 0: each
    // gives the fields of the upright page, each in the page's own space
    // where the form draws it.
    const QByteArray form = "0 0 0 RG 72 600 300 20 re S 72 500 300 60 re S 72 300 300 20 re S 100 700 12 12 re S "
                            "72 200 m 272 200 l S\n" +
                            text(1, 10, 76, 606, "Name:") + text(1, 10, 76, 545, "Anschrift:") +
                            text(1, 10, 116, 702, "Ja") + text(1, 10, 20, 202, "Ort") +
                            text(1, 12, 72, 400, "Telefon: ___________");
    // Shown point (X, Y) of a 595 × 842 form into the page's space, and back.
    struct Fall {
        int drehung;
        QByteArray matrix;  // shown → page
    };
    // The form turned with the page (read as shown); then drawn sideways
    // on an unturned page, and upright on a page turned to show it
    // sideways: its text, not the page's /Rotate, says which way it reads.
    const Fall faelle[] = {{90, "0 1 -1 0 842 0"}, {180, "-1 0 0 -1 595 842"}, {270, "0 -1 1 0 0 595"},
                           {0, "0 1 -1 0 842 0"}, {90, "1 0 0 1 0 0"}};
    QList<Seite> seiten{{form}};
    for (const Fall& f : faelle) {
        const bool quer = f.matrix.startsWith("0 ");
        seiten << Seite{"q " + f.matrix + " cm\n" + form + "Q\n", "/Rotate " + QByteArray::number(f.drehung),
                        quer ? 842.0 : 595.0, quer ? 595.0 : 842.0, 100, -150};
    }
    // Move the content with the media box.
    for (qsizetype i = 0; i < seiten.size(); ++i)
        seiten[i].inhalt = "1 0 0 1 " + test::pdfZahl(seiten[i].x0) + " " + test::pdfZahl(seiten[i].y0) + " cm\n" +
                           seiten[i].inhalt;
    const QByteArray pdf = seitenPdf(seiten);
    const ErkennungsErgebnis aufrecht = erkennen(pdf, 0);
    ASSERT_EQ(beschreiben(aufrecht.vorschlaege, false).toStdString(),
              "Telefon|text; Ja|kontrollkaestchen; Name|text; Anschrift|text; Textfeld|text; Ort|text");
    for (qsizetype i = 0; i < std::ssize(faelle); ++i) {
        const ErkennungsErgebnis e = erkennen(pdf, static_cast<int>(i) + 1);
        ASSERT_EQ(beschreiben(e.vorschlaege, false).toStdString(), beschreiben(aufrecht.vorschlaege, false).toStdString())
            << faelle[i].drehung;
        // Each field lies where the form drew it: its shown rectangle
        // carried into the page by the form's matrix.
        const QStringList m = QString::fromLatin1(faelle[i].matrix).split(u' ');
        const double a = m[0].toDouble(), b = m[1].toDouble(), c = m[2].toDouble(), d = m[3].toDouble(),
                     ex = m[4].toDouble(), f = m[5].toDouble();
        for (qsizetype k = 0; k < e.vorschlaege.size(); ++k) {
            const PdfRechteck& r = aufrecht.vorschlaege[k].rechteck;
            const double x1 = a * r.links + c * r.unten + ex, y1 = b * r.links + d * r.unten + f;
            const double x2 = a * r.rechts + c * r.oben + ex, y2 = b * r.rechts + d * r.oben + f;
            const PdfRechteck erwartet{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
            const PdfRechteck& ist = e.vorschlaege[k].rechteck;
            EXPECT_TRUE(std::abs(ist.links - erwartet.links) < 0.01 && std::abs(ist.unten - erwartet.unten) < 0.01 &&
                        std::abs(ist.rechts - erwartet.rechts) < 0.01 && std::abs(ist.oben - erwartet.oben) < 0.01)
                << faelle[i].drehung << " " << e.vorschlaege[k].name.toStdString();
        }
    }
}

TEST(Erkennung, ZeitnachweisMitGestreiftenZeilen) {
    // A timesheet set with a typesetter's table tools: rules above and
    // below the header, no vertical lines, every other day's row shaded
    // cell by cell. The white rows between two shaded cells of a column
    // are cells too; the rule above the header carries nothing to write on.
    const auto datei = test::ersteLesbareDatei({"/usr/share/doc/texlive-doc/latex/milog/milog-formular.pdf"});
    if (!datei)
        GTEST_SKIP() << "milog-formular.pdf is not installed";
    const ErkennungsErgebnis e = erkennen(datei->first, 0);
    ASSERT_FALSE(e.zuUmfangreich);
    // Rows of the days lie between the header rule (581) and the bottom rule;
    // each is 13.7 points high, 31 of them, five columns wide enough.
    QMap<int, int> jeZeile;  // row from the top, 0-based → fields
    int aufDerKopflinie = 0;
    for (const ErkennungsVorschlag& v : e.vorschlaege) {
        if (v.typ != FeldTyp::text)
            continue;
        if (v.rechteck.unten > 599 && v.rechteck.unten < 603)
            ++aufDerKopflinie;
        const double mitte = (v.rechteck.unten + v.rechteck.oben) / 2;
        if (mitte < 578.1 && mitte > 578.1 - 31 * 13.748)
            ++jeZeile[int((578.1 - mitte) / 13.748)];
    }
    EXPECT_EQ(aufDerKopflinie, 0);
    ASSERT_EQ(jeZeile.size(), 31);
    for (auto it = jeZeile.cbegin(); it != jeZeile.cend(); ++it)
        EXPECT_EQ(it.value(), 5) << "Zeile " << it.key() + 1;
}

// ---- hostile pages ---------------------------------------------------------------

namespace {

// A page whose only drawing is a 200 pt rule inside `tiefe` nested forms.
QByteArray verschachtelt(int tiefe) {
    QList<QByteArray> o{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /X 5 0 R >> "
                        ">> /Contents 4 0 R >>",
                        strom("/X Do")};
    for (int i = 0; i < tiefe; ++i) {
        const int naechste = 5 + i + 1;
        const bool innen = i + 1 == tiefe;
        o << strom(innen ? QByteArray("100 300 m 300 300 l S") : QByteArray("/X Do"),
                   "/Type /XObject /Subtype /Form /BBox [0 0 595 842]" +
                       (innen ? QByteArray() : " /Resources << /XObject << /X " + QByteArray::number(naechste) + " 0 R >> >>"));
    }
    return test::pdfAusObjekten(o);
}

}  // namespace

TEST(Erkennung, FormenHoechstens32Ebenen) {
    EXPECT_EQ(beschreiben(erkennen(verschachtelt(32), 0).vorschlaege).toStdString(), "Textfeld|text|100.0 301.0 300.0 316.0");
    EXPECT_TRUE(erkennen(verschachtelt(33), 0).vorschlaege.isEmpty()) << "the walk stops at 32 levels";
}

TEST(Erkennung, FeindlicheSeitenEndenInGrenzen) {
    // 200,000 dashes of 3 pt, 4 pt apart along x, within one point of
    // height: no two join, and all lie within 1.5 pt of each other. Then a
    // box of 10^9 × 1 pt ruled across its whole width.
    QByteArray striche;
    striche.reserve(8'000'000);
    for (int i = 0; i < 200'000; ++i) {
        const double x = 10 + i * 7.0, y = 100 + (i % 100) * 0.01;
        striche += test::pdfZahl(x) + ' ' + test::pdfZahl(y) + " m " + test::pdfZahl(x + 3) + ' ' + test::pdfZahl(y) +
                   " l ";
    }
    striche += "S\n";
    const QByteArray pdf = seitenPdf(
        {{striche}, {"0 0.2 m 1000000000 0.2 l S 0 0.8 m 1000000000 0.8 l S 500000000 0 m 500000000 1 l S", {}, 1e9, 1}});
    const QString ergebnis = test::imEngine([pdf] {
        // In a child of the engine thread, which it copies alone.
        return test::unterGrenzen(
            [&] {
                EngineDokument d = as::_dokumentLaden(pdf);
                const ErkennungsErgebnis viele = as::_erkennenImHintergrund(d.get(), 0);
                const ErkennungsErgebnis breit = as::_erkennenImHintergrund(d.get(), 1);
                EngineSeite s(d.get(), 0);
                const QImage bild = engine_objekte::seiteRendern(s.get(), 60, 84, 0xFFFFFFFF, 0);
                return viele.zuUmfangreich && viele.vorschlaege.isEmpty() && !breit.zuUmfangreich && !bild.isNull();
            },
            {.cpuSekunden = 20, .speicherMiB = 512});
    });
    EXPECT_EQ(ergebnis.toStdString(), "");
    // The evaluation alone refuses what it is handed beyond its limits.
    QList<ErkennungsZeichen> zeichen;
    for (int i = 0; i <= as::maxErkennungsZeichen; ++i)
        zeichen.append({QStringLiteral("x"), {double(i % 500), double(i / 500), double(i % 500) + 1, double(i / 500) + 1}});
    EXPECT_TRUE(auswerten(zeichen).zuUmfangreich);
    QList<PdfRechteck> stuecke;
    for (int i = 0; i <= as::maxErkennungsStuecke; ++i)
        stuecke.append({0, double(i), 100, double(i)});
    EXPECT_TRUE(auswerten({}, {}, {}, stuecke).zuUmfangreich);
    // The engine thread is free afterwards.
    EXPECT_EQ(beschreiben(erkennen(seitenPdf({{"100 300 m 300 300 l S"}}), 0).vorschlaege).toStdString(),
              "Textfeld|text|100.0 301.0 300.0 316.0");
}
