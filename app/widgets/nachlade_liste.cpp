/*
 * Builds list rows on demand and paints them from wrapped, shortened text. Scrolling, a changed
 * scroll range, a resize and setzen all lead to _nachladen, which compares the summed height of
 * the built rows with what the view needs and calls the row maker in batches. _zeilen and _hoehen
 * run in parallel and _gebauteHoehe is the sum of _hoehen, so a change to one must be carried
 * through to the others. A ListenZeile measures and paints with the same _masse and zeilen calls,
 * which keeps the height it reports in step with what it draws.
 */
#include "widgets/nachlade_liste.h"

#include "theme.h"
#include "widgets/werkzeug_symbole.h"

#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

namespace velmor {

namespace {

constexpr int symbolKante = 24;
constexpr int symbolAbstand = 16;
constexpr int endeAbstand = 4;
constexpr int rechtsAbstand = 6;
// Rows are made this many at a time.
constexpr int stapel = 16;
// No line holds more characters than this; longer texts are cut before
// they are laid out, so a hostile comment costs no more than a short one.
constexpr int zeichenJeZeile = 400;

}  // namespace

// ---- NachladeListe ------------------------------------------------------------

NachladeListe::NachladeListe(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _inhalt = new QWidget;
    _inhalt->setObjectName(QStringLiteral("nachlade_liste_inhalt"));
    _spalte = new QVBoxLayout(_inhalt);
    _spalte->setContentsMargins(0, 0, 0, 0);
    _spalte->setSpacing(0);
    // The stretch stays the last item and takes the spare height, so a short list sits at the top;
    // new rows go in before it.
    _spalte->addStretch(1);
    setWidget(_inhalt);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _nachladen(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { _nachladen(); });
}

// A `behalten` beyond the built or the new rows is clamped: with 40 rows built, 30 wanted and 100
// to keep, 30 stay.
void NachladeListe::setzen(int anzahl, std::function<QWidget*(int)> bauen, int behalten) {
    const int alt = verticalScrollBar()->value();
    _anzahl = std::max(anzahl, 0);
    const qsizetype bleiben = std::clamp<qsizetype>(behalten, 0, std::min<qsizetype>(_zeilen.size(), _anzahl));
    for (qsizetype i = bleiben; i < _zeilen.size(); ++i)
        _entfernen(_zeilen[i]);
    _zeilen.resize(bleiben);
    _hoehen.resize(bleiben);
    _gebauteHoehe = std::accumulate(_hoehen.cbegin(), _hoehen.cend(), 0);
    _bauen = std::move(bauen);
    // Rows down to the old visible bottom are made at once, so that the old scroll position exists
    // again.
    _nachladen(alt + viewport()->height());
    // The scroll bar's range follows only when the layout has run, so the position is set a turn
    // later; past the new end it stops at the maximum.
    if (alt > 0)
        QTimer::singleShot(0, this, [this, alt] { verticalScrollBar()->setValue(alt); });
}

// A row not built yet needs nothing here, as `_bauen` makes it when its turn comes. The new widget
// goes in at i and pushes the old one to i + 1; the old one is then removed by pointer, so the
// layout index and the row index agree again.
void NachladeListe::zeileNeuBauen(int i) {
    if (i < 0 || i >= _zeilen.size() || !_bauen)
        return;
    QWidget* w = _bauen(i);
    _spalte->insertWidget(i, w);
    w->show();
    _entfernen(_zeilen[i]);
    _zeilen[i] = w;
    const int hoehe = _zeilenHoehe(w);
    // Only the difference is added: a row going from 40 to 58 pixels raises the sum by 18.
    _gebauteHoehe += hoehe - _hoehen[i];
    _hoehen[i] = hoehe;
}

void NachladeListe::_entfernen(QWidget* w) {
    // A row may be replaced from inside its own click handler (the editor
    // rebuilds the panel at once): take it out now, delete it later.
    _spalte->removeWidget(w);
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

int NachladeListe::_zeilenHoehe(QWidget* w) const {
    // Before the first layout the viewport may have no useful width, so 300 stands in for it.
    const int breite = viewport()->width() > 50 ? viewport()->width() : 300;
    if (w->hasHeightForWidth())
        return std::max(w->heightForWidth(breite), 1);
    // At least 1, since rows counted as 0 would never bring the sum to its target and the whole
    // list would be built.
    return std::max(w->sizeHint().height(), 1);
}

// With a view of 600 at scroll position 0, `jetzt` is 600 and `ziel` 1800. Rows of 50 pixels come
// in batches of 800: one batch now, then two more in later turns, ending at 2400.
void NachladeListe::_nachladen(int bisHoehe) {
    if (!_bauen)
        return;
    const int sicht = std::max(viewport()->height(), 200);
    // What is in view is made now; the rows further down, which scrolling
    // reaches next, a batch per turn of the event loop, so that a list
    // shown for the first time never holds up the window for all of them.
    const int jetzt = std::max(bisHoehe, verticalScrollBar()->value() + sicht);
    const int ziel = std::max(jetzt, verticalScrollBar()->value() + 3 * sicht);
    while (_zeilen.size() < _anzahl && _gebauteHoehe < jetzt)
        _stapelBauen();
    // The flag keeps a single timer pending, however many scroll, range and resize signals arrive
    // before it fires.
    if (_zeilen.size() < _anzahl && _gebauteHoehe < ziel && !_spaeterGeplant) {
        _spaeterGeplant = true;
        QTimer::singleShot(0, this, [this] {
            _spaeterGeplant = false;
            const int sicht = std::max(viewport()->height(), 200);
            // Checked afresh, because the scroll position or the rows may have changed since the
            // timer was set.
            if (_bauen && _zeilen.size() < _anzahl && _gebauteHoehe < verticalScrollBar()->value() + 3 * sicht) {
                _stapelBauen();
                _nachladen();
            }
        });
    }
}

void NachladeListe::_stapelBauen() {
    for (int k = 0; k < stapel && _zeilen.size() < _anzahl; ++k) {
        QWidget* w = _bauen(static_cast<int>(_zeilen.size()));
        _spalte->insertWidget(_spalte->count() - 1, w);
        // At once, not when the layout's queued show comes round.
        w->show();
        _zeilen.append(w);
        _hoehen.append(_zeilenHoehe(w));
        _gebauteHoehe += _hoehen.last();
    }
}

// A taller view may reach past the rows built so far.
void NachladeListe::resizeEvent(QResizeEvent* ereignis) {
    QScrollArea::resizeEvent(ereignis);
    _nachladen();
}

// ---- ListenZeile ------------------------------------------------------------

ListenZeile::ListenZeile(Aufbau aufbau, QList<QWidget*> ende, QWidget* parent)
    : QWidget(parent), _aufbau(std::move(aufbau)), _ende(std::move(ende)) {
    // The row becomes the parent, so it owns the end widgets and deletes them with itself.
    for (QWidget* w : std::as_const(_ende))
        w->setParent(this);
    setAttribute(Qt::WA_Hover);
    // Not fixed in height: the layout caps a fixed row at its size hint,
    // made for the width the row had before it was laid out, and a title
    // wrapped to more lines at its real width lost its last one.
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

// The colour plays no part in measuring, so a repaint is enough and the layout is left alone. No
// colour means the theme's text colour.
void ListenZeile::titelFarbeSetzen(std::optional<QColor> farbe) {
    if (_aufbau.titelFarbe == farbe)
        return;
    _aufbau.titelFarbe = farbe;
    update();
}

QFont ListenZeile::_titelSchrift() const {
    QFont f = _aufbau.titelKlein ? _kleineSchrift() : font();
    f.setWeight(static_cast<QFont::Weight>(_aufbau.titelGewicht));
    return f;
}

QFont ListenZeile::_kleineSchrift() const {
    QFont f = font();
    // A font set in pixels reports a point size of -1 and is scaled in pixels instead: 16 becomes
    // 14, and nothing goes below 8.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 0.88);
    else
        f.setPixelSize(std::max(8, f.pixelSize() * 88 / 100));
    return f;
}

// Splits the width into columns. At 300 pixels with the default margins, an icon and one 24-pixel
// button, text starts at 16 + 24 + 16 = 56, the button takes 28 and 300 - 56 - 8 - 28 = 208 remain
// for the text. The floor of 20 keeps the text width positive in a very narrow row.
ListenZeile::Masse ListenZeile::_masse(int breite) const {
    Masse m{};
    m.textLinks = _aufbau.raender.left() + (_aufbau.symbol.isNull() ? 0 : symbolKante + symbolAbstand);
    for (QWidget* w : _ende)
        if (!w->isHidden())
            m.endeBreite += w->sizeHint().width() + endeAbstand;
    if (!_aufbau.rechts.isEmpty())
        m.rechtsBreite = QFontMetrics(_kleineSchrift()).horizontalAdvance(_aufbau.rechts) + rechtsAbstand;
    m.textBreite = std::max(20, breite - m.textLinks - _aufbau.raender.right() - m.endeBreite - m.rechtsBreite);
    return m;
}

QStringList ListenZeile::titelZeilen() const {
    return nachlade_liste::zeilen(_aufbau.titel, _titelSchrift(), _masse(width()).textBreite, _aufbau.titelZeilen);
}

// An empty title still counts as one line, an empty subtitle as none; paintEvent counts the same
// way. The icon and the end widgets can raise the height but are not added to it.
int ListenZeile::heightForWidth(int breite) const {
    const Masse m = _masse(breite);
    const QFont titel = _titelSchrift(), klein = _kleineSchrift();
    const auto t = nachlade_liste::zeilen(_aufbau.titel, titel, m.textBreite, _aufbau.titelZeilen);
    const auto u = nachlade_liste::zeilen(_aufbau.untertitel, klein, m.textBreite, _aufbau.untertitelZeilen);
    int hoehe = static_cast<int>(std::max<qsizetype>(t.size(), 1)) * QFontMetrics(titel).lineSpacing() +
                static_cast<int>(u.size()) * QFontMetrics(klein).lineSpacing();
    if (!_aufbau.symbol.isNull())
        hoehe = std::max(hoehe, symbolKante);
    for (QWidget* w : _ende)
        if (!w->isHidden())
            hoehe = std::max(hoehe, w->sizeHint().height());
    hoehe += _aufbau.raender.top() + _aufbau.raender.bottom();
    return std::max(hoehe, _aufbau.mindestHoehe);
}

QSize ListenZeile::sizeHint() const {
    // A row without a width yet is measured at 280 pixels.
    const int breite = width() > 0 ? width() : 280;
    return {breite, heightForWidth(breite)};
}

void ListenZeile::resizeEvent(QResizeEvent* ereignis) {
    QWidget::resizeEvent(ereignis);
    int x = width() - _aufbau.raender.right();
    // Placed from the right edge inwards, so the list order reads left to right. At width 300 with
    // a right margin of 8, two 24-pixel buttons land at 268 and 240.
    for (auto it = _ende.crbegin(); it != _ende.crend(); ++it) {
        QWidget* w = *it;
        if (w->isHidden())
            continue;
        const QSize g = w->sizeHint();
        x -= g.width();
        w->setGeometry(x, (height() - g.height()) / 2, g.width(), g.height());
        x -= endeAbstand;
    }
}

void ListenZeile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& t = theme::aktuell();
    if (_schwebt || _gedrueckt) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.flaecheHoeher);
        p.drawRoundedRect(rect().adjusted(2, 1, -2, -1), 6, 6);
    }
    const Masse m = _masse(width());
    const QFont titel = _titelSchrift(), klein = _kleineSchrift();
    const QFontMetrics ft(titel), fk(klein);
    const auto tz = nachlade_liste::zeilen(_aufbau.titel, titel, m.textBreite, _aufbau.titelZeilen);
    const auto uz = nachlade_liste::zeilen(_aufbau.untertitel, klein, m.textBreite, _aufbau.untertitelZeilen);
    const int textHoehe = static_cast<int>(std::max<qsizetype>(tz.size(), 1)) * ft.lineSpacing() +
                          static_cast<int>(uz.size()) * fk.lineSpacing();
    const int innen = height() - _aufbau.raender.top() - _aufbau.raender.bottom();
    // Centres the text block between the margins; if it is too tall, it starts at the top margin.
    int y = _aufbau.raender.top() + std::max(0, (innen - textHoehe) / 2);

