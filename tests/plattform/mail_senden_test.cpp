// Handing files to the mail program: what the hand-off tool is given, a
// mail program that stays in the foreground, the tool's answers, and
// attachments that cannot be written.

#include "gemeinsam/groessen_grenze.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/mail_senden.h"
#include "plattform/signal_beenden.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

using namespace velmor;

namespace {

// A stand-in for the hand-off tool: a shell script with `rumpf` as its body.
QString programm(const QTemporaryDir& ordner, const QByteArray& rumpf) {
    const QString pfad = ordner.filePath("mailprogramm");
    QFile f(pfad);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + rumpf + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return pfad;
}

QByteArray lesen(const QString& pfad) {
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ProgrammZuruecksetzen {
    ~ProgrammZuruecksetzen() { mail_senden::programmSetzen({}); }
};

}  // namespace

// The tool's answer is what counts, however long it takes: no "opened"
// while it still runs, and exit status 3 (no mail program) after a slow
// start is told as such. The attachments of a failed hand-off go at once.
TEST(MailSenden, DieAntwortZaehltAuchWennSieSpaetKommt) {
    ProgrammZuruecksetzen zurueck;
    QTemporaryDir ordner;
    const QString protokoll = ordner.filePath("argumente");
    const QString los = ordner.filePath("los");
    mail_senden::programmSetzen(programm(
        ordner, "printf '%s\\n' \"$@\" > '" + protokoll.toUtf8() + "'\nwhile [ ! -e '" + los.toUtf8() +
                    "' ]; do sleep 0.05; done\nexit 3"));

    QFuture<MailErgebnis> lauf =
        mail_senden::dateienPerMailSenden({{"%PDF-Bericht", "Bericht.pdf", "application/pdf"}}, "Bericht");
    ASSERT_TRUE(test::warteBis([&] { return lesen(protokoll).count('\n') == 5; }));
    const QStringList argumente = QString::fromUtf8(lesen(protokoll)).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(argumente.mid(0, 4), (QStringList{"--utf8", "--subject", "Bericht", "--attach"}));
    EXPECT_TRUE(argumente[4].endsWith("/Bericht.pdf"));
    EXPECT_EQ(lesen(argumente[4]), "%PDF-Bericht");
    EXPECT_FALSE(lauf.isFinished()) << "no answer while the tool runs";
    QFile(los).open(QIODevice::WriteOnly);
    EXPECT_EQ(test::warteAuf(lauf), MailErgebnis::keinMailprogramm);
    EXPECT_FALSE(QFileInfo::exists(argumente[4]));
}

// After a successful hand-off the attachments stay for the mail program to
// read, until the program ends.
TEST(MailSenden, AnhaengeBleibenBisZumProgrammende) {
    ProgrammZuruecksetzen zurueck;
    QTemporaryDir ordner;
    const QString protokoll = ordner.filePath("argumente");
    mail_senden::programmSetzen(programm(ordner, "printf '%s\\n' \"$@\" > '" + protokoll.toUtf8() + "'"));
    EXPECT_EQ(test::warteAuf(mail_senden::dateienPerMailSenden({{"%PDF-A", "A.pdf", "application/pdf"}}, "A")),
              MailErgebnis::geoeffnet);
    const QStringList argumente = QString::fromUtf8(lesen(protokoll)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(argumente.size(), 5);
    EXPECT_EQ(lesen(argumente[4]), "%PDF-A");
    mail_senden::anhaengeEntfernen();
    EXPECT_FALSE(QFileInfo::exists(argumente[4]));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(argumente[4]).absolutePath()));
}

TEST(MailSenden, AntwortenDesUebergabeProgramms) {
    ProgrammZuruecksetzen zurueck;
    QTemporaryDir ordner;
    const QList<std::pair<QByteArray, MailErgebnis>> faelle = {
        {"exit 0", MailErgebnis::geoeffnet},
        {"exit 3", MailErgebnis::keinMailprogramm},
        {"exit 4", MailErgebnis::keinMailprogramm},
        {"exit 1", MailErgebnis::abgebrochen},
    };
    for (const auto& [rumpf, erwartet] : faelle) {
        mail_senden::programmSetzen(programm(ordner, rumpf));
        EXPECT_EQ(test::warteAuf(mail_senden::dateienPerMailSenden({{"x", "a.pdf", "application/pdf"}}, "a")), erwartet)
            << rumpf.constData();
    }
    mail_senden::programmSetzen(ordner.filePath("gibt_es_nicht"));
    EXPECT_EQ(test::warteAuf(mail_senden::dateienPerMailSenden({{"x", "a.pdf", "application/pdf"}}, "a")),
              MailErgebnis::keinMailprogramm);
}

