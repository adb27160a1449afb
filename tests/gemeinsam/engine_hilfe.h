#pragma once
// Helpers for tests that run code on the engine thread.

#include "gemeinsam/testhilfe.h"
#include "plattform/engine_arbeiter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <functional>
#include <type_traits>

namespace velmor::test {

// Runs `aufgabe` on the engine thread and waits for it; its result comes
// back, its failure is thrown here as EngineFehler.
template <typename F>
auto imEngine(F aufgabe) {
    auto future = EngineArbeiter::instanz().ausfuehren(std::move(aufgabe));
    using T = std::decay_t<std::invoke_result_t<F&>>;
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// The message of the EngineFehler that `f` throws, or "(kein EngineFehler)".
inline QString engineFehlerText(const std::function<void()>& f) {
    try {
        f();
    } catch (const EngineFehler& e) {
        return e.meldung();
    }
    return QStringLiteral("(kein EngineFehler)");
}

// A handle of the engine thread taken now (handles are never reused).
inline qint64 naechsterHandle() {
    const qint64 h = EngineArbeiter::instanz().dokumentOeffnen(pdfMitSeiten({"x"})).result().handle;
    EngineArbeiter::instanz().dokumentSchliessen(h).waitForFinished();
    return h;
}

// Runs `f`, checks that no engine document it opened is still open, and
// gives the number of documents it opened.
inline qint64 nichtsBleibtOffen(const std::function<void()>& f) {
    const qint64 vorher = naechsterHandle();
    f();
    const qint64 nachher = naechsterHandle();
    for (qint64 h = vorher + 1; h < nachher; ++h)
        EXPECT_FALSE(EngineArbeiter::instanz().istOffen(h)) << "handle " << h;
    return nachher - vorher - 1;
}

// Runs the event loop until `fertig` holds or 10 minutes have passed. The
// bound only ends a hung test: engine work on tens of megabytes takes a
// minute and more on a two-core machine whose cores are all busy, and a
// test that checks that something does not happen asks at the moment it
// could have happened instead of waiting here.
inline bool warteBis(const std::function<bool()>& fertig) {
    QDeadlineTimer frist(std::chrono::minutes(10));
    while (!fertig()) {
        if (frist.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace velmor::test
