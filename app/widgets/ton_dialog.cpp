/*
 * Builds two modal dialogs around a sound device: one records and hands back a WAV with a
 * description, the other plays a WAV and can save it. User clicks and device signals change a few
 * state members, and _aktualisieren() then redraws the widgets from them, so a change of state has
 * to be followed by that call. Sound is kept as WAV bytes and turned back into PCM just before
 * playback. The two functions at the end open the dialogs without blocking and answer through a
 * future.
 */
#include "widgets/ton_dialog.h"
#include "widgets/ton_aufnahme_grenze.h"

#include "data/ton/ton.h"
#include "l10n/sprache.h"
#include "plattform/ton_geraet.h"
#include "plattform/zukunft.h"
#include "theme.h"
#include "widgets/datei_dialoge.h"
#include "widgets/dialog_bau.h"
#include "widgets/symbole.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <memory>

namespace velmor::ton_dialog {

namespace {

using std::chrono::microseconds;

// Read when an AufnahmeDialog is built, so a change reaches dialogs opened later and leaves an
// open one as it is.
qint64 aufnahmeGrenze = maxAufnahmeMs;

enum class TonSymbol { mikrofon, stopp, abspielen, neu };

// The drawing code is handed over as a function that gets the painter and the colour; `art` is
// captured by value because the function may run after this call has returned.
QIcon tonIcon(TonSymbol art, const QColor& farbe) {
    return symbole::gitterIcon(
        [art](QPainter& p, const QColor& f) {
            p.setRenderHint(QPainter::Antialiasing);
            switch (art) {
            case TonSymbol::mikrofon:
                p.setPen(Qt::NoPen);
                p.setBrush(f);
                p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(f, 1.8, Qt::SolidLine, Qt::RoundCap));
                // Qt counts arc angles in sixteenths of a degree, anticlockwise from three
                // o'clock. 200 to 340 degrees is the lower bowl of a circle centred on (12, 11),
                // whose lowest point (12, 17) is where the stem begins.
                p.drawArc(QRectF(6, 5, 12, 12), 200 * 16, 140 * 16);
                p.drawLine(QPointF(12, 17), QPointF(12, 21));
                break;
            case TonSymbol::stopp:
                p.setPen(Qt::NoPen);
                p.setBrush(f);
                p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
                break;
            case TonSymbol::abspielen: {
                QPainterPath dreieck;
                dreieck.moveTo(8, 5);
                dreieck.lineTo(19, 12);
                dreieck.lineTo(8, 19);
                dreieck.closeSubpath();
                p.fillPath(dreieck, f);
                break;
            }
            case TonSymbol::neu: {
                // A circle of an arrow, open at the top right.
                p.setPen(QPen(f, 2, Qt::SolidLine, Qt::RoundCap));
                // Runs from 60 degrees over the top and left round to 330, which leaves a gap of
                // 90 degrees for the arrow head.
                p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 270 * 16);
                QPainterPath spitze;
                spitze.moveTo(19.5, 4);
                spitze.lineTo(19.5, 10);
                spitze.lineTo(13.5, 10);
                spitze.closeSubpath();
                p.fillPath(spitze, f);
                break;
            }
            }
        },
        farbe);
}

QLabel* fehlerZeile(QWidget* eltern) { return dialog_bau::fehlerZeile(QStringLiteral("ton_fehler"), eltern); }

// An empty text hides the row, so clearing _fehler and refreshing is enough to take an old message
// away.
void fehlerZeigen(QLabel* zeile, const QString& text) {
    zeile->setText(text);
    zeile->setVisible(!text.isEmpty());
}

// Unpacks a WAV into the form the device plays; nullopt when wavLesen() cannot read it, which both
// dialogs must check before playing.
std::optional<TonPcm> pcmAusWav(const QByteArray& wav) {
    const std::optional<TonDaten> daten = ton::wavLesen(wav);
    if (!daten)
        return std::nullopt;
    return TonPcm{.rate = daten->rate, .kanaele = daten->kanaele, .bits = daten->bits, .daten = daten->daten};
}

// ---- Recording ------------------------------------------------------------------------------

enum class Stand { bereit, nimmtAuf, fertig };

// _starten() leads from bereit or fertig to nimmtAuf, and _beenden() leads on to fertig, or back
// to bereit when nothing usable was recorded. _wav holds a value only in fertig, and accepting the
// dialog depends on it.
class AufnahmeDialog : public QDialog {
public:
    explicit AufnahmeDialog(QWidget* eltern);

