#include "widgets/zwei_finger_zoom.h"

#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace zwei_finger_zoom {

double groessteSkala(const QMatrix4x4& m) {
    // The x and y axes: the view is flat, and the z axis keeps its scale 1,
    // which would hide every zoom below 1.
    double groesste = 0;
    for (int spalte = 0; spalte < 2; ++spalte) {
        const double x = m(0, spalte), y = m(1, spalte), z = m(2, spalte);
        groesste = std::max(groesste, x * x + y * y + z * z);
    }
    return std::sqrt(groesste);
}

QMatrix4x4 zoomMatrix(const QPointF& dokumentPunkt, const QPointF& lokalPunkt, const QMatrix4x4& start, double minSkala,
                      double faktor) {
    // A minimum above the maximum (a page wider than eight screens) wins,
    // as the viewer would clamp to it anyway.
    const double s = std::max(std::min(groessteSkala(start) * faktor, maxSkala), minSkala);
    QMatrix4x4 m;
    m.translate(float(lokalPunkt.x() - dokumentPunkt.x() * s), float(lokalPunkt.y() - dokumentPunkt.y() * s));
    m.scale(float(s), float(s), 1.0f);
    return m;
}

}  // namespace zwei_finger_zoom

bool ViewerZweiFingerZoom::bereit() const {
    if (!_ansicht || !_ansicht->istBereit())
        return false;
    const QSizeF groesse = _ansicht->ansichtsGroesse();
    return groesse.width() > 0 && groesse.height() > 0;
}

void ViewerZweiFingerZoom::zoomBeginnen(const QPointF& fenster) {
    if (!bereit())
        return;
    const QMatrix4x4 start = _ansicht->ansichtsMatrix();
    bool umkehrbar = false;
    const QMatrix4x4 umgekehrt = start.inverted(&umkehrbar);
    if (!umkehrbar)
        return;
    _startMatrix = start;
    _brennpunkt = umgekehrt.map(_ansicht->fensterZuLokal(fenster));
}

void ViewerZweiFingerZoom::zoomAktualisieren(const QPointF& fenster, double faktor) {
    if (!_startMatrix || !_brennpunkt || !bereit() || !std::isfinite(faktor) || faktor <= 0)
        return;
    _ansicht->setzeAnsichtsMatrix(zwei_finger_zoom::zoomMatrix(*_brennpunkt, _ansicht->fensterZuLokal(fenster),
                                                               *_startMatrix, _ansicht->minSkala(), faktor));
}

void ViewerZweiFingerZoom::zoomBeenden() {
    _startMatrix.reset();
    _brennpunkt.reset();
}

void ViewerZweiFingerZoom::mausrad(QWheelEvent* ereignis) {
    if (!ereignis || !bereit())
        return;
    _ansicht->mausrad(ereignis);
}

}  // namespace velmor
