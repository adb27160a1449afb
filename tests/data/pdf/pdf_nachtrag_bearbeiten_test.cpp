// Editing object texts: enclosing dictionaries, inline dictionaries moved
// into objects, entries read, set and removed, and the number format.
#include "data/pdf/pdf_nachtrag_bearbeiten.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <gtest/gtest.h>

using namespace velmor;
namespace pn = velmor::pdf_nachtrag;

TEST(ObjektTexte, InnerstesDictUeberspringtStrings) {
    const QByteArray text = "<< /A << /B 1 >> /C (<< /X) /H <3c3c> /D << /E [<< /F 1 >>] /G 2 >> >>";
    const auto bei = [&](const char* schluessel) { return pn::_innerstesDict(text, text.indexOf(schluessel)); };
    EXPECT_EQ(bei("/B"), text.indexOf("<< /B"));
    EXPECT_EQ(bei("/C"), 0);
    EXPECT_EQ(bei("/X"), std::nullopt) << "inside a string";
    EXPECT_EQ(bei("/D"), 0) << "after a string with << in it";
    EXPECT_EQ(bei("/F"), text.indexOf("<< /F"));
    EXPECT_EQ(bei("/G"), text.indexOf("<< /E"));
    EXPECT_EQ(pn::_innerstesDict("[1 2] /A", 6), std::nullopt);
}

TEST(ObjektTexte, MarkierteDictsWerdenEigeneObjekte) {
    // A page with inline annotations, one of them with a nested marked
    // dictionary, and a marker of its own behind them.
    const QByteArray seite = "<< /Type /Page /Annots [<< /M (1) >> 9 0 R << /Popup << /M (2) >> /M (3) >>] "
                             "/Contents (/M (0)) /M (4) >>";
    const QByteArray pdf = test::pdfAusObjekten({"<< /Type /Catalog /Pages 2 0 R >>", seite});
    const PdfRoh roh(pdf);
    PdfAenderungen aenderungen(roh);
    QStringList gesehen;
    QByteArray eigenerText;
    pn::markierteDicts(aenderungen, {2}, QRegularExpression("/M \\("), [&](const MarkiertesDict& d) {
        if (d.eigenes())
            eigenerText = d.text;
        QStringList werte;
        for (const qsizetype m : d.marken)
            werte << pn::textAb(d.text, m + 2).value_or(std::pair{QString("?"), 0}).first;
        gesehen << QString::number(d.nummer) + ":" + werte.join(",") + (d.eigenes() ? " eigen" : "");
    });
    // From the last dictionary to the first; new numbers past /Size (3)
    // and past the 9 the page names, though the file lacks that object.
    EXPECT_EQ(gesehen, (QStringList{"10:2", "11:3", "12:1", "2:4 eigen"}));
    EXPECT_EQ(aenderungen.geaendert(12), "<< /M (1) >>");
    EXPECT_EQ(aenderungen.geaendert(11), "<< /Popup  10 0 R  /M (3) >>");
    EXPECT_EQ(aenderungen.geaendert(2), "<< /Type /Page /Annots [ 12 0 R  9 0 R  11 0 R ] /Contents (/M (0)) /M (4) >>");
    EXPECT_EQ(eigenerText, aenderungen.geaendert(2)) << "the page as handed on refers to the new objects";
}

TEST(ObjektTexte, EintraegeLesenSetzenEntfernen) {
    EXPECT_EQ(pn::_tLesen("<< /FT /Tx /T (a\\)b (c)) /TU (x) >>"), "a)b (c)");
    EXPECT_EQ(pn::_tLesen("<< /T <FEFF00E4> >>"), QStringLiteral("ä"));
    EXPECT_EQ(pn::_tLesen("<< /TU (x) /T /Name >>"), std::nullopt);

    EXPECT_EQ(pn::_nameSetzen("<< /AS /Off /V /Ja >>", "/AS", "/Ja"), "<< /AS /Ja /V /Ja >>");
    EXPECT_EQ(pn::_nameSetzen("<< /V (x) >>", "/AS", "/Off"), "<< /V (x)  /AS /Off >>");
    // A state written as a string, and a key given twice: one entry stays.
    EXPECT_EQ(pn::_nameSetzen("<</AS(Off)/F 4/V /Off /AS /Off>>", "/AS", "/Ja"), "<</AS /Ja/F 4/V /Off >>");
    // Only the dictionary's own entry, not one of a nested dictionary.
    EXPECT_EQ(pn::_nameSetzen("<< /MK << /AS /x >> /AS /Off >>", "/AS", "/Ja"), "<< /MK << /AS /x >> /AS /Ja >>");

    EXPECT_EQ(pn::_nameLesen("/Auswahl#201"), "Auswahl 1");
    EXPECT_EQ(pn::_nameLesen("/#C3#84"), QStringLiteral("Ä"));
    EXPECT_EQ(pn::_nameLesen("/a#zz#4"), "a#zz#4");

    EXPECT_EQ(pn::ohneEintrag("<< /A 1 0 R /B << /A 2 >> /A [1 (])] /C (/A) >>", "/A"),
              "<<  /B << /A 2 >>  /C (/A) >>");
    EXPECT_EQ(pn::ohneEintrag("<< /A (offen >>", "/A"), std::nullopt);
    EXPECT_EQ(pn::eintragWert("<< /Parent 3 0 R /P 4 0 R >>", "/P"), "4 0 R");
    EXPECT_EQ(pn::mitEintraegen("<< /A 1 >>", "/B 2"), "<< /A 1  /B 2 >>");
    EXPECT_EQ(pn::klammerWoerter("<< /Rect [ 1 2.5\n3 x ] >>", "/Rect"), (QList<QByteArray>{"1", "2.5", "3", "x"}));
    // A NUL byte between numbers ends neither the words nor the walk.
    EXPECT_EQ(pn::klammerWoerter(QByteArray("/MediaBox [0 0\0 200 200]", 25), "/MediaBox").value_or(QList<QByteArray>()).size(), 4);
}

TEST(ObjektTexte, ZahlenMitHoechstensZweiStellen) {
    const QList<std::pair<double, QByteArray>> faelle{{1.5, "1.5"},   {2, "2"},          {0, "0"},
                                                      {99.25, "99.25"}, {0.125, "0.13"}, {-0.001, "0"},
                                                      {6.15, "6.15"},  {-3.456, "-3.46"}, {1200, "1200"}};
    for (const auto& [zahl, text] : faelle)
        EXPECT_EQ(pn::_z(zahl), text) << zahl;
}
