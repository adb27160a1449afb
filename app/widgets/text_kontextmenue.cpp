/*
 * Builds a pop-up card of clickable rows and places it near the pointer inside a given area. The
 * constructor turns the entries into rows and separators, measures them, sizes the card within the
 * limits of the area and then positions it. The computed corner is cached for the pointer
 * position, and a resize discards it so that the card is placed anew.
 */
#include "widgets/text_kontextmenue.h"

#include "l10n/sprache.h"
#include "theme.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace velmor {

namespace {

// A clickable row: icon, text and the shortcut at the right end.
class KontextZeile : public QPushButton {
public:
    // The button has no text of its own; labels in a layout on top of it form the row. They let
    // mouse events through, so hover and clicks reach the button. Theme colours are read once,
    // while the row is built.
    KontextZeile(const KontextEintrag& e, QWidget* eltern) : QPushButton(eltern) {
        setObjectName(QStringLiteral("kontext_") + e.id);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;background:transparent;}"
                                     "QPushButton:hover{background:%1;}QPushButton:pressed{background:%2;}")
                          .arg(theme::aktuell().flaecheHoeher.name(QColor::HexArgb),
                               theme::aktuell().tonal.name(QColor::HexArgb)));
        auto* zeile = new QHBoxLayout(this);
        zeile->setContentsMargins(12, 7, 12, 7);
        zeile->setSpacing(0);
        auto* bild = new QLabel(this);
        // The icon's space is kept even without an icon, so the texts of all rows line up.
        bild->setFixedSize(20, 20);
        if (!e.icon.isNull()) {
            const QColor farbe = e.farbe ? QColor::fromRgba(*e.farbe) : theme::aktuell().primaer;
            QPixmap p = e.icon.pixmap(20, 20);
            QPainter m(&p);
            // SourceIn keeps the icon's alpha and replaces its colour, so the filled rectangle
            // appears only in the icon's shape.
            m.setCompositionMode(QPainter::CompositionMode_SourceIn);
            m.fillRect(p.rect(), farbe);
            m.end();
            bild->setPixmap(p);
        }
        zeile->addWidget(bild);
        zeile->addSpacing(12);
        auto* text = new QLabel(e.text, this);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        zeile->addWidget(text, 1);
        if (!e.kuerzel.isEmpty()) {
            zeile->addSpacing(24);
            auto* kuerzel = new QLabel(e.kuerzel, this);
            kuerzel->setObjectName(QStringLiteral("kontext_kuerzel"));
            QFont f = kuerzel->font();
            f.setPointSizeF(f.pointSizeF() * 0.9);
            kuerzel->setFont(f);
            QPalette pal = kuerzel->palette();
            pal.setColor(QPalette::WindowText, theme::aktuell().textLeise);
            kuerzel->setPalette(pal);
            kuerzel->setAttribute(Qt::WA_TransparentForMouseEvents);
            zeile->addWidget(kuerzel);
        }
        bild->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Calling an empty std::function would throw, so a row without an action is left
        // unconnected.
        if (e.aktion)
            connect(this, &QPushButton::clicked, this, [a = e.aktion] { a(); });
    }
    // The button's own hint knows nothing of the labels. The menu measures its rows through this
    // one.
    QSize sizeHint() const override { return layout()->sizeHint(); }
};

}  // namespace

QSizeF _MenueLage::hoechstens(QSizeF bereich) {
    // 8 on each side: an area of 300 by 200 allows a card of 284 by 184. The result never drops
    // below 0.
    return {std::max(0.0, bereich.width() - 16), std::max(0.0, bereich.height() - 16)};
}

// Tries right of and below the pointer first and flips each axis on its own. In an area of 800 by
// 600, a card of 240 by 200 at pointer (700, 100) would end at 942, past 792, so x becomes 458; y
// stays at 102.
QPointF _MenueLage::lage(QSizeF bereich, QSizeF karte) const {
    const double W = bereich.width(), H = bereich.height();
    const double w = karte.width(), h = karte.height();
    double x = zeiger.x() + 2;
    if (x + w > W - 8)
        x = zeiger.x() - w - 2;
    double y = zeiger.y() + 2;
    if (y + h > H - 8)
        y = zeiger.y() - h - 2;
    // Catches a flip that leaves the area on the other side. The inner max keeps the upper bound
    // from falling below 8, since std::clamp requires ordered bounds; an oversized card starts at
    // 8.
    x = std::clamp(x, 8.0, std::max(8.0, W - w - 8));
    y = std::clamp(y, 8.0, std::max(8.0, H - h - 8));
    return {x, y};
}

