// The raw-data read at open: never fails, never runs on the calling thread,
// and stays linear in time and bounded in memory on crafted files far above
// what the fuzzer feeds it.
#include "data/dokument/rohdaten_lesen.h"
#include "data/pdf/pdf_aufbau.h"
#include "data/ton/ton.h"
#include "gemeinsam/grenzen.h"
#include "gemeinsam/pdf_bauen.h"
#include "gemeinsam/testhilfe.h"

#include <QHash>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>

using namespace velmor;

namespace {

bool leer(const RohdatenAuszug& a) {
    return a.ebenen.isEmpty() && a.lesehilfe == Lesehilfe{} && a.massstaebe.isEmpty() && a.skripte == FormularSkripte{};
}

// Object streams whose header before /First is nothing but digits: a few
// kilobytes that inflate to tens of megabytes of number pairs.
QByteArray zahlenStroeme(int stroeme) {
    QByteArray zahlen;
    zahlen.reserve(64 << 20);
    while (zahlen.size() < (64 << 20) - 8)
        zahlen += "1 0 ";
    const QByteArray gepackt = test::zlibPacken(zahlen);
    QList<std::pair<qint64, QByteArray>> objekte{{1, "<< /Type /Catalog >>"}};
    for (int i = 0; i < stroeme; ++i)
        objekte.append({10 + i, "<< /Type /ObjStm /N 100000000 /First " + QByteArray::number(zahlen.size()) +
                                    " /Filter /FlateDecode >>\nstream\n" + gepackt + "\nendstream"});
    return test::pdfAusNummerierten(objekte);
}

}  // namespace

TEST(RohdatenLesen, KeinPdfGibtDasLeereErgebnis) {
    for (const QByteArray& daten : {QByteArray(), QByteArray("kein PDF"), QByteArray("%PDF-1.7\n1 0 obj << /A"),
                                    test::pdfMitSeiten({"Seite"})})
        EXPECT_TRUE(leer(rohdaten_lesen::rohdatenLesen(daten)));
}

