// Bookmarks as values, the two list operations on levelled lists, and the
// outline of a file read through the engine.
#include "data/struktur/inhalt.h"
#include "data/struktur/lesezeichen.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/engine_arbeiter.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

struct Eintrag {
    QString titel;
    int ebene = 0;
};

QList<int> ebenenVon(const QList<Eintrag>& l) {
    QList<int> e;
    for (const Eintrag& x : l)
        e << x.ebene;
    return e;
}

QList<Eintrag> glaetten(const QList<Eintrag>& l) {
    return lesezeichen::ebenenGlaetten(
        l, [](const Eintrag& e) { return e.ebene; }, [](const Eintrag& e, int ebene) { return Eintrag{e.titel, ebene}; });
}

QList<Eintrag> nachTitel(const QList<Eintrag>& l) {
    return lesezeichen::geschwisterSortieren(l, [](const Eintrag& e) { return e.ebene; },
                                             [](const Eintrag& a, const Eintrag& b) { return QString::compare(a.titel, b.titel); });
}

QStringList titel(const QList<Eintrag>& l) {
    QStringList t;
    for (const Eintrag& x : l)
        t << x.titel;
    return t;
}

}  // namespace

TEST(Lesezeichen, EbenenGlaettenKlemmtJedeEbeneAufVorgaengerPlusEins) {
    const QList<std::pair<QList<int>, QList<int>>> faelle{
        {{3, 5, 1, -2}, {0, 1, 1, 0}}, {{2, 0, 3, 1}, {0, 0, 1, 1}}, {{4}, {0}}, {{}, {}}, {{0, 1, 2, 1}, {0, 1, 2, 1}}};
    for (const auto& [ein, aus] : faelle) {
        QList<Eintrag> l;
        for (int e : ein)
            l << Eintrag{{}, e};
        EXPECT_EQ(ebenenVon(glaetten(l)), aus);
    }
    // Valid items stay the very objects; only changed ones are copies.
    const auto a = Lesezeichen::neu("a", 0, {nullptr, 1});
    const auto b = Lesezeichen::neu("b", 3, {nullptr, 2});
    const QList<LesezeichenPtr> glatt = lesezeichen::ebenenGlaetten(
        QList<LesezeichenPtr>{a, b}, [](const LesezeichenPtr& z) { return z->ebene(); },
        [](const LesezeichenPtr& z, int e) { return z->kopie({.ebene = e}); });
    EXPECT_EQ(glatt[0], a);
    EXPECT_NE(glatt[1], b);
    EXPECT_EQ(glatt[1]->ebene(), 1);
    EXPECT_EQ(glatt[1]->titel(), "b");
}

TEST(Lesezeichen, GeschwisterSortierenNimmtKinderMitUndVerlaesstNieDenElternteil) {
    EXPECT_EQ(titel(nachTitel({{"B", 0}, {"z", 1}, {"a", 1}, {"A", 0}})), QStringList({"A", "B", "a", "z"}));
    // "y" belongs to "b" and stays under it although "a" sorts first at its level.
    EXPECT_EQ(titel(nachTitel({{"b", 0}, {"y", 1}, {"c", 0}, {"a", 1}, {"x", 2}})),
              QStringList({"b", "y", "c", "a", "x"}));
    // An item deeper than its predecessor + 1 is its child; an item with a
    // negative level is a child of the root, and the next one of level 0 its
    // child.
    EXPECT_EQ(titel(nachTitel({{"d", 0}, {"c", 3}, {"b", -1}, {"a", 0}})), QStringList({"b", "a", "d", "c"}));
    EXPECT_TRUE(nachTitel({}).isEmpty());
    // A very deep list is written back without recursion.
    QList<Eintrag> tief;
    for (int i = 0; i < 200'000; ++i)
        tief << Eintrag{QString::number(i), i};
    EXPECT_EQ(nachTitel(tief).size(), tief.size());
}

TEST(Lesezeichen, ErsatzzieleUndKopie) {
    const auto dok = std::shared_ptr<const QuellDokument>(reinterpret_cast<const QuellDokument*>(0x10), [](auto*) {});
    const auto neu = std::shared_ptr<const QuellDokument>(reinterpret_cast<const QuellDokument*>(0x20), [](auto*) {});
    const LesezeichenPtr z = Lesezeichen::neu("Kapitel", 1, {dok, 3}, 700);
    EXPECT_TRUE(z->zeigtAuf({dok, 3}));
    EXPECT_FALSE(z->zeigtAuf({dok, 4}));
    EXPECT_FALSE(z->zeigtAuf({neu, 1}));

    const LesezeichenPtr ersetzt = z->mitErsatz({neu, 1});
    EXPECT_TRUE(ersetzt->zeigtAuf({neu, 1}));
    EXPECT_TRUE(ersetzt->zeigtAuf({dok, 3})) << "the first target is kept";
    EXPECT_TRUE(z->ersatzZiele().isEmpty()) << "values never change";

    const LesezeichenPtr umgezogen = ersetzt->kopie({.seite = LesezeichenZiel{dok, 5}});
    EXPECT_TRUE(umgezogen->ersatzZiele().isEmpty());
    EXPECT_EQ(umgezogen->oben(), 700.0);
    EXPECT_EQ(umgezogen->titel(), "Kapitel");
    const LesezeichenPtr ohneOben = z->kopie({.obenLoeschen = true, .titel = QString("Neu")});
    EXPECT_FALSE(ohneOben->oben());
    EXPECT_EQ(ohneOben->titel(), "Neu");
    EXPECT_EQ(ohneOben->ebene(), 1);
}

TEST(Umriss, WirdTiefeZuerstGelesenOhneSchleifenZuFolgen) {
    // Kapitel 1 (page 1) > "Ohne Ziel" (no destination) > Enkel (go-to
    // action, page 3); a blank title (page 2); Anhang (page 2), whose /Next
    // leads back to the first node.
    const QByteArray pdf = test::pdfAusObjekten({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Outlines /First 7 0 R /Last 9 0 R >>",
        "<< /Title (  Kapitel 1 ) /Parent 6 0 R /Dest [3 0 R /Fit] /Next 8 0 R /First 10 0 R /Last 10 0 R >>",
        "<< /Title (   ) /Parent 6 0 R /Dest [4 0 R /Fit] /Prev 7 0 R /Next 9 0 R >>",
        "<< /Title (Anhang  B) /Parent 6 0 R /Dest [4 0 R /Fit] /Prev 8 0 R /Next 7 0 R >>",
        "<< /Title (Ohne Ziel) /Parent 7 0 R /First 11 0 R /Last 11 0 R >>",
        "<< /Title (Enkel) /Parent 10 0 R /A << /S /GoTo /D [5 0 R /XYZ 0 180 0] >> >>",
    });
    const EngineDokumentInfo info = test::warteAuf(EngineArbeiter::instanz().dokumentOeffnen(pdf));
    const QList<LesezeichenEintrag> eintraege = test::warteAuf(inhalt::lesezeichenLaden(info.handle));
    EXPECT_EQ(eintraege, (QList<LesezeichenEintrag>{{0, std::nullopt, 1, "Kapitel 1"},
                                                    {2, std::nullopt, 3, "Enkel"},
                                                    {0, std::nullopt, 2, "Anhang  B"}}));
    test::warteAuf(EngineArbeiter::instanz().dokumentSchliessen(info.handle));
    // A closed document has no outline.
    EXPECT_TRUE(test::warteAuf(inhalt::lesezeichenLaden(info.handle)).isEmpty());
}
