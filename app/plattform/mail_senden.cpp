#include "plattform/mail_senden.h"

#include "kern/datei_fehler.h"
#include "l10n/sprache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPromise>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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

// The folders of attachments handed to a mail program: it may read them
// long after the hand-off, so they go when the program ends.
struct GehaltenerOrdner {
    std::mutex sperre;
    QStringList pfade;
    ~GehaltenerOrdner() { entfernen(); }
    void entfernen() {
        std::lock_guard s(sperre);
        for (const QString& pfad : pfade)
            QDir(pfad).removeRecursively();
        pfade.clear();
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
    QTemporaryDir ordner(QDir::tempPath() + QStringLiteral("/velmor-mail-XXXXXX"));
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
