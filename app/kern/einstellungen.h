#pragma once
// The process-wide settings, stored as one JSON object in einstellungen.json
// in the per-user application folder. Screens read the fields, listen to
// geaendert(), change fields directly and then call speichern().

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QList>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velmor {

// A named comment-style preset of the style palette.
struct KommentarStil {
    QString name;
    qint64 farbe = 0xFFD32F2F;
    double breite = 2.0;
    double deckkraft = 1.0;
    bool gefuellt = false;

    bool operator==(const KommentarStil&) const = default;

    // Missing keys take the defaults above; a key of the wrong type throws
    // FormatFehler.
    static KommentarStil fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;
};

// Moves an unreadable file aside as `pfad`.defekt (then .defekt.2, … so
// that none set aside before is lost) instead of letting the next write
// replace it without a trace. The new name, or empty when it could not move.
QString dateiBeiseiteLegen(const QString& pfad);

class Einstellungen : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 standardFarbe = 0xFFD32F2F;
    static constexpr qint64 standardMarkerFarbe = 0xFFFFEB3B;
    static constexpr int zuletztGrenze = 12;
    static constexpr qint64 standardVorschauStufe = 2;

    // `ordner` is the folder of the settings file; empty means the per-user
    // application folder (or the one set by setzeStandardOrdner).
    explicit Einstellungen(const QString& ordner = {}, QObject* parent = nullptr);

    // The process-wide object, created with the defaults on first use.
    static Einstellungen& instanz();
    // Moves the folder of every settings object that has no folder of its
    // own; for tests and portable set-ups. Call before the first use.
    static void setzeStandardOrdner(const QString& ordner);

    QString autor;
    qint64 farbe = standardFarbe;
    qint64 markerFarbe = standardMarkerFarbe;
    double breite = 2.0;
    double schriftgroesse = 12.0;
    QStringList zuletzt;
    QList<KommentarStil> stile;
    QStringList sitzung;
    std::optional<QDateTime> updateGeprueft;
    QString sprache;
    QString darstellung = QStringLiteral("system");
    bool nachtmodus = false;
    bool formularErkennenBeimOeffnen = false;
    qint64 vorschauStufe = standardVorschauStufe;
    // The web search behind the text menu's "search the web": an https
    // address (host and path) that takes the text in its parameter "q".
    QString websuche = QStringLiteral("https://www.google.com/search");
    // The choices of the last scan, which the next one starts from: the
    // source ("glas" or "einzug"), the colour ("farbe", "grau" or
    // "schwarzweiss") and the resolution in dpi (scanDpiMin to scanDpiMax).
    static constexpr qint64 scanDpiMin = 50;
    static constexpr qint64 scanDpiMax = 4800;
    QString scanQuelle = QStringLiteral("glas");
    QString scanFarbe = QStringLiteral("farbe");
    qint64 scanDpi = 300;

    // Reads the file; keeps the defaults where it is missing or unreadable.
    // A file that cannot be read is moved aside (einstellungen.json.defekt,
    // then .defekt.2, … so that none set aside before is lost).
    void laden();
    // Notifies the listeners, then writes the whole file atomically. False
    // when the file could not be written; the values stay in memory.
    bool speichern();
    // Puts the path at the front of `zuletzt` (at most 12 entries) and saves.
    void geoeffnet(const QString& pfad);
    // Removes the path from `zuletzt` and saves.
    void vergessen(const QString& pfad);
    // Stores the tab paths; saves only when they differ from `sitzung`.
    void sitzungMerken(const QStringList& pfade);
    // These three notify through listenGeaendert, not geaendert: the lists
    // are the start page's, and nothing a document's view shows depends on
    // them (every open editor rebuilt itself on each file opened, a hidden
    // tab as well). They write the file on a thread of its own:
    // they come with every file opened and every tab opened or closed,
    // where a write synced to the disk held up the window's thread for a
    // millisecond or more, and none of their callers can do anything about
    // a failed write. Whatever is written last is the newest state, in
    // whatever order the writes end. Returns once those writes are done.
    void schreibenAbwarten();

    // The settings file.
    QString _datei() const;
    // The folder the settings file lies in; other per-user stores sit beside it.
    QString ordner() const;

    // Whether the last laden() found a file it could not read, so that the
    // defaults apply; the file then lies aside under beiseiteGelegt() (empty
    // when it could not be moved).
    bool unlesbar() const { return _unlesbar; }
    const QString& beiseiteGelegt() const { return _beiseite; }
    // True once after laden() fell back to the defaults, so that the user is
    // told exactly once.
    bool unlesbarMelden() { return std::exchange(_melden, false); }

signals:
    // A setting changed (or all of them, read from the file).
    void geaendert();
    // `zuletzt` or `sitzung` changed through the three calls above.
    void listenGeaendert();

private:
    static QString _vorgabeAutor();
    void _beiseiteLegen(const QString& pfad);
    // The file's content as the fields stand now.
    std::string _inhalt() const;
    // Notifies that the lists changed and writes in the background.
    void _listenSpeichern();
    struct Schreiben;
    std::shared_ptr<Schreiben> _schreiben;
    std::vector<std::future<void>> _laufend;
    QString _ordner;
    bool _unlesbar = false;
    bool _melden = false;
    QString _beiseite;
};

}  // namespace velmor
