#include "data/datei_schreiben.h"

#include "data/fehler.h"

#include <QPromise>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace velmor::datei_schreiben {

void ersetzen(const QString& pfad, const QByteArray& daten) {
    // QSaveFile writes to a temporary next to the target, syncs it and
    // renames it over the target on commit; until then the target is
    // untouched, and a failed write removes the temporary.
    QSaveFile datei(pfad);
    const auto scheitern = [&] {
        const QString grund = datei.errorString();
        datei.cancelWriting();
        throw DateiFehler(QStringLiteral("Datei konnte nicht geschrieben werden: %1 (%2)").arg(pfad, grund));
    };
    if (!datei.open(QIODevice::WriteOnly))
        scheitern();
    for (qsizetype ab = 0; ab < daten.size();) {
        const qint64 geschrieben = datei.write(daten.constData() + ab, daten.size() - ab);
        if (geschrieben <= 0)
            scheitern();
        ab += geschrieben;
    }
    if (!datei.commit())
        scheitern();
}

QFuture<void> ersetzenImHintergrund(const QString& pfad, const QByteArray& daten) {
    // The failure reaches the caller as the DateiFehler itself.
    return QtConcurrent::run([pfad, daten](QPromise<void>& versprechen) {
        try {
            ersetzen(pfad, daten);
        } catch (...) {
            versprechen.setException(std::current_exception());
        }
    });
}

}  // namespace velmor::datei_schreiben
