/*
 * Lets the user type straight onto a page, either as new text at a point or into a text form
 * field, in boxes that are children of the page overlay. An entry starts in schreibenBeginnen() or
 * feldTippen(), and event filters on the overlay and on the input boxes decide when it ends.
 * Ending copies the text, clears the entry's state, hides the box and then hands the result to a
 * callback of the overlay, in that order, because hiding or storing can lead back in here.
 * _platzieren() derives the geometry from page coordinates again after edits, resizes and
 * rebuilds. _geoeffnet counts openings, so that a delayed check can tell whether a newer entry has
 * opened meanwhile.
 */
#include "widgets/seiten_eingabe.h"

#include "data/anmerkungen/anmerkungs_steuerung.h"
#include "l10n/sprache.h"
#include "widgets/rechtschreibung.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

const QColor blau(0x19, 0x76, 0xD2);

// A colour as style sheets write it, with alpha from 0 to 1: `blau` gives rgba(25,118,210,1).
QString farbText(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// A focus change that is not the user leaving the input: a context menu
// opening over it, or the whole window losing the focus for a moment.
bool nurVoruebergehend(const QFocusEvent* e) {
    return e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason;
}

// Cuts white space at the end only, so indentation and blank lines inside the text stay: "  a \n"
// becomes "  a", and text of nothing but spaces becomes empty.
QString ohneEndLeerraum(QString text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    text.truncate(n);
    return text;
}

}  // namespace

SeitenEingabe::SeitenEingabe(AnmerkungsEbene& ebene) : _ebene(&ebene) { ebene.installEventFilter(this); }

SeitenEingabe::~SeitenEingabe() {
    // Set before the entries are ended: from here on eventFilter() ignores what arrives, and
    // _abgeben() queues its call instead of making it at once.
    _ende = true;
    if (_schreibText)
        _schreibText->removeEventFilter(this);
    if (_feldKasten)
        _feldKasten->removeEventFilter(this);
    // The overlay goes (its page left the view) while something is typed:
    // what was typed is handed on once this deletion is over, and reaches
    // the editor only if that still lives.
    schreibenBeenden();
    feldBeenden();
}

void SeitenEingabe::_abgeben(std::function<void()> abgabe) {
    // The timer hangs on the application object, as this object is gone when it fires. `abgabe`
    // must therefore hold what it needs by value and not capture `this`.
    if (_ende)
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(abgabe));
    else
        abgabe();
}

// Any name other than Times and Courier, an empty one included, is shown as Helvetica.
QString SeitenEingabe::anzeigeFamilie(const QString& familie) {
    if (familie == QLatin1String("Times"))
        return QStringLiteral("Times New Roman");
    if (familie == QLatin1String("Courier"))
        return QStringLiteral("Courier New");
    return QStringLiteral("Helvetica");
}

// Font size in pixels for a field `hoehe` pixels high; a size of 0 or less counts as 10. With size
// 0, zoom 2 and height 20, min(20, 16) gives 16. At height 5 the limit would be 4, but the lower
// bound of 6 wins, even over the height.
double SeitenEingabe::feldSchrift(double schriftgroesse, double z, double hoehe) {
    const double s = (schriftgroesse > 0 ? schriftgroesse : 10) * z;
    return std::max(6.0, std::min(s, 0.8 * hoehe));
}

// Runs one turn after a mouse release on the overlay. A box that still has the focus, say after a
// press on the tool row, keeps its entry.
void SeitenEingabe::_ohneFokusBeenden() {
    if (_feld && _feldKasten && !_feldKasten->hasFocus())
        feldBeenden();
    if (_schreibEintrag && _schreibText && !_schreibText->hasFocus())
        schreibenBeenden();
}

void SeitenEingabe::beenden() {
    if (_feld) {
        // Clearing the focus sends a FocusOut through eventFilter(), which may already end the
        // entry; the call after it then finds nothing open and returns.
        if (_feldKasten)
            _feldKasten->clearFocus();
        feldBeenden();
    }
    if (_schreibEintrag) {
        if (_schreibText)
            _schreibText->clearFocus();
        schreibenBeenden();
    }
}

