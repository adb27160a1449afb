#pragma once
// Failures of futures in tests.

#include "kern/fehler.h"
#include "gemeinsam/ansicht_hilfe.h"

#include <QFuture>

namespace velmor::test {

// The message of the velmor::Fehler the future fails with (waiting for it
// as warteAuf does); "(kein Fehler)" when it succeeds.
template <typename T>
QString fehlerVon(QFuture<T> f) {
    try {
        warteAuf(f);
    } catch (const Fehler& e) {
        return e.meldung();
    }
    return QStringLiteral("(kein Fehler)");
}

}  // namespace velmor::test
