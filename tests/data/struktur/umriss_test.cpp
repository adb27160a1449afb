// The outline read with the own object reader: destinations of every form,
// positions, items that lead to no page with their target entries, and the
// bounds that keep a crafted outline harmless.
#include "data/struktur/inhalt.h"
#include "data/struktur/umriss.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Three pages (the third with a crop box from y = 50), the named
// destinations "kap" (name tree, under a kid) and /alt (catalog /Dests),
// and the outline items given, chained as siblings at the top (objects
// from 20 on; the further objects from `n` on).
QByteArray mitUmriss(const QList<QByteArray>& eintraege, const QList<QByteArray>& weitere = {}, qint64 n = 40) {
    QList<std::pair<qint64, QByteArray>> o{
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /Names << /Dests 7 0 R >> /Dests << /alt 9 0 R >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 3 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 400] >>"},
        {4, "<< /Type /Page /Parent 10 0 R /MediaBox [0 0 200 400] >>"},
        {5, "<< /Type /Page /Parent 10 0 R /MediaBox [0 0 200 400] /CropBox [0 50 200 400] >>"},
        {6, "<< /Type /Outlines /First 20 0 R /Last " + QByteArray::number(19 + eintraege.size()) + " 0 R >>"},
        {7, "<< /Kids [8 0 R] >>"},
        {8, "<< /Limits [(a) (z)] /Names [(kap) [4 0 R /XYZ 0 300 0] (kaputt) [99 0 R /Fit]] >>"},
        {9, "<< /D [5 0 R /FitH 250] >>"},
        {10, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>"},
        {11, "<< /Length 9 >>\nstream\napp.beep\nendstream"},
        {12, "(https://example.test/a)"},
    };
    for (qsizetype i = 0; i < eintraege.size(); ++i) {
        QByteArray d = "<< /Parent 6 0 R " + eintraege[i];
        if (i + 1 < eintraege.size())
            d += " /Next " + QByteArray::number(21 + i) + " 0 R";
        o.append({20 + i, d + " >>"});
    }
    for (const QByteArray& w : weitere)
        o.append({n++, w});
    return test::pdfAusNummerierten(o);
}

LesezeichenEintrag seite(int ebene, int s, std::optional<double> oben, const QString& titel) {
    return {ebene, oben, s, titel};
}
// The same with the view the destination gives, its left edge and zoom.
LesezeichenEintrag mitSicht(LesezeichenEintrag e, const QByteArray& art, std::optional<double> links = std::nullopt,
                            std::optional<double> zoom = std::nullopt) {
    e.sicht.art = art;
    e.sicht.links = links;
    e.sicht.zoom = zoom;
    return e;
}
LesezeichenEintrag ohne(int ebene, const QString& titel, const QByteArray& aktion) {
    return {ebene, std::nullopt, 0, titel, aktion};
}

}  // namespace

