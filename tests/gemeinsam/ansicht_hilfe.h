#pragma once
// PDFs for the viewer's tests, benchmark and demonstration.

#include "gemeinsam/engine_hilfe.h"

#include <QByteArray>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmor::test {

// Five pages 600 × 400 with "Hallo" (Helvetica 20) at (50, 300) from the
// page origin: /Rotate 0, 90, 180 and 270, then a page with the crop box
// [100 50 500 390].
QByteArray pdfMitDrehungen();

// `anzahl` A4 pages, each with a heading, some 40 lines of text and a
// drawing of a few hundred path segments, like a technical report.
QByteArray pdfMitZeichnungen(int anzahl);

// The PDF encrypted by qpdf (AES-256) with the user and owner password;
// none when qpdf fails. `rechte` are further qpdf arguments (as a list,
// e.g. {"--extract=n"}).
std::optional<QByteArray> verschluesselt(const QByteArray& pdf, const QString& benutzer, const QString& besitzer,
                                         const QStringList& rechte = {});

// How long warteAuf waits at most: far beyond any engine job of the tests
// and benchmarks on a loaded machine; it only ends a hung test.
inline constexpr std::chrono::milliseconds warteFrist{std::chrono::minutes(10)};

// Runs the event loop until the future has finished, sleeping between
// events, then gives its result (a failure is thrown as EngineFehler). The
// window's thread keeps serving events all the while, since the work may
// need it (a coroutine resumes there). When `frist` passes first, it throws
// std::runtime_error instead of blocking that thread.
template <typename T>
T warteAuf(QFuture<T> future, std::chrono::milliseconds frist = warteFrist) {
    if (!future.isFinished()) {
        QEventLoop schleife;
        QFutureWatcher<T> waechter;
        QTimer uhr;
        uhr.setSingleShot(true);
        QObject::connect(&waechter, &QFutureWatcherBase::finished, &schleife, &QEventLoop::quit);
        QObject::connect(&uhr, &QTimer::timeout, &schleife, &QEventLoop::quit);
        waechter.setFuture(future);
        uhr.start(frist);
        if (!future.isFinished())
            schleife.exec();
    }
    if (!future.isFinished())
        throw std::runtime_error("warteAuf: die Arbeit ist nach " + std::to_string(frist.count()) +
                                 " ms nicht fertig");
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// Holds the engine thread in a job until freigeben() (or the end of the
// scope), so that jobs queued meanwhile wait.
class EngineSperre {
public:
    EngineSperre();
    ~EngineSperre() { freigeben(); }
    EngineSperre(const EngineSperre&) = delete;
    EngineSperre& operator=(const EngineSperre&) = delete;
    void freigeben();

private:
    std::promise<void> _frei;
    bool _freigegeben = false;
    QFuture<void> _job;
};

}  // namespace velmor::test
