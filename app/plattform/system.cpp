#include "plattform/system.h"

#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/grosse_puffer.h"
#include "plattform/kanal.h"
#include "plattform/zukunft.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace velmor {

namespace {

std::optional<DateiDaten> lesen(const QString& pfad) {
    if (!System::istPdfOderUdf(pfad))
        return std::nullopt;
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadOnly))
        throw ZustandsFehler(QStringLiteral("Datei nicht lesbar: {0}"), {pfad});
    DateiDaten d;
    std::optional<QByteArray> daten = grosse_puffer::abbilden(datei);
    if (!daten)
        throw ZustandsFehler(QStringLiteral("Datei nicht lesbar: {0}"), {pfad});
    d.daten = std::move(*daten);
    const QFileInfo info(pfad);
    d.name = info.fileName();
    d.pfad = QDir::cleanPath(info.absoluteFilePath());
    return d;
}

// Runs `arbeit` on a background worker; its failure reaches the future as
// it was thrown.
template <typename F>
QFuture<std::optional<DateiDaten>> imHintergrund(F arbeit) {
    return QtConcurrent::run([arbeit](QPromise<std::optional<DateiDaten>>& versprechen) {
        try {
            versprechen.addResult(arbeit());
        } catch (...) {
            versprechen.setException(std::current_exception());
        }
    });
}

struct Zustand {
    QPointer<KanalBote> bote;
    std::unique_ptr<MethodChannel> kanal;
    bool bereit = false;
    std::function<void(const DateiDaten&)> oeffnen;
    std::function<void(const DateiDaten&)> zusammenfuehren;
    std::function<void(const QString&)> abgelehnt;
    std::function<QFuture<bool>()> beenden;
};

Zustand& zustand() {
    static Zustand z;
    return z;
}

// Why a path handed over names nothing to open, in the active language.
QString ablehnung(const QString& pfad) {
    const QFileInfo info(pfad);
    const QString name = QDir::toNativeSeparators(pfad);
    if (!info.exists())
        return sprache::tr("„{0}“ wurde nicht gefunden", {name});
    if (info.isDir())
        return sprache::tr("„{0}“ ist ein Ordner, keine PDF-Datei", {name});
    return sprache::tr("„{0}“ ist keine PDF- oder UDF-Datei", {name});
}

// Reads the path of a file call and hands the record to the callback that
// is installed when the read ends. The reply follows the read; a read
// error becomes an error reply. A path that names no file to open, and a
// file that cannot be read, are told to the user: the host does not wait
// for the reply, so silence would be all the user saw.
void dateiAufruf(const KanalWert& argument, const KanalRueckgabe& rueckgabe,
                 std::function<void(const DateiDaten&)> Zustand::*rueckruf) {
    const QString* pfad = argument.als<QString>();
    if (!pfad) {
        rueckgabe.erfolg();
        return;
    }
    zukunft::wennFertig(nullptr, System::pdfVonPfad(*pfad),
                        [rueckgabe, rueckruf, pfad = *pfad](QFuture<std::optional<DateiDaten>> f) {
                            std::optional<DateiDaten> datei;
                            const auto melden = [](const QString& text) {
                                if (const auto& abgelehnt = zustand().abgelehnt)
                                    abgelehnt(text);
                            };
                            try {
                                if (f.resultCount() > 0)
                                    datei = f.result();
                            } catch (const Fehler& fehler) {
                                melden(fehler.text());
                                rueckgabe.fehler(QStringLiteral("datei"), fehler.meldung());
                                return;
                            } catch (...) {
                                melden(sprache::tr("Datei nicht lesbar: {0}", {QDir::toNativeSeparators(pfad)}));
                                rueckgabe.fehler(QStringLiteral("datei"), QStringLiteral("Datei nicht lesbar"));
                                return;
                            }
                            const auto& ziel = zustand().*rueckruf;
                            if (!datei)
                                melden(ablehnung(pfad));
                            else if (ziel)
                                ziel(*datei);
                            rueckgabe.erfolg();
                        });
}

