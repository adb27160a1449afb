#include "plattform/ton_geraet.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

QString fehlerText(QAudio::Error fehler) {
    switch (fehler) {
    case QAudio::OpenError:
        return QStringLiteral("Das Gerät ließ sich nicht öffnen");
    case QAudio::IOError:
        return QStringLiteral("Lese- oder Schreibfehler am Gerät");
    case QAudio::FatalError:
        return QStringLiteral("Das Gerät ist nicht mehr verfügbar");
    default:
        return QStringLiteral("Unbekannter Fehler");
    }
}

}  // namespace

TonGeraet::TonGeraet(QObject* eltern) : QObject(eltern) {
    _positionTakt.setInterval(100);
    connect(&_positionTakt, &QTimer::timeout, this, [this] {
        if (_senke)
            emit position(_senke->processedUSecs());
    });
}

TonGeraet::~TonGeraet() { schliessen(); }

void TonGeraet::aufnehmen() {
    const QAudioDevice eingang = QMediaDevices::defaultAudioInput();
    if (eingang.isNull())
        throw TonFehlt(QStringLiteral("Tonaufnahme ist auf diesem System nicht verfügbar."));
    QAudioFormat format;
    format.setSampleRate(aufnahmeRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!eingang.isFormatSupported(format))
        throw ZustandsFehler(QStringLiteral("Das Gerät nimmt nicht mit 16 kHz auf"));

    auto* quelle = new QAudioSource(eingang, format, this);
    QIODevice* io = quelle->start();
    if (!io || quelle->error() != QAudio::NoError) {
        const QString text = fehlerText(quelle->error());
        quelle->stop();
        delete quelle;
        throw ZustandsFehler(text);
    }
    // A new recording replaces one still running only once it has started.
    verwerfen();
    _quelle = quelle;
    _eingang = io;
    _aufnahme.clear();
    _quadrate = 0;
    _anzahl = 0;
    _pegelUhr.start();
    connect(io, &QIODevice::readyRead, this, &TonGeraet::_lesen);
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
    _quelle->stop();
    delete _quelle;
    _quelle = nullptr;
    _eingang = nullptr;
}

void TonGeraet::abspielen(const TonPcm& ton) {
    anhalten();
    const QAudioDevice ausgang = QMediaDevices::defaultAudioOutput();
    if (ausgang.isNull())
        throw TonFehlt(QStringLiteral("Wiedergabe ist auf diesem System nicht verfügbar."));
    QAudioFormat format;
    format.setSampleRate(ton.rate);
    format.setChannelCount(ton.kanaele);
    format.setSampleFormat(ton.bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!ausgang.isFormatSupported(format))
        throw ZustandsFehler(QStringLiteral("Das Gerät spielt dieses Format nicht ab"));

    _wiedergabe.close();
    _wiedergabe.setData(ton.daten);
    _wiedergabe.open(QIODevice::ReadOnly);
    auto* senke = new QAudioSink(ausgang, format, this);
    connect(senke, &QAudioSink::stateChanged, this, &TonGeraet::_senkeStand);
    _senke = senke;
    senke->start(&_wiedergabe);
    if (senke->error() != QAudio::NoError && senke->error() != QAudio::UnderrunError) {
        const QString text = fehlerText(senke->error());
        _senkeLoesen();
        throw ZustandsFehler(text);
    }
    _positionTakt.start();
}

void TonGeraet::_senkeStand() {
    if (!_senke)
        return;
    // Idle once every sample has been handed over and played out.
    const bool amEnde = _senke->state() == QAudio::IdleState && _wiedergabe.atEnd();
    const bool abgebrochen = _senke->state() == QAudio::StoppedState && _senke->error() != QAudio::NoError;
    if (!amEnde && !abgebrochen)
        return;
    // Deleting the sink inside its own signal is not allowed.
    QAudioSink* senke = _senke;
    _senke = nullptr;
    _positionTakt.stop();
    disconnect(senke, nullptr, this, nullptr);
    senke->stop();
    senke->deleteLater();
    emit fertig();
}

void TonGeraet::anhalten() { _senkeLoesen(); }

void TonGeraet::_senkeLoesen() {
    _positionTakt.stop();
    if (!_senke)
        return;
    QAudioSink* senke = _senke;
    _senke = nullptr;
    disconnect(senke, nullptr, this, nullptr);
    senke->stop();
    delete senke;
}

void TonGeraet::schliessen() {
    verwerfen();
    _senkeLoesen();
    _wiedergabe.close();
    _wiedergabe.setData(QByteArray());
}

}  // namespace velmor
