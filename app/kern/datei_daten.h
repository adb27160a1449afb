#pragma once
// The file record that the file dialogs, the system channel, the open flows
// and the merge collector pass around.

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmor {

struct DateiDaten {
    QByteArray daten;
    // Display name with its extension.
    QString name;
    // Absolute path; none when the file has no lasting place.
    std::optional<QString> pfad;

    bool operator==(const DateiDaten&) const = default;
};

// A file by name only, without a place: what is saved or picked as
// "any file".
struct BenannteDatei {
    QByteArray daten;
    QString name;

    bool operator==(const BenannteDatei&) const = default;
};

}  // namespace velmor
