/*
 * Builds the settings dialog in its constructor and writes the settings back when the user saves.
 * Colours, stroke width and font size are held in _kopie while the dialog is open; the other
 * settings stay in their controls until _speichern collects both. The constructor creates most
 * widgets without text, and _aktualisieren fills them in, at the end of construction and again
 * after a language change, a slider move or an update check. It touches nearly every widget, so it
 * must not run before all of them exist. einstellungenZeigen wraps the dialog in a future that
 * completes on closing.
 */
#include "widgets/einstellungen_dialog.h"

#include "kern/einstellungen.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "theme.h"
#include "widgets/dialog_bau.h"
#include "widgets/schalter.h"
#include "widgets/update_anzeige.h"
#include "widgets/werkzeugleiste_farben.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace velmor {

namespace {

// The installed version as the update section names it.
const QString installierteVersion = QStringLiteral("0.56.0");

// The stroke-width slider runs in steps of 0.5 from 0.5 to 8, the font-size
// slider in steps of 1 from 6 to 36.
constexpr double breiteMin = 0.5, breiteSchritt = 0.5;
// The highest step number, not the number of positions: step 15 is 0.5 + 15 * 0.5 = 8, and with
// step 0 there are 16 positions.
constexpr int breiteStufen = 15;
constexpr int groesseMin = 6, groesseMax = 36;

// One round colour field; the chosen one carries a thick ring in the
// primary colour, the others a thin grey one.
class FarbFeld : public QAbstractButton {
public:
    FarbFeld(quint32 argb, QWidget* parent) : QAbstractButton(parent), _argb(argb) {
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
    }
    quint32 argb() const { return _argb; }
    void setzeGewaehlt(bool gewaehlt) {
        _gewaehlt = gewaehlt;
        // The dynamic property makes the choice readable by name from outside, where the class
        // itself is not visible; painting uses the field.
        setProperty("gewaehlt", gewaehlt);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The centre is taken in floating point: for 34 pixels it is 17, while QRect::center would
        // round to 16 and shift the circle.
        const QPointF mitte = QRectF(rect()).center();
        const qreal rand = _gewaehlt ? 3 : 1;
        p.setPen(QPen(_gewaehlt ? theme::aktuell().primaer : QColor(0x9E, 0x9E, 0x9E), rand));
        // fromRgba keeps the alpha part; the plain QColor constructor would ignore it and paint a
        // translucent colour opaque.
        p.setBrush(QColor::fromRgba(_argb));
        // The pen is drawn half inside and half outside the outline. Taking off half its width
        // keeps the outer edge at 14 in both states: 12.5 + 1.5 when chosen, 13.5 + 0.5 when not.
        const qreal r = 14 - rand / 2;
        p.drawEllipse(mitte, r, r);
    }

private:
    quint32 _argb;
    bool _gewaehlt = false;
};

QLabel* beschriftung(QWidget* parent, const char* rolle = nullptr) {
    auto* l = new QLabel(parent);
    // The dialog's width is fixed, so longer translations have to wrap instead of widening the
    // label.
    l->setWordWrap(true);
    if (rolle)
        l->setProperty("rolle", QString::fromLatin1(rolle));
    return l;
}

QFrame* trenner(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    // A plain frame is drawn in the foreground colour, which the style sheet below sets; a raised
    // or sunken one would use shading colours.
    f->setFrameShadow(QFrame::Plain);
    f->setStyleSheet(QStringLiteral("color: %1").arg(theme::aktuell().umrissLeise.name()));
    return f;
}

QString zeitText(const QDateTime& zeit) { return sprache::datumText(zeit); }

// Marks the fields whose colour equals `wert` and clears the others. The cast is unchecked, so the
// list may hold FarbFeld objects only. The unsigned colour is widened, so 0xFF000000 compares as
// 4278190080 and not as a negative number. A value that is not offered leaves every field
// unmarked.
void farbenMarkieren(const QList<QWidget*>& felder, qint64 wert) {
    for (QWidget* w : felder) {
        auto* f = static_cast<FarbFeld*>(w);
        f->setzeGewaehlt(static_cast<qint64>(f->argb()) == wert);
    }
}

}  // namespace

