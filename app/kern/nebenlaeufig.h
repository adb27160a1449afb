#pragma once
// Work spread over threads of its own for a moment: each call once, taken
// in turn by whichever thread is free, the calling thread among them. Own
// threads rather than the shared pool: the caller may be a pool thread
// itself, and a process forked from this one (which keeps none of its
// threads) must still get its work done.

#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace velmor::nebenlaeufig {

// How many threads fuerAlle() takes for `anzahl` calls, the caller's own
// among them.
inline int threadAnzahl(qsizetype anzahl) {
    return int(std::clamp<qsizetype>(anzahl, 1, std::max(1, QThread::idealThreadCount())));
}

// f(i, t) for every i below `anzahl` on `threads` threads, t the number of
// the thread (0 … threads - 1) that makes the call, so that each may work
// on state of its own. Returns when every call has returned; the first
// exception any call threw is thrown then, and the calls not yet begun are
// left out.
template <typename F>
void fuerAlleAuf(int threads, qsizetype anzahl, F f) {
    std::atomic<qsizetype> naechste = 0;
    std::atomic<bool> gescheitert = false;
    std::exception_ptr fehler;
    std::mutex sperre;
    const auto arbeiten = [&](int t) {
        for (qsizetype i = naechste++; i < anzahl && !gescheitert; i = naechste++) {
            try {
                f(i, t);
            } catch (...) {
                std::lock_guard halten(sperre);
                if (!fehler)
                    fehler = std::current_exception();
                gescheitert = true;
            }
        }
    };
    std::vector<std::thread> weitere;
    weitere.reserve(size_t(std::max(threads - 1, 0)));
    for (int t = 1; t < threads; ++t) {
        try {
            weitere.emplace_back(arbeiten, t);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the others do the rest
        }
    }
    arbeiten(0);
    for (std::thread& t : weitere)
        t.join();
    if (fehler)
        std::rethrow_exception(fehler);
}

// f(i) for every i below `anzahl`, on threadAnzahl(anzahl) threads.
template <typename F>
void fuerAlle(qsizetype anzahl, F f) {
    fuerAlleAuf(threadAnzahl(anzahl), anzahl, [&f](qsizetype i, int) { f(i); });
}

}  // namespace velmor::nebenlaeufig
