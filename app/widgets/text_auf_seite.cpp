/*
 * Lays a text field and a format bar over a page so that a line or paragraph can be edited where
 * it stands. The format choices live in members; a button changes one, darstellen() then brings
 * bar, font and document into line with them, and anordnen() fits the field to its text and places
 * the bar. Typing only needs anordnen(), while a new size runs darstellen() again because the
 * scale follows the width. The edit ends once, guarded by _beendet: beenden() hands the result of
 * aenderung() or null to one callback, and the button for the full dialog uses the other.
 */
#include "widgets/text_auf_seite.h"

#include "l10n/sprache.h"
#include "widgets/text_dialoge.h"
#include "widgets/rechtschreibung.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

// Used for the bar's fixed height and again in anordnen() to place it above the field.
constexpr int k_leistenHoehe = 34;
// Smallest width of the field in pixels, so that a very short text still leaves room to type.
constexpr int k_feldMin = 80;

// A round swatch of the bar.
class Farbpunkt : public QToolButton {
public:
    Farbpunkt(quint32 farbe, QWidget* eltern) : QToolButton(eltern), _farbe(farbe) { setFixedSize(24, 30); }

protected:
    // Replaces the whole look of the tool button. The 18 pixel circle sits centred in the 24 by 30
    // button, and a thicker blue ring marks the chosen colour.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(3, 6, 18, 18);
        // The top byte counts as opacity, so colours passed in need it set to be visible.
        p.setBrush(QColor::fromRgba(_farbe));
        p.setPen(isChecked() ? QPen(QColor(0x19, 0x76, 0xD2), 2.5) : QPen(Qt::gray, 1));
        p.drawEllipse(r);
    }

private:
    quint32 _farbe;
};

QFrame* trenner(QWidget* eltern) {
    auto* t = new QFrame(eltern);
    t->setFrameShape(QFrame::VLine);
    t->setFixedWidth(9);
    t->setStyleSheet(QStringLiteral("color: #BDBDBD;"));
    return t;
}

}  // namespace

// The style is read from the member _info, as the parameter `info` has been moved from by then.
// For this _info must stay declared before _stil.
TextAufSeite::TextAufSeite(AnsichtSeite seite, TextObjektInfo info, Ende beiEnde, Dialog beiDialog, QWidget* eltern)
    : QWidget(eltern), _seite(seite), _info(std::move(info)), _beiEnde(std::move(beiEnde)),
      _beiDialog(std::move(beiDialog)), _stil(_info.schrift) {
    setObjectName(QStringLiteral("text_auf_seite"));
    // Only a paragraph has several lines to judge the alignment by; a single line stays at left.
    if (_info.absatzZeilen) {
        QList<PdfRechteck> rechtecke;
        for (const TextZeile& z : *_info.absatzZeilen)
            rechtecke << z.rechteck;
        _erkannt = text_aenderung::ausrichtungErkennen(rechtecke);
    }
    // _erkannt keeps the detected value, against which aenderung() later tells whether the user
    // chose another alignment.
    _ausrichtung = _erkannt;

    _text = new QTextEdit(this);
    _text->setObjectName(QStringLiteral("text_auf_seite_bearbeiten"));
    // Pasted text arrives without its own formatting, as one format holds for the whole field.
    _text->setAcceptRichText(false);
    // No scroll bars are needed: anordnen() makes the field as high as its text.
    _text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _text->setFrameShape(QFrame::NoFrame);
    _text->document()->setDocumentMargin(2);
    _text->setStyleSheet(QStringLiteral("QTextEdit { background: white; border: 1px solid #1976D2; }"));
    // Filled before contentsChanged is connected: anordnen() also moves the bar, which does not
    // exist yet at this point.
    _text->setPlainText(alt());
    rechtschreibung::anschliessen(_text);
    _text->installEventFilter(this);
    connect(_text->document(), &QTextDocument::contentsChanged, this, [this] { anordnen(); });
    connect(_text, &QTextEdit::textChanged, this, &TextAufSeite::entwurfGeaendert);

    _leiste = new QFrame(this);
    _leiste->setObjectName(QStringLiteral("text_seite_leiste"));
    _leiste->setFixedHeight(k_leistenHoehe);
    // untranslated: a style sheet.
    _leiste->setStyleSheet(QStringLiteral("#text_seite_leiste { background: palette(window); border-radius: 6px; "
                                          "border: 1px solid #BDBDBD; }"));
    leisteBauen();
    darstellen();

    // Once shown, the cursor waits at the end of the text.
    QTimer::singleShot(0, this, [this] {
        // The edit may already have ended before this delayed call runs; focus must not be taken
        // then.
        if (_beendet)
            return;
        _text->setFocus(Qt::OtherFocusReason);
        QTextCursor c = _text->textCursor();
        c.movePosition(QTextCursor::End);
        _text->setTextCursor(c);
    });
}

