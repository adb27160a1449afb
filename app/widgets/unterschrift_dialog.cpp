/*
 * Lets the user pick, draw or load a signature and keeps the stored list up to date.
 * unterschriftWaehlen() starts a coroutine that loads the list and opens the sheet, or the drawing
 * pad when the list is empty; each dialog leaves its answer in _wahl and closes, and the coroutine
 * goes on from there. An answer holds either a signature or the name of the next step, "neu" or
 * "bild". The coroutines share one list, because a save writes it whole. The context widget can
 * vanish during a wait, so it is held in a QPointer and tested again before it is used as a
 * parent.
 */
#include "widgets/unterschrift_dialog.h"

#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/zukunft_ablauf.h"
#include "widgets/datei_dialoge.h"
#include "widgets/dialog_bau.h"
#include "widgets/meldungsleiste.h"
#include "widgets/symbole.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QTabletEvent>
#include <QToolButton>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmor {

namespace {

// Shared by the preview and the pad, so a drawn signature keeps its colour in the list.
const QColor tinte(0x12, 0x30, 0x4A);

// Round caps and joins keep quick, angular strokes from showing corners and cut ends.
QPen stift(double breite) { return QPen(tinte, breite, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// The answer of a sheet or pad once it closes; a dialog that goes with its
// window answers nothing rather than leaving the caller waiting.
template <typename D>
QFuture<UnterschriftWahl> oeffnen(D* dialog) {
    // Shared by the two handlers below, since either may be the one that answers.
    auto versprechen = std::make_shared<QPromise<UnterschriftWahl>>();
    versprechen->start();
    auto abschliessen = [versprechen](UnterschriftWahl wahl) {
        // A dialog that closes normally and then deletes itself triggers both handlers. The first
        // answer counts; the later empty one is dropped here.
        if (versprechen->future().isFinished())
            return;
        versprechen->addResult(std::move(wahl));
        versprechen->finish();
    };
    // The answer is read while the dialog still exists, which is why a dialog must set _wahl
    // before it calls accept().
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, abschliessen] { abschliessen(dialog->wahl()); });
    // When destroyed is emitted the derived dialog is already gone, so this handler does not touch
    // it and gives an empty answer.
    QObject::connect(dialog, &QObject::destroyed, [abschliessen] { abschliessen({}); });
    dialog->open();
    return versprechen->future();
}

// Stores the list; a store that cannot be written is told, and the
// signature in hand is still used. Whether the list was stored.
bool speichernOderMelden(QWidget* kontext, const UnterschriftenSpeicher& speicher, const QList<Unterschrift>& liste) {
    try {
        speicher.speichern(liste);
        return true;
    } catch (const Fehler& f) {
        meldungsleiste::zeigen(kontext, sprache::tr("Unterschriften ließen sich nicht speichern: {0}", {f.text()}));
        return false;
    }
}

}  // namespace

// ---- Preview ----------------------------------------------------------------

UnterschriftVorschau::UnterschriftVorschau(Unterschrift unterschrift, int hoehe, QWidget* eltern)
    : QWidget(eltern), _unterschrift(std::move(unterschrift)) {
    // Decoded once here and not on each repaint. If decoding fails the image stays null and
    // paintEvent() draws the strokes instead.
    if (_unterschrift.png)
        _bild = QImage::fromData(*_unterschrift.png, "PNG");
    // A ratio of 0 or less counts as 1. At a height of 56, a ratio of 2.5 gives a width of 140,
    // while a ratio of 10 would give 560 and is cut to 448.
    const double v = _unterschrift.verhaeltnis > 0 ? _unterschrift.verhaeltnis : 1;
    // A box of the signature's aspect; a very long signature stays readable.
    setFixedSize(std::clamp(int(std::lround(hoehe * v)), 8, hoehe * 8), hoehe);
    // Clicks pass through to the button that the preview sits on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UnterschriftVorschau::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_bild.isNull()) {
        // Because the width is clamped, box and image can differ in aspect; the image is fitted
        // whole and centred, not stretched.
        const QSize ziel = _bild.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((width() - ziel.width()) / 2, (height() - ziel.height()) / 2), ziel), _bild);
        return;
    }
    p.setPen(stift(1.5));
    // Stroke points are fractions of the box: x = 0.5 lands at 70 in a preview 140 wide.
    for (const auto& strich : _unterschrift.striche) {
        QPolygonF linie;
        for (const PdfPunkt& q : strich)
            linie << QPointF(q.x * width(), q.y * height());
        p.drawPolyline(linie);
    }
}

// ---- Sheet of stored signatures ---------------------------------------------

