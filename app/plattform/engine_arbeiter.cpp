/*
 * Runs the PDF engine's jobs one at a time on a single thread and owns the documents opened there.
 * Other threads put jobs into three queues under `_sperre`; the loop takes the oldest job of the
 * first queue that may run, while a job queued from the engine thread runs at once inside the
 * current one. Documents sit in a table by handle that is touched only on the engine thread, and
 * `_offen` holds the handles other threads may ask about. After a quiet time the idle hooks run.
 * Shutdown fails the queued jobs, then closes the documents, then signs the thread off.
 */
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_leerlauf.h"

#include <QCoreApplication>
#include <QDebug>
#include <atomic>

namespace velmor {

namespace {

// Atomic because the engine thread reads it while working out its wait and another thread may be
// setting it.
std::atomic<qint64> g_leerlaufMs{EngineArbeiter::leerlaufNach.count()};

}  // namespace

namespace engine_leerlauf {

// None brings back the built-in time. The value is stored before the empty job is queued: a wait
// already begun keeps its old deadline until something wakes the loop. The job also counts as
// activity, so the quiet time starts over.
void setzeFrist(std::optional<std::chrono::milliseconds> frist) {
    g_leerlaufMs = (frist ? *frist : EngineArbeiter::leerlaufNach).count();
    // A job wakes the engine, which then waits by the new time.
    EngineArbeiter::instanz().ausfuehren([] {}, {EnginePrioritaet::Hoch});
}

std::chrono::milliseconds frist() { return std::chrono::milliseconds(g_leerlaufMs.load()); }

}  // namespace engine_leerlauf

EngineArbeiter& EngineArbeiter::instanz() {
    static EngineArbeiter arbeiter;
    return arbeiter;
}

EngineArbeiter::EngineArbeiter() {
    // Shut down while the application object still exists; without one the
    // destructor does it at process exit.
    if (QCoreApplication::instance())
        qAddPostRoutine([] { instanz().beenden(); });
    // Started in the body, when the members are initialised, because the loop uses them from its
    // first step.
    _thread = std::thread(&EngineArbeiter::_schleife, this);
}

EngineArbeiter::~EngineArbeiter() {
    if (_thread.joinable() && std::this_thread::get_id() == _thread.get_id()) {
        // The process ends from inside a job: the thread cannot join itself.
        {
            std::lock_guard sperre(_sperre);
            _beendet = true;
        }
        // Destroying a std::thread that is still joinable would terminate the process.
        _thread.detach();
        return;
    }
    // Does no harm after the post routine has run: the thread is then no longer joinable.
    beenden();
}

QString EngineArbeiter::ladeMeldung() { return QStringLiteral("PDF ließ sich nicht laden"); }
QString EngineArbeiter::speichernMeldung() { return QStringLiteral("PDF ließ sich nicht speichern"); }
QString EngineArbeiter::geschlossenMeldung() { return QStringLiteral("Dokument ist geschlossen"); }
QString EngineArbeiter::beendetMeldung() { return QStringLiteral("Engine-Thread ist beendet"); }
QString EngineArbeiter::passwortMeldung() { return QStringLiteral("PDF ist mit einem Passwort geschützt"); }

// Gives callers one exception type whatever a job threw. A Fehler keeps its template and arguments
// apart. Handlers are tried in order, so bad_alloc has to stand before std::exception, its base.
std::exception_ptr EngineArbeiter::_alsEngineFehler(std::exception_ptr fehler) {
    try {
        std::rethrow_exception(fehler);
    } catch (const Fehler& f) {
        return std::make_exception_ptr(EngineFehler(f.vorlage(), f.argumente()));
    } catch (const std::bad_alloc&) {
        return std::make_exception_ptr(EngineFehler(QStringLiteral("Nicht genug Arbeitsspeicher")));
    } catch (const std::exception& f) {
        return std::make_exception_ptr(EngineFehler(QString::fromLocal8Bit(f.what())));
    } catch (...) {
        return std::make_exception_ptr(EngineFehler(QStringLiteral("Unbekannter Fehler im Engine-Thread")));
    }
}

void EngineArbeiter::_einreihen(std::unique_ptr<Job> job, EnginePrioritaet prioritaet) {
    if (pdfium::imEngineThread()) {
        // A job queuing a job: run it now, one call inside the other, still
        // on the engine thread and still one engine call at a time.
        if (job->abgebrochen()) {
            job->verwerfen();
            return;
        }
        // Saved and put back so that abgebrochen() asks about the inner job while it runs and
        // about the outer one afterwards.
        const Job* vorher = _laufend;
        _laufend = job.get();
        job->ausfuehren();
        _laufend = vorher;
        return;
    }
    {
        std::lock_guard sperre(_sperre);
        if (!_beendet)
            _warteschlangen[static_cast<int>(prioritaet)].push_back(std::move(job));
    }
    // The pointer is moved from only when a queue took the job; still set, it means the worker has
    // ended. The job fails here, after the lock is released.
    if (job) {
        job->scheitern(beendetMeldung());
        return;
    }
    _wecker.notify_one();
}

void EngineArbeiter::_schleife() {
    try {
        pdfium::_engineThreadAnmelden();
    } catch (const Fehler& f) {
        // Kept instead of thrown: the loop still runs, and each job that is not cancelled fails
        // with this text when its turn comes.
        _startFehler = f.meldung();
    }
    // Open and initialise the library before the first job; a library that
    // cannot be loaded fails each job that asks for it with the cause.
    if (_startFehler.isEmpty()) {
        try {
            pdfium::_pdfiumLaden();
        } catch (const Fehler&) {
        }
    }
    for (;;) {
        std::unique_ptr<Job> job;
        bool leerlauf = false;
        {
            std::unique_lock sperre(_sperre);
            // Low priority may run when nobody holds it back or the hold has run out. Call it with
            // `_sperre` held.
            const auto niedrigFrei = [this] {
                return _zurueckgehalten == 0 || std::chrono::steady_clock::now() >= _zurueckBis;
            };
            const auto bereit = [&] {
                return _beendet || !_warteschlangen[0].empty() || !_warteschlangen[1].empty() ||
                       (!_warteschlangen[2].empty() && niedrigFrei());
            };
            // Each waking works out the deadlines afresh, since a new idle time, a hold or a
            // released hold may have changed them.
            while (!bereit()) {
                const bool zurueck = _zurueckgehalten > 0 && !_warteschlangen[2].empty();
                // `_letzterJob` is empty before the first job and after the idle hooks ran, so the
                // hooks run once per quiet time.
                if (_letzterJob && !_leerlaufHaken.empty()) {
                    const auto frist = *_letzterJob + engine_leerlauf::frist();
                    if (std::chrono::steady_clock::now() >= frist) {
                        leerlauf = true;
                        break;
                    }
                    // Sleeps until the nearer of the two: with the idle time due in 30 s and held
                    // jobs free in 2 s, it wakes after 2 s.
                    _wecker.wait_until(sperre, zurueck ? std::min(frist, _zurueckBis) : frist);
                } else if (zurueck) {
                    _wecker.wait_until(sperre, _zurueckBis);
                } else {
                    _wecker.wait(sperre);
                }
            }
            // Tested before a job is taken, so shutdown starts nothing that is still queued.
            if (_beendet)
                break;
            // An idle turn takes no job, and a hold leaves out the third queue. The lock has been
            // held since the test and the steady clock does not run back, so a low job found ready
            // is still free here and other turns always get a job.
            const int schlangen = leerlauf ? 0 : niedrigFrei() ? 3 : 2;
            for (int i = 0; i < schlangen; ++i) {
                auto& schlange = _warteschlangen[i];
                if (!schlange.empty()) {
                    job = std::move(schlange.front());
                    schlange.pop_front();
                    break;
                }
            }
        }
        if (leerlauf) {
            // Cleared first, so the next wait has no idle deadline until another job has come
            // through. The hooks run without the lock.
            _letzterJob.reset();
            for (const auto& haken : _leerlaufHaken)
                haken();
            continue;
        }
        if (job->abgebrochen()) {
            job->verwerfen();
        } else if (!_startFehler.isEmpty()) {
            job->scheitern(_startFehler);
        } else {
            _laufend = job.get();
            job->ausfuehren();
            _laufend = nullptr;
        }
        // Counted from the end of the job; cancelled and failed ones start the quiet time afresh
        // too.
        _letzterJob = std::chrono::steady_clock::now();
    }

    // Shutting down: what is still queued will not run.
    std::deque<std::unique_ptr<Job>> rest;
    {
        std::lock_guard sperre(_sperre);
        for (auto& schlange : _warteschlangen) {
            for (auto& job : schlange)
                rest.push_back(std::move(job));
            schlange.clear();
        }
    }
    for (auto& job : rest) {
        if (job->abgebrochen())
            job->verwerfen();
        else
            job->scheitern(beendetMeldung());
    }
    // Destroys the jobs and what they captured while the documents and the engine thread's
    // registration still exist.
    rest.clear();
    // Each call erases its entry, so begin() moves on and the loop ends.
    while (!_dokumente.empty())
        _eintragSchliessen(_dokumente.begin()->first);
    pdfium::_engineThreadAbmelden();
}

void EngineArbeiter::beenden() {
    {
        std::lock_guard sperre(_sperre);
        _beendet = true;
        // From here istOffen() says no, even while the last job is still running.
        _offen.clear();
    }
    _wecker.notify_all();
    // A lock of its own lets several callers in one after the other, the later ones finding
    // nothing to join. `_sperre` would not do: the loop needs it to finish.
    std::lock_guard sperre(_beendenSperre);
    if (_thread.joinable() && std::this_thread::get_id() != _thread.get_id())
        _thread.join();
}

// Holds low-priority jobs back until the returned token and its copies are gone, or until the time
// runs out.
std::shared_ptr<void> EngineArbeiter::hintergrundZurueckhalten(std::chrono::milliseconds frist) {
    {
        std::lock_guard sperre(_sperre);
        const auto bis = std::chrono::steady_clock::now() + frist;
        // Overlapping holds keep the later end: 200 ms asked at 0 and 50 ms at 100 give 200, not
        // 150. The first hold after a pause ignores the old end.
        _zurueckBis = _zurueckgehalten == 0 ? bis : std::max(_zurueckBis, bis);
        ++_zurueckgehalten;
    }
    // The deleter runs for a null pointer too, when the last copy goes. The token therefore tests
    // as false although it holds.
    return std::shared_ptr<void>(nullptr, [this](void*) {
        {
            std::lock_guard sperre(_sperre);
            --_zurueckgehalten;
        }
        _wecker.notify_all();
    });
}

bool EngineArbeiter::laeuft() const {
    std::lock_guard sperre(_sperre);
    return !_beendet;
}

bool EngineArbeiter::istOffen(qint64 handle) const {
    std::lock_guard sperre(_sperre);
    return _offen.count(handle) != 0;
}

QFuture<EngineDokumentInfo> EngineArbeiter::dokumentOeffnen(QByteArray daten, QByteArray passwort,
                                                            EngineAuftrag auftrag) {
    return ausfuehren(
        [daten = std::move(daten), passwort = std::move(passwort)]() mutable {
            const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
            EngineDokument dokument = EngineDokument::ausBytes(std::move(daten), passwort);
            if (!dokument) {
                // Read straight after the failed load, before another library call can replace the
                // error.
                if (pd.FPDF_GetLastError() == FPDF_ERR_PASSWORD)
                    throw ZustandsFehler(passwortMeldung());
                throw ZustandsFehler(ladeMeldung());
            }
            // Asked before the next line moves the document away.
            const int seitenzahl = pd.FPDF_GetPageCount(dokument.get());
            return EngineDokumentInfo{dokumentAufnehmen(std::move(dokument)), seitenzahl};
        },
        std::move(auftrag));
}

// The handle leaves `_offen` at once, the entry only when the job runs. Closing an unknown handle
// succeeds and does nothing.
QFuture<void> EngineArbeiter::dokumentSchliessen(qint64 handle, EngineAuftrag auftrag) {
    {
        std::lock_guard sperre(_sperre);
        _offen.erase(handle);
    }
    return ausfuehren([handle] { _aufDemEngineThread()._eintragSchliessen(handle); }, std::move(auftrag));
}

EngineArbeiter& EngineArbeiter::_aufDemEngineThread() {
    if (!pdfium::imEngineThread())
        throw ZustandsFehler(pdfium::fremderThreadMeldung());
    return instanz();
}

EngineArbeiter::Eintrag& EngineArbeiter::_eintrag(qint64 handle) {
    EngineArbeiter& arbeiter = _aufDemEngineThread();
    auto eintrag = arbeiter._dokumente.find(handle);
    if (eintrag == arbeiter._dokumente.end())
        throw ZustandsFehler(geschlossenMeldung());
    return eintrag->second;
}

FPDF_DOCUMENT EngineArbeiter::dokument(qint64 handle) { return _eintrag(handle).dokument.get(); }

QByteArray EngineArbeiter::quelle(qint64 handle) { return _eintrag(handle).dokument.quelle(); }

// Creates the form environment on first use and keeps it in the entry. Null once the form is
// locked, so callers have to expect that.
FPDF_FORMHANDLE EngineArbeiter::formular(qint64 handle) {
    EngineArbeiter& arbeiter = _aufDemEngineThread();
    auto eintrag = arbeiter._dokumente.find(handle);
    if (eintrag == arbeiter._dokumente.end())
        throw ZustandsFehler(geschlossenMeldung());
    if (eintrag->second.formularGesperrt)
        return nullptr;
    if (!eintrag->second.formular)
        eintrag->second.formular = EngineFormular(eintrag->second.dokument.get());
    return eintrag->second.formular.get();
}

// An environment created earlier stays in the entry, but formular() no longer hands it out.
void EngineArbeiter::formularSperren(qint64 handle) {
    EngineArbeiter& arbeiter = _aufDemEngineThread();
    auto eintrag = arbeiter._dokumente.find(handle);
    if (eintrag == arbeiter._dokumente.end())
        throw ZustandsFehler(geschlossenMeldung());
    eintrag->second.formularGesperrt = true;
}

FPDF_FORMHANDLE EngineArbeiter::formularZumZeichnen(qint64 handle) {
    EngineArbeiter& arbeiter = _aufDemEngineThread();
    auto eintrag = arbeiter._dokumente.find(handle);
    if (eintrag == arbeiter._dokumente.end())
        throw ZustandsFehler(geschlossenMeldung());
    // Tests whether the answer is known, not what it is: a stored false counts, and the library is
    // asked once per document. Documents without a form get no environment just for drawing.
    if (!eintrag->second.hatFormular)
        eintrag->second.hatFormular =
            pdfium::_pdfiumLaden().FPDF_GetFormType(eintrag->second.dokument.get()) != FORMTYPE_NONE;
    return *eintrag->second.hatFormular ? formular(handle) : nullptr;
}

// Unlike its neighbours, answers false for a closed handle instead of throwing.
bool EngineArbeiter::formularGesperrt(qint64 handle) {
    EngineArbeiter& arbeiter = _aufDemEngineThread();
    auto eintrag = arbeiter._dokumente.find(handle);
    return eintrag != arbeiter._dokumente.end() && eintrag->second.formularGesperrt;
}

qint64 EngineArbeiter::dokumentAufnehmen(EngineDokument dokument) {
    EngineArbeiter& arbeiter = _aufDemEngineThread();
    if (!dokument)
        throw ZustandsFehler(ladeMeldung());
    // Counts up and is not reused, so an old handle cannot reach a later document.
    const qint64 handle = arbeiter._naechsterHandle++;
    arbeiter._dokumente.emplace(handle, Eintrag{std::move(dokument), EngineFormular(), false, std::nullopt});
    std::lock_guard sperre(arbeiter._sperre);
    arbeiter._offen.insert(handle);
    return handle;
}

// The hook lists carry no lock; the thread check keeps them to the engine thread.
void EngineArbeiter::beimSchliessen(std::function<void(qint64)> haken) {
    _aufDemEngineThread()._haken.push_back(std::move(haken));
}

void EngineArbeiter::imLeerlauf(std::function<void()> haken) {
    _aufDemEngineThread()._leerlaufHaken.push_back(std::move(haken));
}

// False when no job is running, as in idle hooks or while shutdown closes the documents.
bool EngineArbeiter::abgebrochen() {
    const EngineArbeiter& arbeiter = _aufDemEngineThread();
    return arbeiter._laufend && arbeiter._laufend->abgebrochen();
}

void EngineArbeiter::_eintragSchliessen(qint64 handle) {
    {
        std::lock_guard sperre(_sperre);
        _offen.erase(handle);
    }
    if (!_dokumente.count(handle))
        return;
    // The entry is still in the table, so hooks can reach the document by its handle. A
    // std::exception from one is logged and the next still runs.
    for (const auto& haken : _haken) {
        try {
            haken(handle);
        } catch (const std::exception& f) {
            qWarning() << "Engine: Schließen von Dokument" << handle << ":" << f.what();
        }
    }
    // The environment goes before the document (member order of Eintrag).
    _dokumente.erase(handle);
}

}  // namespace velmor
