#pragma once
// The machine's microphone and loudspeaker for sound comments. A recording
// goes into memory as 16 kHz mono 16-bit samples, and its level is taken
// from those samples; playback runs from memory too. Nothing ever passes
// through a file, so no other user of the machine can read or swap a
// recording on its way.

#include "kern/fehler.h"

#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

class QIODevice;

namespace velmor {

class TonStrecke;

// The system has no recorder (or no player) at all.
class TonFehlt : public ZustandsFehler {
public:
    using ZustandsFehler::ZustandsFehler;
};

// Raw PCM as the device records and plays it: 8-bit unsigned or 16-bit
// signed little-endian samples, channels interleaved.
struct TonPcm {
    int rate = 16000;
    int kanaele = 1;
    int bits = 16;
    QByteArray daten;
};

class TonGeraet : public QObject {
    Q_OBJECT
public:
    // What a recording is made with.
    static constexpr int aufnahmeRate = 16000;
    // A recording keeps at most this many bytes (a little more than the
    // five minutes the dialog allows); later samples are dropped.
    static constexpr qsizetype maxAufnahme = qsizetype(aufnahmeRate) * 2 * 330;

    explicit TonGeraet(QObject* eltern = nullptr);
    ~TonGeraet() override;

    // Starts recording from the default input. TonFehlt when the system has
    // no input; ZustandsFehler when the input cannot be opened.
    void aufnehmen();
    bool nimmtAuf() const { return _quelle != nullptr; }
    // Stops recording and hands over what was recorded (possibly no
    // samples); none when no recording was running.
    std::optional<TonPcm> beenden();
    // Stops recording and drops the samples.
    void verwerfen();

    // Plays the samples from the start on the default output, stopping any
    // playback before. TonFehlt when the system has no output;
    // ZustandsFehler when the output refuses the samples.
    void abspielen(const TonPcm& ton);
    // Stops playback; nothing when none runs.
    void anhalten();
    bool spielt() const { return _senke != nullptr; }

    // Ends recording and playback and lets go of the devices.
    void schliessen();

signals:
    // The input level in decibels relative to full scale, about every
    // 120 ms while recording.
    void pegel(double dB);
    // The position of the playback in microseconds, about every 100 ms.
    void position(qint64 mikrosekunden);
    // Playback has reached the end of the samples.
    void fertig();
    // The input stopped by itself while recording (the sound server went
    // away, the device was pulled), with the German text of why; what came
    // before stays until beenden() or verwerfen().
    void aufnahmeAbgebrochen(const QString& grund);

private:
    void _lesen();
    void _senkeStand();
    void _quelleStand();
    void _quelleLoesen();
    void _senkeLoesen();

    TonStrecke* _quelle = nullptr;
    QPointer<QIODevice> _eingang;
    QByteArray _aufnahme;
    // Samples since the last level: their sum of squares and count.
    double _quadrate = 0;
    qint64 _anzahl = 0;
    QElapsedTimer _pegelUhr;

    TonStrecke* _senke = nullptr;
    QBuffer _wiedergabe;
    QTimer _positionTakt;
};

}  // namespace velmor
