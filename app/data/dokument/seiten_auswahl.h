#pragma once
// Choosing pages: reading a typed range narrowed by a filter, the number
// shown for a page, inverting a selection and resolving a go-to-page input.
// Indices are 0-based, numbers shown to the user 1-based.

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

namespace seiten_auswahl {

// The indices that pass the filter, in the order given, each once. `gerade`
// and `ungerade` go by page number; a square page is both upright and
// landscape.
QList<int> seitenFiltern(const QList<int>& seiten, SeitenFilter filter, const SeitenGroesse& groesse);

// A typed range (see drucken::wiederholSeitenLesen) narrowed by the filter.
// FormatFehler with a translatable message when the text cannot be read.
QList<int> bereichLesen(const QString& text, int anzahl, SeitenFilter filter, const SeitenGroesse& groesse);

// "5", or "iv (5)" when the page has a label that is not its number.
QString seitenNummerText(int index, const std::optional<QString>& beschriftung);

// Every index below `anzahl` not in `seiten`, ascending.
QList<int> auswahlUmkehren(const QSet<int>& seiten, int anzahl);

// The page a go-to-page input names: a page label (ignoring case, the first
// match wins) before a page number; none for anything else.
std::optional<int> seiteZuEingabe(const QString& eingabe, const QList<std::optional<QString>>& beschriftungen);

}  // namespace seiten_auswahl
}  // namespace velmor
