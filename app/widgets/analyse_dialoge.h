#pragma once
// The dialogs of the page analysis: repeated pages found, and the word and
// character counts of a page and of the whole document.

#include "data/dokument/seiten_analyse.h"

#include <QFuture>
#include <QString>
#include <optional>

class QWidget;

namespace velmor::analyse_dialoge {

// The number of repeats: every member of a group but its first.
int wiederholungen(const SeitenGruppen& gruppen);
// One row of the dialog: "Seite 5, 9 wie Seite 2".
QString gruppenZeile(const QList<int>& gruppe);

// "Doppelte Seiten": "markieren", "loeschen", or none when cancelled.
// Element keys: doppelt_dialog, doppelt_markieren, doppelt_loeschen.
QFuture<std::optional<QString>> doppelteSeitenDialog(QWidget* kontext, const SeitenGruppen& gruppen);

// "Wörter zählen" for page `seite` (from 1) of `seiten` pages; completes
// when closed. Element keys: woerter_dialog, woerter_schliessen.
QFuture<void> woerterZaehlenDialog(QWidget* kontext, const TextZaehlung& dokument, const TextZaehlung& seite,
                                   int seitenNummer, int seiten);

}  // namespace velmor::analyse_dialoge
