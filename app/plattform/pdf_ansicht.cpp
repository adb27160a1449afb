/*
 * Holds the document, layout, scale and offset behind the viewer widget and turns each navigation,
 * zoom or resize into a new view state. A document arrives through oeffnen or zeigen, is laid out
 * by _layoutNeu and becomes ready in _pruefeBereit once the widget has a size; navigation asked
 * for earlier waits in _wartend. Methods that move the view change _skala and _versatz, let
 * _begrenzen correct the offset and then call _ansichtGeaendert, which plans renders, rebuilds
 * overlays and notifies the controller. Listeners run synchronously in between and may replace the
 * document.
 */
#include "plattform/pdf_ansicht.h"

#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "plattform/seiten_bildspeicher.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QPromise>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// Each change of scale restarts this wait, so the re-render comes 150 ms after the last change,
// not after the first.
constexpr int zoomRuheMs = 150;
// Texts and links are read for the pages the view stays on, not for every
// page paged past: while paging, the engine renders.
constexpr int textRuheMs = 100;

// What the page images may take: the setting, but no more than four
// screenfuls of all screens together (and at least 32 MiB). The viewer
// renders the pages in view and one view above and below, three
// screenfuls; beyond one more a cache only keeps pages long scrolled past,
// and while the user pages through a long document those held the memory
// of a dozen pages at reading zoom.
qint64 bildGrenze(qint64 einstellung) {
    // Bytes of one screenful on every screen, in device pixels at 4 bytes each. One 1920x1080
    // screen at ratio 2 gives 3840 * 2160 * 4 = 33,177,600 bytes, so the limit is about 127 MiB;
    // at ratio 1 four screenfuls come to just under 32 MiB and the floor applies.
    qint64 bildschirme = 0;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QSizeF g = QSizeF(s->geometry().size()) * s->devicePixelRatio();
        bildschirme += qint64(g.width()) * qint64(g.height()) * 4;
    }
    // The setting is the outer minimum, so a setting below 32 MiB still wins over the floor.
    // Without screens the sum is 0 and the floor alone is compared with the setting.
    return std::min(einstellung, std::max<qint64>(qint64(32) << 20, 4 * bildschirme));
}

}  // namespace

// The cache limit is read from _einstellungen in the initialiser list. That works because
// _einstellungen is declared before _bilder in the class; swapping the two members would read
// settings not yet constructed.
PdfAnsicht::PdfAnsicht(PdfAnsichtSteuerung* steuerung, QWidget* eltern)
    : QWidget(eltern), _bilder(std::make_unique<SeitenBildSpeicher>(bildGrenze(_einstellungen.bildSpeicher))) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before a paint, so paintEvent has to cover every pixel it
    // is asked for, or old content stays visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    // A controller made here is a child of the viewer and is deleted with it. One passed in
    // belongs to the caller and may outlive the viewer, which is why the destructor detaches only
    // from that kind.
    if (!steuerung) {
        steuerung = new PdfAnsichtSteuerung(this);
        _eigeneSteuerung = true;
    }
    _steuerung = steuerung;
    _steuerung->_anbinden(this);

    _fehlerAnzeige = new QLabel(this);
    _fehlerAnzeige->setObjectName(QStringLiteral("ansicht_fehler"));
    _fehlerAnzeige->setAlignment(Qt::AlignCenter);
    _fehlerAnzeige->setWordWrap(true);
    // Clicks and wheel turns over the message go through the label to the viewer beneath it.
    _fehlerAnzeige->setAttribute(Qt::WA_TransparentForMouseEvents);
    _fehlerAnzeige->hide();

    _zoomRuhe.setSingleShot(true);
    _zoomRuhe.setInterval(zoomRuheMs);
    connect(&_zoomRuhe, &QTimer::timeout, this, [this] {
        _zoomLaeuft = false;
        _rendernPlanen();
    });
    _textRuhe.setSingleShot(true);
    _textRuhe.setInterval(textRuheMs);
    // The document may have been replaced while the timer ran, so readiness is checked again, and
    // the visible pages are determined now rather than when the timer started.
    connect(&_textRuhe, &QTimer::timeout, this, [this] {
        if (istBereit())
            _texteUndLinksLaden(_seitenIn(sichtbaresRechteck()));
    });
}

