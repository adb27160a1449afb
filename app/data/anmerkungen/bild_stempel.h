#pragma once
// Own image stamps: PNG pictures with a name, kept in bildstempel.json beside
// the settings file, and the two stamp variants cut from page pixels.

#include "data/anmerkungen/unterschrift.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace velmor {

struct BildStempel {
    QString name;
    QByteArray png;

    bool operator==(const BildStempel&) const = default;

    // {"name": …, "png": standard Base64 with padding}.
    nlohmann::ordered_json toJson() const;
    // None when "name" or "png" is missing or not a string, or "png" is not
    // valid Base64.
    static std::optional<BildStempel> fromJson(const nlohmann::ordered_json& map);
};

// Stateless access to the store file; the list is read anew on every call.
class BildStempelSpeicher {
public:
    // `ordner` empty: the folder of the process-wide settings.
    explicit BildStempelSpeicher(QString ordner = {}) : _ordner(std::move(ordner)) {}
    static BildStempelSpeicher& instanz();

    QString datei() const;

    // A missing or unreadable file reads as an empty list; elements that are
    // no valid stamp are skipped.
    QList<BildStempel> laden() const;
    // Replaces the file atomically by the given list. A file there that
    // cannot be read is first moved aside (.defekt, .defekt.2, …), so stamps
    // the program could not read are never wiped. Throws ZustandsFehler when
    // the file cannot be written.
    void speichern(const QList<BildStempel>& liste) const;
    // Replaces every stamp of the same name and appends the new one.
    void hinzufuegen(const BildStempel& stempel) const;
    void entfernen(const QString& name) const;

private:
    // None when the file exists but cannot be read as a stamp list.
    std::optional<QList<BildStempel>> _lesen() const;
    QString _ordner;
};

// Stateless access to the handwritten signatures in unterschriften.json
// beside the settings file; the list is read anew on every call.
class UnterschriftenSpeicher {
public:
    // `ordner` empty: the folder of the process-wide settings.
    explicit UnterschriftenSpeicher(QString ordner = {}) : _ordner(std::move(ordner)) {}

    QString datei() const;

    // The signatures in list order; a missing file gives none. A damaged
    // file gives what still reads: the entries before a cut, without the
    // entries that do not convert.
    QList<Unterschrift> laden() const;
    // Replaces the file atomically by the list. A damaged file is first
    // moved aside (.defekt, .defekt.2, …), so what could not be read is never
    // wiped. Throws ZustandsFehler when the file cannot be written.
    void speichern(const QList<Unterschrift>& liste) const;

private:
    struct Gelesen {
        QList<Unterschrift> liste;
        // Every byte of the file was read into the list.
        bool heil = true;
    };
    Gelesen _lesen() const;
    QString _ordner;
};

namespace bild_stempel {

// Crops page pixels (blue, green, red, alpha) to everything that is not
// light paper plus a small margin, light pixels transparent when asked;
// PNG bytes, or none for a page without content.
std::optional<QByteArray> stempelAusPixeln(const QByteArray& pixel, int breite, int hoehe,
                                           bool weissTransparent = true);
// Both variants (transparent, plain) on a background worker with its own
// copy of the pixels.
QFuture<std::pair<std::optional<QByteArray>, std::optional<QByteArray>>> stempelVarianten(const QByteArray& pixel,
                                                                                      int breite, int hoehe);

}  // namespace bild_stempel

}  // namespace velmor