EinstellungenDialog::EinstellungenDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("einstellungen_dialog"));
    setModal(true);
    const Einstellungen& e = Einstellungen::instanz();
    // Filled by position, so the order must match the members of Kopie; swapping two of the same
    // type would still compile.
    _kopie = {e.farbe, e.markerFarbe, e.breite, e.schriftgroesse};

    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    aussen->setSpacing(0);
    auto* rolle = new QScrollArea(this);
    rolle->setWidgetResizable(true);
    rolle->setFrameShape(QFrame::NoFrame);
    rolle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inhalt = new QWidget(rolle);
    auto* spalte = new QVBoxLayout(inhalt);
    spalte->setContentsMargins(24, 22, 24, 12);
    spalte->setSpacing(6);
    rolle->setWidget(inhalt);
    aussen->addWidget(rolle, 1);

    _ueberschrift = beschriftung(inhalt);
    QFont gross = _ueberschrift->font();
    gross.setPointSizeF(gross.pointSizeF() * 1.5);
    _ueberschrift->setFont(gross);
    spalte->addWidget(_ueberschrift);
    spalte->addSpacing(10);

    // Language: the device's language first, then the seven languages under
    // their own names. A stored code outside the list shows no choice.
    _spracheBeschriftung = beschriftung(inhalt, "leise");
    _sprache = new QComboBox(inhalt);
    _sprache->setObjectName(QStringLiteral("einstellung_sprache"));
    theme::auswahlListe(_sprache);
    // The text stays blank here because it depends on the language; _aktualisieren sets it by
    // index 0, so this entry must remain the first. The language names below are the same in every
    // language and are set once.
    _sprache->addItem(QString(), QString());
    for (const auto& [code, name] : sprache::sprachNamen())
        _sprache->addItem(name, code);
    _sprache->setCurrentIndex(_sprache->findData(e.sprache));
    spalte->addWidget(_spracheBeschriftung);
    spalte->addWidget(_sprache);
    spalte->addSpacing(6);

    _darstellungBeschriftung = beschriftung(inhalt, "leise");
    _darstellung = new QComboBox(inhalt);
    _darstellung->setObjectName(QStringLiteral("einstellung_darstellung"));
    theme::auswahlListe(_darstellung);
    // _aktualisieren names these entries by position, so a new or moved value needs the same
    // change there.
    for (const char* wert : {"system", "hell", "dunkel"})
        _darstellung->addItem(QString(), QString::fromLatin1(wert));
    _darstellung->setCurrentIndex(_darstellung->findData(e.darstellung));
    spalte->addWidget(_darstellungBeschriftung);
    spalte->addWidget(_darstellung);
    spalte->addSpacing(8);

    // Adds a row with title and explanation on the left and a switch on the right. The two labels
    // are handed back through the reference parameters, still empty, so that _aktualisieren can
    // fill them.
    auto schalterZeile = [&](const char* schluessel, bool an, QLabel*& titel, QLabel*& text) {
        auto* zeile = new QWidget(inhalt);
        auto* h = new QHBoxLayout(zeile);
        h->setContentsMargins(0, 4, 0, 4);
        auto* texte = new QVBoxLayout;
        texte->setSpacing(1);
        titel = beschriftung(zeile);
        text = beschriftung(zeile, "leise");
        texte->addWidget(titel);
        texte->addWidget(text);
        h->addLayout(texte, 1);
        auto* s = new Schalter(zeile);
        s->setObjectName(QString::fromLatin1(schluessel));
        s->setChecked(an);
        h->addWidget(s, 0, Qt::AlignVCenter);
        spalte->addWidget(zeile);
        return s;
    };
    _nacht = schalterZeile("einstellung_nacht", e.nachtmodus, _nachtTitel, _nachtText);
    _formular = schalterZeile("einstellung_formular", e.formularErkennenBeimOeffnen, _formularTitel, _formularText);
    spalte->addSpacing(6);

    _autorBeschriftung = beschriftung(inhalt, "leise");
    _autor = new QLineEdit(e.autor, inhalt);
    _autor->setObjectName(QStringLiteral("einstellung_autor"));
    _autor->setProperty("rolle", QStringLiteral("feld"));
    spalte->addWidget(_autorBeschriftung);
    spalte->addWidget(_autor);
    spalte->addSpacing(10);

    // Adds a row of colour fields bound to one member of _kopie. The click handlers keep a
    // reference to `felder` and use it long after the constructor is done, so it has to be a
    // member list of the dialog, never a local one. A click changes the working copy and moves the
    // ring.
    auto farbZeile = [&](const QList<FarbWahl>& wahl, const QString& praefix, qint64 Kopie::*feld,
                         QList<QWidget*>& felder) {
        auto* zeile = new QHBoxLayout;
        zeile->setSpacing(8);
        for (int i = 0; i < wahl.size(); ++i) {
            auto* f = new FarbFeld(wahl[i].argb, inhalt);
            f->setObjectName(praefix + QString::number(i));
            felder.append(f);
            zeile->addWidget(f);
            connect(f, &QAbstractButton::clicked, this, [this, f, feld, &felder] {
                _kopie.*feld = f->argb();
                farbenMarkieren(felder, _kopie.*feld);
            });
        }
        zeile->addStretch(1);
        farbenMarkieren(felder, _kopie.*feld);
        spalte->addLayout(zeile);
    };
    _stiftUeberschrift = beschriftung(inhalt);
    spalte->addWidget(_stiftUeberschrift);
    farbZeile(werkzeugleiste::farben(), QStringLiteral("stiftfarbe_"), &Kopie::farbe, _stiftFelder);
    spalte->addSpacing(6);
    _markerUeberschrift = beschriftung(inhalt);
    spalte->addWidget(_markerUeberschrift);
    farbZeile(werkzeugleiste::markerFarben(), QStringLiteral("markerfarbe_"), &Kopie::markerFarbe, _markerFelder);
    spalte->addSpacing(10);

    _breiteText = beschriftung(inhalt);
    _breite = new QSlider(Qt::Horizontal, inhalt);
    _breite->setObjectName(QStringLiteral("einstellung_breite"));
    _breite->setRange(0, breiteStufen);
    _breite->setPageStep(1);
    // Width to nearest step: 2.0 gives (2.0 - 0.5) / 0.5 = 3. A width between steps is rounded for
    // the slider only: 1.3 shows as step 2, which is 1.5, while _kopie keeps 1.3. A width of 12
    // would be step 23 and is held at 15.
    _breite->setValue(qBound(0, static_cast<int>(std::lround((_kopie.breite - breiteMin) / breiteSchritt)), breiteStufen));
    // Connected only after the value is set. Otherwise the initial setValue would overwrite an
    // in-between width in _kopie, and _aktualisieren would run while labels created further down
    // are still null.
    connect(_breite, &QSlider::valueChanged, this, [this](int stufe) {
        _kopie.breite = breiteMin + stufe * breiteSchritt;
        _aktualisieren();
    });
    spalte->addWidget(_breiteText);
    spalte->addWidget(_breite);

    _groesseText = beschriftung(inhalt);
    _groesse = new QSlider(Qt::Horizontal, inhalt);
    _groesse->setObjectName(QStringLiteral("einstellung_schriftgroesse"));
    _groesse->setRange(groesseMin, groesseMax);
    _groesse->setPageStep(1);
    // The same holds here: 11.5 puts the slider on 12 and 40 puts it on 36, but _kopie keeps the
    // stored size until the slider is moved.
    _groesse->setValue(qBound(groesseMin, static_cast<int>(std::lround(_kopie.schriftgroesse)), groesseMax));
    connect(_groesse, &QSlider::valueChanged, this, [this](int wert) {
        _kopie.schriftgroesse = wert;
        _aktualisieren();
    });
    spalte->addWidget(_groesseText);
    spalte->addWidget(_groesse);

    _hinweis = beschriftung(inhalt, "leise");
    QFont klein = _hinweis->font();
    klein.setPointSizeF(klein.pointSizeF() * 0.9);
    _hinweis->setFont(klein);
    spalte->addWidget(_hinweis);
    spalte->addSpacing(8);

    // The update section: what is installed and when it was last checked.
    spalte->addWidget(trenner(inhalt));
    auto* update = new QWidget(inhalt);
    update->setObjectName(QStringLiteral("update_bereich"));
    auto* updateSpalte = new QVBoxLayout(update);
    updateSpalte->setContentsMargins(0, 6, 0, 6);
    updateSpalte->setSpacing(4);
    _updateUeberschrift = beschriftung(update, "ueberschrift");
    _updateVersion = beschriftung(update);
    _updateVersion->setObjectName(QStringLiteral("update_version"));
    _updateZuletzt = beschriftung(update, "leise");
    _updateZuletzt->setFont(klein);
    updateSpalte->addWidget(_updateUeberschrift);
    updateSpalte->addWidget(_updateVersion);
    updateSpalte->addWidget(_updateZuletzt);
    auto* pruefung = new UpdateBereich(update);
    // _aktualisieren reads the time of the last check from the settings again, so that line can
    // change or appear while the dialog is open.
    connect(pruefung, &UpdateBereich::geprueft, this, &EinstellungenDialog::_aktualisieren);
    updateSpalte->addWidget(pruefung);
    spalte->addWidget(update);
    spalte->addWidget(trenner(inhalt));
    spalte->addStretch(1);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(24, 12, 24, 18);
    knoepfe->addStretch(1);
    _abbrechen = new QPushButton(this);
    _abbrechen->setObjectName(QStringLiteral("einstellungen_abbrechen"));
    _abbrechen->setProperty("betonung", QStringLiteral("text"));
    // Push buttons in a dialog are automatic defaults. With this off for both, Enter in the author
    // field neither cancels nor saves.
    _abbrechen->setAutoDefault(false);
    _ok = new QPushButton(this);
    _ok->setObjectName(QStringLiteral("einstellungen_ok"));
    _ok->setProperty("betonung", QStringLiteral("gefuellt"));
    _ok->setAutoDefault(false);
    knoepfe->addWidget(_abbrechen);
    knoepfe->addWidget(_ok);
    aussen->addLayout(knoepfe);
    connect(_abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    // Not connected to accept: _speichern closes the dialog itself once the settings are written.
    connect(_ok, &QPushButton::clicked, this, &EinstellungenDialog::_speichern);

    // A wheel turned over a control the pointer merely passes scrolls the
    // page; the control takes it only when it has the focus.
    _rolle = rolle;
    // Runs after the content is built, because findChildren sees only what exists now; a control
    // added later would miss the filter.
    for (QWidget* w : inhalt->findChildren<QWidget*>())
        if (qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)) {
            // StrongFocus takes focus by Tab and click but not by the wheel. With WheelFocus,
            // turning the wheel could itself give the control the focus that eventFilter tests
            // for.
            w->setFocusPolicy(Qt::StrongFocus);
            w->installEventFilter(this);
        }

    setFixedWidth(440);
    dialog_bau::groesseSetzen(this, {440, 680});
    _aktualisieren();
}

