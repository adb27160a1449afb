#include "widgets/meldungsleiste.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace velmor::meldungsleiste {

namespace {

class Leiste : public QLabel {
public:
    explicit Leiste(QWidget* fenster) : QLabel(fenster) {
        setObjectName(QStringLiteral("meldung"));
        setWordWrap(true);
        setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        setMargin(12);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
        p.setColor(QPalette::WindowText, Qt::white);
        setPalette(p);
        _zeit.setSingleShot(true);
        QObject::connect(&_zeit, &QTimer::timeout, this, [this] { deleteLater(); });
        fenster->installEventFilter(this);
    }

    void zeigen(const QString& text) {
        setText(text);
        _einpassen();
        show();
        raise();
        _zeit.start(anzeigeMs);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == parent() && e->type() == QEvent::Resize)
            _einpassen();
        return QLabel::eventFilter(o, e);
    }

private:
    void _einpassen() {
        const QWidget* fenster = parentWidget();
        const int breite = qMin(fenster->width() - 32, 640);
        const int hoehe = heightForWidth(breite);
        setGeometry((fenster->width() - breite) / 2, fenster->height() - hoehe - 16, breite,
                    hoehe > 0 ? hoehe : sizeHint().height());
    }

    QTimer _zeit;
};

}  // namespace

void zeigen(QWidget* kontext, const QString& text) {
    if (!kontext)
        return;
    QWidget* fenster = kontext->window();
    auto* leiste = dynamic_cast<Leiste*>(
        fenster->findChild<QLabel*>(QStringLiteral("meldung"), Qt::FindDirectChildrenOnly));
    if (!leiste)
        leiste = new Leiste(fenster);
    leiste->zeigen(text);
}

}  // namespace velmor::meldungsleiste
