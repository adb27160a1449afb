/*
 * Paints pages from a small image cache that painting itself fills: paintEvent asks _bild for a
 * page, a miss starts a render in the background, and its end stores the image and repaints. Page
 * keys, taps and swipes all lead to _gehe, which moves _seite, starts the transition and drops
 * pages no longer near. _bilder and _angefragt belong to the current widget size and are emptied
 * when it changes. Until the load begun in the constructor delivers _dokument, only a placeholder
 * is painted and _gehe turns no page.
 */
#include "widgets/praesentation.h"

#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"
#include "plattform/zukunft.h"
#include "widgets/symbole.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPromise>
#include <QScreen>
#include <QGuiApplication>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace praesentation {

int dauerMs(const std::optional<Seitenuebergang>& uebergang) {
    if (!uebergang || !std::isfinite(uebergang->dauer))
        return 0;
    return int(std::clamp(std::round(uebergang->dauer * 1000), 0.0, 5000.0));
}

// The comparison is exact, so an unknown style ends in the fade of paintEvent.
bool schiebt(const QString& stil) {
    return stil == u"Push" || stil == u"Wipe" || stil == u"Split" || stil == u"Box";
}

}  // namespace praesentation

namespace {
constexpr int overlayMs = 2000;
constexpr double hoechsteDpi = 200;
}  // namespace

QFuture<void> PraesentationSeite::zeigen(QWidget* kontext, const QByteArray& pdf, int startSeite) {
    auto* seite = new PraesentationSeite(pdf, startSeite, kontext ? kontext->window() : nullptr);
    // Shared because a QPromise cannot be copied and has to outlive this function. It finishes on
    // destroyed, so the future also completes when the parent window takes the presentation down
    // with it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QObject::connect(seite, &QObject::destroyed, [promise] { promise->finish(); });
    // The whole screen of the window it starts from, also where no window
    // manager carries out the full-screen request.
    if (QScreen* bildschirm = kontext && kontext->window()->screen() ? kontext->window()->screen() : QGuiApplication::primaryScreen())
        seite->setGeometry(bildschirm->geometry());
    seite->showFullScreen();
    seite->activateWindow();
    seite->setFocus();
    return promise->future();
}

PraesentationSeite::PraesentationSeite(const QByteArray& pdf, int startSeite, QWidget* eltern)
    : QWidget(eltern, Qt::Window), _pdf(pdf), _seite(startSeite) {
    setObjectName(QStringLiteral("praesentation"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setWindowTitle(sprache::tr("Präsentation (Vollbild)"));

    _zaehler = new QLabel(this);
    _zaehler->setObjectName(QStringLiteral("praesentation_seite"));
    _zaehler->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0,0,0,128); border-radius: 8px;"
                                           " padding: 6px 12px; font-size: 16px; }"));
    _ende = new QToolButton(this);
    _ende->setObjectName(QStringLiteral("praesentation_ende"));
    _ende->setToolTip(sprache::tr("Präsentation beenden (Esc)"));
    _ende->setIcon(symbole::icon(Symbol::schliessen, Qt::white));
    _ende->setIconSize(QSize(28, 28));
    _ende->setAutoRaise(true);
    // Keeps the keyboard focus off the button, where Space would press it instead of turning the
    // page.
    _ende->setFocusPolicy(Qt::NoFocus);
    connect(_ende, &QToolButton::clicked, this, &QWidget::close);
    // An effect can serve only one widget, so there are two, driven by the same animation.
    _zaehlerDeckung = new QGraphicsOpacityEffect(_zaehler);
    _endeDeckung = new QGraphicsOpacityEffect(_ende);
    _zaehler->setGraphicsEffect(_zaehlerDeckung);
    _ende->setGraphicsEffect(_endeDeckung);
    _overlayAnimation = new QVariantAnimation(this);
    _overlayAnimation->setDuration(300);
    connect(_overlayAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _zaehlerDeckung->setOpacity(v.toDouble());
        _endeDeckung->setOpacity(v.toDouble());
    });
    _zaehlerSetzen();

    _ausblenden.setSingleShot(true);
    _ausblenden.setInterval(overlayMs);
    connect(&_ausblenden, &QTimer::timeout, this, [this] { _overlayZeigen(false); });

    // The load can outlast the widget, so the callback asks this guard before touching a member. A
    // document that arrives too late is closed there, as the destructor has already run.
    QPointer<PraesentationSeite> selbst(this);
    zukunft::wennFertig(nullptr, AnsichtDokument::oeffnen(pdf, AnsichtDokument::temporaererName(QStringLiteral("praesentation"))),
                        [this, selbst](QFuture<std::shared_ptr<AnsichtDokument>> f) {
                            std::shared_ptr<AnsichtDokument> d;
                            // A load that ends without a result or with an exception leaves d
                            // null; geladen is emitted all the same.
                            try {
                                if (f.resultCount() > 0)
                                    d = f.result();
                            } catch (...) {
                            }
                            if (!selbst) {
                                if (d)
                                    d->schliessen();
                                return;
                            }
                            _dokument = d;
                            // The start page can be checked only now: 12 in a document of 5 pages
                            // becomes 5. The inner max keeps the range valid for a document
                            // without pages.
                            if (_dokument)
                                _seite = std::clamp(_seite, 1, std::max(1, anzahl()));
                            _zaehlerSetzen();
                            _kurzZeigen();
                            update();
                            emit geladen();
                        });
}

