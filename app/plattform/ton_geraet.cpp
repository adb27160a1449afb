#include "plattform/ton_geraet.h"

#include "plattform/ton_strecke.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace velmor {

TonGeraet::TonGeraet(QObject* eltern) : QObject(eltern) {
    _positionTakt.setInterval(100);
    connect(&_positionTakt, &QTimer::timeout, this, [this] {
        if (_senke)
            emit position(_senke->verarbeitetUs());
    });
}

TonGeraet::~TonGeraet() { schliessen(); }

void TonGeraet::aufnehmen() {
    TonStrecke::Ohne ohne = TonStrecke::Ohne::nichts;
    std::unique_ptr<TonStrecke> quelle =
        TonStrecke::oeffnen(TonStrecke::Richtung::eingabe, {.rate = aufnahmeRate, .kanaele = 1, .bits = 16}, &ohne,
                            nullptr, this);
    if (ohne == TonStrecke::Ohne::formatNichtUnterstuetzt)
        throw ZustandsFehler(QStringLiteral("Das Gerät nimmt nicht mit 16 kHz auf"));
    if (!quelle)
        throw TonFehlt(QStringLiteral("Tonaufnahme ist auf diesem System nicht verfügbar."));
    QIODevice* io = quelle->starten();
    if (!io || quelle->fehler() != TonStrecke::Fehler::keiner) {
        const QString text = TonStrecke::fehlerText(quelle->fehler());
        quelle->stoppen();
        throw ZustandsFehler(text);
    }
    // A new recording replaces one still running only once it has started.
    verwerfen();
    _quelle = quelle.release();
    _eingang = io;
    _aufnahme.clear();
    _quadrate = 0;
    _anzahl = 0;
    _pegelUhr.start();
    connect(io, &QIODevice::readyRead, this, &TonGeraet::_lesen);
    connect(_quelle, &TonStrecke::zustandGeaendert, this, &TonGeraet::_quelleStand);
}

void TonGeraet::_quelleStand() {
    if (!_quelle || _quelle->zustand() != TonStrecke::Zustand::angehalten)
        return;
    const TonStrecke::Fehler fehler = _quelle->fehler();
    if (fehler == TonStrecke::Fehler::keiner)
        return;
    // Told once: the recording would otherwise go on in name only, the
    // clock running on samples that never come. Told after this signal of
    // the input has returned, as the receiver ends the recording and so
    // deletes the input.
    disconnect(_quelle, &TonStrecke::zustandGeaendert, this, &TonGeraet::_quelleStand);
    QMetaObject::invokeMethod(
        this,
        [this, quelle = QPointer<TonStrecke>(_quelle), grund = TonStrecke::fehlerText(fehler)] {
            if (quelle && quelle == _quelle)
                emit aufnahmeAbgebrochen(grund);
        },
        Qt::QueuedConnection);
}

void TonGeraet::_lesen() {
    if (!_eingang)
        return;
    const QByteArray neu = _eingang->readAll();
    // A whole sample at a time: a trailing odd byte would shift every later
    // sample.
    const qsizetype platz = std::max<qsizetype>(0, maxAufnahme - _aufnahme.size());
    const qsizetype anfang = _aufnahme.size();
    _aufnahme.append(neu.constData(), std::min(neu.size(), platz));
    const qsizetype ende = _aufnahme.size();
    for (qsizetype i = anfang - anfang % 2; i + 1 < ende; i += 2) {
        const double wert = qFromLittleEndian<qint16>(_aufnahme.constData() + i);
        _quadrate += wert * wert;
        ++_anzahl;
    }
    if (_pegelUhr.elapsed() < 120 || _anzahl == 0)
        return;
    const double rms = std::sqrt(_quadrate / double(_anzahl)) / 32768.0;
    _quadrate = 0;
    _anzahl = 0;
    _pegelUhr.restart();
    emit pegel(rms > 0 ? 20.0 * std::log10(rms) : -100.0);
}

