#pragma once
// Placing by measure: a millimetre grid with rulers along the top and left
// edge of a page, guide lines at millimetre distances from those edges, the
// ruler bands that create, move and remove guides by dragging, and the
// checkerboard behind pages that shows transparent areas.

#include "widgets/anmerkungs_maler.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

namespace velmor {

// A guide: `waagrecht` a horizontal line `mm` millimetres below the top
// edge of the page as displayed, else a vertical line `mm` right of the
// left edge.
struct Hilfslinie {
    double mm = 0;
    bool waagrecht = false;

    bool operator==(const Hilfslinie&) const = default;
};

class RasterMaler {
public:
    explicit RasterMaler(AngezeigteSeite seite) : _seite(seite) {}

    // Pixels per millimetre of a page painted `gemalteBreite` pixels wide.
    static double pixelProMm(const AngezeigteSeite& seite, double gemalteBreite);

    // Grid lines every 10 mm (50 mm where 10 mm are under 4 pixels), the two
    // ruler bands with millimetre ticks and centimetre numbers.
    void paint(QPainter& maler, const QSizeF& gemalt) const;
    bool shouldRepaint(const RasterMaler& alt) const { return !(_seite == alt._seite); }

private:
    AngezeigteSeite _seite;
};

class HilfslinienMaler {
public:
    HilfslinienMaler(AngezeigteSeite seite, QList<Hilfslinie> linien, std::optional<Hilfslinie> gezogen = {})
        : _seite(seite), _linien(std::move(linien)), _gezogen(gezogen) {}

    // Every guide across the page in blue, then the dragged one in pink.
    void paint(QPainter& maler, const QSizeF& gemalt) const;
    bool shouldRepaint(const HilfslinienMaler& alt) const {
        return !(_seite == alt._seite) || _linien != alt._linien || _gezogen != alt._gezogen;
    }

private:
    AngezeigteSeite _seite;
    QList<Hilfslinie> _linien;
    std::optional<Hilfslinie> _gezogen;
};

// The two ruler bands over a painted page ("lineal_links" 16 pixels wide
// along the left edge, "lineal_oben" 16 pixels high along the top, on top
// where they overlap). Dragging out of a band makes a new guide (a
// horizontal one from the top band), dragging a guide's mark in a band
// moves it, dropping it back into the band or beyond the page removes it.
// The guide list belongs to the caller: each finished drag reports the whole
// new list to `aenderung`; the widget shows only the guide being dragged.
class LinealGriffe : public QWidget {
    Q_OBJECT
public:
    static constexpr double band = 16;
    // How near a guide's mark must be to be picked up, in pixels.
    static constexpr double fangweite = 8;

    LinealGriffe(AngezeigteSeite seite, QList<Hilfslinie> linien,
                 std::function<void(const QList<Hilfslinie>&)> aenderung, QWidget* parent = nullptr);

    void setzeLinien(const QList<Hilfslinie>& linien) { _linien = linien; }
    const std::optional<Hilfslinie>& gezogen() const { return _gezogen; }

    // The drag steps, at positions relative to the page's top-left corner;
    // `oben` says which band the drag began in.
    void start(bool oben, const QPointF& position);
    void ziehen(const QPointF& position);
    void ende();
    void abbrechen();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    double _p() const;
    // The index of the nearest guide within reach, on equal distance the
    // later one; none when no guide is near.
    std::optional<qsizetype> _naechste(bool oben, const QPointF& position) const;

    AngezeigteSeite _seite;
    QList<Hilfslinie> _linien;
    std::function<void(const QList<Hilfslinie>&)> _aenderung;
    std::optional<Hilfslinie> _gezogen;
    std::optional<Hilfslinie> _aufgenommen;
    QWidget* _links;
    QWidget* _oben;
};

namespace raster_maler {

// Fills the rectangle with a grey and white checkerboard of 4-pixel squares
// starting at its top-left corner.
void transparenzgitterMalen(QPainter& maler, const QRectF& rechteck, const AngezeigteSeite& seite);

}  // namespace raster_maler
}  // namespace velmor