TEST(EigenerUmriss, ZieleJederFormMitLageUndOhneSeite) {
    const QByteArray pdf = mitUmriss(
        {
            "/Title (Benannt) /Dest (kap)",
            "/Title (Alt) /Dest /alt",
            "/Title (Rechteck) /Dest [5 0 R /FitR 0 60 100 150]",
            "/Title (Aktion) /A << /S /GoTo /D [2 /XYZ null null null] >>",
            "/Title (Netz) /A << /S /URI /URI 12 0 R >> /First 40 0 R /Last 40 0 R /Count -1",
            "/Title (Fern) /A << /S /GoToR /F (b.pdf) /D [0 /Fit] >>",
            "/Title (Skript) /A << /S /JavaScript /JS 11 0 R >>",
            "/Title (Fehlt) /Dest (kaputt)",
            "/Title (  ) /First 41 0 R /Last 41 0 R",
        },
        {
            "<< /Title (Kind) /Parent 24 0 R >>",
            "<< /Title (Enkel) /Parent 28 0 R /Dest [3 0 R /XYZ 0 0 0] /Next 20 0 R >>",
        });
    const std::optional<QList<LesezeichenEintrag>> gelesen = umriss::lesen(pdf, 3);
    ASSERT_TRUE(gelesen);
    LesezeichenEintrag rechteck = mitSicht(seite(0, 3, 100, "Rechteck"), "/FitR", 0);
    rechteck.sicht.rechts = 100;
    rechteck.sicht.unten = 10;
    const QList<LesezeichenEintrag> erwartet{
        mitSicht(seite(0, 2, 300, "Benannt"), "/XYZ", 0, 0),
        mitSicht(seite(0, 3, 200, "Alt"), "/FitH"),  // 250 above the crop box's lower edge at 50
        rechteck,
        mitSicht(seite(0, 3, std::nullopt, "Aktion"), "/XYZ"),
        {0, std::nullopt, 0, "Netz", "/A << /S /URI /URI <68747470733a2f2f6578616d706c652e746573742f61> >>", true},
        ohne(1, "Kind", ""),
        ohne(0, "Fern", "/A << /S /GoToR /F <622e706466> /D [0 /Fit] >>"),
        // The script's stream cannot stand in another file: the item stays
        // without it.
        ohne(0, "Skript", ""),
        ohne(0, "Fehlt", "/Dest <6b6170757474>"),
        // A blank title is an item all the same, with its child below it;
        // the child's /Next loops back.
        ohne(0, "  ", ""),
        mitSicht(seite(1, 1, 0, "Enkel"), "/XYZ", 0, 0),
    };
    ASSERT_EQ(gelesen->size(), erwartet.size());
    for (qsizetype i = 0; i < erwartet.size(); ++i) {
        EXPECT_EQ((*gelesen)[i], erwartet[i]) << i << " " << (*gelesen)[i].titel.toStdString() << " "
                                              << (*gelesen)[i].aktion.value_or("-").toStdString();
    }
}

TEST(EigenerUmriss, LiestNichtWasDieEngineAndersZaehlenKoennte) {
    const QByteArray pdf = mitUmriss({"/Title (a) /Dest [3 0 R /Fit]"});
    EXPECT_FALSE(umriss::lesen(pdf, 2)) << "the engine counts other pages";
    EXPECT_FALSE(umriss::lesen("kein PDF", 1));
    const QByteArray ohneUmriss = test::pdfAusNummerierten({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                                            {3, "<< /Type /Page /Parent 2 0 R >>"}});
    ASSERT_TRUE(umriss::lesen(ohneUmriss, 1));
    EXPECT_TRUE(umriss::lesen(ohneUmriss, 1)->isEmpty());
}

TEST(EigenerUmriss, TiefeUndBreiteSindBegrenzt) {
    // A chain of first children far deeper than the engine walk goes, and
    // an action that names itself.
    QList<QByteArray> weitere;
    for (int i = 0; i < 200; ++i)
        weitere << "<< /Title (t" + QByteArray::number(i) + ") /Dest [3 0 R /Fit] /First " +
                       QByteArray::number(41 + i) + " 0 R >>";
    weitere << "<< /S /URI /URI (x) /Next 240 0 R >>";
    const QByteArray pdf = mitUmriss({"/Title (Wurzel) /First 40 0 R /A 240 0 R"}, weitere);
    const std::optional<QList<LesezeichenEintrag>> gelesen = umriss::lesen(pdf, 3);
    ASSERT_TRUE(gelesen);
    EXPECT_EQ(gelesen->size(), inhalt::maxTiefe);
    EXPECT_EQ(gelesen->first(), ohne(0, "Wurzel", ""));
    EXPECT_EQ(gelesen->last().ebene, inhalt::maxTiefe - 1);

    // Many items that share one large action by reference: it is made
    // once, so every item keeps it within the bound on all actions.
    QList<QByteArray> geteilt;
    for (int i = 0; i < 300; ++i)
        geteilt << "/Title (t" + QByteArray::number(i) + ") /A 1000 0 R";
    const QByteArray zahlen = QByteArray("[") + QByteArray("7 ").repeated(4000) + "]";
    const std::optional<QList<LesezeichenEintrag>> alle =
        umriss::lesen(mitUmriss(geteilt, {"<< /S /URI /URI (x) /Zusatz 1001 0 R >>", zahlen}, 1000), 3);
    ASSERT_TRUE(alle);
    ASSERT_EQ(alle->size(), 300);
    EXPECT_GT(alle->first().aktion.value_or("").size(), 8000);
    EXPECT_EQ(alle->last().aktion, alle->first().aktion);
}
