// The stores of the last signature settings, the profiles and the own
// digital IDs: their file forms, and that a file the program cannot read
// is set aside, never wiped, and costs only its own entries.

#include "data/signieren/signatur_speicher.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/groessen_grenze.h"
#include "kern/fehler.h"

#include "data/signatur/digitale_id.h"
#include "gemeinsam/testhilfe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimeZone>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velmor;
using Json = nlohmann::ordered_json;

namespace {

// One small ID made once: key generation is the slow part.
const QByteArray& eineId() {
    static const QByteArray id = digitale_id::_erstellen(
        QString::fromUtf8("Prüfstelle Süd"), "", "", "geheim", QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC));
    return id;
}

}  // namespace

TEST(SignaturStilSpeicher, SchreibtInReihenfolgeUndLiestZurueck) {
    QTemporaryDir dir;
    SignaturStilSpeicher s(dir.path());
    EXPECT_FALSE(s.laden());
    const SignaturStil stil{.grafik = SignaturGrafik::keine, .nameText = "N"};
    s.speichern(stil, " Grund ", "Ort", false, "http://ts.example");
    EXPECT_EQ(test::dateiLesen(s.datei()),
              QByteArray(R"({"grafik":"keine","beschriftung":true,"datum":true,"grund":true,"ort":true,)"
                         R"("aussteller":false,"nameText":"N","grundText":" Grund ","ortText":"Ort","pades":false,)"
                         R"("zeitstempel":"http://ts.example"})"));
    const auto l = s.laden();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->stil, stil);
    EXPECT_EQ(l->grund, " Grund ");
    EXPECT_FALSE(l->pades);
    EXPECT_EQ(l->zeitstempel, "http://ts.example");

    // Missing or null "pades" is PAdES; other values in their text form.
    test::dateiSchreiben(s.datei(), R"({"grafik":"bild","pades":null,"grundText":42,"ortText":null})");
    const auto m = s.laden();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->pades);
    EXPECT_EQ(m->grund, "42");
    EXPECT_EQ(m->ort, "");
    EXPECT_EQ(m->stil.grafik, SignaturGrafik::bild);
}

TEST(SignaturStilSpeicher, UnlesbareDateiWirdBeiseiteGelegt) {
    for (const QByteArray inhalt : {QByteArray(R"({"pades":"ja"})"), QByteArray(R"({"bild":"%%"})"),
                                    QByteArray("[1]"), QByteArray(R"({"grafik":"name",)"),
                                    // Nested far deeper than any store writes: refused, not walked.
                                    R"({"grundText":)" + QByteArray(200000, '[') + QByteArray(200000, ']') + "}"}) {
        QTemporaryDir dir;
        SignaturStilSpeicher s(dir.path());
        test::dateiSchreiben(s.datei(), inhalt);
        EXPECT_FALSE(s.laden()) << inhalt.left(40).toStdString();
        s.speichern({}, "", "", true, "");
        EXPECT_EQ(test::dateiLesen(s.datei() + ".defekt"), inhalt);
        EXPECT_TRUE(s.laden());
    }
}

TEST(SignaturProfilSpeicher, EintraegeEinzelnUebersprungenDateiNieVerloren) {
    QTemporaryDir dir;
    SignaturProfilSpeicher s(dir.path());
    EXPECT_TRUE(s.laden().isEmpty());
    const QList<SignaturProfil> liste{{"A", {}, "", "Bonn"}, {" B ", {.grafik = SignaturGrafik::keine}, "G", ""}};
    s.speichern(liste);
    const QByteArray geschrieben = test::dateiLesen(s.datei());
    EXPECT_TRUE(geschrieben.startsWith(R"([{"titel":"A","stil":{"grafik":"name")")) << geschrieben.toStdString();
    EXPECT_FALSE(geschrieben.contains(R"("grund":"")"));
    EXPECT_EQ(s.laden(), liste);
    EXPECT_FALSE(QFile::exists(s.datei() + ".defekt"));

    // A blank title, a missing style and a style with a broken picture are
    // each skipped alone; the file is kept aside at the next save.
    const QByteArray gemischt =
        R"([{"titel":"  ","stil":{}},{"titel":"X"},{"titel":"Bild","stil":{"bild":"%%"}},)"
        R"({"titel":"Gut","stil":{"grafik":"keine"},"grund":7}])";
    test::dateiSchreiben(s.datei(), gemischt);
    const QList<SignaturProfil> gelesen = s.laden();
    ASSERT_EQ(gelesen.size(), 1);
    EXPECT_EQ(gelesen[0].titel, "Gut");
    EXPECT_EQ(gelesen[0].grund, "");
    s.speichern(gelesen);
    EXPECT_EQ(test::dateiLesen(s.datei() + ".defekt"), gemischt);
    EXPECT_EQ(s.laden(), gelesen);

    // An object instead of an array gives no profiles and is kept too.
    test::dateiSchreiben(s.datei(), R"({"titel":"A"})");
    EXPECT_TRUE(s.laden().isEmpty());
    s.speichern({});
    EXPECT_EQ(test::dateiLesen(s.datei() + ".defekt.2"), QByteArray(R"({"titel":"A"})"));
}

