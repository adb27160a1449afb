#include "widgets/klartext.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace velmor::klartext {

namespace {

class Wache : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        switch (ereignis->type()) {
        case QEvent::Polish:
            // Before a label is first shown or measured: a label whose code
            // asked for nothing reads its text as plain text.
            // Qt's own tool tip label is left alone: what it shows comes
            // through tipp() below.
            if (auto* label = qobject_cast<QLabel*>(objekt);
                label && label->textFormat() == Qt::AutoText &&
                qstrcmp(label->metaObject()->className(), "QTipLabel") != 0)
                label->setTextFormat(Qt::PlainText);
            break;
        case QEvent::ToolTip:
            if (auto* widget = qobject_cast<QWidget*>(objekt); widget && widget->isWidgetType()) {
                const QString text = widget->toolTip();
                if (text.isEmpty() || !Qt::mightBeRichText(text))
                    break;
                const auto* hilfe = static_cast<QHelpEvent*>(ereignis);
                QToolTip::showText(hilfe->globalPos(), tipp(text), widget, QRect(), widget->toolTipDuration());
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }
};

}  // namespace

void einrichten() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString name = QStringLiteral("klartext_wache");
    if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* wache = new Wache(app);
    wache->setObjectName(name);
    app->installEventFilter(wache);
}

QString tipp(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace velmor::klartext
