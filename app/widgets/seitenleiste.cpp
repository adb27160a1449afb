/*
 * Builds the side panel: a head with up to four tabs and a close button above a stack that holds
 * the tabs' contents. Seitenleiste::setzen stores the new data first, then refreshes labels,
 * comment badge, shown tabs, page list and layers from it. Tabs, contents and pending builders sit
 * in arrays indexed by the integer value of Tab, so the enum's order, the key table and the loops
 * to four must agree. Outline and comments come from outside, as a finished widget or as a builder
 * run when the tab is first selected. Layer clicks go out through a callback in the data, and the
 * resulting state comes back as new data.
 */
#include "widgets/seitenleiste.h"

#include "l10n/sprache.h"
#include "theme.h"
#include "widgets/seitenleiste_seiten.h"
#include "widgets/symbole.h"
#include "widgets/werkzeug_symbole.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmor {

namespace {

constexpr int symbolKante = 18;

// A speech bubble on a 24 grid, scaled to the painter's square of `kante`.
void blaseMalen(QPainter& p, double kante, const QColor& farbe) {
    p.save();
    // With `kante` 12 the factor is 0.5, so the body of 18 by 12.5 units becomes 9 by 6.25 pixels.
    p.scale(kante / 24.0, kante / 24.0);
    QPainterPath pfad;
    pfad.addRoundedRect(QRectF(3, 4, 18, 12.5), 3, 3);
    QPainterPath spitze;
    spitze.moveTo(7, 15);
    spitze.lineTo(7, 20.5);
    spitze.lineTo(12.5, 15);
    spitze.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(farbe);
    // The tail starts at y 15, inside the body that ends at 16.5. Uniting the two gives one
    // outline; with the path's default odd-even fill the overlap would otherwise be left empty.
    p.drawPath(pfad.united(spitze));
    p.restore();
}

// The colour is painted into the icon, so another colour needs a new icon.
QIcon reiterSymbol(Seitenleiste::Tab tab, const QColor& farbe) {
    return werkzeug_symbole::gemalt(24, [tab, farbe](QPainter& p) {
        QPen stift(farbe, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(stift);
        p.setBrush(Qt::NoBrush);
        switch (tab) {
        case Seitenleiste::Tab::seiten:
            p.drawRoundedRect(QRectF(8, 3, 12, 15), 1.5, 1.5);
            p.drawPolyline(QPolygonF({QPointF(5, 7), QPointF(5, 21), QPointF(16, 21)}));
            break;
        case Seitenleiste::Tab::inhalt:
            // Rows lie at y 5, 9.7, 14.4 and 19.1; the odd ones start at x 9 instead of 4 and look
            // like sub-entries. The dot is a single point made visible by the round pen cap.
            for (int i = 0; i < 4; ++i) {
                const double y = 5 + i * 4.7;
                const double x = i % 2 ? 9 : 4;
                p.drawPoint(QPointF(x, y));
                p.drawLine(QPointF(x + 3.5, y), QPointF(20, y));
            }
            break;
        case Seitenleiste::Tab::kommentare: {
            QPainterPath pfad;
            pfad.addRoundedRect(QRectF(3, 4, 18, 12.5), 3, 3);
            p.drawPath(pfad);
            p.drawPolyline(QPolygonF({QPointF(7, 16.5), QPointF(7, 20.5), QPointF(11.5, 16.5)}));
            break;
        }
        case Seitenleiste::Tab::ebenen:
            for (double y : {13.0, 9.0}) {
                p.drawPolygon(QPolygonF({QPointF(12, y - 5), QPointF(21, y), QPointF(12, y + 5), QPointF(3, y)}));
            }
            p.drawPolyline(QPolygonF({QPointF(3, 17), QPointF(12, 22), QPointF(21, 17)}));
            break;
        }
    });
}

QIcon augeSymbol(bool offen, const QColor& farbe) {
    return werkzeug_symbole::gemalt(24, [offen, farbe](QPainter& p) {
        p.setPen(QPen(farbe, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath auge;
        auge.moveTo(2.5, 12);
        auge.quadTo(12, 2, 21.5, 12);
        auge.quadTo(12, 22, 2.5, 12);
        p.drawPath(auge);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (!offen)
            p.drawLine(QPointF(4, 20), QPointF(20, 4));
    });
}

QString tabText(Seitenleiste::Tab tab) {
    switch (tab) {
    case Seitenleiste::Tab::seiten:
        return sprache::tr("Seiten");
    case Seitenleiste::Tab::inhalt:
        return sprache::tr("Inhalt");
    case Seitenleiste::Tab::kommentare:
        return sprache::tr("Kommentare");
    case Seitenleiste::Tab::ebenen:
        return sprache::tr("Ebenen");
    }
    return {};
}

// Object names of the tabs, in the order of the Tab enum: the constructor uses one index both for
// this table and for the cast to Tab.
const char* const tabSchluessel[] = {"leiste_seiten", "leiste_inhalt", "leiste_kommentare", "leiste_ebenen"};

// Shares the head's width out among the tabs: as many as the room allows
// get their whole label, the shortest first, and what is left goes to the
// others. Shared out evenly, every label was cut ("Pa…", "Komm…") while
// some of them would have fit whole.
class ReiterVerteiler : public QObject {
public:
    // The head is the parent and deletes this object with itself; reiterVerteilen finds it again
    // among the head's children, so nobody else keeps a pointer.
    ReiterVerteiler(QWidget* kopf, QList<QAbstractButton*> reiter, QWidget* rest)
        : QObject(kopf), _kopf(kopf), _reiter(std::move(reiter)), _rest(rest) {
        kopf->installEventFilter(this);
    }
    // Only listens: the base filter returns false, so the head still handles the event itself.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == _kopf && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest))
            verteilen();
        return QObject::eventFilter(o, e);
    }

    // Also called at once when tabs come, go or get other labels: the
    // layout may place them before its queued request comes round.
    void verteilen() {
        // isHidden() asks whether a tab was hidden itself, not whether it is on screen, so the
        // shares also come out right before the panel is first shown.
        QList<QAbstractButton*> gezeigt;
        for (QAbstractButton* r : _reiter)
            if (!r->isHidden())
                gezeigt << r;
        // The head must have its layout by now; it is read without a check.
        const QMargins m = _kopf->layout()->contentsMargins();
        int rest = _kopf->width() - m.left() - m.right() - (_rest->isHidden() ? 0 : _rest->sizeHint().width());
        QList<int> breiten;
        // Each shown tab first gets its minimum, which for these tabs is the bare icon. `rest`
        // falls below zero when the head is too narrow even for that.
        for (QAbstractButton* r : gezeigt) {
            breiten << r->minimumSizeHint().width();
            rest -= breiten.back();
        }
        QList<int> folge(gezeigt.size());
        std::iota(folge.begin(), folge.end(), 0);
        // Stable, so that tabs with equally long labels keep their order and do not swap shares
        // from one pass to the next.
        std::stable_sort(folge.begin(), folge.end(), [&](int a, int b) {
            return gezeigt[a]->sizeHint().width() < gezeigt[b]->sizeHint().width();
        });
        // Example: 170 pixels remain and the labels lack 40, 50, 70 and 90. The first three get
        // all they need, 160 together, and the longest gets the last 10 and is cut.
        for (int i : folge) {
            // The outer max keeps a negative `rest` from taking width away from the minimum.
            const int mehr = std::max(0, std::min(rest, gezeigt[i]->sizeHint().width() - breiten[i]));
            breiten[i] += mehr;
            rest -= mehr;
        }
        // Room beyond every whole label is shared out evenly.
        for (qsizetype i = 0; i < gezeigt.size() && rest > 0; ++i) {
            // Dividing by the tabs still to come loses no pixel to rounding: 10 over four tabs
            // gives 2, 2, 3 and 3.
            const int teil = rest / int(gezeigt.size() - i);
            breiten[i] += teil;
            rest -= teil;
        }
        // A cap, not a fixed width: one made for a width the head no
        // longer has must not widen the panel.
        for (qsizetype i = 0; i < gezeigt.size(); ++i)
            if (gezeigt[i]->maximumWidth() != breiten[i])
                gezeigt[i]->setMaximumWidth(std::max(1, breiten[i]));
    }

private:
    QWidget* _kopf;
    QList<QAbstractButton*> _reiter;
    QWidget* _rest;
};

// Searches with dynamic_cast because ReiterVerteiler has no Q_OBJECT, which qobject_cast would
// need.
void reiterVerteilen(QWidget* kopf) {
    for (QObject* o : kopf->children())
        if (auto* v = dynamic_cast<ReiterVerteiler*>(o)) {
            v->verteilen();
            // Applies the new caps at once instead of waiting for the posted layout request.
            if (kopf->layout())
                kopf->layout()->activate();
        }
}

}  // namespace

namespace seitenleiste {

int spalten(double breite, std::optional<double> vorschauBreite) {
    // A missing, infinite, NaN, zero or negative thumbnail width gives one column, so the division
    // below has a usable divisor.
    if (!vorschauBreite || !std::isfinite(*vorschauBreite) || !(*vorschauBreite > 0))
        return 1;
    const double n = std::floor((breite - 2 * rand) / *vorschauBreite);
    // Capped while still a double, since converting a value too large for int is undefined. With
    // 500 left between the margins and thumbnails 120 wide, 4.17 becomes 4; less than one whole
    // column still gives 1.
    return n >= 1 ? static_cast<int>(std::min(n, 1000.0)) : 1;
}

int kommentarSumme(const QList<SeitenEintragPtr>& seiten) {
    int summe = 0;
    for (const SeitenEintragPtr& s : seiten)
        summe += s->kommentare();
    return summe;
}

// ---- Zaehler -------------------------------------------------------------------------

Zaehler::Zaehler(int anzahl, QWidget* parent) : QWidget(parent), _anzahl(anzahl) {
    // The size hint measures with this font, so it has to be set before a layout asks.
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
}

void Zaehler::setzen(int anzahl) {
    if (anzahl == _anzahl)
        return;
    _anzahl = anzahl;
    // Another number may have more digits, so the layout must ask for the size again, not just
    // repaint.
    updateGeometry();
    update();
}

QSize Zaehler::sizeHint() const {
    const QFontMetrics fm(font());
    // Left margin 6, bubble 12, gap 3, digits, right margin 7. paintEvent places the digits at the
    // same 6 + 12 + 3, so change both together.
    return QSize(6 + 12 + 3 + fm.horizontalAdvance(QString::number(_anzahl)) + 7, std::max(18, fm.height() + 4));
}

void Zaehler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& t = theme::aktuell();
    // Half the height makes full round ends: 9 at a height of 18. From a height of 20 on it stays
    // at 10.
    const double radius = std::min(10.0, height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(t.primaer);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    // The shift is for the bubble alone; the number below is placed in widget coordinates again.
    p.save();
    p.translate(6, (height() - 12) / 2.0);
    blaseMalen(p, 12, t.aufPrimaer);
    p.restore();
    p.setPen(t.aufPrimaer);
    p.setFont(font());
    p.drawText(QRectF(6 + 12 + 3, 0, width() - 21, height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(_anzahl));
}

// ---- Reiter -------------------------------------------------------------------------

Reiter::Reiter(const QString& schluessel, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(schluessel);
    setCheckable(true);
    // Qt treats auto-exclusive buttons with the same parent as one group: checking a tab unchecks
    // the others, and a click on the checked one leaves it checked.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    // With Ignored the layout does not take the tab's width hints as a demand, so long labels
    // cannot widen the panel. The widths come from the stretch and from the caps ReiterVerteiler
    // sets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setIconSize(QSize(symbolKante, symbolKante));
}

void Reiter::setzeAbzeichen(int anzahl) {
    if (anzahl == _abzeichen)
        return;
    _abzeichen = anzahl;
    // A repaint is enough: the badge lies over the icon and has no part in the size hint.
    update();
}

QSize Reiter::sizeHint() const {
    // The 12 is 4 at each edge and 4 between icon and label, the same 12 that paintEvent takes
    // off. If they differ, a tab given its full hint would cut its label or waste room.
    return QSize(symbolKante + 12 + fontMetrics().horizontalAdvance(text()), std::max(36, fontMetrics().height() + 16));
}

// The icon with 4 pixels on both sides and no label; ReiterVerteiler starts from this width.
QSize Reiter::minimumSizeHint() const { return QSize(symbolKante + 8, sizeHint().height()); }

void Reiter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme& t = theme::aktuell();
    const QColor farbe = isChecked() ? t.sekundaer : t.textLeise;
    if (underMouse() && !isChecked())
        p.fillRect(rect(), t.flaecheHoeher);
    // Icon and label centred together; the label gives way first.
    const QFontMetrics fm(font());
    // Can be negative: at the minimum width of 26 it is -4, which is why the elider gets at least
    // 0.
    const int platz = width() - 8 - symbolKante - 4;
    // A label as wide as its room stays whole (the elider measures finer
    // than the advance the size hint is made of).
    const QString beschriftung = fm.horizontalAdvance(text()) <= platz
                                     ? text()
                                     : fm.elidedText(text(), Qt::ElideRight, std::max(0, platz));
    const int textBreite = beschriftung.isEmpty() ? 0 : fm.horizontalAdvance(beschriftung);
    const int gesamt = symbolKante + (textBreite ? 4 + textBreite : 0);
    // Example: in a width of 100, a label of 40 makes 62 with icon and gap, so the icon starts at
    // 19. When it gets tight, the left edge stays at 4.
    const int x = std::max(4, (width() - gesamt) / 2);
    // The bottom 3 pixels belong to the bar of the selected tab, so icon and label are centred in
    // the height above it.
    const int y = (height() - 3 - symbolKante) / 2;
    icon().paint(&p, QRect(x, y, symbolKante, symbolKante), Qt::AlignCenter, QIcon::Normal);
    if (textBreite) {
        p.setPen(farbe);
        p.drawText(QRect(x + symbolKante + 4, 0, textBreite, height() - 3), Qt::AlignVCenter | Qt::AlignLeft,
                   beschriftung);
    }
    if (_abzeichen > 0) {
        QFont klein = font();
        klein.setPixelSize(9);
        klein.setBold(true);
        const QString zahl = _abzeichen > 999 ? QStringLiteral("999+") : QString::number(_abzeichen);
        const QFontMetrics km(klein);
        // At least as wide as the badge is high: a single digit sits in a circle of 14, longer
        // numbers stretch it to a pill.
        const double b = std::max(14, km.horizontalAdvance(zahl) + 6);
        // Overlaps the icon's right edge by 6 and starts 5 above its top; at a height of 36 the
        // icon is at y 7 and the badge at 2.
        const QRectF punkt(x + symbolKante - 6, y - 5, b, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(t.fehler);
        p.drawRoundedRect(punkt, 7, 7);
        p.setPen(QColor(Qt::white));
        p.setFont(klein);
        p.drawText(punkt, Qt::AlignCenter, zahl);
    }
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.sekundaer);
        p.drawRoundedRect(QRectF(6, height() - 3, width() - 12, 3), 1.5, 1.5);
    }
}

}  // namespace seitenleiste

// ---- layers tab ------------------------------------------------------------------------

class LeistenEbenen : public QScrollArea {
public:
    // Makes only the empty scroll area. The rows and the "all" box come with the first setzen(),
    // and the data is read from the panel each time, not kept here.
    explicit LeistenEbenen(Seitenleiste* leiste) : QScrollArea(leiste), _leiste(leiste) {
        setObjectName(QStringLiteral("leiste_ebenenliste"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    void setzen() {
        const SeitenleistenDaten& d = _leiste->daten();
        QStringList namen;
        for (const EbenenEintrag& e : d.ebenen)
            namen << e.name;
        // Rows are rebuilt only when a name or the order changed. A mere change of visibility
        // keeps the widgets, and with them the scroll position.
        if (namen != _namen || !widget()) {
            _namen = namen;
            _aufbauen();
        }
        // Example: visible, hidden, visible makes both false and the box partly checked. An empty
        // list would leave both true, but Seitenleiste::setzen does not call this without layers.
        bool alle = true, keine = true;
        for (const EbenenEintrag& e : d.ebenen) {
            alle = alle && e.sichtbar;
            keine = keine && !e.sichtbar;
        }
        _alle->setText(sprache::tr("Alle Ebenen"));
        _alle->setCheckState(alle ? Qt::Checked : keine ? Qt::Unchecked : Qt::PartiallyChecked);
        const Theme& t = theme::aktuell();
        for (int i = 0; i < d.ebenen.size() && i < _zeilen.size(); ++i) {
            // The handlers hang on clicked, which setChecked does not emit, so showing new data
            // does not send a toggle back to the editor.
            _zeilen[i].haken->setChecked(d.ebenen[i].sichtbar);
            _zeilen[i].auge->setPixmap(augeSymbol(d.ebenen[i].sichtbar, t.textLeise).pixmap(18, 18));
            _zeilen[i].auge->setObjectName(QStringLiteral("ebene_auge_") + d.ebenen[i].name);
            _zeilen[i].auge->setProperty("offen", d.ebenen[i].sichtbar);
        }
    }

private:
    // Both widgets belong to the scroll area's content, so the pointers hold only until the next
    // _aufbauen().
    struct Zeile {
        QCheckBox* haken;
        QLabel* auge;
    };

    void _aufbauen() {
        // Has no parent yet; setWidget below takes ownership and deletes the previous content with
        // its rows. The layout is filled before that call, as QScrollArea needs it.
        auto* inhalt = new QWidget;
        auto* spalte = new QVBoxLayout(inhalt);
        spalte->setContentsMargins(12, 8, 12, 8);
        spalte->setSpacing(2);
        _alle = new QCheckBox(inhalt);
        _alle->setObjectName(QStringLiteral("ebenen_alle"));
        _alle->setTristate(true);
        connect(_alle, &QCheckBox::clicked, this, [this] {
            const SeitenleistenDaten& d = _leiste->daten();
            // Worked out before the callback, which may replace the data. Unless all layers are
            // visible the click shows all: with two of three visible it shows the third, and the
            // next click hides all three.
            const bool alleSichtbar =
                std::all_of(d.ebenen.begin(), d.ebenen.end(), [](const EbenenEintrag& e) { return e.sichtbar; });
            // The box shows the layers, not its own click cycle; the
            // editor's rebuild sets it.
            setzen();
            // A copy: the editor hands the panel new data from inside the call.
            if (const auto umschalten = d.ebeneUmschalten)
                umschalten(std::nullopt, !alleSichtbar);
        });
        spalte->addWidget(_alle);
        auto* linie = new QFrame(inhalt);
        linie->setFrameShape(QFrame::HLine);
        linie->setFrameShadow(QFrame::Plain);
        linie->setStyleSheet(QStringLiteral("color: %1;").arg(theme::aktuell().umrissLeise.name()));
        spalte->addWidget(linie);
        _zeilen.clear();
        for (const QString& name : std::as_const(_namen)) {
            auto* zeile = new QWidget(inhalt);
            auto* reihe = new QHBoxLayout(zeile);
            reihe->setContentsMargins(0, 0, 0, 0);
            auto* haken = new QCheckBox(zeile);
            haken->setObjectName(QStringLiteral("ebene_") + name);
            haken->setToolTip(name);
            haken->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            // The full name, since the box's text may be a cut one; _namenKuerzen reads it back
            // from here.
            haken->setProperty("name", name);
            // `an` is the state the box already took with the click. The name is captured whole
            // because the label may be shortened.
            connect(haken, &QCheckBox::clicked, this, [this, name](bool an) {
                const SeitenleistenDaten& d = _leiste->daten();
                if (const auto umschalten = d.ebeneUmschalten)
                    umschalten(name, an);
            });
            auto* auge = new QLabel(zeile);
            reihe->addWidget(haken, 1);
            reihe->addWidget(auge);
            spalte->addWidget(zeile);
            _zeilen << Zeile{haken, auge};
        }
        spalte->addStretch(1);
        setWidget(inhalt);
        // The boxes have no text until this runs.
        _namenKuerzen();
    }

    // Names take one line, cut with an ellipsis to the width there is.
    void _namenKuerzen() {
        // The floor keeps a little of each name in a very narrow panel: a viewport of 60 would
        // give -18 and gets 20.
        const int platz = std::max(20, viewport()->width() - 24 - 24 - 30);
        for (const Zeile& z : std::as_const(_zeilen))
            z.haken->setText(z.haken->fontMetrics().elidedText(z.haken->property("name").toString(), Qt::ElideRight, platz));
    }

protected:
    void resizeEvent(QResizeEvent* ereignis) override {
        QScrollArea::resizeEvent(ereignis);
        // Cuts again from the full names, so they grow back when the panel gets wider.
        _namenKuerzen();
    }

private:

    Seitenleiste* _leiste;
    // The names the present rows were built for, compared in setzen() to decide on a rebuild.
    QStringList _namen;
    QCheckBox* _alle = nullptr;
    QList<Zeile> _zeilen;
};

// ---- Seitenleiste ------------------------------------------------------------------------

Seitenleiste::Seitenleiste(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("seitenleiste_rahmen"));
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    _kopf = new QWidget(this);
    auto* reihe = new QHBoxLayout(_kopf);
    reihe->setContentsMargins(4, 2, 2, 0);
    reihe->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        _reiter[i] = new seitenleiste::Reiter(QString::fromLatin1(tabSchluessel[i]), _kopf);
        const Tab tab = static_cast<Tab>(i);
        // Tied to clicked, not toggled, so the setChecked calls in _tabsAktualisieren do not lead
        // back into waehlen.
        connect(_reiter[i], &QAbstractButton::clicked, this, [this, tab] { waehlen(tab); });
        reihe->addWidget(_reiter[i], 1);
    }
    _schliessen = new QToolButton(_kopf);
    _schliessen->setObjectName(QStringLiteral("leiste_schliessen"));
    _schliessen->setAutoRaise(true);
    _schliessen->setIconSize(QSize(16, 16));
    connect(_schliessen, &QToolButton::clicked, this, [this] {
        // Calls a copy, because the callback may lead to setzen(), which replaces _daten and the
        // function in it.
        if (const auto schliessen = _daten.schliessen)
            schliessen();
    });
    new ReiterVerteiler(_kopf, {_reiter[0], _reiter[1], _reiter[2], _reiter[3]}, _schliessen);
    reihe->addWidget(_schliessen);
    spalte->addWidget(_kopf);
    auto* linie = new QFrame(this);
    linie->setObjectName(QStringLiteral("leiste_trenner"));
    linie->setFixedHeight(1);
    // The line has no shape of its own: it is its filled background, in the palette colour
    // _texteSetzen gives it.
    linie->setAutoFillBackground(true);
    spalte->addWidget(linie);
    _stapel = new QStackedWidget(this);
    spalte->addWidget(_stapel, 1);
    _seitenListe = new LeistenSeitenListe(_stapel);
    _ebenen = new LeistenEbenen(this);
    _inhalte[int(Tab::seiten)] = _seitenListe;
    _inhalte[int(Tab::ebenen)] = _ebenen;
    _stapel->addWidget(_seitenListe);
    _stapel->addWidget(_ebenen);
    // Last, because these two use what was made above: the tabs, the close button, the separator
    // found by name, the stack and its contents.
    _texteSetzen();
    _tabsAktualisieren();
}

Seitenleiste::~Seitenleiste() = default;

void Seitenleiste::setzen(SeitenleistenDaten daten) {
    // Must come first: tabs() and the layers page read _daten, not the argument.
    _daten = std::move(daten);
    _texteSetzen();
    _reiter[int(Tab::kommentare)]->setzeAbzeichen(seitenleiste::kommentarSumme(_daten.seiten));
    _tabsAktualisieren();
    _seitenListe->setzen(_daten);
    // Without layers the tab is hidden and its old rows are left as they are until layers come
    // again.
    if (!_daten.ebenen.isEmpty())
        _ebenen->setzen();
}

void Seitenleiste::tabEinsetzen(Tab tab, QWidget* inhalt) {
    // Pages and layers are built in and cannot be replaced; for them the call does nothing and
    // does not take over the widget.
    if (tab != Tab::inhalt && tab != Tab::kommentare)
        return;
    // A finished widget, or null, also cancels a builder that has not run yet.
    _bauer[int(tab)] = nullptr;
    // A QPointer, so content deleted elsewhere reads as null here instead of dangling.
    QPointer<QWidget>& platz = _inhalte[int(tab)];
    if (platz == inhalt)
        return;
    if (platz) {
        _stapel->removeWidget(platz);
        // removeWidget only takes the page out of the stack and leaves it alive, so the panel
        // deletes the old content itself.
        delete platz.data();
    }
    platz = inhalt;
    if (inhalt)
        _stapel->addWidget(inhalt);
    _tabsAktualisieren();
}

void Seitenleiste::tabEinsetzen(Tab tab, std::function<QWidget*()> bauen) {
    if ((tab != Tab::inhalt && tab != Tab::kommentare) || !bauen)
        return;
    // Clears the old content and any old builder, so the new builder may only be stored
    // afterwards. The cast picks the widget overload; a bare nullptr would fit std::function as
    // well.
    tabEinsetzen(tab, static_cast<QWidget*>(nullptr));
    _bauer[int(tab)] = std::move(bauen);
    _tabsAktualisieren();
}

// Null for a tab whose builder has not run, although tabs() already lists it.
QWidget* Seitenleiste::tabInhalt(Tab tab) const { return _inhalte[int(tab)]; }

QList<Seitenleiste::Tab> Seitenleiste::tabs() const {
    // Pages is always in the list, which makes it the fallback wherever a chosen tab does not
    // exist.
    QList<Tab> liste{Tab::seiten};
    if (_inhalte[int(Tab::inhalt)] || _bauer[int(Tab::inhalt)])
        liste << Tab::inhalt;
    if (_inhalte[int(Tab::kommentare)] || _bauer[int(Tab::kommentare)])
        liste << Tab::kommentare;
    if (!_daten.ebenen.isEmpty())
        liste << Tab::ebenen;
    return liste;
}

void Seitenleiste::waehlen(Tab tab) {
    if (!tabs().contains(tab))
        tab = Tab::seiten;
    // Compared after the fallback: asking for a missing tab while Pages is selected sends no
    // signal.
    const bool anders = tab != _gewaehlt;
    _gewaehlt = tab;
    _tabsAktualisieren();
    // Sent last, so that listeners already find the stack switched and the content built.
    if (anders)
        emit gewaehltGeaendert();
}

void Seitenleiste::_tabsAktualisieren() {
    const QList<Tab> gezeigt = tabs();
    // The chosen tab may have gone with the new data or removed content. This fallback sends no
    // signal.
    if (!gezeigt.contains(_gewaehlt))
        _gewaehlt = Tab::seiten;
    for (int i = 0; i < 4; ++i) {
        const Tab tab = static_cast<Tab>(i);
        _reiter[i]->setVisible(gezeigt.contains(tab));
        if (_reiter[i]->isChecked() != (tab == _gewaehlt) || _reiter[i]->icon().isNull()) {
            _reiter[i]->setChecked(tab == _gewaehlt);
            const Theme& t = theme::aktuell();
            _reiter[i]->setIcon(reiterSymbol(tab, tab == _gewaehlt ? t.sekundaer : t.textLeise));
        }
    }
    // Tabs may have come or gone above, which changes the share of the others.
    reiterVerteilen(_kopf);
    // Builds only for the selected tab and only while it has no content, so an outline or comment
    // list nobody opens costs nothing.
    if (auto& bauen = _bauer[int(_gewaehlt)]; bauen && !_inhalte[int(_gewaehlt)]) {
        // Taken first: building may come back here.
        const auto bauer = std::exchange(bauen, nullptr);
        // The builder is used up even when it returns null and is not asked again.
        if (QWidget* w = bauer()) {
            _inhalte[int(_gewaehlt)] = w;
            _stapel->addWidget(w);
        }
    }
    // Without content the stack keeps showing the page it had.
    if (QWidget* w = _inhalte[int(_gewaehlt)])
        _stapel->setCurrentWidget(w);
}

void Seitenleiste::_texteSetzen() {
    const Theme& t = theme::aktuell();
    // Rebuilt with every change of the editor: icons are drawn again only
    // when the language or the theme changed. The language is known by its
    // code, not by one of the words: "Seiten" reads "Pages" in English and
    // French alike.
    const QString stand = Sprache::aktiv() + t.textLeise.name() + t.sekundaer.name();
    if (stand == _textStand)
        return;
    _textStand = stand;
    for (int i = 0; i < 4; ++i) {
        const Tab tab = static_cast<Tab>(i);
        _reiter[i]->setText(tabText(tab));
        _reiter[i]->setToolTip(tabText(tab));
        _reiter[i]->setIcon(reiterSymbol(tab, tab == _gewaehlt ? t.sekundaer : t.textLeise));
    }
    // New labels have other widths, so the shares are worked out again.
    reiterVerteilen(_kopf);
    _schliessen->setIcon(symbole::icon(Symbol::schliessen, t.textLeise));
    _schliessen->setToolTip(sprache::tr("Seitenleiste schließen"));
    if (auto* linie = findChild<QFrame*>(QStringLiteral("leiste_trenner"))) {
        QPalette p = linie->palette();
        p.setColor(QPalette::Window, t.umrissLeise);
        linie->setPalette(p);
    }
}

void Seitenleiste::changeEvent(QEvent* ereignis) {
    QWidget::changeEvent(ereignis);
    // Either event may come without a real change; the comparison in _texteSetzen then ends the
    // work early.
    if (ereignis->type() == QEvent::LanguageChange || ereignis->type() == QEvent::PaletteChange)
        _texteSetzen();
}

}  // namespace velmor
