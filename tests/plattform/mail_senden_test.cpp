// Handing files to the mail program: what the hand-off tool is given, a
// mail program that stays in the foreground, the tool's answers, and
// attachments that cannot be written.

#include "gemeinsam/groessen_grenze.h"
#include "gemeinsam/testhilfe.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "plattform/mail_senden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

TEST(MailSenden, EinMailprogrammImVordergrundHaeltDieUebergabeNichtAufUndLaeuftWeiter) {
    ProgrammZuruecksetzen zurueck;
    QTemporaryDir ordner;
    const QString protokoll = ordner.filePath("argumente");
    const QString pidDatei = ordner.filePath("pid");
    mail_senden::programmSetzen(programm(
        ordner, "printf '%s\\n' \"$@\" > '" + protokoll.toUtf8() + "'\necho $$ > '" + pidDatei.toUtf8() +
                    "'\nexec sleep 600"));

    const MailErgebnis ergebnis = test::warteAuf(
        mail_senden::dateienPerMailSenden({{"%PDF-Bericht", "Bericht.pdf", "application/pdf"}}, "Bericht"));
    EXPECT_EQ(ergebnis, MailErgebnis::geoeffnet);
    ASSERT_TRUE(test::warteBis([&] { return !lesen(pidDatei).trimmed().isEmpty(); }));
    const pid_t pid = lesen(pidDatei).trimmed().toInt();
    // The mail program was not ended.
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGTERM);

    const QStringList argumente = QString::fromUtf8(lesen(protokoll)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(argumente.size(), 5) << argumente.join(u'|').toStdString();
    EXPECT_EQ(argumente.mid(0, 4), (QStringList{"--utf8", "--subject", "Bericht", "--attach"}));
    EXPECT_TRUE(argumente[4].endsWith("/Bericht.pdf"));
    // The attachment stays for the mail program to read.
    EXPECT_EQ(lesen(argumente[4]), "%PDF-Bericht");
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
