/*
 * Shows the controls of a running reading and passes clicks and slider moves on to the Vorlesen
 * object. Its geaendert signal leads back to _aktualisieren, which hides the bar when nothing is
 * active and otherwise copies page, pause state, tempo and volume into the controls. The bar keeps
 * no state of its own, and it tests the QPointer before each use because the Vorlesen object may
 * be destroyed first.
 */
#include "widgets/vorlese_leiste.h"

#include "l10n/sprache.h"
#include "plattform/vorlesen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <cmath>

namespace velmor {

VorleseLeiste::VorleseLeiste(Vorlesen* vorlesen, QWidget* eltern) : QFrame(eltern), _vorlesen(vorlesen) {
    setObjectName(QStringLiteral("vorlese_leiste"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, palette().color(QPalette::AlternateBase));
    setPalette(p);
    hide();
    if (_vorlesen)
        connect(_vorlesen.data(), &Vorlesen::geaendert, this, &VorleseLeiste::_aktualisieren);
}

// Must run only once, as it installs the layout; _aktualisieren ensures this by testing _seite,
// which is set here. The values and label texts are filled in by _aktualisieren right afterwards.
void VorleseLeiste::_bauen() {
    auto* zeile = new QHBoxLayout(this);
    zeile->setContentsMargins(8, 2, 8, 2);

    auto* symbol = new QLabel(this);
    symbol->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(20, 20));
    zeile->addWidget(symbol);
    _seite = new QLabel(this);
    _seite->setObjectName(QStringLiteral("vorlesen_seite"));
    zeile->addWidget(_seite);

    // Each button differs only in its action, which is copied into the slot and called with the
    // object only while that still exists.
    const auto knopf = [&](const char* name, QStyle::StandardPixmap bild, const QString& tipp, auto aktion) {
        auto* k = new QToolButton(this);
        k->setObjectName(QString::fromLatin1(name));
        k->setIcon(style()->standardIcon(bild));
        k->setToolTip(tipp);
        k->setAutoRaise(true);
        connect(k, &QToolButton::clicked, this, [this, aktion] {
            if (_vorlesen)
                aktion(*_vorlesen);
        });
        zeile->addWidget(k);
        return k;
    };
    knopf("vorlesen_zurueck", QStyle::SP_MediaSkipBackward, sprache::tr("Zurück"), [](Vorlesen& v) { v.springen(-1); });
    _pause = knopf("vorlesen_pause", QStyle::SP_MediaPause, sprache::tr("Anhalten"),
                   [](Vorlesen& v) { v.pauseUmschalten(); });
    knopf("vorlesen_vor", QStyle::SP_MediaSkipForward, sprache::tr("Vorwärts"), [](Vorlesen& v) { v.springen(1); });
    knopf("vorlesen_ende", QStyle::SP_MediaStop, sprache::tr("Vorlesen beenden"), [](Vorlesen& v) { v.stoppen(); });

    _tempo = new QSlider(Qt::Horizontal, this);
    _tempo->setObjectName(QStringLiteral("vorlesen_tempo"));
    _tempo->setRange(0, 6);  // 0.5 … 2.0 in steps of 0.25
    _tempo->setFixedWidth(130);
    _tempoText = new QLabel(this);
    zeile->addSpacing(12);
    zeile->addWidget(_tempo);
    zeile->addWidget(_tempoText);
    // Position 2 gives 0.5 + 0.25 × 2 = 1.0, the normal tempo; _aktualisieren holds the inverse
    // and must change together with this.
    connect(_tempo, &QSlider::valueChanged, this, [this](int wert) {
        if (_vorlesen)
            _vorlesen->einstellen(0.5 + 0.25 * wert);
    });

    _lautstaerke = new QSlider(Qt::Horizontal, this);
    _lautstaerke->setObjectName(QStringLiteral("vorlesen_lautstaerke"));
    _lautstaerke->setRange(0, 10);
    _lautstaerke->setFixedWidth(110);
    _lautstaerkeText = new QLabel(this);
    zeile->addSpacing(12);
    zeile->addWidget(_lautstaerke);
    zeile->addWidget(_lautstaerkeText);
    zeile->addStretch(1);
    // Passes no tempo, only the volume: position 7 becomes 0.7.
    connect(_lautstaerke, &QSlider::valueChanged, this, [this](int wert) {
        if (_vorlesen)
            _vorlesen->einstellen(std::nullopt, wert / 10.0);
    });

}

void VorleseLeiste::_aktualisieren() {
    const bool aktiv = _vorlesen && _vorlesen->aktiv();
    if (!aktiv) {
        hide();
        return;
    }
    // Built on the first reading: the bar's standard icons come from the
    // icon theme, whose lookup costs an open more than the rest of the
    // reading view.
    if (!_seite)
        _bauen();
    show();
    // The page index counts from zero, so index 0 is shown as page 1; without a page the label is
    // hidden.
    const std::optional<int> seite = _vorlesen->seite();
    _seite->setVisible(seite.has_value());
    if (seite)
        _seite->setText(sprache::tr("Seite {0}", {*seite + 1}));
    _pause->setIcon(style()->standardIcon(_vorlesen->pausiert() ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
    _pause->setToolTip(_vorlesen->pausiert() ? sprache::tr("Weiterlesen") : sprache::tr("Anhalten"));
    // Without the blockers, setValue would emit valueChanged and send the rounded step back as a
    // new setting: a tempo of 1.1 lands on position 2 and would become 1.0. The labels below show
    // the exact value, 110 %.
    const QSignalBlocker t(_tempo);
    const QSignalBlocker l(_lautstaerke);
    _tempo->setValue(int(std::lround((_vorlesen->tempo() - 0.5) / 0.25)));
    _lautstaerke->setValue(int(std::lround(_vorlesen->lautstaerke() * 10)));
    _tempoText->setText(sprache::tr("Tempo {0} %", {int(std::lround(_vorlesen->tempo() * 100))}));
    _lautstaerkeText->setText(sprache::tr("Lautstärke {0} %", {int(std::lround(_vorlesen->lautstaerke() * 100))}));
}

}  // namespace velmor
