#pragma once
// Small helpers for choosing pages: a typed range narrowed by a filter, how
// a page is named to the user, the inverse of a selection, and the page a
// typed go-to-page input names.
// Page indices are 0-based; numbers shown to the user are 1-based.

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace velmor {

enum class SeitenFilter { alle, gerade, ungerade, hochformat, querformat };

// The shown width and height of a page index, in points.
using SeitenGroesse = std::function<std::pair<double, double>(int)>;

}  // namespace velmor

namespace velmor::seiten_auswahl {

// The indices that pass the filter, in the order given, each once. `gerade`
// and `ungerade` go by page number; a square page is both upright and
// landscape.
QList<int> seitenFiltern(const QList<int>& seiten, SeitenFilter filter, const SeitenGroesse& groesse);

// A typed range (see drucken::wiederholSeitenLesen) narrowed by the filter.
// FormatFehler with a translatable message when the text cannot be read.
QList<int> bereichLesen(const QString& text, int anzahl, SeitenFilter filter, const SeitenGroesse& groesse);

// "5" for index 4 without a label or with the label "5"; "iv (5)" with
// the label "iv".
QString seitenNummerText(int index, const std::optional<QString>& beschriftung);

// Every index 0 … anzahl − 1 not in `auswahl`, ascending.
QList<int> auswahlUmkehren(const QSet<int>& auswahl, int anzahl);

// The page a go-to-page input names: the input trimmed; empty names none;
// the first page whose label equals it ignoring case wins; else a whole
// number n with 1 ≤ n ≤ number of pages names page n − 1.
std::optional<int> seiteZuEingabe(const QString& eingabe, const QList<std::optional<QString>>& beschriftungen);

}  // namespace velmor::seiten_auswahl
