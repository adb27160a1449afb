// Layers: read from the optional content of a file, bound to the own
// annotations, written back with their visibility and the file's own
// arrangement, and a whole save read back by qpdf and poppler.
#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/dokument/speichern/dokument_speichern.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/struktur/ebenen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QImage>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The dictionary's /Length counts the content alone, not the line break put before "endstream", so
// strom("") gives a valid stream of length 0 for the empty second page.
QByteArray strom(const QByteArray& inhalt) {
    return "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream";
}

// Groups 10-13 ("Grundriss", "Maße", "Notizen", "Maße" again) and a
// configuration `d`; a page whose black bars lie in groups 10, 11 and 12
// (bars at y 700, 600, 500) and a second page; `weitere` objects join them.
QByteArray mitEbenen(const QByteArray& d, const QList<std::pair<qint64, QByteArray>>& weitere = {}) {
    // Each /gN leads through the page's /Properties to a group: /g0 to 10, /g1 to 11, /g2 to 12.
    // Group 13 is listed as /g3 but marks no content, so the second "Maße" can't change the
    // picture, just what is read and written. A bar at y 700 covers 700 to 740.
    const QByteArray inhalt = "/OC /g0 BDC 0 g 50 700 400 40 re f EMC /OC /g1 BDC 0 g 50 600 400 40 re f EMC "
                              "/OC /g2 BDC 0 g 50 500 400 40 re f EMC";
    // `d` goes in as raw text behind /D, so "null" serves as a missing configuration. The group
    // names differ in spelling on purpose: 11 is UTF-16 with a byte order mark and 13 uses the
    // octal escape for ß, yet both must read as "Maße", and 12 carries blanks that have to be
    // trimmed. Objects in `weitere` need numbers not used here, such as 14.
    return test::pdfAusNummerierten(QList<std::pair<qint64, QByteArray>>{
        {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R 11 0 R 12 0 R 13 0 R] /D " + d + " >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 595 842] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Properties << /g0 10 0 R /g1 11 0 R "
            "/g2 12 0 R /g3 13 0 R >> >> >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
        {5, strom(inhalt)},
        {6, strom("")},
        {10, "<< /Type /OCG /Name (Grundriss) >>"},
        {11, "<< /Type /OCG /Name <FEFF004D006100DF0065> >>"},
        {12, "<< /Type /OCG /Name (  Notizen ) >>"},
        {13, "<< /Type /OCG /Name (Ma\\337e) /Intent /View >>"},
    } + weitere);
}

// With /BaseState /OFF a group shows when /ON names it, which here is 11. Group 13 shares the name
// of 11 but is missing from both /ON and /Order: it is hidden by itself while its layer "Maße"
// counts as visible. The write tests rely on this split.
const QByteArray grundAus = "<< /BaseState /OFF /ON [11 0 R] /Order [10 0 R (Details) [11 0 R 12 0 R]] "
                            "/RBGroups [[10 0 R 12 0 R]] /Locked [10 0 R] "
                            "/AS [<< /Event /Print /Category [/Print] /OCGs [12 0 R] >>] >>";

QList<EbenenEintrag> lesen(const QByteArray& pdf) { return ebenen::ebenenAus(PdfObjekte::text(pdf)); }

// How much ink lies in the bars of page 1 at 700, 600 and 500, as poppler
// draws it: "ja" for a drawn bar.
QStringList balken(const QByteArray& pdf) {
    // At 18 dpi a point is a quarter of a pixel, so a bar 40 points high becomes 10 pixel rows and
    // its middle lies well away from blurred edges.
    const QImage bild = QImage::fromData(
        test::programmAusgabe("pdftoppm", {"-r", "18", "-gray", "-f", "1", "-l", "1", "DATEI"}, pdf));
    QStringList ergebnis;
    // One entry can't equal the three a caller expects, so a failed rendering shows up as a failed
    // comparison instead of a read from a null image.
    if (bild.isNull())
        return {"kein Bild"};
    const double skala = 18.0 / 72.0;
    for (const int y : {700, 600, 500}) {
        // PDF counts y upwards and the image counts rows downwards. The middle of the bar is y +
        // 20: for 700 that gives (842 - 720) * 0.25 = 30.5, row 30; 600 gives row 55 and 500 row
        // 80. The column is 200 * 0.25 = 50, inside the bar's span from 12.5 to 112.5.
        const int zeile = int((842 - y - 20) * skala);
        ergebnis << (qGray(bild.pixel(int(200 * skala), zeile)) < 128 ? "ja" : "nein");
    }
    return ergebnis;
}

