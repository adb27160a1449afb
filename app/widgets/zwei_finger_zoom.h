#pragma once
// Pinch, pan and wheel for a viewer whose pages are covered by drawing
// layers. While a tool is active the page layers take the pointer events,
// so the viewer no longer sees the gestures it would zoom and pan with; the
// layers report them here and this drives the viewer's view matrix.
//
// A gesture runs from zoomBeginnen to zoomBeenden. Every step is computed
// from the matrix at its start, never from the previous step, so rounding
// does not pile up: the document point that lay under the start point stays
// exactly under the current point, at the new scale.

#include "plattform/ansicht_steuerung.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QPointer>
#include <optional>

class QWheelEvent;

namespace velmor {

namespace zwei_finger_zoom {

// The viewer's own largest zoom.
inline constexpr double maxSkala = 8;

// The view matrix of one gesture step: scale = the start matrix's largest
// x or y scale times `faktor`, held between `minSkala` and 8; translated so
// that `dokumentPunkt` lands on `lokalPunkt`.
QMatrix4x4 zoomMatrix(const QPointF& dokumentPunkt, const QPointF& lokalPunkt, const QMatrix4x4& start, double minSkala,
                      double faktor);

// The largest scale along the x and y axes of a matrix.
double groessteSkala(const QMatrix4x4& matrix);

}  // namespace zwei_finger_zoom

class ViewerZweiFingerZoom {
public:
    explicit ViewerZweiFingerZoom(AnsichtSteuerung* ansicht) : _ansicht(ansicht) {}

    // A document is loaded and the viewer is laid out on screen.
    bool bereit() const;

    // Points are in window coordinates (of the viewer's window).
    void zoomBeginnen(const QPointF& fenster);
    void zoomAktualisieren(const QPointF& fenster, double faktor);
    void zoomBeenden();
    // A wheel event (window coordinates) for the viewer's own scrolling and
    // zooming; dropped while the viewer is not ready.
    void mausrad(QWheelEvent* ereignis);

    const std::optional<QMatrix4x4>& startMatrix() const { return _startMatrix; }
    const std::optional<QPointF>& brennpunkt() const { return _brennpunkt; }

private:
    QPointer<AnsichtSteuerung> _ansicht;
    std::optional<QMatrix4x4> _startMatrix;
    std::optional<QPointF> _brennpunkt;
};

}  // namespace velmor
