#pragma once
// Long asynchronous sequences written as coroutines: a function returning
// zukunft::Ablauf<T> may `co_await zukunft::warten(future)` and continues on
// the application's thread once the future has finished. Its result (or the
// exception that leaves it) becomes the result of the QFuture<T> the
// function hands out. The sequence runs on the thread that started it; each
// await resumes on the application object's thread, so start it there.
//
// Await only `zukunft::warten(f)` of a future held in a local, and build
// everything else (lambdas, strings, other coroutines' futures) in the
// statements before: g++ 12 destroys some temporaries of a co_await
// expression twice, which corrupts the heap.

#include "kern/fehler.h"
#include "plattform/zukunft.h"

#include <QFuture>
#include <QPromise>
#include <QUnhandledException>
#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>

namespace velmor::zukunft {

template <typename T>
class Ablauf;

namespace detail {

template <typename T>
struct AblaufVersprechenBasis {
    QPromise<T> versprechen;

    AblaufVersprechenBasis() { versprechen.start(); }
    Ablauf<T> get_return_object() { return Ablauf<T>(versprechen.future()); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() {
        versprechen.setException(std::current_exception());
        versprechen.finish();
    }
};

template <typename T>
struct AblaufVersprechen : AblaufVersprechenBasis<T> {
    void return_value(T wert) {
        this->versprechen.addResult(std::move(wert));
        this->versprechen.finish();
    }
};

template <>
struct AblaufVersprechen<void> : AblaufVersprechenBasis<void> {
    void return_void() { this->versprechen.finish(); }
};

}  // namespace detail

// The return type of a coroutine; converts to the QFuture of its result.
template <typename T>
class Ablauf {
public:
    using promise_type = detail::AblaufVersprechen<T>;

    explicit Ablauf(QFuture<T> future) : _future(std::move(future)) {}
    operator QFuture<T>() const { return _future; }  // NOLINT: implicit on purpose
    QFuture<T> future() const { return _future; }

private:
    QFuture<T> _future;
};

// The awaiter of warten(): suspends until the future has finished, then
// gives its result or throws its failure (the failure of a QtConcurrent
// worker unwrapped). A cancelled future counts as the failure "Vorgang
// abgebrochen".
template <typename T>
class Warten {
public:
    explicit Warten(QFuture<T> future) : _future(std::move(future)) {}
    bool await_ready() const { return _future.isFinished(); }
    void await_suspend(std::coroutine_handle<> weiter) {
        wennFertig(nullptr, _future, [weiter](const QFuture<T>&) { weiter.resume(); });
    }
    T await_resume() {
        try {
            _future.waitForFinished();
            if constexpr (std::is_void_v<T>) {
                if (_future.isCanceled())
                    throw ZustandsFehler(QStringLiteral("Vorgang abgebrochen"));
            } else {
                if (_future.resultCount() == 0)
                    throw ZustandsFehler(QStringLiteral("Vorgang abgebrochen"));
                return _future.result();
            }
        } catch (const QUnhandledException& e) {
            // A worker of QtConcurrent wraps what it throws; the awaiting
            // code sees the error itself.
            if (e.exception())
                std::rethrow_exception(e.exception());
            throw;
        }
    }

private:
    QFuture<T> _future;
};

template <typename T>
Warten<T> warten(QFuture<T> future) {
    return Warten<T>(std::move(future));
}

}  // namespace velmor::zukunft
