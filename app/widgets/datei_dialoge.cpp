#include "widgets/datei_dialoge.h"

#include "data/umwandlung/export.h"
#include "data/umwandlung/text_umwandeln.h"
#include "kern/datei_fehler.h"
#include "l10n/sprache.h"
#include "plattform/datei_waehler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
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

const QString schreibFehler = QStringLiteral("Datei konnte nicht geschrieben werden: {0} ({1})");

// Writes `daten` from offset `ab` on to `fd` at that offset and makes the
// file reach the disk; 0, or the error number of the step that failed.
int ganzSchreiben(int fd, const QByteArray& daten, qsizetype ab = 0) {
    const char* p = daten.constData() + ab;
    qsizetype rest = daten.size() - ab;
    off_t ort = off_t(ab);
    while (rest > 0) {
        const ssize_t n = ::pwrite(fd, p, size_t(rest), ort);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        rest -= n;
        ort += n;
    }
    return ::fsync(fd) != 0 ? errno : 0;
}

// Whether the file open as `fd` holds exactly `erwartet`, read through a
// small buffer: a file changed since it was opened (another program wrote
// it, even to the same size) is never copied under an update meant for
// what it held.
bool haeltGenau(int fd, QByteArrayView erwartet) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != erwartet.size())
        return false;
    // A small block: it is resident at the save's peak, beside the new
    // bytes, and a larger one compares no faster.
    std::vector<char> puffer(size_t(128) << 10);
    for (qsizetype ort = 0; ort < erwartet.size();) {
        const ssize_t n = ::pread(fd, puffer.data(), std::min(puffer.size(), size_t(erwartet.size() - ort)), off_t(ort));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || std::memcmp(puffer.data(), erwartet.data() + ort, size_t(n)) != 0)
            return false;
        ort += n;
    }
    return true;
}