// The open reads the page tree first and hands what it found to the raw
// read: a file it shows to name nothing for the read is not read again, and
// every other file gives what the read on its own gives.
TEST(RohdatenLesen, DerGeleseneSeitenbaumErspartNurDasLeereLesen) {
    const auto datei = [](const QByteArray& katalogZusatz, const QByteArray& seitenZusatz,
                          const QList<std::pair<qint64, QByteArray>>& mehr = {}) {
        QList<std::pair<qint64, QByteArray>> objekte{
            {1, "<< /Type /Catalog /Pages 2 0 R " + katalogZusatz + " >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + seitenZusatz + " >>"},
        };
        objekte << mehr;
        return test::pdfAusNummerierten(objekte);
    };
    const QByteArray ebene = "/OCProperties << /OCGs [4 0 R] /D << /Order [4 0 R] >> >>";
    const QByteArray viewport = "/VP [<< /Type /Viewport /BBox [0 0 100 100] /Measure << /Subtype /RL "
                                "/X [<< /U (mm) /C 1 >>] >> >>]";
    struct Fall {
        const char* name;
        QByteArray daten;
        bool nichts;
    };
    const QList<Fall> faelle{
        {"schlicht", datei({}, {}), true},
        {"Ebene", datei(ebene, {}, {{4, "<< /Type /OCG /Name (Grundriss) >>"}}), false},
        {"Struktur", datei("/StructTreeRoot 4 0 R", {}, {{4, "<< /Type /StructTreeRoot >>"}}), false},
        {"Skripte", datei("/Names << /JavaScript << /Names [] >> >>", {}), false},
        {"Rechenfolge", datei("/AcroForm << /Fields [] /CO [] >>", {}), false},
        {"Viewport", datei({}, viewport), false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const DateiAufbau aufbau = pdf_aufbau::lesen(f.daten);
        ASSERT_TRUE(aufbau.seitenGelesen);
        EXPECT_EQ(aufbau.nichtsFuerRohdaten(), f.nichts);
        const RohdatenAuszug allein = rohdaten_lesen::rohdatenLesen(f.daten);
        const RohdatenAuszug mitAufbau = rohdaten_lesen::rohdatenLesen(f.daten, aufbau);
        EXPECT_EQ(mitAufbau.ebenen.size(), allein.ebenen.size());
        EXPECT_EQ(mitAufbau.massstaebe.size(), allein.massstaebe.size());
        if (QByteArrayView(f.name) == "Viewport")
            EXPECT_EQ(mitAufbau.massstaebe.size(), 1);
    }
    // Without a page tree nothing is taken for granted.
    EXPECT_FALSE(DateiAufbau{}.nichtsFuerRohdaten());
}

TEST(RohdatenLesen, LiestNieAufDemAufrufendenThread) {
    // The read at open is started from the window's thread: small files too
    // go to a worker, so a crafted small file cannot freeze the window. With
    // every worker of the pool held, the read cannot have finished yet.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int n = pool->maxThreadCount();
    // Shared, so that a worker still waking up never touches this frame.
    const auto laufen = std::make_shared<QSemaphore>();
    const auto frei = std::make_shared<QSemaphore>();
    for (int i = 0; i < n; ++i)
        pool->start([laufen, frei] {
            laufen->release();
            frei->acquire();
        });
    laufen->acquire(n);
    QFuture<RohdatenAuszug> future = rohdaten_lesen::rohdatenLesenAsync(test::pdfMitSeiten({"Seite"}));
    EXPECT_FALSE(future.isFinished());
    frei->release(n);
    future.waitForFinished();
    EXPECT_TRUE(leer(future.result()));
}

// Each case runs in a child process under a memory limit, and its cost at
// a quarter of the size is set against its cost at the full size: a read
// that turns quadratic again (sixteen times the cost for four times the
// input), or keeps what the budget forbids, fails here. The processor
// bound of the child only ends a runaway; no absolute time is asked, so a
// busy machine passes as an idle one does.
TEST(RohdatenLesen, FeindlicheDateienBleibenLinearUndBegrenzt) {
    struct Fall {
        const char* name;
        // The file at size n, the size asked for, and what it must read as.
        std::function<QByteArray(int)> datei;
        int groesse;
        std::function<bool(const RohdatenAuszug&, int)> pruefen;
    };
    const QList<Fall> faelle{
        {"verschachtelte Seiten", [](int n) { return test::verschachtelteSeiten(n); }, 25'000,
         [](const RohdatenAuszug&, int) { return true; }},
        {"Ziffern vor /First", [](int n) { return zahlenStroeme(n); }, 4,
         [](const RohdatenAuszug& a, int) { return leer(a); }},
        {"geteilte MediaBox", [](int n) { return test::geteilteMediaBox(n, 20 * n); }, 5'000,
         [](const RohdatenAuszug& a, int n) { return a.massstaebe.size() == n; }},
    };
    const test::Grenzen grenzen{.cpuSekunden = 300};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QHash<int, QByteArray> dateien;
        for (int n : {f.groesse / 4, f.groesse})
            dateien.insert(n, f.datei(n));
        EXPECT_GT(dateien[f.groesse].size(), 65'536) << "above what the fuzzer tries";
        const double wachstum = test::wachstum(
            [&](int n) {
                const bool gut = f.pruefen(rohdaten_lesen::rohdatenLesen(dateien[n]), n);
                (void)ton::velmorToeneLesen(dateien[n]);
                return gut;
            },
            f.groesse / 4, f.groesse, grenzen);
        // Linear work takes four times as long (a little more where it
        // takes hundreds of megabytes), quadratic work sixteen times.
        EXPECT_GT(wachstum, 0);
        EXPECT_LT(wachstum, 11) << "four times the input";
    }
}