// The catalog's /OCProperties as qpdf reads the file, with references
// replaced by the group names.
QString eigenschaftenLaut(const QByteArray& pdf, const QString& schluessel) {
    // qpdf's JSON puts a header at index 0 of the "qpdf" array and the objects at index 1, keyed
    // "obj:10 0 R" and so on, with the trailer beside them.
    const QJsonObject objekte = test::qpdfJson(pdf, {"qpdf"}).value("qpdf").toArray().at(1).toObject();
    const auto wert = [&](QJsonValue v) {
        // A reference may lead to another reference; the limit of 8 steps ends a chain that runs
        // in a circle. A value that is no reference comes back unchanged.
        for (int i = 0; i < 8 && v.isString() && v.toString().endsWith(" R"); ++i)
            v = objekte.value("obj:" + v.toString()).toObject().value("value");
        return v;
    };
    const QJsonObject trailer = objekte.value("trailer").toObject().value("value").toObject();
    // Root, /OCProperties and /D may each be direct or indirect, so each goes through `wert`. A
    // missing step turns into an empty object, and the lookup then ends in "fehlt".
    const QJsonObject d =
        wert(wert(wert(trailer.value("/Root")).toObject().value("/OCProperties")).toObject().value("/D")).toObject();
    // The lambda calls itself for nested arrays and dictionaries, which needs a named
    // std::function that it captures by reference.
    std::function<QString(const QJsonValue&)> text = [&](const QJsonValue& v) -> QString {
        if (v.isArray()) {
            QStringList teile;
            for (const QJsonValue& e : v.toArray())
                teile << text(e);
            return "[" + teile.join(' ') + "]";
        }
        if (v.isObject()) {
            QStringList teile;
            const QJsonObject o = v.toObject();
            // QJsonObject iterates in the order of its keys, not of the file. The expected text
            // for /AS therefore starts with /Category although the file writes /Event first.
            for (auto it = o.begin(); it != o.end(); ++it)
                teile << it.key() + " " + text(it.value());
            return "<<" + teile.join(' ') + ">>";
        }
        // References are strings in this JSON too, so they must be handled before the plain
        // strings below, or "10 0 R" would appear in place of "Grundriss".
        if (v.isString() && v.toString().endsWith(" R")) {
            // qpdf writes a string it takes for text after "u:", others as
            // hex after "b:".
            const QString name = wert(v).toObject().value("/Name").toString();
            return (name.startsWith("b:") ? QString::fromLatin1(QByteArray::fromHex(name.mid(2).toLatin1()))
                                          : name.mid(2))
                .trimmed();
        }
        // Text such as "u:Details" loses its prefix, while PDF names such as /Print keep their
        // slash.
        if (v.isString())
            return v.toString().startsWith("u:") ? v.toString().mid(2) : v.toString();
        return "?";
    };
    // "fehlt" keeps an absent key apart from an empty array, which gives "[]"; the write tests
    // check both.
    return d.contains(schluessel) ? text(d.value(schluessel)) : "fehlt";
}

}  // namespace