PdfAnsicht::~PdfAnsicht() {
    // The predicate accepts every page and both kinds of render, whole page and part of a page.
    _auftraegeAbbrechen([](int, bool) { return true; });
    // Others may hold the document too, so it can outlive the viewer. QObject would cut the
    // connections by itself only after the members its lambdas use have been destroyed.
    if (_dokument)
        disconnect(_dokument.get(), nullptr, this, nullptr);
    if (_steuerung && !_eigeneSteuerung)
        _steuerung->_loesen(this);
}

void PdfAnsicht::setzeEinstellungen(PdfAnsichtEinstellungen einstellungen) {
    // What changes the pixels of the page images makes them stale.
    const bool bilderAlt = einstellungen.anmerkungenZeichnen != _einstellungen.anmerkungenZeichnen ||
                           einstellungen.farbFilter != _einstellungen.farbFilter;
    // Two std::function values cannot be compared, so a custom layout in the old or the new
    // settings always counts as changed. With the built-in column only the margin matters.
    const bool layoutAlt = static_cast<bool>(einstellungen.layout) || static_cast<bool>(_einstellungen.layout) ||
                           einstellungen.seitenRand != _einstellungen.seitenRand;
    const bool auswahlAus = !einstellungen.textAuswahl && _einstellungen.textAuswahl;
    _einstellungen = std::move(einstellungen);
    _schattenVorlage = QImage();
    _bilder->setzeGrenze(bildGrenze(_einstellungen.bildSpeicher));
    if (bilderAlt)
        ++_bildStand;
    // This comes after the new settings are stored, so whatever reacts to the cleared selection
    // already sees selection switched off.
    if (auswahlAus)
        auswahlAufheben();
    if (!_einstellungen.linkAntippen)
        _schwebeLink.reset();
    if (layoutAlt && _dokument)
        _layoutNeu();
    _ansichtGeaendert(false);
}

void PdfAnsicht::oeffnen(QByteArray daten, const QString& quellName, KennwortGeber kennwoerter) {
    // Only the name is compared, not the bytes: new data under the current name is ignored, and an
    // open that failed is not tried again under that name.
    if (quellName == _quellName && (_dokument || _fehler || _oeffnenNummer > 0))
        return;  // the same source: the same document
    _quellName = quellName;
    // Each open takes a number, and its callback compares it with the latest. If A is number 1 and
    // B number 2, A's result is dropped even when it arrives after B's.
    const quint64 nummer = ++_oeffnenNummer;
    // The old document is let go at once, so the viewer shows no pages of it while the new one
    // loads.
    _dokumentSetzen(nullptr);
    auto zukunft = AnsichtDokument::oeffnen(std::move(daten), quellName, std::move(kennwoerter));
    zukunft::wennFertig(this, zukunft, [this, nummer](QFuture<std::shared_ptr<AnsichtDokument>> f) {
        if (nummer != _oeffnenNummer)
            return;  // a newer source came meanwhile; this document closes with f
        try {
            if (f.resultCount() > 0) {
                _dokumentSetzen(f.result());
                return;
            }
            // Without a result, waitForFinished() rethrows the exception stored in the future, and
            // the handlers below show it. If it throws nothing, as after a cancelled open, the
            // general loading message is used.
            f.waitForFinished();
            _fehlerZeigen(EngineArbeiter::ladeMeldung(), sprache::tr(EngineArbeiter::ladeMeldung()));
        } catch (const Fehler& fehler) {
            _fehlerZeigen(fehler.meldung(), fehler.text());
        } catch (...) {
            const QString text = fehler::text(std::current_exception());
            _fehlerZeigen(text, text);
        }
    });
}

void PdfAnsicht::zeigen(std::shared_ptr<AnsichtDokument> dokument) {
    // Raising the number makes an open still under way drop its result, which would otherwise
    // replace the document shown here.
    ++_oeffnenNummer;
    _quellName = dokument ? dokument->quellName() : QString();
    _dokumentSetzen(std::move(dokument));
}

bool PdfAnsicht::istBereit() const { return _dokument && _bereitGemeldet; }

