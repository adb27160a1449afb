#include "plattform/mail_senden.h"

#include "kern/datei_fehler.h"
#include "l10n/sprache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPromise>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace velmor::mail_senden {

namespace {

QMutex programmSperre;
QString programmWahl;

QString programmGewaehlt() {
    QMutexLocker sperre(&programmSperre);
    return programmWahl;
}

// A name that stays inside the folder: path separators and characters
// that mail programs stumble over become "_".
QString dateiname(const QString& name) {
    QString sicher;
    for (QChar c : name)
        sicher += (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) ? QChar(u'_') : c;
    if (sicher.isEmpty() || sicher == u"." || sicher == u"..")
        sicher = QStringLiteral("Anhang");
    return sicher;
}

// The folders of this process's mail copies are named so; the next start
// of the program knows leftovers by it.
constexpr char mailPraefix[] = "velmor-mail-";
// A folder being made has another name until it is locked, so that a
// start looking for leftovers never meets it unlocked.
constexpr char neuPraefix[] = "velmor-mailneu-";
// A folder under the name of one being made that is older than this was
// left by a program that ended while making it: making takes a moment.
constexpr qint64 neuVerlassenNachS = 60;
// Deeper than the copies ever lie: what is below is left alone.
constexpr int maxTiefe = 8;

// Removes what the folder open as `fd` holds, never following a link: a
// link is removed as a name. False when something stayed.
bool inhaltEntfernen(int fd, int tiefe) {
    const int kopie = ::dup(fd);
    DIR* ordner = kopie >= 0 ? ::fdopendir(kopie) : nullptr;
    if (!ordner) {
        if (kopie >= 0)
            ::close(kopie);
        return false;
    }
    // The copy shares its position with `fd`: read from the start.
    ::rewinddir(ordner);
    bool alles = true;
    while (const dirent* e = ::readdir(ordner)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            alles = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int unter = tiefe < maxTiefe ? ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
            const bool leer = unter >= 0 && inhaltEntfernen(unter, tiefe + 1);
            if (unter >= 0)
                ::close(unter);
            alles = leer && ::unlinkat(fd, name, AT_REMOVEDIR) == 0 && alles;
        } else {
            alles = ::unlinkat(fd, name, 0) == 0 && alles;
        }
    }
    ::closedir(ordner);
    return alles;
}

// The folder open as `fd` removed with all it holds; its name `pfad` goes
// only while it still names that folder.
bool ordnerEntfernen(int fd, const QByteArray& pfad) {
    struct stat offen {}, benannt {};
    return inhaltEntfernen(fd, 0) && ::fstat(fd, &offen) == 0 && ::lstat(pfad.constData(), &benannt) == 0 &&
           offen.st_dev == benannt.st_dev && offen.st_ino == benannt.st_ino && ::rmdir(pfad.constData()) == 0;
}

// The process's own folder of mail copies in the temporary folder, locked
// (flock) while the process lives, and the copies of each hand-off in a
// folder of their own inside it. The mail program may read them long after
// the hand-off: they go when the program ends.
struct GehaltenerOrdner {
    struct Wurzel {
        QString pfad;
        int fd = -1;
    };
    std::mutex sperre;
    // The folder in use; those of temporary folders used before (the
    // setting changed while the program ran) wait for the end beside it.
    Wurzel wurzel;
    QList<Wurzel> fruehere;
    QStringList pfade;
    ~GehaltenerOrdner() {
        entfernen();
        std::lock_guard s(sperre);
        for (const Wurzel& w : fruehere + QList<Wurzel>{wurzel})
            if (w.fd >= 0) {
                ordnerEntfernen(w.fd, QFile::encodeName(w.pfad));
                ::close(w.fd);
            }
    }
    void entfernen() {
        std::lock_guard s(sperre);
        for (const QString& pfad : pfade)
            QDir(pfad).removeRecursively();
        pfade.clear();
    }
    // The hand-offs between eigene() and beendet().
    int laufend = 0;
    // The folder of this process for a hand-off, made and locked at its
    // first use; the empty text when it cannot be made, with errno saying
    // why. Each hand-off given a folder calls beendet() at its end.
    QString eigene() {
        std::lock_guard s(sperre);
        const QString pfad = wurzelHolen();
        laufend += pfad.isEmpty() ? 0 : 1;
        return pfad;
    }
    // A hand-off has ended. With no other running, a folder that holds no
    // copies (the hand-off failed) goes at once: nothing stays behind.
    void beendet() {
        std::lock_guard s(sperre);
        if (--laufend > 0 || wurzel.fd < 0)
            return;
        const QByteArray pfad = QFile::encodeName(wurzel.pfad);
        struct stat offen {}, benannt {};
        if (::fstat(wurzel.fd, &offen) == 0 && ::lstat(pfad.constData(), &benannt) == 0 &&
            offen.st_dev == benannt.st_dev && offen.st_ino == benannt.st_ino && ::rmdir(pfad.constData()) == 0) {
            ::close(wurzel.fd);
            wurzel = Wurzel{};
        }
    }

private:
    // Under `sperre`.
    QString wurzelHolen() {
        const QString temp = QDir::tempPath() + u'/';
        if (wurzel.fd >= 0 && QFileInfo(wurzel.pfad).isDir() && wurzel.pfad.startsWith(temp))
            return wurzel.pfad;
        if (wurzel.fd >= 0)
            fruehere.append(std::exchange(wurzel, Wurzel{}));
        int grund = EEXIST;
        for (int versuch = 0; versuch < 8; ++versuch) {
            QByteArray neu = QFile::encodeName(temp + QLatin1String(neuPraefix) + QStringLiteral("XXXXXX"));
            if (!::mkdtemp(neu.data()))
                return {};
            const int fd = ::open(neu.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const QByteArray ziel = QFile::encodeName(temp + QLatin1String(mailPraefix)) + neu.right(6);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                ::renameat2(AT_FDCWD, neu.constData(), AT_FDCWD, ziel.constData(), RENAME_NOREPLACE) == 0) {
                wurzel = Wurzel{QFile::decodeName(ziel), fd};
                return wurzel.pfad;
            }
            grund = errno;
            if (fd >= 0)
                ::close(fd);
            ::rmdir(neu.constData());
            // Another name only helps when this one was taken.
            if (grund != EEXIST)
                break;
        }
        errno = grund;
        return {};
    }
};