TEST(Ebenen, LesenJeKonfiguration) {
    // Entries are expected in the order in which /OCGs first brings a name. In the second case 11
    // is off but 13, also "Maße", is not, so the layer stays visible. In the fourth, the blank
    // name and the missing name both become "Ebene" and merge into one entry.
    const struct {
        const char* fall;
        QByteArray pdf;
        QList<EbenenEintrag> ebenen;
    } faelle[] = {
        {"BaseState OFF: only /ON shows; names merged and trimmed", mitEbenen(grundAus),
         {{"Grundriss", false}, {"Maße", true}, {"Notizen", false}}},
        {"/OFF hides; one of two groups of a name visible keeps it visible", mitEbenen("<< /OFF [12 0 R 11 0 R] >>"),
         {{"Grundriss", true}, {"Maße", true}, {"Notizen", false}}},
        {"no /D: all visible", mitEbenen("null"), {{"Grundriss", true}, {"Maße", true}, {"Notizen", true}}},
        {"blank and missing names",
         test::pdfAusNummerierten({{1, "<< /Type /Catalog /OCProperties << /OCGs [2 0 R 3 0 R 4 0 R] >> >>"},
                                   {2, "<< /Type /OCG /Name (  ) >>"},
                                   {3, "<< /Type /OCG >>"},
                                   {4, "<< /Type /OCG /Name (A) >>"}}),
         {{"Ebene", true}, {"A", true}}},
        {"no properties", test::pdfAusNummerierten({{1, "<< /Type /Catalog >>"}}), {}},
        {"properties that are no dictionary", test::pdfAusNummerierten({{1, "<< /Type /Catalog /OCProperties 7 >>"}}),
         {}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(lesen(f.pdf), f.ebenen) << f.fall;
}

TEST(Ebenen, ZuordnenBindetMarkenUndLegtFehlendeGruppenAn) {
    // The catalog has no /OCProperties, so groups 2 and 3 must be found by their own objects.
    // Annotation 4 points at object 9, which doesn't exist, and 5 spells "(Klammer) \" in UTF-16.
    // The highest number is 13, so the first new group becomes 14.
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 12 0 R >>"},
        {2, "<< /Type /OCG /Name (Ma\\337e) >>"},
        {3, "<< /Type /OCG /Name (Ma\\337e) >>"},
        {4, "<< /Type /Annot /Subtype /Square /VelmorEbene (Ma\\337e) /OC 9 0 R >>"},
        {5, "<< /Type /Annot /Subtype /Square /VelmorEbene <FEFF0028004B006C0061006D006D0065007200290020005C> >>"},
        {6, "<< /Type /Annot /Subtype /Square /VelmorEbene (Neu) >>"},
        {7, "<< /Type /Annot /Subtype /Square /VelmorEbene (  ) >>"},
        {12, "<< /Type /Pages /Kids [13 0 R] /Count 1 >>"},
        {13, "<< /Type /Page /Parent 12 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R 7 0 R] >>"},
    });
    // "Maße" already has a group, " Leer " is trimmed and the empty name makes none. That leaves
    // 14, 15 and 16 for the three new names, and 17 for "Neu", which just annotation 6 asks for.
    const QByteArray neu = ebenen::ebenenZuordnen(pdf, {"Maße", "(Klammer) \\", " Leer ", "", QStringLiteral("Größe")});
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0);
    const PdfRoh roh(neu);
    // New groups in the order of the names, then those only annotations name.
    EXPECT_EQ(roh.objekt(14), "<< /Type /OCG /Name (\\(Klammer\\) \\\\) >>");
    EXPECT_EQ(roh.objekt(15), "<< /Type /OCG /Name (Leer) >>");
    // A name beyond ASCII is written as hex UTF-16 with the mark FEFF in front; the ASCII names
    // stay literal strings, with brackets and backslash escaped.
    EXPECT_EQ(roh.objekt(16), "<< /Type /OCG /Name <FEFF0047007200F600DF0065> >>");
    EXPECT_EQ(roh.objekt(17), "<< /Type /OCG /Name (Neu) >>");
    EXPECT_TRUE(roh.objekt(4)->endsWith("/OC 2 0 R >>")) << "the first of two groups of a name owns it";
    EXPECT_EQ(roh.objekt(4)->count("/OC "), 1) << "an old /OC is replaced, not doubled";
    EXPECT_TRUE(roh.objekt(5)->endsWith("/OC 14 0 R >>"));
    EXPECT_TRUE(roh.objekt(6)->endsWith("/OC 17 0 R >>"));
    EXPECT_EQ(roh.objekt(7), PdfRoh(pdf).objekt(7)) << "a blank marker binds nothing";
    // Names read back as written.
    const QByteArray geschrieben = ebenen::ebenenSchreiben(neu, {{"Leer", false}});
    // The list passed to the write named "Leer" alone, so the other layers must come back visible.
    // " (aus)" marks a hidden one, which lets one comparison cover names, order and visibility.
    QStringList namen;
    for (const EbenenEintrag& e : lesen(geschrieben))
        namen << e.name + (e.sichtbar ? "" : " (aus)");
    EXPECT_EQ(namen, (QStringList{"Maße", "(Klammer) \\", "Leer (aus)", QStringLiteral("Größe"), "Neu"}));
}

