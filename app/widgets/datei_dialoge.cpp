#include "widgets/datei_dialoge.h"

#include "data/umwandlung/export.h"
#include "data/fehler.h"
#include "l10n/sprache.h"
#include "plattform/datei_waehler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velmor::datei_dialoge {

namespace {

using Gewaehlt = std::optional<QList<GewaehlteDatei>>;

DateiFilter endungen(const QStringList& e) { return {DateiFilter::Art::Endungen, e}; }

QFuture<Gewaehlt> waehlen(const DateiFilter& filter, bool mehrere) {
    return DateiWaehler::instanz().oeffnen(filter, mehrere);
}

std::optional<DateiDaten> ersteDatei(const Gewaehlt& g) {
    if (!g || g->isEmpty())
        return std::nullopt;
    const GewaehlteDatei& d = g->first();
    return DateiDaten{d.daten, d.name, d.pfad};
}

std::optional<BenannteDatei> ersteBenannte(const Gewaehlt& g) {
    if (!g || g->isEmpty())
        return std::nullopt;
    return BenannteDatei{g->first().daten, g->first().name};
}

template <typename T, typename F>
QFuture<T> imHintergrund(F arbeit) {
    return QtConcurrent::run([arbeit = std::move(arbeit)](QPromise<T>& versprechen) {
        try {
            if constexpr (std::is_void_v<T>)
                arbeit();
            else
                versprechen.addResult(arbeit());
        } catch (...) {
            versprechen.setException(std::current_exception());
        }
    });
}

// `vorlage` names the path as {0} and the reason as {1}.
[[noreturn]] void dateiFehler(const QString& vorlage, const QString& pfad, const QString& grund) {
    throw DateiFehler(vorlage, {QDir::toNativeSeparators(pfad), grund});
}

// Writes everything and makes it reach the disk before the file is closed.
void ganzSchreiben(QFile& f, const QByteArray& daten) {
    if (f.write(daten) != daten.size() || !f.flush() || ::fsync(f.handle()) != 0)
        dateiFehler(QStringLiteral("Datei konnte nicht geschrieben werden: {0} ({1})"), f.fileName(),
                    f.error() != QFileDevice::NoError ? f.errorString() : qt_error_string(errno));
}

// The rename is the step that makes the new content the file's; syncing the
// folder makes that step itself survive a power loss.
void ordnerSynchronisieren(const QString& datei) {
    const QByteArray ordner = QFile::encodeName(QFileInfo(datei).absolutePath());
    const int fd = ::open(ordner.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void ueberschreiben(const QString& pfad, const QByteArray& daten) {
    // A symbolic link stays a link: the file it points to gets the bytes.
    const QFileInfo info(pfad);
    const QString ziel = info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : pfad;

    // The temporary file beside the target gets a name of its own and is
    // created exclusively: whatever stands at a name someone could guess
    // (a link planted there, a file) is never followed, written or renamed
    // onto the document.
    QTemporaryFile f(ziel + QStringLiteral(".velmor-tmp.XXXXXX"));
    f.setAutoRemove(false);
    if (!f.open())
        dateiFehler(QStringLiteral("Datei konnte nicht geschrieben werden: {0} ({1})"), f.fileTemplate(),
                    f.errorString());
    const QString temp = f.fileName();
    try {
        if (QFile::exists(ziel))
            f.setPermissions(QFile::permissions(ziel));
        ganzSchreiben(f, daten);
        f.close();
    } catch (...) {
        f.close();
        QFile::remove(temp);
        throw;
    }
    // rename(2) replaces the target in one step. When it fails, the original
    // stays as it was: writing over it in place could leave it half
    // written, so there is no such fallback.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(ziel).constData()) != 0) {
        const QString grund = qt_error_string(errno);
        QFile::remove(temp);
        dateiFehler(QStringLiteral("Datei konnte nicht ersetzt werden: {0} ({1})"), ziel, grund);
    }
    ordnerSynchronisieren(ziel);
}

// The first free name in the folder: "Seite.png", "Seite (2).png", …
// Created exclusively, so a file that appears meanwhile is never truncated.
void inOrdnerSchreiben(const QString& ordner, const QString& name, const QByteArray& daten) {
    const QDir dir(ordner);
    const qsizetype punkt = name.lastIndexOf(u'.');
    const QString stamm = punkt > 0 ? name.left(punkt) : name;
    const QString endung = punkt > 0 ? name.mid(punkt) : QString();
    for (int k = 1;; ++k) {
        const QString ziel = dir.filePath(k == 1 ? name : QStringLiteral("%1 (%2)%3").arg(stamm).arg(k).arg(endung));
        if (QFileInfo::exists(ziel))
            continue;
        QFile f(ziel);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(ziel))
                continue;
            dateiFehler(QStringLiteral("Datei konnte nicht geschrieben werden: {0} ({1})"), ziel, f.errorString());
        }
        ganzSchreiben(f, daten);
        return;
    }
}

}  // namespace

QFuture<std::optional<DateiDaten>> pdfWaehlen() {
    return waehlen(endungen({QStringLiteral("pdf")}), false).then(ersteDatei);
}

QFuture<QList<DateiDaten>> pdfsWaehlen() {
    return waehlen(endungen({QStringLiteral("pdf")}), true).then([](const Gewaehlt& g) {
        QList<DateiDaten> l;
        if (g)
            for (const GewaehlteDatei& d : *g)
                l << DateiDaten{d.daten, d.name, d.pfad};
        return l;
    });
}

