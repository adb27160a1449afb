// The text menu's card: separators only between groups, its place beside
// the pointer inside the area; the web search address and the line boxes of
// a selection.
#include "gemeinsam/bildschirm_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "widgets/text_kontextmenue.h"
#include "widgets/textauswahl.h"

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace velmor;

namespace {

std::optional<KontextEintrag> e(const char* id, QString kuerzel = {}, std::function<void()> aktion = {}) {
    return KontextEintrag{QString::fromLatin1(id), {}, QString::fromLatin1(id), kuerzel, {}, std::move(aktion)};
}

class TextKontextMenueTest : public test::BildschirmTest {};

}  // namespace

TEST_F(TextKontextMenueTest, TrennerNurZwischenGruppen) {
    const std::optional<KontextEintrag> t;
    struct Fall {
        QList<std::optional<KontextEintrag>> eintraege;
        QStringList aufbau;
    };
    const QList<Fall> faelle{
        {{t, e("a"), t, t, e("b"), t}, {"a", "-", "b"}},
        {{e("a"), t}, {"a"}},
        {{t, t}, {}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(TextKontextMenue({10, 10}, f.eintraege, {800, 600}).aufbau(), f.aufbau);
}

TEST_F(TextKontextMenueTest, ZeileRuftAktionUndKuerzelNurWennGesetzt) {
    int gerufen = 0;
    TextKontextMenue menue({10, 10}, {e("kopieren", text_kontextmenue::strg("C"), [&] { ++gerufen; }), e("leer")},
                           {800, 600});
    menue.show();
    QWidget* zeile = test::element(&menue, "kontext_kopieren");
    ASSERT_TRUE(zeile);
    QTest::mouseClick(zeile, Qt::LeftButton);
    EXPECT_EQ(gerufen, 1);
    EXPECT_TRUE(zeile->findChild<QWidget*>("kontext_kuerzel"));
    EXPECT_FALSE(test::element(&menue, "kontext_leer")->findChild<QWidget*>("kontext_kuerzel"));
    EXPECT_EQ(text_kontextmenue::strg("P"), "Strg+P");
    const QSize karte = menue.karte()->size();
    EXPECT_GE(karte.width(), 240);
    EXPECT_LE(karte.width(), 340);
}

TEST(MenueLage, BleibtImBereich) {
    struct Fall {
        QPointF zeiger;
        QSizeF bereich;
        QPointF lage;
    };
    const QSizeF karte(240, 200);
    const QList<Fall> faelle{
        {{100, 100}, {800, 600}, {102, 102}},    // beside the pointer
        {{790, 100}, {800, 600}, {548, 102}},    // 10 from the right edge: to the left
        {{100, 550}, {800, 600}, {102, 348}},    // near the bottom: above
        {{100, 100}, {200, 150}, {8, 8}},        // area smaller than the card
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(_MenueLage(f.zeiger).lage(f.bereich, karte), f.lage) << f.zeiger.x() << "," << f.zeiger.y();
    EXPECT_EQ(_MenueLage::hoechstens({10, 10}), QSizeF(0, 0));
}

TEST(Textauswahl, WebsucheKuerztUndVerdichtet) {
    QString text = QStringLiteral("  Über\n\tden ");
    while (text.size() < 300)
        text += QStringLiteral("Wolken\t\n  ");
    const QUrl adresse(textauswahl::websucheAdresse(text));
    EXPECT_EQ(adresse.scheme(), "https");
    const QString q = QUrlQuery(adresse).queryItemValue("q", QUrl::FullyDecoded).replace('+', ' ');
    EXPECT_LE(q.size(), 200);
    EXPECT_TRUE(q.startsWith("Über den Wolken Wolken"));
    EXPECT_FALSE(q.contains("  "));
    EXPECT_EQ(q, q.trimmed());
    // The search is a setting, but only an https one is used.
    EXPECT_TRUE(textauswahl::websucheAdresse("a b", "https://suche.example/s").startsWith("https://suche.example/s?q=a+b"));
    EXPECT_EQ(QUrl(textauswahl::websucheAdresse("a", "http://boese.example/")).scheme(), "https");
    EXPECT_NE(QUrl(textauswahl::websucheAdresse("a", "javascript:alert(1)")).host(), "");
}

TEST(Textauswahl, ZeilenDerAuswahl) {
    // "ab cd" on one line, "e" with a superscript on it.
    const QString text = QStringLiteral("ab cdE");
    const QList<PdfRechteck> boxen{{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 25, 10},
                                   {25, 0, 35, 10}, {35, 10, 45, 0}, {45, 4, 50, 14}};
    // Negative start, end beyond both: the whole line, the superscript
    // overlapping more than half of its height joins it.
    EXPECT_EQ(textauswahl::auswahlZeilen(text, boxen, -3, 99), QList<PdfRechteck>({{0, 0, 50, 14}}));
    // Only the blank: nothing.
    EXPECT_TRUE(textauswahl::auswahlZeilen(text, boxen, 2, 3).isEmpty());
    // An empty box is skipped.
    EXPECT_TRUE(textauswahl::auswahlZeilen("x", {{5, 5, 5, 9}}, 0, 1).isEmpty());
    // A character lower than half its height apart forms a line of its own.
    const QList<PdfRechteck> zwei = textauswahl::auswahlZeilen("ab", {{0, 0, 10, 10}, {10, 8, 20, 18}}, 0, 2);
    EXPECT_EQ(zwei.size(), 2);
}