void PdfAnsicht::_fehlerZeigen(const QString& meldung, const QString& text) {
    // Set before the waiting promises fail, so a continuation that navigates again gets a failed
    // future from _wennBereit instead of being queued.
    _fehler = meldung;
    // Waiting navigations fail: there is nothing to move to.
    for (const auto& eintrag : std::exchange(_wartend, {})) {
        eintrag.first->setException(std::make_exception_ptr(ZustandsFehler(meldung)));
        eintrag.first->finish();
    }
    _fehlerAnzeige->setText(sprache::tr("PDF konnte nicht geöffnet werden: {0}", {text}));
    _fehlerAnzeige->setGeometry(rect().adjusted(16, 16, -16, -16));
    _fehlerAnzeige->show();
    update();
    emit oeffnenFehlgeschlagen(meldung);
    if (_steuerung)
        emit _steuerung->geaendert();
}

// Puts everything tied to the old document back to its start, then lays out the new one; null just
// empties the viewer. _wartend is left alone, so navigation asked for during loading runs on the
// document that follows.
void PdfAnsicht::_dokumentSetzen(std::shared_ptr<AnsichtDokument> dokument) {
    _auftraegeAbbrechen([](int, bool) { return true; });
    _bilder->leeren();
    if (_dokument)
        disconnect(_dokument.get(), nullptr, this, nullptr);
    _dokument = std::move(dokument);
    _fehler.reset();
    _fehlerAnzeige->hide();
    _anker.reset();
    _fokus.reset();
    _allesAusgewaehlt = false;
    _auswahlVergessen();
    _schwebeLink.reset();
    _zug = Zug::Keiner;
    _bereitGemeldet = false;
    _ansichtGesetzt = false;
    _ersteSichtGezeigt = false;
    _ersteSichtSeiten.clear();
    _geblaettert = false;
    _sichtBewegt = false;
    _zoomVomNutzer = false;
    _festeSeite.reset();
    // Remembered here but reported further down, so listeners told that there is no page already
    // find the new document in place.
    const bool hatteSeite = _aktuelleSeite.has_value();
    _aktuelleSeite.reset();
    _anordnung = {};
    _ebenenEntfernen();
    if (_dokument) {
        // The images of the named pages are dropped before the new layout, so none of them is
        // shown in a rectangle that no longer fits it.
        connect(_dokument.get(), &AnsichtDokument::seitenStatusGeaendert, this, [this](const QList<int>& seiten) {
            for (int s : seiten)
                _bilder->entfernen(s);
            _layoutNeu();
            _ansichtGeaendert(false);
        });
        connect(_dokument.get(), &AnsichtDokument::geaendert, this, [this] {
            // Sizes found while measuring in the background.
            const SeitenAnordnung vorher = _anordnung;
            // The layout is always computed again, but only a different size or different
            // rectangles lead to new renders and rebuilt overlays.
            _layoutNeu();
            if (vorher.groesse != _anordnung.groesse || vorher.rechtecke != _anordnung.rechtecke)
                _ansichtGeaendert(false);
        });
        _layoutNeu();
        // The user waits for this document's first view: thumbnails and
        // background reads queued meanwhile follow it. A viewer that is not
        // shown by the next turn of the event loop draws nothing soon, and
        // holds nothing back.
        _hintergrundHalt = EngineArbeiter::instanz().hintergrundZurueckhalten(std::chrono::milliseconds(1500));
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isVisible())
                    _hintergrundHalt.reset();
            },
            Qt::QueuedConnection);
    } else {
        _hintergrundHalt.reset();
    }
    if (hatteSeite) {
        emit seiteGewechselt(std::nullopt);
        if (_einstellungen.seiteGeaendert)
            _einstellungen.seiteGeaendert(std::nullopt);
    }
    // A view that already has its size becomes ready here; otherwise a later resize or show event
    // gets it there.
    _pruefeBereit();
    _ansichtGeaendert(false);
}

void PdfAnsicht::_layoutNeu() {
    if (!_dokument) {
        _anordnung = {};
        return;
    }
    const QList<AnsichtSeite>& seiten = _dokument->seiten();
    _anordnung = _einstellungen.layout ? _einstellungen.layout(seiten)
                                       : ansicht_geometrie::einspaltig(seiten, _einstellungen.seitenRand);
    // A layout that gives too few rectangles lays the rest out of sight.
    while (_anordnung.rechtecke.size() < seiten.size())
        _anordnung.rechtecke << QRectF();
    // Surplus rectangles are cut off as well. From here on there is exactly one per page, and
    // other methods rely on this when they use page number minus one as index into both lists.
    // Empty rectangles are skipped by _seitenIn.
    _anordnung.rechtecke.resize(seiten.size());
    _begrenzen();
}