// True only for keys the entry consumes. Resizes, mouse releases and focus changes are observed
// and still reach their widget.
bool SeitenEingabe::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (_ende)
        return false;
    if (objekt == _ebene) {
        if (ereignis->type() == QEvent::Resize)
            _platzieren();
        // A press on the overlay that became a drag, not a tap, still ends
        // the entry it took the focus from.
        if (ereignis->type() == QEvent::MouseButtonRelease && offen()) {
            // Only the entry open now: the tap may open the next one.
            const int stand = _geoeffnet;
            // Waits one turn so that the overlay handles the tap first. If entry 3 was open at the
            // release and the tap opened entry 4, the numbers differ and the new entry is left
            // alone, even though it may not have its focus yet.
            QTimer::singleShot(0, this, [this, stand] {
                if (stand == _geoeffnet)
                    _ohneFokusBeenden();
            });
        }
        return false;
    }
    const bool schreiben = _schreibText && objekt == _schreibText;
    const bool feld = _feldKasten && objekt == _feldKasten;
    if (!schreiben && !feld)
        return false;
    switch (ereignis->type()) {
    case QEvent::ShortcutOverride: {
        // Escape, Tab and Enter belong to the entry, not to a shortcut of
        // the window around it.
        auto* e = static_cast<QKeyEvent*>(ereignis);
        const int k = e->key();
        // Accepting the override makes Qt deliver the key as a normal KeyPress, which the next
        // case handles. Tab and Enter are claimed for form fields alone; in page text they are
        // ordinary input. In a multi-line field Enter is claimed too, but _feldTaste() passes it
        // on and the box breaks the line.
        if (k == Qt::Key_Escape || (feld && (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Return ||
                                              k == Qt::Key_Enter))) {
            e->accept();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress:
        return schreiben ? _schreibTaste(static_cast<QKeyEvent*>(ereignis))
                         : _feldTaste(static_cast<QKeyEvent*>(ereignis));
    case QEvent::FocusOut:
        if (nurVoruebergehend(static_cast<QFocusEvent*>(ereignis)))
            return false;
        // A press on this overlay took the focus: its tap ends the entry
        // and must see it open, so that the tap does nothing else.
        if (static_cast<QFocusEvent*>(ereignis)->reason() == Qt::MouseFocusReason &&
            QApplication::focusWidget() == _ebene)
            return false;
        // Losing the focus commits the entry, it does not discard it. While _feldKastenBauen()
        // swaps one input for another, _feldWechsel holds this back for fields.
        if (schreiben)
            schreibenBeenden();
        else if (!_feldWechsel)
            feldBeenden();
        return false;
    default:
        return false;
    }
}

// ---- text entry ---------------------------------------------------------------------

void SeitenEingabe::schreibenBeginnen(const SchreibEintrag& eintrag) {
    // Without an overlay or its controller nothing opens; the later steps read colour, size and
    // zoom from them.
    if (!_ebene || !_st())
        return;
    _schreibEintrag = eintrag;
    // Makes a check still queued from an earlier mouse release skip this entry.
    ++_geoeffnet;
    // The box is built at the first entry and reused afterwards, so text left from the last one
    // has to be cleared.
    if (!_schreibKasten)
        _schreibKastenBauen();
    _schreibText->clear();
    _schreibKastenAktualisieren();
    _schreibKasten->show();
    _schreibKasten->raise();
    _ebene->update();
    // The focus is set after the current event is done. The entry may have ended or the overlay
    // been hidden by then, hence the fresh tests.
    QTimer::singleShot(0, this, [this] {
        if (_ebene && _ebene->isVisible() && _schreibEintrag && _schreibText)
            _schreibText->setFocus(Qt::OtherFocusReason);
    });
}

// Makes a button as a child of the tool row, so _werkzeugZeile must exist before the first call.
// `aktiv` becomes a dynamic property, which the row's style sheet matches with
// QToolButton[aktiv="true"] to tint the button.
QToolButton* SeitenEingabe::_knopf(const QString& text, const QString& tipp, const std::function<void()>& aktion,
                                   bool aktiv, bool fett) {
    auto* k = new QToolButton(_werkzeugZeile);
    k->setText(text);
    k->setToolTip(tipp);
    k->setFixedSize(28, 28);
    k->setAutoRaise(true);
    // Pressing a button leaves the text field focused and the entry open.
    k->setFocusPolicy(Qt::NoFocus);
    QFont f = k->font();
    f.setWeight(fett ? QFont::Bold : QFont::DemiBold);
    k->setFont(f);
    k->setProperty("aktiv", aktiv);
    connect(k, &QToolButton::clicked, this, [aktion] { aktion(); });
    return k;
}

// Builds the tool row and the text field without a common layout: _platzieren() positions both by
// hand, since the row may stand above or below the text.
void SeitenEingabe::_schreibKastenBauen() {
    _schreibKasten = new QFrame(_ebene);
    _schreibKasten->setObjectName(QStringLiteral("text_auf_seite_kasten"));
    _schreibKasten->setAttribute(Qt::WA_NoSystemBackground);

    _werkzeugZeile = new QFrame(_schreibKasten);
    _werkzeugZeile->setObjectName(QStringLiteral("text_auf_seite_werkzeuge"));
    // The selector by object name confines the white background to the row itself; the name must
    // be set before it is read here.
    _werkzeugZeile->setStyleSheet(
        QStringLiteral("#%1 { background: white; border-radius: 6px; }"
                       "QToolButton { border: none; border-radius: 4px; background: transparent; color: #202124; }"
                       "QToolButton[aktiv=\"true\"] { background: rgba(25,118,210,0.15); }"
                       "QLabel { color: #202124; }")
            .arg(_werkzeugZeile->objectName()));
    auto* schatten = new QGraphicsDropShadowEffect(_werkzeugZeile);
    schatten->setBlurRadius(6);
    schatten->setOffset(0, 1);
    schatten->setColor(QColor(0, 0, 0, 70));
    _werkzeugZeile->setGraphicsEffect(schatten);
    auto* zeile = new QHBoxLayout(_werkzeugZeile);
    zeile->setContentsMargins(2, 1, 4, 1);
    zeile->setSpacing(0);

    // The button handlers copy this guarded pointer, so a click after the controller is gone does
    // nothing.
    QPointer<AnmerkungsSteuerung> st = _st();
    auto* kleiner = _knopf(QStringLiteral("A−"), sprache::tr("Kleiner"),
                           [st] {
        if (st)
            st->schriftSetzen({.groesse = st->groesse - 1});
    });
    kleiner->setObjectName(QStringLiteral("text_auf_seite_kleiner"));
    zeile->addWidget(kleiner);
    _groesseLabel = new QLabel(_werkzeugZeile);
    _groesseLabel->setObjectName(QStringLiteral("text_auf_seite_groesse"));
    zeile->addWidget(_groesseLabel);
    auto* groesser = _knopf(QStringLiteral("A+"), sprache::tr("Größer"),
                            [st] {
        if (st)
            st->schriftSetzen({.groesse = st->groesse + 1});
    });
    groesser->setObjectName(QStringLiteral("text_auf_seite_groesser"));
    zeile->addWidget(groesser);
    // The untranslated family name doubles as the tooltip, and _schreibKastenAktualisieren()
    // compares that tooltip with the current family to mark the active button. Translating it
    // would break the marking.
    for (const QString& familie : {QStringLiteral("Helvetica"), QStringLiteral("Times"), QStringLiteral("Courier")}) {
        auto* k = _knopf(familie.left(1), familie, [st, familie] {
            if (st)
                st->schriftSetzen({.familie = familie});
        });
        k->setObjectName(QStringLiteral("text_auf_seite_") + familie.toLower());
        zeile->addWidget(k);
        _familienKnoepfe << k;
    }
    // The handler reads the weight at the moment of the click, so each click toggles the current
    // state and not the one at building time.
    _fettKnopf = _knopf(QStringLiteral("B"), sprache::tr("Fett"), [st] {
        if (st)
            st->schriftSetzen({.fett = !st->fett});
    },
                        false, true);
    _fettKnopf->setObjectName(QStringLiteral("text_auf_seite_fett"));
    zeile->addWidget(_fettKnopf);

    _schreibText = new QTextEdit(_schreibKasten);
    _schreibText->setObjectName(QStringLiteral("text_auf_seite"));
    // Pasted formatting is dropped, as the entry is read back as plain text.
    _schreibText->setAcceptRichText(false);
    _schreibText->setTabChangesFocus(false);
    _schreibText->setLineWrapMode(QTextEdit::WidgetWidth);
    _schreibText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bars are needed, because _platzieren() makes the field as high as its text.
    _schreibText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _schreibText->setFrameShape(QFrame::NoFrame);
    _schreibText->document()->setDocumentMargin(2);
    _schreibText->installEventFilter(this);
    rechtschreibung::anschliessen(_schreibText);
    // Each edit measures the text again, so the field grows and shrinks while typing.
    connect(_schreibText, &QTextEdit::textChanged, this, [this] { _platzieren(); });
    // A click on the tool row finds the text field focused already and
    // leaves the focus there (else the overlay below would take it).
    _werkzeugZeile->setFocusProxy(_schreibText);
    _schreibKasten->setFocusProxy(_schreibText);
}

// Brings the tool row and the field in line with the controller's colour, font and size and with
// the zoom. Runs when an entry opens and at each aufbauen() while one is open.
void SeitenEingabe::_schreibKastenAktualisieren() {
    AnmerkungsSteuerung* st = _st();
    if (!_schreibEintrag || !_schreibKasten || !st)
        return;
    // Family and weight apply to page text alone. Other kinds are shown in regular Helvetica with
    // those buttons hidden, but still follow colour and size.
    const bool seitenText = _schreibEintrag->seitenText;
    const QColor c = QColor::fromRgba(st->farbeFuer(AnmerkungsArt::text));
    const QString familie = seitenText ? st->familie : QStringLiteral("Helvetica");
    const bool fett = seitenText && st->fett;
    const double groesse = st->groesse;
    const double z = _ebene->zoomFaktor();

    // A key of the values that shape font and colours. While it stays the same, the costlier
    // restyling of the text field below is skipped.
    const QString stand = QStringLiteral("%1|%2|%3|%4|%5|%6")
                              .arg(seitenText)
                              .arg(c.rgba())
                              .arg(familie)
                              .arg(fett)
                              .arg(groesse)
                              .arg(z);
    _groesseLabel->setText(QStringLiteral("%1 pt").arg(std::lround(groesse)));
    for (const QPointer<QToolButton>& k : std::as_const(_familienKnoepfe)) {
        if (!k)
            continue;
        k->setVisible(seitenText);
        k->setProperty("aktiv", k->toolTip() == st->familie);
    }
    _fettKnopf->setVisible(seitenText);
    _fettKnopf->setProperty("aktiv", st->fett);
    // Dynamic properties restyle only on a fresh polish.
    _werkzeugZeile->setStyleSheet(_werkzeugZeile->styleSheet());

    if (stand != _schreibStand) {
        _schreibStand = stand;
        QFont f(anzeigeFamilie(familie));
        f.setFamilies({anzeigeFamilie(familie), QStringLiteral("Arial"), QStringLiteral("Roboto"),
                       QStringLiteral("sans-serif")});
        // Points times zoom: 12 at zoom 1.5 gives 18 pixels. The floor of 1 matters because Qt
        // rejects a pixel size of 0.
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(groesse * z))));
        f.setBold(fett);
        _schreibText->setFont(f);
        _schreibText->setStyleSheet(QStringLiteral("QTextEdit#%1 { background: transparent; color: %2;"
                                                   " border: 1px solid %3; }")
                                        .arg(_schreibText->objectName(), farbText(c), farbText(blau)));
        QPalette p = _schreibText->palette();
        // The placeholder takes the text colour at 35 % opacity, so it previews the colour without
        // looking like typed text.
        QColor hinweis = c;
        hinweis.setAlphaF(0.35);
        p.setColor(QPalette::PlaceholderText, hinweis);
        p.setColor(QPalette::Text, c);
        _schreibText->setPalette(p);
        _schreibText->setPlaceholderText(sprache::tr("Text"));
    }
    // Hiding or showing buttons changes the row's width, so it is measured again before placing.
    _werkzeugZeile->adjustSize();
    _platzieren();
}