// The first `laenge` bytes of `von` copied into `nach` by the kernel (a
// shared extent where the file system can); false when it cannot, and the
// caller writes them itself.
bool imKernKopieren(int von, int nach, qsizetype laenge) {
    off_t a = 0, b = 0;
    while (a < laenge) {
        const ssize_t n = ::copy_file_range(von, &a, nach, &b, size_t(laenge - a), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
    }
    return true;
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

// The file a write at `pfad` reaches: a symbolic link stays a link, the
// file it points to gets the bytes.
QString schreibZiel(const QString& pfad) {
    const QFileInfo info(pfad);
    return info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : pfad;
}

void ueberschreiben(const QString& pfad, const QByteArray& daten) {
    const QString ziel = schreibZiel(pfad);
    // The rename below would replace a file whatever its own permissions
    // say, since only the folder's count for it: a file the user may not
    // write is refused here, before anything is written.
    if (schreibgeschuetzt(ziel))
        throw DateiFehler(QStringLiteral("„{0}“ ist schreibgeschützt und wurde nicht überschrieben"),
                          {QDir::toNativeSeparators(pfad)});
    struct stat vorher {};
    const bool vorhanden = ::stat(QFile::encodeName(ziel).constData(), &vorher) == 0;

    // The temporary file beside the target gets a name of its own and is
    // created exclusively: whatever stands at a name someone could guess
    // (a link planted there, a file) is never followed, written or renamed
    // onto the document. Every message names the user's file, never the
    // temporary one.
    QByteArray temp = QFile::encodeName(ziel + QStringLiteral(".velmor-tmp.XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw DateiGrundFehler(schreibFehler, pfad, errno);
    int fehler = vorhanden && ::fchmod(fd, vorher.st_mode & 0777) != 0 ? errno : 0;
    // New bytes that start with all of the file as it stands (an update
    // appended to it): the file's bytes are copied by the kernel, only the
    // update goes through this process. Any other content is written whole;
    // comparing stops at its first difference.
    qsizetype kopiert = 0;
    if (fehler == 0 && vorhanden && S_ISREG(vorher.st_mode) && vorher.st_size > 0 && vorher.st_size <= daten.size()) {
        const int alt = ::open(QFile::encodeName(ziel).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (alt >= 0) {
            struct stat jetzt {};
            const qsizetype laenge =
                ::fstat(alt, &jetzt) == 0 && jetzt.st_size <= daten.size() ? qsizetype(jetzt.st_size) : 0;
            if (laenge > 0 && haeltGenau(alt, QByteArrayView(daten).first(laenge)) &&
                imKernKopieren(alt, fd, laenge))
                kopiert = laenge;
            ::close(alt);
        }
    }
    if (fehler == 0)
        fehler = ganzSchreiben(fd, daten, kopiert);
    if (::close(fd) != 0 && fehler == 0)
        fehler = errno;
    if (fehler != 0) {
        ::unlink(temp.constData());
        throw DateiGrundFehler(schreibFehler, pfad, fehler);
    }
    // rename(2) replaces the target in one step. When it fails, the original
    // stays as it was: writing over it in place could leave it half
    // written, so there is no such fallback.
    if (::rename(temp.constData(), QFile::encodeName(ziel).constData()) != 0) {
        const int grund = errno;
        ::unlink(temp.constData());
        throw DateiGrundFehler(QStringLiteral("Datei konnte nicht ersetzt werden: {0} ({1})"), pfad, grund);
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
        const int fd = ::open(QFile::encodeName(ziel).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw DateiGrundFehler(schreibFehler, ziel, errno);
        }
        int fehler = ganzSchreiben(fd, daten);
        if (::close(fd) != 0 && fehler == 0)
            fehler = errno;
        if (fehler != 0)
            throw DateiGrundFehler(schreibFehler, ziel, fehler);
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
        return text_umwandeln::textDekodieren(g->first().daten);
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

// The dialog titles speak the interface language, as the dialogs' own
// texts do.
QFuture<std::optional<QString>> pdfSpeichern(const QByteArray& daten, const QString& vorschlag) {
    return DateiWaehler::instanz().speichern(sprache::tr("PDF speichern"), vorschlag, daten);
}

QFuture<bool> bytesSpeichern(const QByteArray& daten, const QString& name) {
    return DateiWaehler::instanz()
        .speichern(sprache::tr("Speichern"), export_::sichererDateiname(name), daten)
        .then([](const std::optional<QString>& ort) { return ort.has_value(); });
}

QFuture<bool> textSpeichern(const QString& text, const QString& name) {
    return DateiWaehler::instanz()
        .speichern(sprache::tr("Speichern"), name, text.toUtf8())
        .then([](const std::optional<QString>& ort) { return ort.has_value(); });
}

QFuture<std::optional<QString>> dateienSpeichern(const QList<BenannteDatei>& dateien,
                                                 const std::optional<QString>& startOrdner) {
    using Ergebnis = std::optional<QString>;
    if (dateien.isEmpty())
        return QtFuture::makeReadyFuture(Ergebnis());
    QList<BenannteDatei> sicher;
    for (const BenannteDatei& d : dateien)
        sicher << BenannteDatei{d.daten, export_::sichererDateiname(d.name)};

    if (sicher.size() == 1) {
        const QString name = sicher.first().name;
        return DateiWaehler::instanz()
            .speichern(sprache::tr("Speichern"), name, sicher.first().daten, startOrdner)
            .then([name](const std::optional<QString>& ort) { return ort ? Ergebnis(name) : Ergebnis(); });
    }

    const QString titel = sprache::tr("Ordner für {0} Dateien wählen", {sicher.size()});
    auto versprechen = std::make_shared<QPromise<Ergebnis>>();
    versprechen->start();
    // The folder dialog answers on the user-interface thread; the text is
    // made there, in the active language, before the writes go to a worker.
    DateiWaehler::instanz().ordnerWaehlen(titel, startOrdner).then(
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

QFuture<std::optional<QString>> ordnerWaehlen(const QString& titel, const std::optional<QString>& startOrdner) {
    return DateiWaehler::instanz().ordnerWaehlen(titel, startOrdner);
}

QFuture<void> inOrdnerSpeichern(const QString& ordner, const BenannteDatei& datei) {
    return imHintergrund<void>([ordner, name = export_::sichererDateiname(datei.name), daten = datei.daten] {
        inOrdnerSchreiben(ordner, name, daten);
    });
}

bool schreibgeschuetzt(const QString& pfad) {
    const QByteArray name = QFile::encodeName(schreibZiel(pfad));
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (::access(name.constData(), W_OK) != 0)
        return errno == EACCES || errno == EPERM || errno == EROFS;
    // The superuser passes the check above for every file; a file whose
    // mode gives no one the right to write is still meant to stay as it is.
    return ::geteuid() == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

QFuture<void> dateiUeberschreiben(const QString& pfad, const QByteArray& daten) {
    return imHintergrund<void>([pfad, daten] { ueberschreiben(pfad, daten); });
}

QString dateinameMitZusatz(const QString& name, const QString& zusatz) {
    const qsizetype p = name.lastIndexOf(QStringLiteral(".pdf"), -1, Qt::CaseInsensitive);
    return (p > 0 ? name.left(p) : name) + u'_' + zusatz + QStringLiteral(".pdf");
}

}  // namespace velmor::datei_dialoge
