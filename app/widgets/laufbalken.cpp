/*
 * Turns the viewer's visible area into a thumb, and a drag of that thumb back into a view matrix.
 * aufbauen() measures through _masse(), has laufbalkenLage() compute the thumb and sizes the
 * widget to the thumb alone, so the rest of the track takes no mouse input here. A drag writes
 * only the matrix; the thumb itself moves when aufbauen() next runs. An empty _lage means there is
 * nothing to paint or grab.
 */
#include "widgets/laufbalken.h"

#include "l10n/sprache.h"
#include "theme.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace velmor {

namespace {

constexpr double duenn = 6;
constexpr double dick = 10;
constexpr double aussenAbstand = 4;
// The track starts 4 pixels in and is 8 shorter than the viewer's side.
constexpr double spurRand = 4;

}  // namespace

namespace laufbalken {

std::optional<LaufbalkenLage> laufbalkenLage(double p, double t, double c, double v) {
    // The negated comparisons also reject NaN. Content less than half a unit longer than the view
    // counts as fitting.
    if (!(c > 0) || !(v > 0) || !(t > 0) || c - v < 0.5)
        return std::nullopt;
    // With p 500, t 600, c 3000 and v 1000 the thumb is 200 long, 400 stay free and the offset is
    // 500 / 2000 * 400 = 100. A track shorter than the minimum length is filled completely, which
    // leaves nothing free and so gives no thumb.
    const double laenge = std::min(std::max(v * t / c, Laufbalken::mindestLaenge), t);
    const double frei = t - laenge;
    if (!(frei > 0))
        return std::nullopt;
    return LaufbalkenLage{std::clamp(p / (c - v), 0.0, 1.0) * frei, laenge, frei};
}

}  // namespace laufbalken

Laufbalken::Laufbalken(AnsichtSteuerung* ansicht, bool quer, double endAbstand, QWidget* parent)
    : QWidget(parent), _ansicht(ansicht), _quer(quer), _endAbstand(endAbstand) {
    setObjectName(quer ? QStringLiteral("laufbalken_quer") : QStringLiteral("laufbalken"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::ArrowCursor);
    setMouseTracking(true);
    _animation.setDuration(120);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& wert) {
        _dicke = wert.toDouble();
        update();
    });
    hide();
}

Laufbalken::~Laufbalken() {
    // The label is a child of the viewer, not of the bar, so it would outlive the bar. The
    // QPointer is null if the viewer has already deleted it.
    if (_seite)
        delete _seite.data();
}

std::optional<Laufbalken::Masse> Laufbalken::_masse() const {
    if (!_ansicht || !_ansicht->istBereit())
        return std::nullopt;
    const QRectF sichtbar = _ansicht->sichtbaresRechteck();
    const QSizeF layout = _ansicht->layoutGroesse();
    const QSizeF schirm = _ansicht->ansichtsGroesse();
    Masse m;
    m.p = _quer ? sichtbar.left() : sichtbar.top();
    m.c = _quer ? layout.width() : layout.height();
    m.v = _quer ? sichtbar.width() : sichtbar.height();
    // A viewer 800 pixels high with 16 kept free gives a track of 800 - 8 - 16 = 776.
    m.t = (_quer ? schirm.width() : schirm.height()) - 2 * spurRand - _endAbstand;
    return m;
}

void Laufbalken::aufbauen() {
    const auto m = _masse();
    _lage = m ? laufbalken::laufbalkenLage(m->p, m->t, m->c, m->v) : std::nullopt;
    QWidget* viewer = parentWidget();
    if (!_lage || !viewer) {
        hide();
        _etikett();
        return;
    }
    const double anfang = _lage->versatz + spurRand;
    if (_quer)
        setGeometry(QRectF(anfang, viewer->height() - griffDicke, _lage->laenge, griffDicke).toRect());
    else
        setGeometry(QRectF(viewer->width() - griffDicke, anfang, griffDicke, _lage->laenge).toRect());
    // Must precede _etikett(), which shows the label only beside a visible bar and reads the
    // geometry just set.
    show();
    raise();
    _etikett();
    update();
}

