#pragma once
// PDFs for the viewer's tests, benchmark and demonstration.

#include "gemeinsam/engine_hilfe.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <future>
#include <optional>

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

// Runs the event loop until the future has finished (at most 10 s), then
// gives its result (a failure is thrown as EngineFehler).
template <typename T>
T warteAuf(QFuture<T> future) {
    warteBis([&] { return future.isFinished(); });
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
