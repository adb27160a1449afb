// The display copy of the editor: every page turned by the view rotation on
// top of its own, and the paths of the pages' content drawn as hairlines;
// the input itself when neither applies.

#include "data/engine/anmerkungen_schreiben.h"
#include "gemeinsam/frist.h"
#include "data/engine/schreiben_testhilfe.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/zukunft_hilfe.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

// Page 1 draws the form Fx, which draws the form Fy; page 2 draws Fx as
// well, so both forms are shared.
QByteArray zweiSeitenMitLinien() {
    const QByteArray linie = "5 w 10 10 m 200 200 l S";
    const int frei = test::ersteFreieNummer(2);
    const QByteArray fx = "/XObject << /Fx " + QByteArray::number(frei) + " 0 R >>";
    const QByteArray innen = test::pdfStrom("9 w 0 0 m 20 20 l S", "/Type /XObject /Subtype /Form /BBox [0 0 100 100]");
    const QByteArray form = test::pdfStrom("7 w 0 0 m 50 50 l S q /Fy Do Q",
                                           "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject "
                                           "<< /Fy " + QByteArray::number(frei + 1) + " 0 R >> >>");
    return test::pdfAusSeiten({test::TestSeite{595, 842, 0, linie + " q /Fx Do Q", "/Resources << " + fx + " >>"},
                               test::TestSeite{595, 842, 90, linie + " q 1 0 0 1 100 100 cm /Fx Do Q",
                                               "/Resources << " + fx + " >>"}},
                              {form, innen});
}

QList<int> drehungen(const QByteArray& pdf) {
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath("a.pdf");
    QFile f(pfad);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    f.close();
    QProcess p;
    p.start("pdfinfo", {"-f", "1", "-l", "9", pfad});
    p.waitForFinished(test::haengtNachMs);
    QList<int> r;
    auto treffer = QRegularExpression("Page +\\d+ rot: +(\\d+)").globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
    while (treffer.hasNext())
        r << treffer.next().captured(1).toInt();
    return r;
}

// The widths the stroking operators of the pages' content streams draw
// with: the last "w" before each "S".
QStringList breitenIn(const QString& strom) {
    QStringList r;
    QString breite;
    static const QRegularExpression token("([\\d.]+) w\\b|\\bS\\b");
    auto treffer = token.globalMatch(strom);
    while (treffer.hasNext()) {
        const auto t = treffer.next();
        if (t.captured(1).isEmpty())
            r << breite;
        else
            breite = t.captured(1);
    }
    return r;
}

QStringList strichBreiten(const QByteArray& pdf) {
    const QString text = QString::fromLatin1(test::qpdfUmschreiben(pdf, {"--qdf", "--object-streams=disable"}));
    QStringList r;
    for (const QString& seite : text.split("%% Contents for page").mid(1))
        r << breitenIn(seite.section("stream", 1, 1));
    return r;
}

// The same for the streams of the form objects, each stream once, in the
// order of the file.
QStringList formBreiten(const QByteArray& pdf) {
    const QString text = QString::fromLatin1(test::qpdfUmschreiben(pdf, {"--qdf", "--object-streams=disable"}));
    QStringList r;
    for (const QString& objekt : text.split("\nendobj")) {
        if (!objekt.contains(QRegularExpression("/Subtype\\s*/Form\\b")) || !objekt.contains("stream"))
            continue;
        r << breitenIn(objekt.section("stream", 1, 1));
    }
    return r;
}

