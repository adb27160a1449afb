/*
 * Answers file dialogs in tests without showing one. Each call first logs its arguments in
 * `anfragen`, then takes the front entry of the queue for its kind and returns it in an already
 * finished future. Tests must therefore fill the queues beforehand, in the order of the expected
 * dialogs.
 */
#include "gemeinsam/waehler_attrappe.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace velmor::test {

WaehlerAttrappe::WaehlerAttrappe() { DateiWaehler::setzeInstanz(this); }

WaehlerAttrappe::~WaehlerAttrappe() { DateiWaehler::setzeInstanz(nullptr); }

QFuture<std::optional<QList<GewaehlteDatei>>> WaehlerAttrappe::oeffnen(const DateiFilter& filter, bool mehrere) {
    anfragen << Anfrage{QStringLiteral("oeffnen"), filter, mehrere, {}, {}, {}};
    // Checked first because takeFirst() needs a non-empty list.
    if (oeffnenAntworten.isEmpty()) {
        ADD_FAILURE() << "Öffnen-Dialog ohne vorbereitete Antwort";
        return QtFuture::makeReadyFuture(std::optional<QList<GewaehlteDatei>>());
    }
    return QtFuture::makeReadyFuture(oeffnenAntworten.takeFirst());
}

QFuture<std::optional<QString>> WaehlerAttrappe::speichern(const QString& titel, const QString& vorschlag,
                                                           const QByteArray& daten, const std::optional<QString>& ordner) {
    anfragen << Anfrage{QStringLiteral("speichern"), {}, false, titel, vorschlag, daten, ordner};
    if (speichernAntworten.isEmpty()) {
        ADD_FAILURE() << "Speichern-Dialog ohne vorbereitete Antwort";
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    const std::optional<QString> ort = speichernAntworten.takeFirst();
    // Cancelled (no value) and an empty path both skip the write but are returned unchanged, so
    // the caller can still tell them apart.
    if (ort && !ort->isEmpty()) {
        QFile f(*ort);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << ort->toStdString();
        f.write(daten);
    }
    return QtFuture::makeReadyFuture(ort);
}

QFuture<std::optional<QString>> WaehlerAttrappe::ordnerWaehlen(const QString& titel,
                                                               const std::optional<QString>& ordner) {
    anfragen << Anfrage{QStringLiteral("ordner"), {}, false, titel, {}, {}, ordner};
    if (ordnerAntworten.isEmpty()) {
        ADD_FAILURE() << "Ordner-Dialog ohne vorbereitete Antwort";
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    return QtFuture::makeReadyFuture(ordnerAntworten.takeFirst());
}

GewaehlteDatei gewaehlt(const QString& pfad) {
    QFile f(pfad);
    // A failed open does not stop here: the name and path are still returned, with empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << pfad.toStdString();
    const QFileInfo info(pfad);
    return GewaehlteDatei{info.fileName(), info.absoluteFilePath(), f.readAll()};
}

}  // namespace velmor::test
