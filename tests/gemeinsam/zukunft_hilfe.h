#pragma once
// Waiting for futures in tests: the event loop runs meanwhile (dialogs,
// continuations on the user-interface thread), and nothing sleeps.

#include "data/fehler.h"
#include "gemeinsam/engine_hilfe.h"

#include <QFuture>
#include <gtest/gtest.h>

namespace velmor::test {

// Waits up to 10 s for the future; its result comes back, its failure is
// thrown here. A future that does not finish fails the test.
template <typename T>
T abwarten(QFuture<T> f) {
    const bool fertig = warteBis([&] { return f.isFinished(); });
    EXPECT_TRUE(fertig) << "Zukunft wurde nicht fertig";
    if constexpr (std::is_void_v<T>)
        f.waitForFinished();
    else
        return f.result();
}

// The message of the velmor::Fehler the future fails with; "(kein Fehler)"
// when it succeeds.
template <typename T>
QString fehlerVon(QFuture<T> f) {
    try {
        abwarten(f);
    } catch (const Fehler& e) {
        return e.meldung();
    }
    return QStringLiteral("(kein Fehler)");
}

}  // namespace velmor::test
