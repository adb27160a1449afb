#pragma once
// A layout that places its items in rows, wrapping to a new row when the
// width runs out, each row centred.

#include <QLayout>
#include <QList>

namespace velmor {

class FlussLayout : public QLayout {
public:
    explicit FlussLayout(QWidget* parent = nullptr, int abstandH = 10, int abstandV = 10);
    ~FlussLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int breite) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int _anordnen(const QRect& rect, bool nurMessen) const;

    QList<QLayoutItem*> _eintraege;
    int _abstandH;
    int _abstandV;
};

}  // namespace velmor
