/*
 * Shows the document's pages as a scrolling list of thumbnails, building widgets only for the rows
 * near the viewport. New data enters through the list's setzen, which works out columns and rows
 * and then either resets the model, lays out again or just refreshes the cells. Row heights come
 * from the pages' proportions through the delegate, so columns and text height have to be settled
 * before a layout, and the layout has to be done before rows are built. Scrolling and resizing end
 * in the same row-building step. Cells hold only an index and read everything else from the list's
 * current data, including the callbacks they run on clicks.
 */
#include "widgets/seitenleiste_seiten.h"

#include <QScopedValueRollback>

#include "data/dokument/seiten_auswahl.h"
#include "l10n/sprache.h"
#include "theme.h"
#include "widgets/seiten_vorschau.h"
#include "widgets/symbole.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <cmath>

namespace velmor {

namespace {

// Frame and padding around the image inside a cell.
constexpr int innen = 6;
constexpr int textAbstand = 4;
// Side of the square rotate buttons, and so also the height of the label line in a full cell.
constexpr int knopfHoehe = 28;

// A row's size comes from the list; it paints nothing itself (its cells
// are widgets).
class ZeilenDelegat : public QStyledItemDelegate {
public:
    explicit ZeilenDelegat(LeistenSeitenListe* liste) : QStyledItemDelegate(liste), _liste(liste) {}
    // Asked during the layout for each row's size. The answer depends on the list's current
    // columns, text height and pages, so a change to any of these needs a new layout.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return QSize(_liste->viewport()->width(), _liste->zeilenHoehe(index.row()));
    }
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}

private:
    LeistenSeitenListe* _liste;
};

}  // namespace

// One row of cells; the list gives it the row's rectangle.
class LeistenZeile : public QWidget {
public:
    LeistenZeile(LeistenSeitenListe* liste, QWidget* parent) : QWidget(parent), _liste(liste) {}

    // Fills the row with its share of the pages and reuses the cells it already has. With 10 pages
    // in 3 columns, row 3 starts at page 9 and gets clamp(10 - 9, 0, 3) = 1 cell. A row past the
    // end gives a negative rest, which the clamp turns into no cells.
    void setzen(int zeile) {
        _zeile = zeile;
        const int n = _liste->spalten();
        const int anzahl = static_cast<int>(_liste->daten().seiten.size());
        const int erste = zeile * n;
        const int hier = std::clamp(anzahl - erste, 0, n);
        while (_zellen.size() > hier)
            delete _zellen.takeLast();
        while (_zellen.size() < hier)
            _zellen << new LeistenZelle(_liste, this);
        for (int k = 0; k < hier; ++k)
            _zellen[k]->setzen(erste + k, n > 1);
        _anordnen();
    }
    const QList<LeistenZelle*>& zellen() const { return _zellen; }
    // The row left the view and is deleted later: its cells give up their
    // keys now, so that only the cells in view answer to them.
    void aufgeben() {
        hide();
        for (QWidget* w : findChildren<QWidget*>())
            w->setObjectName({});
        // Only the list is emptied; the cells stay children of the row and go with it. A resize
        // that still reaches the row then finds nothing to place.
        _zellen.clear();
    }

protected:
    void resizeEvent(QResizeEvent*) override { _anordnen(); }

private:
    // Places the cells side by side, each at its own height, so shorter pages leave room below.
    // The height comes from the same function that zeilenHoehe uses; if the two differed, cells
    // would be cut off or leave gaps.
    void _anordnen() {
        const int n = _liste->spalten();
        const int breite = _liste->zellBreite();
        // The share stays fractional and each x is rounded from its own multiple, so rounding
        // errors don't add up. At width 220 with 3 columns a share is 66.67, and the cells start
        // at 12, 79 and 145.
        const double anteil = (width() - 2.0 * seitenleiste::rand) / n;
        for (int k = 0; k < _zellen.size(); ++k) {
            LeistenZelle* z = _zellen[k];
            const QuellSeitePtr& seite = _liste->daten().seiten[z->index()]->seite;
            const int hoehe = LeistenZelle::hoeheFuer(breite, seite ? seite->breite() : 0, seite ? seite->hoehe() : 0,
                                                      n > 1, _liste->_textHoehe);
            const int x = n > 1 ? static_cast<int>(std::lround(seitenleiste::rand + k * anteil)) + seitenleiste::zellAbstand
                                : seitenleiste::rand;
            z->setGeometry(x, 0, breite, hoehe);
        }
    }

