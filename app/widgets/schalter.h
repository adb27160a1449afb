#pragma once
// An on/off switch: a rounded track with a sliding knob, checkable like a
// check box.

#include <QAbstractButton>

namespace velmor {

class Schalter : public QAbstractButton {
    Q_OBJECT
public:
    explicit Schalter(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace velmor