PraesentationSeite::~PraesentationSeite() {
    _ausblenden.stop();
    if (_dokument)
        _dokument->schliessen();
}

QList<int> PraesentationSeite::gehalteneSeiten() const {
    QList<int> seiten = _bilder.keys();
    std::sort(seiten.begin(), seiten.end());
    return seiten;
}

// The radius only decides what is kept. Pages are rendered when they are painted, so a larger one
// loads nothing ahead.
void PraesentationSeite::_umkreisSetzen(int umkreis) {
    _umkreis = std::max(0, umkreis);
    _aufraeumen();
}

// After a jump from page 3 to 40 with radius 1, pages 39 to 41 stay, and page 3 as long as the
// change still draws it.
bool PraesentationSeite::_behalten(int seite) const {
    return std::abs(seite - _seite) <= _umkreis || (_wechsel && seite == _vorige);
}

// Lets go of the images (and the requests still out) of pages that are no
// longer near: they are made again when the pages come back.
void PraesentationSeite::_aufraeumen() {
    _bilder.removeIf([this](const auto& eintrag) { return !_behalten(eintrag.key()); });
    // This does not stop the render; the missing entry makes the callback in _bild throw its
    // result away.
    _angefragt.removeIf([this](int seite) { return !_behalten(seite); });
}

int PraesentationSeite::anzahl() const { return _dokument ? _dokument->seitenAnzahl() : 0; }

const std::optional<Seitenuebergang>& PraesentationSeite::uebergang() {
    // The flag, not the optional, marks the reading as done, so a document without a transition is
    // not read again at every page change.
    if (!_uebergangGelesen) {
        _uebergangGelesen = true;
        _uebergang = dokument_werkzeuge::seitenuebergangLesen(_pdf);
    }
    return _uebergang;
}

void PraesentationSeite::_zaehlerSetzen() {
    _zaehler->setVisible(anzahl() > 0);
    _zaehler->setText(sprache::tr("{0} / {1}", {_seite, anzahl()}));
    _zaehler->adjustSize();
    // Needs the size from adjustSize, since the label is placed from the lower right corner.
    _zaehler->move(width() - _zaehler->width() - 16, height() - _zaehler->height() - 16);
    _ende->adjustSize();
    _ende->move(8, 8);
}