QString SeitenEingabe::_schreibTextLesen() const { return _schreibText ? _schreibText->toPlainText() : QString(); }

// Escape finishes the entry and keeps what was typed, just as leaving the field does.
bool SeitenEingabe::_schreibTaste(QKeyEvent* e) {
    if (e->key() != Qt::Key_Escape)
        return false;  // Enter makes a new line
    _schreibText->clearFocus();
    schreibenBeenden();
    return true;
}

void SeitenEingabe::schreibenBeenden() {
    if (!_schreibEintrag)
        return;
    // Entry and text are copied and the entry reset before the box is hidden: hiding can cause a
    // FocusOut that calls this again, and the second call must find nothing open, or the text
    // would be added twice.
    const SchreibEintrag eintrag = *_schreibEintrag;
    const QString text = ohneEndLeerraum(_schreibTextLesen());
    _schreibEintrag.reset();
    if (_schreibKasten)
        _schreibKasten->hide();
    AnmerkungsSteuerung* st = _st();
    if (!_ebene || !st)
        return;
    _ebene->update();
    // Text of nothing but white space leaves no trace on the page.
    if (text.trimmed().isEmpty())
        return;
    // Page text goes to its own callback with size and font; the other kinds become an annotation
    // below.
    if (eintrag.seitenText) {
        // The callback is copied out of the overlay so that it can still run when _abgeben()
        // delays it.
        if (auto neuerText = _e().neuerText)
            _abgeben([neuerText, punkt = eintrag.punkt, t = NeuerSeitenText{st->groesse, st->pdfSchrift(), text}] {
                neuerText(punkt, t);
            });
        return;
    }
    // The anchor comes first; the tip, where the entry has one, is the second point.
    QList<PdfPunkt> punkte{eintrag.punkt};
    if (eintrag.spitze)
        punkte << *eintrag.spitze;
    // Size, colour, width and opacity are read now, not when the entry opened, so changes made
    // while typing count. A kind without opacity gets 1.0.
    const AnmerkungPtr neu = Anmerkung::neu({.art = eintrag.art,
                                             .punkte = punkte,
                                             .gefuellt = false,
                                             .deckkraft = eintrag.art.hatDeckkraft() ? st->deckkraft : 1.0,
                                             .drehung = eintrag.drehung,
                                             .farbe = st->farbeFuer(eintrag.art),
                                             .breite = st->breite,
                                             .text = text,
                                             .groesse = st->groesse,
                                             .massstab = 100});
    if (auto hinzufuegen = _e().beiHinzufuegen)
        _abgeben([hinzufuegen, neu] { hinzufuegen(neu); });
}

