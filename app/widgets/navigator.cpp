#include "widgets/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPromise>

namespace velmor {

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
    connect(this, &QStackedWidget::currentChanged, this, [this](int index) {
        if (QWidget* seite = widget(index))
            _nachVorne(seite);
    });
    qApp->installEventFilter(this);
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

void Navigator::setzeWaechter(QWidget* seite, Waechter waechter) {
    if (waechter)
        _waechter.insert(seite, std::move(waechter));
    else
        _waechter.remove(seite);
}

bool Navigator::zurueck(bool ablehnungMelden) {
    if (count() < 2)
        return false;
    QWidget* oben = widget(count() - 1);
    const Waechter waechter = _waechter.value(oben);
    if (waechter && !waechter()) {
        if (ablehnungMelden)
            emit verlassenAbgelehnt(oben);
        return false;
    }
    pop(oben);
    return true;
}

QWidget* Navigator::seiteVon(const QWidget* kontext) const {
    for (QWidget* w = const_cast<QWidget*>(kontext); w; w = w->parentWidget())
        if (w->parentWidget() && indexOf(w) >= 0)
            return w;
    return nullptr;
}

bool Navigator::eventFilter(QObject* objekt, QEvent* ereignis) {
    const QEvent::Type typ = ereignis->type();
    const bool zurueckTaste = typ == QEvent::KeyPress && static_cast<QKeyEvent*>(ereignis)->key() == Qt::Key_Back;
    const bool zurueckKnopf = typ == QEvent::MouseButtonPress &&
                              static_cast<QMouseEvent*>(ereignis)->button() == Qt::BackButton;
    if (!zurueckTaste && !zurueckKnopf)
        return false;
    // Only for this window's own widgets while no dialog is in front; the
    // root navigator of the window answers, at the first widget the event
    // reaches, and the event goes no further.
    auto* w = qobject_cast<QWidget*>(objekt);
    if (!w || w->window() != window() || QApplication::activeModalWidget() ||
        Navigator::von(this) != this)
        return false;
    zurueck();
    return true;
}

void Navigator::_beenden(QWidget* seite) {
    _waechter.remove(seite);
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
