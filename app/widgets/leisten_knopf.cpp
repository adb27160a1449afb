/*
 * Builds a flat tool button whose 22-pixel icon sits in a clickable area of at least 40 by 40
 * pixels.
 */
#include "widgets/leisten_knopf.h"

#include <QToolButton>

namespace velmor {

QToolButton* leistenKnopf(QWidget* eltern, const char* schluessel) {
    auto* k = new QToolButton(eltern);
    k->setObjectName(QString::fromLatin1(schluessel));
    k->setAutoRaise(true);
    k->setIconSize(QSize(22, 22));
    k->setMinimumSize(40, 40);
    k->setFocusPolicy(Qt::TabFocus);
    return k;
}

}  // namespace velmor
