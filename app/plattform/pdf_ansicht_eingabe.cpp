// The viewer's pointer and keyboard input: panning, wheel and pinch zoom,
// text selection, link taps and hover, and the context menu.
#include "l10n/sprache.h"
#include "plattform/zukunft.h"
#include "plattform/pdf_ansicht.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPromise>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor {

namespace {

// Distance of a point to a box (0 inside).
double abstand(const PdfRechteck& r, const PdfPunkt& p) {
    // At most one of the two differences is positive, so the maximum with 0 is the gap along this
    // axis. For a box from 10 to 20 across and 30 to 40 up, the point (23, 44) gives 3 and 4, a
    // distance of 5.
    const double dx = std::max({r.links - p.x, 0.0, p.x - r.rechts});
    // Page coordinates grow upwards: oben is the larger value, unten the smaller.
    const double dy = std::max({r.unten - p.y, 0.0, p.y - r.oben});
    return std::hypot(dx, dy);
}

// Characters whose box has no width or no height offer nothing to hit, and _textStelleBei skips
// them.
bool leer(const PdfRechteck& r) { return r.rechts - r.links <= 0 || r.oben - r.unten <= 0; }

// Combining marks count as part of a word, so a letter followed by a separate accent does not
// split it.
bool wortZeichen(QChar c) { return c.isLetterOrNumber() || c == u'_' || c.isMark(); }

}  // namespace

// ---- Qt events ---------------------------------------------------------------------

void PdfAnsicht::mousePressEvent(QMouseEvent* ereignis) {
    _druecken(ereignis->position(), ereignis->button(), ereignis->modifiers());
    ereignis->accept();
}

void PdfAnsicht::mouseMoveEvent(QMouseEvent* ereignis) {
    if (ereignis->buttons() == Qt::NoButton)
        _schweben(ereignis->position());
    else
        _ziehen(ereignis->position(), ereignis->buttons());
    ereignis->accept();
}

void PdfAnsicht::mouseReleaseEvent(QMouseEvent* ereignis) {
    _loslassen(ereignis->position(), ereignis->button());
    ereignis->accept();
}

void PdfAnsicht::mouseDoubleClickEvent(QMouseEvent* ereignis) {
    if (ereignis->button() == Qt::LeftButton)
        _doppelklick(ereignis->position());
    ereignis->accept();
}

void PdfAnsicht::wheelEvent(QWheelEvent* ereignis) { rad(ereignis, ereignis->position()); }

void PdfAnsicht::contextMenuEvent(QContextMenuEvent* ereignis) {
    _kontextMenue(ereignis->pos());
    ereignis->accept();
}

void PdfAnsicht::leaveEvent(QEvent* ereignis) {
    QWidget::leaveEvent(ereignis);
    // No more moves arrive once the pointer is outside, so the link tint has to be taken back
    // here.
    if (_schwebeLink) {
        _schwebeLink.reset();
        update();
    }
}

bool PdfAnsicht::event(QEvent* ereignis) {
    if (ereignis->type() == QEvent::NativeGesture) {
        auto* geste = static_cast<QNativeGestureEvent*>(ereignis);
        // The gesture reports the change of scale, not the scale itself: 0.05 at a scale of 2 asks
        // for 2.1.
        if (geste->gestureType() == Qt::ZoomNativeGesture && istBereit()) {
            setzeZoom(_skala * (1.0 + geste->value()), lokalZuDokument(geste->position()));
            return true;
        }
    }
    return QWidget::event(ereignis);
}

