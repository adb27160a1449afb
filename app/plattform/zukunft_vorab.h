#pragma once
// Continuations of work on another thread without a race at its finish:
// work for the thread pool with a future made before the work starts, and
// the handing over of work already running (the engine's) to the
// application's thread before anything hangs on it.

#include "plattform/zukunft.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace velmor::zukunft {

// Work for the thread pool whose future exists before the work starts, so
// that a continuation is attached while the future cannot have finished.
// Qt 6.4's then() on a future that finishes at that very moment runs the
// continuation at once and stores it all the same; the finishing thread
// then runs it a second time, with its promise already handed to the
// first run (a crash in reportStarted on a pool thread).
template <typename T>
class Vorab {
public:
    Vorab() : _promise(std::make_shared<QPromise<T>>()) { _promise->start(); }
    QFuture<T> future() const { return _promise->future(); }
    template <typename F>
    void starten(F arbeit) {
        QThreadPool::globalInstance()->start([promise = _promise, arbeit = std::move(arbeit)]() mutable {
            try {
                promise->addResult(arbeit());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    }

private:
    std::shared_ptr<QPromise<T>> _promise;
};

// The outcome of a future that another thread finishes (an engine job, work
// already started on the pool), in a future that finishes on the
// application's thread: its result, its failure, or cancelled when it was.
// A continuation attached to it there cannot meet the moment it finishes,
// and neither can one that a caller attaches later on that thread. Called
// on the application's thread; elsewhere, or without an application
// object, the future comes back as it is. That thread must not block
// waiting for the result (the hand-over is an event there).
template <typename T>
QFuture<T> hierFertig(QFuture<T> quelle) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return quelle;
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> ergebnis = promise->future();
    wennFertig(app, std::move(quelle), [promise](QFuture<T> f) {
        try {
            f.waitForFinished();  // throws its failure
            if constexpr (std::is_void_v<T>) {
                if (f.isCanceled())
                    promise->future().cancel();
            } else {
                if (f.resultCount() > 0)
                    promise->addResult(f.result());
                else
                    promise->future().cancel();
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return ergebnis;
}

// `f(result)` on the application's thread once the work that another
// thread finishes has ended, as then(application, f) would, without its
// race; the future handed out finishes on that thread too.
template <typename T, typename F>
auto danach(QFuture<T> quelle, F f) {
    if (QObject* app = QCoreApplication::instance())
        return hierFertig(std::move(quelle)).then(app, std::move(f));
    return quelle.then(QtFuture::Launch::Sync, std::move(f));
}

// `f(result)` on the thread pool once the work that another thread
// finishes has ended, as then(QtFuture::Launch::Async, f) would, without
// its race; the future handed out finishes on the application's thread, so
// that what a caller attaches there cannot meet its finish either.
template <typename T, typename F>
auto danachImPool(QFuture<T> quelle, F f) {
    return hierFertig(hierFertig(std::move(quelle)).then(QtFuture::Launch::Async, std::move(f)));
}

}  // namespace velmor::zukunft
