// The network print job against a loopback IPP responder: the choice of
// the job form, the pages of a partial PDF, JPEG jobs page by page, and the
// bound on an answer that never ends. The same against real IPP printers
// runs in a network namespace (NetzdruckEcht.*,
// tests/skripte/netzdruck_test.sh).
#include "data/drucken/netz_drucken.h"
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/http_antwortgeber.h"
#include "gemeinsam/ipp_bauen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/zukunft_hilfe.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/ansicht_dokument.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The document data of a Print-Job request: what follows the first end tag
// after the operation group's job-name and document-format.
QByteArray dokumentTeil(const QByteArray& anfrage) {
    const qsizetype format = anfrage.indexOf("document-format");
    const qsizetype ende = anfrage.indexOf('\x03', format);
    // Job attributes (copies, print-color-mode) may stand between.
    qsizetype i = anfrage.indexOf("%PDF", format);
    if (i < 0)
        i = anfrage.indexOf(QByteArray::fromHex("FFD8FF"), format);
    return i < 0 ? anfrage.mid(ende + 1) : anfrage.mid(i);
}

struct Aufnahme {
    QList<QByteArray> anfragen;
};

}  // namespace

TEST(NetzDrucken, BildgroesseUndGrau) {
    struct Fall {
        double w, h;
        int pw, ph;
    };
    for (const Fall& f : {Fall{595.276, 841.89, 2480, 3508}, Fall{612, 792, 2550, 3300}, Fall{2384, 3370, 6515, 9210},
                          Fall{0.01, 0.01, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << f.w << " x " << f.h);
        EXPECT_EQ(netz_drucken::_jpegGroesse(f.w, f.h), QSize(f.pw, f.ph));
    }
    // Red, white and a half-transparent blue: BGRA.
    QByteArray pixel = QByteArray::fromHex("0000FFFF" "FFFFFFFF" "FF000080");
    netz_drucken::_grauMachen(pixel);
    EXPECT_EQ(pixel, QByteArray::fromHex("4C4C4CFF" "FFFFFFFF" "1C1C1C80"));
}

TEST(NetzDrucken, FormDesAuftragsNachDenFormatenDesDruckers) {
    test::HttpAntwortgeber antwortgeber;
    Aufnahme aufnahme;
    antwortgeber.antworten = [&](const QByteArray& k) {
        aufnahme.anfragen.append(k);
        return std::pair{200, test::ippAntwort(0, "\x01\x03")};
    };
    const QByteArray pdf = test::pdfMitSeiten({"eins", "zwei", "drei"});
    const auto dokument = test::warteAuf(AnsichtDokument::oeffnen(pdf, QStringLiteral("netzdruck:1")));
    const NetzDrucker ohneFormate = NetzDrucker::ausAdresse(QStringLiteral("127.0.0.1:%1").arg(antwortgeber.port()));
    IppKlient klient;
    QList<std::pair<int, int>> schritte;
    const NetzDruckFortschritt fortschritt = [&](int i, int n) { schritte.append({i, n}); };
    const auto drucken = [&](const NetzDrucker& d, QList<int> seiten, bool grau = false) {
        aufnahme.anfragen.clear();
        schritte.clear();
        return test::fehlerVon(netz_drucken::netzDrucken(klient, {d, seiten, 2, grau}, dokument, fortschritt, pdf,
                                                         QStringLiteral("Bericht.pdf")));
    };

    // All pages in order to a printer that names no formats: the bytes as
    // saved, one job.
    EXPECT_EQ(drucken(ohneFormate, {0, 1, 2}), "(kein Fehler)");
    ASSERT_EQ(aufnahme.anfragen.size(), 1);
    EXPECT_EQ(dokumentTeil(aufnahme.anfragen[0]), pdf);
    EXPECT_TRUE(aufnahme.anfragen[0].contains("application/pdf"));
    EXPECT_EQ(schritte, (QList<std::pair<int, int>>{{1, 1}}));

    // Chosen pages, one twice: a new PDF of just those, in that order.
    const NetzDrucker pdfDrucker = ohneFormate.mit(std::nullopt, {"application/pdf", "image/jpeg"});
    EXPECT_EQ(drucken(pdfDrucker, {2, 0, 2}), "(kein Fehler)");
    ASSERT_EQ(aufnahme.anfragen.size(), 1);
    EXPECT_EQ(test::seitenTexte(dokumentTeil(aufnahme.anfragen[0])), (QStringList{"drei", "eins", "drei"}));

    // JPEG only: one job per page, named (i/n), each with the copies and
    // grey asked for.
    const NetzDrucker bildDrucker = ohneFormate.mit(std::nullopt, {"image/jpeg", "image/pwg-raster"});
    EXPECT_EQ(drucken(bildDrucker, {1, 0}, true), "(kein Fehler)");
    ASSERT_EQ(aufnahme.anfragen.size(), 2);
    EXPECT_EQ(schritte, (QList<std::pair<int, int>>{{1, 2}, {2, 2}}));
    for (int i = 0; i < 2; ++i) {
        const QByteArray& a = aufnahme.anfragen[i];
        EXPECT_TRUE(a.contains(QStringLiteral("Bericht.pdf (%1/2)").arg(i + 1).toUtf8()));
        EXPECT_TRUE(a.contains("monochrome"));
        EXPECT_TRUE(a.contains(QByteArray::fromHex("210006") + "copies" + QByteArray::fromHex("000400000002")));
        const QImage bild = QImage::fromData(dokumentTeil(a), "JPEG");
        EXPECT_EQ(bild.size(), QSize(2479, 3508));
        // Grey pixels come back from JPEG with at most rounding between
        // the channels.
        int abstand = 0;
        for (int y = 0; y < bild.height(); y += 7)
            for (int x = 0; x < bild.width(); x += 7) {
                const QRgb p = bild.pixel(x, y);
                abstand = std::max({abstand, std::abs(qRed(p) - qGreen(p)), std::abs(qGreen(p) - qBlue(p))});
            }
        EXPECT_LE(abstand, 2);
    }
    // One page alone keeps the base name.
    EXPECT_EQ(drucken(bildDrucker, {2}), "(kein Fehler)");
    ASSERT_EQ(aufnahme.anfragen.size(), 1);
    EXPECT_FALSE(aufnahme.anfragen[0].contains("(1/1)"));

    // Neither PDF nor JPEG: refused before anything goes out.
    EXPECT_EQ(drucken(ohneFormate.mit(std::nullopt, {"image/png"}), {0}),
              "Der Drucker nimmt weder PDF noch JPEG an. Bitte im System einrichten.");
    EXPECT_TRUE(aufnahme.anfragen.isEmpty());

    // A refusal of the second page: the first stays sent, no count.
    int n = 0;
    antwortgeber.antworten = [&](const QByteArray&) { return std::pair{200, test::ippAntwort(++n == 2 ? 0x0507 : 0, "\x01\x03")}; };
    EXPECT_EQ(drucken(bildDrucker, {0, 1, 2}), "Drucker ist gerade beschäftigt");
    EXPECT_EQ(n, 2);
    klient.schliessen();
    dokument->schliessen();
}

TEST(NetzDrucken, EineEndloseAntwortEndetAnDerGrenze) {
    // In a child under a memory limit: the printer's answer never ends; the
    // job fails with the size message in the user's language once 1 MiB has
    // come, and the process stays small.
    EXPECT_EQ(test::unterGrenzen(
                  [] {
                      Sprache::setzeGewaehlt(QStringLiteral("en"));
                      test::HttpAntwortgeber endlos;
                      endlos.antworten = [](const QByteArray&) { return std::pair{0, QByteArray()}; };
                      IppKlient klient;
                      const NetzDrucker d =
                          NetzDrucker::ausAdresse(QStringLiteral("127.0.0.1:%1").arg(endlos.port()))
                              .mit(std::nullopt, {"application/pdf"});
                      QFuture<void> f =
                          klient.drucken(d, "%PDF-1.7", QStringLiteral("application/pdf"), false, 1, "x");
                      try {
                          test::warteAuf(f);
                      } catch (const DruckFehler& e) {
                          return e.text() == QStringLiteral("Answer from 127.0.0.1 too large");
                      }
                      return false;
                  },
                  {.cpuSekunden = 20, .speicherMiB = 64}),
              QString());
}

TEST(NetzDrucken, EineAbgebrocheneVerbindungWirdNichtWiederholt) {
    // The printer takes the second page's job and drops the connection
    // without an answer: a repeat could print that page twice, so the job
    // fails there and the third page is not sent. The first page is turned
    // and its media box does not start at 0 0; its picture is turned too.
    test::HttpAntwortgeber antwortgeber;
    QList<QByteArray> anfragen;
    antwortgeber.antworten = [&](const QByteArray& k) {
        anfragen.append(k);
        return std::pair{anfragen.size() == 2 ? -1 : 200, test::ippAntwort(0, "\x01\x03")};
    };
    const QByteArray inhalt = "1 0 0 rg 100 200 100 50 re f";
    const QByteArray pdf = test::pdfAusNummerierten({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [100 200 400 600] /Rotate 90 /Contents 4 0 R >>"},
        {4, "<< /Length " + QByteArray::number(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream"},
        {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"},
    });
    const auto dokument = test::warteAuf(AnsichtDokument::oeffnen(pdf, QStringLiteral("netzdruck:2")));
    const NetzDrucker bildDrucker = NetzDrucker::ausAdresse(QStringLiteral("127.0.0.1:%1").arg(antwortgeber.port()))
                                        .mit(std::nullopt, {"image/jpeg"});
    IppKlient klient;
    EXPECT_EQ(test::fehlerVon(netz_drucken::netzDrucken(klient, {bildDrucker, {0, 1, 0}, 1, false}, dokument, {}, pdf,
                                                         QStringLiteral("Bericht.pdf"))),
              "Keine Verbindung zu 127.0.0.1");
    EXPECT_EQ(anfragen.size(), 2);
    ASSERT_FALSE(anfragen.isEmpty());
    // 400 × 300 points as shown; the red box at the media box's lower left
    // corner stands upper left once turned clockwise.
    const QImage bild = QImage::fromData(dokumentTeil(anfragen[0]), "JPEG");
    ASSERT_EQ(bild.size(), QSize(1667, 1250));
    EXPECT_GT(qRed(bild.pixel(100, 200)), 200);
    EXPECT_LT(qGreen(bild.pixel(100, 200)), 60);
    EXPECT_GT(qGreen(bild.pixel(400, 200)), 200);
    EXPECT_GT(qGreen(bild.pixel(100, 1000)), 200);
    klient.schliessen();
    dokument->schliessen();
}