TEST(MailSenden, AnhaengeDieSichNichtSchreibenLassenSindEinFehlerKeinAbbruch) {
    // A file size limit stops the write as a full disk would; the user
    // hears which attachment and why, not that he cancelled.
    ProgrammZuruecksetzen zurueck;
    QTemporaryDir ordner;
    mail_senden::programmSetzen(programm(ordner, "exit 0"));
    QString fehler;
    {
        const test::GroessenGrenze grenze(65536);
        fehler = test::fehlerVon(mail_senden::dateienPerMailSenden(
            {{QByteArray(1 << 20, 'x'), "Bericht.pdf", "application/pdf"}}, "Bericht"));
    }
    EXPECT_EQ(fehler, "Anhang konnte nicht geschrieben werden: Bericht.pdf (die Datei ist zu groß)");
}

TEST(MailSenden, AnhangNamenSindEindeutigUndEndenAufPdf) {
    EXPECT_EQ(mail_senden::anhangNamen({"Bericht.pdf", "Bericht.pdf", "bericht.PDF", "Notiz", "a/b.pdf", ".pdf",
                                        "Bericht (2).pdf"}),
              (QStringList{"Bericht.pdf", "Bericht (2).pdf", "bericht (3).pdf", "Notiz.pdf", "a_b.pdf", "Anhang.pdf",
                           "Bericht (2) (2).pdf"}));
}

TEST(MailSenden, MehrereDokumenteKommenUnterEigenenNamenUndUnveraendertAn) {
    ProgrammZuruecksetzen zurueck;
    QTemporaryDir ordner;
    const QString protokoll = ordner.filePath("argumente");
    mail_senden::programmSetzen(programm(ordner, "printf '%s\\n' \"$@\" > '" + protokoll.toUtf8() + "'"));
    const QList<MailAnhang> dokumente = {
        {"%PDF-eins", "Bericht.pdf", {}}, {"%PDF-zwei", "Bericht.pdf", {}}, {"%PDF-drei", "bericht.PDF", {}}};
    EXPECT_EQ(test::warteAuf(mail_senden::mehrerePerMailSenden(dokumente, "Berichte")), MailErgebnis::geoeffnet);
    const QStringList argumente = QString::fromUtf8(lesen(protokoll)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(argumente.size(), 9) << argumente.join(u'|').toStdString();
    const QStringList namen{"Bericht.pdf", "Bericht (2).pdf", "bericht (3).pdf"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(argumente[3 + 2 * i], "--attach");
        EXPECT_EQ(QFileInfo(argumente[4 + 2 * i]).fileName(), namen[i]);
        EXPECT_EQ(lesen(argumente[4 + 2 * i]), dokumente[i].daten);
    }

    // A second hand-off of an equal name writes beside the first, never
    // over it: the mail program may not have read the first one yet.
    EXPECT_EQ(test::warteAuf(mail_senden::perMailSenden("%PDF-x", "Bericht", "Bericht")), MailErgebnis::geoeffnet);
    const QStringList einzeln = QString::fromUtf8(lesen(protokoll)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(einzeln.size(), 5);
    EXPECT_EQ(QFileInfo(einzeln[4]).fileName(), "Bericht.pdf");
    EXPECT_NE(einzeln[4], argumente[4]);
    EXPECT_EQ(lesen(einzeln[4]), "%PDF-x");
    EXPECT_EQ(lesen(argumente[4]), "%PDF-eins");
}

// The real hand-off tool with a mail program of the test's own as the
// handler of mailto addresses: the files reach it under their names and
// unchanged; without the tool on the path there is no mail program.
TEST(MailSenden, DasEchteUebergabeprogrammReichtDieAnhaengeWeiter) {
    const QString xdgEmail = QStandardPaths::findExecutable("xdg-email");
    if (xdgEmail.isEmpty())
        GTEST_SKIP() << "xdg-email is not installed";
    ProgrammZuruecksetzen zurueck;
    QTemporaryDir ordner;
    const QString protokoll = ordner.filePath("adresse");
    const QString empfaenger = programm(ordner, "printf '%s\\n' \"$@\" > '" + protokoll.toUtf8() + "'");
    ASSERT_TRUE(QDir(ordner.path()).mkpath("share/applications"));
    ASSERT_TRUE(QDir(ordner.path()).mkpath("config"));
    test::dateiSchreiben(ordner.filePath("share/applications"), "testpost.desktop",
                         "[Desktop Entry]\nType=Application\nName=Testpost\nExec=" + empfaenger.toUtf8() +
                             " %u\nMimeType=x-scheme-handler/mailto;\n");
    test::dateiSchreiben(ordner.filePath("config"), "mimeapps.list",
                         "[Default Applications]\nx-scheme-handler/mailto=testpost.desktop\n");
    // The tool looks the handler up in these folders only; no desktop
    // session is named, so it takes its generic way, which asks for the
    // default mailto handler only within a graphical session (the handler
    // itself draws nothing).
    const QList<QByteArray> namen{"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                                  "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                  "PATH", "DISPLAY"};
    QMap<QByteArray, std::optional<QByteArray>> vorher;
    for (const QByteArray& n : namen)
        vorher.insert(n, qEnvironmentVariableIsSet(n) ? std::optional(qgetenv(n)) : std::nullopt);
    const auto wiederherstellen = qScopeGuard([&] {
        for (auto it = vorher.cbegin(); it != vorher.cend(); ++it)
            it.value() ? qputenv(it.key(), *it.value()) : qunsetenv(it.key());
    });
    for (const char* n : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                          "XDG_CONFIG_DIRS"})
        qunsetenv(n);
    qputenv("XDG_DATA_HOME", ordner.filePath("share").toUtf8());
    qputenv("XDG_DATA_DIRS", ordner.filePath("share").toUtf8());
    qputenv("XDG_CONFIG_HOME", ordner.filePath("config").toUtf8());
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("DISPLAY", ":0");
    mail_senden::programmSetzen(xdgEmail);

    const QList<MailAnhang> dokumente = {
        {"%PDF-eins", "Bericht.pdf", {}}, {"%PDF-zwei", "Bericht.pdf", {}}, {"%PDF-drei", "bericht.PDF", {}}};
    EXPECT_EQ(test::warteAuf(mail_senden::mehrerePerMailSenden(dokumente, "Berichte")), MailErgebnis::geoeffnet);
    ASSERT_TRUE(test::warteBis([&] { return !lesen(protokoll).isEmpty(); }));
    const QString adresse = QString::fromUtf8(lesen(protokoll)).trimmed();
    ASSERT_TRUE(adresse.startsWith("mailto:")) << adresse.toStdString();
    QStringList anhaenge;
    for (const QString& teil : adresse.mid(adresse.indexOf(u'?') + 1).split(u'&'))
        if (teil.startsWith("attach="))
            anhaenge << QUrl::fromPercentEncoding(teil.mid(7).toUtf8());
    ASSERT_EQ(anhaenge.size(), 3) << adresse.toStdString();
    const QStringList erwartet{"Bericht.pdf", "Bericht (2).pdf", "bericht (3).pdf"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QFileInfo(anhaenge[i]).fileName(), erwartet[i]);
        EXPECT_EQ(lesen(anhaenge[i]), dokumente[i].daten);
    }

    // Without the tool on the path the user is told there is no mail program.
    mail_senden::programmSetzen({});
    qputenv("PATH", ordner.filePath("leer").toUtf8());
    EXPECT_EQ(test::warteAuf(mail_senden::perMailSenden("%PDF-x", "Bericht", "Bericht")),
              MailErgebnis::keinMailprogramm);
}