QFuture<std::optional<DateiDaten>> pdfOderUdfWaehlen() {
    return waehlen(endungen({QStringLiteral("pdf"), QStringLiteral("udf")}), false).then(ersteDatei);
}

QFuture<std::optional<QString>> textWaehlen(const QStringList& e) {
    return waehlen(endungen(e), false).then([](const Gewaehlt& g) -> std::optional<QString> {
        if (!g || g->isEmpty())
            return std::nullopt;
        QStringDecoder utf8(QStringDecoder::Utf8);
        return QString(utf8(g->first().daten));
    });
}

QFuture<std::optional<QByteArray>> bildDateiWaehlen() {
    return waehlen({DateiFilter::Art::Bilder, {}}, false).then([](const Gewaehlt& g) -> std::optional<QByteArray> {
        if (!g || g->isEmpty())
            return std::nullopt;
        return g->first().daten;
    });
}

QFuture<QList<QByteArray>> bildDateienWaehlen() {
    return waehlen({DateiFilter::Art::Bilder, {}}, true).then([](const Gewaehlt& g) {
        QList<QByteArray> l;
        if (g)
            for (const GewaehlteDatei& d : *g)
                l << d.daten;
        return l;
    });
}

QFuture<std::optional<BenannteDatei>> beliebigeDateiWaehlen() { return waehlen({}, false).then(ersteBenannte); }

QFuture<std::optional<BenannteDatei>> dateiWaehlen(const QStringList& e) {
    return waehlen(endungen(e), false).then(ersteBenannte);
}

// The dialog titles stay German in every interface language.
QFuture<std::optional<QString>> pdfSpeichern(const QByteArray& daten, const QString& vorschlag) {
    return DateiWaehler::instanz().speichern(QStringLiteral("PDF speichern"), vorschlag, daten);
}

QFuture<bool> bytesSpeichern(const QByteArray& daten, const QString& name) {
    return DateiWaehler::instanz()
        .speichern(QStringLiteral("Speichern"), export_::sichererDateiname(name), daten)
        .then([](const std::optional<QString>& ort) { return ort.has_value(); });
}

QFuture<bool> textSpeichern(const QString& text, const QString& name) {
    return DateiWaehler::instanz()
        .speichern(QStringLiteral("Speichern"), name, text.toUtf8())
        .then([](const std::optional<QString>& ort) { return ort.has_value(); });
}

QFuture<std::optional<QString>> dateienSpeichern(const QList<BenannteDatei>& dateien) {
    using Ergebnis = std::optional<QString>;
    if (dateien.isEmpty())
        return QtFuture::makeReadyFuture(Ergebnis());
    QList<BenannteDatei> sicher;
    for (const BenannteDatei& d : dateien)
        sicher << BenannteDatei{d.daten, export_::sichererDateiname(d.name)};

    if (sicher.size() == 1) {
        const QString name = sicher.first().name;
        return DateiWaehler::instanz()
            .speichern(QStringLiteral("Speichern"), name, sicher.first().daten)
            .then([name](const std::optional<QString>& ort) { return ort ? Ergebnis(name) : Ergebnis(); });
    }

    // untranslated: the titles of the file dialogs stay German in every language.
    const QString titel = QStringLiteral("Ordner für %1 Dateien wählen").arg(sicher.size());
    auto versprechen = std::make_shared<QPromise<Ergebnis>>();
    versprechen->start();
    // The folder dialog answers on the user-interface thread; the text is
    // made there, in the active language, before the writes go to a worker.
    DateiWaehler::instanz().ordnerWaehlen(titel).then(
        QCoreApplication::instance(), [versprechen, sicher](QFuture<std::optional<QString>> gewaehlt) {
            std::optional<QString> ordner;
            try {
                ordner = gewaehlt.result();
            } catch (...) {
                versprechen->setException(std::current_exception());
                versprechen->finish();
                return;
            }
            if (!ordner) {
                versprechen->addResult(Ergebnis());
                versprechen->finish();
                return;
            }
            const QString text = sprache::tr("{0} Dateien in {1}", {sicher.size(), *ordner});
            imHintergrund<void>([sicher, ordner = *ordner] {
                for (const BenannteDatei& d : sicher)
                    inOrdnerSchreiben(ordner, d.name, d.daten);
            }).then([versprechen, text](QFuture<void> geschrieben) {
                try {
                    geschrieben.waitForFinished();
                    versprechen->addResult(Ergebnis(text));
                } catch (...) {
                    versprechen->setException(std::current_exception());
                }
                versprechen->finish();
            });
        });
    return versprechen->future();
}

QFuture<void> dateiUeberschreiben(const QString& pfad, const QByteArray& daten) {
    return imHintergrund<void>([pfad, daten] { ueberschreiben(pfad, daten); });
}

QString dateinameMitZusatz(const QString& name, const QString& zusatz) {
    const qsizetype p = name.lastIndexOf(QStringLiteral(".pdf"), -1, Qt::CaseInsensitive);
    return (p > 0 ? name.left(p) : name) + u'_' + zusatz + QStringLiteral(".pdf");
}

}  // namespace velmor::datei_dialoge
