// The sound module (libvelmor_ton.so): TonStrecke on Qt Multimedia. The
// program opens it on its first sound (plattform/ton_strecke.h).
#include "plattform/ton_strecke.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>

namespace velmor {

namespace {

// The three states of a running stream map one to one. Everything else, QAudio::StoppedState
// included, ends up as angehalten, so a caller never meets a state without a counterpart.
TonStrecke::Zustand zustandVon(QAudio::State s) {
    switch (s) {
    case QAudio::ActiveState:
        return TonStrecke::Zustand::aktiv;
    case QAudio::SuspendedState:
        return TonStrecke::Zustand::pausiert;
    case QAudio::IdleState:
        return TonStrecke::Zustand::leerlauf;
    default:
        return TonStrecke::Zustand::angehalten;
    }
}

// An error without a case of its own is reported as schwer rather than keiner, so that an unknown
// failure does not read as success.
TonStrecke::Fehler fehlerVon(QAudio::Error e) {
    switch (e) {
    case QAudio::NoError:
        return TonStrecke::Fehler::keiner;
    case QAudio::OpenError:
        return TonStrecke::Fehler::oeffnen;
    case QAudio::IOError:
        return TonStrecke::Fehler::einAusgabe;
    case QAudio::UnderrunError:
        return TonStrecke::Fehler::unterlauf;
    default:
        return TonStrecke::Fehler::schwer;
    }
}

// QAudioSink and QAudioSource share no base; the two cases differ only in
// which of them they hold.
template <class Geraet>
class QtStrecke final : public TonStrecke {
public:
    // The Qt device gets this object as its parent and is deleted along with it, so _g needs no
    // destructor.
    QtStrecke(const QAudioDevice& geraet, const QAudioFormat& format, QObject* eltern)
        : TonStrecke(eltern), _g(new Geraet(geraet, format, this)) {
        connect(_g, &Geraet::stateChanged, this, &TonStrecke::zustandGeaendert);
    }

    void starten(QIODevice* quelle) override {
        if constexpr (std::is_same_v<Geraet, QAudioSink>)
            _g->start(quelle);
    }
    QIODevice* starten() override {
        // Recording returns the device from which the samples are read; playback has none to offer
        // and returns null.
        if constexpr (std::is_same_v<Geraet, QAudioSource>)
            return _g->start();
        return nullptr;
    }
    void stoppen() override { _g->stop(); }
    Zustand zustand() const override { return zustandVon(_g->state()); }
    Fehler fehler() const override { return fehlerVon(_g->error()); }
    qint64 verarbeitetUs() const override { return _g->processedUSecs(); }
    void lautstaerkeSetzen(double wert) override { _g->setVolume(wert); }

private:
    Geraet* _g;
};

}  // namespace

}  // namespace velmor

// C linkage keeps the name unmangled, so it can be looked up in the loaded library. A richtung of
// 0 plays, any other value records. Every path writes *ohne, so the pointer must be valid: 0 comes
// with an object, 1 (no default device) and 2 (format not supported) with null.
extern "C" velmor::TonStrecke* velmor_ton_strecke(int richtung, int rate, int kanaele, int bits, int* ohne,
                                                  QObject* eltern) {
    using namespace velmor;
    const bool ausgabe = richtung == 0;
    const QAudioDevice geraet = ausgabe ? QMediaDevices::defaultAudioOutput() : QMediaDevices::defaultAudioInput();
    if (geraet.isNull()) {
        *ohne = 1;
        return nullptr;
    }
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(kanaele);
    // Only 8 selects unsigned bytes; any other value of bits means signed 16-bit samples.
    format.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!geraet.isFormatSupported(format)) {
        *ohne = 2;
        return nullptr;
    }
    *ohne = 0;
    if (ausgabe)
        return new QtStrecke<QAudioSink>(geraet, format, eltern);
    return new QtStrecke<QAudioSource>(geraet, format, eltern);
}