void PdfAnsicht::keyPressEvent(QKeyEvent* ereignis) {
    // Until a document is ready, keys go to the base class, which leaves them for the parent
    // widget.
    if (!istBereit()) {
        QWidget::keyPressEvent(ereignis);
        return;
    }
    if (ereignis->matches(QKeySequence::Copy)) {
        kopieren();
        return;
    }
    if (ereignis->matches(QKeySequence::SelectAll)) {
        allesAuswaehlen();
        return;
    }
    QPointF schritt;
    // A page step is the viewer's height less 40, so a strip of the old view stays visible, but
    // not less than 40. A height of 600 gives 560, a height of 50 gives 40.
    const double zeile = 40, seite = std::max(40.0, height() - 40.0);
    // The step is added to the offset of the content, not to a scroll position. Going up therefore
    // means a positive y, which moves the pages down.
    switch (ereignis->key()) {
    case Qt::Key_Up: schritt = {0, zeile}; break;
    case Qt::Key_Down: schritt = {0, -zeile}; break;
    case Qt::Key_Left: schritt = {zeile, 0}; break;
    case Qt::Key_Right: schritt = {-zeile, 0}; break;
    case Qt::Key_PageUp: schritt = {0, seite}; break;
    case Qt::Key_PageDown:
    case Qt::Key_Space: schritt = {0, -seite}; break;
    // Home and End step far past any real document and leave it to _begrenzen to bring the offset
    // back into range.
    case Qt::Key_Home: schritt = {0, 1e12}; break;
    case Qt::Key_End: schritt = {0, -1e12}; break;
    case Qt::Key_Escape:
        // Escape undoes one thing at a time: an open menu first, the selection only on the next
        // press.
        if (_menue) {
            _menue->deleteLater();
            _menue = nullptr;
        } else {
            auswahlAufheben();
        }
        return;
    default:
        QWidget::keyPressEvent(ereignis);
        return;
    }
    // The offset is changed and limited before _ansichtGeaendert runs, so that call works with the
    // final position.
    _versatz += schritt;
    _festeSeite.reset();
    _begrenzen();
    _ansichtGeaendert(false);
}

// ---- wheel -------------------------------------------------------------------------

void PdfAnsicht::rad(QWheelEvent* ereignis, const QPointF& lokal) {
    // Accepted even while no document is ready, so the wheel does not scroll a widget around the
    // viewer. Halter relies on this as well.
    ereignis->accept();
    if (!istBereit())
        return;
    if (ereignis->modifiers() & Qt::ControlModifier) {
        // A usual wheel notch reports 120. One notch forward multiplies the scale by 1.2, two by
        // 1.44, and one back divides it by 1.2.
        const double stufen = ereignis->angleDelta().y() / 120.0;
        // With Ctrl held, a purely sideways turn neither zooms nor scrolls.
        if (stufen != 0)
            setzeZoom(_skala * std::pow(1.2, stufen), lokalZuDokument(lokal));
        return;
    }
    // Devices that report pixels are followed exactly; otherwise one notch of 120 moves the view
    // by 60 pixels.
    QPointF schritt = !ereignis->pixelDelta().isNull() ? QPointF(ereignis->pixelDelta())
                                                       : QPointF(ereignis->angleDelta()) / 120.0 * 60.0;
    // Shift swaps the axes, so an ordinary notch of (0, 60) becomes (60, 0) and scrolls sideways.
    if (ereignis->modifiers() & Qt::ShiftModifier)
        schritt = QPointF(schritt.y(), schritt.x());
    if (schritt.isNull())
        return;
    _versatz += schritt;
    _festeSeite.reset();
    _begrenzen();
    _ansichtGeaendert(false);
}

// ---- pointer -----------------------------------------------------------------------

void PdfAnsicht::_druecken(const QPointF& lokal, Qt::MouseButton taste, Qt::KeyboardModifiers tasten) {
    setFocus(Qt::MouseFocusReason);
    if (_menue) {
        _menue->deleteLater();
        _menue = nullptr;
    }
    // _druckPunkt stays fixed to measure how far the pointer has moved, while _letzterPunkt
    // follows it during the drag.
    _druckPunkt = _letzterPunkt = lokal;
    _druckTaste = taste;
    _druckLink.reset();
    _druckText.reset();
    if (!istBereit())
        return;
    if (taste == Qt::MiddleButton) {
        // The middle button pans at once, without the minimum distance the left button needs.
        _zug = Zug::Schieben;
    } else if (taste == Qt::LeftButton) {
        // A left press is still undecided: _ziehen turns it into a selection or a pan, and
        // _loslassen treats it as a tap if neither happened.
        _zug = Zug::Warten;
        if (_einstellungen.linkAntippen)
            _druckLink = _linkBei(lokal);
        if (_einstellungen.textAuswahl) {
            // Only a press right on text counts here. Left empty, it makes the drag pan the view.
            _druckText = _textStelleBei(lokal, true);
            // Shift extends the selection: the anchor stays and only the focus moves, to the text
            // nearest the pointer. As the state is no longer Warten, the release does not count as
            // a tap and the selection survives it.
            if ((tasten & Qt::ShiftModifier) && _anker) {
                if (auto stelle = _textStelleBei(lokal, false)) {
                    _fokus = stelle;
                    _allesAusgewaehlt = false;
                    _zug = Zug::Auswaehlen;
                    _auswahlGeaendert();
                }
            }
        }
    } else {
        _zug = Zug::Keiner;
    }
    _cursorSetzen();
}