GehaltenerOrdner& gehalten() {
    static GehaltenerOrdner ordner;
    return ordner;
}

// Starts `prog` with `argumente` (never through a shell) and gives its exit
// status once it has ended: what it answered is what the user is told, a
// slow answer included. Nothing when it cannot be started.
std::optional<int> starten(const QString& prog, const QStringList& argumente) {
    QList<QByteArray> teile{QFile::encodeName(prog)};
    for (const QString& a : argumente)
        teile << a.toUtf8();
    std::vector<char*> argv;
    for (QByteArray& t : teile)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, teile.first().constData(), nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

MailErgebnis senden(const QList<MailAnhang>& anhaenge, const QString& betreff, const QString& gewaehlt) {
    // The search along the path reads folders: it belongs on the worker.
    const QString prog = gewaehlt.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-email")) : gewaehlt;
    if (prog.isEmpty())
        return MailErgebnis::keinMailprogramm;
    const QString wurzel = gehalten().eigene();
    if (wurzel.isEmpty())
        throw DateiFehler(QStringLiteral("Kein Ordner für die Anhänge: {0}"), {datei_fehler::grund(errno)});
    // Declared before the hand-off's folder: it ends after that is gone.
    const auto beendet = qScopeGuard([] { gehalten().beendet(); });
    QTemporaryDir ordner(wurzel + QStringLiteral("/XXXXXX"));
    if (!ordner.isValid())
        throw DateiFehler(QStringLiteral("Kein Ordner für die Anhänge: {0}"), {ordner.errorString()});
    QStringList argumente{QStringLiteral("--utf8"), QStringLiteral("--subject"), betreff};
    for (qsizetype i = 0; i < anhaenge.size(); ++i) {
        // Each file in its own sub-folder, so that equal names never clash.
        const QString unter = ordner.filePath(QString::number(i));
        const QString name = dateiname(anhaenge[i].name);
        if (::mkdir(QFile::encodeName(unter).constData(), 0700) != 0)
            throw DateiGrundFehler(QStringLiteral("Anhang konnte nicht geschrieben werden: {0} ({1})"), name, errno);
        QFile datei(unter + u'/' + name);
        errno = 0;
        if (!datei.open(QIODevice::WriteOnly) || datei.write(anhaenge[i].daten) != anhaenge[i].daten.size() ||
            !datei.flush())
            throw DateiGrundFehler(QStringLiteral("Anhang konnte nicht geschrieben werden: {0} ({1})"), name,
                                   errno != 0 ? errno : EIO);
        datei.close();
        argumente << QStringLiteral("--attach") << QFileInfo(datei).absoluteFilePath();
    }
    const std::optional<int> ende = starten(prog, argumente);
    if (!ende)
        return MailErgebnis::keinMailprogramm;
    const int status = *ende;
    if (!WIFEXITED(status))
        return MailErgebnis::abgebrochen;
    // xdg-email: 3 = no tool for mail found, 4 = the hand-off failed
    // (no program takes mailto).
    switch (WEXITSTATUS(status)) {
    case 0: {
        // The mail program reads the files later: they stay until this
        // program ends; after a failed hand-off they go at once.
        ordner.setAutoRemove(false);
        GehaltenerOrdner& g = gehalten();
        std::lock_guard s(g.sperre);
        g.pfade << ordner.path();
        return MailErgebnis::geoeffnet;
    }
    case 3:
    case 4: return MailErgebnis::keinMailprogramm;
    default: return MailErgebnis::abgebrochen;
    }
}

}  // namespace

