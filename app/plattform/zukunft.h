#pragma once
// Continuations of futures on a QObject's thread, shared by every layer that
// waits for engine or background work.

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <utility>

namespace velmor::zukunft {

// Calls `f(future)` on `besitzer`'s thread once the future has finished,
// failed or been cancelled. Nothing is called once `besitzer` is gone: the
// watcher is its child and goes with it. Without a besitzer the
// application object carries it.
template <typename T, typename F>
void wennFertig(QObject* besitzer, QFuture<T> future, F f) {
    if (!besitzer)
        besitzer = QCoreApplication::instance();
    auto* waechter = new QFutureWatcher<T>(besitzer);
    QObject::connect(waechter, &QFutureWatcherBase::finished, besitzer,
                     [waechter, f = std::move(f)]() mutable {
                         waechter->deleteLater();
                         f(waechter->future());
                     });
    waechter->setFuture(std::move(future));
}

// A future that has finished already.
inline QFuture<void> fertig() {
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}

}  // namespace velmor::zukunft