void PdfAnsicht::_ziehen(const QPointF& lokal, Qt::MouseButtons tasten) {
    if (_zug == Zug::Warten) {
        // Small tremors still count as a tap. With a drag distance of 10, a move of 4 across and 5
        // down adds up to 9 and changes nothing yet. _letzterPunkt also stays at the press point,
        // so the first pan step makes up the whole way.
        if ((lokal - _druckPunkt).manhattanLength() < QApplication::startDragDistance())
            return;
        if (_druckText) {
            _zug = Zug::Auswaehlen;
            // The selection starts where the button went down, not where the drag was recognised,
            // and the texts kept for the old selection are dropped.
            _anker = _fokus = _druckText;
            _allesAusgewaehlt = false;
            _auswahlVergessen();
        } else {
            _zug = Zug::Schieben;
        }
        _cursorSetzen();
    }
    if (_zug == Zug::Schieben) {
        _versatz += lokal - _letzterPunkt;
        _festeSeite.reset();
        _begrenzen();
        _ansichtGeaendert(false);
    } else if (_zug == Zug::Auswaehlen) {
        // The position is looked up without tolerance limits, so the selection keeps following
        // when the pointer leaves the text or the page. Moves within the same character change
        // nothing and cause no repaint.
        if (auto stelle = _textStelleBei(lokal, false); stelle && stelle != _fokus) {
            _fokus = stelle;
            _auswahlGeaendert();
        }
    }
    _letzterPunkt = lokal;
}

void PdfAnsicht::_loslassen(const QPointF& lokal, Qt::MouseButton taste) {
    // A release counts only for the button pressed last. After a tap the field is NoButton, so the
    // release that ends a double click is ignored and the selected word stays.
    if (taste != _druckTaste)
        return;
    std::optional<PdfLink> angetippt;
    bool aufheben = false;
    if (_zug == Zug::Warten && taste == Qt::LeftButton) {
        // A tap: a link, or clearing the selection.
        const std::optional<PdfLink> link = _einstellungen.linkAntippen ? _linkBei(lokal) : std::nullopt;
        // Press and release must meet the same link; sliding from one link to another opens
        // neither.
        if (_druckLink && link && *link == *_druckLink)
            angetippt = link;
        else
            aufheben = _anker || _fokus;
    }
    // The press state is cleared completely before the selection is cleared or a handler is
    // called, so both find the viewer at rest.
    _zug = Zug::Keiner;
    _druckLink.reset();
    _druckText.reset();
    _druckTaste = Qt::NoButton;
    _cursorSetzen();
    if (aufheben)
        auswahlAufheben();
    // Last: the handler may replace or delete this viewer.
    if (angetippt) {
        // The call runs on a copy, because the stored handler would be destroyed along with the
        // viewer's settings while still running.
        const auto handler = _einstellungen.linkAntippen;
        handler(*angetippt);
    }
}

void PdfAnsicht::_doppelklick(const QPointF& lokal) {
    if (!istBereit() || !_einstellungen.textAuswahl)
        return;
    const std::optional<TextStelle> stelle = _textStelleBei(lokal, true);
    if (!stelle)
        return;
    const std::optional<SeitenZeichen> text = _dokument->seitenTextFalls(stelle->seite);
    if (!text)
        return;
    // The word around the character under the pointer.
    int i = std::clamp(stelle->index, 0, int(text->text.size()) - 1);
    // A hit on the right half of a character gives the position after it. In "ab cd", the right
    // half of b gives 2, the space; stepping back to 1 finds b, and the word runs from 0 to 2.
    if (i > 0 && !wortZeichen(text->text[i]) && wortZeichen(text->text[i - 1]))
        --i;
    // A double click on a space or a punctuation mark with no word before it leaves the selection
    // as it was.
    if (!wortZeichen(text->text[i]))
        return;
    // anfang is the first character of the word and ende the one after its last, so both loops
    // test the next character outside before they grow the range.
    int anfang = i, ende = i + 1;
    while (anfang > 0 && wortZeichen(text->text[anfang - 1]))
        --anfang;
    while (ende < text->text.size() && wortZeichen(text->text[ende]))
        ++ende;
    _anker = TextStelle{stelle->seite, anfang};
    _fokus = TextStelle{stelle->seite, ende};
    _allesAusgewaehlt = false;
    _zug = Zug::Keiner;
    _auswahlGeaendert();
}

