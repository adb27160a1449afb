#include "widgets/raster_maler.h"

#include "widgets/anmerkungs_maler_intern.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

namespace velmor {

using anmerkungs_maler::argb;

namespace {

constexpr double grenzeMm = 1'000'000;

// One ruler band: hands its pointer drag to the ruler handles.
class LinealBand : public QWidget {
public:
    LinealBand(LinealGriffe* griffe, bool oben, const QString& schluessel)
        : QWidget(griffe), _griffe(griffe), _oben(oben) {
        setObjectName(schluessel);
        setCursor(Qt::CrossCursor);
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        _zieht = true;
        _griffe->start(_oben, mapTo(_griffe, e->position()));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (_zieht)
            _griffe->ziehen(mapTo(_griffe, e->position()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!_zieht || e->button() != Qt::LeftButton)
            return;
        _zieht = false;
        _griffe->ende();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (_zieht && e->key() == Qt::Key_Escape) {
            _zieht = false;
            _griffe->abbrechen();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void hideEvent(QHideEvent* e) override {
        if (_zieht) {
            _zieht = false;
            _griffe->abbrechen();
        }
        QWidget::hideEvent(e);
    }

private:
    LinealGriffe* _griffe;
    bool _oben;
    bool _zieht = false;
};

}  // namespace

// ---- Grid and rulers --------------------------------------------------------

double RasterMaler::pixelProMm(const AngezeigteSeite& seite, double gemalteBreite) {
    return gemalteBreite / (seite.breite * 25.4 / 72);
}

void RasterMaler::paint(QPainter& m, const QSizeF& gemalt) const {
    const double w = gemalt.width(), h = gemalt.height();
    if (!(w > 0) || !(_seite.breite > 0))
        return;
    const double p = pixelProMm(_seite, w);
    if (!(p > 0) || !std::isfinite(p))
        return;
    // Only what is to be painted: a page of a hostile size makes a painted
    // area of millions of pixels, and lines outside the clip cost as much as
    // those inside.
    const QRectF sichtbar =
        m.hasClipping() ? m.clipBoundingRect().intersected(QRectF(0, 0, w, h)) : QRectF(0, 0, w, h);
    if (sichtbar.isEmpty())
        return;
    const double x0 = sichtbar.left(), x1 = sichtbar.right(), y0 = sichtbar.top(), y1 = sichtbar.bottom();
    // The first multiple of `schritt` pixels at or before `von`, as a count.
    const auto ab = [](double von, double schritt) { return qint64(std::max(0.0, std::floor(von / schritt))); };
    m.save();
    // Lines thinner than a pixel show as faint lines, not as gaps.
    m.setRenderHint(QPainter::Antialiasing);
    // 10 mm, or 50 mm when 10 mm are under 4 pixels; on a page so large
    // that even 50 mm are, every tenfold of 50 mm until lines stand 4
    // pixels apart.
    qint64 g = 10 * p < 4 ? 50 : 10;
    while (double(g) * p < 4)
        g *= 10;
    const double gp = double(g) * p;
    const QPen haupt(argb(0x551565C0), 1.0), neben(argb(0x241565C0), 0.6);
    for (qint64 k = std::max<qint64>(1, ab(x0, gp)); k * gp < std::min(w, x1 + 1); ++k) {
        m.setPen((k * g) % 50 == 0 ? haupt : neben);
        m.drawLine(QPointF(k * gp, y0), QPointF(k * gp, y1));
    }
    for (qint64 k = std::max<qint64>(1, ab(y0, gp)); k * gp < std::min(h, y1 + 1); ++k) {
        m.setPen((k * g) % 50 == 0 ? haupt : neben);
        m.drawLine(QPointF(x0, k * gp), QPointF(x1, k * gp));
    }

    const double b = LinealGriffe::band;
    m.fillRect(QRectF(0, 0, w, b).intersected(sichtbar), argb(0xD9FFFFFF));
    m.fillRect(QRectF(0, 0, b, h).intersected(sichtbar), argb(0xD9FFFFFF));

    qint64 t = p >= 3 ? 1 : 5 * p >= 3 ? 5 : 10;
    // Ticks closer than 2 pixels make a grey bar: every tenfold instead.
    while (double(t) * p < 2)
        t *= 10;
    const double tp = double(t) * p;
    const QColor tinte = argb(0xFF12304A);
    const QPen strich(tinte, 0.8, Qt::SolidLine, Qt::FlatCap);
    QFont schrift = m.font();
    schrift.setPixelSize(9);
    m.setFont(schrift);
    const QFontMetricsF fm(schrift, m.device());
    const bool alleZahlen = 10 * p >= 14;
    // On a very large page even the 5 cm numbers stand closer than their
    // own width: a number that would run into the one before is left out.
    double freiOben = 0, freiLinks = 0;
    const auto strichmarken = [&](bool oben, double von, double bis) {
        // A number begins up to its own width before its tick.
        const double rand = oben ? 40 : fm.height() + 2;
        for (qint64 i = ab(std::max(0.0, von - rand), tp); i * tp < bis; ++i) {
            const qint64 l = i * t;
            const double v = double(i) * tp;
            const double laenge = l % 10 == 0 ? 8 : l % 5 == 0 ? 5 : 3;
            const bool zahl = l > 0 && l % 10 == 0 && (alleZahlen || l % 50 == 0);
            m.setPen(strich);
            if (oben)
                m.drawLine(QPointF(v, b), QPointF(v, b - laenge));
            else
                m.drawLine(QPointF(b, v), QPointF(b - laenge, v));
            if (!zahl)
                continue;
            const QString text = QString::number(l / 10);
            if (oben && v + 2 >= freiOben) {
                m.setPen(tinte);
                m.drawText(QPointF(v + 2, fm.ascent()), text);
                freiOben = v + 2 + fm.horizontalAdvance(text) + 2;
            } else if (!oben && v + 1 >= freiLinks) {
                m.setPen(tinte);
                m.drawText(QPointF(1, v + 1 + fm.ascent()), text);
                freiLinks = v + 1 + fm.height();
            }
        }
    };
    if (y0 < b)
        strichmarken(true, x0, std::min(w, x1 + 1));
    if (x0 < b)
        strichmarken(false, y0, std::min(h, y1 + 1));
    m.restore();
}

// ---- Guides -----------------------------------------------------------------

void HilfslinienMaler::paint(QPainter& m, const QSizeF& gemalt) const {
    const double w = gemalt.width(), h = gemalt.height();
    if (!(w > 0) || !(_seite.breite > 0))
        return;
    const double p = RasterMaler::pixelProMm(_seite, w);
    m.save();
    // Guides are crisp lines on whole pixels.
    m.setRenderHint(QPainter::Antialiasing, false);
    const auto linie = [&](const Hilfslinie& l) {
        const double v = l.mm * p;
        if (l.waagrecht)
            m.drawLine(QPointF(0, v), QPointF(w, v));
        else
            m.drawLine(QPointF(v, 0), QPointF(v, h));
    };
    m.setPen(QPen(argb(0xFF00A0E0), 1));
    for (const Hilfslinie& l : _linien)
        linie(l);
    if (_gezogen) {
        m.setPen(QPen(argb(0xFFE91E63), 1.5));
        linie(*_gezogen);
    }
    m.restore();
}

// ---- Ruler handles ----------------------------------------------------------

LinealGriffe::LinealGriffe(AngezeigteSeite seite, QList<Hilfslinie> linien,
                           std::function<void(const QList<Hilfslinie>&)> aenderung, QWidget* parent)
    : QWidget(parent), _seite(seite), _linien(std::move(linien)), _aenderung(std::move(aenderung)) {
    setAttribute(Qt::WA_NoSystemBackground);
    // Created left first, so the top band lies above it where they overlap.
    _links = new LinealBand(this, false, QStringLiteral("lineal_links"));
    _oben = new LinealBand(this, true, QStringLiteral("lineal_oben"));
}

double LinealGriffe::_p() const { return RasterMaler::pixelProMm(_seite, width()); }

void LinealGriffe::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _links->setGeometry(0, 0, int(band), height());
    _oben->setGeometry(0, 0, width(), int(band));
    // Outside a drag only the bands take pointer input; the page below
    // stays reachable.
    if (!_gezogen)
        setMask(QRegion(0, 0, width(), int(band)) + QRegion(0, 0, int(band), height()));
}

std::optional<qsizetype> LinealGriffe::_naechste(bool oben, const QPointF& position) const {
    const double p = _p();
    const double wo = oben ? position.x() : position.y();
    std::optional<qsizetype> beste;
    double besterAbstand = 0;
    for (qsizetype i = 0; i < _linien.size(); ++i) {
        const Hilfslinie& l = _linien[i];
        // The top band holds the marks of vertical guides, the left band
        // those of horizontal ones.
        if (l.waagrecht == oben)
            continue;
        const double abstand = std::abs(l.mm * p - wo);
        if (abstand <= fangweite && (!beste || abstand <= besterAbstand)) {
            beste = i;
            besterAbstand = abstand;
        }
    }
    return beste;
}

void LinealGriffe::start(bool oben, const QPointF& position) {
    if (const auto i = _naechste(oben, position)) {
        _aufgenommen = _linien[*i];
        _gezogen = _linien[*i];
    } else {
        const double p = _p();
        const double wo = oben ? position.y() : position.x();
        _aufgenommen.reset();
        _gezogen = Hilfslinie{std::clamp(wo / p, 0.0, grenzeMm), oben};
    }
    clearMask();
    update();
}

void LinealGriffe::ziehen(const QPointF& position) {
    if (!_gezogen)
        return;
    const double wo = _gezogen->waagrecht ? position.y() : position.x();
    _gezogen->mm = std::clamp(wo / _p(), 0.0, grenzeMm);
    update();
}

void LinealGriffe::ende() {
    if (!_gezogen)
        return;
    const double v = _gezogen->mm * _p();
    const double ausdehnung = _gezogen->waagrecht ? height() : width();
    QList<Hilfslinie> neu = _linien;
    if (_aufgenommen)
        neu.removeOne(*_aufgenommen);
    if (band < v && v < ausdehnung)
        neu << Hilfslinie{std::round(_gezogen->mm * 10) / 10, _gezogen->waagrecht};
    abbrechen();
    _linien = neu;
    if (_aenderung)
        _aenderung(neu);
}

void LinealGriffe::abbrechen() {
    _gezogen.reset();
    _aufgenommen.reset();
    setMask(QRegion(0, 0, width(), int(band)) + QRegion(0, 0, int(band), height()));
    update();
}

void LinealGriffe::paintEvent(QPaintEvent*) {
    if (!_gezogen)
        return;
    QPainter m(this);
    HilfslinienMaler(_seite, {}, _gezogen).paint(m, size());
}

// ---- Checkerboard -----------------------------------------------------------

namespace raster_maler {

void transparenzgitterMalen(QPainter& m, const QRectF& rechteck, const AngezeigteSeite&) {
    static const QImage muster = [] {
        QImage bild(16, 16, QImage::Format_RGB32);
        bild.fill(Qt::white);
        QPainter p(&bild);
        p.fillRect(0, 0, 8, 8, argb(0xFFCCCCCC));
        p.fillRect(8, 8, 8, 8, argb(0xFFCCCCCC));
        return bild;
    }();
    if (rechteck.isEmpty())
        return;
    QBrush pinsel(muster);
    pinsel.setTransform(QTransform::fromTranslate(rechteck.left(), rechteck.top()).scale(0.5, 0.5));
    m.fillRect(rechteck, pinsel);
}

}  // namespace raster_maler
}  // namespace velmor
