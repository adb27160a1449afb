/*
 * Reads page texts aloud: it cuts them into short pieces, turns each into samples with eSpeak NG
 * and plays them one after another. The engine's jobs go through a pool with a single thread, as
 * its state is global. The speaker handles one piece at a time and answers with a future; the
 * controller waits for that future before it moves to the next piece. Both number their work, and
 * a callback with an outdated number does nothing. So the number has to be raised before running
 * speech is stopped.
 */
#include "plattform/vorlesen.h"

#include "kern/fehler.h"
#include "plattform/spaete_bibliothek.h"
#include "plattform/ton_strecke.h"
#include "plattform/zukunft.h"

#include <QBuffer>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <espeak-ng/speak_lib.h>

namespace velmor {

namespace vorlesen {

namespace {
constexpr qsizetype grenze = 600;

// Sentences into chunks of at most `grenze` characters; an overlong one is
// cut at its last blank in the second half of the limit, else at the limit.
void packen(int seite, const QStringList& saetze, QList<VorleseStueck>& aus) {
    QString puffer;
    const auto ausgeben = [&] {
        const QString t = puffer.trimmed();
        if (!t.isEmpty())
            aus.append({seite, t});
        puffer.clear();
    };
    for (QString satz : saetze) {
        while (satz.size() > grenze) {
            ausgeben();
            // A sentence of 1000 characters with its last usable blank at 580 gives a piece of
            // 580, and the remaining 419 go round again without the blank. A blank before 300, or
            // none (-1), would leave a tiny piece or no progress, so the cut is then made at 600.
            qsizetype schnitt = satz.lastIndexOf(u' ', grenze);
            if (schnitt < grenze / 2)
                schnitt = grenze;
            aus.append({seite, satz.left(schnitt).trimmed()});
            satz = satz.mid(schnitt).trimmed();
        }
        // The 1 is the blank added after each sentence. With 400 characters waiting, a sentence of
        // 199 still fits (600), while one of 200 sends the waiting text out first.
        if (puffer.size() + satz.size() + 1 > grenze)
            ausgeben();
        puffer += satz + u' ';
    }
    ausgeben();
}
}  // namespace

QList<VorleseStueck> vorleseStuecke(const QStringList& seitenTexte) {
    static const QRegularExpression trennung(QStringLiteral("(\\p{Ll})-\\n(\\p{Ll})"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression absatz(QStringLiteral("\\n{2,}"));
    static const QRegularExpression leer(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression punkte(QStringLiteral("(\\. ){2,}"));
    static const QRegularExpression satzEnde(QStringLiteral("(?<=[.!?:;])\\s+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    QList<VorleseStueck> stuecke;
    for (qsizetype seite = 0; seite < seitenTexte.size(); ++seite) {
        QString t = seitenTexte[seite];
        // The order of these steps matters. Carriage returns go first so that "\r\n\r\n" counts as
        // a paragraph break, and words split by a hyphen are joined while their line break is
        // still there: "Vor-\nlesen" becomes "Vorlesen".
        t.remove(u'\r');
        t.replace(trennung, QStringLiteral("\\1\\2"));
        // A paragraph break becomes a sentence end, so that a heading without a full stop is not
        // run into the text below. Breaks with blanks between them leave several stops, which the
        // later steps reduce: "A\n\n \n\nB" goes through "A.  . B" and "A. . B" to "A. B".
        t.replace(absatz, QStringLiteral(". "));
        t.replace(leer, QStringLiteral(" "));
        t.replace(punkte, QStringLiteral(". "));
        t = t.trimmed();
        if (t.isEmpty())
            continue;
        // The split keeps the punctuation with its sentence and needs white space after it, so
        // "3.5" stays whole. Packing page by page means that no piece spans two pages; `seite`
        // counts from 0 and includes the pages skipped as empty.
        packen(int(seite), t.split(satzEnde, Qt::SkipEmptyParts), stuecke);
    }
    return stuecke;
}

QString stimmeFuer(const QString& sprache) {
    static const QHash<QString, QString> tabelle = {
        {QStringLiteral("de"), QStringLiteral("de-DE")}, {QStringLiteral("en"), QStringLiteral("en-US")},
        {QStringLiteral("es"), QStringLiteral("es-ES")}, {QStringLiteral("fr"), QStringLiteral("fr-FR")},
        {QStringLiteral("it"), QStringLiteral("it-IT")}, {QStringLiteral("pt"), QStringLiteral("pt-BR")},
        {QStringLiteral("tr"), QStringLiteral("tr-TR")}};
    // A language missing from the table is handed back unchanged and serves as its own tag.
    return tabelle.value(sprache, sprache);
}

namespace {

// The engine keeps global state: every call goes through this one thread.
QThreadPool& motorFaden() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        // A negative timeout keeps the thread alive between jobs. The pool is never deleted.
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// eSpeak NG is opened when speech is first asked for
// (plattform/spaete_bibliothek.h): linked, it and the sound server's
// libraries it brings cost every start about 2 ms.
#define ESPEAK_FUNKTIONEN(X)                                                                              \
    X(espeak_Initialize)                                                                                  \
    X(espeak_SetSynthCallback) X(espeak_SetVoiceByName) X(espeak_SetParameter) X(espeak_Synth) X(espeak_Synchronize)
struct Espeak {
    ESPEAK_FUNKTIONEN(VELMOR_SPAET_ZEIGER)
};

const Espeak* es_ = nullptr;  // the engine's functions once it started (engine thread only)
int rate_ = 0;            // sample rate, 0 before the engine started, < 0 when it failed
QByteArray* ziel_ = nullptr;  // where the callback collects samples (engine thread only)

// Called by the engine during synthesis with `anzahl` samples of two bytes each; the call that
// marks the end brings no samples. Returning 0 tells the engine to go on.
int sammeln(short* wav, int anzahl, espeak_EVENT*) {
    if (ziel_ && wav && anzahl > 0)
        ziel_->append(reinterpret_cast<const char*>(wav), qsizetype(anzahl) * 2);
    return 0;
}

// On the engine thread.
bool motorBereit() {
    // Loading and initialising are tried once. A failure is stored as -1, so later calls return
    // false at once instead of trying again.
    if (rate_ == 0) {
        QString grund;
        es_ = spaet::laden<Espeak>(
            VELMOR_SO_ESPEAK, [](spaet::Binder& b, Espeak& t) { ESPEAK_FUNKTIONEN(VELMOR_SPAET_BINDEN) }, &grund);
        if (!es_)
            qWarning("Sprachausgabe: %s", qPrintable(grund));
        // Synchronous output plays nothing itself: the samples go to the callback. The return
        // value is the sample rate, or negative on failure.
        rate_ = es_ ? es_->espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, 0) : -1;
        if (rate_ <= 0)
            rate_ = -1;
        else
            es_->espeak_SetSynthCallback(&sammeln);
    }
    return rate_ > 0;
}

// The engine's voice names for a tag: "en-us", "fr-fr" and "pt-br" by
// their full tag, the rest by their language.
bool stimmeSetzen(const QString& tag) {
    const QByteArray voll = tag.toLower().toUtf8();
    if (es_->espeak_SetVoiceByName(voll.constData()) == EE_OK)
        return true;
    // "de-DE" is tried as "de-de" first and then as "de".
    const QByteArray sprache = voll.split('-').value(0);
    return !sprache.isEmpty() && es_->espeak_SetVoiceByName(sprache.constData()) == EE_OK;
}

}  // namespace

int abtastrate() {
    static std::atomic_int bekannt = 0;
    // The first call waits for the engine to start. 0 means that it did not start; since 0 also
    // stands for "not asked yet", the question is then put again on each call.
    if (bekannt.load() == 0)
        bekannt = QtConcurrent::run(&motorFaden(), [] { return motorBereit() ? rate_ : 0; }).result();
    return bekannt;
}

bool stimmeVorhanden(const QString& tag) {
    // Asked once per tag: the answer waits for the engine's thread.
    static QMutex sperre;
    static QHash<QString, bool> bekannt;
    // Held while waiting for the engine too, so two callers cannot ask for the same tag twice. A
    // negative answer is kept like a positive one.
    QMutexLocker l(&sperre);
    const auto it = bekannt.constFind(tag);
    if (it != bekannt.constEnd())
        return *it;
    const bool da = QtConcurrent::run(&motorFaden(), [tag] { return motorBereit() && stimmeSetzen(tag); }).result();
    bekannt.insert(tag, da);
    return da;
}

QFuture<QByteArray> synthetisieren(const QString& text, const QString& tag, int rate) {
    return QtConcurrent::run(&motorFaden(), [text, tag, rate]() -> QByteArray {
        if (!motorBereit())
            throw ZustandsFehler(QStringLiteral("Die Sprachausgabe ließ sich nicht starten"));
        // Set for each job, because stimmeVorhanden() changes the engine's voice as well. A tag
        // without a voice is not treated as an error here.
        stimmeSetzen(tag);
        es_->espeak_SetParameter(espeakRATE, std::clamp(rate, rateMinimum, rateMaximum), 0);
        QByteArray pcm;
        // The callback writes into this local array, so `ziel_` must be cleared before the
        // function is left, by the exception below too. Synchronising first makes sure that no
        // more samples are on their way.
        ziel_ = &pcm;
        const QByteArray utf8 = text.toUtf8();
        const espeak_ERROR e = es_->espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                                 espeakCHARS_UTF8, nullptr, nullptr);
        es_->espeak_Synchronize();
        ziel_ = nullptr;
        if (e != EE_OK)
            throw ZustandsFehler(QStringLiteral("Die Sprachausgabe ließ sich nicht starten"));
        return pcm;
    });
}

QByteArray alsWav(const QByteArray& pcm, int abtastrate) {
    QByteArray wav;
    const auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav += "RIFF";
    // The RIFF size counts everything after itself: 4 bytes for "WAVE", 24 for the format chunk, 8
    // for the data chunk's head, then the samples. For 1000 bytes of samples it is 1036, and the
    // whole result has 1044 bytes.
    u32(quint32(36 + pcm.size()));
    wav += "WAVEfmt ";
    // The format chunk: its length of 16 bytes, plain PCM, one channel, the sample rate, the bytes
    // per second (44100 at a rate of 22050), 2 bytes per sample frame and 16 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(quint32(abtastrate));
    u32(quint32(abtastrate * 2));
    u16(2);
    u16(16);
    wav += "data";
    u32(quint32(pcm.size()));
    return wav + pcm;
}

}  // namespace vorlesen

// ---- speaker --------------------------------------------------------------------------

SystemSprecher::SystemSprecher(Ausgabe ausgabe, QObject* eltern) : QObject(eltern), _ausgabe(ausgabe) {}

SystemSprecher::~SystemSprecher() { stoppen(); }

void SystemSprecher::einstellen(const QString& tag, double lautstaerke, double tempo) {
    // A tempo of 1.0 gives the normal rate. The values take effect with the next sprechen();
    // speech already under way keeps its own.
    _rate = std::clamp(int(std::lround(vorlesen::rateNormal * tempo)), vorlesen::rateMinimum, vorlesen::rateMaximum);
    _lautstaerke = std::clamp(lautstaerke, 0.0, 1.0);
    // An unknown language leaves the voice as it was.
    if (vorlesen::stimmeVorhanden(tag))
        _tag = tag;
}

QFuture<void> SystemSprecher::sprechen(const QString& text) {
    stoppen();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    _offen = promise;
    // stoppen() has raised the number once already and this raises it again, so a synthesis still
    // running for an earlier text finds its number outdated. Its future was finished by that
    // stoppen().
    const int nummer = ++_auftrag;
    zukunft::wennFertig(this, vorlesen::synthetisieren(text, _tag, _rate), [this, nummer](QFuture<QByteArray> f) {
        if (nummer != _auftrag)
            return;
        QByteArray pcm;
        try {
            // An exception thrown in the synthesis job comes out here and is passed on through the
            // caller's future.
            pcm = f.result();
        } catch (...) {
            _abschliessen(false, std::current_exception());
            return;
        }
        // In memory mode the samples are collected and the speech counts as finished at once,
        // without any sound.
        if (_ausgabe == Ausgabe::speicher) {
            _gesprochen += pcm;
            _abschliessen(false);
            return;
        }
        TonStrecke::Ohne ohne = TonStrecke::Ohne::nichts;
        std::unique_ptr<TonStrecke> sink = TonStrecke::oeffnen(
            TonStrecke::Richtung::ausgabe, {.rate = vorlesen::abtastrate(), .kanaele = 1, .bits = 16}, &ohne, nullptr,
            this);
        if (!sink) {
            _abschliessen(false, std::make_exception_ptr(ZustandsFehler(
                                     ohne == TonStrecke::Ohne::formatNichtUnterstuetzt
                                         ? QStringLiteral("Die Tonausgabe ist nicht verfügbar")
                                         : QStringLiteral("Keine Tonausgabe gefunden"))));
            return;
        }
        TonStrecke* strecke = sink.release();
        _sink = strecke;
        _sink->lautstaerkeSetzen(_lautstaerke);
        // The buffer is a child of the sink and is deleted with it, so it lives as long as the
        // sink may read from it.
        _puffer = new QBuffer(_sink);
        _puffer->setData(pcm);
        _puffer->open(QIODevice::ReadOnly);
        connect(_sink, &TonStrecke::zustandGeaendert, this, [this, nummer] {
            if (nummer != _auftrag || !_sink)
                return;
            const TonStrecke::Fehler fehler = _sink->fehler();
            // Idle alone is not the end, since the stream may just have run short of data; the
            // buffer must be read out as well. For the same reason an underrun is not an error.
            if (_sink->zustand() == TonStrecke::Zustand::leerlauf && _puffer->atEnd())
                _abschliessen(false);
            else if (fehler != TonStrecke::Fehler::keiner && fehler != TonStrecke::Fehler::unterlauf)
                _abschliessen(false, std::make_exception_ptr(
                                         ZustandsFehler(QStringLiteral("Die Tonausgabe ist nicht verfügbar"))));
        });
        strecke->starten(_puffer);
        // A sound server that has gone refuses the start at once, and says
        // so through the state handler above, which has then ended this
        // speech and let the sink go: nothing of it is ours any more.
        if (_sink != strecke)
            return;
        if (strecke->fehler() == TonStrecke::Fehler::oeffnen || strecke->fehler() == TonStrecke::Fehler::schwer)
            _abschliessen(false,
                          std::make_exception_ptr(ZustandsFehler(QStringLiteral("Die Tonausgabe ist nicht verfügbar"))));
    });
    return promise->future();
}

void SystemSprecher::stoppen() {
    // Raised first, so that a synthesis finishing later cannot start to play.
    ++_auftrag;
    _abschliessen(true);
}

void SystemSprecher::_abschliessen(bool abgebrochen, std::exception_ptr fehler) {
    if (_sink) {
        // The member is cleared and the signals are cut before stopping, so a state change caused
        // by the stop cannot lead back in here. The deletion is put off because this may run
        // inside the sink's own signal.
        TonStrecke* sink = _sink;
        _sink = nullptr;
        _puffer = nullptr;
        sink->disconnect(this);
        sink->stoppen();
        sink->deleteLater();
    }
    if (!_offen)
        return;
    // Taken out of the member before it is finished: whoever waits for the future may call
    // sprechen() straight away, which stores a new promise there. A second call finds no open
    // promise and leaves above.
    const std::shared_ptr<QPromise<void>> p = std::move(_offen);
    _offen.reset();
    if (fehler)
        p->setException(fehler);
    else if (abgebrochen)
        p->future().cancel();
    // Needed after a cancel or an exception too, as a future only counts as finished once this is
    // called.
    p->finish();
}

// ---- controller -----------------------------------------------------------------------

Vorlesen::Vorlesen(SprecherFabrik fabrik, QObject* eltern) : QObject(eltern), _fabrik(std::move(fabrik)) {}

Vorlesen::~Vorlesen() {
    // Ends the run without emitting geaendert(), unlike stoppen().
    ++_lauf;
    if (_aktiv && _sprecher)
        _sprecher->stoppen();
}

SystemSprecher& Vorlesen::sprecher() {
    // The speaker is made on first use, by the factory if there is one.
    if (!_sprecher)
        _sprecher = _fabrik ? _fabrik() : std::make_unique<SystemSprecher>();
    return *_sprecher;
}

std::optional<int> Vorlesen::seite() const {
    if (!_aktiv || _index < 0 || _index >= _stuecke.size())
        return std::nullopt;
    return _stuecke[_index].seite;
}

void Vorlesen::starten(const QList<VorleseStueck>& stuecke, const QString& sprache) {
    // Comes before the check for an empty list, so starting with no pieces ends a running reading.
    stoppen();
    if (stuecke.isEmpty())
        return;
    _stuecke = stuecke;
    _index = 0;
    _sprache = sprache;
    _aktiv = true;
    _pausiert = false;
    emit geaendert();
    _lesen();
}

void Vorlesen::einstellen(std::optional<double> tempo, std::optional<double> lautstaerke) {
    _tempo = std::clamp(tempo.value_or(_tempo), 0.5, 2.0);
    _lautstaerke = std::clamp(lautstaerke.value_or(_lautstaerke), 0.0, 1.0);
    emit geaendert();
    if (_aktiv && !_pausiert) {
        // Raised before the speaker is stopped: the cancelled future would otherwise reach the
        // callback in _weiter() with a valid number and end the reading. The current piece is then
        // read again from its beginning with the new values. During a pause they are only stored,
        // and _lesen() hands them over on resuming.
        ++_lauf;
        sprecher().stoppen();
        _lesen();
    }
}

void Vorlesen::springen(int delta) {
    if (!_aktiv)
        return;
    // Jumps stop at the ends: with 10 pieces, +5 from index 8 gives 9, and -1 from index 0 reads
    // the first piece again. During a pause only the position moves and the page is reported.
    _index = std::clamp(_index + delta, 0, int(_stuecke.size()) - 1);
    ++_lauf;
    sprecher().stoppen();
    if (_pausiert) {
        if (seitenRueckruf)
            seitenRueckruf(_stuecke[_index].seite);
        emit geaendert();
    } else {
        _lesen();
    }
}

void Vorlesen::pauseUmschalten() {
    if (!_aktiv)
        return;
    if (_pausiert) {
        // No position within a piece is kept, so reading resumes at the start of the piece that
        // was interrupted.
        _pausiert = false;
        emit geaendert();
        _lesen();
    } else {
        _pausiert = true;
        ++_lauf;
        emit geaendert();
        sprecher().stoppen();
    }
}

void Vorlesen::stoppen() {
    if (!_aktiv)
        return;
    ++_lauf;
    // The state is reset before the signal, so listeners already see the reading as ended. The
    // speaker is not created just to be stopped.
    _aktiv = false;
    _pausiert = false;
    _stuecke.clear();
    emit geaendert();
    if (_sprecher)
        _sprecher->stoppen();
}

void Vorlesen::_lesen() {
    // The new number cuts off the callbacks of any earlier run. The settings go to the speaker
    // once here and hold for all pieces of this run.
    const int lauf = ++_lauf;
    sprecher().einstellen(_sprache, _lautstaerke, _tempo);
    _weiter(lauf);
}

void Vorlesen::_weiter(int lauf) {
    if (lauf != _lauf)
        return;
    // The regular end: after the last of 3 pieces the index is 3 and nothing is left to read.
    if (_index < 0 || _index >= _stuecke.size()) {
        _ende(lauf);
        return;
    }
    if (seitenRueckruf)
        seitenRueckruf(_stuecke[_index].seite);
    emit geaendert();
    zukunft::wennFertig(this, sprecher().sprechen(_stuecke[_index].text), [this, lauf](QFuture<void> f) {
        if (lauf != _lauf)
            return;
        try {
            // The future is already finished, so this does not block; it is called to rethrow a
            // stored exception.
            f.waitForFinished();
        } catch (const Fehler& e) {
            // The reading cannot go on; the user learns why once.
            emit fehler(e.text());
            // _ende() checks the number again, because a receiver of fehler() may have stopped or
            // restarted the reading, and a new run must not be cleared.
            _ende(lauf);
            return;
        } catch (const std::exception& e) {
            emit fehler(QString::fromUtf8(e.what()));
            _ende(lauf);
            return;
        }
        // The controller raises its number before each stop of its own, so a cancel seen here came
        // from elsewhere, and the reading ends instead of going on to the next piece.
        if (f.isCanceled()) {
            _ende(lauf);
            return;
        }
        ++_index;
        _weiter(lauf);
    });
}

void Vorlesen::_ende(int lauf) {
    if (lauf != _lauf)
        return;
    _aktiv = false;
    _pausiert = false;
    _stuecke.clear();
    emit geaendert();
}

}  // namespace velmor