// ---- field entry --------------------------------------------------------------------

QList<FormFeldZeiger> SeitenEingabe::tabFelder() const {
    // The fields Tab can reach: text fields that are not read-only, put in order by
    // formular::tabFolge(). The list is fetched anew at each call, so a caller must not expect the
    // same pointers as before.
    QList<FormFeldZeiger> schreibbar;
    if (_ebene && _e().felder)
        for (const FormFeldZeiger& f : _e().felder())
            if (f && f->typ == FeldTyp::text && !f->nurLesen)
                schreibbar << f;
    return formular::tabFolge(schreibbar, _ebene && _e().spaltenFolge);
}

void SeitenEingabe::feldTippen(const FormFeldZeiger& feld) {
    if (!feld || !_ebene)
        return;
    if (feld->typ != FeldTyp::text || feld->nurLesen) {
        // A check box, a radio button or a choice takes no keyboard focus,
        // so the field being typed into would stay open: what it holds is
        // stored first, before the tapped field changes the document.
        if (_feld)
            feldBeenden();
        if (_schreibEintrag)
            schreibenBeenden();
        // Ending an entry runs callbacks that may take the overlay away, so it is tested again.
        if (!_ebene)
            return;
        if (_e().feldAntippen)
            _e().feldAntippen(feld);
        return;
    }
    // The open field tapped again keeps what is typed; another field still
    // open keeps what was typed into it.
    if (_feld && _feld->name == feld->name && _feld->rechteck == feld->rechteck)
        return;
    // Must come before _feld changes, because the old text is still in the box that the new field
    // will reuse.
    if (_feld)
        feldBeenden();
    // Set before the box is filled and placed: _feldTextSetzen() reads the length limit from it
    // and _platzieren() the rectangle.
    _feld = feld;
    ++_geoeffnet;
    _feldKastenBauen(feld->mehrzeilig);
    _feldTextSetzen(feld->wert, false);
    // What the box gives back can differ from the stored value without any typing: a multi-line
    // box turns "a\r\nb" into "a\nb". Comparing with this later keeps an untouched field from
    // being stored as changed.
    _feldGezeigt = _feldTextLesen();
    _platzieren();
    _feldKasten->show();
    _feldKasten->raise();
    _ebene->update();
    QTimer::singleShot(0, this, [this] { _feldFokus(); });
}