UnterschriftenListe::UnterschriftenListe(UnterschriftenSpeicher speicher, QList<Unterschrift>& liste, QWidget* eltern)
    : QDialog(eltern), _speicher(std::move(speicher)), _aufrufer(liste), _liste(liste) {
    setObjectName(QStringLiteral("unterschrift_liste"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(sprache::tr("Unterschrift einfügen"));
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* titel = new QLabel(sprache::tr("Unterschrift einfügen"), this);
    QFont f = titel->font();
    f.setPointSizeF(f.pointSizeF() * 1.25);
    titel->setFont(f);
    layout->addWidget(titel);
    layout->addWidget(dialog_bau::kleinerText(sprache::tr("Wählen, dann auf die Stelle im PDF tippen"), this));

    auto* flaeche = new QScrollArea(this);
    flaeche->setWidgetResizable(true);
    flaeche->setFrameShape(QFrame::NoFrame);
    // As high as its rows, up to five; more scroll.
    flaeche->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Five rows at 66 pixels, a little more than the 64 of a row's button.
    flaeche->setMaximumHeight(5 * 66);
    auto* inhalt = new QWidget(flaeche);
    _zeilen = new QVBoxLayout(inhalt);
    _zeilen->setContentsMargins(0, 0, 0, 0);
    flaeche->setWidget(inhalt);
    layout->addWidget(flaeche, 1);

    // Makes a button from one or two labels that closes the sheet with `antwort` as the next step;
    // waehlen() compares that text, so the two places must agree.
    auto aktion = [this](const QString& name, const QString& text, const QString& unter, const QString& antwort) {
        auto* knopf = new QPushButton(this);
        knopf->setObjectName(name);
        knopf->setFlat(true);
        auto* zeile = new QVBoxLayout(knopf);
        zeile->setContentsMargins(12, 6, 12, 6);
        auto* oben = new QLabel(text, knopf);
        // Without this the label would swallow the click meant for the button beneath it.
        oben->setAttribute(Qt::WA_TransparentForMouseEvents);
        zeile->addWidget(oben);
        if (!unter.isEmpty()) {
            auto* klein = dialog_bau::kleinerText(unter, knopf);
            klein->setAttribute(Qt::WA_TransparentForMouseEvents);
            zeile->addWidget(klein);
        }
        // A push button works out its size from its own text and icon and ignores a layout placed
        // inside it, so the height is passed on by hand.
        knopf->setMinimumHeight(zeile->sizeHint().height());
        connect(knopf, &QPushButton::clicked, this, [this, antwort] {
            _wahl = {.unterschrift = nullptr, .aktion = antwort};
            accept();
        });
        return knopf;
    };
    layout->addWidget(aktion(QStringLiteral("unterschrift_neu"), sprache::tr("Neue Unterschrift zeichnen"), {},
                             QStringLiteral("neu")));
    layout->addWidget(aktion(QStringLiteral("unterschrift_aus_bild"), sprache::tr("Unterschrift aus Bild laden"),
                             sprache::tr("Foto oder Scan, weißer Hintergrund wird durchsichtig"),
                             QStringLiteral("bild")));
    _zeilenBauen();
}

// Empties the layout and builds one row per entry of _liste. Each handler captures its row's
// index, so the rows have to be rebuilt after any change to the list or the indices would point at
// the wrong entries.
void UnterschriftenListe::_zeilenBauen() {
    while (QLayoutItem* alt = _zeilen->takeAt(0)) {
        // Deleting a row's widget takes its buttons along. The stretch at the end has no widget,
        // and deleting null does nothing.
        delete alt->widget();
        delete alt;
    }
    QWidget* inhalt = _zeilen->parentWidget();
    for (qsizetype i = 0; i < _liste.size(); ++i) {
        auto* zeile = new QWidget(inhalt);
        auto* h = new QHBoxLayout(zeile);
        h->setContentsMargins(0, 0, 0, 0);
        auto* knopf = new QPushButton(zeile);
        knopf->setObjectName(QStringLiteral("unterschrift_%1").arg(i));
        knopf->setFlat(true);
        knopf->setFixedHeight(64);
        auto* innen = new QHBoxLayout(knopf);
        innen->setContentsMargins(8, 4, 8, 4);
        innen->addWidget(new UnterschriftVorschau(_liste[i], 56, knopf));
        innen->addStretch(1);
        connect(knopf, &QPushButton::clicked, this, [this, i] {
            // The answer carries its own copy, so it outlives the sheet, which deletes itself on
            // closing.
            _wahl = {.unterschrift = std::make_shared<const Unterschrift>(_liste[i]), .aktion = {}};
            accept();
        });
        auto* weg = new QToolButton(zeile);
        weg->setObjectName(QStringLiteral("unterschrift_loeschen_%1").arg(i));
        weg->setToolTip(sprache::tr("Löschen"));
        weg->setIcon(symbole::icon(Symbol::loeschen, palette().color(QPalette::ButtonText)));
        weg->setAutoRaise(true);
        // Deleting rebuilds the rows, this button among them: later.
        connect(weg, &QToolButton::clicked, this,
                [this, i] { QMetaObject::invokeMethod(this, [this, i] { _loeschen(i); }, Qt::QueuedConnection); });
        h->addWidget(knopf, 1);
        h->addWidget(weg);
        _zeilen->addWidget(zeile);
    }
    // Keeps a few rows together at the top when the area is higher than they need.
    _zeilen->addStretch(1);
}

// Removes the entry, writes the shortened list, and only after that succeeded touches the rows and
// the caller's list.
void UnterschriftenListe::_loeschen(qsizetype index) {
    // The call arrives through the event queue, and the list may have become shorter in the
    // meantime.
    if (index < 0 || index >= _liste.size())
        return;
    const Unterschrift weg = _liste.takeAt(index);
    // The file still holds a signature it could not drop: so does the
    // sheet, and the caller's list that a later save writes whole.
    if (!speichernOderMelden(parentWidget(), _speicher, _liste)) {
        // Back at its old index, so the rows, which were not rebuilt, still match the list.
        _liste.insert(index, weg);
        return;
    }
    _zeilenBauen();
    // The caller's list is kept apart from the sheet's and must lose the entry too; otherwise the
    // next signature added and saved would bring the deleted one back. It is looked up by value.
    if (const qsizetype i = _aufrufer.indexOf(weg); i >= 0)
        _aufrufer.removeAt(i);
}

// ---- Drawing pad -----------------------------------------------------------------

class UnterschriftZeichnen::Flaeche : public QWidget {
public:
    // `geaendert` runs after each change to the strokes, but not during construction, when the
    // owner's buttons do not exist yet.
    explicit Flaeche(std::function<void()> geaendert, QWidget* eltern)
        : QWidget(eltern), _geaendert(std::move(geaendert)) {
        setObjectName(QStringLiteral("unterschrift_feld"));
        setFixedSize(520, 220);
        // Qt delivers touch events only to widgets that ask for them.
        setAttribute(Qt::WA_AcceptTouchEvents);
        setCursor(Qt::CrossCursor);
    }
    // One list per stroke in the pad's own pixels. A stroke starts with its first point, so none
    // is empty.
    QList<QList<QPointF>> striche;

    void leeren() {
        striche.clear();
        _geaendert();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
        // The line to write on, 48 pixels above the lower edge: at y = 172, from x = 24 to 496.
        p.drawLine(QPointF(24, height() - 48), QPointF(width() - 24, height() - 48));
        for (const auto& strich : striche) {
            // A polyline of one point draws nothing, so a tap is painted as a dot of radius 1.5,
            // as wide as the 3 pixel pen.
            if (strich.size() == 1) {
                p.setPen(Qt::NoPen);
                p.setBrush(tinte);
                p.drawEllipse(strich.first(), 1.5, 1.5);
                continue;
            }
            p.setPen(stift(3));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(strich.constData(), int(strich.size()));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            _beginnen(e->position());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // During a move button() reports no button, so the buttons held down are tested instead.
        if (e->buttons() & Qt::LeftButton)
            _weiter(e->position());
    }
    // A pen is taken itself, with its precise position, so no mouse events
    // follow for it.
    void tabletEvent(QTabletEvent* e) override {
        // A hovering pen sends moves as well; only those with the tip pressed extend the stroke.
        if (e->type() == QEvent::TabletPress)
            _beginnen(e->position());
        else if (e->type() == QEvent::TabletMove && (e->buttons() & Qt::LeftButton))
            _weiter(e->position());
        e->accept();
    }
    bool event(QEvent* e) override {
        // QWidget has no separate handler for touch, so it is picked out here. Accepting
        // TouchBegin is what makes the updates follow, and it keeps Qt from turning the touch into
        // mouse events that would draw the stroke a second time.
        switch (e->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            // One finger writes; a second one on the pad adds nothing.
            const auto* t = static_cast<QTouchEvent*>(e);
            if (!t->points().isEmpty()) {
                const QEventPoint& punkt = t->points().first();
                if (punkt.state() == QEventPoint::Pressed)
                    _beginnen(punkt.position());
                else if (punkt.state() == QEventPoint::Updated)
                    _weiter(punkt.position());
            }
            e->accept();
            return true;
        }
        default:
            return QWidget::event(e);
        }
    }

private:
    void _beginnen(QPointF p) {
        striche.append({p});
        _geaendert();
    }
    void _weiter(QPointF p) {
        // last() needs a stroke to exist, and a move may arrive when there is none, for example
        // after leeren() with the button still held.
        if (striche.isEmpty())
            return;
        striche.last().append(p);
        _geaendert();
    }

    std::function<void()> _geaendert;
};

UnterschriftZeichnen::UnterschriftZeichnen(QWidget* eltern) : QDialog(eltern) {
    setObjectName(QStringLiteral("unterschrift_zeichnen"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(sprache::tr("Unterschrift zeichnen"));
    auto* layout = dialog_bau::ueberschrift(this, sprache::tr("Unterschrift zeichnen"));
    // The callback uses _leeren and _speichern, which are created further down. That works because
    // the pad does not call it before the user draws.
    _flaeche = new Flaeche([this] { _aktualisieren(); }, this);
    layout->addWidget(_flaeche, 0, Qt::AlignHCenter);

    auto* bild = new QPushButton(symbole::icon(Symbol::bilder, palette().color(QPalette::ButtonText)),
                                 sprache::tr("Aus Bild …"), this);
    bild->setObjectName(QStringLiteral("unterschrift_bild_laden"));
    // Switched off here and for the next two buttons, which leaves Speichern as the one that Enter
    // can press.
    bild->setAutoDefault(false);
    _leeren = new QPushButton(sprache::tr("Leeren"), this);
    _leeren->setObjectName(QStringLiteral("unterschrift_leeren"));
    _leeren->setAutoDefault(false);
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), this);
    abbrechen->setObjectName(QStringLiteral("unterschrift_abbrechen"));
    abbrechen->setAutoDefault(false);
    _speichern = new QPushButton(sprache::tr("Speichern"), this);
    _speichern->setObjectName(QStringLiteral("unterschrift_uebernehmen"));
    _speichern->setProperty("betonung", QStringLiteral("gefuellt"));
    auto* zeile = new QHBoxLayout;
    zeile->addWidget(bild);
    zeile->addStretch(1);
    zeile->addWidget(_leeren);
    zeile->addWidget(abbrechen);
    zeile->addWidget(_speichern);
    layout->addLayout(zeile);

    connect(bild, &QPushButton::clicked, this, [this] {
        // Leaves the pad for the image route: neuZeichnen() sees this text and goes on with
        // neuAusBild(). Strokes already drawn are dropped.
        _wahl = {.unterschrift = nullptr, .aktion = QStringLiteral("bild")};
        accept();
    });
    connect(_leeren, &QPushButton::clicked, this, [this] { _flaeche->leeren(); });
    connect(abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(_speichern, &QPushButton::clicked, this, [this] {
        // A single dot is no signature: the answer is then none.
        if (std::optional<Unterschrift> u = Unterschrift::ausStrichen(_flaeche->striche))
            _wahl = {.unterschrift = std::make_shared<const Unterschrift>(std::move(*u)), .aktion = {}};
        accept();
    });
    _aktualisieren();
}

const QList<QList<QPointF>>& UnterschriftZeichnen::striche() const { return _flaeche->striche; }

// Both buttons need at least one stroke. The pad does not repaint by itself, so the update() here
// is what makes new points visible.
void UnterschriftZeichnen::_aktualisieren() {
    const bool etwas = !_flaeche->striche.isEmpty();
    _leeren->setEnabled(etwas);
    _speichern->setEnabled(etwas);
    _flaeche->update();
}

// ---- The choice flow -----------------------------------------------------------

namespace unterschrift_dialog {

// A variable and not a plain function, so another source of images can be put in its place;
// neuAusBild() calls whatever it holds at that moment.
std::function<QFuture<std::optional<QByteArray>>()> unterschriftBildWaehlen = [] {
    return datei_dialoge::bildDateiWaehlen();
};

namespace {

using Liste = std::shared_ptr<QList<Unterschrift>>;

// Picks an image file, extracts the signature and adds it to the list. The parameters are taken by
// value because the coroutine outlives the call that starts it, and references could dangle after
// the first wait.
zukunft::Ablauf<std::optional<Unterschrift>> neuAusBild(QPointer<QWidget> kontext, UnterschriftenSpeicher speicher,
                                                        Liste liste) {
    std::optional<QByteArray> datei;
    QFuture<std::optional<QByteArray>> gewaehlt = unterschriftBildWaehlen();
    try {
        // An error held by the future is thrown again at this point, so the try has to enclose the
        // wait.
        datei = co_await zukunft::warten(gewaehlt);
    } catch (const Fehler& f) {
        meldungsleiste::zeigen(kontext, sprache::tr("Bildauswahl nicht möglich: {0}", {f.text()}));
        co_return std::nullopt;
    }
    if (!datei)
        co_return std::nullopt;
    QFuture<std::optional<Unterschrift>> freigestellt = Unterschrift::ausBild(*datei);
    const std::optional<Unterschrift> neu = co_await zukunft::warten(freigestellt);
    // Unlike a cancelled file choice, which ends quietly above, a picture without a signature is
    // told to the user.
    if (!neu) {
        meldungsleiste::zeigen(kontext, sprache::tr("Auf dem Bild wurde keine Unterschrift gefunden"));
        co_return std::nullopt;
    }
    // Appended before saving because the store writes the whole list. The result of the save is
    // not used: the new signature is returned even if it could not be stored.
    liste->append(*neu);
    speichernOderMelden(kontext, speicher, *liste);
    co_return neu;
}

// Opens the pad and either stores what was drawn or changes over to the image route, whose result
// it passes on unchanged.
zukunft::Ablauf<std::optional<Unterschrift>> neuZeichnen(QPointer<QWidget> kontext, UnterschriftenSpeicher speicher,
                                                         Liste liste) {
    if (!kontext)
        co_return std::nullopt;
    QFuture<UnterschriftWahl> gezeichnet = oeffnen(new UnterschriftZeichnen(kontext->window()));
    const UnterschriftWahl wahl = co_await zukunft::warten(gezeichnet);
    // Tested again because the widget may have been destroyed while the pad was open.
    if (wahl.aktion == QStringLiteral("bild") && kontext) {
        QFuture<std::optional<Unterschrift>> ausBild = neuAusBild(kontext, speicher, liste);
        const std::optional<Unterschrift> neu = co_await zukunft::warten(ausBild);
        co_return neu;
    }
    // Covers a cancelled pad, one destroyed with its window, strokes that make no signature, and
    // the image route once the context is gone.
    if (!wahl.unterschrift)
        co_return std::nullopt;
    liste->append(*wahl.unterschrift);
    speichernOderMelden(kontext, speicher, *liste);
    co_return *wahl.unterschrift;
}

zukunft::Ablauf<std::optional<Unterschrift>> waehlen(QPointer<QWidget> kontext, UnterschriftenSpeicher speicher) {
    // Shared so that it stays alive across the waits. The sheet takes deleted entries out of this
    // same list, and the later steps append to it and save it.
    const Liste liste = std::make_shared<QList<Unterschrift>>(speicher.laden());
    if (!kontext)
        co_return std::nullopt;
    // With nothing stored there is nothing to choose from, so the pad opens directly.
    if (liste->isEmpty()) {
        QFuture<std::optional<Unterschrift>> neu = neuZeichnen(kontext, speicher, liste);
        const std::optional<Unterschrift> u = co_await zukunft::warten(neu);
        co_return u;
    }
    QFuture<UnterschriftWahl> gewaehlt = oeffnen(new UnterschriftenListe(speicher, *liste, kontext->window()));
    const UnterschriftWahl wahl = co_await zukunft::warten(gewaehlt);
    if (!kontext)
        co_return std::nullopt;
    // A stored signature is already in the file and needs no further saving.
    if (wahl.unterschrift)
        co_return *wahl.unterschrift;
    // The sheet was closed without a choice, so the answer is empty.
    if (wahl.aktion != QStringLiteral("neu") && wahl.aktion != QStringLiteral("bild"))
        co_return std::nullopt;
    QFuture<std::optional<Unterschrift>> f = wahl.aktion == QStringLiteral("neu")
                                                 ? neuZeichnen(kontext, speicher, liste).future()
                                                 : neuAusBild(kontext, speicher, liste).future();
    const std::optional<Unterschrift> neu = co_await zukunft::warten(f);
    co_return neu;
}

}  // namespace

// The raw pointer goes into a QPointer at once, which turns null when the widget is destroyed and
// lets the coroutines notice it.
QFuture<std::optional<Unterschrift>> unterschriftWaehlen(QWidget* kontext, UnterschriftenSpeicher speicher) {
    return waehlen(QPointer<QWidget>(kontext), std::move(speicher));
}

}  // namespace unterschrift_dialog

}  // namespace velmor