    std::optional<QByteArray> wav() const { return _wav; }
    QString beschreibung() const { return _beschreibung->text().trimmed(); }

private:
    void _starten();
    void _beenden();
    void _wiedergabe();
    void _aktualisieren();

    TonGeraet _geraet{this};
    Stand _stand = Stand::bereit;
    QElapsedTimer _uhr;
    // A copy taken at construction, so the limit cannot move during a recording.
    const qint64 _grenzeMs = aufnahmeGrenze;
    // The clock's reading at the moment of stopping, shown while no recording runs and no finished
    // WAV supplies its own length.
    qint64 _gestopptMs = 0;
    QTimer _takt;
    // Made anew for each recording and cut in _beenden(); without the cut, every further recording
    // would add one more connection to the level signal.
    QMetaObject::Connection _pegelVerbindung;
    // Input level from 0 to 1, already converted from decibels.
    double _pegel = 0;
    std::optional<QByteArray> _wav;
    QString _fehler;
    bool _spielt = false;

    QLabel* _dauer = nullptr;
    QProgressBar* _pegelBalken = nullptr;
    QPushButton* _start = nullptr;
    QPushButton* _stopp = nullptr;
    QWidget* _fertigZeile = nullptr;
    QPushButton* _anhoeren = nullptr;
    QPushButton* _neu = nullptr;
    QLabel* _fehlerZeile = nullptr;
    QLineEdit* _beschreibung = nullptr;
    QPushButton* _uebernehmen = nullptr;
};

