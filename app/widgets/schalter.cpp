/*
 * Paints a two-state button from the current theme. Checking, clicks and keyboard toggling come
 * from QAbstractButton; the painting only reads isChecked(), isEnabled() and hasFocus().
 */
#include "widgets/schalter.h"

#include "theme.h"

#include <QPainter>

namespace velmor {

Schalter::Schalter(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize Schalter::sizeHint() const { return {52, 32}; }

void Schalter::paintEvent(QPaintEvent*) {
    const Theme& t = theme::aktuell();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF spur = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal r = spur.height() / 2;
    const bool an = isChecked();
    QColor spurFarbe = an ? t.primaer : t.flaecheHoeher;
    QColor knopfFarbe = an ? t.aufPrimaer : t.umriss;
    if (!isEnabled()) {
        spurFarbe.setAlpha(60);
        knopfFarbe.setAlpha(97);
    }
    p.setPen(an ? Qt::NoPen : QPen(t.umriss, 2));
    p.setBrush(spurFarbe);
    // The 2 px outline is centred on its path, so the track is inset once more to keep the stroke
    // inside `spur`.
    p.drawRoundedRect(spur.adjusted(1, 1, -1, -1), r - 1, r - 1);
    // At 52 × 32 the track is 50 × 30: the knob is 22 wide at x = 36 when on, 16 wide at x = 16
    // when off.
    const qreal knopf = an ? spur.height() - 8 : spur.height() - 14;
    const qreal mitteX = an ? spur.right() - r : spur.left() + r;
    p.setPen(Qt::NoPen);
    p.setBrush(knopfFarbe);
    p.drawEllipse(QPointF(mitteX, spur.center().y()), knopf / 2, knopf / 2);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(t.sekundaer, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
}

}  // namespace velmor