    if (!_aufbau.symbol.isNull())
        _aufbau.symbol.paint(&p, QRect(_aufbau.raender.left(), (height() - symbolKante) / 2, symbolKante, symbolKante));

    // Kept before the loops move `y`: the right text shares the baseline of the first title line.
    const int ersteGrundlinie = y + ft.ascent();
    p.setFont(titel);
    p.setPen(_aufbau.titelFarbe.value_or(t.text));
    for (const QString& z : tz) {
        p.drawText(m.textLinks, y + ft.ascent(), z);
        y += ft.lineSpacing();
    }
    p.setFont(klein);
    p.setPen(t.textLeise);
    for (const QString& z : uz) {
        p.drawText(m.textLinks, y + fk.ascent(), z);
        y += fk.lineSpacing();
    }
    if (!_aufbau.rechts.isEmpty()) {
        p.setPen(t.textLeise);
        p.drawText(m.textLinks + m.textBreite + rechtsAbstand, ersteGrundlinie, _aufbau.rechts);
    }
}

void ListenZeile::mousePressEvent(QMouseEvent* ereignis) {
    if (ereignis->button() == Qt::LeftButton) {
        _gedrueckt = true;
        update();
    }
    ereignis->accept();
}

void ListenZeile::mouseReleaseEvent(QMouseEvent* ereignis) {
    // A click counts only if the left button went down on this row and comes up inside it;
    // dragging out cancels it.
    const bool tipp = _gedrueckt && ereignis->button() == Qt::LeftButton && rect().contains(ereignis->position().toPoint());
    _gedrueckt = false;
    update();
    ereignis->accept();
    // Comes last, with no member touched afterwards, because the handler may replace this very
    // row.
    if (tipp && beiTipp)
        beiTipp();
}