void PdfAnsicht::_schweben(const QPointF& lokal) {
    if (!istBereit())
        return;
    std::optional<PdfLink> link = _einstellungen.linkAntippen ? _linkBei(lokal) : std::nullopt;
    // Repaints only when the link changes, and only the pages concerned: the one losing the tint
    // and the one gaining it.
    if (link != _schwebeLink) {
        if (_schwebeLink)
            update(seitenRechteckLokal(_schwebeLink->seite).toAlignedRect());
        _schwebeLink = std::move(link);
        if (_schwebeLink)
            update(seitenRechteckLokal(_schwebeLink->seite).toAlignedRect());
    }
    // _cursorSetzen reads this flag, so it has to be set before the call.
    _ueberText = _einstellungen.textAuswahl && _textStelleBei(lokal, true).has_value();
    _cursorSetzen();
}

// A running drag decides the shape first, then a link, then text; an open hand means the page can
// be dragged. Over linked text the pointing hand wins over the text cursor.
void PdfAnsicht::_cursorSetzen() {
    Qt::CursorShape form = Qt::OpenHandCursor;
    if (_zug == Zug::Schieben)
        form = Qt::ClosedHandCursor;
    else if (_zug == Zug::Auswaehlen || (_zug == Zug::Keiner && _ueberText && !_schwebeLink))
        form = Qt::IBeamCursor;
    else if (_schwebeLink && _zug != Zug::Auswaehlen)
        form = Qt::PointingHandCursor;
    if (!_dokument)
        form = Qt::ArrowCursor;
    setCursor(form);
    // The carriers cover the pages and have a cursor of their own, so each must be given the new
    // shape too.
    for (QWidget* h : findChildren<QWidget*>(QStringLiteral("ansicht_seitenebenen"), Qt::FindDirectChildrenOnly))
        h->setCursor(form);
}

// Finds a link only if the page's links have already been read; it does not start a read itself,
// so it can run on every mouse move.
std::optional<PdfLink> PdfAnsicht::_linkBei(const QPointF& lokal) const {
    const auto treffer = dokumentZuSeite(lokalZuDokument(lokal));
    if (!treffer || !_dokument)
        return std::nullopt;
    const std::optional<QList<PdfLink>> links = _dokument->seitenLinksFalls(treffer->first);
    if (!links)
        return std::nullopt;
    // One link may have several boxes, for instance when it wraps over two lines; a hit in one of
    // them is enough.
    for (const PdfLink& l : *links)
        for (const PdfRechteck& r : l.rechtecke)
            if (r.enthaelt(treffer->second))
                return l;
    return std::nullopt;
}

