/*
 * Arms the handle on a left press, and on the matching release disarms it and posts the drop point
 * to the list's event queue.
 */
#include "widgets/zieh_griff.h"

#include <QMouseEvent>

namespace velmor {

ZiehGriff::ZiehGriff(QWidget* liste, std::function<void(QPoint)> losgelassen, QWidget* parent)
    : QLabel(parent), _liste(liste), _losgelassen(std::move(losgelassen)) {
    setCursor(Qt::OpenHandCursor);
}

void ZiehGriff::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        _zieht = true;
        setCursor(Qt::ClosedHandCursor);
    }
}

void ZiehGriff::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !_zieht || !_liste)
        return;
    _zieht = false;
    setCursor(Qt::OpenHandCursor);
    const QPoint punkt = mapTo(_liste, e->position().toPoint());
    // Captures copies, not the handle itself, which may be gone when the queued call runs.
    QMetaObject::invokeMethod(
        _liste, [meldung = _losgelassen, punkt] { meldung(punkt); }, Qt::QueuedConnection);
}

}  // namespace velmor