// A profile deleted while the disk is full: the store says it could not
// save, and the file still holds every profile (it was swapped for an
// empty one, and the failure went unreported).
TEST(SignaturSpeicher, VollePlatteMeldetUndLaesstDieDateiWieSieWar) {
    QTemporaryDir dir;
    SignaturProfilSpeicher profile(dir.path());
    const QList<SignaturProfil> zwei{{"A", {}, "", "Bonn"}, {"B", {}, "G", ""}};
    profile.speichern(zwei);
    SignaturStilSpeicher stil(dir.path());
    stil.speichern({}, "Grund", "Ort", true, "");
    {
        test::GroessenGrenze grenze(16);
        EXPECT_THROW(profile.speichern({zwei[1]}), ZustandsFehler);
        EXPECT_THROW(stil.speichern({}, "Neu", "", false, ""), ZustandsFehler);
    }
    EXPECT_EQ(profile.laden(), zwei);
    ASSERT_TRUE(stil.laden());
    EXPECT_EQ(stil.laden()->grund, "Grund");
}

TEST(DigitaleIdSpeicher, AblegenUnterSicheremEindeutigemNamen) {
    QTemporaryDir dir;
    DigitaleIdSpeicher s(dir.path());
    EXPECT_TRUE(s.laden().isEmpty());
    const QString o = s.ordner();
    EXPECT_EQ(s.ablegen(QString::fromUtf8(" Prüfstelle Süd "), "1"), o + QString::fromUtf8("/Pr_fstelle S_d.p12"));
    EXPECT_EQ(s.ablegen(QString::fromUtf8("Prüfstelle Süd"), "2"), o + "/Pr_fstelle S_d (2).p12");
    EXPECT_EQ(s.ablegen(QString::fromUtf8("Prüfstelle Süd"), "3"), o + "/Pr_fstelle S_d (3).p12");
    EXPECT_EQ(test::dateiLesen(o + "/Pr_fstelle S_d (2).p12"), "2");
    // Only its owner reads a key file.
    const QFileDevice::Permissions rechte = QFile::permissions(o + "/Pr_fstelle S_d (2).p12");
    EXPECT_EQ(rechte.toInt() & 0x0077, 0);
    EXPECT_TRUE(rechte.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(DigitaleIdSpeicher::_sichererName("   "), "ID");
    EXPECT_EQ(DigitaleIdSpeicher::_sichererName(QString::fromUtf8("a/b😀.-_ x")), "a_b_.-_ x");
}

TEST(DigitaleIdSpeicher, ListetLesbareP12InCodeReihenfolge) {
    QTemporaryDir dir;
    DigitaleIdSpeicher s(dir.path());
    const QString pfad = s.ablegen("b", eineId());
    QDir(s.ordner()).mkpath(".");
    test::dateiSchreiben(s.ordner() + "/A.P12", eineId());
    test::dateiSchreiben(s.ordner() + "/c.pfx", eineId());
    // Not a PKCS#12 file: skipped alone, the others still list.
    test::dateiSchreiben(s.ordner() + "/0kaputt.p12", "kein pkcs12");
    const QList<DigitaleIdEintrag> l = s.laden();
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].datei, s.ordner() + "/A.P12");
    EXPECT_EQ(l[1].datei, pfad);
    EXPECT_EQ(l[1].daten, eineId());
    EXPECT_EQ(l[1].name, QString::fromUtf8("Prüfstelle Süd"));
    // Five years from noon UTC: the same date in every zone.
    EXPECT_EQ(l[1].gueltigBis, "2031-03-05");

    // The stored ID is a PKCS#12 file openssl opens with the password.
    QProcess p;
    p.start("openssl", {"pkcs12", "-info", "-in", pfad, "-passin", "pass:geheim", "-nokeys"});
    ASSERT_TRUE(p.waitForFinished(test::haengtNachMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Files made by another program: a certificate with only an organisation
// is listed under it; one whose certificate is encrypted with the
// password is not listed at all.
TEST(DigitaleIdSpeicher, FremdeDateienNachZertifikat) {
    QTemporaryDir dir;
    DigitaleIdSpeicher s(dir.path());
    QDir().mkpath(s.ordner());
    auto openssl = [&](const QStringList& argumente) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start("openssl", argumente);
        EXPECT_TRUE(p.waitForFinished(test::haengtNachMs));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "k.pem", "-out", "c.pem", "-days", "30",
             "-subj", "/O=Velmor Test GmbH"});
    openssl({"pkcs12", "-export", "-inkey", "k.pem", "-in", "c.pem", "-out", s.ordner() + "/klar.p12", "-passout",
             "pass:pw", "-certpbe", "NONE"});
    openssl({"pkcs12", "-export", "-inkey", "k.pem", "-in", "c.pem", "-out", s.ordner() + "/verschluesselt.p12",
             "-passout", "pass:pw"});
    const QList<DigitaleIdEintrag> l = s.laden();
    ASSERT_EQ(l.size(), 1);
    EXPECT_EQ(l[0].datei, s.ordner() + "/klar.p12");
    EXPECT_EQ(l[0].name, "Velmor Test GmbH");
}
