#include "data/dokument/seiten_zusatz.h"

#include <nlohmann/json.hpp>

namespace velmor {

QString ZusatzLage::name() const {
    switch (_wert) {
    case obenLinks: return QStringLiteral("obenLinks");
    case obenMitte: return QStringLiteral("obenMitte");
    case obenRechts: return QStringLiteral("obenRechts");
    case untenLinks: return QStringLiteral("untenLinks");
    case untenMitte: return QStringLiteral("untenMitte");
    case untenRechts: return QStringLiteral("untenRechts");
    case mitte: return QStringLiteral("mitte");
    case hintergrund: return QStringLiteral("hintergrund");
    }
    return {};
}

QString ZusatzLage::textform() const { return QStringLiteral("ZusatzLage.") + name(); }

QString ZusatzLage::bezeichnung() const {
    switch (_wert) {
    case obenLinks: return QStringLiteral("Oben links");
    case obenMitte: return QStringLiteral("Oben Mitte");
    case obenRechts: return QStringLiteral("Oben rechts");
    case untenLinks: return QStringLiteral("Unten links");
    case untenMitte: return QStringLiteral("Unten Mitte");
    case untenRechts: return QStringLiteral("Unten rechts");
    case mitte:
    case hintergrund:
        return {};
    }
    return {};
}

QString SeitenZusatz::fuerSeite(const QString& datei, int seite, int anzahl, const QDate& heute) const {
    QString nr = QString::number(static_cast<qint64>(seite) + startnummer - 1);
    if (nr.size() < stellen)
        nr = QString(stellen - nr.size(), u'0') + nr;
    QString ergebnis = text;
    ergebnis.replace(QStringLiteral("{seite}"), QString::number(seite));
    ergebnis.replace(QStringLiteral("{seiten}"), QString::number(anzahl));
    ergebnis.replace(QStringLiteral("{datum}"),
                     heute.toString(QStringLiteral("dd.MM.")) + QString::number(heute.year()));
    ergebnis.replace(QStringLiteral("{datei}"), datei);
    ergebnis.replace(QStringLiteral("{nr}"), nr);
    return ergebnis;
}

nlohmann::ordered_json SeitenZusatz::toJson() const {
    nlohmann::ordered_json j;
    j["text"] = text.toStdString();
    j["lage"] = lage.name().toStdString();
    j["groesse"] = groesse;
    j["farbe"] = farbe;
    j["winkel"] = winkel;
    j["rand"] = 28.0;
    j["startnummer"] = startnummer;
    j["stellen"] = stellen;
    if (bild) {
        j["bild"] = bild->toBase64().toStdString();
        j["bildBreite"] = bildBreite;
        j["bildHoehe"] = bildHoehe;
    }
    return j;
}

}  // namespace velmor
