// Replacing a file on disk: the new bytes arrive whole or the old file stays.
#include "data/datei_schreiben.h"
#include "data/fehler.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmor;

namespace {

// Runs the replacing write in a temporary folder, directly and through its background variant, and
// checks content, permissions and folder listing afterwards. The helpers use plain QFile and QDir,
// so the checks do not rest on the code under test. A file that cannot be opened reads as
// "(fehlt)", which keeps it distinct from an empty one.
QByteArray lesen(const QString& pfad) {
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(fehlt)");
}

// ASSERT_TRUE needs a void function; its failure leaves this helper only, and the calling test
// goes on.
void schreiben(const QString& pfad, const QByteArray& daten) {
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(daten);
}

// Hidden and system entries count too, so a leftover temporary with a dot name would show.
QStringList inhalt(const QTemporaryDir& ordner) {
    return QDir(ordner.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(DateiSchreiben, ErsetztDieDateiUndBehaeltRechteUndVerknuepfung) {
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath("a.pdf");
    schreiben(pfad, "alt");
    QFile::setPermissions(pfad, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_TRUE(QFile::link(pfad, ordner.filePath("verweis.pdf")));

    datei_schreiben::ersetzen(pfad, "neu");
    EXPECT_EQ(lesen(pfad), "neu");
    // Qt reports the current user's rights beside the owner's, hence the User flags nobody set.
    EXPECT_EQ(QFile::permissions(pfad),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);

    test::warteAuf(datei_schreiben::ersetzenImHintergrund(ordner.filePath("verweis.pdf"), "über den Verweis"));
    EXPECT_TRUE(QFileInfo(ordner.filePath("verweis.pdf")).isSymLink());
    EXPECT_EQ(lesen(pfad), "über den Verweis");
    EXPECT_EQ(inhalt(ordner), QStringList({"a.pdf", "verweis.pdf"})) << "no temporary stays behind";
}

TEST(DateiSchreiben, EinAbbruchMittenImSchreibenLaesstDasOriginal) {
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath("a.pdf");
    const QByteArray original(200000, 'o');
    schreiben(pfad, original);

    // A file size limit stops the write after its first 64 KiB, as a full
    // disk would; it is set in a child process so the tests go on unlimited.
    const pid_t kind = fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        // The signal's default action would kill the child; ignored, the write fails with an error
        // instead.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit grenze{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &grenze);
        // Exit codes: 1 for no exception, 2 for a message without the path, 0 for the expected
        // failure.
        int ergebnis = 1;
        try {
            datei_schreiben::ersetzen(pfad, QByteArray(1 << 20, 'n'));
        } catch (const DateiFehler& e) {
            ergebnis = e.meldung().contains(pfad) ? 0 : 2;
        }
        // Skips destructors, so the child's copy of `ordner` does not delete the folder the parent
        // still checks.
        _exit(ergebnis);
    }
    int status = -1;
    ASSERT_EQ(waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write is reported with the path";
    EXPECT_EQ(lesen(pfad), original);
    EXPECT_EQ(inhalt(ordner), QStringList({"a.pdf"}));

    // A folder that is gone: reported, nothing made.
    const QString fehler = test::fehlerVon(datei_schreiben::ersetzenImHintergrund(ordner.filePath("weg/a.pdf"), "x"));
    EXPECT_TRUE(fehler.contains("weg/a.pdf")) << fehler.toStdString();
    EXPECT_EQ(inhalt(ordner), QStringList({"a.pdf"}));
}
