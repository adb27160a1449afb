#pragma once
// One stream of sound to the machine's default output or from its default
// input. Qt Multimedia and the sound server's libraries it brings live in a
// module of their own (libvelmor_ton.so beside libapp.so), opened on the
// first sound: linked, they cost every start of the program about 3 ms.

#include <QObject>
#include <QString>

#include <memory>

class QIODevice;

namespace velmor {

class TonStrecke : public QObject {
    Q_OBJECT
public:
    enum class Richtung { ausgabe, eingabe };
    enum class Zustand { aktiv, angehalten, leerlauf, pausiert };
    enum class Fehler { keiner, oeffnen, einAusgabe, unterlauf, schwer };
    // Raw PCM: 8-bit unsigned or 16-bit signed samples, channels interleaved.
    struct Format {
        int rate = 16000;
        int kanaele = 1;
        int bits = 16;
    };
    // Why no stream was made.
    enum class Ohne { nichts, keinGeraet, formatNichtUnterstuetzt, keinModul };

    // A stream on the default device for the format; nullptr and the reason
    // in *ohne when there is none (no such device, the format refused, or
    // the module missing: its reason in *grund).
    static std::unique_ptr<TonStrecke> oeffnen(Richtung richtung, const Format& format, Ohne* ohne,
                                               QString* grund = nullptr, QObject* eltern = nullptr);

    // Output: plays what `quelle` holds, read as the device needs it.
    virtual void starten(QIODevice* quelle) = 0;
    // Input: the device the recorded samples come from.
    virtual QIODevice* starten() = 0;
    virtual void stoppen() = 0;
    virtual Zustand zustand() const = 0;
    virtual Fehler fehler() const = 0;
    // Microseconds of samples processed since the start.
    virtual qint64 verarbeitetUs() const = 0;
    virtual void lautstaerkeSetzen(double wert) = 0;

    // The German text of a device error.
    static QString fehlerText(Fehler fehler);

signals:
    void zustandGeaendert();

protected:
    explicit TonStrecke(QObject* eltern) : QObject(eltern) {}
};

}  // namespace velmor

// The module's one entry point; it looks up the default device itself.
extern "C" velmor::TonStrecke* velmor_ton_strecke(int richtung, int rate, int kanaele, int bits, int* ohne,
                                                  QObject* eltern);