// Gives a position between characters, not a character. With genau the pointer must be on a page
// and at most 1 page unit from a character box; without it the nearest character on the nearest
// visible page is taken. The result is empty while the page's text is not loaded.
std::optional<PdfAnsicht::TextStelle> PdfAnsicht::_textStelleBei(const QPointF& lokal, bool genau) const {
    if (!_dokument)
        return std::nullopt;
    const QPointF dok = lokalZuDokument(lokal);
    int seite = _seiteBei(dok);
    if (!seite) {
        if (genau)
            return std::nullopt;
        // Beside the pages: the page nearest the pointer.
        double bester = std::numeric_limits<double>::max();
        // Only the vertical gap counts, so a pointer left or right of a page belongs to that page.
        for (int s : _seitenIn(sichtbaresRechteck())) {
            const QRectF& r = _anordnung.rechtecke[s - 1];
            const double d = std::max({r.top() - dok.y(), 0.0, dok.y() - r.bottom()});
            if (d < bester) {
                bester = d;
                seite = s;
            }
        }
        if (!seite)
            return std::nullopt;
    }
    const std::optional<SeitenZeichen> text = _dokument->seitenTextFalls(seite);
    if (!text || text->text.isEmpty())
        return std::nullopt;
    const QRectF& r = _anordnung.rechtecke[seite - 1];
    // A point outside the page is moved to its edge, so the search starts from the nearest spot on
    // the page.
    const QPointF geklemmt(std::clamp(dok.x(), r.left(), r.right()), std::clamp(dok.y(), r.top(), r.bottom()));
    const PdfPunkt p = ansicht_geometrie::rechteckZuSeitenPunkt(_dokument->seiten()[seite - 1], geklemmt, r);
    const double toleranz = genau ? 1.0 : std::numeric_limits<double>::max();
    int bester = -1;
    double besterAbstand = std::numeric_limits<double>::max();
    // Text and boxes may differ in length; the shorter one limits the search, so the index is
    // valid in both.
    const int n = std::min<int>(int(text->text.size()), int(text->zeichenBoxen.size()));
    for (int i = 0; i < n; ++i) {
        const PdfRechteck& b = text->zeichenBoxen[i];
        if (leer(b))
            continue;
        const double d = abstand(b, p);
        if (d < besterAbstand) {
            besterAbstand = d;
            bester = i;
        }
    }
    if (bester < 0 || besterAbstand > toleranz)
        return std::nullopt;
    const PdfRechteck& b = text->zeichenBoxen[bester];
    // The middle of the box decides the side. With a box from 10 to 20, x = 12 gives the position
    // before the character, x = 16 the one after it.
    const bool dahinter = p.x > (b.links + b.rechts) / 2;
    return TextStelle{seite, bester + (dahinter ? 1 : 0)};
}

// Starts the reads that _linkBei and _textStelleBei depend on, skipping pages already available
// and kinds the settings have switched off.
void PdfAnsicht::_texteUndLinksLaden(const QList<int>& seiten) {
    if (!_dokument || _dokument->istGeschlossen())
        return;
    for (int s : seiten) {
        if (_einstellungen.textAuswahl && !_dokument->seitenTextFalls(s))
            _dokument->seitenText(s, EnginePrioritaet::Normal);
        if (_einstellungen.linkAntippen && !_dokument->seitenLinksFalls(s))
            _dokument->seitenLinks(s, EnginePrioritaet::Normal);
    }
}

// ---- selection ---------------------------------------------------------------------

void PdfAnsicht::_auswahlGeaendert() {
    update();
    _auswahlTexteNachladen();
    if (_steuerung)
        emit _steuerung->geaendert();
}

// Puts the ends in reading order, since a drag may run backwards: anchor page 3, focus page 1
// gives page 1 first. Both ends must be set.
std::pair<PdfAnsicht::TextStelle, PdfAnsicht::TextStelle> PdfAnsicht::_auswahlEnden() const {
    TextStelle von = *_anker, bis = *_fokus;
    if (bis.seite < von.seite || (bis.seite == von.seite && bis.index < von.index))
        std::swap(von, bis);
    return {von, bis};
}

// Raising the counter makes reads still under way for the old selection worthless: their callbacks
// compare it and drop the result.
void PdfAnsicht::_auswahlVergessen() {
    ++_auswahlStand;
    _auswahlTexte.clear();
    _auswahlAngefragt.clear();
}

void PdfAnsicht::_auswahlTexteNachladen() {
    if (!hatAuswahl() || !_dokument || _dokument->istGeschlossen())
        return;
    // Every selected page keeps its text with the selection: the document
    // keeps only the pages read last, and a selection may reach far beyond
    // what was ever on screen. Pages not read yet are read now.
    const auto [von, bis] = _auswahlEnden();
    for (int seite = von.seite; seite <= bis.seite; ++seite) {
        if (_auswahlTexte.contains(seite) || _auswahlAngefragt.contains(seite))
            continue;
        if (const std::optional<SeitenZeichen> text = _dokument->seitenTextFalls(seite)) {
            _auswahlTexte.insert(seite, *text);
            continue;
        }
        // Noted before the read starts, so the many changes during a drag do not request the same
        // page again.
        _auswahlAngefragt.insert(seite);
        zukunft::wennFertig(this, _dokument->seitenText(seite, EnginePrioritaet::Normal),
                            [this, seite, stand = _auswahlStand](QFuture<SeitenZeichen> f) {
                                // Drops a text that arrives after the selection was forgotten, and
                                // a read that ended without a result.
                                if (stand != _auswahlStand || f.resultCount() == 0)
                                    return;
                                _auswahlTexte.insert(seite, f.result());
                                update();
                                if (_steuerung)
                                    emit _steuerung->geaendert();
                            });
    }
}