void schliessenAnfrage(const KanalRueckgabe& rueckgabe) {
    const auto& pruefung = zustand().beenden;
    if (!pruefung) {
        rueckgabe.erfolg(true);
        return;
    }
    QFuture<bool> antwort;
    try {
        antwort = pruefung();
    } catch (...) {
        rueckgabe.erfolg(false);
        return;
    }
    // Only an answer of the check lets the window close: a check that
    // failed or was cancelled never asked the user, and unsaved work must
    // not go on that.
    zukunft::wennFertig(nullptr, antwort, [rueckgabe](QFuture<bool> f) {
        bool schliessen = false;
        try {
            schliessen = f.resultCount() > 0 && f.result();
        } catch (...) {
        }
        rueckgabe.erfolg(schliessen);
    });
}

void behandeln(const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe) {
    if (aufruf.methode == u"dateiGeoeffnet")
        dateiAufruf(aufruf.argument, rueckgabe, &Zustand::oeffnen);
    else if (aufruf.methode == u"zusammenfuehrenDatei")
        dateiAufruf(aufruf.argument, rueckgabe, &Zustand::zusammenfuehren);
    else if (aufruf.methode == u"schliessenAnfrage")
        schliessenAnfrage(rueckgabe);
    else
        rueckgabe.erfolg();
}

}  // namespace

void System::verbinden(KanalBote* bote) {
    Zustand& z = zustand();
    if (z.bote == bote && z.kanal)
        return;
    z.kanal.reset();
    z.bote = bote;
    // A new messenger is a new host: it waits for its own `bereit`.
    z.bereit = false;
    if (bote)
        z.kanal = std::make_unique<MethodChannel>(bote, KanalBote::Seite::app, kanalName);
}

void System::_einrichten() {
    Zustand& z = zustand();
    if (!z.kanal || !z.bote)
        return;
    z.kanal->setzeHandler(&behandeln);
    if (!z.bereit) {
        z.bereit = true;
        z.kanal->aufrufen(QStringLiteral("bereit"));
    }
}

void System::setzeOeffnen(std::function<void(const DateiDaten&)> oeffnen) { zustand().oeffnen = std::move(oeffnen); }

void System::setzeZusammenfuehren(std::function<void(const DateiDaten&)> zusammenfuehren) {
    zustand().zusammenfuehren = std::move(zusammenfuehren);
}

void System::setzeAbgelehnt(std::function<void(const QString&)> melden) { zustand().abgelehnt = std::move(melden); }

void System::setzeBeendenPruefung(std::function<QFuture<bool>()> pruefung) {
    zustand().beenden = std::move(pruefung);
}

bool System::bereitGesendet() { return zustand().bereit; }

void System::_zuruecksetzen() {
    Zustand& z = zustand();
    z.kanal.reset();
    z.bote = nullptr;
    z.bereit = false;
    z.oeffnen = nullptr;
    z.zusammenfuehren = nullptr;
    z.abgelehnt = nullptr;
    z.beenden = nullptr;
}

bool System::istPdfOderUdf(const QString& pfad) {
    const QString klein = pfad.toLower();
    if (!klein.endsWith(u".pdf") && !klein.endsWith(u".udf"))
        return false;
    return QFileInfo(pfad).isFile();
}

QFuture<std::optional<DateiDaten>> System::pdfVonPfad(const QString& pfad) {
    return imHintergrund([pfad] { return lesen(pfad); });
}

QFuture<std::optional<DateiDaten>> System::anfangsDatei(const QStringList& argumente) {
    return imHintergrund([argumente]() -> std::optional<DateiDaten> {
        for (const QString& a : argumente)
            if (auto d = lesen(a))
                return d;
        return std::nullopt;
    });
}

}  // namespace velmor
