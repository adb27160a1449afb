#include "screens/editor/signaturen.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/signieren/signaturen_finden.h"
#include "data/signieren/signatur_dienst.h"
#include "l10n/sprache.h"
#include "widgets/signaturen_dialog.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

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

// Entries with the same ranges are one check: a gap that is the /Contents
// string holds the same value wherever it is named from.
QByteArray pruefSchluessel(const GefundeneSignatur& s) {
    QByteArray k;
    for (const qint64 z : s.bytebereich)
        k.append(QByteArray::number(z)).append(' ');
    return k;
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
            const QByteArray k = pruefSchluessel(s);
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
    // What each signed revision certifies and what followed it, for as
    // many revisions as are checked: each costs a read of the file's
    // structure, on a worker, so that a large file keeps the window alive.
    {
        const QFuture<QHash<qint64, signatur::Revisionsbefund>> f =
            QtConcurrent::run([daten = *datei, gefunden] {
                QHash<qint64, signatur::Revisionsbefund> befunde;
                for (const GefundeneSignatur& s : gefunden) {
                    const qint64 ende = s.bytebereich[2] + s.bytebereich[3];
                    if (s.luckeIstContents && !befunde.contains(ende) && befunde.size() < hoechstensGeprueft)
                        befunde.insert(ende, signatur::revisionPruefen(daten, s));
                }
                return befunde;
            });
        const QHash<qint64, signatur::Revisionsbefund> befunde = co_await zukunft::warten(f);
        if (!selbst || _k.endet())
            co_return;
        for (GefundeneSignatur& s : gefunden) {
            if (!s.luckeIstContents)
                continue;
            const auto it = befunde.constFind(s.bytebereich[2] + s.bytebereich[3]);
            // Not looked at: whatever followed counts.
            s.danach = it != befunde.constEnd() ? it->danach : NachSignatur::inhalt;
            if (it != befunde.constEnd())
                s.zertifizierung = it->zertifizierung;
            if (s.ganzeDatei)
                s.danach = NachSignatur::nichts;
        }
    }
    QList<werkzeug_dialoge::SignaturBefund> befunde;
    QHash<QByteArray, std::optional<PruefErgebnis>> geprueft;
    for (const GefundeneSignatur& s : gefunden) {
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
        const QByteArray schluessel = pruefSchluessel(s);
        if (!geprueft.contains(schluessel)) {
            std::optional<PruefErgebnis> ergebnis;
            if (geprueft.size() < hoechstensGeprueft) {
                try {
                    const QFuture<PruefErgebnis> f = SignaturDienst::pruefen(s.signierteBytes(*datei), s.cms);
                    ergebnis = co_await zukunft::warten(f);
                } catch (...) {
                    // Shown as not checkable.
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