void PdfAnsicht::resizeEvent(QResizeEvent* ereignis) {
    QWidget::resizeEvent(ereignis);
    _fehlerAnzeige->setGeometry(rect().adjusted(16, 16, -16, -16));
    if (_menue)
        _menue->setGeometry(rect());
    if (!_dokument)
        return;
    if (_bereitGemeldet && !_zoomVomNutzer) {
        // Still the first view: keep the pages fitting the width.
        const QPointF oben = lokalZuDokument(QPointF(width() / 2.0, 0));
        _skala = std::clamp(_passendeSkala(false), minSkala(), maxSkala());
        // Keeps the document line at the top edge in place. At scale 1 and offset -300 that line
        // is 300; if the new width gives scale 1.5, the offset becomes -450. The x of 0 is only a
        // start value that _begrenzen corrects.
        _versatz = QPointF(0, -oben.y() * _skala);
    }
    _begrenzen();
    _pruefeBereit();
    // Resizing a ready view counts as a change of scale even when the scale stayed the same, so
    // dragging a window edge keeps restarting the zoom timer. A first resize, with no old width,
    // does not.
    _ansichtGeaendert(ereignis->oldSize().width() > 0 && _bereitGemeldet);
}

void PdfAnsicht::showEvent(QShowEvent* ereignis) {
    QWidget::showEvent(ereignis);
    // Shown at the size it was made with, the view has its size now.
    if (_dokument && !_bereitGemeldet) {
        _pruefeBereit();
        _ansichtGeaendert(false);
    }
}

void PdfAnsicht::groesseVorwegnehmen(const QSize& groesse) {
    if (testAttribute(Qt::WA_Resized) || groesse.isEmpty())
        return;
    // resize() also sets WA_Resized. That meets the size condition in _pruefeBereit although the
    // view is still hidden, and makes a second call of this method return at once.
    resize(groesse);
    // The resize event waits for the view to be shown.
    _begrenzen();
    _pruefeBereit(true);
    _ansichtGeaendert(false);
}

void PdfAnsicht::_pruefeBereit(bool zuerstRendern) {
    // Not before the view has a size of its own (given, or shown with the
    // one it was made with): a new widget's default size would have the
    // first page rendered for nothing.
    if (!_dokument || _bereitGemeldet || width() <= 0 || height() <= 0 ||
        !(testAttribute(Qt::WA_Resized) || isVisible()))
        return;
    if (!_ansichtGesetzt) {
        _skala = std::clamp(_passendeSkala(false), minSkala(), maxSkala());
        _versatz = QPointF(0, 0);
        _ansichtGesetzt = true;
        _begrenzen();
    }
    // Set before anything is reported because istBereit() reads it: otherwise
    // _aktuelleSeiteBestimmen would find no page, and navigation from a listener would be queued
    // instead of run.
    _bereitGemeldet = true;
    // Every listener below may open another source, which replaces the
    // document: then this one is no longer ready to report.
    const std::shared_ptr<AnsichtDokument> dokument = _dokument;
    _aktuelleSeiteBestimmen();
    if (_dokument != dokument)
        return;
    if (zuerstRendern)
        _rendernPlanen();
    // The ready step may set the document's flags: they must reach the
    // first renders, which are otherwise planned afterwards.
    emit bereit();
    if (_dokument != dokument)
        return;
    if (_einstellungen.bereit)
        _einstellungen.bereit(dokument, *_steuerung);
    if (_dokument != dokument)
        return;
    // The list is emptied before the steps run, so a step that has to wait again goes into the
    // fresh list and not into the one being walked. Steps run in the order they were asked for,
    // and the last one decides the view.
    const auto wartend = std::exchange(_wartend, {});
    for (const auto& [promise, schritt] : wartend) {
        schritt();
        promise->finish();
    }
}

QFuture<void> PdfAnsicht::_wennBereit(std::function<void()> schritt) {
    // After a failed open nothing will be shown: the step fails at once
    // rather than wait for a document that never comes.
    if (_fehler)
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(ZustandsFehler(*_fehler)));
    // QPromise can only be moved, not copied; the shared pointer lets a copyable list entry hold
    // it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    _wartend.append({promise, std::move(schritt)});
    return promise->future();
}

