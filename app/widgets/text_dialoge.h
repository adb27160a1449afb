#pragma once
// The dialogs of page-text editing: "Text bearbeiten" with every option of
// a change of one line or paragraph, and "Suchen und Ersetzen" over the
// page text. Each opens modal with open() and answers through its future.

#include "data/seitentext/text_aenderung.h"

#include <QFuture>
#include <QString>
#include <array>
#include <optional>

class QWidget;

namespace velmor {

// The colours offered for page text, 0xAARRGGBB: black, red, blue, green,
// grey.
inline constexpr std::array<quint32, 5> textFarben{0xFF000000, 0xFFD32F2F, 0xFF1565C0, 0xFF2E7D32, 0xFF757575};

// What "Suchen und Ersetzen" gives: both texts as typed and the two flags.
struct ErsetzenWahl {
    QString ersatz;
    bool ganzesWort = false;
    bool grossKlein = false;
    QString suche;
    bool operator==(const ErsetzenWahl&) const = default;
};

namespace formular_dialoge {

// "Text bearbeiten" for the text under a tapped point, starting with
// `start` in the text field: the change, or null when cancelled. It does
// not test whether anything changed. A size that is no positive finite
// number, or within 0.05 pt of the present one, is no size. Element keys:
// text_absatz (paragraph switch, only for a paragraph), text_neu,
// text_groesse, text_schrift, text_schnitt_0 … 3 (bold, italic, underline,
// strike-through), text_farbe_<ARGB as unsigned decimal> and text_farbe_0
// for the own colour, and for a paragraph text_ausrichtung_<name>,
// text_zeilenabstand, text_silbentrennung; text_ok.
QFuture<TextAenderungPtr> textBearbeitenDialog(QWidget* kontext, const TextObjektInfo& info, const QString& start);

// The number typed in a size or spacing field ("12,5" or "12.5"): none
// when it is unreadable or no number above 0 and at most 14,400.
std::optional<double> positiveZahl(const QString& text);

}  // namespace formular_dialoge

namespace schuetzen_dialoge {

// "Suchen und Ersetzen", with `suche` preset. "Alle ersetzen" is enabled
// while the search field is not empty. Element keys: ersetzen_suche,
// ersetzen_ersatz, ersetzen_gross_klein, ersetzen_ganzes_wort, ersetzen_ok.
QFuture<std::optional<ErsetzenWahl>> textErsetzenDialog(QWidget* kontext, const QString& suche);

}  // namespace schuetzen_dialoge
}  // namespace velmor