    LeistenSeitenListe* _liste;
    int _zeile = -1;
    QList<LeistenZelle*> _zellen;
};

// ---- LeistenZelle ----------------------------------------------------------------

LeistenZelle::LeistenZelle(LeistenSeitenListe* liste, QWidget* parent)
    : QWidget(parent), _liste(liste), _vorschau(new SeitenVorschau(nullptr, seitenleiste::renderBreite, this)),
      _zaehler(new seitenleiste::Zaehler(0, this)), _text(new QLabel(this)), _links(new QToolButton(this)),
      _rechts(new QToolButton(this)) {
    _text->setAlignment(Qt::AlignCenter);
    // Clicks on the label and on the counter have to reach the cell, which handles the mouse for
    // its whole area.
    _text->setAttribute(Qt::WA_TransparentForMouseEvents);
    _zaehler->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QToolButton* k : {_links, _rechts}) {
        k->setAutoRaise(true);
        k->setIconSize(QSize(16, 16));
        k->setFixedSize(knopfHoehe, knopfHoehe);
    }
    connect(_links, &QToolButton::clicked, this, [this] {
        // A copy: the editor hands the panel new data from inside the call.
        if (const auto drehen = _liste->daten().drehen)
            drehen(_index, false);
    });
    connect(_rechts, &QToolButton::clicked, this, [this] {
        if (const auto drehen = _liste->daten().drehen)
            drehen(_index, true);
    });
    // The timer is started by a left press and stopped by the release, so it runs out only while
    // the button is still held.
    _langDruck.setSingleShot(true);
    _langDruck.setInterval(seitenleiste::langDrueckenMs);
    connect(&_langDruck, &QTimer::timeout, this, [this] {
        // Set before the menu opens, so that the release that follows doesn't also jump to the
        // page.
        _langGedrueckt = true;
        if (const auto menue = _liste->daten().seitenMenue)
            menue(_index, QCursor::pos() - window()->mapToGlobal(QPoint(0, 0)));
    });
}

// Adds up the cell from top to bottom. At width 112 the image is 100 wide; a page of 100 by 150
// makes it 150 high, so a small cell with text height 16 needs 6 + 150 + 4 + 16 + 3 = 179, and a
// full one with its 28 pixel buttons 191. A page without a usable size counts as upright with the
// ratio of the square root of 2, which gives 142 for the image.
int LeistenZelle::hoeheFuer(int breite, double seitenBreite, double seitenHoehe, bool klein, int textHoehe) {
    const double bild = std::max(1, breite - 2 * innen);
    const double verhaeltnis = seitenBreite > 0 && seitenHoehe > 0 ? seitenHoehe / seitenBreite : std::sqrt(2.0);
    const int zeile = klein ? textHoehe : std::max(textHoehe, knopfHoehe);
    return innen + static_cast<int>(std::ceil(bild * verhaeltnis)) + textAbstand + zeile + innen / 2;
}

// Points the cell at a page and reloads all it shows. It is also called with an unchanged index to
// refresh the cell after new data, so nothing may rely on the previous state. The index has to lie
// within the current page list.
void LeistenZelle::setzen(int index, bool klein) {
    const SeitenleistenDaten& d = _liste->daten();
    _index = index;
    _klein = klein;
    const SeitenEintragPtr& e = d.seiten[index];
    setObjectName(QStringLiteral("leiste_seite_%1").arg(index));
    _vorschau->setzeSeite(e->seite, seitenleiste::renderBreite);
    // Annotations of a hidden layer are not drawn, as in the reading view.
    QList<AnmerkungPtr> sichtbar;
    for (const AnmerkungPtr& a : e->anmerkungen)
        if (ebenen::sichtbar(d.ebenen, a->ebene))
            sichtbar << a;
    _vorschau->setzeAnmerkungen(std::move(sichtbar));
    const int kommentare = e->kommentare();
    _zaehler->setzen(kommentare);
    _zaehler->setObjectName(QStringLiteral("leiste_zaehler_%1").arg(index));
    _zaehler->setVisible(kommentare > 0);
    _links->setObjectName(QStringLiteral("leiste_links_drehen_%1").arg(index));
    _rechts->setObjectName(QStringLiteral("leiste_rechts_drehen_%1").arg(index));
    const Theme& t = theme::aktuell();
    _links->setIcon(symbole::icon(Symbol::linksDrehen, t.textLeise));
    _rechts->setIcon(symbole::icon(Symbol::rechtsDrehen, t.textLeise));
    _links->setToolTip(sprache::tr("Links drehen"));
    _rechts->setToolTip(sprache::tr("Rechts drehen"));
    // The rotate buttons need both a full cell and a callback; without the callback a click would
    // have nothing to run.
    _links->setVisible(!klein && bool(d.drehen));
    _rechts->setVisible(!klein && bool(d.drehen));
    _text->setText(seiten_auswahl::seitenNummerText(index, e->beschriftung));
    // The unshortened label is kept apart because _anordnen overwrites the visible text with an
    // elided one. Without it, a cell that grows again could not get its full label back.
    _text->setProperty("volltext", _text->text());
    QPalette p = _text->palette();
    p.setColor(QPalette::WindowText, _aktuell() ? t.text : t.textLeise);
    _text->setPalette(p);
    QFont f = _text->font();
    f.setWeight(_aktuell() ? QFont::DemiBold : QFont::Normal);
    _text->setFont(f);
    // Comes after text and font are set, since shortening the label measures it in the final font;
    // the current page's heavier weight takes more room.
    _anordnen();
    update();
}

