// Continuations of work on another thread, attached at the very moment the
// work finishes. A job on the engine thread finishes as soon as the caller
// gives the signal; the caller attaches a little later each run, so that
// over the runs its attaching sweeps across the job's finish. A watcher on
// the job, as a window showing progress has, widens the moment between the
// finish and the run of a stored continuation. Each continuation must run
// exactly once: then(QtFuture::Launch::Async) itself runs some of them a
// second time there, with the promise already handed to the first run (a
// crash on a pool thread).
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_vorab.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

constexpr int laeufe = 2000;

using Zaehler = std::shared_ptr<std::atomic<int>>;

// A job on the engine thread, already running when the constructor
// returns, that gives 1 once `los` is set.
struct ImMomentFertig {
    QFuture<int> future;
    std::shared_ptr<std::atomic<bool>> los = std::make_shared<std::atomic<bool>>(false);

    ImMomentFertig() {
        auto gestartet = std::make_shared<std::atomic<bool>>(false);
        future = EngineArbeiter::instanz().ausfuehren([gestartet, los = los] {
            gestartet->store(true);
            while (!los->load())
                ;
            return 1;
        });
        while (!gestartet->load())
            ;
    }
};

// Until every continuation that a finishing thread might still run (a
// second time) has run: the engine has finished what it was given, the
// pool is idle, and what was posted to this thread is delivered.
void allesAbgearbeitet() {
    test::warteAuf(EngineArbeiter::instanz().ausfuehren([] {}));
    for (int i = 0; i < 2; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

auto zaehlend(Zaehler z) {
    return [z](int wert) {
        z->fetch_add(1);
        return wert + 1;
    };
}

struct Art {
    const char* name;
    std::function<QFuture<int>(QFuture<int>, Zaehler)> anhaengen;
};

}  // namespace

TEST(ZukunftVorab, UebergabeAmEndeDerArbeitLaeuftGenauEinmal) {
    const Art arten[] = {
        {"danach", [](QFuture<int> q, Zaehler z) { return zukunft::danach(q, zaehlend(z)); }},
        {"danachImPool", [](QFuture<int> q, Zaehler z) { return zukunft::danachImPool(q, zaehlend(z)); }},
        {"hierFertig, dann im Pool",
         [](QFuture<int> q, Zaehler z) { return zukunft::hierFertig(q).then(QtFuture::Launch::Async, zaehlend(z)); }},
    };
    for (const Art& art : arten) {
        auto zaehler = std::make_shared<std::atomic<int>>(0);
        QList<QFuture<int>> ergebnisse;
        std::vector<std::unique_ptr<QFutureWatcher<int>>> waechter;
        for (int i = 0; i < laeufe; ++i) {
            ImMomentFertig arbeit;
            waechter.push_back(std::make_unique<QFutureWatcher<int>>());
            waechter.back()->setFuture(arbeit.future);
            arbeit.los->store(true);
            for (volatile int k = 0; k < i % 1000; k = k + 1)
                ;
            ergebnisse.append(art.anhaengen(arbeit.future, zaehler));
        }
        for (int i = 0; i < laeufe; ++i)
            ASSERT_EQ(test::warteAuf(ergebnisse[i]), 2) << art.name << " " << i;
        allesAbgearbeitet();
        EXPECT_EQ(zaehler->load(), laeufe) << art.name;
    }
}

// Work whose future exists before it starts: the continuation is attached
// while nothing can finish it, once for each run, whether it goes on on the
// pool or on this thread.
TEST(ZukunftVorab, VorabGestarteteArbeitLaeuftGenauEinmalWeiter) {
    const std::function<QFuture<int>(QFuture<int>, Zaehler)> arten[] = {
        [](QFuture<int> q, Zaehler z) { return q.then(QtFuture::Launch::Async, zaehlend(z)); },
        [](QFuture<int> q, Zaehler z) { return q.then(QCoreApplication::instance(), zaehlend(z)); },
    };
    for (const auto& anhaengen : arten) {
        auto zaehler = std::make_shared<std::atomic<int>>(0);
        QList<QFuture<int>> ergebnisse;
        for (int i = 0; i < laeufe; ++i) {
            zukunft::Vorab<int> arbeit;
            ergebnisse.append(anhaengen(arbeit.future(), zaehler));
            arbeit.starten([] { return 1; });
        }
        for (int i = 0; i < laeufe; ++i)
            ASSERT_EQ(test::warteAuf(ergebnisse[i]), 2) << i;
        allesAbgearbeitet();
        EXPECT_EQ(zaehler->load(), laeufe);
    }
}

// The outcome comes over whole: a failure stays the failure, a cancelled
// job leaves the continuation out and the result cancelled.
TEST(ZukunftVorab, FehlerUndAbbruchKommenUeber) {
    auto zaehler = std::make_shared<std::atomic<int>>(0);
    QFuture<int> scheitert =
        EngineArbeiter::instanz().ausfuehren([]() -> int { throw ZustandsFehler(QStringLiteral("kaputt")); });
    EXPECT_EQ(test::fehlerVon(zukunft::danachImPool(scheitert, zaehlend(zaehler))), QStringLiteral("kaputt"));
    EXPECT_EQ(test::fehlerVon(zukunft::danach(scheitert, zaehlend(zaehler))), QStringLiteral("kaputt"));

    EngineAbbruch abbruch;
    abbruch.abbrechen();
    QFuture<int> verworfen = EngineArbeiter::instanz().ausfuehren([] { return 1; }, {EnginePrioritaet::Normal, abbruch});
    QFuture<int> weiter = zukunft::danach(verworfen, zaehlend(zaehler));
    test::warteAuf(zukunft::hierFertig(EngineArbeiter::instanz().ausfuehren([] {})));
    QCoreApplication::processEvents();
    EXPECT_TRUE(weiter.isCanceled());
    EXPECT_EQ(zaehler->load(), 0);
}