TEST(Ebenen, SchreibenBehaeltDieAnordnungDerDatei) {
    const QByteArray pdf = mitEbenen(grundAus);
    // A layer's visibility goes to all groups of its name. Group 13 was hidden by the base state
    // and becomes visible with "Maße", so /OFF holds 10 and 12. If the list leaves "Maße" out, as
    // a later call here does, 11 stays visible and 13 hidden, and that single group puts "Maße"
    // into /OFF.
    const QByteArray neu = ebenen::ebenenSchreiben(pdf, {{"Grundriss", false}, {"Maße", true}, {"Notizen", false}});
    // The write appends an update behind the old bytes, so the original file stays as an unchanged
    // prefix.
    EXPECT_TRUE(neu.startsWith(pdf));
    EXPECT_EQ(test::qpdfPruefen(neu).first, 0);
    EXPECT_EQ(eigenschaftenLaut(neu, "/OFF"), "[Grundriss Notizen]");
    // /OFF now says everything. Without /BaseState the PDF default is ON, and an old /BaseState
    // /OFF left in place would hide groups that /OFF doesn't name.
    EXPECT_EQ(eigenschaftenLaut(neu, "/BaseState"), "fehlt");
    EXPECT_EQ(eigenschaftenLaut(neu, "/ON"), "fehlt");
    EXPECT_EQ(eigenschaftenLaut(neu, "/Order"), "[Grundriss Details [Maße Notizen] Maße]")
        << "the nested order stays; the group it did not name joins flat";
    EXPECT_EQ(eigenschaftenLaut(neu, "/RBGroups"), "[[Grundriss Notizen]]");
    EXPECT_EQ(eigenschaftenLaut(neu, "/Locked"), "[Grundriss]");
    EXPECT_EQ(eigenschaftenLaut(neu, "/AS"), "[<</Category [/Print] /Event /Print /OCGs [Notizen]>>]");
    EXPECT_EQ(lesen(neu), (QList<EbenenEintrag>{{"Grundriss", false}, {"Maße", true}, {"Notizen", false}}));
    EXPECT_EQ(balken(neu), (QStringList{"nein", "ja", "nein"}));

    // A damaged object that names a group costs only itself.
    const QByteArray mitKaputtem =
        ebenen::ebenenSchreiben(mitEbenen(grundAus, {{14, "<< /Type /OCG /Name (Kaputt >>"}}),
                                {{"Grundriss", false}, {"Maße", true}, {"Notizen", false}});
    // The unclosed string in object 14 swallows the closing brackets, so the object can't be read;
    // the result must equal the one without it.
    EXPECT_EQ(eigenschaftenLaut(mitKaputtem, "/OFF"), "[Grundriss Notizen]");

    // Layers the list does not name keep what the file says of their groups.
    EXPECT_EQ(eigenschaftenLaut(ebenen::ebenenSchreiben(pdf, {{"Grundriss", true}}), "/OFF"), "[Notizen Maße]");

    // A file without a configuration gets the flat form; an empty hidden
    // list is an empty array.
    const QByteArray flach = ebenen::ebenenSchreiben(mitEbenen("null"), {{"Grundriss", true}});
    // The flat form lists the groups as /OCGs does, so "Maße" appears twice, once for each of its
    // groups.
    EXPECT_EQ(eigenschaftenLaut(flach, "/Order"), "[Grundriss Maße Notizen Maße]");
    EXPECT_EQ(eigenschaftenLaut(flach, "/OFF"), "[]");
    // An empty list asks for no change, and the bytes must come back without an appended update.
    EXPECT_EQ(ebenen::ebenenSchreiben(pdf, {}), pdf);
    const QByteArray ohneGruppen = test::pdfAusNummerierten({{1, "<< /Type /Catalog >>"}});
    // Writing doesn't create groups: hiding "A" in a file without any leaves the bytes alone. New
    // groups come from ebenenZuordnen.
    EXPECT_EQ(ebenen::ebenenSchreiben(ohneGruppen, {{"A", false}}), ohneGruppen);
}

