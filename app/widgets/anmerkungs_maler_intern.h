#pragma once
// What the painter's parts share: one paint call's derived values and the
// text layout helpers.

#include "widgets/anmerkungs_maler.h"

#include <QFont>
#include <QPainter>
#include <QStringList>

namespace velmor {

struct AnmerkungsMaler::Lauf {
    QSizeF gemalt;
    AngezeigteSeite seite;
    // Pixels per point.
    double z = 1;

    QPointF punkt(const PdfPunkt& p) const { return anmerkungs_maler::zuBildschirm(p, seite, gemalt); }
};

namespace anmerkungs_maler {

// The lines of `text` broken to `breite` pixels (at word boundaries, else
// anywhere), at most `hoechstens` lines (0: no limit).
QStringList umbrechen(const QString& text, const QFont& schrift, double breite, int hoechstens = 0);

// Draws one line with its line box's top-left at `oben`; the line box is
// `zeilenHoehe` times the font's pixel size high, its ascent and descent
// shared in the font's proportion.
void zeileZeichnen(QPainter& m, const QString& zeile, const QPointF& oben, double zeilenHoehe);

QColor argb(quint32 farbe);

}  // namespace anmerkungs_maler
}  // namespace velmor
