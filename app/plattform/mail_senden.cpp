#include "plattform/mail_senden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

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

MailErgebnis senden(const QList<MailAnhang>& anhaenge, const QString& betreff, const QString& gewaehlt) {
    // The search along the path reads folders: it belongs on the worker.
    const QString prog = gewaehlt.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-email")) : gewaehlt;
    if (prog.isEmpty())
        return MailErgebnis::keinMailprogramm;
    QTemporaryDir ordner(QDir::tempPath() + QStringLiteral("/velmor-mail-XXXXXX"));
    if (!ordner.isValid())
        return MailErgebnis::abgebrochen;
    QStringList argumente{QStringLiteral("--utf8"), QStringLiteral("--subject"), betreff};
    for (qsizetype i = 0; i < anhaenge.size(); ++i) {
        // Each file in its own sub-folder, so that equal names never clash.
        const QString unter = ordner.filePath(QString::number(i));
        if (!QDir().mkdir(unter))
            return MailErgebnis::abgebrochen;
        QFile datei(unter + u'/' + dateiname(anhaenge[i].name));
        if (!datei.open(QIODevice::WriteOnly) || datei.write(anhaenge[i].daten) != anhaenge[i].daten.size())
            return MailErgebnis::abgebrochen;
        datei.close();
        argumente << QStringLiteral("--attach") << QFileInfo(datei).absoluteFilePath();
    }
    QProcess prozess;
    prozess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    prozess.start(prog, argumente);
    if (!prozess.waitForStarted(10'000))
        return MailErgebnis::keinMailprogramm;
    if (!prozess.waitForFinished(120'000) || prozess.exitStatus() != QProcess::NormalExit)
        return MailErgebnis::abgebrochen;
    // xdg-email: 3 = no tool for mail found, 4 = the hand-off failed
    // (no program takes mailto).
    switch (prozess.exitCode()) {
    case 0:
        // The mail program reads the files later: they stay.
        ordner.setAutoRemove(false);
        return MailErgebnis::geoeffnet;
    case 3:
    case 4: return MailErgebnis::keinMailprogramm;
    default: return MailErgebnis::abgebrochen;
    }
}

}  // namespace

QFuture<MailErgebnis> dateienPerMailSenden(const QList<MailAnhang>& anhaenge, const QString& betreff) {
    return QtConcurrent::run(senden, anhaenge, betreff, programmGewaehlt());
}

void programmSetzen(const QString& p) {
    QMutexLocker sperre(&programmSperre);
    programmWahl = p;
}

}  // namespace velmor::mail_senden