QString TextAufSeite::alt() const { return _info.absatzZeilen ? _info.absatzText() : _info.text; }

// Takes the distance between the bottom edges of the first two lines, divided by the font size:
// 14.4 points apart at size 12 gives 1.2. A single line or a size that is not positive falls back
// to 1.2, and the clamp holds odd distances within 0.9 and 3.0.
double TextAufSeite::zeilenhoehe() const {
    if (!_info.absatzZeilen || _info.absatzZeilen->size() < 2 || !(_info.groesse > 0))
        return 1.2;
    const double d = std::abs((*_info.absatzZeilen)[0].rechteck.unten - (*_info.absatzZeilen)[1].rechteck.unten);
    return std::clamp(d / _info.groesse, 0.9, 3.0);
}

// Bold, italic and colour stay empty when the user has not chosen them, so a rebuilt editor still
// follows the font and colour of the page.
TextEntwurf TextAufSeite::entwurf() const {
    return {.text = _text->toPlainText(),
            .fett = _fett,
            .kursiv = _kursiv,
            .unterstrichen = _unterstrichen,
            .durchgestrichen = _durchgestrichen,
            .silbentrennung = _silbentrennung,
            .farbe = _farbe,
            .ausrichtung = _ausrichtung};
}

void TextAufSeite::entwurfSetzen(const TextEntwurf& entwurf) {
    _fett = entwurf.fett;
    _kursiv = entwurf.kursiv;
    _unterstrichen = entwurf.unterstrichen;
    _durchgestrichen = entwurf.durchgestrichen;
    _silbentrennung = entwurf.silbentrennung;
    _farbe = entwurf.farbe;
    // Alignment belongs to a paragraph; a line keeps its own.
    if (_info.absatzZeilen)
        _ausrichtung = entwurf.ausrichtung;
    // Setting the text resets cursor and undo history, so an equal text is left alone.
    if (_text->toPlainText() != entwurf.text)
        _text->setPlainText(entwurf.text);
    darstellen();
}

// Shared path of the bar's buttons: run the action, then refresh the display and report the draft,
// unless the action ended the edit.
QToolButton* TextAufSeite::knopf(const QString& schluessel, const QString& zeichen, const QString& tipp,
                                 std::function<void()> aktion) {
    auto* k = new QToolButton(_leiste);
    k->setObjectName(schluessel);
    k->setText(zeichen);
    k->setToolTip(tipp);
    k->setFixedSize(30, 30);
    k->setAutoRaise(true);
    // Taking the focus would send a FocusOut to the field, and eventFilter() would end the edit on
    // a mere click on the bar.
    k->setFocusPolicy(Qt::NoFocus);
    connect(k, &QToolButton::clicked, this, [this, aktion = std::move(aktion)] {
        aktion();
        // Read after the action, so the overlay must outlive it: an owner that drops the overlay
        // from its callback has to delete it later, not at once.
        if (!_beendet) {
            darstellen();
            emit entwurfGeaendert();
        }
    });
    _leiste->layout()->addWidget(k);
    return k;
}

