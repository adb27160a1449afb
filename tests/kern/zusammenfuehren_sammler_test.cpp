// The merge collector: natural order of names, one hand-over after the
// last arrival, duplicates by path, and the arguments after the switch.

#include "kern/zusammenfuehren_sammler.h"
#include "gemeinsam/engine_hilfe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace velmor;
using namespace std::chrono_literals;

namespace {

// Without a path given, the file has none, and the collector cannot recognise it as a duplicate.
// The name is part of the content, so files with different names differ in their bytes too.
DateiDaten datei(const QString& name, std::optional<QString> pfad = std::nullopt) {
    return {QByteArray("%PDF ") + name.toUtf8(), name, std::move(pfad)};
}

QStringList namen(const QList<DateiDaten>& dateien) {
    QStringList n;
    for (const DateiDaten& d : dateien)
        n << d.name;
    return n;
}

// Only the sign of a comparison counts, so it is reduced to -1, 0 or 1 before it is checked.
int vorzeichen(int x) { return (x > 0) - (x < 0); }

// Runs of digits compare by value and letters without their case. At equal value fewer leading
// zeros come first: 7 before 07 before 007.
TEST(ZusammenfuehrenSammler, VergleichtNamenNatuerlich) {
    const QList<std::tuple<const char*, const char*, int>> faelle = {
        {"Seite 2.pdf", "Seite 10.pdf", -1},
        {"a.pdf", "A.pdf", 0},
        {"scan 7.pdf", "scan 07.pdf", -1},
        {"scan 007.pdf", "scan 07.pdf", 1},
        {"bericht 1.pdf", "bericht.pdf", -1},  // the blank before the dot
        {"x", "x1", -1},                       // fewer pieces first
        {"", "a", -1},
        {"", "", 0},
        {"b1", "a2", 1},
        {"1a", "a", -1},  // digits before letters by code unit
        {"Ölbild 3", "Ölbild 3", 0},
        // Far beyond 64 bits, compared by value.
        {"n 123456789012345678901234567890", "n 123456789012345678901234567891", -1},
        {"n 999999999999999999999999999999", "n 1000000000000000000000000000000", -1},
        {"n 000000000000000000000000000001", "n 2", -1},
    };
    // Each pair is compared both ways, and swapping must flip the sign; sorting relies on such a
    // consistent order.
    for (const auto& [a, b, erwartet] : faelle) {
        const QString x = QString::fromUtf8(a), y = QString::fromUtf8(b);
        EXPECT_EQ(vorzeichen(zusammenfuehren_sammler::natuerlichVergleichen(x, y)), erwartet) << a << " / " << b;
        EXPECT_EQ(vorzeichen(zusammenfuehren_sammler::natuerlichVergleichen(y, x)), -erwartet) << b << " / " << a;
    }
}

TEST(ZusammenfuehrenSammler, ArgumenteNachDemSchalter) {
    using zusammenfuehren_sammler::zusammenfuehrenArgumente;
    // nullopt means that the switch is absent; an empty list, as below, means that it was given
    // without files.
    EXPECT_EQ(zusammenfuehrenArgumente({"a.pdf", "b.pdf"}), std::nullopt);
    // What stands before the first switch is dropped, and a second one is passed on like any other
    // argument.
    EXPECT_EQ(zusammenfuehrenArgumente({"a.pdf", "--zusammenfuehren", "b.pdf", "--zusammenfuehren", "c.pdf"}),
              QStringList({"b.pdf", "--zusammenfuehren", "c.pdf"}));
    EXPECT_EQ(zusammenfuehrenArgumente({"--zusammenfuehren"}), QStringList());
    EXPECT_EQ(zusammenfuehrenArgumente({"--Zusammenfuehren", "a.pdf"}), std::nullopt);
}

TEST(ZusammenfuehrenSammler, GibtNachDerLetztenAnkunftEinmalSortiertWeiter) {
    QList<QList<DateiDaten>> uebergeben;
    // Each hand-over is appended as a list of its own, so the outer size counts the hand-overs.
    ZusammenfuehrenSammler sammler([&](const QList<DateiDaten>& l) { uebergeben << l; }, 300ms);
    QElapsedTimer uhr;
    uhr.start();
    sammler.hinzufuegen(datei("report 9.pdf", "/a/report 9.pdf"));
    sammler.hinzufuegen(datei("report 10.pdf", "/a/report 10.pdf"));
    sammler.hinzufuegen(datei("report 1.pdf", "/a/report 1.pdf"));
    EXPECT_TRUE(sammler.wartet());
    // Half the wait later the same path again: dropped, but it postpones
    // the hand-over.
    ASSERT_TRUE(test::warteBis([&] { return uhr.elapsed() >= 150; }));
    ASSERT_TRUE(uebergeben.isEmpty());
    // Taken before the file is added, so the wait restarts no earlier than this and the lower
    // bound below holds.
    const qint64 letzte = uhr.elapsed();
    sammler.hinzufuegen(datei("report 9.pdf", "/a/report 9.pdf"));
    EXPECT_EQ(sammler.gesammelt().size(), 3);

    ASSERT_TRUE(test::warteBis([&] { return !uebergeben.isEmpty(); }));
    // With the last arrival at 150 ms the hand-over may come at 445 ms at the earliest; counted
    // from the first arrival it would come at about 300. The 5 ms below the full wait leave room
    // for timer rounding.
    EXPECT_GE(uhr.elapsed(), letzte + 295);  // not from the first arrival
    ASSERT_EQ(uebergeben.size(), 1);
    // The files arrived as 9, 10, 1 and are handed over by the value of their numbers.
    EXPECT_EQ(namen(uebergeben[0]), QStringList({"report 1.pdf", "report 9.pdf", "report 10.pdf"}));
    EXPECT_FALSE(sammler.wartet());
    EXPECT_TRUE(sammler.gesammelt().isEmpty());

    // A later arrival starts a new collection.
    sammler.hinzufuegen(datei("neu.pdf", "/a/neu.pdf"));
    // The first list is still in uebergeben, so the new collection makes it two.
    ASSERT_TRUE(test::warteBis([&] { return uebergeben.size() == 2; }));
    EXPECT_EQ(namen(uebergeben[1]), QStringList({"neu.pdf"}));
}

TEST(ZusammenfuehrenSammler, DateienOhnePfadBleibenAlle) {
    QList<QList<DateiDaten>> uebergeben;
    // The long wait keeps the timer out of this test; _fertig is called by hand instead.
    ZusammenfuehrenSammler sammler([&](const QList<DateiDaten>& l) { uebergeben << l; }, 10s);
    sammler.hinzufuegen(datei("x.pdf"));
    sammler.hinzufuegen(datei("x.pdf"));
    sammler.hinzufuegen(datei("X.pdf", "/X.pdf"));
    sammler.hinzufuegen(datei("x.pdf", "/x.pdf"));
    EXPECT_EQ(sammler.gesammelt().size(), 4);  // paths compare with their case
    sammler._fertig();
    ASSERT_EQ(uebergeben.size(), 1);
    EXPECT_EQ(uebergeben[0].size(), 4);
    // Nothing collected: nothing handed over.
    sammler._fertig();
    EXPECT_EQ(uebergeben.size(), 1);
}

TEST(ZusammenfuehrenSammler, WerEndetVerwirftWasErSammelte) {
    int uebergaben = 0;
    {
        // The block destroys the collector before the event loop runs again, while its wait is
        // still pending. The counter lives outside because the callback refers to it.
        ZusammenfuehrenSammler sammler([&](const QList<DateiDaten>&) { ++uebergaben; }, 1ms);
        sammler.hinzufuegen(datei("a.pdf", "/a.pdf"));
    }
    // A pending timer needs the event loop to fire, so the loop is turned here, after the
    // collector is gone.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(uebergaben, 0);
}

}  // namespace