double PdfAnsicht::_passendeSkala(bool ganzeSeite) const {
    if (!_dokument || width() <= 0 || height() <= 0)
        return 1;
    // The layout width already includes the margins. A layout 616 wide in a view of 924 gives 1.5.
    if (!ganzeSeite)
        return _anordnung.groesse.width() > 0 ? width() / _anordnung.groesse.width() : 1;
    // Takes the largest width and the largest height separately, perhaps from different pages, so
    // every page fits. Pages of 600x800 and 800x600 with margin 8 need 816x816; a view of 1632x816
    // then gives min(2, 1) = 1.
    double breit = 0, hoch = 0;
    for (const QRectF& r : _anordnung.rechtecke) {
        breit = std::max(breit, r.width());
        hoch = std::max(hoch, r.height());
    }
    const double rand = 2 * _einstellungen.seitenRand;
    if (breit <= 0 || hoch <= 0)
        return 1;
    return std::min(width() / (breit + rand), height() / (hoch + rand));
}

double PdfAnsicht::minSkala() const {
    if (!_dokument || width() <= 0 || height() <= 0)
        return 0.1;
    // Including maxSkala() keeps the lower bound from rising above the upper one, which std::clamp
    // does not allow. A tiny page in a large window could otherwise fit only beyond the maximum.
    return std::min({_passendeSkala(true), _passendeSkala(false), maxSkala()});
}

QList<double> PdfAnsicht::_zoomStufen() const {
    QList<double> stufen = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0,
                            _passendeSkala(true), _passendeSkala(false)};
    // The small tolerance keeps a step equal to a bound from being lost to rounding.
    const double unten = minSkala(), oben = maxSkala();
    QList<double> ergebnis;
    for (double s : stufen)
        if (s >= unten - 1e-9 && s <= oben + 1e-9)
            ergebnis << s;
    // Adding both bounds lets stepping reach the ends of the range even when no fixed step lies
    // there.
    ergebnis << unten << oben;
    std::sort(ergebnis.begin(), ergebnis.end());
    // Steps closer than 2 % are one step.
    QList<double> eindeutig;
    // Of two close steps the smaller stays: after 1.5 a step of 1.52 is dropped, since it does not
    // exceed 1.53.
    for (double s : ergebnis)
        if (eindeutig.isEmpty() || s > eindeutig.last() * 1.02)
            eindeutig << s;
    return eindeutig;
}

void PdfAnsicht::zoomStufe(int richtung) {
    if (!istBereit() || richtung == 0)
        return;
    const QList<double> stufen = _zoomStufen();
    // If no step is left in the direction, the target stays the current scale. The 1 % tolerance
    // below skips a step the view practically stands on: from 1.1, and without a fitting scale in
    // between, up leads to 1.25 and down to 1.0.
    double ziel = _skala;
    if (richtung > 0) {
        for (double s : stufen)
            if (s > _skala * 1.01) {
                ziel = s;
                break;
            }
    } else {
        for (auto it = stufen.rbegin(); it != stufen.rend(); ++it)
            if (*it < _skala / 1.01) {
                ziel = *it;
                break;
            }
    }
    setzeZoom(ziel, lokalZuDokument(QPointF(width() / 2.0, height() / 2.0)));
}

void PdfAnsicht::setzeZoom(double zoom, const QPointF& um) {
    if (!_dokument || !std::isfinite(zoom) || zoom <= 0)
        return;
    const double neu = std::clamp(zoom, minSkala(), maxSkala());
    // Must be computed before _skala changes. The point `um` is to stay where it is on screen:
    // (100, 200) at scale 1 and offset 0 lies at (100, 200), and at scale 2 the offset (-100,
    // -200) puts it there again. _begrenzen may still shift it at the document's edges.
    const QPointF lokal = dokumentZuLokal(um);
    const bool anders = neu != _skala;
    _skala = neu;
    _versatz = lokal - um * _skala;
    // From now on a resize no longer fits the pages to the width.
    _zoomVomNutzer = true;
    _festeSeite.reset();
    _begrenzen();
    _ansichtGeaendert(anders);
}

QRectF PdfAnsicht::sichtbaresRechteck() const {
    return QRectF(lokalZuDokument(QPointF(0, 0)), QSizeF(width() / _skala, height() / _skala));
}