void TextAufSeite::leisteBauen() {
    // Has to exist before the first knopf() call, which adds its button to the layout of the bar.
    auto* l = new QHBoxLayout(_leiste);
    l->setContentsMargins(2, 2, 2, 2);
    l->setSpacing(0);
    // Ties the checked state to a condition that darstellen() evaluates anew. Qt toggles a
    // checkable button on every click, so clicking the alignment already chosen would otherwise
    // switch its mark off.
    auto aktiv = [this](QToolButton* k, std::function<bool()> wenn) {
        k->setCheckable(true);
        _aktivWenn.append({k, std::move(wenn)});
    };
    // Flips what is shown, not what is stored: with a bold font and no choice yet, the first click
    // stores false.
    QToolButton* k = knopf(QStringLiteral("text_seite_fett"), sprache::tr("F"), sprache::tr("Fett"),
                           [this] { _fett = !gezeigtFett(); });
    QFont f = k->font();
    f.setBold(true);
    k->setFont(f);
    aktiv(k, [this] { return gezeigtFett(); });
    k = knopf(QStringLiteral("text_seite_kursiv"), sprache::tr("K"), sprache::tr("Kursiv"),
              [this] { _kursiv = !gezeigtKursiv(); });
    f = k->font();
    f.setItalic(true);
    k->setFont(f);
    aktiv(k, [this] { return gezeigtKursiv(); });
    k = knopf(QStringLiteral("text_seite_unter"), sprache::tr("U"), sprache::tr("Unterstrichen"),
              [this] { _unterstrichen = !_unterstrichen; });
    f = k->font();
    f.setUnderline(true);
    k->setFont(f);
    aktiv(k, [this] { return _unterstrichen; });
    k = knopf(QStringLiteral("text_seite_durch"), sprache::tr("S"), sprache::tr("Durchgestrichen"),
              [this] { _durchgestrichen = !_durchgestrichen; });
    f = k->font();
    f.setStrikeOut(true);
    k->setFont(f);
    aktiv(k, [this] { return _durchgestrichen; });

    // Alignment and hyphenation are offered for paragraphs only; aenderung() leaves both out for a
    // single line.
    if (_info.absatzZeilen) {
        l->addWidget(trenner(_leiste));
        const QList<std::tuple<TextAusrichtung, QString, QString, QString>> arten{
            {TextAusrichtung::links, QStringLiteral("links"), QStringLiteral("⇤"), sprache::tr("Linksbündig")},
            {TextAusrichtung::zentriert, QStringLiteral("zentriert"), QStringLiteral("↔"), sprache::tr("Zentriert")},
            {TextAusrichtung::rechts, QStringLiteral("rechts"), QStringLiteral("⇥"), sprache::tr("Rechtsbündig")},
            {TextAusrichtung::block, QStringLiteral("block"), QStringLiteral("☰"), sprache::tr("Blocksatz")}};
        for (const auto& [art, name, zeichen, tipp] : arten) {
            // `art` is copied into both functions, since the list is gone by the time a button is
            // clicked.
            k = knopf(QStringLiteral("text_seite_") + name, zeichen, tipp, [this, art = art] { _ausrichtung = art; });
            aktiv(k, [this, art = art] { return _ausrichtung == art; });
        }
        k = knopf(QStringLiteral("text_seite_silben"), QStringLiteral("↵"), sprache::tr("Silbentrennung"),
                  [this] { _silbentrennung = !_silbentrennung; });
        aktiv(k, [this] { return _silbentrennung; });
    }

    l->addWidget(trenner(_leiste));
    for (quint32 farbe : textFarben) {
        auto* punkt = new Farbpunkt(farbe, _leiste);
        punkt->setObjectName(QStringLiteral("text_seite_farbe_") + QString::number(farbe));
        punkt->setToolTip(sprache::tr("Farbe"));
        punkt->setFocusPolicy(Qt::NoFocus);
        punkt->setCheckable(true);
        // Once a colour is picked, another click can only replace it; no button returns to the
        // text's own colour.
        connect(punkt, &QToolButton::clicked, this, [this, farbe] {
            _farbe = farbe;
            if (!_beendet) {
                darstellen();
                emit entwurfGeaendert();
            }
        });
        l->addWidget(punkt);
        // As long as no colour is picked the comparison is false for every swatch, so none is
        // marked.
        _aktivWenn.append({punkt, [this, farbe] { return _farbe == farbe; }});
    }
    l->addWidget(trenner(_leiste));
    knopf(QStringLiteral("text_seite_mehr"), QStringLiteral("⋯"), sprache::tr("Mehr … (Schrift, Größe, Zeilenabstand)"),
          [this] {
              if (_beendet)
                  return;
              // Set before the callback, so that the field losing its focus to the dialog does not
              // also apply the change through beenden().
              _beendet = true;
              if (_beiDialog)
                  _beiDialog(_text->toPlainText());
          });
    knopf(QStringLiteral("text_seite_ok"), QStringLiteral("✓"), sprache::tr("Übernehmen (Esc)"),
          [this] { beenden(true); });
    knopf(QStringLiteral("text_seite_abbrechen"), QStringLiteral("✕"), sprache::tr("Verwerfen"),
          [this] { beenden(false); });
}