void Laufbalken::_etikett() {
    const bool zeigen = !_quer && _ziehen && isVisible() && _ansicht && _ansicht->seitenNummer() && parentWidget();
    if (!zeigen) {
        if (_seite)
            _seite->hide();
        return;
    }
    if (!_seite) {
        // Parented to the viewer because it lies outside the bar's narrow strip, where a child of
        // the bar would be clipped.
        _seite = new QLabel(parentWidget());
        _seite->setObjectName(QStringLiteral("laufbalken_seite"));
        _seite->setAttribute(Qt::WA_TransparentForMouseEvents);
        const Theme& t = theme::aktuell();
        const QColor grund = t.helligkeit == Helligkeit::hell ? QColor(0x2E, 0x31, 0x35) : QColor(0xE1, 0xE2, 0xE8);
        const QColor schrift = t.helligkeit == Helligkeit::hell ? QColor(0xF0, 0xF0, 0xF7) : QColor(0x2E, 0x31, 0x35);
        _seite->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 4px 10px; }")
                                  .arg(grund.name(), schrift.name()));
    }
    _seite->setText(sprache::tr("Seite {0} von {1}", {*_ansicht->seitenNummer(), _ansicht->seitenAnzahl()}));
    _seite->adjustSize();
    const QRect balken = geometry();
    _seite->move(balken.left() - 6 - _seite->width(), balken.center().y() - _seite->height() / 2);
    _seite->show();
    _seite->raise();
}

void Laufbalken::paintEvent(QPaintEvent*) {
    if (!_lage)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor farbe = theme::aktuell().text;
    farbe.setAlphaF(_schwebt || _ziehen ? 0.6 : 0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(farbe);
    QRectF balken;
    // The outer edge stays 4 pixels from the rim, so the bar thickens inwards.
    if (_quer)
        balken = QRectF(0, height() - aussenAbstand - _dicke, width(), _dicke);
    else
        balken = QRectF(width() - aussenAbstand - _dicke, 0, _dicke, height());
    p.drawRoundedRect(balken, 5, 5);
}

void Laufbalken::_dickeAnimieren() {
    _animation.stop();
    // Starting from the current thickness avoids a jump when the direction changes midway.
    _animation.setStartValue(_dicke);
    _animation.setEndValue(_schwebt || _ziehen ? dick : duenn);
    _animation.start();
}

void Laufbalken::enterEvent(QEnterEvent* ereignis) {
    QWidget::enterEvent(ereignis);
    _schwebt = true;
    _dickeAnimieren();
}

void Laufbalken::leaveEvent(QEvent* ereignis) {
    QWidget::leaveEvent(ereignis);
    _schwebt = false;
    _dickeAnimieren();
}

void Laufbalken::mousePressEvent(QMouseEvent* ereignis) {
    ereignis->accept();
    if (ereignis->button() != Qt::LeftButton || !_lage)
        return;
    _ziehen = true;
    _startVersatz = _lage->versatz;
    // Global coordinates, because the widget moves under the pointer during the drag.
    _startZeiger = _quer ? ereignis->globalPosition().x() : ereignis->globalPosition().y();
    _dickeAnimieren();
    _etikett();
}

void Laufbalken::mouseMoveEvent(QMouseEvent* ereignis) {
    ereignis->accept();
    if (!_ziehen || !_lage)
        return;
    const auto m = _masse();
    if (!m)
        return;
    const double zeiger = _quer ? ereignis->globalPosition().x() : ereignis->globalPosition().y();
    // Measured from the press, not from the last move, so rounding does not add up. From offset
    // 100, moving 100 pixels with 400 free gives 0.5.
    const double anteil = std::clamp((_startVersatz + zeiger - _startZeiger) / _lage->frei, 0.0, 1.0);
    QMatrix4x4 matrix = _ansicht->ansichtsMatrix();
    // Content is shifted against the thumb: 0.5 * (3000 - 1000) at zoom 2 gives -2000. Only this
    // axis's translation is replaced.
    const double verschiebung = -anteil * (m->c - m->v) * _ansicht->zoom();
    if (_quer)
        matrix(0, 3) = static_cast<float>(verschiebung);
    else
        matrix(1, 3) = static_cast<float>(verschiebung);
    _ansicht->setzeAnsichtsMatrix(matrix);
}

void Laufbalken::mouseReleaseEvent(QMouseEvent* ereignis) {
    ereignis->accept();
    if (!_ziehen)
        return;
    // Cleared first, since both calls below read it.
    _ziehen = false;
    _dickeAnimieren();
    _etikett();
}

}  // namespace velmor