void PraesentationSeite::_overlayZeigen(bool an) {
    if (an == _overlaySichtbar && _overlayAnimation->state() != QAbstractAnimation::Running)
        return;
    _overlaySichtbar = an;
    _overlayAnimation->stop();
    // Starting from the present opacity lets a fade turn round midway without a jump.
    _overlayAnimation->setStartValue(_zaehlerDeckung->opacity());
    _overlayAnimation->setEndValue(an ? 1.0 : 0.0);
    _overlayAnimation->start();
}

void PraesentationSeite::_kurzZeigen() {
    _overlayZeigen(true);
    // Starting a running timer begins its interval anew, so each page action keeps the overlay for
    // the full time.
    _ausblenden.start();
}

void PraesentationSeite::_gehe(int delta) {
    _richtung = delta < 0 ? -1 : 1;
    if (anzahl() == 0)
        return;
    const int neu = std::clamp(_seite + delta, 1, anzahl());
    if (neu != _seite) {
        _vorige = _seite;
        _seite = neu;
        _zaehlerSetzen();
        // Turning again during a change cuts it short; the page just left becomes the one that
        // leaves.
        if (_wechsel) {
            _wechsel->stop();
            _wechsel->deleteLater();
            _wechsel = nullptr;
        }
        const int dauer = praesentation::dauerMs(uebergang());
        if (dauer > 0) {
            _wechsel = new QVariantAnimation(this);
            _wechsel->setStartValue(0.0);
            _wechsel->setEndValue(1.0);
            _wechsel->setDuration(dauer);
            connect(_wechsel, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
            // Lets the handler recognise its own animation, so one already replaced cannot clear
            // its successor.
            QVariantAnimation* diese = _wechsel;
            connect(_wechsel, &QVariantAnimation::finished, this, [this, diese] {
                if (_wechsel == diese) {
                    // Cleared before _aufraeumen, because _behalten holds the leaving page while
                    // _wechsel is set.
                    _wechsel = nullptr;
                    diese->deleteLater();
                    _aufraeumen();
                    update();
                }
            });
            _wechsel->start();
        }
        _aufraeumen();
        update();
    }
    _kurzZeigen();
}

void PraesentationSeite::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _gehe(1);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Backspace:
        _gehe(-1);
        return;
    case Qt::Key_Home:
        // Deliberately overshoots and is clamped in _gehe: from page 3 of 10, 3 - 10 = -7 becomes
        // page 1.
        _gehe(-anzahl());
        return;
    case Qt::Key_End:
        _gehe(anzahl());
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void PraesentationSeite::mousePressEvent(QMouseEvent* e) {
    _druckPunkt = e->position().toPoint();
    _druckZeit.start();
}

void PraesentationSeite::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint weg = e->position().toPoint() - _druckPunkt;
    // At least 1 ms, so the division below is defined even without a preceding press.
    const double sekunden = std::max<qint64>(1, _druckZeit.isValid() ? _druckZeit.elapsed() : 1) / 1000.0;
    // In pixels per second: 60 pixels in 0.2 s make 300, a swipe; in 0.5 s they make 120, a tap.
    const double tempo = weg.x() / sekunden;
    // A horizontal swipe goes the way the page is pushed; anything shorter
    // is a tap on one side of the screen.
    if (std::abs(weg.x()) > 20 && std::abs(weg.x()) > std::abs(weg.y()) && std::abs(tempo) > 200)
        _gehe(tempo > 0 ? -1 : 1);
    else
        _gehe(e->position().x() > width() / 3.0 ? 1 : -1);
}

void PraesentationSeite::resizeEvent(QResizeEvent*) {
    _bilder.clear();
    // Lets pages be requested at the new size while old renders are still out; those are refused
    // by the size check in _bild.
    _angefragt.clear();
    _zaehlerSetzen();
}