// Asks the document first and falls back on the copy kept with the selection, for pages the
// document no longer holds. Needs a document.
std::optional<SeitenZeichen> PdfAnsicht::_auswahlText(int seite) const {
    if (auto text = _dokument->seitenTextFalls(seite))
        return text;
    if (auto it = _auswahlTexte.constFind(seite); it != _auswahlTexte.constEnd())
        return *it;
    return std::nullopt;
}

// Two equal ends span no character, so they count as no selection.
bool PdfAnsicht::hatAuswahl() const { return _einstellungen.textAuswahl && _anker && _fokus && !(*_anker == *_fokus); }

// The first page counts from von.index, the last up to bis.index, pages between in full. From page
// 2, index 5 to page 4, index 3 this gives page 2 from 5 on, all of page 3 and the first 3
// characters of page 4. Pages without text are left out.
QList<TextBereich> PdfAnsicht::_bereiche(const TextStelle& von, const TextStelle& bis,
                                         const std::function<std::optional<SeitenZeichen>(int)>& text) {
    QList<TextBereich> bereiche;
    for (int seite = von.seite; seite <= bis.seite; ++seite) {
        const std::optional<SeitenZeichen> t = text(seite);
        if (!t)
            continue;
        const int laenge = int(t->text.size());
        // Clamped because the index may not fit the length of the text supplied here, which is
        // empty after a failed lookup of the page's characters.
        const int start = seite == von.seite ? std::clamp(von.index, 0, laenge) : 0;
        const int ende = seite == bis.seite ? std::clamp(bis.index, 0, laenge) : laenge;
        if (ende <= start)
            continue;
        bereiche << TextBereich{seite, t->text, t->zeichenBoxen, start, ende};
    }
    return bereiche;
}

QString PdfAnsicht::_lesbarerText(const QList<TextBereich>& bereiche) {
    QStringList teile;
    for (const TextBereich& b : bereiche)
        teile << ansicht_text::lesbar(b.text());
    return teile.join(u'\n');
}

QList<TextBereich> PdfAnsicht::ausgewaehlteBereiche() const {
    if (!hatAuswahl() || !_dokument)
        return {};
    const auto [von, bis] = _auswahlEnden();
    return _bereiche(von, bis, [this](int seite) { return _auswahlText(seite); });
}

QString PdfAnsicht::ausgewaehlterText() const { return _lesbarerText(ausgewaehlteBereiche()); }

bool PdfAnsicht::kopierenErlaubt() const { return _dokument && _dokument->kopierenErlaubt(); }

// True means the copy was made or is still waiting for page texts; only auswahlKopieren's future
// tells the final outcome.
bool PdfAnsicht::kopieren() {
    if (!hatAuswahl() || !kopierenErlaubt())
        return false;
    const QFuture<bool> kopie = auswahlKopieren();
    // The order matters: result() would block on an unfinished future.
    return !kopie.isFinished() || kopie.result();
}

