#include "widgets/klartext.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>
#include <optional>
#include <utility>

namespace velmor::klartext {

namespace {

// The tool tip a widget would show for a help request at `pos`, with the
// area it belongs to: menus, item views and tab bars show the tip of the
// action, row or tab under the pointer, not the widget's own. Nothing when
// the widget shows none there.
std::optional<std::pair<QString, QRect>> tippBei(QWidget* widget, const QPoint& pos) {
    if (auto* menue = qobject_cast<QMenu*>(widget)) {
        if (!menue->toolTipsVisible())
            return std::nullopt;
        QAction* aktion = menue->actionAt(pos);
        if (!aktion)
            return std::nullopt;
        return std::pair(aktion->toolTip(), menue->actionGeometry(aktion));
    }
    if (auto* leiste = qobject_cast<QTabBar*>(widget)) {
        const int i = leiste->tabAt(pos);
        if (i < 0)
            return std::nullopt;
        return std::pair(leiste->tabToolTip(i), leiste->tabRect(i));
    }
    // Item views take help requests on their viewport.
    if (auto* sicht = qobject_cast<QAbstractItemView*>(widget->parentWidget()); sicht && sicht->viewport() == widget) {
        const QModelIndex zeile = sicht->indexAt(pos);
        if (!zeile.isValid())
            return std::nullopt;
        return std::pair(zeile.data(Qt::ToolTipRole).toString(), sicht->visualRect(zeile));
    }
    return std::pair(widget->toolTip(), QRect());
}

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
                const auto* hilfe = static_cast<QHelpEvent*>(ereignis);
                const auto gefunden = tippBei(widget, hilfe->pos());
                if (!gefunden || gefunden->first.isEmpty() || !Qt::mightBeRichText(gefunden->first))
                    break;
                QToolTip::showText(hilfe->globalPos(), tipp(gefunden->first), widget, gefunden->second,
                                   widget->toolTipDuration());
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