void ListenZeile::enterEvent(QEnterEvent*) {
    _schwebt = true;
    update();
}

void ListenZeile::leaveEvent(QEvent*) {
    _schwebt = false;
    update();
}

// ---- Helpers -----------------------------------------------------------------

namespace nachlade_liste {

// Lines are taken from a text layout until one line is left, which then receives all remaining
// text, elided. "A\nB\nC" with two lines gives "A" and "B C".
QStringList zeilen(const QString& text, const QFont& schrift, int breite, int maxZeilen) {
    QStringList ergebnis;
    if (maxZeilen <= 0 || text.isEmpty())
        return ergebnis;
    breite = std::max(breite, 1);
    // With two lines allowed, only the first 800 characters are looked at.
    const qsizetype grenze = static_cast<qsizetype>(maxZeilen) * zeichenJeZeile;
    const bool abgeschnitten = text.size() > grenze;
    const QStringList absaetze = text.left(grenze).split(QLatin1Char('\n'));
    const QFontMetrics fm(schrift);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (qsizetype a = 0; a < absaetze.size(); ++a) {
        const QString& absatz = absaetze[a];
        if (ergebnis.size() == maxZeilen - 1) {
            // The last line takes everything left, cut to fit.
            QString rest = absaetze.mid(a).join(QLatin1Char(' ')).simplified();
            // Added before eliding, so the cut shows even where the shortened rest would fit the
            // width.
            if (abgeschnitten)
                rest += QChar(0x2026);
            ergebnis << fm.elidedText(rest, Qt::ElideRight, breite);
            return ergebnis;
        }
        QTextLayout layout(absatz, schrift);
        layout.setTextOption(option);
        layout.beginLayout();
        bool fertig = false;
        for (;;) {
            QTextLine zeile = layout.createLine();
            if (!zeile.isValid())
                break;
            zeile.setLineWidth(breite);
            if (ergebnis.size() == maxZeilen - 1) {
                // The limit is reached inside a paragraph: the rest runs from the start of this
                // line through the paragraphs after it.
                QStringList rest{absatz.mid(zeile.textStart())};
                rest += absaetze.mid(a + 1);
                QString r = rest.join(QLatin1Char(' ')).simplified();
                if (abgeschnitten)
                    r += QChar(0x2026);
                ergebnis << fm.elidedText(r, Qt::ElideRight, breite);
                // `break` leaves only the inner loop; the flag lets endLayout() run before the
                // return.
                fertig = true;
                break;
            }
            QString stueck = absatz.mid(zeile.textStart(), zeile.textLength());
            while (!stueck.isEmpty() && stueck.back().isSpace())
                stueck.chop(1);
            ergebnis << stueck;
        }
        layout.endLayout();
        if (fertig)
            return ergebnis;
    }
    // Reached when the shortened text needed fewer lines than allowed, as when 800 characters fit
    // one wide line; the cut is still marked.
    if (abgeschnitten && !ergebnis.isEmpty())
        ergebnis.back() = fm.elidedText(ergebnis.back() + QChar(0x2026), Qt::ElideRight, breite);
    return ergebnis;
}

QLabel* hinweis(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    l->setProperty("rolle", QStringLiteral("leise"));
    return l;
}

QIcon punkteSymbol(const QColor& farbe, int kante) {
    return werkzeug_symbole::gemalt(kante, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(farbe);
        // At 18 pixels the radius is about 1.64 and the dots sit at heights 4.5, 9 and 13.5; small
        // icons keep a radius of 1.4.
        const double r = std::max(1.4, kante / 11.0);
        for (double y : {0.25, 0.5, 0.75})
            p.drawEllipse(QPointF(kante / 2.0, kante * y), r, r);
    });
}

// The button has no parent yet, so the caller must place it, for instance among the end widgets of
// a ListenZeile.
QToolButton* menueKnopf(const QString& schluessel, const QString& hinweis, const QIcon& symbol) {
    auto* k = new QToolButton;
    k->setObjectName(schluessel);
    k->setToolTip(hinweis);
    // The theme colour is read once, at this call.
    k->setIcon(symbol.isNull() ? punkteSymbol(theme::aktuell().textLeise, 18) : symbol);
    k->setIconSize(QSize(18, 18));
    k->setAutoRaise(true);
    k->setPopupMode(QToolButton::InstantPopup);
    k->setStyleSheet(QStringLiteral("QToolButton { padding: 0; } QToolButton::menu-indicator { image: none; width: 0; }"));
    // setMenu() does not take ownership, so the menu is made a child of the button and goes with
    // it.
    k->setMenu(new QMenu(k));
    return k;
}

}  // namespace nachlade_liste
}  // namespace velmor
