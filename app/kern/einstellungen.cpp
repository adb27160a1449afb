#include "kern/einstellungen.h"

#include "kern/atomar_schreiben.h"

#include "kern/fehler.h"
#include "kern/json_ablage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>

#include <chrono>
#include <limits>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

namespace velmor {

using Json = nlohmann::ordered_json;

namespace {

QString g_standardOrdner;

QString text(const Json& j) { return QString::fromStdString(j.get<std::string>()); }
std::string utf8(const QString& s) { return s.toStdString(); }

bool istGanzzahl(const Json& j) { return j.is_number_integer(); }

// An integer of the file; none when it lies beyond the signed 64-bit range
// (the parser keeps such numbers unsigned), so that the default applies
// instead of a number wrapped to negative.
std::optional<qint64> ganzzahl(const Json& j) {
    if (j.is_number_unsigned()) {
        const std::uint64_t u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    return j.get<std::int64_t>();
}

// The text form of a list element: a string as it is, anything else as its
// JSON text (so 5 stays "5" and null becomes "null").
QString elementText(const Json& j) {
    if (j.is_string())
        return text(j);
    return QString::fromStdString(j.dump());
}

QString isoText(const QDateTime& zeit) {
    const QDateTime lokal = zeit.toLocalTime();
    const QString basis = lokal.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int ms = lokal.time().msec();
    return ms == 0 ? basis : basis + QStringLiteral(".%1").arg(ms, 3, 10, QLatin1Char('0'));
}

std::optional<QDateTime> isoLesen(const QString& s) {
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(s, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

[[noreturn]] void typFehler(const char* schluessel) {
    throw FormatFehler(QStringLiteral("Falscher Typ für %1").arg(QLatin1String(schluessel)));
}

// A stroke width or font size in points: a number above 0 and at most 1000.
// Beyond that no tool draws, and a value such as 1e308 made every new
// annotation's box too large for any reader.
double masz(const Json& j, const char* schluessel) {
    if (!j.is_number())
        typFehler(schluessel);
    const double wert = j.get<double>();
    if (!(wert > 0 && wert <= 1000))
        typFehler(schluessel);
    return wert;
}

}  // namespace

KommentarStil KommentarStil::fromJson(const Json& map) {
    KommentarStil s;
    auto feld = [&](const char* k) -> const Json* {
        const auto it = map.find(k);
        if (it == map.end() || it->is_null())
            return nullptr;
        return &*it;
    };
    if (const Json* j = feld("name")) {
        if (!j->is_string())
            typFehler("name");
        s.name = text(*j);
    }
    if (const Json* j = feld("farbe")) {
        if (!istGanzzahl(*j))
            typFehler("farbe");
        s.farbe = ganzzahl(*j).value_or(s.farbe);
    }
    if (const Json* j = feld("breite"))
        s.breite = masz(*j, "breite");
    if (const Json* j = feld("deckkraft")) {
        if (!j->is_number() || !(j->get<double>() >= 0 && j->get<double>() <= 1))
            typFehler("deckkraft");
        s.deckkraft = j->get<double>();
    }
    if (const Json* j = feld("gefuellt")) {
        if (!j->is_boolean())
            typFehler("gefuellt");
        s.gefuellt = j->get<bool>();
    }
    return s;
}

Json KommentarStil::toJson() const {
    Json j = Json::object();
    j["name"] = utf8(name);
    j["farbe"] = farbe;
    j["breite"] = breite;
    j["deckkraft"] = deckkraft;
    j["gefuellt"] = gefuellt;
    return j;
}

// What the writes of one settings object share across threads: the state
// handed to the last write started, and the newest written so far.
struct Einstellungen::Schreiben {
    std::mutex sperre;
    quint64 vergeben = 0;     // the caller's thread only
    quint64 geschrieben = 0;  // under `sperre`
};

namespace {

// Writes `inhalt` through a temporary file and a rename, so a crash leaves
// either the old or the new file, never half of one; nothing when a newer
// state `stand` is on the disk already.
bool dateiSchreiben(std::mutex& sperre, quint64& geschrieben, const QString& pfad, const std::string& inhalt,
                    quint64 stand) {
    std::lock_guard halten(sperre);
    if (stand <= geschrieben)
        return true;
    if (!QDir().mkpath(QFileInfo(pfad).absolutePath()))
        return false;
    if (!ganzeDateiSchreiben(pfad, QByteArrayView(inhalt.data(), qsizetype(inhalt.size()))))
        return false;
    geschrieben = stand;
    return true;
}

}  // namespace

Einstellungen::Einstellungen(const QString& ordner, QObject* parent)
    : QObject(parent), autor(_vorgabeAutor()), _ordner(ordner), _schreiben(std::make_shared<Schreiben>()) {}

Einstellungen& Einstellungen::instanz() {
    static Einstellungen* einzige = new Einstellungen();
    return *einzige;
}

void Einstellungen::setzeStandardOrdner(const QString& ordner) { g_standardOrdner = ordner; }

QString Einstellungen::_vorgabeAutor() {
    for (const char* name : {"USERNAME", "USER"}) {
        const QByteArray wert = qgetenv(name);
        if (!wert.isNull())
            return QString::fromLocal8Bit(wert);
    }
    return {};
}

QString Einstellungen::ordner() const {
    QString ordner = _ordner;
    if (ordner.isEmpty())
        ordner = g_standardOrdner;
    if (ordner.isEmpty())
        ordner = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return ordner;
}

QString Einstellungen::_datei() const {
    return QDir(ordner()).filePath(QStringLiteral("einstellungen.json"));
}

void Einstellungen::laden() {
    _unlesbar = false;
    _beiseite.clear();
    const QString pfad = _datei();
    QFile datei(pfad);
    if (!datei.exists())
        return;
    if (datei.size() > json_ablage::hoechstGroesse || !datei.open(QIODevice::ReadOnly)) {
        _beiseiteLegen(pfad);
        return;
    }
    const QByteArray bytes = datei.readAll();
    datei.close();

    Json wurzel = json_ablage::lesen(bytes);
    if (wurzel.is_discarded() || !wurzel.is_object()) {
        _beiseiteLegen(pfad);
        return;
    }

    // Each key is read on its own: a value of the wrong type keeps that
    // key's default but does not cost the keys after it, which the next
    // save would otherwise overwrite with defaults.
    auto lies = [&](const char* schluessel, auto&& anwenden) {
        const auto it = wurzel.find(schluessel);
        if (it == wurzel.end() || it->is_null())
            return;
        try {
            anwenden(*it);
        } catch (const std::exception&) {
        }
    };
    auto textListe = [](const Json& j) {
        if (!j.is_array())
            typFehler("Liste");
        QStringList liste;
        for (const Json& e : j)
            liste << elementText(e);
        return liste;
    };

    lies("autor", [&](const Json& j) {
        if (!j.is_string()) typFehler("autor");
        autor = text(j);
    });
    lies("farbe", [&](const Json& j) {
        if (!istGanzzahl(j)) typFehler("farbe");
        farbe = ganzzahl(j).value_or(standardFarbe);
    });
    lies("markerFarbe", [&](const Json& j) {
        if (!istGanzzahl(j)) typFehler("markerFarbe");
        markerFarbe = ganzzahl(j).value_or(standardMarkerFarbe);
    });
    lies("breite", [&](const Json& j) { breite = masz(j, "breite"); });
    lies("schriftgroesse", [&](const Json& j) { schriftgroesse = masz(j, "schriftgroesse"); });
    lies("zuletzt", [&](const Json& j) { zuletzt = textListe(j); });
    lies("stile", [&](const Json& j) {
        if (!j.is_array()) typFehler("stile");
        // A preset that cannot be read costs only itself: skipping the whole
        // list would let the next save delete every preset.
        QList<KommentarStil> neu;
        for (const Json& e : j) {
            if (!e.is_object())
                continue;
            try {
                neu << KommentarStil::fromJson(e);
            } catch (const std::exception&) {
            }
        }
        stile = neu;
    });
    lies("sitzung", [&](const Json& j) { sitzung = textListe(j); });
    lies("websuche", [&](const Json& j) {
        if (!j.is_string()) typFehler("websuche");
        websuche = text(j);
    });
    lies("sprache", [&](const Json& j) {
        if (!j.is_string()) typFehler("sprache");
        sprache = text(j);
    });
    lies("darstellung", [&](const Json& j) {
        if (!j.is_string()) typFehler("darstellung");
        darstellung = text(j);
    });
    lies("nachtmodus", [&](const Json& j) {
        if (!j.is_boolean()) typFehler("nachtmodus");
        nachtmodus = j.get<bool>();
    });
    lies("formularErkennenBeimOeffnen", [&](const Json& j) {
        if (!j.is_boolean()) typFehler("formularErkennenBeimOeffnen");
        formularErkennenBeimOeffnen = j.get<bool>();
    });
    lies("updateGeprueft", [&](const Json& j) {
        if (!j.is_string()) typFehler("updateGeprueft");
        updateGeprueft = isoLesen(text(j));
    });
    lies("vorschauStufe", [&](const Json& j) {
        if (!istGanzzahl(j)) typFehler("vorschauStufe");
        const std::optional<qint64> stufe = ganzzahl(j);
        vorschauStufe = stufe ? std::clamp<qint64>(*stufe, 0, 4) : standardVorschauStufe;
    });
    // A value outside its set keeps the default.
    auto einerVon = [](const Json& j, const char* schluessel, std::initializer_list<const char*> werte) {
        if (!j.is_string()) typFehler(schluessel);
        const std::string t = j.get<std::string>();
        for (const char* w : werte)
            if (t == w)
                return QString::fromLatin1(w);
        typFehler(schluessel);
    };
    lies("scanQuelle", [&](const Json& j) { scanQuelle = einerVon(j, "scanQuelle", {"glas", "einzug"}); });
    lies("scanFarbe", [&](const Json& j) { scanFarbe = einerVon(j, "scanFarbe", {"farbe", "grau", "schwarzweiss"}); });
    lies("scanDpi", [&](const Json& j) {
        if (!istGanzzahl(j)) typFehler("scanDpi");
        const std::optional<qint64> dpi = ganzzahl(j);
        if (!dpi || *dpi < scanDpiMin || *dpi > scanDpiMax) typFehler("scanDpi");
        scanDpi = *dpi;
    });

    emit geaendert();
}

void Einstellungen::_beiseiteLegen(const QString& pfad) {
    // Keep the unreadable file aside for the user instead of letting the
    // next save replace it without a trace; one set aside before keeps its
    // name, so this one takes the next free one.
    _unlesbar = true;
    _melden = true;
    _beiseite = dateiBeiseiteLegen(pfad);
}

QString dateiBeiseiteLegen(const QString& pfad) {
    for (int n = 1; n <= 1000; ++n) {
        const QString name = pfad + QStringLiteral(".defekt") + (n == 1 ? QString() : QStringLiteral(".%1").arg(n));
        if (!QFileInfo::exists(name) && QFile::rename(pfad, name))
            return name;
    }
    return {};
}

bool Einstellungen::speichern() {
    emit geaendert();
    // Errors are reported to the caller: the values stay in memory for this
    // run.
    return dateiSchreiben(_schreiben->sperre, _schreiben->geschrieben, _datei(), _inhalt(), ++_schreiben->vergeben);
}

void Einstellungen::_listenSpeichern() {
    emit listenGeaendert();
    std::erase_if(_laufend, [](const std::future<void>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    _laufend.push_back(std::async(std::launch::async, [schreiben = _schreiben, pfad = _datei(), inhalt = _inhalt(),
                                                         stand = ++_schreiben->vergeben] {
        dateiSchreiben(schreiben->sperre, schreiben->geschrieben, pfad, inhalt, stand);
    }));
}

void Einstellungen::schreibenAbwarten() {
    for (std::future<void>& f : _laufend)
        f.wait();
    _laufend.clear();
}

std::string Einstellungen::_inhalt() const {
    Json j = Json::object();
    j["autor"] = utf8(autor);
    j["farbe"] = farbe;
    j["markerFarbe"] = markerFarbe;
    j["breite"] = breite;
    j["schriftgroesse"] = schriftgroesse;
    auto liste = [](const QStringList& l) {
        Json a = Json::array();
        for (const QString& s : l)
            a.push_back(utf8(s));
        return a;
    };
    j["zuletzt"] = liste(zuletzt);
    j["sitzung"] = liste(sitzung);
    Json st = Json::array();
    for (const KommentarStil& s : stile)
        st.push_back(s.toJson());
    j["stile"] = st;
    j["sprache"] = utf8(sprache);
    j["darstellung"] = utf8(darstellung);
    j["nachtmodus"] = nachtmodus;
    j["formularErkennenBeimOeffnen"] = formularErkennenBeimOeffnen;
    if (updateGeprueft)
        j["updateGeprueft"] = utf8(isoText(*updateGeprueft));
    j["vorschauStufe"] = vorschauStufe;
    j["websuche"] = utf8(websuche);
    j["scanQuelle"] = utf8(scanQuelle);
    j["scanFarbe"] = utf8(scanFarbe);
    j["scanDpi"] = scanDpi;

    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Einstellungen::geoeffnet(const QString& pfad) {
    QStringList neu{pfad};
    for (const QString& p : std::as_const(zuletzt))
        if (p != pfad)
            neu << p;
    zuletzt = neu.mid(0, zuletztGrenze);
    _listenSpeichern();
}

void Einstellungen::vergessen(const QString& pfad) {
    zuletzt.removeAll(pfad);
    _listenSpeichern();
}

void Einstellungen::sitzungMerken(const QStringList& pfade) {
    if (pfade == sitzung)
        return;
    sitzung = pfade;
    _listenSpeichern();
}

}  // namespace velmor
