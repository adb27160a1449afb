#pragma once
// The dialogs of the commands that change how page content looks: grey,
// recolouring for easier reading, and replacing or embedding fonts. Each
// opens modal and answers through its future: the choice, or none when
// cancelled.

#include "data/seitentext/schriften_ersetzen_pdfium.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class QWidget;

namespace velmor {

// A recolouring preset: its name (German) and its colours (ARGB).
struct FarbVorgabe {
    const char* name;
    quint32 text;
    quint32 hintergrund;
};

struct EinfaerbenWahl {
    int vorgabe = 0;
    bool bilder = false;
    bool kommentare = false;
    bool operator==(const EinfaerbenWahl&) const = default;
};

// A font target: the key the replacement takes and its label (German).
struct SchriftZiel {
    const char* schluessel;
    const char* titel;
};

namespace gestalten_dialoge {

// The six recolouring presets in the order the dialog lists them.
const QList<FarbVorgabe>& farbVorgaben();
// The eight font targets in the order the drop-downs list them.
const QList<SchriftZiel>& schriftZiele();

// "In Graustufen umwandeln" with "Auch eigene Kommentare" (grau_kommentare,
// ticked); the confirm button (grau_ok) names the marked pages when
// `markiert`. The box's state, or none.
QFuture<std::optional<bool>> graustufenDialog(QWidget* kontext, bool markiert);

// "Seiten neu einfärben": one row per preset (einfaerben_0 … 5, the first
// chosen) with a sample, "Auch Bilder und Scans" (einfaerben_bilder),
// "Auch eigene Kommentare" (einfaerben_kommentare), einfaerben_ok.
QFuture<std::optional<EinfaerbenWahl>> einfaerbenDialog(QWidget* kontext, bool markiert);

// "Schriften ersetzen und einbetten": a row per font with a drop-down
// (schrift_ + name; "unverändert" or a target), schriften_einbetten when a
// font is not embedded, schriften_ok enabled while a target is chosen. The
// font → target key map.
QFuture<std::optional<QMap<QString, QString>>> schriftenDialog(QWidget* kontext, const QList<SchriftEintrag>& schriften);

// Ascending page numbers as runs: 1, 2, 3, 5 → "1-3, 5"; more than six
// parts end in " …".
QString seitenKurz(const QList<int>& seiten);

}  // namespace gestalten_dialoge
}  // namespace velmor