namespace {

// Every name below `ordner`, its sub-folders included, that marks mail
// copies: the folders of a process and the attachments written into them.
QStringList mailReste(const QString& ordner) {
    QStringList reste;
    for (QDirIterator it(ordner, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString name = it.nextFileInfo().fileName();
        if (name.startsWith("velmor-mail") || name.endsWith(".pdf"))
            reste << it.filePath();
    }
    return reste;
}

}  // namespace

// Ended by SIGTERM, as at logout, the program leaves its event loop and the
// copies it handed to the mail program go with its normal end.
TEST(MailSendenDeathTest, KopienGehenAuchBeiSigterm) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir ordner;
    const QString prog = programm(ordner, "exit 0");
    // The child runs this test again: its own folder lies inside this one.
    QTemporaryDir temp;
    const test::UmgebungSetzen tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    EXPECT_EXIT(
        {
            mail_senden::programmSetzen(prog);
            if (test::warteAuf(mail_senden::dateienPerMailSenden({{"%PDF-A", "A.pdf", "application/pdf"}}, "A")) !=
                MailErgebnis::geoeffnet)
                std::exit(2);
            if (mailReste(QDir::tempPath()).size() < 2)
                std::exit(3);
            signal_beenden::einrichten();
            ::kill(::getpid(), SIGTERM);
            // The loop returns once the signal has been read, and exit()
            // ends the program as its main does.
            std::exit(QCoreApplication::exec() == 0 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(mailReste(temp.path()), QStringList{});
}

// The next start removes the folders of mail copies a killed program left:
// only this user's, only folders no running program holds, never through a
// link, never anything else.
TEST(MailSenden, ResteEinesBeendetenProgrammsGehenBeimNaechstenStart) {
    ProgrammZuruecksetzen zurueck;
    QTemporaryDir ordner, fremd;
    mail_senden::programmSetzen(programm(ordner, "exit 0"));
    QTemporaryDir temp;
    const test::UmgebungSetzen tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    const QDir t(temp.path());
    // Left by a program that was killed, in the layout of older versions
    // and of this one.
    ASSERT_TRUE(t.mkpath("velmor-mail-Ab12Cd/0"));
    test::dateiSchreiben(t.filePath("velmor-mail-Ab12Cd/0"), "Bericht.pdf", "%PDF-alt");
    ASSERT_TRUE(t.mkpath("velmor-mail-Ef34Gh/x1Y2z3/0"));
    test::dateiSchreiben(t.filePath("velmor-mail-Ef34Gh/x1Y2z3/0"), "Vertrag.pdf", "%PDF-alt");
    // Left half made, before its lock: an hour old it goes; one just made
    // may be another program's on its way to its lock.
    ASSERT_TRUE(t.mkpath("velmor-mailneu-Ij56Kl"));
    const struct timeval alt[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(t.filePath("velmor-mailneu-Ij56Kl")).constData(), alt), 0);
    ASSERT_TRUE(t.mkpath("velmor-mailneu-Jetzt1"));
    // The folder of a program that still runs: it holds its lock.
    ASSERT_TRUE(t.mkpath("velmor-mail-Laeuft/0"));
    test::dateiSchreiben(t.filePath("velmor-mail-Laeuft/0"), "Offen.pdf", "%PDF-offen");
    const int gesperrt = ::open(QFile::encodeName(t.filePath("velmor-mail-Laeuft")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(gesperrt, 0);
    ASSERT_EQ(::flock(gesperrt, LOCK_EX | LOCK_NB), 0);
    const auto entsperren = qScopeGuard([gesperrt] { ::close(gesperrt); });
    // A link under such a name, a file, and a folder of another name.
    test::dateiSchreiben(fremd.path(), "Wichtig.pdf", "%PDF-fremd");
    ASSERT_TRUE(QFile::link(fremd.path(), t.filePath("velmor-mail-Link")));
    test::dateiSchreiben(temp.path(), "velmor-mail-Datei", "kein Ordner");
    ASSERT_TRUE(t.mkpath("velmor-anders/0"));
    QStringList bleiben{"velmor-anders", "velmor-mail-Datei", "velmor-mail-Laeuft", "velmor-mail-Link",
                        "velmor-mailneu-Jetzt1"};
    // Another user's folder, where the test may make one.
    if (::geteuid() == 0) {
        ASSERT_TRUE(t.mkpath("velmor-mail-Fremd/0"));
        ASSERT_EQ(::chown(QFile::encodeName(t.filePath("velmor-mail-Fremd")).constData(), 4242, 4242), 0);
        bleiben << "velmor-mail-Fremd";
    }
    // This program's own folder, in use.
    EXPECT_EQ(test::warteAuf(mail_senden::dateienPerMailSenden({{"%PDF-neu", "Neu.pdf", "application/pdf"}}, "Neu")),
              MailErgebnis::geoeffnet);
    QStringList eigene = t.entryList({"velmor-mail-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& n : std::as_const(bleiben))
        eigene.removeAll(n);
    eigene.removeAll("velmor-mail-Ab12Cd");
    eigene.removeAll("velmor-mail-Ef34Gh");
    ASSERT_EQ(eigene.size(), 1) << eigene.join(' ').toStdString();
    bleiben << eigene;

    EXPECT_EQ(mail_senden::resteEntfernen(), 3);
    QStringList da = t.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    // The own folder's random name may sort anywhere: both in one order.
    std::sort(da.begin(), da.end());
    std::sort(bleiben.begin(), bleiben.end());
    EXPECT_EQ(da, bleiben);
    EXPECT_EQ(lesen(t.filePath("velmor-mail-Laeuft/0/Offen.pdf")), "%PDF-offen");
    EXPECT_EQ(lesen(QDir(fremd.path()).filePath("Wichtig.pdf")), "%PDF-fremd");
    EXPECT_TRUE(QFileInfo(t.filePath("velmor-mail-Link")).isSymLink());
    EXPECT_EQ(mailReste(t.filePath(eigene.first())).size(), 1) << "the copy handed over stays";
    mail_senden::anhaengeEntfernen();
}
