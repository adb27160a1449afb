#pragma once
// The engine thread: the one thread of the process on which PDFium runs.
// Every engine call (the viewer's measuring and rendering, text reads,
// thumbnails, every engine operation) is a job handed to it; jobs run one
// at a time, by priority, first come first served within a priority.
//
// A job is a closure that captures only copies of plain values: document
// handles as integers, page indices, bytes, model values. Nothing with
// native state and no UI object crosses; engine objects live and die inside
// the job (plattform/engine_objekte.h). The caller gets a QFuture of the
// job's plain result. It continues through a watcher (zukunft::wennFertig,
// zukunft::warten) or zukunft::danach (plattform/zukunft_vorab.h), never
// with then() on the future itself: the job may finish while then()
// attaches, which in Qt 6.4 runs the continuation twice.
//
// A failure inside a job reaches the caller as EngineFehler carrying the
// German message of the worker-side error ("PDF ließ sich nicht laden"); the
// worker-side error type itself does not cross.
//
// Documents the viewer keeps open live on the engine thread and are named
// by a handle, a 64-bit integer that is never reused. A job on a closed
// handle fails with "Dokument ist geschlossen".

#include "kern/fehler.h"
#include "plattform/engine_objekte.h"

#include <QFuture>
#include <QPromise>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace velmor {

// The one failure type that reaches callers of engine jobs.
class EngineFehler : public ZustandsFehler {
public:
    using ZustandsFehler::ZustandsFehler;
};

// Visible pages and what the user waits for go before thumbnails.
enum class EnginePrioritaet { Hoch = 0, Normal = 1, Niedrig = 2 };

// A shared flag: cancelling it drops every queued job that carries it (its
// future ends cancelled without the job running). A running job may poll
// EngineArbeiter::abgebrochen(). Copies share the flag.
class EngineAbbruch {
public:
    EngineAbbruch() : _flag(std::make_shared<std::atomic<bool>>(false)) {}
    void abbrechen() const { _flag->store(true, std::memory_order_release); }
    bool abgebrochen() const { return _flag->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> _flag;
};

// How a job is queued: `ausfuehren(f, EnginePrioritaet::Hoch)` or
// `ausfuehren(f, {EnginePrioritaet::Niedrig, abbruch})`.
struct EngineAuftrag {
    EngineAuftrag() = default;
    EngineAuftrag(EnginePrioritaet p) : prioritaet(p) {}  // NOLINT: implicit on purpose
    EngineAuftrag(EnginePrioritaet p, EngineAbbruch a) : prioritaet(p), abbruch(std::move(a)) {}

    EnginePrioritaet prioritaet = EnginePrioritaet::Normal;
    std::optional<EngineAbbruch> abbruch;
};

// A document opened on the engine thread.
struct EngineDokumentInfo {
    qint64 handle = 0;
    int seitenzahl = 0;
};

class EngineArbeiter {
public:
    // The process's engine thread, started on first use. It is shut down
    // when the QCoreApplication goes (or at process exit without one).
    static EngineArbeiter& instanz();
    ~EngineArbeiter();
    EngineArbeiter(const EngineArbeiter&) = delete;
    EngineArbeiter& operator=(const EngineArbeiter&) = delete;

    // ---- from any thread ----------------------------------------------------

    // Queues `aufgabe` (a closure without arguments) and gives the future of
    // its result. Called on the engine thread itself (a job queuing a job)
    // it runs at once, so waiting for it there cannot dead-lock.
    template <typename F>
    auto ausfuehren(F aufgabe, EngineAuftrag auftrag = {}) -> QFuture<std::decay_t<std::invoke_result_t<F&>>>;

    // Like ausfuehren, for a job on an open document: `aufgabe` receives the
    // engine document of `handle`. Fails at once, before anything is
    // queued, when the handle is not open (or being closed).
    template <typename F>
    auto mitDokument(qint64 handle, F aufgabe, EngineAuftrag auftrag = {})
        -> QFuture<std::decay_t<std::invoke_result_t<F&, FPDF_DOCUMENT>>>;

