#pragma once
// Small helpers for choosing pages: how a page is named to the user, the
// inverse of a selection, and the page a typed go-to-page input names.
// Page indices are 0-based; numbers shown to the user are 1-based.

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace velmor::seiten_auswahl {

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
