/*
 * Lays out a bar 56 pixels high with a back button, a title and room for actions, and passes the
 * button's click on as zurueck(). The button's icon is painted in the theme's text colour, so it
 * is set once in the constructor and again when the palette changes.
 */
#include "widgets/titelleiste.h"

#include "theme.h"
#include "widgets/symbole.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace velmor {

Titelleiste::Titelleiste(const QString& zurueckSchluessel, QWidget* parent) : QWidget(parent) {
    setProperty("rolle", QStringLiteral("titelleiste"));
    // A plain QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(56);
    _layout = new QHBoxLayout(this);
    _layout->setContentsMargins(8, 0, 16, 0);
    _layout->setSpacing(8);
    _zurueck = new QToolButton(this);
    _zurueck->setObjectName(zurueckSchluessel);
    _zurueck->setAutoRaise(true);
    _zurueck->setIconSize(QSize(22, 22));
    _zurueck->setFixedSize(40, 40);
    connect(_zurueck, &QToolButton::clicked, this, &Titelleiste::zurueck);
    _titel = new QLabel(this);
    QFont f = _titel->font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    _titel->setFont(f);
    _layout->addWidget(_zurueck);
    _layout->addWidget(_titel);
    // The stretch comes last here, so widgets that aktionHinzufuegen() appends later land to its
    // right.
    _layout->addStretch(1);
    _symbolSetzen();
}

void Titelleiste::setzeTitel(const QString& titel) { _titel->setText(titel); }

void Titelleiste::setzeZurueckHinweis(const QString& hinweis) { _zurueck->setToolTip(hinweis); }

void Titelleiste::aktionHinzufuegen(QWidget* aktion) { _layout->addWidget(aktion); }

void Titelleiste::changeEvent(QEvent* ereignis) {
    if (ereignis->type() == QEvent::PaletteChange)
        _symbolSetzen();
    QWidget::changeEvent(ereignis);
}

void Titelleiste::_symbolSetzen() { _zurueck->setIcon(symbole::icon(Symbol::zurueck, theme::aktuell().text)); }

}  // namespace velmor
