#include "data/signieren/signaturen_pruefen.h"

#include "data/signatur/krypto.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace velmor::signatur {

QByteArray bereichSchluessel(const GefundeneSignatur& s) {
    QByteArray k;
    for (const qint64 z : s.bytebereich)
        k.append(QByteArray::number(z)).append(' ');
    return k;
}

namespace {

// The digests of the signed ranges of many signatures of one file: one
// running digest per algorithm moves forward through the file, and each
// signature takes a copy of it at the end of its first range and adds its
// second range. Asked in ascending order of the first ranges' ends.
class Abdruecke {
public:
    explicit Abdruecke(QByteArrayView datei) : _datei(datei) {}

    QByteArray abdruck(HashArt art, const GefundeneSignatur& s) {
        const auto [a, b, c, d] = s.bytebereich;
        std::unique_ptr<Laeufer>& l = _laeufer[art];
        if (!l)
            l = std::make_unique<Laeufer>(art);
        if (b < l->ort)
            // Out of order: digested on its own.
            return krypto::hash(art, s.signierteBytes(_datei));
        l->summe.dazu(_datei.sliced(l->ort, b - l->ort));
        l->ort = b;
        Pruefsumme kopie(l->summe);
        kopie.dazu(_datei.sliced(c, d));
        return kopie.ergebnis();
    }

private:
    struct Laeufer {
        explicit Laeufer(HashArt art) : summe(art) {}
        Pruefsumme summe;
        qint64 ort = 0;
    };
    QByteArrayView _datei;
    std::map<HashArt, std::unique_ptr<Laeufer>> _laeufer;
};

}  // namespace

QList<std::optional<EigenePruefung>> eigenePruefungen(QByteArrayView datei, const QList<GefundeneSignatur>& liste,
                                                      const std::function<void(int, int)>& fortschritt) {
    // One entry per range, the newest (by the end of its revision) first,
    // as far as the bounds reach.
    QHash<QByteArray, qsizetype> erster;
    std::vector<qsizetype> auswahl;
    for (qsizetype i = 0; i < liste.size(); ++i) {
        const GefundeneSignatur& s = liste[i];
        if (!s.luckeIstContents || erster.contains(bereichSchluessel(s)))
            continue;
        erster.insert(bereichSchluessel(s), i);
        auswahl.push_back(i);
    }
    const auto ende = [&](qsizetype i) { return liste[i].bytebereich[2] + liste[i].bytebereich[3]; };
    std::stable_sort(auswahl.begin(), auswahl.end(), [&](qsizetype x, qsizetype y) { return ende(x) > ende(y); });
    qint64 nachgelesen = 0;
    std::vector<qsizetype> geprueft;
    for (const qsizetype i : auswahl) {
        const qint64 zweiter = liste[i].bytebereich[3];
        if (int(geprueft.size()) >= hoechstensGeprueft || nachgelesen + zweiter > datei.size() + hoechstensNachgelesen)
            continue;
        nachgelesen += zweiter;
        geprueft.push_back(i);
    }

    QHash<qsizetype, EigenePruefung> ergebnisse;
    const int gesamt = int(geprueft.size());
    if (fortschritt)
        fortschritt(0, gesamt);
    // What followed each revision, newest first, as far as the bounds of
    // all comparisons together reach.
    Revisionspruefer revisionen(datei);
    for (int k = 0; k < gesamt; ++k) {
        if (const std::optional<Revisionsbefund> b = revisionen.pruefen(liste[geprueft[size_t(k)]]))
            ergebnisse[geprueft[size_t(k)]].revision = *b;
        if (fortschritt)
            fortschritt(k + 1, gesamt);
    }
    std::erase_if(geprueft, [&](qsizetype i) { return !ergebnisse.contains(i); });
    // The signatures' values, in the order their first ranges end.
    std::vector<qsizetype> nachAnfang = geprueft;
    std::stable_sort(nachAnfang.begin(), nachAnfang.end(),
                     [&](qsizetype x, qsizetype y) { return liste[x].bytebereich[1] < liste[y].bytebereich[1]; });
    Abdruecke abdruecke(datei);
    for (const qsizetype i : nachAnfang) {
        const GefundeneSignatur& s = liste[i];
        ergebnisse[i].cms =
            cms::cmsPruefenMit([&](HashArt art) { return abdruecke.abdruck(art, s); }, s.cms);
    }

    QList<std::optional<EigenePruefung>> r(liste.size());
    for (qsizetype i = 0; i < liste.size(); ++i) {
        if (!liste[i].luckeIstContents)
            continue;
        const auto it = ergebnisse.constFind(erster.value(bereichSchluessel(liste[i]), -1));
        if (it != ergebnisse.constEnd())
            r[i] = *it;
    }
    return r;
}

}  // namespace velmor::signatur