bool EinstellungenDialog::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (ereignis->type() == QEvent::Wheel && _rolle) {
        auto* w = qobject_cast<QWidget*>(objekt);
        if (w && !w->hasFocus()) {
            // The scroll bar gets the event in place of the control, and returning true keeps the
            // control's value unchanged.
            QCoreApplication::sendEvent(_rolle->verticalScrollBar(), ereignis);
            return true;
        }
    }
    return QDialog::eventFilter(objekt, ereignis);
}

void EinstellungenDialog::changeEvent(QEvent* ereignis) {
    if (ereignis->type() == QEvent::LanguageChange)
        _aktualisieren();
    QDialog::changeEvent(ereignis);
}

// Sets texts, tool tips and the visibility of the last-check line, but changes no chosen value, so
// it may run at any time after construction. Both slider captions come from _kopie and not from
// the slider positions.
void EinstellungenDialog::_aktualisieren() {
    setWindowTitle(sprache::tr("Einstellungen"));
    _ueberschrift->setText(sprache::tr("Einstellungen"));
    _spracheBeschriftung->setText(sprache::tr("Sprache"));
    _sprache->setItemText(0, sprache::tr("Wie das Gerät"));
    _darstellungBeschriftung->setText(sprache::tr("Darstellung"));
    _darstellung->setItemText(0, sprache::tr("Wie das Gerät"));
    _darstellung->setItemText(1, sprache::tr("Hell"));
    _darstellung->setItemText(2, sprache::tr("Dunkel"));
    _nachtTitel->setText(sprache::tr("Nachtmodus für Seiten"));
    _nachtText->setText(sprache::tr("Helle Seiten dunkel darstellen, schont die Augen"));
    _formularTitel->setText(sprache::tr("Formulare automatisch erkennen"));
    _formularText->setText(sprache::tr("Kästchen, Linien und leere Felder beim Öffnen ausfüllbar machen"));
    _autorBeschriftung->setText(sprache::tr("Autor für Kommentare und Antworten"));
    _stiftUeberschrift->setText(sprache::tr("Stiftfarbe"));
    _markerUeberschrift->setText(sprache::tr("Markerfarbe"));
    // Field i was created from entry i of the same colour list, so that list must keep its order
    // and length while the dialog lives.
    for (int i = 0; i < _stiftFelder.size(); ++i)
        _stiftFelder[i]->setToolTip(sprache::tr(werkzeugleiste::farben()[i].name));
    for (int i = 0; i < _markerFelder.size(); ++i)
        _markerFelder[i]->setToolTip(sprache::tr(werkzeugleiste::markerFarben()[i].name));
    _breiteText->setText(sprache::tr("Strichstärke {0} pt", {sprache::zahlText(1, _kopie.breite)}));
    _groesseText->setText(
        sprache::tr("Schriftgröße {0} pt", {QString::number(std::lround(_kopie.schriftgroesse))}));
    _hinweis->setText(sprache::tr("Gilt für neu geöffnete Dokumente."));
    _updateUeberschrift->setText(sprache::tr("Updates"));
    _updateVersion->setText(sprache::tr("Installiert: Version {0}", {installierteVersion}));
    // Read directly from the settings, not from a copy made at opening. Without a recorded check
    // the line is hidden.
    const auto& geprueft = Einstellungen::instanz().updateGeprueft;
    _updateZuletzt->setVisible(geprueft.has_value());
    if (geprueft)
        _updateZuletzt->setText(sprache::tr("Zuletzt geprüft: {0}", {zeitText(*geprueft)}));
    _abbrechen->setText(sprache::tr("Abbrechen"));
    _ok->setText(sprache::tr("Speichern"));
}

