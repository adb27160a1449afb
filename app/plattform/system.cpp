#include "plattform/system.h"

#include "data/fehler.h"
#include "plattform/grosse_puffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace velmor {

namespace {

std::optional<DateiDaten> lesen(const QString& pfad) {
    if (!System::istPdfOderUdf(pfad))
        return std::nullopt;
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadOnly))
        throw ZustandsFehler(QStringLiteral("Datei nicht lesbar: %1").arg(pfad));
    DateiDaten d;
    std::optional<QByteArray> daten = grosse_puffer::ganzLesen(datei);
    if (!daten)
        throw ZustandsFehler(QStringLiteral("Datei nicht lesbar: %1").arg(pfad));
    d.daten = std::move(*daten);
    const QFileInfo info(pfad);
    d.name = info.fileName();
    d.pfad = QDir::cleanPath(info.absoluteFilePath());
    return d;
}

// Runs `arbeit` on a background worker; its failure reaches the future as
// it was thrown.
template <typename F>
QFuture<std::optional<DateiDaten>> imHintergrund(F arbeit) {
    return QtConcurrent::run([arbeit](QPromise<std::optional<DateiDaten>>& versprechen) {
        try {
            versprechen.addResult(arbeit());
        } catch (...) {
            versprechen.setException(std::current_exception());
        }
    });
}

}  // namespace

bool System::istPdfOderUdf(const QString& pfad) {
    const QString klein = pfad.toLower();
    if (!klein.endsWith(u".pdf") && !klein.endsWith(u".udf"))
        return false;
    return QFileInfo(pfad).isFile();
}

QFuture<std::optional<DateiDaten>> System::pdfVonPfad(const QString& pfad) {
    return imHintergrund([pfad] { return lesen(pfad); });
}

QFuture<std::optional<DateiDaten>> System::anfangsDatei(const QStringList& argumente) {
    return imHintergrund([argumente]() -> std::optional<DateiDaten> {
        for (const QString& a : argumente)
            if (auto d = lesen(a))
                return d;
        return std::nullopt;
    });
}

}  // namespace velmor