TextKontextMenue::TextKontextMenue(QPointF position, QList<std::optional<KontextEintrag>> eintraege, QSizeF bereich,
                                   QWidget* eltern)
    : QWidget(eltern), _position(position) {
    setObjectName(QStringLiteral("text_kontextmenue"));
    // The card does not exist yet. The widget is still hidden, so Qt holds the resize event back
    // until it is shown.
    resize(bereich.toSize());

    _karte = new QFrame(this);
    _karte->setObjectName(QStringLiteral("kontext_karte"));
    const QColor flaeche = theme::aktuell().flaecheHoch.isValid() ? theme::aktuell().flaecheHoch : theme::aktuell().flaeche;
    _karte->setStyleSheet(QStringLiteral("#kontext_karte{background:%1;border-radius:8px;}").arg(flaeche.name()));
    auto* schatten = new QGraphicsDropShadowEffect(_karte);
    schatten->setBlurRadius(16);
    schatten->setOffset(0, 4);
    schatten->setColor(QColor(0, 0, 0, 90));
    _karte->setGraphicsEffect(schatten);
    auto* aussen = new QVBoxLayout(_karte);
    aussen->setContentsMargins(0, 0, 0, 0);
    _rolle = new QScrollArea(_karte);
    _rolle->setFrameShape(QFrame::NoFrame);
    _rolle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rolle->setWidgetResizable(true);
    _rolle->setStyleSheet(QStringLiteral("background:transparent;"));
    aussen->addWidget(_rolle);
    auto* innen = new QWidget;
    auto* spalte = new QVBoxLayout(innen);
    spalte->setContentsMargins(0, 6, 0, 6);
    spalte->setSpacing(0);

    // A separator only between two groups: never first, last or twice.
    QList<QWidget*> teile;
    // Null, A, null, null, B, null yields A, separator, B.
    bool letzterTrenner = false;
    for (int i = 0; i < eintraege.size(); ++i) {
        if (!eintraege[i]) {
            if (teile.isEmpty() || letzterTrenner || i == eintraege.size() - 1)
                continue;
            auto* linie = new QFrame(innen);
            linie->setObjectName(QStringLiteral("kontext_trenner"));
            linie->setFixedHeight(9);
            linie->setFrameShape(QFrame::NoFrame);
            linie->setStyleSheet(QStringLiteral("#kontext_trenner{border:none;background:transparent;}"));
            auto* l = new QVBoxLayout(linie);
            l->setContentsMargins(0, 4, 0, 4);
            auto* strich = new QFrame(linie);
            strich->setFixedHeight(1);
            strich->setStyleSheet(QStringLiteral("background:%1;").arg(theme::aktuell().umrissLeise.name()));
            l->addWidget(strich);
            teile << linie;
            _aufbau << QStringLiteral("-");
            letzterTrenner = true;
            continue;
        }
        teile << new KontextZeile(*eintraege[i], innen);
        _aufbau << eintraege[i]->id;
        letzterTrenner = false;
    }
    // Needed for endings such as A, null, null: the first null adds a separator and the last is
    // skipped. `teile` and `_aufbau` must shrink together.
    if (letzterTrenner) {
        delete teile.takeLast();
        _aufbau.removeLast();
    }
    // 12 is the column's top and bottom margin of 6 each.
    int breite = 0, hoehe = 12;
    for (QWidget* t : teile) {
        spalte->addWidget(t);
        breite = std::max(breite, t->sizeHint().width());
        hoehe += t->sizeHint().height();
    }
    // The scroll area takes ownership of `innen`, which was created without a parent. Its layout
    // has to be in place before this call.
    _rolle->setWidget(innen);
    const QSizeF grenze = _MenueLage::hoechstens(bereich);
    // The area wins over the minimum width of 240: in an area 200 wide the card gets 184. Rows
    // beyond the height limit are reached by scrolling.
    const int w = std::min<int>(std::clamp(breite, 240, 340), int(grenze.width()));
    const int h = std::min<int>(hoehe, int(grenze.height()));
    _karte->resize(w, h);
    _anordnen();
}

void TextKontextMenue::resizeEvent(QResizeEvent* ereignis) {
    QWidget::resizeEvent(ereignis);
    // The pointer has not moved, so without this reset _anordnen would keep the corner computed
    // for the old area.
    _berechnetFuer.reset();
    _anordnen();
}

// Needs the card's final size, so the constructor calls it last.
void TextKontextMenue::_anordnen() {
    // Placed again only when the pointer moved (or the area changed).
    if (!_berechnetFuer || *_berechnetFuer != _position) {
        _berechnetFuer = _position;
        _lage = _MenueLage(_position).lage(QSizeF(size()), QSizeF(_karte->size()));
    }
    _karte->move(_lage.toPoint());
}

namespace text_kontextmenue {
QString strg(const QString& taste) { return sprache::tr("Strg+") + taste; }
}  // namespace text_kontextmenue

}  // namespace velmor
