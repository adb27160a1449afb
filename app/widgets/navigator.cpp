#include "widgets/navigator.h"

#include <QPromise>

namespace velmor {

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) { setObjectName(QStringLiteral("navigator")); }

QFuture<void> Navigator::push(QWidget* seite) {
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    // A page that leaves the stack is deleted, so its end is the answer.
    connect(seite, &QObject::destroyed, [versprechen] {
        if (!versprechen->future().isFinished())
            versprechen->finish();
    });
    setCurrentIndex(addWidget(seite));
    seite->setFocus();
    return versprechen->future();
}

void Navigator::pop(QWidget* seite) {
    if (indexOf(seite) < 0)
        return;
    removeWidget(seite);
    seite->hide();
    seite->deleteLater();
    if (count() > 0)
        setCurrentIndex(count() - 1);
}

Navigator* Navigator::von(const QWidget* kontext) {
    Navigator* gefunden = nullptr;
    for (QWidget* w = const_cast<QWidget*>(kontext); w; w = w->parentWidget())
        if (auto* n = qobject_cast<Navigator*>(w))
            gefunden = n;
    return gefunden;
}

}  // namespace velmor
