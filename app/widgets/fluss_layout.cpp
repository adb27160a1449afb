/*
 * Lays widgets out in rows, starting a new row when the next item no longer fits, and centres each
 * row. _anordnen does both the measuring for heightForWidth and the placing for setGeometry, so
 * both break rows alike. The layout owns its entries until takeAt hands one out.
 */
#include "widgets/fluss_layout.h"

#include <QWidget>

namespace velmor {

FlussLayout::FlussLayout(QWidget* parent, int abstandH, int abstandV)
    : QLayout(parent), _abstandH(abstandH), _abstandV(abstandV) {
    setContentsMargins(0, 0, 0, 0);
}

FlussLayout::~FlussLayout() {
    // takeAt gives null once the list is empty, which ends the loop. The items are deleted here,
    // the widgets in them are not.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlussLayout::addItem(QLayoutItem* item) { _eintraege.append(item); }
int FlussLayout::count() const { return static_cast<int>(_eintraege.size()); }
QLayoutItem* FlussLayout::itemAt(int index) const { return _eintraege.value(index); }

QLayoutItem* FlussLayout::takeAt(int index) {
    if (index < 0 || index >= _eintraege.size())
        return nullptr;
    return _eintraege.takeAt(index);
}

Qt::Orientations FlussLayout::expandingDirections() const { return {}; }
bool FlussLayout::hasHeightForWidth() const { return true; }
int FlussLayout::heightForWidth(int breite) const { return _anordnen(QRect(0, 0, breite, 0), true); }

QSize FlussLayout::minimumSize() const {
    QSize groesse;
    // The widest single item sets the minimum width, since rows can shrink to one item each.
    for (const QLayoutItem* item : _eintraege)
        groesse = groesse.expandedTo(item->minimumSize());
    const QMargins r = contentsMargins();
    return groesse + QSize(r.left() + r.right(), r.top() + r.bottom());
}

QSize FlussLayout::sizeHint() const {
    // One row holding everything is the preferred shape.
    int breite = 0, hoehe = 0;
    for (const QLayoutItem* item : _eintraege) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        breite += s.width() + (breite > 0 ? _abstandH : 0);
        hoehe = qMax(hoehe, s.height());
    }
    const QMargins r = contentsMargins();
    return QSize(breite + r.left() + r.right(), hoehe + r.top() + r.bottom());
}

void FlussLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _anordnen(rect, false);
}

int FlussLayout::_anordnen(const QRect& rect, bool nurMessen) const {
    const QRect innen = rect.marginsRemoved(contentsMargins());
    struct Zeile {
        QList<QLayoutItem*> items;
        int breite = 0;
        int hoehe = 0;
    };
    QList<Zeile> zeilen(1);
    for (QLayoutItem* item : _eintraege) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        Zeile* z = &zeilen.last();
        const int neu = z->breite + (z->items.isEmpty() ? 0 : _abstandH) + s.width();
        // With widths of 40, a gap of 10 and 100 available, two items take 90 and a third would
        // need 140, so it wraps. An item wider than the row still gets a row of its own.
        if (!z->items.isEmpty() && neu > innen.width()) {
            zeilen.append(Zeile{});
            z = &zeilen.last();
        }
        z->breite += (z->items.isEmpty() ? 0 : _abstandH) + s.width();
        z->hoehe = qMax(z->hoehe, s.height());
        z->items.append(item);
    }
    int y = innen.y();
    for (const Zeile& z : zeilen) {
        if (z.items.isEmpty())
            continue;
        // A row of 90 in 100 starts 5 in; an overlong row starts at the left edge.
        int x = innen.x() + qMax(0, (innen.width() - z.breite) / 2);
        if (!nurMessen)
            for (QLayoutItem* item : z.items) {
                const QSize s = item->sizeHint();
                item->setGeometry(QRect(QPoint(x, y + (z.hoehe - s.height()) / 2), s));
                x += s.width() + _abstandH;
            }
        y += z.hoehe + _abstandV;
    }
    const QMargins r = contentsMargins();
    // Takes off the gap added after the last row; without visible items the maximum keeps the
    // height from going negative.
    return qMax(0, y - _abstandV - innen.y()) + r.top() + r.bottom();
}

}  // namespace velmor
