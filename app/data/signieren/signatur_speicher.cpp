/*
 * Keeps the signing dialog's data on disk: the settings of the last signature, a list of named
 * profiles and a folder of PKCS#12 files. Both JSON stores read through a private _lesen, which
 * returns what could be used together with the flag heil. laden passes on the content; speichern
 * reads the file afresh for the flag and hands it inverted to speicherSchreiben. The ID folder has
 * no such flag: laden skips what it cannot use, and ablegen only adds new files.
 */
#include "data/signieren/signatur_speicher.h"

#include "data/signatur/pkcs12.h"
#include "kern/fehler.h"
#include "kern/json_ablage.h"
#include "l10n/sprache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace velmor {

namespace {

using Json = nlohmann::ordered_json;
using namespace json_ablage;

// A value in its text form: a text as it is, null as empty, anything else
// as JSON writes it (42, true).
QString alsText(const Json& map, const char* schluessel) {
    const auto it = map.find(schluessel);
    if (it == map.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get_ref<const std::string&>());
    return QString::fromStdString(it->dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The whole file when it exists and is of a size a store can have; none
// for a missing file, `unlesbar` for one that is there but cannot be read.
std::optional<QByteArray> dateiLesen(const QString& pfad, bool& unlesbar) {
    QFile f(pfad);
    if (!f.exists())
        return std::nullopt;
    // The size is checked before opening, so an oversized file is never read into memory. It
    // counts as unreadable, not as missing.
    if (f.size() > hoechstGroesse || !f.open(QIODevice::ReadOnly)) {
        unlesbar = true;
        return std::nullopt;
    }
    return f.readAll();
}

}  // namespace

Json SignaturProfil::toJson() const {
    Json j = Json::object();
    j["titel"] = titel.toStdString();
    j["stil"] = stil.toJson();
    if (!grund.isEmpty())
        j["grund"] = grund.toStdString();
    if (!ort.isEmpty())
        j["ort"] = ort.toStdString();
    return j;
}

std::optional<SignaturProfil> SignaturProfil::fromJson(const Json& wert) {
    if (!wert.is_object())
        return std::nullopt;
    const auto t = wert.find("titel");
    const auto s = wert.find("stil");
    if (t == wert.end() || !t->is_string() || s == wert.end() || !s->is_object())
        return std::nullopt;
    const QString titel = QString::fromStdString(t->get_ref<const std::string&>());
    if (titel.trimmed().isEmpty())
        return std::nullopt;
    const auto text = [&](const char* k) {
        const auto it = wert.find(k);
        return it != wert.end() && it->is_string() ? QString::fromStdString(it->get_ref<const std::string&>())
                                                   : QString();
    };
    return SignaturProfil{titel, SignaturStil::fromJson(*s), text("grund"), text("ort")};
}

QString SignaturStilSpeicher::datei() const { return speicherDatei(_ordner, QStringLiteral("signaturstil.json")); }

SignaturStilSpeicher::Gelesen SignaturStilSpeicher::_lesen() const {
    bool unlesbar = false;
    const auto bytes = dateiLesen(datei(), unlesbar);
    // A missing file counts as intact, since the first save has nothing to set aside.
    if (!bytes)
        return {.heil = !unlesbar};
    const Json j = json_ablage::lesen(*bytes);
    if (j.is_discarded() || !j.is_object())
        return {.heil = false};
    const auto p = j.find("pades");
    // The type is checked first because get<bool> below would throw a JSON type error, which the
    // handler for FormatFehler does not catch.
    if (p != j.end() && !p->is_null() && !p->is_boolean())
        return {.heil = false};
    try {
        LetzteSignatur l{.grund = alsText(j, "grundText"),
                         .ort = alsText(j, "ortText"),
                         .pades = p == j.end() || p->is_null() || p->get<bool>(),
                         .stil = SignaturStil::fromJson(j),
                         .zeitstempel = alsText(j, "zeitstempel")};
        return {.letzte = std::move(l)};
    } catch (const FormatFehler&) {
        return {.heil = false};
    }
}

std::optional<LetzteSignatur> SignaturStilSpeicher::laden() const { return _lesen().letzte; }

void SignaturStilSpeicher::speichern(const SignaturStil& stil, const QString& grund, const QString& ort, bool pades,
                                     const QString& zeitstempel) const {
    // The style's keys and the ones added here share one flat object. "grund" and "ort" are
    // already the style's switches, so the texts need names of their own.
    Json j = stil.toJson();
    j["grundText"] = grund.toStdString();
    j["ortText"] = ort.toStdString();
    j["pades"] = pades;
    j["zeitstempel"] = zeitstempel.toStdString();
    // The file is read again here, because its state on disk now decides whether it is set aside,
    // not what an earlier laden saw.
    speicherSchreiben(datei(), !_lesen().heil, j,
                      sprache::tr("Signatureinstellungen ließen sich nicht speichern"));
}

QString SignaturProfilSpeicher::datei() const {
    return speicherDatei(_ordner, QStringLiteral("signaturprofile.json"));
}

SignaturProfilSpeicher::Gelesen SignaturProfilSpeicher::_lesen() const {
    bool unlesbar = false;
    const auto bytes = dateiLesen(datei(), unlesbar);
    if (!bytes)
        return {.heil = !unlesbar};
    const ArrayTeile teile = arrayTeilen(*bytes);
    Gelesen gelesen{.heil = teile.ganz};
    for (const QByteArrayView e : teile.elemente) {
        const Json j = json_ablage::lesen(e);
        try {
            if (auto p = SignaturProfil::fromJson(j)) {
                gelesen.liste << std::move(*p);
                continue;
            }
        } catch (const FormatFehler&) {
        }
        // Reached by an entry that is no profile and by one whose style threw. Of three entries
        // with a broken second one, the list holds two and heil is false; without the flag,
        // speichern could not tell that writing the two back drops the third.
        gelesen.heil = false;
    }
    return gelesen;
}

QList<SignaturProfil> SignaturProfilSpeicher::laden() const { return _lesen().liste; }

void SignaturProfilSpeicher::speichern(const QList<SignaturProfil>& liste) const {
    Json a = Json::array();
    for (const SignaturProfil& p : liste)
        a.push_back(p.toJson());
    speicherSchreiben(datei(), !_lesen().heil, a, sprache::tr("Signaturprofile ließen sich nicht speichern"));
}

QString DigitaleIdSpeicher::ordner() const { return speicherDatei(_ordner, QStringLiteral("digitale_ids")); }

QList<DigitaleIdEintrag> DigitaleIdSpeicher::laden() const {
    const QDir ordner(this->ordner());
    if (!ordner.exists())
        return {};
    QStringList pfade;
    // Hidden files must be listed too: ablegen keeps a leading dot, so the name ".test" becomes
    // ".test.p12", which Unix hides.
    for (const QFileInfo& info : ordner.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (info.filePath().toLower().endsWith(QLatin1String(".p12")))
            pfade << info.filePath();
    }
    std::sort(pfade.begin(), pfade.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    QList<DigitaleIdEintrag> liste;
    for (const QString& pfad : pfade) {
        QFile f(pfad);
        if (f.size() > hoechstGroesse || !f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray daten = f.readAll();
        const std::optional<X509> zert = Pfx::zertifikatOhneKennwort(daten);
        if (!zert)
            continue;
        QString bis;
        // Converted to local time before the date is taken, so the day can differ from the UTC
        // one: 2027-03-04 23:30 UTC is 2027-03-05 at an offset of +01:00.
        if (const auto& ende = zert->gueltigBis())
            bis = ende->toLocalTime().date().toString(Qt::ISODate);
        liste << DigitaleIdEintrag{pfad, daten, bis, zert->name()};
    }
    return liste;
}

QString DigitaleIdSpeicher::_sichererName(const QString& name) {
    QString sicher;
    // Walks whole code points, so a character stored as two UTF-16 units becomes one "_", not two.
    // "Jörg/2" gives "J_rg_2"; no path separator passes, so the file stays in its folder.
    for (const char32_t z : name.trimmed().toUcs4()) {
        const bool bleibt = (z >= 'A' && z <= 'Z') || (z >= 'a' && z <= 'z') || (z >= '0' && z <= '9') || z == '_' ||
                            z == '.' || z == '-' || z == ' ';
        sicher += bleibt ? QChar(char16_t(z)) : QLatin1Char('_');
    }
    return sicher.isEmpty() ? QStringLiteral("ID") : sicher;
}

QString DigitaleIdSpeicher::ablegen(const QString& name, const QByteArray& bytes) const {
    const QString fehler = sprache::tr("ID ließ sich nicht ablegen");
    const QDir ordner(this->ordner());
    if (!QDir().mkpath(ordner.path()))
        throw ZustandsFehler(fehler);
    const QString stamm = _sichererName(name);
    // The first try has no number, so a taken "Anna.p12" leads to "Anna (2).p12". The stem holds
    // no "%", so the second arg call finds only its own placeholder.
    for (int n = 1; n < 100000; ++n) {
        const QString pfad =
            ordner.filePath(n == 1 ? stamm + QStringLiteral(".p12") : QStringLiteral("%1 (%2).p12").arg(stamm).arg(n));
        if (QFileInfo::exists(pfad))
            continue;
        // NewOnly: an ID that appeared meanwhile under this name is never
        // replaced; the next number is taken instead. The key inside is
        // encrypted, yet the file is its owner's alone, as key files are.
        QFile f(pfad);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            // If the name was taken in the meantime, the next number is tried. Another cause, such
            // as missing rights, would most likely repeat with each number, so it ends the search.
            if (QFileInfo::exists(pfad))
                continue;
            throw ZustandsFehler(fehler);
        }
        // write may only fill the buffer, so flush is needed to notice a full disk. A partial file
        // is removed, or it would occupy the name.
        if (f.write(bytes) != bytes.size() || !f.flush()) {
            f.close();
            f.remove();
            throw ZustandsFehler(fehler);
        }
        f.close();
        return pfad;
    }
    throw ZustandsFehler(fehler);
}

}  // namespace velmor
