#pragma once
// Work spread over threads for a moment: each call once, taken in turn by
// whichever thread is free, the calling thread among them. The helpers are
// threads of this module's own, not the shared pool: the caller may be a
// pool thread itself. They are started once per process and wait for work
// in between, since starting and ending a thread for every call costs more
// than a short call's work. A process forked from this one keeps none of
// them and starts threads for each call instead.

#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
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

namespace intern {

// Runs arbeit(1) … arbeit(helfer) on the waiting helper threads, as many
// as are free, while the caller runs arbeit(0) itself; returns once every
// run that began has returned. A run that no helper took before the caller
// finished is not made at all: `arbeit` must leave nothing undone then (the
// caller's own run takes what is left). False when this process has no
// helpers (a forked child, or no thread to be had): then nothing ran.
bool mitHelfern(int helfer, const std::function<void(int)>& arbeit);

}  // namespace intern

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
    if (threads <= 1 || !intern::mitHelfern(threads - 1, arbeiten)) {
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
    }
    if (fehler)
        std::rethrow_exception(fehler);
}

// f(i) for every i below `anzahl`, on threadAnzahl(anzahl) threads.
template <typename F>
void fuerAlle(qsizetype anzahl, F f) {
    fuerAlleAuf(threadAnzahl(anzahl), anzahl, [&f](qsizetype i, int) { f(i); });
}

}  // namespace velmor::nebenlaeufig
