#pragma once
// A handle by which an entry of a list is dragged to a new place: pressed
// and released with the left button, it reports where it was let go, in
// the coordinates of the list. The report comes after the release has
// ended, since the list usually rebuilds its entries (this handle with
// them) when an entry moves.

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <functional>

namespace velmor {

class ZiehGriff : public QLabel {
public:
    ZiehGriff(QWidget* liste, std::function<void(QPoint)> losgelassen, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPointer<QWidget> _liste;
    std::function<void(QPoint)> _losgelassen;
    bool _zieht = false;
};

}  // namespace velmor
