#pragma once
// The page-range dialog: which pages a delete, rotate or mark command
// applies to (all, the current, the marked pages or a typed range),
// narrowed by a filter. Modal; answers through its future.

#include "data/dokument/seiten_auswahl.h"

#include <QFuture>
#include <QSet>
#include <optional>

class QWidget;

namespace velmor {

enum class BereichsAktion { loeschen, drehen, auswaehlen };
enum class DrehRichtung { rechts, links, halb };

struct BereichsWahl {
    // The chosen direction; only rotating uses it.
    DrehRichtung richtung = DrehRichtung::rechts;
    QSet<int> seiten;
};

namespace seiten_bereich_dialog {

// `aktuelle`: the current page index; `markierte` may be empty. The
// confirm button is enabled while the chosen set is not empty and, for
// deleting, leaves at least one page. Element keys: bereich_alle,
// bereich_aktuelle, bereich_markierte, bereich_bereich, bereich_eingabe,
// bereich_filter, bereich_richtung, bereich_ok.
QFuture<std::optional<BereichsWahl>> seitenBereichDialog(QWidget* kontext, BereichsAktion aktion, int aktuelle,
                                                        SeitenGroesse groesse, const QSet<int>& markierte,
                                                        int anzahl);

}  // namespace seiten_bereich_dialog
}  // namespace velmor
