#include "data/seitentext/silbentrennung.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

Silbentrennung::Zeiger deutsch() { return Silbentrennung::ausText(Silbentrennung::musterText().result()); }

// The word with "-" at its break positions.
QString getrennt(const Silbentrennung& s, const QString& wort) {
    QString t = wort;
    const QList<int> stellen = s.stellen(wort);
    for (auto it = stellen.crbegin(); it != stellen.crend(); ++it)
        t.insert(*it, u'-');
    return t;
}

}  // namespace

TEST(Silbentrennung, BekannteTrennungenDeutscherWoerter) {
    // As TeX divides them with the same patterns and at least two letters
    // on each side.
    const QStringList erwartet = {
        "Sil-ben-tren-nung", "Do-nau-dampf-schiff-fahrt", "Recht-schrei-bung", "Bei-spiel",
        "Com-pu-ter",        "Was-ser-fall",              "Zu-cker",           "Mit-glied",
        "Adres-se",          "Kaf-fee-ma-schi-ne",        "Zu-sam-men-ar-beit", "Bun-des-re-gie-rung",
        "Ver-ant-wor-tung",  "Text-ver-ar-bei-tung",      "Le-bens-mit-tel",   "Mit-tel-al-ter",
    };
    const auto s = deutsch();
    EXPECT_GT(s->muster().size(), 20000);
    for (const QString& e : erwartet) {
        const QString wort = QString(e).remove(u'-');
        EXPECT_EQ(getrennt(*s, wort), e);
        // Capitals are divided like the lower-case word.
        EXPECT_EQ(s->stellen(wort.toUpper()), s->stellen(wort)) << wort.toStdString();
    }
}

TEST(Silbentrennung, WoerterOhneTrennstellen) {
    const auto s = deutsch();
    for (const QString& wort : {QStringLiteral("Tor"), QStringLiteral("Smørrebrød"), QStringLiteral("Kemaloğlu"),
                                QStringLiteral("Beşiktaş"), QStringLiteral("Fußball2024"), QString()})
        EXPECT_TRUE(s->stellen(wort).isEmpty()) << wort.toStdString();
    // The accepted letters beyond a to z do take part.
    EXPECT_EQ(getrennt(*s, QStringLiteral("Straßenbahn")), QStringLiteral("Stra-ßen-bahn"));
}

TEST(Silbentrennung, TrennstellenImLaufendenText) {
    const auto s = deutsch();
    struct Fall {
        QString token;
        QList<TrennStelle> erwartet;
    };
    const QList<Fall> faelle = {
        // The leading bracket shifts the breaks of "Wasser" by one.
        {"(Wasser),", {{4, true}}},
        // Both parts are divided; after the hyphen nothing is added.
        {"Mit-Glied", {{4, false}}},
        {"Mitglieder-Versammlung", {{3, true}, {7, true}, {11, false}, {14, true}, {18, true}}},
        {"Mit-", {}},
        {"E-Mail-Adresse", {{2, false}, {7, false}, {12, true}}},
        // Digits inside a part give it no breaks of its own; the hyphen's stays.
        {"ABC4you-Wasser", {{8, false}, {11, true}}},
    };
    for (const Fall& f : faelle) {
        const QList<TrennStelle> ist = s->stellenImText(f.token);
        ASSERT_EQ(ist.size(), f.erwartet.size()) << f.token.toStdString();
        for (qsizetype i = 0; i < ist.size(); ++i) {
            EXPECT_EQ(ist[i].stelle, f.erwartet[i].stelle) << f.token.toStdString() << " #" << i;
            EXPECT_EQ(ist[i].strich, f.erwartet[i].strich) << f.token.toStdString() << " #" << i;
        }
    }
}

TEST(Silbentrennung, MusterLesen) {
    const auto s = Silbentrennung::ausMustern(QStringLiteral("% Kommentar\n\n  .ab1c  \na12b\nxy3\na1b\nkürz4e\n"));
    EXPECT_EQ(s->muster().value(".abc"), (QList<int>{0, 0, 0, 1, 0}));
    // Of two digits in a row the second counts; a later line replaces an earlier one.
    EXPECT_EQ(s->muster().value("ab"), (QList<int>{0, 1, 0}));
    EXPECT_EQ(s->muster().value("xy"), (QList<int>{0, 0, 3}));
    EXPECT_EQ(s->muster().value(QStringLiteral("kürze")), (QList<int>{0, 0, 0, 0, 4, 0}));
    EXPECT_FALSE(s->muster().contains("% Kommentar"));
    EXPECT_EQ(s->muster().size(), 4);
    EXPECT_EQ(s->laengstesMuster(), 5);
}

TEST(Silbentrennung, WiederverwendetNurBeiGleichemMustertext) {
    // Two pattern sets of the same length: the second must not be answered
    // with the instance of the first.
    const QString a = QStringLiteral("1na\n"), b = QStringLiteral("2na\n");
    ASSERT_EQ(a.size(), b.size());
    const auto ersteA = Silbentrennung::ausText(a);
    const auto ersteB = Silbentrennung::ausText(b);
    EXPECT_NE(ersteA, ersteB);
    EXPECT_EQ(ersteB->stellen(QStringLiteral("banane")), (QList<int>{}));
    EXPECT_EQ(ersteA->stellen(QStringLiteral("banane")), (QList<int>{2}));
    // The same content in another string object reuses the instance.
    EXPECT_EQ(Silbentrennung::ausText(QString(b.constData(), b.size())), ersteB);
}