QFuture<MailErgebnis> dateienPerMailSenden(const QList<MailAnhang>& anhaenge, const QString& betreff) {
    // A failure reaches the caller as it was thrown. The worker waits for
    // the hand-off tool as long as it runs: a pool of its own keeps that
    // wait from holding up the program's other background work.
    // Never destroyed: its end would wait for a tool still running.
    static QThreadPool* const warten = new QThreadPool;
    return QtConcurrent::run(
        warten, [anhaenge, betreff, gewaehlt = programmGewaehlt()](QPromise<MailErgebnis>& versprechen) {
            try {
                versprechen.addResult(senden(anhaenge, betreff, gewaehlt));
            } catch (...) {
                versprechen.setException(std::current_exception());
            }
        });
}

QStringList anhangNamen(const QStringList& namen) {
    static const QString pdf = QStringLiteral(".pdf");
    QStringList ergebnis;
    QSet<QString> vergeben;
    for (const QString& name : namen) {
        QString stamm = dateiname(name);
        if (stamm.endsWith(pdf, Qt::CaseInsensitive))
            stamm.chop(pdf.size());
        if (stamm.trimmed().isEmpty())
            stamm = QStringLiteral("Anhang");
        QString kandidat = stamm + pdf;
        for (int k = 2; vergeben.contains(kandidat.toLower()); ++k)
            kandidat = QStringLiteral("%1 (%2)%3").arg(stamm).arg(k).arg(pdf);
        vergeben.insert(kandidat.toLower());
        ergebnis << kandidat;
    }
    return ergebnis;
}

QFuture<MailErgebnis> mehrerePerMailSenden(const QList<MailAnhang>& dokumente, const QString& betreff) {
    QStringList namen;
    for (const MailAnhang& d : dokumente)
        namen << d.name;
    namen = anhangNamen(namen);
    QList<MailAnhang> anhaenge;
    for (qsizetype i = 0; i < dokumente.size(); ++i)
        anhaenge.append({dokumente[i].daten, namen[i], QStringLiteral("application/pdf")});
    return dateienPerMailSenden(anhaenge, betreff);
}

QFuture<MailErgebnis> perMailSenden(const QByteArray& daten, const QString& name, const QString& betreff) {
    return mehrerePerMailSenden({{daten, name, QStringLiteral("application/pdf")}}, betreff);
}

void anhaengeEntfernen() { gehalten().entfernen(); }

int resteEntfernen() {
    const QString temp = QDir::tempPath();
    const QStringList namen = QDir(temp).entryList(
        {QString::fromLatin1(mailPraefix) + u'*', QString::fromLatin1(neuPraefix) + u'*'},
        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::CaseSensitive);
    int entfernt = 0;
    const uid_t ich = ::geteuid();
    const qint64 jetzt = QDateTime::currentSecsSinceEpoch();
    for (const QString& name : namen) {
        const QByteArray pfad = QFile::encodeName(temp + u'/' + name);
        // A link is never followed, a folder of someone else never touched.
        const int fd = ::open(pfad.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // A folder still being made is not locked yet: one of that name
        // goes only once it is clearly older than any making.
        const bool inArbeit = name.startsWith(QLatin1String(neuPraefix));
        // Held by a running program (this one's own included): in use.
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ich &&
            (!inArbeit || jetzt - qint64(st.st_mtime) > neuVerlassenNachS) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ordnerEntfernen(fd, pfad))
            ++entfernt;
        ::close(fd);
    }
    return entfernt;
}

void programmSetzen(const QString& p) {
    QMutexLocker sperre(&programmSperre);
    programmWahl = p;
}

QString ergebnisMeldung(MailErgebnis ergebnis, const QString& geoeffnet) {
    switch (ergebnis) {
    case MailErgebnis::geoeffnet:
        return geoeffnet;
    case MailErgebnis::abgebrochen:
        return sprache::tr("Mail abgebrochen");
    case MailErgebnis::keinMailprogramm:
        break;
    }
    return sprache::tr("Kein Mailprogramm eingerichtet. Bitte in den "
                       "Systemeinstellungen ein Standard-Mailprogramm festlegen");
}

}  // namespace velmor::mail_senden