AufnahmeDialog::AufnahmeDialog(QWidget* eltern) : QDialog(eltern) {
    setObjectName(QStringLiteral("ton_aufnahme"));
    setWindowTitle(sprache::tr("Ton aufnehmen"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    const QColor text = palette().color(QPalette::WindowText);
    const QColor aufPrimaer = theme::aktuell().aufPrimaer;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);

    _dauer = new QLabel(this);
    _dauer->setObjectName(QStringLiteral("ton_dauer"));
    _dauer->setAlignment(Qt::AlignCenter);
    QFont gross = _dauer->font();
    gross.setPointSizeF(gross.pointSizeF() * 2.6);
    gross.setWeight(QFont::Light);
    _dauer->setFont(gross);
    layout->addWidget(_dauer);
    auto* hinweis = dialog_bau::kleinerText(sprache::tr("höchstens {0} Minuten", {QStringLiteral("5")}), this);
    hinweis->setAlignment(Qt::AlignCenter);
    layout->addWidget(hinweis);

    _pegelBalken = new QProgressBar(this);
    _pegelBalken->setObjectName(QStringLiteral("ton_pegel"));
    // The bar counts in thousandths of _pegel.
    _pegelBalken->setRange(0, 1000);
    _pegelBalken->setTextVisible(false);
    _pegelBalken->setFixedHeight(4);
    QPalette balken = _pegelBalken->palette();
    balken.setColor(QPalette::Highlight, theme::aktuell().fehler);
    _pegelBalken->setPalette(balken);
    layout->addWidget(_pegelBalken);

    _start = new QPushButton(tonIcon(TonSymbol::mikrofon, aufPrimaer), sprache::tr("Aufnahme starten"), this);
    _start->setObjectName(QStringLiteral("ton_start"));
    _start->setProperty("betonung", QStringLiteral("gefuellt"));
    _stopp = new QPushButton(tonIcon(TonSymbol::stopp, QColor(Qt::white)), sprache::tr("Aufnahme beenden"), this);
    _stopp->setObjectName(QStringLiteral("ton_stopp"));
    _stopp->setProperty("betonung", QStringLiteral("gefuellt"));
    // Filled in the error colour: a running recording stands out.
    _stopp->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                         "border-radius: 18px; padding: 8px 20px; }")
                              .arg(theme::aktuell().fehler.name()));
    _fertigZeile = new QWidget(this);
    auto* fertigLayout = new QHBoxLayout(_fertigZeile);
    fertigLayout->setContentsMargins(0, 0, 0, 0);
    _anhoeren = new QPushButton(_fertigZeile);
    _anhoeren->setObjectName(QStringLiteral("ton_anhoeren"));
    _anhoeren->setProperty("betonung", QStringLiteral("umrandet"));
    _neu = new QPushButton(tonIcon(TonSymbol::neu, text), sprache::tr("Neu aufnehmen"), _fertigZeile);
    _neu->setObjectName(QStringLiteral("ton_neu"));
    _neu->setProperty("betonung", QStringLiteral("umrandet"));
    fertigLayout->addWidget(_anhoeren, 1);
    fertigLayout->addWidget(_neu, 1);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter in the description
    // field would then press one of them, for instance starting a recording while the user types.
    for (QPushButton* k : {_start, _stopp, _anhoeren, _neu})
        k->setAutoDefault(false);
    layout->addWidget(_start);
    layout->addWidget(_stopp);
    layout->addWidget(_fertigZeile);

    _fehlerZeile = fehlerZeile(this);
    layout->addWidget(_fehlerZeile);

    _beschreibung = new QLineEdit(this);
    _beschreibung->setObjectName(QStringLiteral("ton_beschreibung"));
    _beschreibung->setPlaceholderText(sprache::tr("Beschreibung (optional)"));
    layout->addWidget(_beschreibung);

    auto* aktionen = new QHBoxLayout;
    aktionen->addStretch(1);
    auto* abbrechen = new QPushButton(sprache::tr("Abbrechen"), this);
    abbrechen->setObjectName(QStringLiteral("ton_abbrechen"));
    abbrechen->setProperty("betonung", QStringLiteral("text"));
    abbrechen->setAutoDefault(false);
    _uebernehmen = new QPushButton(sprache::tr("Übernehmen"), this);
    _uebernehmen->setObjectName(QStringLiteral("ton_uebernehmen"));
    _uebernehmen->setProperty("betonung", QStringLiteral("gefuellt"));
    _uebernehmen->setAutoDefault(false);
    aktionen->addWidget(abbrechen);
    aktionen->addWidget(_uebernehmen);
    layout->addLayout(aktionen);
    // 340 pixels of content plus the left and right margins of 24 each.
    setFixedWidth(340 + 48);

    // The tick refreshes the time and level and also enforces the limit, so a recording may run
    // past _grenzeMs by about one interval of 200 ms before it is ended.
    _takt.setInterval(200);
    connect(&_takt, &QTimer::timeout, this, [this] {
        if (_uhr.elapsed() >= _grenzeMs)
            _beenden();
        else
            _aktualisieren();
    });
    connect(_start, &QPushButton::clicked, this, [this] { _starten(); });
    connect(_stopp, &QPushButton::clicked, this, [this] { _beenden(); });
    connect(_anhoeren, &QPushButton::clicked, this, [this] { _wiedergabe(); });
    // Playback stops first because recording uses the same device object. If the new recording
    // cannot start, _starten() leaves _stand and _wav alone and the earlier take stays usable.
    connect(_neu, &QPushButton::clicked, this, [this] {
        _geraet.anhalten();
        _spielt = false;
        _starten();
    });
    // Playback ran to its end by itself, so the flag must fall here for the button to offer
    // listening again.
    connect(&_geraet, &TonGeraet::fertig, this, [this] {
        _spielt = false;
        _aktualisieren();
    });
    // The input gone while recording: the recording ends here with what
    // came, and says why, instead of running on in silence.
    connect(&_geraet, &TonGeraet::aufnahmeAbgebrochen, this, [this](const QString& grund) {
        // _beenden() has to come first: it may set a text of its own, such as the one for an empty
        // recording, and the reason given by the device then replaces it. Sound that did arrive is
        // still kept as a finished take.
        _beenden();
        _fehler = sprache::tr("Aufnahme nicht möglich: {0}", {sprache::tr(grund)});
        _aktualisieren();
    });
    connect(abbrechen, &QPushButton::clicked, this, [this] {
        // Nothing of a running recording survives a cancel.
        _geraet.verwerfen();
        // Cleared before reject(), so wav() has nothing to give once the dialog closes.
        _wav.reset();
        reject();
    });
    connect(_uebernehmen, &QPushButton::clicked, this, [this] {
        if (_wav)
            accept();
    });
    _aktualisieren();
}

