#pragma once
// A stand-in for the platform's file picker: installed while it lives, it
// answers each dialog with the next prepared answer of its kind and records
// what was asked. A dialog without a prepared answer fails the test and
// counts as cancelled.

#include "plattform/datei_waehler.h"

#include <QList>

namespace velmor::test {

class WaehlerAttrappe : public DateiWaehler {
public:
    struct Anfrage {
        // "oeffnen", "speichern" or "ordner"
        QString art;
        DateiFilter filter;
        bool mehrere = false;
        QString titel;
        QString vorschlag;
        QByteArray daten;
        // The folder the save or folder dialog was asked to start in.
        std::optional<QString> ordner = std::nullopt;
    };

    WaehlerAttrappe();
    ~WaehlerAttrappe() override;

    // Open dialogs: the chosen files, none = cancelled.
    QList<std::optional<QList<GewaehlteDatei>>> oeffnenAntworten;
    // Save dialogs: the chosen path, none = cancelled. A non-empty path gets
    // the bytes written, as the system's dialog does.
    QList<std::optional<QString>> speichernAntworten;
    // Folder dialogs: the chosen folder, none = cancelled.
    QList<std::optional<QString>> ordnerAntworten;

    QList<Anfrage> anfragen;

    QFuture<std::optional<QList<GewaehlteDatei>>> oeffnen(const DateiFilter& filter, bool mehrere) override;
    QFuture<std::optional<QString>> speichern(const QString& titel, const QString& vorschlag, const QByteArray& daten,
                                              const std::optional<QString>& ordner) override;
    QFuture<std::optional<QString>> ordnerWaehlen(const QString& titel, const std::optional<QString>& ordner) override;
};

// A picked file as the system's picker reports it: its name and path from
// `pfad`, its bytes read from there.
GewaehlteDatei gewaehlt(const QString& pfad);

}  // namespace velmor::test
