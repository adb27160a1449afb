#pragma once
// Work for the thread pool with a future made before the work starts.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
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

}  // namespace velmor::zukunft