QFuture<bool> PdfAnsicht::auswahlKopieren() {
    if (!hatAuswahl() || !kopierenErlaubt())
        return QtFuture::makeReadyFuture(false);
    const auto [von, bis] = _auswahlEnden();
    const auto setzen = [](const QString& text) {
        // An empty text leaves the clipboard's present content alone and reports false.
        if (text.isEmpty())
            return false;
        QApplication::clipboard()->setText(text);
        return true;
    };
    // Pages whose text is at hand need no wait; if none is missing, the clipboard is set before
    // the method returns.
    QList<int> fehlend;
    for (int seite = von.seite; seite <= bis.seite; ++seite)
        if (!_auswahlText(seite))
            fehlend << seite;
    if (fehlend.isEmpty())
        return QtFuture::makeReadyFuture(setzen(ausgewaehlterText()));
    // The copy is what was selected when it was asked for, also when the
    // selection changes while the missing pages are read.
    auto texte = std::make_shared<QHash<int, SeitenZeichen>>();
    // The texts already present are put aside now, because the selection's own store may be
    // emptied before the last read ends.
    for (int seite = von.seite; seite <= bis.seite; ++seite)
        if (const auto t = _auswahlText(seite))
            texte->insert(seite, *t);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // Set to the full number before the first request, so a read that ends early cannot complete
    // the copy while others are still to be asked for.
    auto offen = std::make_shared<qsizetype>(fehlend.size());
    for (int seite : fehlend) {
        zukunft::wennFertig(this, _dokument->seitenText(seite, EnginePrioritaet::Normal),
                            [=, von = von, bis = bis](QFuture<SeitenZeichen> f) {
                                // A page that could not be read is simply left out; the count
                                // still goes down, so the copy goes ahead with the rest.
                                if (f.resultCount() > 0)
                                    texte->insert(seite, f.result());
                                if (--*offen > 0)
                                    return;
                                promise->addResult(setzen(_lesbarerText(_bereiche(von, bis, [&](int s) {
                                    return texte->contains(s) ? std::optional(texte->value(s)) : std::nullopt;
                                }))));
                                promise->finish();
                            });
    }
    return promise->future();
}

// The future ends once each page has been read or has failed, and at once if there is nothing to
// select. Until then the old selection stays in place.
QFuture<void> PdfAnsicht::allesAuswaehlen() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> ergebnis = promise->future();
    if (!_dokument || !_einstellungen.textAuswahl || _dokument->seitenAnzahl() == 0) {
        promise->finish();
        return ergebnis;
    }
    // Every page's text first, then the selection from the first
    // character to the last.
    const std::shared_ptr<AnsichtDokument> dokument = _dokument;
    // Counts the reads still open; the callback that brings it to 0 sets the selection.
    auto offen = std::make_shared<int>(dokument->seitenAnzahl());
    auto texte = std::make_shared<QHash<int, SeitenZeichen>>();
    const QPointer<PdfAnsicht> selbst(this);
    for (int s = 1; s <= dokument->seitenAnzahl(); ++s) {
        QFuture<SeitenZeichen> text = dokument->seitenText(s, EnginePrioritaet::Normal);
        zukunft::wennFertig(this, text, [=](QFuture<SeitenZeichen> f) {
            if (f.resultCount() > 0)
                texte->insert(f.result().seite, f.result());
            if (--*offen > 0)
                return;
            // The viewer may show another document by the time the last text arrives. The
            // selection is then left alone, but the future still ends.
            if (selbst && selbst->_dokument == dokument) {
                const int letzte = dokument->seitenAnzahl();
                // Has to come before the new texts are stored, since it empties the same store.
                selbst->_auswahlVergessen();
                selbst->_auswahlTexte = *texte;
                selbst->_anker = TextStelle{1, 0};
                // The focus goes behind the last character. If the last page's text is missing,
                // value() gives an empty one and the selection ends at index 0 of that page.
                selbst->_fokus = TextStelle{letzte, int(texte->value(letzte).text.size())};
                selbst->_allesAusgewaehlt = true;
                selbst->_auswahlGeaendert();
            }
            promise->finish();
        });
    }
    return ergebnis;
}

void PdfAnsicht::auswahlAufheben() {
    // Returning early avoids a repaint and a change signal when nothing was selected.
    if (!_anker && !_fokus)
        return;
    _anker.reset();
    _fokus.reset();
    _allesAusgewaehlt = false;
    _auswahlVergessen();
    _auswahlGeaendert();
}