std::optional<TonPcm> TonGeraet::beenden() {
    if (!_quelle)
        return std::nullopt;
    // What the input still holds belongs to the recording.
    _lesen();
    _quelleLoesen();
    TonPcm pcm{.rate = aufnahmeRate, .kanaele = 1, .bits = 16, .daten = std::move(_aufnahme)};
    _aufnahme = QByteArray();
    pcm.daten.truncate(pcm.daten.size() - pcm.daten.size() % 2);
    return pcm;
}

void TonGeraet::verwerfen() {
    _quelleLoesen();
    _aufnahme = QByteArray();
}

void TonGeraet::_quelleLoesen() {
    if (!_quelle)
        return;
    if (_eingang)
        disconnect(_eingang, nullptr, this, nullptr);
    disconnect(_quelle, nullptr, this, nullptr);
    _quelle->stoppen();
    delete _quelle;
    _quelle = nullptr;
    _eingang = nullptr;
}

void TonGeraet::abspielen(const TonPcm& ton) {
    anhalten();
    TonStrecke::Ohne ohne = TonStrecke::Ohne::nichts;
    std::unique_ptr<TonStrecke> senke = TonStrecke::oeffnen(
        TonStrecke::Richtung::ausgabe, {.rate = ton.rate, .kanaele = ton.kanaele, .bits = ton.bits}, &ohne, nullptr,
        this);
    if (ohne == TonStrecke::Ohne::formatNichtUnterstuetzt)
        throw ZustandsFehler(QStringLiteral("Das Gerät spielt dieses Format nicht ab"));
    if (!senke)
        throw TonFehlt(QStringLiteral("Wiedergabe ist auf diesem System nicht verfügbar."));

    _wiedergabe.close();
    _wiedergabe.setData(ton.daten);
    _wiedergabe.open(QIODevice::ReadOnly);
    senke->starten(&_wiedergabe);
    // The state handler is connected only once the start went through: a
    // sound server that has gone refuses the start during it, and the
    // handler would let the sink go under this call and report a refusal as
    // the end of a playback.
    const TonStrecke::Fehler fehler = senke->fehler();
    if (fehler != TonStrecke::Fehler::keiner && fehler != TonStrecke::Fehler::unterlauf) {
        senke->stoppen();
        throw ZustandsFehler(TonStrecke::fehlerText(fehler));
    }
    connect(senke.get(), &TonStrecke::zustandGeaendert, this, &TonGeraet::_senkeStand);
    _senke = senke.release();
    _positionTakt.start();
}

void TonGeraet::_senkeStand() {
    if (!_senke)
        return;
    // Idle once every sample has been handed over and played out.
    const bool amEnde = _senke->zustand() == TonStrecke::Zustand::leerlauf && _wiedergabe.atEnd();
    const bool abgebrochen =
        _senke->zustand() == TonStrecke::Zustand::angehalten && _senke->fehler() != TonStrecke::Fehler::keiner;
    if (!amEnde && !abgebrochen)
        return;
    // Deleting the sink inside its own signal is not allowed.
    TonStrecke* senke = _senke;
    _senke = nullptr;
    _positionTakt.stop();
    disconnect(senke, nullptr, this, nullptr);
    senke->stoppen();
    senke->deleteLater();
    emit fertig();
}

void TonGeraet::anhalten() { _senkeLoesen(); }

void TonGeraet::_senkeLoesen() {
    _positionTakt.stop();
    if (!_senke)
        return;
    TonStrecke* senke = _senke;
    _senke = nullptr;
    disconnect(senke, nullptr, this, nullptr);
    senke->stoppen();
    delete senke;
}

void TonGeraet::schliessen() {
    verwerfen();
    _senkeLoesen();
    _wiedergabe.close();
    _wiedergabe.setData(QByteArray());
}

}  // namespace velmor
