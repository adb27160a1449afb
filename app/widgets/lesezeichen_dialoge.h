#pragma once
// The dialog that asks how all bookmark titles change.

#include "data/dokument/lesezeichen_werkzeuge.h"

#include <QFuture>
#include <optional>

class QWidget;

namespace velmor::lesezeichen_dialoge {

// "Lesezeichentitel ändern": search and replace (taken literally, case on
// request), text before and after, and a case style. The texts come back as
// typed; nothing is checked. Element keys: titel_suchen, titel_ersetzen,
// titel_gross_klein, titel_davor, titel_danach, titel_schreibweise,
// titel_ok.
QFuture<std::optional<TitelAenderung>> titelAendernDialog(QWidget* kontext);

}  // namespace velmor::lesezeichen_dialoge
