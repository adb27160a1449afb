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

// Where the baseline lies below the top of a line, in font sizes: with a
// leading of 1.2 (annotation text, labels) and of 1.0 (stamps). The saved
// appearances place their text by the same factors, so a page looks the
// same on screen and in the file.
constexpr double grundlinieText = 0.9;
constexpr double grundlinieStempel = 0.8;

// Draws one line in the painter's font with the top of its line at `oben`
// and its baseline `grundlinie` font sizes below that.
void zeileZeichnen(QPainter& m, const QString& zeile, const QPointF& oben, double grundlinie);

// The pixel size of the painter's font.
double schriftPixel(const QPainter& m);

QColor argb(quint32 farbe);

}  // namespace anmerkungs_maler
}  // namespace velmor