TEST(AnsichtUmformen, DrehtAufDieEigeneDrehungUndMachtLinienDuenn) {
    const QByteArray pdf = zweiSeitenMitLinien();
    ASSERT_EQ(drehungen(pdf), (QList<int>{0, 90}));

    // Neither turn nor thin lines: the very bytes.
    const QByteArray gleich = test::warteAuf(anmerkungen_schreiben::ansichtUmformen(pdf, 4, false));
    EXPECT_EQ(gleich.constData(), pdf.constData());

    for (auto [viertel, erwartet] : {std::pair{1, QList<int>{90, 180}}, {-1, {270, 0}}, {3, {270, 0}}, {5, {90, 180}}}) {
        const QByteArray gedreht = test::warteAuf(anmerkungen_schreiben::ansichtUmformen(pdf, viertel, false));
        EXPECT_EQ(drehungen(gedreht), erwartet) << viertel;
        EXPECT_EQ(test::qpdfPruefen(gedreht).first, 0);
    }

    const QByteArray duenn = test::warteAuf(anmerkungen_schreiben::ansichtUmformen(pdf, 0, true));
    EXPECT_EQ(drehungen(duenn), (QList<int>{0, 90}));
    EXPECT_EQ(strichBreiten(pdf), (QStringList{"5", "5"}));
    EXPECT_EQ(strichBreiten(duenn), (QStringList{"0", "0"}));
    // Inside the forms at every depth, each shared form thinned once.
    EXPECT_EQ(formBreiten(pdf), (QStringList{"7", "9"}));
    EXPECT_EQ(formBreiten(duenn), (QStringList{"0", "0"}));
    EXPECT_EQ(test::qpdfPruefen(duenn).first, 0);
}

TEST(AnsichtUmformen, SeiteOhneLinienWirdNichtNeuGeschrieben) {
    const QByteArray pdf = test::pdfMitSeiten({"nur Text"});
    const QByteArray duenn = test::warteAuf(anmerkungen_schreiben::ansichtUmformen(pdf, 0, true));
    EXPECT_TRUE(test::allesEntpackt(duenn).contains(test::textInhalt("nur Text", 72, 742, 24)));
}

// A TeX page whose text uses two fonts of one name (its capital Greek in
// the second): thin lines must not set that text in the other font's
// glyphs. Every word reads as before.
TEST(AnsichtUmformen, DuenneLinienLassenGleichnamigeSchriftenGetrennt) {
    QFile datei(QStringLiteral("/usr/share/doc/texlive-doc/latex/lshort-german/l2kurz.pdf"));
    ASSERT_TRUE(datei.open(QIODevice::ReadOnly)) << "l2kurz.pdf fehlt (texlive-lang-german)";
    const QByteArray pdf = datei.readAll();
    const QByteArray duenn = test::warteAuf(anmerkungen_schreiben::ansichtUmformen(pdf, 0, true));
    const auto woerter = [](const QByteArray& d) {
        QStringList w;
        for (const test::BoxWort& b : test::seitenWoerter(d, 31))
            w << b.text;
        return w.join(" ").toStdString();
    };
    EXPECT_EQ(woerter(duenn), woerter(pdf));
}

TEST(AnsichtUmformen, GeschuetztMitKennwortUndKaputteDaten) {
    const QByteArray pdf = zweiSeitenMitLinien();
    const QByteArray geschuetzt =
        test::qpdfUmschreiben(pdf, {"--encrypt", "offen", "eigner", "256", "--"});
    QStringList kandidaten{"falsch", "offen"};
    int gefragt = 0;
    const QByteArray gedreht = test::warteAuf(anmerkungen_schreiben::ansichtUmformen(
        geschuetzt, 1, false, [&]() -> std::optional<QString> {
            return gefragt < kandidaten.size() ? std::optional(kandidaten[gefragt++]) : std::nullopt;
        }));
    EXPECT_EQ(drehungen(gedreht), (QList<int>{90, 180})) << "written without the protection";

    EXPECT_NE(test::fehlerVon(anmerkungen_schreiben::ansichtUmformen(pdf.left(200), 1, false)), "(kein Fehler)");
    EXPECT_NE(test::fehlerVon(anmerkungen_schreiben::ansichtUmformen(geschuetzt, 1, false)), "(kein Fehler)");
}

}  // namespace
