#pragma once
// Helpers shared by the workspace's files; not for other callers.

#include "plattform/zukunft.h"

#include <QFuture>
#include <QPromise>
#include <exception>

namespace velmor::arbeitsbereich::intern {

// Calls `f(future)` on the user-interface thread once the future has
// finished, failed or been cancelled (a cancelled future skips the
// continuations of QFuture::then), whatever becomes of the screens
// meanwhile.
template <typename T, typename F>
void wennFertig(QFuture<T> future, F f) {
    zukunft::wennFertig(nullptr, std::move(future), std::move(f));
}

// Runs `f`, which gives a future; a synchronous throw becomes a failed
// future, so every failure reaches the caller the same way.
template <typename T, typename F>
QFuture<T> sicher(F f) {
    try {
        return f();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
}

// Hands what the finished future `von` holds (its result, its failure or
// its cancellation) to the promise and finishes it.
template <typename T>
void weitergeben(QFuture<T> von, QPromise<T>& an) {
    try {
        if constexpr (std::is_void_v<T>) {
            von.waitForFinished();
            if (von.isCanceled())
                an.future().cancel();
        } else if (von.resultCount() > 0) {
            an.addResult(von.result());
        } else {
            von.waitForFinished();
            an.future().cancel();
        }
    } catch (...) {
        an.setException(std::current_exception());
    }
    an.finish();
}

// The next asynchronous step: once `vorher` succeeded, `weiter` runs with
// its result on the user-interface thread and gives the future of the
// step. A failure or cancellation of either reaches the returned future.
template <typename U, typename T, typename F>
QFuture<U> dann(QFuture<T> vorher, F weiter) {
    auto versprechen = std::make_shared<QPromise<U>>();
    versprechen->start();
    wennFertig(vorher, [versprechen, weiter = std::move(weiter)](QFuture<T> f) mutable {
        if (f.resultCount() == 0) {
            try {
                f.waitForFinished();
                versprechen->future().cancel();
            } catch (...) {
                versprechen->setException(std::current_exception());
            }
            versprechen->finish();
            return;
        }
        const T wert = f.result();
        wennFertig(sicher<U>([&] { return weiter(wert); }),
                   [versprechen](QFuture<U> g) { weitergeben(g, *versprechen); });
    });
    return versprechen->future();
}

}  // namespace velmor::arbeitsbereich::intern
