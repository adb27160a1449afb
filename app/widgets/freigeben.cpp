#include "widgets/freigeben.h"

#include <QVBoxLayout>

namespace velmor {

Freigeben::Freigeben(QList<QObject*> objekte, QWidget* inhalt, QWidget* parent)
    : QWidget(parent), _objekte(std::move(objekte)), _inhalt(inhalt) {
    for (QObject* o : std::as_const(_objekte)) {
        Q_ASSERT_X(o && !o->isWidgetType() && !o->parent(), "Freigeben",
                   "only objects without parent and no widgets are handed over");
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_inhalt)
        layout->addWidget(_inhalt);
}

Freigeben::~Freigeben() {
    // The content goes first: its widgets may still hold pointers to the
    // objects while they are destroyed.
    delete _inhalt;
    const QList<QObject*> objekte = std::exchange(_objekte, {});
    for (QObject* o : objekte)
        delete o;
}

}  // namespace velmor