// Clears the old message, then asks the device to record. Clock, state and _wav change only after
// the device has accepted, so both failure paths return with the previous state intact and just a
// message added.
void AufnahmeDialog::_starten() {
    _fehler.clear();
    try {
        _geraet.aufnehmen();
    } catch (const TonFehlt&) {
        // Caught ahead of Fehler to give a missing sound system its own wording.
        _fehler = sprache::tr("Tonaufnahme ist auf diesem System nicht verfügbar.");
        _aktualisieren();
        return;
    } catch (const Fehler& e) {
        _fehler = sprache::tr("Aufnahme nicht möglich: {0}", {e.text()});
        _aktualisieren();
        return;
    }
    _uhr.start();
    _gestopptMs = 0;
    _takt.start();
    // Maps -50 dB and below to 0 and 0 dB and above to 1, linear in between: -25 dB gives 0.5,
    // which the bar shows as 500. The value is only stored here; the next tick draws it.
    _pegelVerbindung = connect(&_geraet, &TonGeraet::pegel, this,
                               [this](double dB) { _pegel = std::clamp((dB + 50.0) / 50.0, 0.0, 1.0); });
    _stand = Stand::nimmtAuf;
    _wav.reset();
    _aktualisieren();
}

// Reached from the stop button, from the tick at the limit and from a lost input. The check on
// _stand turns a second call into a no-op, so the device is not asked twice for the same
// recording.
void AufnahmeDialog::_beenden() {
    if (_stand != Stand::nimmtAuf)
        return;
    _takt.stop();
    // Fixed now because the elapsed timer itself keeps counting.
    _gestopptMs = _uhr.elapsed();
    disconnect(_pegelVerbindung);
    _pegel = 0;
    std::optional<TonPcm> pcm;
    try {
        // If this throws, pcm stays empty and the code below falls back to bereit with the message
        // already set.
        pcm = _geraet.beenden();
    } catch (const Fehler& e) {
        _fehler = sprache::tr("Aufnahme nicht möglich: {0}", {e.text()});
    }
    std::optional<QByteArray> wav;
    if (pcm)
        wav = ton::wavSchreiben(TonDaten{.rate = pcm->rate, .kanaele = pcm->kanaele, .bits = pcm->bits,
                                         .daten = pcm->daten});
    // The fresh WAV is read back before it is accepted, so fertig means that wavLesen() can read
    // what _wav holds and playback can unpack it.
    if (wav && ton::wavLesen(*wav)) {
        _wav = wav;
        _stand = Stand::fertig;
    } else {
        _wav.reset();
        _stand = Stand::bereit;
        // An error from the device says more than the general text and is not overwritten.
        if (_fehler.isEmpty())
            _fehler = sprache::tr("Die Aufnahme ist leer.");
    }
    _aktualisieren();
}

// Toggles listening to the finished take. The early returns skip the refresh because nothing
// visible has changed by then: _spielt is still false.
void AufnahmeDialog::_wiedergabe() {
    if (!_wav)
        return;
    if (_spielt) {
        _geraet.anhalten();
        _spielt = false;
    } else {
        const std::optional<TonPcm> pcm = pcmAusWav(*_wav);
        try {
            if (!pcm)
                return;
            _geraet.abspielen(*pcm);
            // Set only after abspielen() has returned, so a failed start does not leave the button
            // on stop.
            _spielt = true;
        } catch (const Fehler&) {
            // Listening in is a convenience: the button simply stays.
            return;
        }
    }
    _aktualisieren();
}

// Derives the whole display from the members and changes none of the recording state, so it can be
// called after any step.
void AufnahmeDialog::_aktualisieren() {
    // A finished take shows the length of its WAV, which can differ from the clock. A running one
    // shows the clock, otherwise the stopped time counts. Milliseconds become microseconds: 1500
    // ms is 1500000.
    const microseconds laenge = _stand == Stand::fertig && _wav
                                    ? ton::wavDauer(*_wav).value_or(microseconds(0))
                                    : microseconds((_stand == Stand::nimmtAuf ? _uhr.elapsed() : _gestopptMs) * 1000);
    _dauer->setText(ton::dauerText(laenge));
    _pegelBalken->setValue(_stand == Stand::nimmtAuf ? int(_pegel * 1000) : 0);
    // These three follow _stand, so just one of start, stop and the listen row is visible at a
    // time.
    _start->setVisible(_stand == Stand::bereit);
    _stopp->setVisible(_stand == Stand::nimmtAuf);
    _fertigZeile->setVisible(_stand == Stand::fertig);
    const QColor text = palette().color(QPalette::WindowText);
    _anhoeren->setIcon(tonIcon(_spielt ? TonSymbol::stopp : TonSymbol::abspielen, text));
    _anhoeren->setText(_spielt ? sprache::tr("Anhalten") : sprache::tr("Anhören"));
    fehlerZeigen(_fehlerZeile, _fehler);
    // Keeps the dialog from being accepted without a recording.
    _uebernehmen->setEnabled(_wav.has_value());
}

