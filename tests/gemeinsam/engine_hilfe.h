#pragma once
// Helpers for tests that run code on the engine thread.

#include "plattform/engine_arbeiter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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

// Runs the event loop until `fertig` holds or 60 s have passed. The bound
// only ends a hung test; some engine work on tens of megabytes takes several
// seconds on a loaded two-core machine.
inline bool warteBis(const std::function<bool()>& fertig) {
    QDeadlineTimer frist(60000);
    while (!fertig()) {
        if (frist.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace velmor::test