void TextAufSeite::darstellen() {
    for (const auto& [k, wenn] : _aktivWenn) {
        k->setChecked(wenn());
        // Swatches paint their checked state themselves; the other buttons get a tinted
        // background.
        if (!dynamic_cast<Farbpunkt*>(k))
            k->setStyleSheet(wenn() ? QStringLiteral("QToolButton { background: rgba(25, 118, 210, 38); }")
                                    : QString());
    }
    // Pixels per point: a page 600 points wide shown at 900 pixels gives 1.5, so 12 point text is
    // set at 18 pixels. The constructor's call may still see a provisional width; resizeEvent()
    // repeats this with the real one.
    const double k = _seite.breite > 0 ? width() / _seite.breite : 1.0;
    const QColor farbe = QColor::fromRgba(gezeigteFarbe());
    QFont schrift(_stil.art() == u"serif"  ? QStringLiteral("Times New Roman")
                  : _stil.art() == u"mono" ? QStringLiteral("Courier New")
                                           : QStringLiteral("Arial"));
    schrift.setFamilies({schrift.family(), QStringLiteral("Arial"), QStringLiteral("Roboto")});
    // At least 4 pixels, because QFont needs a positive pixel size and a tiny scale could round to
    // zero.
    schrift.setPixelSize(std::max(4, int(std::lround(std::max(k * _info.groesse, 4.0)))));
    schrift.setWeight(gezeigtFett() ? QFont::Bold : QFont::Normal);
    schrift.setItalic(gezeigtKursiv());
    schrift.setUnderline(_unterstrichen);
    schrift.setStrikeOut(_durchgestrichen);
    _text->setFont(schrift);
    QPalette pal = _text->palette();
    pal.setColor(QPalette::Text, farbe);
    _text->setPalette(pal);
    _text->setCursorWidth(2);

    const Qt::Alignment ausrichtung = _ausrichtung == TextAusrichtung::zentriert ? Qt::AlignHCenter
                                      : _ausrichtung == TextAusrichtung::rechts  ? Qt::AlignRight
                                      : _ausrichtung == TextAusrichtung::block   ? Qt::AlignJustify
                                                                                 : Qt::AlignLeft;
    // The whole document takes format and colour; the user's cursor stays.
    const QSignalBlocker sperre(_text->document());
    // A cursor of its own leaves the user's selection alone. The document's signals are blocked
    // meanwhile, as the format changes would otherwise run anordnen() midway and be reported as
    // edits; hence the direct call at the end.
    QTextCursor alles(_text->document());
    alles.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setAlignment(ausrichtung);
    // Proportional height is given in percent, so a factor of 1.2 becomes 120.
    block.setLineHeight(zeilenhoehe() * 100, QTextBlockFormat::ProportionalHeight);
    alles.mergeBlockFormat(block);
    QTextCharFormat zeichen;
    zeichen.setForeground(farbe);
    zeichen.setFont(schrift);
    alles.mergeCharFormat(zeichen);
    // Merging reaches only characters already there; this makes text typed next, also into an
    // empty field, take the same format.
    _text->setCurrentCharFormat(zeichen);
    anordnen();
}

// Maps the rectangle of each paragraph line, or the one of a single line, from the page to the
// overlay, joins them and adds 3 pixels on every side.
QRectF TextAufSeite::rahmen() const {
    const QRectF ziel(QPointF(0, 0), QSizeF(size()));
    QList<PdfRechteck> rechtecke;
    if (_info.absatzZeilen)
        for (const TextZeile& z : *_info.absatzZeilen)
            rechtecke << z.rechteck;
    else
        rechtecke << _info.rechteck;
    QRectF r;
    for (const PdfRechteck& p : rechtecke)
        r = r.isNull() ? ansicht_geometrie::seitenRechteckInRechteck(_seite, p, ziel)
                       : r.united(ansicht_geometrie::seitenRechteckInRechteck(_seite, p, ziel));
    return r.adjusted(-3, -3, 3, 3);
}

void TextAufSeite::anordnen() {
    const QRectF r = rahmen();
    const int breite = int(std::ceil(std::max(r.width(), double(k_feldMin))));
    // The wrap width comes first, as the height read next depends on it. The 2 pixels are the left
    // and right border; the height adds 2 for top and bottom.
    _text->document()->setTextWidth(breite - 2);
    const int hoehe = int(std::ceil(_text->document()->size().height())) + 2;
    _text->setGeometry(int(std::floor(r.left())), int(std::floor(r.top())), breite, hoehe);
    _leiste->adjustSize();
    // The bar stands above the field, from its left edge; text in a
    // right-hand column or at the top of the page moves it left, or below
    // the field, so that every button stays on the page (the overlay
    // clips what leaves it).
    int x = int(std::floor(r.left()));
    // With an overlay 600 wide and a bar of 400, a field starting at 350 gets its bar at 200. The
    // outer max keeps a bar wider than the page at the left edge.
    x = std::max(0, std::min(x, width() - _leiste->width()));
    // Leaves a gap of 4 pixels. A field starting at 30 would put the bar at 30 - 4 - 34 = -8, so
    // it goes below instead, where 1 is added because bottom() is the last row inside the field.
    int y = int(std::floor(r.top())) - 4 - k_leistenHoehe;
    if (y < 0)
        y = _text->geometry().bottom() + 1 + 4;
    _leiste->move(x, y);
    // Only the field and the bar take clicks; the page stays reachable.
    setMask(QRegion(_text->geometry()).united(QRegion(_leiste->geometry())));
}

