#include "screens/editor/signaturen.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/signieren/signaturen_finden.h"
#include "data/signieren/signatur_dienst.h"
#include "data/signieren/signaturen_pruefen.h"
#include "l10n/sprache.h"
#include "widgets/signaturen_dialog.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace velmor {

namespace {

std::optional<QByteArray> dateiLesen(const QString& pfad) {
    if (!QFileInfo(pfad).isFile())
        return std::nullopt;
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}


}  // namespace

zukunft::Ablauf<void> EditorSignaturen::_signaturenPruefen() {
    const QPointer<QWidget> selbst(_k.dialogEltern());
    std::optional<QByteArray> datei;
    if (const std::optional<QString>& pfad = _k._b().pfad())
        datei = dateiLesen(*pfad);
    if (!datei)
        datei = _k.startDaten();
    if (!datei) {
        _k._meldung(sprache::tr("Die Originaldatei ist nicht verfügbar"));
        co_return;
    }

    QList<GefundeneSignatur> gefunden = signatur::signaturenFinden(*datei);
    // A signature dictionary written again in a later update names the
    // same ranges: it is the one signature, listed once with the values
    // of its first dictionary, the one its revision signed.
    {
        QSet<QByteArray> gesehen;
        gefunden.removeIf([&](const GefundeneSignatur& s) {
            const QByteArray k = signatur::bereichSchluessel(s);
            if (gesehen.contains(k))
                return true;
            gesehen.insert(k);
            return false;
        });
    }
    // In an encrypted file every string of a signature dictionary but its
    // /Contents is encrypted: /Name, /M, /Reason and /Location read as they
    // stand are noise, so none of them is shown.
    if (pdf_bearbeitung::pdfVerschluesselt(*datei))
        for (GefundeneSignatur& s : gefunden)
            s.name = s.zeit = s.grund = s.ort = QString();
    // What each signed revision certifies and what followed it, and our
    // own check of each signature: on a worker, which digests the signed
    // ranges of all of them in one pass, so that a file of many revisions
    // keeps the window alive and says how far it got.
    QList<std::optional<signatur::EigenePruefung>> eigene;
    {
        const QPointer<QWidget> fenster = selbst;
        EditorKontext* k = &_k;
        const auto fortschritt = [fenster, k](int erledigt, int gesamt) {
            // Only worth telling where it takes a while.
            if (gesamt < 8 || !fenster)
                return;
            QMetaObject::invokeMethod(fenster.data(), [fenster, k, erledigt, gesamt] {
                if (fenster && !k->endet())
                    k->_meldung(sprache::tr("Signaturen werden geprüft: {0} von {1} …", {erledigt, gesamt}));
            });
        };
        const QFuture<QList<std::optional<signatur::EigenePruefung>>> f =
            QtConcurrent::run([daten = *datei, gefunden, fortschritt] {
                return signatur::eigenePruefungen(daten, gefunden, fortschritt);
            });
        eigene = co_await zukunft::warten(f);
        if (!selbst || _k.endet())
            co_return;
    }
    // The host checks again what it is given, on the window's thread: the
    // newest signatures, as far as their signed bytes stay within a few
    // times the file's size. The rest keep our verdict, with their trust
    // not examined.
    QSet<QByteArray> mitHost;
    {
        QList<qsizetype> reihe;
        for (qsizetype i = 0; i < gefunden.size(); ++i)
            if (eigene[i])
                reihe.append(i);
        const auto ende = [&](qsizetype i) { return gefunden[i].bytebereich[2] + gefunden[i].bytebereich[3]; };
        std::stable_sort(reihe.begin(), reihe.end(), [&](qsizetype x, qsizetype y) { return ende(x) > ende(y); });
        qint64 budget = hostBytes + 2 * qint64(datei->size());
        for (const qsizetype i : std::as_const(reihe)) {
            const QByteArray k = signatur::bereichSchluessel(gefunden[i]);
            const qint64 signiert = gefunden[i].bytebereich[1] + gefunden[i].bytebereich[3];
            if (mitHost.contains(k) || signiert > budget)
                continue;
            budget -= signiert;
            mitHost.insert(k);
        }
    }
    QList<werkzeug_dialoge::SignaturBefund> befunde;
    QHash<QByteArray, std::optional<PruefErgebnis>> geprueft;
    for (qsizetype i = 0; i < gefunden.size(); ++i) {
        GefundeneSignatur& s = gefunden[i];
        if (!s.luckeIstContents) {
            // The ranges leave out more (or other bytes) than the
            // signature's own value: whatever the CMS says, it does not
            // vouch for the whole file.
            PruefErgebnis manipuliert;
            manipuliert.fehler = sprache::tr("Aufbau der Signatur manipuliert (ByteRange)");
            manipuliert.name = s.name;
            befunde.append({s, manipuliert});
            continue;
        }
        const std::optional<signatur::EigenePruefung>& e = eigene[i];
        if (!e) {
            // Beyond what one run checks: said so, and nothing more.
            s.ungeprueft = true;
            befunde.append({s, std::nullopt});
            continue;
        }
        s.danach = s.ganzeDatei ? NachSignatur::nichts : e->revision.danach;
        s.zertifizierung = e->revision.zertifizierung;
        const QByteArray schluessel = signatur::bereichSchluessel(s);
        if (!geprueft.contains(schluessel)) {
            std::optional<PruefErgebnis> ergebnis = SignaturDienst::nurEigenes(e->cms);
            if (mitHost.contains(schluessel)) {
                try {
                    const QFuture<PruefErgebnis> f = SignaturDienst::pruefen(s.signierteBytes(*datei), s.cms, e->cms);
                    ergebnis = co_await zukunft::warten(f);
                } catch (...) {
                    // Shown as not checkable.
                    ergebnis.reset();
                }
                if (!selbst || _k.endet())
                    co_return;
            }
            geprueft.insert(schluessel, ergebnis);
        }
        befunde.append({s, geprueft.value(schluessel)});
    }

    const QFuture<void> gezeigt = werkzeug_dialoge::signaturenZeigen(_k.dialogEltern(), befunde);
    co_await zukunft::warten(gezeigt);
    if (!selbst || _k.endet())
        co_return;
    if (!gefunden.isEmpty() && _k._b().ungespeichert())
        _k._meldung(sprache::tr("Hinweis: Ungespeicherte Änderungen sind nicht Teil der Prüfung; erneutes Speichern "
                                "macht die Signatur ungültig."));
}

}  // namespace velmor