void SeitenEingabe::_feldFokus() {
    if (_ebene && _ebene->isVisible() && _feld && _feldKasten)
        _feldKasten->setFocus(Qt::OtherFocusReason);
}

// Provides a QPlainTextEdit for multi-line fields and a QLineEdit for the others. A box of the
// right kind is kept; otherwise a new one replaces it, and the caller fills, places and shows it.
void SeitenEingabe::_feldKastenBauen(bool mehrzeilig) {
    const bool passt = _feldKasten && (mehrzeilig ? qobject_cast<QPlainTextEdit*>(_feldKasten) != nullptr
                                                  : qobject_cast<QLineEdit*>(_feldKasten) != nullptr);
    if (passt)
        return;
    QWidget* alt = _feldKasten;
    const bool hatteFokus = alt && alt->hasFocus();
    QWidget* neu = nullptr;
    if (mehrzeilig) {
        auto* t = new QPlainTextEdit(_ebene);
        t->setTabChangesFocus(false);
        t->setFrameShape(QFrame::NoFrame);
        t->document()->setDocumentMargin(1);
        neu = t;
    } else {
        auto* z = new QLineEdit(_ebene);
        z->setFrame(false);
        z->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        neu = z;
    }
    neu->setObjectName(QStringLiteral("feld_eingabe"));
    // Opaque: the page below still shows the field's old value, which must
    // not shine through what is typed (the tint of the blue on white).
    neu->setStyleSheet(QStringLiteral("#feld_eingabe { background: #E8F1FA; color: black;"
                                      " border: 1px solid %1; padding: 0px 1px; }")
                           .arg(farbText(blau)));
    neu->installEventFilter(this);
    _feldKasten = neu;
    if (alt) {
        // Moving the focus from the old input to the new one is no commit.
        _feldWechsel = true;
        if (hatteFokus)
            neu->setFocus(Qt::OtherFocusReason);
        // The old box is cut off from eventFilter() before it is hidden, and deleted later rather
        // than at once, since a Tab press in that very box may be what led here.
        alt->removeEventFilter(this);
        alt->hide();
        alt->deleteLater();
        _feldWechsel = false;
    }
}

