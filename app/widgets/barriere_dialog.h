#pragma once
// The report of the accessibility check.

#include "data/konformitaet/barrierefreiheit.h"

#include <QFuture>
#include <QList>

class QWidget;

namespace velmor::barriere_dialog {

// "Barrierefreiheit prüfen": a summary, one row per finding (element key
// "barriere_" and its id) and "Beheben" (barriere_beheben) when something
// can be mended. True when the user asks for the fixes.
QFuture<bool> barriereBerichtZeigen(QWidget* kontext, const QList<PruefBefund>& befunde);

}  // namespace velmor::barriere_dialog