void TextAufSeite::resizeEvent(QResizeEvent* ereignis) {
    QWidget::resizeEvent(ereignis);
    // Font size and positions both follow from the width, so moving the field alone would not do.
    darstellen();
}

bool TextAufSeite::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (objekt == _text) {
        if (ereignis->type() == QEvent::KeyPress) {
            auto* t = static_cast<QKeyEvent*>(ereignis);
            // A key held down does not end the edit; only a fresh press counts.
            if (!t->isAutoRepeat()) {
                const bool strg = t->modifiers() & Qt::ControlModifier;
                // Return without Ctrl passes through to the field and starts a new line.
                if (t->key() == Qt::Key_Escape || (t->key() == Qt::Key_Return && strg)) {
                    beenden(true);
                    // Consumes the key, so the field does not act on it as well.
                    return true;
                }
            }
        } else if (ereignis->type() == QEvent::FocusOut) {
            // A context menu or another window in front is no end of the edit.
            const Qt::FocusReason grund = static_cast<QFocusEvent*>(ereignis)->reason();
            // Nor is the page's overlay going away under it (a new rendering,
            // the page scrolled off): the owner builds the editor anew.
            if (grund != Qt::PopupFocusReason && grund != Qt::ActiveWindowFocusReason)
                QTimer::singleShot(0, this, [this] {
                    // Checked one event loop turn later, when a hidden overlay shows as such. If
                    // the overlay has been deleted by then, the timer does not fire; if the edit
                    // has ended, beenden() returns at once.
                    if (_text->isVisible())
                        beenden(true);
                });
        }
    }
    return QWidget::eventFilter(objekt, ereignis);
}

void TextAufSeite::beenden(bool anwenden) {
    if (_beendet)
        return;
    // Set before the callback, which may itself take the focus from the field and lead here again.
    _beendet = true;
    const TextAenderungPtr a = anwenden ? aenderung() : nullptr;
    // Called with null too, so the owner learns of the end even when nothing is to be changed.
    if (_beiEnde)
        _beiEnde(a);
}

namespace {

// Also drops line breaks at the end; leading white space stays.
QString ohneEndLeerraum(QString text) {
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

}  // namespace

// Compares the input with the font, the detected alignment and the text as read, and builds a
// change only from what differs.
TextAenderungPtr TextAufSeite::aenderung() const {
    const QString neu = ohneEndLeerraum(_text->toPlainText());
    // A choice equal to the font's own style counts as none: two clicks on a bold text store true,
    // which becomes empty here. An unset choice never equals a bool and stays empty.
    const std::optional<bool> fett = _fett == _stil.fett() ? std::nullopt : _fett;
    const std::optional<bool> kursiv = _kursiv == _stil.kursiv() ? std::nullopt : _kursiv;
    // A field holding only white space gives no change, whatever formats were chosen, so clearing
    // it does not remove the text from the page.
    if (neu.trimmed().isEmpty())
        return nullptr;
    // The text read from the page may end in white space itself (a run
    // set with a space before its neighbour): both sides are compared
    // without it, or leaving the editor untouched would re-set the text.
    if (neu == ohneEndLeerraum(alt()) && !fett && !kursiv && !_unterstrichen && !_durchgestrichen && !_farbe &&
        _ausrichtung == _erkannt)
        return nullptr;
    const bool absatz = _info.absatzZeilen.has_value();
    // `alt` goes out exactly as read, while `neu` has lost its trailing white space. Left
    // alignment is passed as an empty value, like that of a single line.
    return std::make_shared<const TextAenderung>(TextAenderung{
        .silbentrennung = absatz && _silbentrennung,
        .ausrichtung = absatz && _ausrichtung != TextAusrichtung::links ? std::optional(_ausrichtung) : std::nullopt,
        .fett = fett,
        .kursiv = kursiv,
        .unterstrichen = _unterstrichen,
        .durchgestrichen = _durchgestrichen,
        .absatzZeilen = _info.absatzZeilen,
        .rechteck = _info.rechteck,
        .alt = alt(),
        .neu = neu,
        .farbe = _farbe});
}

}  // namespace velmor