QString SeitenEingabe::_feldTextLesen() const {
    if (auto* z = qobject_cast<QLineEdit*>(_feldKasten))
        return z->text();
    if (auto* t = qobject_cast<QPlainTextEdit*>(_feldKasten))
        return t->toPlainText();
    return {};
}

void SeitenEingabe::_feldTextSetzen(const QString& text, bool markieren) {
    // The limit is set before the text, which would otherwise be cut. With a limit of 10, a value
    // of 14 characters raises it to 14 and one of 3 leaves it at 10; a field without a limit gets
    // 32767.
    if (auto* z = qobject_cast<QLineEdit*>(_feldKasten)) {
        // Typing stops at the field's limit; a value that is longer already
        // is shown whole, and the editor cuts it when it is taken.
        const int grenze = _feld && _feld->maxLaenge > 0 ? _feld->maxLaenge : 32767;
        z->setMaxLength(std::max(grenze, static_cast<int>(std::min<qsizetype>(text.size(), 32767))));
        z->setText(text);
        // Arriving by Tab selects the whole value, so typing replaces it; a tap puts the cursor at
        // the end instead.
        if (markieren)
            z->selectAll();
        else
            z->setCursorPosition(static_cast<int>(text.size()));
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(_feldKasten)) {
        t->setPlainText(text);
        if (markieren)
            t->selectAll();
        else
            t->moveCursor(QTextCursor::End);
    }
}

