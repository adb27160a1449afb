// The tests' wait on a future: it must keep the window's thread serving
// events, since a coroutine resumes there, and end a hung wait with a
// failure instead of blocking that thread.
#include "gemeinsam/ansicht_hilfe.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/zukunft_ablauf.h"

#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Two steps on a worker, with the resumption between them on the window's
// thread: the sequence finishes only while that thread runs its loop.
zukunft::Ablauf<int> zweiSchritte() {
    QFuture<int> a = QtConcurrent::run([] { return 20; });
    const int erster = co_await zukunft::warten(a);
    const bool hauptThread = QThread::currentThread() == qApp->thread();
    QFuture<int> b = QtConcurrent::run([erster] { return erster + 22; });
    const int zweiter = co_await zukunft::warten(b);
    co_return hauptThread ? zweiter : -1;
}

}  // namespace

TEST(WarteAuf, EinAblaufDerDenHauptthreadBrauchtWirdFertig) {
    EXPECT_EQ(test::warteAuf(zweiSchritte().future()), 42);
}

TEST(WarteAuf, NachDerFristEinFehlerStattEinesBlockiertenThreads) {
    QPromise<int> nie;
    nie.start();
    EXPECT_THROW(test::warteAuf(nie.future(), std::chrono::milliseconds(50)), std::runtime_error);
    nie.finish();
}