    // Opens a document from bytes (no copy is made; the engine keeps its
    // own reference). Fails with "PDF ließ sich nicht laden", or with
    // passwortMeldung() when the password is missing or wrong.
    QFuture<EngineDokumentInfo> dokumentOeffnen(QByteArray daten, QByteArray passwort = {},
                                                EngineAuftrag auftrag = {});
    // Closes a document: from now on no new job on the handle is queued;
    // jobs already queued before the close still run first when their
    // priority is not lower. Closing a closed handle does nothing.
    QFuture<void> dokumentSchliessen(qint64 handle, EngineAuftrag auftrag = {});
    // Whether the handle names an open document that is not being closed.
    bool istOffen(qint64 handle) const;

    // Holds back low-priority jobs while the token lives, at most for
    // `frist`: a viewer whose first page of a fresh document is still to be
    // drawn takes one, so that thumbnails and background reads queued while
    // the window is built do not run ahead of that page (and do not hold
    // their memory while the user still waits for it). Normal and high
    // priority jobs run as ever; several tokens hold until the last goes.
    std::shared_ptr<void> hintergrundZurueckhalten(std::chrono::milliseconds frist);

    // Stops the thread: queued jobs fail with "Engine-Thread ist beendet",
    // open documents are closed, the library is destroyed, the thread is
    // joined. Later jobs fail at once. Idempotent.
    void beenden();
    bool laeuft() const;

    // "PDF ließ sich nicht laden", "PDF ließ sich nicht speichern", …
    static QString ladeMeldung();
    static QString speichernMeldung();
    static QString geschlossenMeldung();
    static QString beendetMeldung();
    static QString passwortMeldung();

    // ---- on the engine thread only (ZustandsFehler elsewhere) ----------------

    // The engine document of an open handle; ZustandsFehler
    // "Dokument ist geschlossen" otherwise.
    static FPDF_DOCUMENT dokument(qint64 handle);
    // The bytes the document of an open handle was loaded from (empty for
    // a document the engine created); ZustandsFehler like dokument().
    static QByteArray quelle(qint64 handle);
    // The document's form-fill environment, made on first use and left
    // before the document closes; null when the engine gives none, and for
    // a document whose form is locked.
    static FPDF_FORMHANDLE formular(qint64 handle);
    // Locks the document's form: the engine's form filling never gets it,
    // so its pages render and are read without the form environment. For
    // forms whose field tree the engine cannot be trusted with (its form
    // load walks every path through the tree, and a tree whose fields share
    // their kids has far too many). Lock before anything asks formular().
    static void formularSperren(qint64 handle);
    static bool formularGesperrt(qint64 handle);
    // The environment for drawing the document's pages: as formular(), but
    // none for a document without a form, where taking every page into
    // form filling costs and draws nothing.
    static FPDF_FORMHANDLE formularZumZeichnen(qint64 handle);
    // Keeps a document the engine thread made open under a new handle.
    static qint64 dokumentAufnehmen(EngineDokument dokument);
    // `haken` runs on the engine thread with the handle of every document
    // about to close, before its form environment and the document go (the
    // viewer releases its held pages there). For the process's lifetime.
    static void beimSchliessen(std::function<void(qint64)> haken);
    // `haken` runs on the engine thread once the engine has had nothing to
    // do for `leerlaufNach` after a job (the viewer closes its held pages
    // there). For the process's lifetime.
    static void imLeerlauf(std::function<void()> haken);
    static constexpr std::chrono::milliseconds leerlaufNach{1000};
    // Whether the running job was cancelled (its token or its future).
    static bool abgebrochen();

private:
    struct Job {
        virtual ~Job() = default;
        virtual void ausfuehren() = 0;
        virtual void verwerfen() = 0;
        virtual void scheitern(const QString& meldung) = 0;
        virtual bool futureAbgebrochen() const = 0;
        bool abgebrochen() const { return (abbruch && abbruch->abgebrochen()) || futureAbgebrochen(); }
        std::optional<EngineAbbruch> abbruch;
    };

