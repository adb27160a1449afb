#include "widgets/navigator.h"

#include <QApplication>
#include <QPromise>

namespace velmor {

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
    connect(this, &QStackedWidget::currentChanged, this, [this](int index) {
        if (QWidget* seite = widget(index))
            _nachVorne(seite);
    });
}

Navigator::~Navigator() {
    // The pages go with the widget after this object's members: their ends
    // are answered here.
    const auto offen = std::exchange(_offen, {});
    for (auto it = offen.begin(); it != offen.end(); ++it) {
        disconnect(it.key(), nullptr, this, nullptr);
        it.value()->finish();
    }
}

QFuture<void> Navigator::push(QWidget* seite) {
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    _offen.insert(seite, versprechen);
    // A page may also end by deleting itself.
    connect(seite, &QObject::destroyed, this, [this, seite] { _beenden(seite); });
    setCurrentIndex(addWidget(seite));
    _nachVorne(seite);
    return versprechen->future();
}

void Navigator::pop(QWidget* seite) {
    if (indexOf(seite) < 0)
        return;
    removeWidget(seite);
    seite->hide();
    // Later: pop may be called from a handler of the page itself.
    seite->deleteLater();
    if (count() > 0) {
        setCurrentIndex(count() - 1);
        _nachVorne(currentWidget());
    }
    _beenden(seite);
}

void Navigator::_nachVorne(QWidget* seite) {
    // The page that comes to the front takes the keyboard focus, so that its
    // own keys work at once, without a click into it first. A dialog that
    // closed just before (the file dialog, the progress dialog) may have
    // left no window of the program active, and without an active window no
    // key reaches a page: the window is made active again then.
    seite->setFocus(Qt::OtherFocusReason);
    if (!QApplication::activeWindow() && window()->isVisible())
        window()->activateWindow();
}

void Navigator::_beenden(QWidget* seite) {
    if (const auto versprechen = _offen.take(seite))
        versprechen->finish();
}

Navigator* Navigator::von(const QWidget* kontext) {
    Navigator* gefunden = nullptr;
    for (QWidget* w = const_cast<QWidget*>(kontext); w; w = w->parentWidget())
        if (auto* n = qobject_cast<Navigator*>(w))
            gefunden = n;
    return gefunden;
}

}  // namespace velmor