QMatrix4x4 PdfAnsicht::ansichtsMatrix() const {
    QMatrix4x4 m;
    // Translating first and scaling second gives local = document * scale + offset, the same
    // mapping as dokumentZuLokal.
    m.translate(float(_versatz.x()), float(_versatz.y()));
    m.scale(float(_skala), float(_skala), 1.0f);
    return m;
}

void PdfAnsicht::setzeAnsichtsMatrix(const QMatrix4x4& matrix) {
    if (!_dokument)
        return;
    // The scale is the longer of the matrix's two axis lengths, so a rotation or unequal scaling
    // in it is not kept. A matrix without a finite positive scale is ignored.
    const double sx = std::hypot(matrix(0, 0), matrix(1, 0));
    const double sy = std::hypot(matrix(0, 1), matrix(1, 1));
    double s = std::max(sx, sy);
    if (!std::isfinite(s) || s <= 0)
        return;
    s = std::clamp(s, minSkala(), maxSkala());
    const bool anders = s != _skala;
    _skala = s;
    _versatz = QPointF(matrix(0, 3), matrix(1, 3));
    // Moving alone does not count as zooming, so a view that was only shifted keeps fitting the
    // width on resize.
    if (anders)
        _zoomVomNutzer = true;
    _festeSeite.reset();
    _begrenzen();
    _ansichtGeaendert(anders);
}

void PdfAnsicht::_begrenzen() {
    const double docB = _anordnung.groesse.width() * _skala;
    const double docH = _anordnung.groesse.height() * _skala;
    // A document smaller than the view is centred; a larger one never
    // leaves empty space at an edge.
    double x = _versatz.x(), y = _versatz.y();
    // In a view 500 wide, a document of 300 pixels gets x = 100, while one of 800 may lie between
    // -300 and 0. Testing the size first also keeps the bounds of std::clamp in order.
    if (docB <= width())
        x = (width() - docB) / 2;
    else
        x = std::clamp(x, width() - docB, 0.0);
    if (docH <= height())
        y = (height() - docH) / 2;
    else
        y = std::clamp(y, height() - docH, 0.0);
    _versatz = QPointF(x, y);
}

// Returns a 1-based page number, or 0 for a point in a gap or outside the pages. If rectangles of
// a custom layout overlap, the lower page number wins.
int PdfAnsicht::_seiteBei(const QPointF& dokument) const {
    for (int i = 0; i < _anordnung.rechtecke.size(); ++i)
        if (_anordnung.rechtecke[i].contains(dokument))
            return i + 1;
    return 0;
}

QList<int> PdfAnsicht::_seitenIn(const QRectF& dokument) const {
    QList<int> seiten;
    for (int i = 0; i < _anordnung.rechtecke.size(); ++i) {
        const QRectF& r = _anordnung.rechtecke[i];
        if (!r.isEmpty() && r.intersects(dokument))
            seiten << i + 1;
    }
    return seiten;
}

QRectF PdfAnsicht::seitenRechteckLokal(int nummer) const {
    if (nummer < 1 || nummer > _anordnung.rechtecke.size())
        return {};
    const QRectF& r = _anordnung.rechtecke[nummer - 1];
    return QRectF(dokumentZuLokal(r.topLeft()), r.size() * _skala);
}

std::optional<std::pair<int, PdfPunkt>> PdfAnsicht::dokumentZuSeite(const QPointF& dokument) const {
    const int seite = _seiteBei(dokument);
    if (!seite || !_dokument)
        return std::nullopt;
    return std::make_pair(seite, ansicht_geometrie::rechteckZuSeitenPunkt(_dokument->seiten()[seite - 1], dokument,
                                                                          _anordnung.rechtecke[seite - 1]));
}

std::optional<QPointF> PdfAnsicht::seiteZuDokument(int nummer, const PdfPunkt& punkt) const {
    if (!_dokument || nummer < 1 || nummer > _anordnung.rechtecke.size())
        return std::nullopt;
    return ansicht_geometrie::seitenPunktInRechteck(_dokument->seiten()[nummer - 1], punkt,
                                                    _anordnung.rechtecke[nummer - 1]);
}