    template <typename T, typename F>
    struct JobMit final : Job {
        // Started at once, so that waiting for the future of a queued job waits.
        explicit JobMit(F f) : aufgabe(std::move(f)) { promise.start(); }
        void ausfuehren() override {
            try {
                if constexpr (std::is_void_v<T>)
                    aufgabe();
                else
                    promise.addResult(aufgabe());
            } catch (...) {
                promise.setException(_alsEngineFehler(std::current_exception()));
            }
            promise.finish();
        }
        void verwerfen() override {
            promise.future().cancel();
            promise.finish();
        }
        void scheitern(const QString& meldung) override {
            promise.setException(std::make_exception_ptr(EngineFehler(meldung)));
            promise.finish();
        }
        bool futureAbgebrochen() const override { return promise.isCanceled(); }

        QPromise<T> promise;
        F aufgabe;
    };

    struct Eintrag {
        EngineDokument dokument;
        EngineFormular formular;  // declared after the document, so it is left first
        bool formularGesperrt = false;
        std::optional<bool> hatFormular;  // asked once
    };

    EngineArbeiter();
    static std::exception_ptr _alsEngineFehler(std::exception_ptr fehler);
    template <typename T>
    static QFuture<T> _gescheitert(const QString& meldung);
    void _einreihen(std::unique_ptr<Job> job, EnginePrioritaet prioritaet);
    void _schleife();
    void _eintragSchliessen(qint64 handle);
    static EngineArbeiter& _aufDemEngineThread();
    // The entry of an open handle; ZustandsFehler "Dokument ist geschlossen"
    // otherwise. Engine thread only.
    static Eintrag& _eintrag(qint64 handle);

    // Shared between threads, under _sperre.
    mutable std::mutex _sperre;
    std::condition_variable _wecker;
    std::deque<std::unique_ptr<Job>> _warteschlangen[3];
    // Low-priority jobs wait while tokens are held, until the latest
    // deadline of a held token at most.
    int _zurueckgehalten = 0;
    std::chrono::steady_clock::time_point _zurueckBis;
    bool _beendet = false;
    std::unordered_set<qint64> _offen;
    std::atomic<qint64> _naechsterHandle{1};
    std::mutex _beendenSperre;
    std::thread _thread;

    // Engine thread only.
    std::unordered_map<qint64, Eintrag> _dokumente;
    std::vector<std::function<void(qint64)>> _haken;
    std::vector<std::function<void()>> _leerlaufHaken;
    // When the last job ended, while the idle hooks have not run since.
    std::optional<std::chrono::steady_clock::time_point> _letzterJob;
    const Job* _laufend = nullptr;
    QString _startFehler;
};

template <typename T>
QFuture<T> EngineArbeiter::_gescheitert(const QString& meldung) {
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(EngineFehler(meldung)));
    promise.finish();
    return promise.future();
}

template <typename F>
auto EngineArbeiter::ausfuehren(F aufgabe, EngineAuftrag auftrag) -> QFuture<std::decay_t<std::invoke_result_t<F&>>> {
    using T = std::decay_t<std::invoke_result_t<F&>>;
    auto job = std::make_unique<JobMit<T, F>>(std::move(aufgabe));
    job->abbruch = std::move(auftrag.abbruch);
    QFuture<T> future = job->promise.future();
    _einreihen(std::move(job), auftrag.prioritaet);
    return future;
}

template <typename F>
auto EngineArbeiter::mitDokument(qint64 handle, F aufgabe, EngineAuftrag auftrag)
    -> QFuture<std::decay_t<std::invoke_result_t<F&, FPDF_DOCUMENT>>> {
    using T = std::decay_t<std::invoke_result_t<F&, FPDF_DOCUMENT>>;
    if (!istOffen(handle))
        return _gescheitert<T>(geschlossenMeldung());
    return ausfuehren([handle, aufgabe = std::move(aufgabe)]() mutable -> T { return aufgabe(dokument(handle)); },
                      std::move(auftrag));
}

}  // namespace velmor