void PdfAnsicht::_auswahlMalen(QPainter& maler, const AnsichtSeite& seite, const QRectF& lokal) {
    if (!hatAuswahl())
        return;
    const TextStelle a = *_anker, b = *_fokus;
    // Tests the page against both ends in either order, so pages outside the selection skip the
    // text lookup.
    if (seite.nummer < std::min(a.seite, b.seite) || seite.nummer > std::max(a.seite, b.seite))
        return;
    const std::optional<SeitenZeichen> text = _auswahlText(seite.nummer);
    if (!text)
        return;
    TextStelle von = a, bis = b;
    if (bis.seite < von.seite || (bis.seite == von.seite && bis.index < von.index))
        std::swap(von, bis);
    // The first page starts at the selection's index, the last stops at it, and a page between is
    // painted from 0 to its full length.
    const int start = seite.nummer == von.seite ? von.index : 0;
    const int ende = seite.nummer == bis.seite ? bis.index : int(text->text.size());
    for (const PdfRechteck& z : ansicht_geometrie::zeilenRechtecke(text->text, text->zeichenBoxen, start, ende))
        maler.fillRect(ansicht_geometrie::seitenRechteckInRechteck(seite, z, lokal), _einstellungen.auswahlFarbe);
}

// ---- context menu ------------------------------------------------------------------

void PdfAnsicht::_kontextMenue(const QPointF& lokal) {
    if (!istBereit())
        return;
    if (_menue) {
        _menue->deleteLater();
        _menue = nullptr;
    }
    if (_einstellungen.kontextMenue) {
        KontextMenueAnfrage anfrage;
        anfrage.auswahlAktiviert = _einstellungen.textAuswahl;
        anfrage.position = lokal;
        anfrage.ansicht = this;
        const QPointer<PdfAnsicht> selbst(this);
        // schliessen has to exist before the content is built, but the carrier comes only
        // afterwards. The shared pointer is filled in later and reaches the callback that way.
        auto menue = std::make_shared<QPointer<QWidget>>();
        anfrage.schliessen = [selbst, menue] {
            if (*menue)
                (*menue)->deleteLater();
            // Clears the field only if this menu is still the open one, so a late call from an old
            // menu does not make the viewer lose a newer one.
            if (selbst && selbst->_menue == *menue)
                selbst->_menue = nullptr;
        };
        QWidget* inhalt = _einstellungen.kontextMenue(anfrage);
        // A builder that returns nothing suppresses the menu; the built-in one does not appear in
        // its place.
        if (!inhalt)
            return;
        // A layer over the whole viewer; a click beside the menu closes it.
        class MenueTraeger : public QWidget {
        public:
            using QWidget::QWidget;
            // Called for a press that the content did not take and that therefore reached the
            // carrier.
            std::function<void()> schliessen;

        protected:
            void mousePressEvent(QMouseEvent* e) override {
                e->accept();
                if (schliessen)
                    schliessen();
            }
        };
        auto* traeger = new MenueTraeger(this);
        traeger->setObjectName(QStringLiteral("ansicht_kontextmenue"));
        traeger->schliessen = anfrage.schliessen;
        traeger->setGeometry(rect());
        // The carrier now owns the content, so closing the menu deletes both. The content gets the
        // whole area and has to place the menu itself, using the position from the request.
        inhalt->setParent(traeger);
        inhalt->setGeometry(traeger->rect());
        inhalt->show();
        traeger->show();
        traeger->raise();
        *menue = traeger;
        _menue = traeger;
        return;
    }
    // The viewer's own menu.
    auto* menue = new QMenu(this);
    menue->setObjectName(QStringLiteral("ansicht_kontextmenue"));
    // popup returns at once, so nobody here waits for the end of the menu; it deletes itself on
    // closing.
    menue->setAttribute(Qt::WA_DeleteOnClose);
    QAction* kopieren_ = menue->addAction(sprache::tr("Kopieren"), this, [this] { kopieren(); });
    // Decided once, when the menu opens; kopieren tests the same conditions again when the entry
    // is chosen.
    kopieren_->setEnabled(hatAuswahl() && kopierenErlaubt());
    kopieren_->setObjectName(QStringLiteral("kontext_kopieren"));
    QAction* alles = menue->addAction(sprache::tr("Alles auswählen"), this, [this] { allesAuswaehlen(); });
    alles->setEnabled(_einstellungen.textAuswahl);
    alles->setObjectName(QStringLiteral("kontext_alles"));
    _menue = menue;
    menue->popup(mapToGlobal(lokal.toPoint()));
}

}  // namespace velmor