// The index counts from 0 and the current page from 1, so index 4 is current when aktuelleSeite is
// 5. A cell that has no page yet is never current.
bool LeistenZelle::_aktuell() const { return _index >= 0 && _index + 1 == _liste->daten().aktuelleSeite; }

// Works upwards from the bottom edge and gives the image what is left, the reverse of hoeheFuer. A
// full cell 191 high puts its label line at 191 - 3 - 28 = 160 and leaves 160 - 4 - 6 = 150 for
// the image.
void LeistenZelle::_anordnen() {
    const int bildBreite = std::max(1, width() - 2 * innen);
    const int zeile = _klein ? _text->fontMetrics().height() : knopfHoehe;
    const int textOben = height() - innen / 2 - zeile;
    const int bildHoehe = std::max(1, textOben - textAbstand - innen);
    _vorschau->setGeometry(innen, innen, bildBreite, bildHoehe);
    const QSize z = _zaehler->sizeHint();
    _zaehler->setGeometry(width() - 4 - z.width(), 4, z.width(), z.height());
    // The counter overlaps the corner of the thumbnail and has to lie above it.
    _zaehler->raise();
    int links = innen, rechts = width() - innen;
    if (!_klein) {
        _links->move(innen, textOben);
        _rechts->move(width() - innen - knopfHoehe, textOben);
        links += knopfHoehe;
        rechts -= knopfHoehe;
    }
    _text->setGeometry(links, textOben, std::max(0, rechts - links), zeile);
    const QString voll = _text->property("volltext").toString();
    _text->setText(_text->fontMetrics().elidedText(voll, Qt::ElideRight, std::max(0, rechts - links)));
}

void LeistenZelle::resizeEvent(QResizeEvent*) { _anordnen(); }

void LeistenZelle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& t = theme::aktuell();
    const bool aktuell = _aktuell();
    const double strich = aktuell ? 2 : 1;
    // The pen is centred on the outline, so the rectangle shrinks by half the stroke; otherwise
    // the outer half would be clipped at the widget's edge.
    const QRectF rahmen = QRectF(rect()).adjusted(strich / 2, strich / 2, -strich / 2, -strich / 2);
    p.setPen(QPen(aktuell ? t.sekundaer : t.umriss, strich));
    if (aktuell) {
        QColor grund = t.sekundaer;
        grund.setAlphaF(0.18);
        p.setBrush(grund);
    } else {
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(rahmen, 6, 6);
}

void LeistenZelle::mousePressEvent(QMouseEvent* ereignis) {
    // Accepting the press keeps it from travelling on to the row and the list, and makes the
    // matching release arrive here.
    ereignis->accept();
    _langGedrueckt = false;
    if (ereignis->button() == Qt::LeftButton)
        _langDruck.start();
}

void LeistenZelle::mouseReleaseEvent(QMouseEvent* ereignis) {
    ereignis->accept();
    // A press counts as long once the timer has fired or is no longer running. For a right click
    // the timer was never started, so this is true as well, which is why the right-button branch
    // below doesn't ask for it.
    const bool lang = _langGedrueckt || !_langDruck.isActive();
    _langDruck.stop();
    // Dragging off the cell before letting go cancels the click. The timer is already stopped by
    // then, so no menu follows.
    if (!rect().contains(ereignis->position().toPoint()))
        return;
    const SeitenleistenDaten& d = _liste->daten();
    if (ereignis->button() == Qt::RightButton) {
        if (const auto menue = d.seitenMenue)
            menue(_index, mapTo(window(), ereignis->position().toPoint()));
    } else if (ereignis->button() == Qt::LeftButton && !lang) {
        if (const auto zuSeite = d.zuSeite)
            zuSeite(_index);
    }
}