bool SeitenEingabe::_feldTaste(QKeyEvent* e) {
    if (!_feld)
        return false;
    const int k = e->key();
    // Escape stores the text as well. Enter ends a single-line field, while in a multi-line one it
    // falls through to the box.
    if (k == Qt::Key_Escape || ((k == Qt::Key_Return || k == Qt::Key_Enter) && !_feld->mehrzeilig)) {
        _feldKasten->clearFocus();
        feldBeenden();
        return true;
    }
    if (k != Qt::Key_Tab && k != Qt::Key_Backtab)
        return false;
    // Shift+Tab may arrive as Backtab or as Tab with the Shift modifier.
    const bool rueckwaerts = k == Qt::Key_Backtab || e->modifiers().testFlag(Qt::ShiftModifier);
    const QList<FormFeldZeiger> liste = tabFelder();
    qsizetype i = -1;
    // Name and rectangle together find the open field, since the fresh list may hold other
    // pointers and a name alone may occur at several places.
    for (qsizetype n = 0; n < liste.size(); ++n)
        if (liste[n]->name == _feld->name && liste[n]->rechteck == _feld->rechteck) {
            i = n;
            break;
        }
    const qsizetype j = rueckwaerts ? i - 1 : i + 1;
    // With three fields, Tab on the last gives j = 3 and Shift+Tab on the first gives j = -1. Both
    // end the entry and report the end, with true for backwards. A field no longer in the list (i
    // = -1) ends without a report.
    if (i < 0 || j < 0 || j >= liste.size()) {
        _feldKasten->clearFocus();
        feldBeenden();
        if (i >= 0 && _ebene && _e().feldTabEnde)
            _e().feldTabEnde(j < 0);
        return true;
    }
    // Field and text are saved before the box is refilled with the next field's value. The text
    // counts as changed if it differs from both the stored value and the form first shown.
    const FormFeldZeiger offen = _feld;
    const QString text = _feldTextLesen();
    const bool geaendert = text != offen->wert && text != _feldGezeigt;
    const FormFeldZeiger naechstes = liste[j];
    // The box moves first: storing the value rebuilds the editor, and the
    // box must already stand on the next field then.
    _feld = naechstes;
    _feldKastenBauen(naechstes->mehrzeilig);
    _feldTextSetzen(naechstes->wert, true);
    _feldGezeigt = _feldTextLesen();
    _platzieren();
    _feldKasten->show();
    _feldKasten->raise();
    // The same box, or a replacement that took over the focus, may have it already.
    if (!_feldKasten->hasFocus())
        _feldKasten->setFocus(Qt::TabFocusReason);
    _ebene->update();
    if (geaendert && _e().feldWertSetzen)
        _e().feldWertSetzen(offen, text);
    return true;
}

void SeitenEingabe::feldBeenden() {
    if (!_feld)
        return;
    // As with page text, the field is released before the box is hidden, so a FocusOut caused by
    // hiding finds nothing left to end.
    const FormFeldZeiger feld = _feld;
    const QString text = _feldTextLesen();
    _feld.reset();
    if (_feldKasten)
        _feldKasten->hide();
    if (!_ebene)
        return;
    _ebene->update();
    // An unchanged text is not stored, so merely visiting a field leaves the document as it was.
    if (text == feld->wert || text == _feldGezeigt)
        return;
    if (auto setzen = _e().feldWertSetzen)
        _abgeben([setzen, feld, text] { setzen(feld, text); });
}

// Takes up a waiting request to enter this page's fields by keyboard. Requests for another page
// stay untouched for the overlay they concern.
void SeitenEingabe::feldAnfrageBearbeiten() {
    AnmerkungsSteuerung* st = _ebene ? _st() : nullptr;
    if (!st || !st->feldAnfrage || st->feldAnfrage->seite != _ebene->seitenIndex())
        return;
    const bool rueckwaerts = st->feldAnfrage->rueckwaerts;
    // Taken without a notification: no other overlay is concerned.
    st->feldAnfrage.reset();
    // Opens the first field, or the last when moving backwards, one turn later. If the page has no
    // writable text field by then, the request simply lapses.
    QTimer::singleShot(0, this, [this, rueckwaerts] {
        if (!_ebene || !_ebene->isVisible())
            return;
        const QList<FormFeldZeiger> liste = tabFelder();
        if (!liste.isEmpty())
            feldTippen(rueckwaerts ? liste.last() : liste.first());
    });
}

// ---- placing ------------------------------------------------------------------------

