/*
 * Shows pages as a scrolling grid whose tile widgets exist only near the viewport, and turns mouse
 * events into taps, menu requests and page drags. Layout, hit testing and scrolling share the
 * geometry of spalten, kachelGroesse and kachelRechteck. After a change of geometry _bereichSetzen
 * runs before _anordnen, because a new range can clamp the scroll value that the placing of tiles
 * reads. A press is held in _gedrueckt and becomes a drag, held in _von, through the long-press
 * timer or through movement. Ending a drag clears this state before the drop is announced.
 */
#include "widgets/seiten_raster.h"

#include "theme.h"
#include "widgets/seiten_vorschau.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <cmath>

namespace velmor {

namespace {

constexpr double textAbstand = 4;
constexpr double innenRand = 4;
constexpr int rollZone = 48;

}  // namespace

// One tile. It takes no pointer input itself: the grid does the hit
// testing, so that a drag keeps going when the pointer leaves the tile.
class RasterKachel : public QWidget {
public:
    explicit RasterKachel(SeitenRaster* raster) : QWidget(raster->viewport()), _raster(raster) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A thumbnail that arrives late repaints just its own tile.
        QObject::connect(&_bild, &VorschauBild::fertig, this, qOverload<>(&QWidget::update));
    }

    void setzen(int index, const KachelDaten& daten) {
        // Tiles are reused for other positions, so the name has to follow the index each time.
        setObjectName(_raster->_praefix + QString::number(index));
        _index = index;
        _daten = daten;
        _bild.setzen(daten.seite, SeitenRaster::renderBreite);
        update();
    }
    int index() const { return _index; }
    const VorschauBild& bild() const { return _bild; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Theme& t = theme::aktuell();
        // _ziel is never the dragged tile, so this highlight and the fading below do not meet on
        // one tile.
        if (_raster->_ziel == _index) {
            QColor grund = t.sekundaer;
            grund.setAlphaF(0.15);
            p.setPen(Qt::NoPen);
            p.setBrush(grund);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        if (_raster->_von == _index)
            p.setOpacity(0.3);
        const QFontMetricsF fm(font());
        const double textHoehe = fm.height();
        // The inset of 1.5 is half of the thickest outline, which would otherwise be cut off at
        // the widget's edge. The lower bound keeps the box from a negative height in a very low
        // tile.
        const QRectF kasten(1.5, 1.5, width() - 3, std::max(0.0, height() - textAbstand - textHoehe - 3));
        const bool hervor = _daten.markiert || _raster->_aktuell == _index;
        const double strich = hervor ? 3 : 1;
        QPainterPath pfad;
        pfad.addRoundedRect(kasten, 6, 6);
        p.setPen(QPen(hervor ? t.sekundaer : t.umrissLeise, strich));
        p.setBrush(t.flaecheHoch);
        p.drawPath(pfad);
        // The image keeps 4 pixels from the outline: 7 in all with the thick outline, 5 with the
        // thin one.
        const double innen = innenRand + strich;
        SeitenVorschau::malen(p, kasten.adjusted(innen, innen, -innen, -innen), _daten.seite, _bild.bild(),
                              _daten.anmerkungen);
        p.setPen(hervor ? t.text : t.textLeise);
        QFont f = font();
        f.setWeight(hervor ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        const QRectF textRahmen(0, height() - textHoehe - 1, width(), textHoehe);
        // Shortened with the metrics of the weighted font, since the bolder text runs wider than
        // the widget's own font.
        p.drawText(textRahmen, Qt::AlignHCenter | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(_daten.text, Qt::ElideRight, width()));
    }

private:
    SeitenRaster* _raster;
    int _index = -1;
    KachelDaten _daten;
    VorschauBild _bild;
};

SeitenRaster::SeitenRaster(QString praefix, QWidget* parent) : QAbstractScrollArea(parent), _praefix(std::move(praefix)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    _langDruck.setSingleShot(true);
    _langDruck.setInterval(langDrueckenMs);
    connect(&_langDruck, &QTimer::timeout, this, [this] {
        // The timer starts for a press on a tile even when dragging is off, so that is checked
        // here.
        if (_gedrueckt && _ziehbar)
            _ziehenStarten();
    });
    _rollen.setInterval(30);
    connect(&_rollen, &QTimer::timeout, this, &SeitenRaster::_rollenBeimZiehen);
}

SeitenRaster::~SeitenRaster() = default;

void SeitenRaster::setzeKacheln(QList<KachelDaten> kacheln) {
    const bool anzahlAnders = kacheln.size() != _kacheln.size();
    // Replaced before the range is set: setRange may clamp the scroll value, and scrollContentsBy
    // then runs _anordnen at once on this list.
    _kacheln = std::move(kacheln);
    // A drag whose page no longer has a tile is given up without a drop.
    if (_von && *_von >= _kacheln.size())
        _ziehenBeenden(false);
    if (_aktuell && *_aktuell >= _kacheln.size())
        _aktuell.reset();
    if (anzahlAnders)
        _bereichSetzen();
    // Every built tile takes its new data (a reorder keeps the widgets of
    // the positions, not of the pages).
    for (auto it = _gebaut.begin(); it != _gebaut.end(); ++it)
        if (it.key() < _kacheln.size())
            it.value()->setzen(it.key(), _kacheln[it.key()]);
    // Tiles past the end of a shorter list are still built at this point; _anordnen takes them out
    // because it stops at the new count.
    _anordnen();
}

void SeitenRaster::setzeKachelBreite(double breite) {
    if (breite == _kachelBreite)
        return;
    _kachelBreite = breite;
    _bereichSetzen();
    _anordnen();
}

void SeitenRaster::setzeEinspaltig(bool einspaltig) {
    _einspaltig = einspaltig;
    _bereichSetzen();
    _anordnen();
}

void SeitenRaster::setzeZiehbar(bool ziehbar) {
    _ziehbar = ziehbar;
    if (!ziehbar && _von)
        _ziehenBeenden(false);
}

void SeitenRaster::setzeAktuell(std::optional<int> index) {
    if (index == _aktuell)
        return;
    const auto alt = _aktuell;
    _aktuell = index;
    // paintEvent compares its index with _aktuell, so repainting the old and the new tile is
    // enough.
    for (const auto& i : {alt, index})
        if (i && _gebaut.contains(*i))
            _gebaut[*i]->update();
}

int SeitenRaster::spalten() const {
    if (_einspaltig)
        return 1;
    const double verfuegbar = viewport()->width() - 2 * rand;
    // Rounding up gives the fewest columns that keep a tile within _kachelBreite. A viewport of
    // 600 leaves 576, and 588 / 182 = 3.23 gives 4 columns of 135; three would be 184 wide, over
    // the 170. The small subtraction keeps an exact fit, such as 364 / 182 = 2, from becoming 3
    // through rounding error.
    const int n = static_cast<int>(std::ceil((verfuegbar + abstand) / (_kachelBreite + abstand) - 1e-9));
    return std::max(1, n);
}

QSizeF SeitenRaster::kachelGroesse() const {
    const int n = spalten();
    const double verfuegbar = viewport()->width() - 2 * rand;
    // The lower bound keeps the size positive in a very narrow viewport, so the divisions by the
    // row height stay valid.
    double breite = std::max(24.0, (verfuegbar - abstand * (n - 1)) / n);
    if (_einspaltig)
        breite = std::min(breite, _kachelBreite);
    return QSizeF(breite, breite / seitenverhaeltnis);
}

QRect SeitenRaster::kachelRechteck(int index) const {
    const int n = spalten();
    const QSizeF g = kachelGroesse();
    const int reihe = index / n;
    const int spalte = index % n;
    double x = rand + spalte * (g.width() + abstand);
    if (_einspaltig)
        x = (viewport()->width() - g.width()) / 2;
    // Subtracting the scroll value turns a position in the content into one in the viewport.
    const double y = rand + reihe * (g.height() + abstand) - verticalScrollBar()->value();
    return QRectF(x, y, g.width(), g.height()).toRect();
}

std::optional<int> SeitenRaster::kachelBei(const QPoint& punkt) const {
    const int n = spalten();
    const QSizeF g = kachelGroesse();
    const double y = punkt.y() + verticalScrollBar()->value() - rand;
    if (y < 0)
        return std::nullopt;
    // Only the row at this height is tested, so the cost depends on the columns and not on the
    // number of pages. A point in a gap fails each contains test.
    const int reihe = static_cast<int>(y / (g.height() + abstand));
    for (int spalte = 0; spalte < n; ++spalte) {
        const int i = reihe * n + spalte;
        // The last row may be short.
        if (i >= _kacheln.size())
            break;
        if (kachelRechteck(i).contains(punkt))
            return i;
    }
    return std::nullopt;
}

QList<int> SeitenRaster::gebauteKacheln() const {
    // A hash has no order, so the keys are sorted for the caller.
    QList<int> liste = _gebaut.keys();
    std::sort(liste.begin(), liste.end());
    return liste;
}

void SeitenRaster::sichtbarMachen(int index) {
    if (index < 0 || index >= _kacheln.size())
        return;
    const QRect r = kachelRechteck(index);
    QScrollBar* leiste = verticalScrollBar();
    // Scrolls just far enough to leave the margin free. At value 400 a tile with its top at -50
    // gives 338, which puts the tile 12 below the upper edge. setValue keeps to the range, and the
    // scroll itself places the tiles.
    if (r.top() < 0)
        leiste->setValue(leiste->value() + r.top() - static_cast<int>(rand));
    else if (r.bottom() > viewport()->height())
        leiste->setValue(leiste->value() + r.bottom() - viewport()->height() + static_cast<int>(rand));
}

void SeitenRaster::_bereichSetzen() {
    const int n = spalten();
    const QSizeF g = kachelGroesse();
    // Rounded up: 10 tiles in 4 columns need 3 rows.
    const int reihen = (static_cast<int>(_kacheln.size()) + n - 1) / n;
    // There is one gap fewer than rows, and an empty grid has no height at all.
    const double hoehe = reihen > 0 ? 2 * rand + reihen * g.height() + (reihen - 1) * abstand : 0;
    QScrollBar* leiste = verticalScrollBar();
    leiste->setRange(0, std::max(0, static_cast<int>(std::ceil(hoehe)) - viewport()->height()));
    leiste->setPageStep(viewport()->height());
    leiste->setSingleStep(static_cast<int>(g.height() / 4) + 1);
}

void SeitenRaster::_anordnen() {
    const int n = spalten();
    const QSizeF g = kachelGroesse();
    const double zeile = g.height() + abstand;
    // Scroll position measured from the top of the first row. It is negative at the very top,
    // which is why the rows are found with floor and not by a plain cast.
    const double oben = verticalScrollBar()->value() - rand;
    // The rows in view and one row on each side.
    const int ersteReihe = std::max(0, static_cast<int>(std::floor(oben / zeile)) - 1);
    // With rows 216.5 apart, a viewport 600 high and a scroll value of 1000, rows 4 to 7 are in
    // view and rows 3 to 8 are built.
    const int letzteReihe = static_cast<int>(std::floor((oben + viewport()->height()) / zeile)) + 1;
    const int von = ersteReihe * n;
    const int bis = std::min(static_cast<int>(_kacheln.size()), (letzteReihe + 1) * n);

    // Tiles out of range are released first, so the loop below can reuse them in the same pass.
    for (auto it = _gebaut.begin(); it != _gebaut.end();) {
        if (it.key() < von || it.key() >= bis) {
            it.value()->hide();
            // A hidden spare must not be found under the key of the position it has left.
            it.value()->setObjectName(QString());
            _frei << it.value();
            it = _gebaut.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = von; i < bis; ++i) {
        // A missing index is entered as a null pointer, and assigning through the reference
        // completes the entry.
        RasterKachel*& k = _gebaut[i];
        if (!k) {
            k = _frei.isEmpty() ? new RasterKachel(this) : _frei.takeLast();
            // Only a tile new to this position takes data here; for the others setzeKacheln has
            // already done it.
            k->setzen(i, _kacheln[i]);
        }
        k->setGeometry(kachelRechteck(i));
        k->show();
    }
    // A few spare tiles are kept for scrolling; the rest go.
    while (_frei.size() > 2 * n + 2)
        delete _frei.takeLast();
    // Tiles made during a drag are later siblings and would otherwise cover the travelling image.
    if (_ziehBild)
        _ziehBild->raise();
}

void SeitenRaster::resizeEvent(QResizeEvent* ereignis) {
    QAbstractScrollArea::resizeEvent(ereignis);
    // The width decides the number of columns, so the range and the tiles both have to be worked
    // out again.
    _bereichSetzen();
    _anordnen();
}

// Nothing is shifted by dx or dy; the tiles are placed afresh from the scroll value.
void SeitenRaster::scrollContentsBy(int, int) { _anordnen(); }

void SeitenRaster::changeEvent(QEvent* ereignis) {
    QAbstractScrollArea::changeEvent(ereignis);
    if (ereignis->type() == QEvent::FontChange) {
        _bereichSetzen();
        _anordnen();
    }
}

// ---- pointer ---------------------------------------------------------------------

void SeitenRaster::mousePressEvent(QMouseEvent* ereignis) {
    const QPoint punkt = ereignis->position().toPoint();
    const std::optional<int> kachel = kachelBei(punkt);
    if (ereignis->button() == Qt::RightButton) {
        // The menu opens only on a tile, but the press is accepted in the gaps too.
        if (kachel)
            emit menue(*kachel, ereignis->globalPosition().toPoint());
        ereignis->accept();
        return;
    }
    if (ereignis->button() != Qt::LeftButton) {
        ereignis->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Empty for a press between tiles, so neither a tap nor a drag can follow from it.
    _gedrueckt = kachel;
    _druckPunkt = _letzterPunkt = punkt;
    if (kachel)
        _langDruck.start();
    ereignis->accept();
}

void SeitenRaster::mouseMoveEvent(QMouseEvent* ereignis) {
    const QPoint punkt = ereignis->position().toPoint();
    _letzterPunkt = punkt;
    if (_von) {
        _ziehenBewegen(punkt);
        ereignis->accept();
        return;
    }
    // Below the platform's drag distance the press can still end as a tap, so a slightly unsteady
    // hand marks the page.
    if (_gedrueckt && _ziehbar && (punkt - _druckPunkt).manhattanLength() >= QApplication::startDragDistance()) {
        // With a mouse the page moves at once, without the long press.
        _ziehenStarten();
        // The image is created at the press point and has to catch up with the pointer in the same
        // event.
        _ziehenBewegen(punkt);
    }
    ereignis->accept();
}

void SeitenRaster::mouseReleaseEvent(QMouseEvent* ereignis) {
    _langDruck.stop();
    const QPoint punkt = ereignis->position().toPoint();
    if (ereignis->button() != Qt::LeftButton) {
        ereignis->ignore();
        return;
    }
    if (_von) {
        // The release point decides the target, even if no move event came before it.
        _ziehenBewegen(punkt);
        _ziehenBeenden(true);
    } else if (_gedrueckt && kachelBei(punkt) == _gedrueckt) {
        // Copied and cleared before the signal, so a handler that changes the grid finds no press
        // pending.
        const int index = *_gedrueckt;
        _gedrueckt.reset();
        emit angetippt(index);
    }
    _gedrueckt.reset();
    ereignis->accept();
}

void SeitenRaster::keyPressEvent(QKeyEvent* ereignis) {
    // Escape drops the page nowhere; other keys keep the scroll area's own behaviour.
    if (_von && ereignis->key() == Qt::Key_Escape) {
        _ziehenBeenden(false);
        ereignis->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(ereignis);
}

// ---- dragging a page -------------------------------------------------------------

void SeitenRaster::_ziehenStarten() {
    _langDruck.stop();
    // The list may have become shorter between the press and the long-press timeout.
    if (!_gedrueckt || *_gedrueckt >= _kacheln.size())
        return;
    const int index = *_gedrueckt;
    _von = index;
    _ziel.reset();
    const QRect r = kachelRechteck(index);
    const double faktor = ziehBildBreite / std::max(1.0, double(r.width()));
    // The grip is scaled along with the image: a tile 220 wide gives the factor 0.5, so a grab at
    // (40, 60) holds the image at (20, 30).
    _anfasser = QPointF(_druckPunkt - r.topLeft()) * faktor;

    // The tile's page at 110 pixels width and 0.8 opacity.
    const QSize groesse(ziehBildBreite, static_cast<int>(std::lround(r.height() * faktor)));
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels but painted in logical ones: at a ratio of 2 the 110 pixels become
    // 220.
    QPixmap bild(groesse * dpr);
    bild.setDevicePixelRatio(dpr);
    bild.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the label.
        QPainter p(&bild);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(0.8);
        // Without a built tile there is no image to take, and the page is drawn as a white sheet
        // with its annotations.
        const RasterKachel* kachel = _gebaut.value(index);
        SeitenVorschau::malen(p, QRectF(QPointF(0, 0), QSizeF(groesse)).adjusted(2, 2, -2, -2), _kacheln[index].seite,
                              kachel ? kachel->bild().bild() : QImage(), _kacheln[index].anmerkungen);
    }
    _ziehBild = new QLabel(viewport());
    _ziehBild->setObjectName(QStringLiteral("ziehbild"));
    _ziehBild->setAttribute(Qt::WA_TransparentForMouseEvents);
    _ziehBild->setPixmap(bild);
    _ziehBild->resize(groesse);
    _ziehBild->move((QPointF(_druckPunkt) - _anfasser).toPoint());
    _ziehBild->show();
    _ziehBild->raise();
    if (RasterKachel* k = _gebaut.value(index))
        k->update();
    _rollen.start();
    // Sent last, when gezogen() already reports the page.
    emit ziehenBegonnen(index);
}

void SeitenRaster::_ziehenBewegen(const QPoint& punkt) {
    if (_ziehBild)
        _ziehBild->move((QPointF(punkt) - _anfasser).toPoint());
    std::optional<int> ziel = kachelBei(punkt);
    if (ziel == _von)
        ziel.reset();  // a page is never dropped on itself
    // Tiles are repainted only when the target changes, not on each mouse move.
    if (ziel != _ziel) {
        const auto alt = _ziel;
        _ziel = ziel;
        for (const auto& i : {alt, ziel})
            if (i && _gebaut.contains(*i))
                _gebaut[*i]->update();
    }
}

void SeitenRaster::_ziehenBeenden(bool ablegen) {
    _rollen.stop();
    // The state is copied and cleared first, so a slot of verschoben may replace the tiles without
    // meeting a drag that is still open.
    const auto von = _von;
    const auto ziel = _ziel;
    _von.reset();
    _ziel.reset();
    _gedrueckt.reset();
    if (_ziehBild)
        delete _ziehBild.data();
    for (const auto& i : {von, ziel})
        if (i && _gebaut.contains(*i))
            _gebaut[*i]->update();
    if (ablegen && von && ziel)
        emit verschoben(*von, *ziel);
}

void SeitenRaster::_rollenBeimZiehen() {
    if (!_von)
        return;
    const int y = _letzterPunkt.y();
    int schritt = 0;
    // The speed grows with the depth in the edge zone. At y = 10 each tick scrolls (48 - 10) / 2 =
    // 19 pixels up, and close to the zone's border the minimum of 4 applies. Beyond the viewport's
    // edge it keeps growing.
    if (y < rollZone)
        schritt = -std::max(4, (rollZone - y) / 2);
    else if (y > viewport()->height() - rollZone)
        schritt = std::max(4, (y - viewport()->height() + rollZone) / 2);
    if (schritt == 0)
        return;
    QScrollBar* leiste = verticalScrollBar();
    const int vorher = leiste->value();
    leiste->setValue(vorher + schritt);
    // The tiles have moved under a pointer that stands still, so the drop target is found again;
    // at the end of the range nothing moved.
    if (leiste->value() != vorher)
        _ziehenBewegen(_letzterPunkt);
}

}  // namespace velmor