// ---- model -------------------------------------------------------------------------

QVariant LeistenSeitenModell::data(const QModelIndex&, int) const { return {}; }

// Resets the model even if the row count stays the same, because a change of columns puts other
// pages into the rows. The view drops its row widgets on a reset, so the caller has to empty
// _gebaut first.
void LeistenSeitenModell::setzeZeilen(int zeilen) {
    beginResetModel();
    _zeilen = zeilen;
    endResetModel();
}

// ---- LeistenSeitenListe ----------------------------------------------------------

LeistenSeitenListe::LeistenSeitenListe(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("leiste_seitenliste"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows can be nearly as tall as the view; scrolling by item would jump a whole row at a time.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    // Pages of different proportions give rows of different heights, so the view must ask for each
    // one.
    setUniformItemSizes(false);
    // The view doesn't lay itself out again on a resize; resizeEvent does that, under the guard.
    setResizeMode(QListView::Fixed);
    viewport()->setAutoFillBackground(false);
    setItemDelegate(new ZeilenDelegat(this));
    setModel(&_modell);
    verticalScrollBar()->setSingleStep(24);
}

LeistenSeitenListe::~LeistenSeitenListe() = default;

// Rounds down and takes off the gap on both sides of a cell. A viewport of 220 leaves 200: one
// column gets all 200, three columns get 66 - 4 = 62 each. The result is at least 1 for several
// columns, however narrow the panel.
int LeistenSeitenListe::zellBreite() const {
    const double verfuegbar = std::max(1, viewport()->width() - 2 * seitenleiste::rand);
    if (_spalten <= 1)
        return static_cast<int>(verfuegbar);
    return std::max(1, static_cast<int>(verfuegbar / _spalten) - 2 * seitenleiste::zellAbstand);
}

// The tallest cell decides the height of the row. Two cells of 179 and 130 give 179 plus 10 for
// the space after them, so 189.
int LeistenSeitenListe::zeilenHoehe(int zeile) const {
    const int breite = zellBreite();
    int hoehe = 0;
    const int anzahl = static_cast<int>(_daten.seiten.size());
    for (int i = zeile * _spalten; i < std::min(anzahl, (zeile + 1) * _spalten); ++i) {
        const QuellSeitePtr& s = _daten.seiten[i]->seite;
        hoehe = std::max(hoehe, LeistenZelle::hoeheFuer(breite, s ? s->breite() : 0, s ? s->hoehe() : 0, _spalten > 1,
                                                         _textHoehe));
    }
    return hoehe + seitenleiste::nachZelle;
}

void LeistenSeitenListe::setzen(const SeitenleistenDaten& daten) {
    const SeitenleistenDaten alt = std::exchange(_daten, daten);
    _textHoehe = fontMetrics().height();
    // Uses the width of the whole list, not of the viewport, so the scroll bar coming or going
    // can't change the number of columns.
    const int spalten = seitenleiste::spalten(width(), _daten.vorschauBreite);
    // Rounds up so that a last, partly filled row counts: 10 pages in 3 columns give (10 + 2) / 3
    // = 4 rows.
    const int zeilen = _daten.seiten.isEmpty() ? 0 : (static_cast<int>(_daten.seiten.size()) + spalten - 1) / spalten;
    if (spalten != _spalten || zeilen != _modell.rowCount()) {
        _spalten = spalten;
        // The reset deletes the row widgets later.
        for (QWidget* zeile : std::as_const(_gebaut))
            static_cast<LeistenZeile*>(zeile)->aufgeben();
        _gebaut.clear();
        _modell.setzeZeilen(zeilen);
        _neuAnordnen();
    } else if (alt.seiten != _daten.seiten) {
        // The grid is the same but the pages differ, so heights and contents have to be worked out
        // anew; the row widgets are kept.
        _neuAnordnen();
    } else {
        // The pages are unchanged, so heights still hold. Refreshing the built cells is enough to
        // take over things such as the current page or the visible layers.
        for (QWidget* zeile : std::as_const(_gebaut))
            for (LeistenZelle* z : static_cast<LeistenZeile*>(zeile)->zellen())
                z->setzen(z->index(), z->klein());
    }
    // Scrolls only when the current page has changed. Otherwise each refresh would pull the user
    // back from wherever they had scrolled to.
    if (_daten.aktuelleSeite != alt.aktuelleSeite && _daten.aktuelleSeite >= 1)
        sichtbarMachen(_daten.aktuelleSeite - 1);
}

// Lays out first, then refills the existing rows, then builds the ones now in view, which are
// found by their laid-out positions. The guard is put back to its former value on leaving, so a
// nested call doesn't lift it early.
void LeistenSeitenListe::_neuAnordnen() {
    const QScopedValueRollback<bool> sperre(_imAnordnen, true);
    doItemsLayout();
    for (auto it = _gebaut.cbegin(); it != _gebaut.cend(); ++it)
        static_cast<LeistenZeile*>(it.value())->setzen(it.key());
    _zeilenBauen();
}

void LeistenSeitenListe::sichtbarMachen(int index) {
    if (index < 0 || _spalten < 1 || index / _spalten >= _modell.rowCount())
        return;
    scrollTo(_modell.index(index / _spalten), QAbstractItemView::EnsureVisible);
    // If the row was already in view, nothing scrolls and scrollContentsBy isn't called, so the
    // rows are brought up to date here.
    _zeilenBauen();
}

// Brings the built rows into line with the viewport, keeping one spare row on either side. With
// rows 4 to 7 of 20 in view, rows 3 to 8 are kept or made and the others are given up.
void LeistenSeitenListe::_zeilenBauen() {
    const int zeilen = _modell.rowCount();
    if (zeilen == 0) {
        _gebaut.clear();
        return;
    }
    const int mitte = viewport()->width() / 2;
    const QModelIndex oben = indexAt(QPoint(mitte, 0));
    const QModelIndex unten = indexAt(QPoint(mitte, std::max(0, viewport()->height() - 1)));
    // No row at the top edge counts as row 0, and none at the bottom edge as the last row, as when
    // a short list doesn't fill the view.
    const int erste = std::max(0, (oben.isValid() ? oben.row() : 0) - 1);
    const int letzte = std::min(zeilen - 1, (unten.isValid() ? unten.row() : zeilen - 1) + 1);
    for (auto it = _gebaut.begin(); it != _gebaut.end();) {
        if (it.key() < erste || it.key() > letzte) {
            // The view deletes it later (it may be the widget whose event
            // is running now).
            static_cast<LeistenZeile*>(it.value())->aufgeben();
            setIndexWidget(_modell.index(it.key()), nullptr);
            it = _gebaut.erase(it);
        } else {
            ++it;
        }
    }
    for (int r = erste; r <= letzte; ++r) {
        if (_gebaut.contains(r))
            continue;
        auto* zeile = new LeistenZeile(this, viewport());
        // The row is filled before the view takes it over. The view then gives it the rectangle of
        // its index, and the resize places the cells at the final width. From there on the view
        // owns the row; _gebaut only points to it.
        zeile->setzen(r);
        setIndexWidget(_modell.index(r), zeile);
        _gebaut.insert(r, zeile);
    }
}

QList<int> LeistenSeitenListe::gebauteZellen() const {
    QList<int> liste;
    for (QWidget* zeile : _gebaut)
        for (LeistenZelle* z : static_cast<LeistenZeile*>(zeile)->zellen())
            liste << z->index();
    // The hash yields its rows in no fixed order.
    std::sort(liste.begin(), liste.end());
    return liste;
}

void LeistenSeitenListe::resizeEvent(QResizeEvent* ereignis) {
    QListView::resizeEvent(ereignis);
    if (_imAnordnen)
        return;
    const int spalten = seitenleiste::spalten(width(), _daten.vorschauBreite);
    if (spalten != _spalten) {
        // The copy is needed: setzen moves the old data out of _daten before it assigns the new,
        // so a reference to _daten itself would hand it an emptied object.
        setzen(SeitenleistenDaten(_daten));
        return;
    }
    _neuAnordnen();
}

void LeistenSeitenListe::scrollContentsBy(int dx, int dy) {
    // The base class moves the contents first, so that the rows are then looked up at their new
    // positions.
    QListView::scrollContentsBy(dx, dy);
    _zeilenBauen();
}

}  // namespace velmor