// ---- Playback -------------------------------------------------------------------------------

class WiedergabeDialog : public QDialog {
public:
    // An empty `speichernErlaubt` means that saving needs no consent.
    WiedergabeDialog(QWidget* eltern, const QString& titel, const QByteArray& wav,
                     std::function<QFuture<bool>()> speichernErlaubt);
    // Public because tonAbspielen() calls it once to start playback after opening the dialog.
    void umschalten();

private:
    void _aktualisieren();

    TonGeraet _geraet{this};
    // The bytes as handed in; saving writes these and not a re-encoded copy.
    QByteArray _wav;
    std::function<QFuture<bool>()> _speichernErlaubt;
    microseconds _dauer{0};
    microseconds _position{0};
    bool _spielt = false;
    QString _fehler;

    QToolButton* _spielen = nullptr;
    QProgressBar* _fortschritt = nullptr;
    QLabel* _zeit = nullptr;
    QLabel* _fehlerZeile = nullptr;
};

// An unreadable WAV counts as length 0 and the dialog is built all the same; the error appears
// when umschalten() tries to play it.
WiedergabeDialog::WiedergabeDialog(QWidget* eltern, const QString& titel, const QByteArray& wav,
                                   std::function<QFuture<bool>()> speichernErlaubt)
    : QDialog(eltern), _wav(wav), _speichernErlaubt(std::move(speichernErlaubt)), _dauer(ton::wavDauer(wav).value_or(microseconds(0))) {
    setObjectName(QStringLiteral("ton_wiedergabe"));
    setWindowTitle(sprache::tr("Ton-Kommentar"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    const QColor text = palette().color(QPalette::WindowText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    if (!titel.isEmpty()) {
        auto* kommentar = new QLabel(titel, this);
        kommentar->setObjectName(QStringLiteral("ton_text"));
        kommentar->setWordWrap(true);
        layout->addWidget(kommentar);
    }
    auto* zeile = new QHBoxLayout;
    _spielen = new QToolButton(this);
    _spielen->setObjectName(QStringLiteral("ton_spielen"));
    _spielen->setIconSize(QSize(24, 24));
    _fortschritt = new QProgressBar(this);
    _fortschritt->setObjectName(QStringLiteral("ton_fortschritt"));
    // Thousandths of the length, so the bar's range does not depend on how long the sound is.
    _fortschritt->setRange(0, 1000);
    _fortschritt->setTextVisible(false);
    _fortschritt->setFixedHeight(6);
    _zeit = new QLabel(this);
    _zeit->setObjectName(QStringLiteral("ton_zeit"));
    zeile->addWidget(_spielen);
    zeile->addWidget(_fortschritt, 1);
    zeile->addWidget(_zeit);
    layout->addLayout(zeile);
    _fehlerZeile = fehlerZeile(this);
    layout->addWidget(_fehlerZeile);

    auto* aktionen = new QHBoxLayout;
    auto* speichern = new QPushButton(symbole::icon(Symbol::speichern, text), sprache::tr("Als WAV speichern"), this);
    speichern->setObjectName(QStringLiteral("ton_speichern"));
    speichern->setProperty("betonung", QStringLiteral("text"));
    auto* schliessen = new QPushButton(sprache::tr("Schließen"), this);
    schliessen->setObjectName(QStringLiteral("ton_schliessen"));
    schliessen->setProperty("betonung", QStringLiteral("text"));
    for (QPushButton* k : {speichern, schliessen})
        k->setAutoDefault(false);
    aktionen->addWidget(speichern);
    aktionen->addStretch(1);
    aktionen->addWidget(schliessen);
    layout->addLayout(aktionen);
    // 320 pixels of content plus the two side margins of 24.
    setFixedWidth(320 + 48);

    connect(_spielen, &QToolButton::clicked, this, [this] { umschalten(); });
    // The device reports microseconds.
    connect(&_geraet, &TonGeraet::position, this, [this](qint64 us) {
        _position = microseconds(us);
        _aktualisieren();
    });
    // At the natural end the bar jumps back to the start. Stopping by hand in umschalten() leaves
    // it where it was.
    connect(&_geraet, &TonGeraet::fertig, this, [this] {
        _spielt = false;
        _position = microseconds(0);
        _aktualisieren();
    });
    connect(speichern, &QPushButton::clicked, this, [this] {
        if (!_speichernErlaubt) {
            datei_dialoge::bytesSpeichern(_wav, QStringLiteral("Ton.wav"));
            return;
        }
        // Consent may take a while, for instance if the user is asked, so saving waits for the
        // future instead of blocking the dialog.
        zukunft::wennFertig(this, _speichernErlaubt(), [this](QFuture<bool> f) {
            // A cancelled future finishes without a result, and result() must not be called then;
            // no result counts as a refusal.
            if (f.resultCount() > 0 && f.result())
                datei_dialoge::bytesSpeichern(_wav, QStringLiteral("Ton.wav"));
        });
    });
    connect(schliessen, &QPushButton::clicked, this, &QDialog::accept);
    _aktualisieren();
}

// Stops when playing, otherwise starts. _spielt becomes true only after the device has taken the
// sound, so after an error the button still offers to play and a further click tries again.
void WiedergabeDialog::umschalten() {
    if (_spielt) {
        _geraet.anhalten();
        _spielt = false;
        _aktualisieren();
        return;
    }
    // Removes the message of an earlier attempt, which would otherwise stay beside a playback that
    // works.
    _fehler.clear();
    try {
        const std::optional<TonPcm> pcm = pcmAusWav(_wav);
        if (!pcm)
            throw FormatFehler(QStringLiteral("Die Aufnahme ist kein lesbares WAV"));
        // Every playback starts from the beginning.
        _position = microseconds(0);
        _geraet.abspielen(*pcm);
        _spielt = true;
    } catch (const TonFehlt&) {
        _fehler = sprache::tr("Wiedergabe ist auf diesem System nicht verfügbar.");
    } catch (const Fehler& e) {
        _fehler = sprache::tr("Wiedergabe nicht möglich: {0}", {e.text()});
    }
    _aktualisieren();
}

void WiedergabeDialog::_aktualisieren() {
    const QColor text = palette().color(QPalette::WindowText);
    _spielen->setIcon(tonIcon(_spielt ? TonSymbol::stopp : TonSymbol::abspielen, text));
    _spielen->setToolTip(_spielt ? sprache::tr("Anhalten") : sprache::tr("Abspielen"));
    const qint64 dauerMs = qint64(_dauer.count() / 1000);
    // The device may report slightly more than the computed length; the cap keeps the shown time
    // from passing the total.
    const qint64 positionMs = std::min(qint64(_position.count() / 1000), dauerMs);
    // At 1000 of 4000 ms the bar stands at 250. A length of 0 is caught first, as it would be a
    // division by zero.
    _fortschritt->setValue(dauerMs > 0 ? int(std::clamp(positionMs * 1000 / dauerMs, qint64(0), qint64(1000))) : 0);
    _zeit->setText(ton::dauerText(microseconds(positionMs * 1000)) + QStringLiteral(" / ") + ton::dauerText(_dauer));
    fehlerZeigen(_fehlerZeile, _fehler);
}

}  // namespace

// Opens on the top-level window of `kontext`, or without a parent when that is null. The lambda
// collects the answer from the dialog; accept() is reached only with a WAV present, so the empty
// fallback just satisfies the type.
QFuture<std::optional<TonAufnahme>> tonAufnehmen(QWidget* kontext) {
    auto* dialog = new AufnahmeDialog(kontext ? kontext->window() : nullptr);
    return dialog_bau::oeffnen<TonAufnahme>(dialog, [dialog] {
        return TonAufnahme{dialog->beschreibung(), dialog->wav().value_or(QByteArray())};
    });
}

QFuture<void> tonAbspielen(QWidget* kontext, const QString& titel, const QByteArray& wav,
                           std::function<QFuture<bool>()> speichernErlaubt) {
    auto* dialog = new WiedergabeDialog(kontext ? kontext->window() : nullptr, titel, wav, std::move(speichernErlaubt));
    // Held by the lambda connected to finished, so it lives as long as that connection. Should the
    // dialog be destroyed without finishing, the promise goes with it and Qt ends the future as
    // cancelled.
    auto versprechen = std::make_shared<QPromise<void>>();
    versprechen->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [versprechen] { versprechen->finish(); });
    dialog->open();
    // open() returns at once. A new dialog has _spielt false, so this toggle starts playback, and
    // an error shows in the dialog that is already open.
    dialog->umschalten();
    return versprechen->future();
}

// 1500 sets a limit of 1500 ms; 0 or -1 brings back the full 300000.
void _aufnahmeGrenzeSetzen(qint64 ms) { aufnahmeGrenze = ms > 0 ? ms : maxAufnahmeMs; }

}  // namespace velmor::ton_dialog