void SeitenEingabe::aufbauen() {
    // Zoom or colour may have changed since the last build, so the text box is restyled before the
    // boxes are placed.
    if (_schreibEintrag)
        _schreibKastenAktualisieren();
    _platzieren();
    // The overlay makes its tap targets anew at each build: the open boxes
    // stay above them, so a click into a box moves its cursor.
    if (_schreibEintrag && _schreibKasten)
        _schreibKasten->raise();
    if (_feld && _feldKasten)
        _feldKasten->raise();
}

// Turns page coordinates into widget geometry for whichever boxes are open; with none open it
// changes nothing.
void SeitenEingabe::_platzieren() {
    if (!_ebene)
        return;
    const double breite = _ebene->width();
    if (_schreibEintrag && _schreibKasten && _schreibText) {
        const QPointF a = _ebene->zuBildschirm(_schreibEintrag->punkt);
        // The box reaches to the right edge of the page, but keeps mindestBreite if less room is
        // left.
        const double kastenBreite = std::max(mindestBreite, breite - a.x());
        // As wide as the text needs, within the box.
        const QFontMetricsF m(_schreibText->font());
        // Starting from the placeholder's width keeps the hint readable while the field is empty.
        double textBreite = m.horizontalAdvance(sprache::tr("Text"));
        for (const QString& zeile : _schreibText->toPlainText().split(QLatin1Char('\n')))
            textBreite = std::max(textBreite, m.horizontalAdvance(zeile));
        // Both document margins plus a border of 1 on each side: with a margin of 2 this is 2 * 2
        // + 2 = 6.
        const double rand = 2 * _schreibText->document()->documentMargin() + 2;
        // The spare character width keeps a line from wrapping while its next letter is typed.
        // Once kastenBreite is reached, the text wraps and the field grows downwards.
        const double feldBreite = std::min(kastenBreite, textBreite + rand + m.averageCharWidth() + 2);
        // A separate document measures the height, leaving the edited one alone. "X" stands in for
        // empty text so that one line of height remains; the 2 taken off the width and added to
        // the height is the border.
        QTextDocument probe;
        probe.setDefaultFont(_schreibText->font());
        probe.setDocumentMargin(_schreibText->document()->documentMargin());
        probe.setPlainText(_schreibText->toPlainText().isEmpty() ? QStringLiteral("X") : _schreibText->toPlainText());
        probe.setTextWidth(feldBreite - 2);
        const double feldHoehe = std::ceil(probe.size().height()) + 2;
        const QSize zeile = _werkzeugZeile->sizeHint();
        // Above the text when there is room on the page, else below it: a
        // child of the overlay cannot reach beyond the page.
        const bool oben = a.y() - zeilenHoehe - abstand >= 0;
        // The typed glyphs stand where the finished text will be painted:
        // the field's border and margin lie outside the anchor.
        const double innen = rand / 2;
        // With rand = 6 and the anchor at (100, 200), the box starts at x = 97. The field's top
        // lands at 197 either way: with the row above, feldY adds back the row height and gap
        // subtracted here; with the row below, feldY is 0.
        const double kastenOben = (oben ? a.y() - zeilenHoehe - abstand : a.y()) - innen;
        _schreibKasten->setGeometry(
            QRectF(a.x() - innen, kastenOben, kastenBreite, zeilenHoehe + abstand + feldHoehe).toAlignedRect());
        const double zeileY = oben ? 0 : feldHoehe + abstand;
        const double feldY = oben ? zeilenHoehe + abstand : 0;
        _werkzeugZeile->setGeometry(0, static_cast<int>(zeileY), zeile.width(), static_cast<int>(zeilenHoehe));
        _schreibText->setGeometry(QRectF(0, feldY, feldBreite, feldHoehe).toAlignedRect());
    }
    if (_feld && _feldKasten) {
        const QPointF p1 = _ebene->zuBildschirm({_feld->rechteck.links, _feld->rechteck.oben});
        const QPointF p2 = _ebene->zuBildschirm({_feld->rechteck.rechts, _feld->rechteck.unten});
        // Mapping to the screen may swap the corners, so the rectangle is normalised to a positive
        // width and height before its height limits the font.
        const QRectF r = QRectF(p1, p2).normalized();
        QFont f = _feldKasten->font();
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(feldSchrift(_feld->schriftgroesse, _ebene->zoomFaktor(), r.height())))));
        _feldKasten->setFont(f);
        _feldKasten->setGeometry(r.toAlignedRect());
    }
}

}  // namespace velmor
