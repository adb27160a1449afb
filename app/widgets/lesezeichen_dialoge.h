#pragma once
// The dialog of the bulk bookmark title change. Opens modal with open() and
// answers through its future, none when cancelled.

#include "data/dokument/lesezeichen_werkzeuge.h"

#include <QFuture>
#include <optional>

class QWidget;

namespace velmor::lesezeichen_dialoge {

// "Lesezeichentitel ändern": search and replace (literal, optionally
// matching case), text before and after, and a case style. The texts come
// back exactly as typed. Element keys: titel_suchen, titel_ersetzen,
// titel_gross_klein, titel_davor, titel_danach, titel_schreibweise,
// titel_ok.
QFuture<std::optional<TitelAenderung>> titelAendernDialog(QWidget* kontext);

}  // namespace velmor::lesezeichen_dialoge
