#include "data/ton/ton.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace velmor::ton {

namespace {

std::optional<QByteArray> tonLesen(const PdfObjekte& objekte, const PdfDict& anmerkung) {
    const PdfWert* ton = anmerkung.wert("/Sound");
    if (!ton || !ton->verweis())
        return std::nullopt;
    const qint64 nummer = ton->verweis()->nummer;
    const auto dict = objekte.dict(PdfWert(*ton->verweis()));
    if (!dict || !objekte.istStrom(nummer))
        return std::nullopt;
    auto daten = objekte.stromDaten(nummer, maxTonStrom);
    if (!daten)
        return std::nullopt;
    // Unfiltered data is handed over up to "endstream"; its /Length leaves
    // out the line end before it, which would else be one more sample.
    const PdfWert* laenge = dict->enthaelt("/Filter") ? nullptr : dict->wert("/Length");
    if (const auto n = laenge ? objekte.zahl(*laenge) : std::nullopt; n && *n >= 0 && *n < daten->size())
        daten->truncate(static_cast<qsizetype>(*n));
    const auto tonDaten = ausPdfTon(*dict, *daten);
    if (!tonDaten)
        return std::nullopt;
    return wavSchreiben(*tonDaten);
}

void u32(QByteArray& ziel, quint32 wert) {
    char puffer[4];
    qToLittleEndian(wert, puffer);
    ziel.append(puffer, 4);
}

void u16(QByteArray& ziel, quint16 wert) {
    char puffer[2];
    qToLittleEndian(wert, puffer);
    ziel.append(puffer, 2);
}

}  // namespace

QMap<int, QList<std::optional<QByteArray>>> velmorToeneLesen(const QByteArray& pdf) {
    QMap<int, QList<std::optional<QByteArray>>> toene;
    const PdfObjekte objekte = PdfObjekte::text(pdf);
    const QList<qint64> seiten = objekte.seitenNummern();
    for (int i = 0; i < seiten.size(); ++i) {
        const auto seite = objekte.dict(PdfWert(PdfVerweis{seiten[i]}));
        if (!seite)
            continue;
        const PdfWert* annots = seite->wert("/Annots");
        const auto liste = annots ? objekte.array(*annots) : nullptr;
        if (!liste)
            continue;
        for (const PdfWert& eintrag : *liste) {
            const auto anmerkung = objekte.dict(eintrag);
            if (!anmerkung || !anmerkung->enthaelt("/VelmorDaten"))
                continue;
            const PdfWert* subtyp = anmerkung->wert("/Subtype");
            if (!subtyp || !subtyp->istName("/Sound"))
                continue;
            toene[i].append(tonLesen(objekte, *anmerkung));
        }
    }
    return toene;
}

std::optional<TonDaten> ausPdfTon(const PdfDict& dict, const QByteArray& daten) {
    const auto zahl = [&](QByteArrayView schluessel) -> std::optional<double> {
        const PdfWert* w = dict.wert(schluessel);
        return w ? w->zahl() : std::nullopt;
    };
    TonDaten ton;
    const auto rate = zahl("/R");
    ton.rate = rate && std::isfinite(*rate) && std::abs(*rate) < 1e9 ? static_cast<int>(std::lround(*rate)) : 0;
    const auto kanaele = zahl("/C");
    ton.kanaele = kanaele ? (std::isfinite(*kanaele) && std::abs(*kanaele) < 1e6 ? static_cast<int>(*kanaele) : 0) : 1;
    const auto bits = zahl("/B");
    ton.bits = bits ? (std::isfinite(*bits) && std::abs(*bits) < 1e6 ? static_cast<int>(*bits) : 0) : 8;
    const PdfWert* e = dict.wert("/E");
    const QByteArray kodierung = e && e->name() ? e->name()->name : QByteArrayLiteral("/Raw");
    if (ton.rate <= 0 || ton.kanaele <= 0 || (ton.bits != 8 && ton.bits != 16) ||
        (kodierung != "/Raw" && kodierung != "/Signed"))
        return std::nullopt;
    QByteArray proben = daten;
    if (ton.bits == 16) {
        for (qsizetype i = 0; i + 1 < proben.size(); i += 2) {
            std::swap(proben[i], proben[i + 1]);
            if (kodierung == "/Raw")
                proben[i + 1] = static_cast<char>(static_cast<quint8>(proben[i + 1]) ^ 0x80);
        }
    } else if (kodierung == "/Signed") {
        for (char& b : proben)
            b = static_cast<char>(static_cast<quint8>(b) ^ 0x80);
    }
    const int block = ton.blockGroesse();
    proben.truncate(proben.size() - proben.size() % block);
    ton.daten = proben;
    return ton;
}

QByteArray wavSchreiben(const TonDaten& ton) {
    const auto laenge = static_cast<quint32>(ton.daten.size());
    QByteArray wav;
    wav.reserve(44 + ton.daten.size());
    wav.append("RIFF");
    u32(wav, laenge + 36);
    wav.append("WAVEfmt ");
    u32(wav, 16);
    u16(wav, 1);
    u16(wav, static_cast<quint16>(ton.kanaele));
    u32(wav, static_cast<quint32>(ton.rate));
    u32(wav, static_cast<quint32>(ton.rate) * static_cast<quint32>(ton.blockGroesse()));
    u16(wav, static_cast<quint16>(ton.blockGroesse()));
    u16(wav, static_cast<quint16>(ton.bits));
    wav.append("data");
    u32(wav, laenge);
    wav.append(ton.daten);
    return wav;
}

std::optional<std::chrono::microseconds> wavDauer(const QByteArray& wav) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    const auto u32Bei = [&](qsizetype i) { return qFromLittleEndian<quint32>(wav.constData() + i); };
    const auto u16Bei = [&](qsizetype i) { return qFromLittleEndian<quint16>(wav.constData() + i); };
    int format = -1, kanaele = 0, bits = 0;
    quint32 rate = 0;
    std::optional<qint64> datenLaenge;
    qsizetype pos = 12;
    while (wav.size() - pos >= 8) {
        const QByteArray id = wav.mid(pos, 4);
        const qsizetype rest = wav.size() - pos - 8;
        const quint32 angabe = u32Bei(pos + 4);
        const qsizetype laenge = angabe != 0 && angabe <= quint64(rest) ? qsizetype(angabe) : rest;
        const qsizetype koerper = pos + 8;
        if (id == "fmt " && laenge >= 16) {
            format = u16Bei(koerper);
            kanaele = u16Bei(koerper + 2);
            rate = u32Bei(koerper + 4);
            bits = u16Bei(koerper + 14);
            if (format == 0xFFFE && laenge >= 26)
                format = u16Bei(koerper + 24);
        } else if (id == "data") {
            datenLaenge = laenge;
        }
        pos = koerper + laenge + (laenge % 2);
    }
    if (format != 1 || !datenLaenge || kanaele < 1 || rate < 1 || (bits != 8 && bits != 16))
        return std::nullopt;
    const qint64 block = qint64(kanaele) * bits / 8;
    const qint64 bytes = *datenLaenge - *datenLaenge % block;
    return std::chrono::microseconds(bytes * 1'000'000 / (qint64(rate) * block));
}

QString dauerText(std::chrono::microseconds dauer) {
    const qint64 sekunden = std::max<qint64>(0, dauer.count() / 1'000'000);
    return QStringLiteral("%1:%2").arg(sekunden / 60).arg(sekunden % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace velmor::ton