// Moves the state of the dialog into the shared settings and stores them once, after all values
// are set. Until then the controls have not touched the settings, so cancelling needs no undo.
void EinstellungenDialog::_speichern() {
    Einstellungen& e = Einstellungen::instanz();
    e.autor = _autor->text().trimmed();
    e.farbe = _kopie.farbe;
    e.markerFarbe = _kopie.markerFarbe;
    e.breite = _kopie.breite;
    e.schriftgroesse = _kopie.schriftgroesse;
    // An index of -1 means that the stored value matched no entry and the user picked none. Saving
    // then replaces that value; for the appearance it becomes "system".
    e.sprache = _sprache->currentIndex() < 0 ? QString() : _sprache->currentData().toString();
    e.darstellung = _darstellung->currentIndex() < 0 ? QStringLiteral("system") : _darstellung->currentData().toString();
    e.nachtmodus = _nacht->isChecked();
    e.formularErkennenBeimOeffnen = _formular->isChecked();
    e.speichern();
    // A dialog that is not shown only stores the values; accepting it would emit finished for a
    // dialog that was never open.
    if (isVisible())
        accept();
}

namespace einstellungen_dialog {

QFuture<void> einstellungenZeigen(QWidget* kontext) {
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    auto* dialog = new EinstellungenDialog(kontext ? kontext->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen] { versprechen->finish(); });
    // Covers a dialog that is destroyed without finishing, for instance together with its parent
    // window; a waiting caller would otherwise not see the future completed by finish. After a
    // normal close the check skips the second call.
    QObject::connect(dialog, &QObject::destroyed, [versprechen] {
        if (!versprechen->future().isFinished())
            versprechen->finish();
    });
    dialog->open();
    return versprechen->future();
}

}  // namespace einstellungen_dialog
}  // namespace velmor
