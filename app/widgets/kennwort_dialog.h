#pragma once
// The password dialog: the open password twice, an optional permissions
// password and the four permissions of whoever knows only the open one.

#include "data/pdf/verschluesselung.h"

#include <QFuture>
#include <optional>

class QWidget;

namespace velmor {

// What the dialog decided: take the protection away, or the new one.
struct SchutzWahl {
    bool entfernen = false;
    std::optional<KennwortSchutz> schutz;
    bool operator==(const SchutzWahl&) const = default;
};

namespace werkzeug_dialoge {

// "Kennwortschutz", prefilled from `schutz` (everything allowed without
// one). None when cancelled. Element keys: kennwort_1, kennwort_2,
// kennwort_3, drucken, aendern, kopieren, kommentieren, kennwort_fehler,
// kennwort_entfernen (only with a protection), kennwort_ok.
QFuture<std::optional<SchutzWahl>> kennwortDialog(QWidget* kontext, const std::optional<KennwortSchutz>& schutz);

}  // namespace werkzeug_dialoge
}  // namespace velmor