void PdfAnsicht::_aktuelleSeiteBestimmen(std::optional<int> gesetzt) {
    std::optional<int> neu;
    if (istBereit()) {
        // A page set by navigation stays the current one until the scale or the view matrix is
        // set, even if another page covers more of the view.
        if (gesetzt)
            _festeSeite = gesetzt;
        if (_festeSeite) {
            neu = _festeSeite;
        } else {
            // The page that takes the most of the view.
            const QRectF sicht = sichtbaresRechteck();
            double groesste = -1;
            for (int seite : _seitenIn(sicht)) {
                const QRectF teil = _anordnung.rechtecke[seite - 1].intersected(sicht);
                const double flaeche = teil.width() * teil.height();
                // Only a strictly larger area replaces the candidate, so of two equally visible
                // pages the one with the lower number is current.
                if (flaeche > groesste) {
                    groesste = flaeche;
                    neu = seite;
                }
            }
            // A view that touches no page, for example inside a wide gap, reports page 1 rather
            // than none.
            if (!neu && _dokument->seitenAnzahl() > 0)
                neu = 1;
        }
    }
    if (neu == _aktuelleSeite)
        return;
    // Stored before it is reported, so a listener that asks for seitenNummer() gets the new page,
    // and a nested call with the same result reports nothing twice.
    _aktuelleSeite = neu;
    emit seiteGewechselt(neu);
    if (_einstellungen.seiteGeaendert)
        _einstellungen.seiteGeaendert(neu);
}

// Common last step after a change to the view or its settings. Callers finish _skala, _versatz and
// _begrenzen first, since the current page and the renders are worked out from them.
void PdfAnsicht::_ansichtGeaendert(bool skalaGeaendert) {
    if (skalaGeaendert) {
        _zoomLaeuft = true;
        _zoomRuhe.start();
    }
    if (istBereit()) {
        _aktuelleSeiteBestimmen();
        _rendernPlanen();
        // Restarting the timer at each change postpones reading texts and links until the view has
        // rested.
        _textRuhe.start();
    }
    _ebenenAufbauen();
    update();
    if (_steuerung)
        emit _steuerung->geaendert();
}

// ---- navigation ------------------------------------------------------------------

QFuture<void> PdfAnsicht::zuSeite(int nummer, SeitenAnker anker) {
    if (!istBereit())
        return _wennBereit([this, nummer, anker] { zuSeite(nummer, anker); });
    const int anzahl = _dokument->seitenAnzahl();
    if (anzahl == 0)
        return zukunft::fertig();
    // Out-of-range numbers go to the nearest page: in a document of 10 pages, 99 leads to 10 and 0
    // to 1. zuRechteck and zuZiel ignore such numbers instead.
    nummer = std::clamp(nummer, 1, anzahl);
    if (anker == SeitenAnker::Vorgabe)
        anker = _einstellungen.standardAnker == SeitenAnker::Vorgabe ? SeitenAnker::Oben : _einstellungen.standardAnker;
    const QRectF r = _anordnung.rechtecke[nummer - 1];
    const double rand = _einstellungen.seitenRand;
    bool skalaAnders = false;
    // Fits this one page with its margins and centres it, unlike _passendeSkala(true), which goes
    // by the largest page sizes of the document.
    if (anker == SeitenAnker::Ganz) {
        const double s = std::clamp(std::min(width() / (r.width() + 2 * rand), height() / (r.height() + 2 * rand)),
                                    minSkala(), maxSkala());
        skalaAnders = s != _skala;
        _skala = s;
        _zoomVomNutzer = true;
        _versatz = QPointF(width() / 2.0, height() / 2.0) - r.center() * _skala;
    } else {
        // The sideways position is kept while the page's full width is in view; otherwise the page
        // is centred horizontally.
        double x = _versatz.x();
        const QRectF sicht = sichtbaresRechteck();
        if (r.left() < sicht.left() || r.right() > sicht.right())
            x = width() / 2.0 - r.center().x() * _skala;
        // Leaves the margin visible above the page: a top of 1000 with margin 8 at scale 1.5 gives
        // -(992 * 1.5) = -1488.
        _versatz = QPointF(x, -(r.top() - rand) * _skala);
    }
    // Fixed before _ansichtGeaendert determines the current page. A short last page cannot reach
    // the top edge once _begrenzen has run, and by area its neighbour might be reported instead.
    _festeSeite = nummer;
    _begrenzen();
    _ansichtGeaendert(skalaAnders);
    _aktuelleSeiteBestimmen(nummer);
    return zukunft::fertig();
}

