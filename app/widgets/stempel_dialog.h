#pragma once
// The stamp dialog: nine preset text stamps, the user's own image stamps and
// an own text stamp in one of four colours, optionally with a second line of
// date and author.

#include "data/anmerkungen/bild_stempel.h"

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace velmor {

// A chosen text stamp: ARGB colour and text (title, optionally a line feed
// and the second line).
struct StempelErgebnis {
    quint32 farbe = 0;
    QString text;
};

// What "Neuer Stempel aus Seite" answers: the stamp's name (trimmed, never
// empty) and whether white paper is to be transparent.
struct NeuerStempel {
    QString name;
    bool durchsichtig = true;
};

namespace stempel_dialog {

// "07.03.2025 · Anna"; the date alone for a blank author.
QString stempelZusatz(const QDateTime& zeit, const QString& autor);

// Completes with the chosen text stamp, or none when cancelled or when an
// image stamp was chosen (then `waehlen` runs with it after the dialog
// closed). `entfernen` runs for a stamp's close button; its button goes once
// the returned future has finished, the dialog stays open.
QFuture<std::optional<StempelErgebnis>> stempelDialog(QWidget* kontext, const QString& autor,
                                                      std::function<QFuture<void>(const BildStempel&)> entfernen,
                                                      std::function<void(const BildStempel&)> waehlen,
                                                      const QList<BildStempel>& bildStempel);

// "Neuer Stempel aus Seite": a preview of the variant the check box
// "Weißes Papier durchsichtig" ("stempel_durchsichtig", on) picks, the name
// ("stempel_name", prefilled "Stempel"; blank gives "Stempel") and
// "Anlegen" ("stempel_anlegen"). None when cancelled.
QFuture<std::optional<NeuerStempel>> neuerStempelDialog(QWidget* kontext, const QByteArray& durchsichtig,
                                                        const QByteArray& schlicht);

}  // namespace stempel_dialog

}  // namespace velmor
