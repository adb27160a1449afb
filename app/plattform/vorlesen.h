#pragma once
// Read-aloud: the page texts cut into chunks, the speaker on the speech
// engine (eSpeak NG synthesis on a worker of its own, the sound played
// through Qt Multimedia so that stopping is immediate), and the controller
// an editor holds, which reads chunk after chunk and follows with the view.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QBuffer;

namespace velmor {

class TonStrecke;

// The words to speak for one page (0-based index in the page list), never
// more than 600 characters.
struct VorleseStueck {
    int seite = 0;
    QString text;
    bool operator==(const VorleseStueck&) const = default;
};

namespace vorlesen {
// Per page: cleaned, split into sentences after . ! ? : ; and packed into
// chunks of at most 600 characters; a chunk never spans two pages.
QList<VorleseStueck> vorleseStuecke(const QStringList& seitenTexte);
// The engine's language tag for an interface language code; any other
// code unchanged.
QString stimmeFuer(const QString& sprache);

// Rates of the engine in words per minute.
constexpr int rateMinimum = 80;
constexpr int rateNormal = 175;
constexpr int rateMaximum = 450;

// Synthesis alone, on the engine's worker: 16-bit mono PCM at
// `abtastrate()` for the text in the voice of `tag` (the engine's current
// voice when it has none for it) at `rate` words per minute. Fails with a
// ZustandsFehler when the engine cannot start.
QFuture<QByteArray> synthetisieren(const QString& text, const QString& tag, int rate);
int abtastrate();
// Whether the engine has a voice for the tag.
bool stimmeVorhanden(const QString& tag);
// The PCM as a WAV file.
QByteArray alsWav(const QByteArray& pcm, int abtastrate);
}  // namespace vorlesen

// The speaker on the system's speech engine. `sprechen` completes when the
// text has been heard (or, without a loudspeaker, when it was synthesised
// into `gesprochen`); `stoppen` silences it at once and completes a
// pending `sprechen` as cancelled.
class SystemSprecher : public QObject {
    Q_OBJECT
public:
    enum class Ausgabe { lautsprecher, speicher };
    explicit SystemSprecher(Ausgabe ausgabe = Ausgabe::lautsprecher, QObject* eltern = nullptr);
    ~SystemSprecher() override;

    // Rate = normal × tempo within the engine's range; volume 0..1; the
    // language when the engine has it, else the current one stays.
    void einstellen(const QString& tag, double lautstaerke, double tempo);
    QFuture<void> sprechen(const QString& text);
    void stoppen();

    int rate() const { return _rate; }
    const QString& stimme() const { return _tag; }
    // Everything spoken into memory so far (16-bit mono PCM).
    const QByteArray& gesprochen() const { return _gesprochen; }

private:
    void _abschliessen(bool abgebrochen, std::exception_ptr fehler = {});

    Ausgabe _ausgabe;
    QString _tag = QStringLiteral("de-DE");
    int _rate = vorlesen::rateNormal;
    double _lautstaerke = 1;
    int _auftrag = 0;  // the number of the pending sprechen
    std::shared_ptr<QPromise<void>> _offen;
    TonStrecke* _sink = nullptr;
    QBuffer* _puffer = nullptr;
    QByteArray _gesprochen;
};

// The read-aloud controller of one editor. Only one reading run is in
// effect: every control that starts, stops or redirects the reading first
// advances the run counter, and a run that finds it moved leaves without
// touching the state.
class Vorlesen : public QObject {
    Q_OBJECT
public:
    using SprecherFabrik = std::function<std::unique_ptr<SystemSprecher>()>;
    explicit Vorlesen(SprecherFabrik fabrik = {}, QObject* eltern = nullptr);
    ~Vorlesen() override;

    void starten(const QList<VorleseStueck>& stuecke, const QString& sprache);
    void einstellen(std::optional<double> tempo, std::optional<double> lautstaerke = std::nullopt);
    void springen(int delta);
    void pauseUmschalten();
    void stoppen();

    bool aktiv() const { return _aktiv; }
    bool pausiert() const { return _pausiert; }
    double tempo() const { return _tempo; }
    double lautstaerke() const { return _lautstaerke; }
    int index() const { return _index; }
    const QList<VorleseStueck>& stuecke() const { return _stuecke; }
    // The page of the chunk being spoken; none when idle or past the end.
    std::optional<int> seite() const;
    // Called with each chunk's page before it is spoken.
    std::function<void(int)> seitenRueckruf;
    // The speaker, made on first use.
    SystemSprecher& sprecher();

signals:
    void geaendert();
    // The engine failed: the reading ended for this reason.
    void fehler(const QString& grund);

private:
    void _lesen();
    void _weiter(int lauf);
    void _ende(int lauf);

    SprecherFabrik _fabrik;
    std::unique_ptr<SystemSprecher> _sprecher;
    QList<VorleseStueck> _stuecke;
    int _index = 0;
    int _lauf = 0;
    bool _aktiv = false;
    bool _pausiert = false;
    double _tempo = 1;
    double _lautstaerke = 1;
    QString _sprache = QStringLiteral("de-DE");
};

}  // namespace velmor