TEST(Ebenen, SpeichernEinesNeuZusammengesetztenDokuments) {
    // The second page deleted: the engine assembles the output, the layers
    // come back with the file's arrangement and visibility, and a new
    // layer's annotation carries its group.
    auto m = test::warteAuf(dokument_laden::oeffnen(mitEbenen(grundAus), "ebenen.pdf"));
    EXPECT_EQ(m->daten().ebenen, (QList<EbenenEintrag>{{"Grundriss", false}, {"Maße", true}, {"Notizen", false}}));
    // Page indexes count from 0 here, so {1} is the second page, and the annotation below goes to
    // the first.
    seiten_bearbeitung::loeschen(*m, {1});
    anmerkungs_bearbeitung::anmerkungHinzufuegen(*m, 0,
                                                 Anmerkung::neu({.art = AnmerkungsArt::rechteck,
                                                                 .ebene = "Skizze",
                                                                 .punkte = {{100, 100}, {200, 200}},
                                                                 .farbe = 0xFF1565C0,
                                                                 .breite = 2}));
    const SpeicherErgebnis gespeichert = test::warteAuf(dokument_speichern::speichern(*m));
    // The list names what the save left out; if it isn't empty, its entries become the failure
    // message.
    EXPECT_TRUE(gespeichert.uebersprungen.isEmpty()) << gespeichert.uebersprungen.join(", ").toStdString();
    const QByteArray& pdf = gespeichert.pdf;
    EXPECT_EQ(test::qpdfPruefen(pdf).first, 0);
    EXPECT_EQ(balken(pdf), (QStringList{"nein", "ja", "nein"}));
    EXPECT_EQ(eigenschaftenLaut(pdf, "/OFF"), "[Grundriss Notizen]");
    // "Skizze" has no place in the file's /Order, so its group joins flat at the end, behind the
    // second "Maße" that was added the same way.
    EXPECT_EQ(eigenschaftenLaut(pdf, "/Order"), "[Grundriss Details [Maße Notizen] Maße Skizze]");
    EXPECT_EQ(eigenschaftenLaut(pdf, "/RBGroups"), "[[Grundriss Notizen]]");
    QList<EbenenEintrag> erwartet{{"Grundriss", false}, {"Maße", true}, {"Notizen", false}, {"Skizze", true}};
    EXPECT_EQ(lesen(pdf), erwartet);
    // The annotation names its group by /OC.
    const PdfRoh roh(pdf);
    QList<qint64> markiert = roh.mitSchluessel("/VelmorEbene");
    // The search result is narrowed to objects whose dictionary really holds the marker. This also
    // drops unreadable ones, so the dictionary of the one left can be dereferenced below.
    markiert.removeIf([&](qint64 nr) { return !roh.dict(nr).value_or("").contains("/VelmorEbene"); });
    ASSERT_EQ(markiert.size(), 1);
    const std::optional<qint64> gruppe = PdfRoh::verweis(*roh.dict(markiert[0]), "/OC");
    ASSERT_TRUE(gruppe);
    EXPECT_TRUE(roh.dict(*gruppe)->contains("/Name (Skizze)"));
    test::warteAuf(m->dispose());
}