QFuture<void> PdfAnsicht::zuRechteck(int nummer, const PdfRechteck& rechteck) {
    if (!istBereit())
        return _wennBereit([this, nummer, rechteck] { zuRechteck(nummer, rechteck); });
    if (nummer < 1 || nummer > _dokument->seitenAnzahl())
        return zukunft::fertig();
    const QRectF ziel = ansicht_geometrie::seitenRechteckInRechteck(_dokument->seiten()[nummer - 1], rechteck,
                                                                    _anordnung.rechtecke[nummer - 1]);
    const QRectF sicht = sichtbaresRechteck();
    // A target already wholly in view moves nothing; only the current page is set.
    if (!sicht.contains(ziel)) {
        // The view is centred on this point. For a target wider than the view it is moved: with
        // left edge 100 and a view 400 wide it becomes 300, so the view spans 100 to 500 and
        // starts at the target's left edge.
        QPointF mitte = ziel.center();
        // Larger than the view: show its top-left corner.
        if (ziel.width() > sicht.width())
            mitte.setX(ziel.left() + sicht.width() / 2);
        if (ziel.height() > sicht.height())
            mitte.setY(ziel.top() + sicht.height() / 2);
        _versatz = QPointF(width() / 2.0, height() / 2.0) - mitte * _skala;
        _begrenzen();
    }
    _festeSeite = nummer;
    _ansichtGeaendert(false);
    _aktuelleSeiteBestimmen(nummer);
    return zukunft::fertig();
}

QFuture<void> PdfAnsicht::zuZiel(const LinkZiel& ziel) {
    if (!istBereit())
        return _wennBereit([this, ziel] { zuZiel(ziel); });
    if (ziel.seite < 1 || ziel.seite > _dokument->seitenAnzahl())
        return zukunft::fertig();
    // A target without a position is treated as the page itself and gets the margin above it; one
    // with a position is put exactly at the view's edge.
    if (!ziel.links && !ziel.oben)
        return zuSeite(ziel.seite, SeitenAnker::Oben);
    const AnsichtSeite& seite = _dokument->seiten()[ziel.seite - 1];
    bool skalaAnders = false;
    if (ziel.zoom) {
        const double s = std::clamp(*ziel.zoom, minSkala(), maxSkala());
        skalaAnders = s != _skala;
        _skala = s;
        _zoomVomNutzer = true;
    }
    // Page space counts upwards from the bottom, so a missing top is replaced by the unrotated
    // page height, the page's upper edge before rotation.
    const PdfPunkt punkt{ziel.links.value_or(0), ziel.oben.value_or(seite.ungedrehteHoehe())};
    const QPointF dok = *seiteZuDokument(ziel.seite, punkt);
    // Without a left value the sideways offset stays as it was, and _begrenzen then corrects it
    // for the new scale.
    const double x = ziel.links ? -dok.x() * _skala : _versatz.x();
    _versatz = QPointF(x, -dok.y() * _skala);
    _festeSeite = ziel.seite;
    _begrenzen();
    _ansichtGeaendert(skalaAnders);
    _aktuelleSeiteBestimmen(ziel.seite);
    return zukunft::fertig();
}

void PdfAnsicht::alleNeuZeichnen() {
    // The cached images are not removed here; the raised counter marks them as outdated for the
    // renders planned next.
    ++_bildStand;
    _ansichtGeaendert(false);
}

// Builds only the overlays again; no page is rendered and the current page is not determined anew.
void PdfAnsicht::neuAufbauen() { _ebenenAufbauen(); }

qint64 PdfAnsicht::bildSpeicherBelegt() const { return _bilder->belegt(); }
qsizetype PdfAnsicht::vorratBilder() const { return _bilder->vorrat(); }
QList<int> PdfAnsicht::seitenMitBild() const { return _bilder->seiten(); }

double PdfAnsicht::bildSkala(int nummer) const {
    const SeitenBild* b = _bilder->ansehen(nummer, false);
    return b ? b->skala : 0;
}

double PdfAnsicht::ausschnittSkala(int nummer) const {
    const SeitenBild* b = _bilder->ansehen(nummer, true);
    return b ? b->skala : 0;
}

}  // namespace velmor