QRect PraesentationSeite::_seitenRechteck(int seite) const {
    const std::optional<AnsichtSeite> s = _dokument ? _dokument->seite(seite) : std::nullopt;
    if (!s || s->breite <= 0 || s->hoehe <= 0)
        return {};
    // The smaller factor fits the whole page: 595 x 842 points on 1920 x 1080 give 1.28 and a page
    // of 763 x 1080 pixels.
    const double faktor = std::min(width() / s->breite, height() / s->hoehe);
    const QSize groesse(std::max(1, int(std::lround(s->breite * faktor))), std::max(1, int(std::lround(s->hoehe * faktor))));
    return QRect(QPoint((width() - groesse.width()) / 2, (height() - groesse.height()) / 2), groesse);
}

// The pointer leads into _bilder and is valid only until that hash changes, so it must be used at
// once. Null means the image is not there yet.
const QImage* PraesentationSeite::_bild(int seite) {
    const auto gefunden = _bilder.constFind(seite);
    if (gefunden != _bilder.constEnd())
        return &*gefunden;
    const QRect ziel = _seitenRechteck(seite);
    if (ziel.isEmpty() || _angefragt.contains(seite))
        return nullptr;
    // Set before the render starts, so the repaints of a running animation do not request the page
    // again.
    _angefragt.insert(seite);
    const AnsichtSeite s = *_dokument->seite(seite);
    // A page 612 points wide gets at most 1700 pixels at 200 dpi. On 1700 logical pixels with a
    // ratio of 2 that makes grenze 0.5, and painting scales the image up.
    const double dpr = devicePixelRatioF();
    // Never finer than the page needs at its highest resolution.
    const double grenze = std::min(1.0, s.breite / 72.0 * hoechsteDpi / (ziel.width() * dpr));
    SeitenRenderAnfrage anfrage;
    anfrage.seite = seite;
    anfrage.breite = std::max(1, int(std::lround(ziel.width() * dpr * grenze)));
    anfrage.hoehe = std::max(1, int(std::lround(ziel.height() * dpr * grenze)));
    QPointer<PraesentationSeite> selbst(this);
    const QSize groesse = size();
    zukunft::wennFertig(this, _dokument->seiteRendern(anfrage), [this, selbst, seite, groesse](QFuture<QImage> f) {
        // A page left behind meanwhile is not kept; its request is over.
        if (!selbst || groesse != size() || !_angefragt.contains(seite) || !_behalten(seite))
            return;
        QImage bild;
        try {
            if (f.resultCount() > 0)
                bild = f.result();
        } catch (...) {
        }
        // A failed render is stored as a null image: the page stays white and is not requested at
        // every repaint.
        _bilder.insert(seite, bild);
        update();
    });
    return nullptr;
}

void PraesentationSeite::paintEvent(QPaintEvent*) {
    QPainter maler(this);
    maler.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto seiteMalen = [&](int seite, QPointF versatz, double deckung) {
        const QRect ziel = _seitenRechteck(seite);
        if (ziel.isEmpty())
            return;
        maler.setOpacity(deckung);
        const QRectF r = QRectF(ziel).translated(versatz);
        maler.fillRect(r, Qt::white);
        if (const QImage* b = _bild(seite); b && !b->isNull())
            maler.drawImage(r, *b);
    };
    if (!_dokument) {
        maler.setPen(Qt::white);
        maler.drawText(rect(), Qt::AlignCenter, QStringLiteral("…"));
        return;
    }
    if (_wechsel && _vorige > 0) {
        const double p = _wechsel->currentValue().toDouble();
        // The optional can be dereferenced here, as _wechsel exists only for a duration above 0,
        // which needs a transition.
        if (praesentation::schiebt(uebergang()->stil)) {
            // Both pages move edge to edge: going forward at width 1000 and p 0.25, the old one
            // stands at -250 and the new one at 750.
            seiteMalen(_vorige, QPointF(-_richtung * width() * p, 0), 1);
            seiteMalen(_seite, QPointF(_richtung * width() * (1 - p), 0), 1);
        } else {
            seiteMalen(_vorige, {}, 1 - p);
            seiteMalen(_seite, {}, p);
        }
        return;
    }
    seiteMalen(_seite, {}, 1);
}

}  // namespace velmor
