#include "kern/nebenlaeufig.h"

#include <condition_variable>
#include <deque>
#include <unistd.h>

namespace velmor::nebenlaeufig::intern {

namespace {

// The runs of one call, on its caller's stack.
struct Lauf {
    const std::function<void(int)>* arbeit = nullptr;
    std::mutex sperre;
    std::condition_variable ende;
    int fertig = 0;  // guarded by `sperre`
};

struct Auftrag {
    Lauf* lauf = nullptr;
    int t = 0;
};

class Helfer {
public:
    // The helpers of this process; none in a process forked from the one
    // that started them, which must not touch their state (a lock held in
    // the parent at the fork stays held in the child for good).
    static Helfer* vonDiesemProzess() {
        // Never destroyed: helpers still wait on it when the program ends.
        static Helfer* helfer = new Helfer;
        return helfer->_prozess == ::getpid() ? helfer : nullptr;
    }

    bool ausfuehren(int anzahl, const std::function<void(int)>& arbeit) {
        Lauf lauf;
        lauf.arbeit = &arbeit;
        {
            std::lock_guard halten(_sperre);
            if (!_starten())
                return false;
            for (int t = 1; t <= anzahl; ++t)
                _warteschlange.push_back({&lauf, t});
        }
        _neu.notify_all();
        arbeit(0);
        // What no helper has taken yet is not run: the caller's own run
        // ended because nothing was left to do.
        int begonnen = anzahl;
        {
            std::lock_guard halten(_sperre);
            const auto weg = std::remove_if(_warteschlange.begin(), _warteschlange.end(),
                                            [&](const Auftrag& a) { return a.lauf == &lauf; });
            begonnen -= int(_warteschlange.end() - weg);
            _warteschlange.erase(weg, _warteschlange.end());
        }
        std::unique_lock warten(lauf.sperre);
        lauf.ende.wait(warten, [&] { return lauf.fertig == begonnen; });
        return true;
    }

private:
    // With `_sperre` held: the helpers, started on first use.
    bool _starten() {
        if (_gestartet)
            return _anzahl > 0;
        _gestartet = true;
        const int gewollt = std::max(1, QThread::idealThreadCount() - 1);
        for (int i = 0; i < gewollt; ++i) {
            try {
                std::thread(&Helfer::_schleife, this).detach();
                ++_anzahl;
            } catch (const std::system_error&) {
                break;
            }
        }
        return _anzahl > 0;
    }

    void _schleife() {
        for (;;) {
            Auftrag a;
            {
                std::unique_lock warten(_sperre);
                _neu.wait(warten, [&] { return !_warteschlange.empty(); });
                a = _warteschlange.front();
                _warteschlange.pop_front();
            }
            (*a.lauf->arbeit)(a.t);
            // The caller may leave as soon as it sees the count: nothing
            // of the run is touched after the lock is given back.
            std::lock_guard halten(a.lauf->sperre);
            ++a.lauf->fertig;
            a.lauf->ende.notify_all();
        }
    }

    const pid_t _prozess = ::getpid();
    std::mutex _sperre;
    std::condition_variable _neu;
    std::deque<Auftrag> _warteschlange;
    bool _gestartet = false;
    int _anzahl = 0;
};

}  // namespace

bool mitHelfern(int helfer, const std::function<void(int)>& arbeit) {
    Helfer* h = Helfer::vonDiesemProzess();
    return h && h->ausfuehren(helfer, arbeit);
}

}  // namespace velmor::nebenlaeufig::intern
