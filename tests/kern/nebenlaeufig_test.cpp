// Work spread over threads: every call made once, from many callers at
// once and from inside another spread; the first failure thrown; helpers
// that really share the work; a forked process that gets its work done
// without the helpers it did not inherit.

#include "kern/nebenlaeufig.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace velmor;

namespace {

// Calls of fuerAlle(anzahl) counted per index.
std::vector<int> gezaehlt(qsizetype anzahl) {
    std::vector<std::atomic<int>> zaehler(static_cast<size_t>(anzahl));
    nebenlaeufig::fuerAlle(anzahl, [&](qsizetype i) { ++zaehler[size_t(i)]; });
    std::vector<int> werte;
    for (const auto& z : zaehler)
        werte.push_back(z.load());
    return werte;
}

}  // namespace

TEST(Nebenlaeufig, JederAufrufEinmalAuchVonVielenAufrufernZugleich) {
    std::atomic<int> fehlerhaft = 0;
    std::vector<std::thread> aufrufer;
    for (int a = 0; a < 4; ++a)
        aufrufer.emplace_back([&] {
            for (int runde = 0; runde < 50; ++runde)
                for (const int n : gezaehlt(97 + runde))
                    if (n != 1)
                        ++fehlerhaft;
        });
    for (std::thread& t : aufrufer)
        t.join();
    EXPECT_EQ(fehlerhaft.load(), 0);
}

TEST(Nebenlaeufig, VerschachtelteAufrufeEndenUndZaehlenAlles) {
    std::atomic<int> summe = 0;
    nebenlaeufig::fuerAlle(16, [&](qsizetype) {
        nebenlaeufig::fuerAlle(16, [&](qsizetype) { ++summe; });
    });
    EXPECT_EQ(summe.load(), 256);
}

TEST(Nebenlaeufig, ErsterFehlerKommtAnUndDieHelferArbeitenWeiter) {
    const auto dreiScheitert = [](std::atomic<int>& gelaufen) {
        return [&gelaufen](qsizetype i, int) {
            ++gelaufen;
            if (i == 3)
                throw std::runtime_error("drei");
        };
    };
    std::atomic<int> gelaufen = 0;
    EXPECT_THROW(nebenlaeufig::fuerAlleAuf(4, 10'000, dreiScheitert(gelaufen)), std::runtime_error);
    // What had not begun when it failed is left out. How much began beside
    // it depends on the machine, so this is counted on one thread.
    std::atomic<int> allein = 0;
    EXPECT_THROW(nebenlaeufig::fuerAlleAuf(1, 10'000, dreiScheitert(allein)), std::runtime_error);
    EXPECT_EQ(allein.load(), 4);
    for (const int n : gezaehlt(1000))
        ASSERT_EQ(n, 1);
}

TEST(Nebenlaeufig, HelferArbeitenNebenDemAufrufer) {
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "ein Kern";
    // Each of the two calls waits for the other: they end only when two
    // threads run them at the same time.
    std::mutex sperre;
    std::condition_variable gekommen;
    int da = 0;
    nebenlaeufig::fuerAlleAuf(2, 2, [&](qsizetype, int) {
        std::unique_lock warten(sperre);
        ++da;
        gekommen.notify_all();
        gekommen.wait(warten, [&] { return da == 2; });
    });
    EXPECT_EQ(da, 2);
}

TEST(Nebenlaeufig, EinAbgezweigterProzessArbeitetOhneDieHelfer) {
    gezaehlt(64);  // the helpers of this process are running now
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        std::atomic<int> summe = 0;
        nebenlaeufig::fuerAlle(64, [&](qsizetype i) { summe += int(i); });
        ::_exit(summe.load() == 64 * 63 / 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
