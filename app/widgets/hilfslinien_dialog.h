#pragma once
// The guides of one page as a dialog: a working list the user adds to (a
// position in millimetres and an orientation) and deletes from, answered
// with the list and the button that closed it. Guides are view state only;
// the editor decides what the answer does.

#include "widgets/raster_maler.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace velmor {

// How the guides dialog was closed: for every page, for the page and split
// it at the guides, or for the page.
enum class HilfslinienKnopf { alle, teilen, ok };

struct HilfslinienWahl {
    HilfslinienKnopf knopf = HilfslinienKnopf::ok;
    QList<Hilfslinie> linien;
    bool operator==(const HilfslinienWahl&) const = default;
};

namespace hilfslinien_dialog {

// A position as the dialog lists it: one decimal with the language's
// decimal sign, a trailing ",0" dropped (25 → "25", 12.5 → "12,5", in
// English "12.5").
QString mmText(double mm);

// The position a typed text gives: "," read as ".", a finite number
// greater than 0; none otherwise.
std::optional<double> mmAusText(const QString& text);

// "Hilfslinien Seite {seite}" (1-based) over the guides `start`. Element
// keys: hilfslinien_dialog, hilfslinie_waagrecht, hilfslinie_senkrecht,
// hilfslinie_mm (its label hilfslinie_mm_text), hilfslinie_neu, one row
// per guide (hilfslinie_zeile_N with hilfslinie_loeschen_N), and the
// buttons hilfslinien_alle, hilfslinien_teilen (both only with guides in
// the list) and hilfslinien_ok. Any other way of closing answers none.
QFuture<std::optional<HilfslinienWahl>> hilfslinienDialog(QWidget* kontext, int seite, const QList<Hilfslinie>& start);

}  // namespace hilfslinien_dialog
}  // namespace velmor
