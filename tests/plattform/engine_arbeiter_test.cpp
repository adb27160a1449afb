/*
 * Exercises the worker that owns the engine thread: jobs go in through ausfuehren() or
 * mitDokument(), and their results or failures come back through a QFuture. The tests cover order,
 * cancellation, nested jobs, thread checks, document handles and process exit. Those about queue
 * order first block the thread with a Sperre, queue their jobs while nothing can run, then let go
 * and look at what ran. Data that jobs write lives in shared_ptrs and is read on the main thread
 * after waiting for those jobs, which is why no mutex appears.
 */
#include "gemeinsam/engine_hilfe.h"
#include "gemeinsam/frist.h"
#include "gemeinsam/testhilfe.h"
#include "plattform/engine_arbeiter.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

using namespace velmor;

namespace {

EngineArbeiter& engine() { return EngineArbeiter::instanz(); }

// Holds the engine thread in a job until freigeben(), so that the jobs
// queued meanwhile wait and can be reordered or dropped.
class Sperre {
public:
    // Returns once the blocking job is really running. Without laeuft.wait() a job of higher
    // priority queued right afterwards could still overtake it and run before the test has queued
    // the rest.
    Sperre() {
        auto gestartet = std::make_shared<std::promise<void>>();
        auto laeuft = gestartet->get_future();
        // A shared_future can be copied into the job and waited on through a const capture, which
        // a plain future does not allow.
        std::shared_future<void> frei = _frei.get_future().share();
        _job = engine().ausfuehren([gestartet, frei] {
            gestartet->set_value();
            frei.wait();
        });
        laeuft.wait();
    }
    // Releases on early exits from a scope too; otherwise the engine thread would stay blocked and
    // later jobs would hang.
    ~Sperre() { freigeben(); }
    void freigeben() {
        // The flag makes a second call harmless, such as the destructor after an explicit release:
        // set_value() on a satisfied promise throws.
        if (!_freigegeben) {
            _frei.set_value();
            _freigegeben = true;
        }
        // Waits for the blocking job alone; the jobs queued behind it may still be pending, so
        // tests wait for those themselves.
        _job.waitForFinished();
    }

private:
    std::promise<void> _frei;
    bool _freigegeben = false;
    QFuture<void> _job;
};

}  // namespace

TEST(EngineArbeiter, JobLaeuftAufDemEngineThreadUndLiefertSeinErgebnis) {
    const auto ergebnis = test::imEngine([] {
        return std::make_pair(pdfium::imEngineThread(), &pdfium::_pdfiumLaden() != nullptr);
    });
    EXPECT_TRUE(ergebnis.first);
    EXPECT_TRUE(ergebnis.second);
    EXPECT_FALSE(pdfium::imEngineThread());

    // The continuation runs in its context's thread, here the main thread.
    QObject kontext;
    QThread* thread = nullptr;
    int wert = 0;
    // The captures by reference are sound because the continuation runs on this thread while the
    // locals are alive. Both variables are set in one call, so once wert is 42 (41 + 1) thread is
    // set as well.
    engine().ausfuehren([] { return 41; }).then(&kontext, [&](int v) {
        wert = v + 1;
        thread = QThread::currentThread();
    });
    ASSERT_TRUE(test::warteBis([&] { return wert != 0; }));
    EXPECT_EQ(wert, 42);
    EXPECT_EQ(thread, QThread::currentThread());
}

TEST(EngineArbeiter, FehlerKommtAlsEngineFehlerMitDerDeutschenMeldungAn) {
    auto format = engine().ausfuehren([]() -> int { throw FormatFehler(QStringLiteral("Kein startxref")); });
    EXPECT_EQ(test::engineFehlerText([&] { format.result(); }), "Kein startxref");
    // The worker-side type does not cross.
    bool alsFormatFehler = false;
    // result() throws the stored failure again on each call, so a second read can look at its
    // type. Anything that is neither of the two caught types would leave the try and fail the
    // test.
    try {
        format.result();
    } catch (const FormatFehler&) {
        alsFormatFehler = true;
    } catch (const ZustandsFehler&) {
    }
    EXPECT_FALSE(alsFormatFehler);

    // An ordinary standard exception arrives with its what() text as the message. The job returns
    // void, and waitForFinished() rethrows just as result() does.
    auto laufzeit = engine().ausfuehren([] { throw std::runtime_error("kaputt"); });
    EXPECT_EQ(test::engineFehlerText([&] { laufzeit.waitForFinished(); }), "kaputt");

    // The thread stays usable.
    EXPECT_EQ(test::imEngine([] { return 7; }), 7);
}

TEST(EngineArbeiter, HoeherePrioritaetZuerstInnerhalbDerPrioritaetNachEingang) {
    auto reihenfolge = std::make_shared<std::vector<int>>();  // touched on the engine thread only
    QList<QFuture<void>> jobs;
    {
        // The end of this block releases the thread, so all six jobs are in the queue before the
        // first is picked. Queued as 5, 3, 1, 4, 6, 2, they must run as 1, 2 (Hoch), 3, 4
        // (Normal), 5, 6 (Niedrig), keeping arrival order within a priority.
        Sperre sperre;
        auto nimm = [&](int nummer, EnginePrioritaet p) {
            jobs << engine().ausfuehren([reihenfolge, nummer] { reihenfolge->push_back(nummer); }, p);
        };
        nimm(5, EnginePrioritaet::Niedrig);
        nimm(3, EnginePrioritaet::Normal);
        nimm(1, EnginePrioritaet::Hoch);
        nimm(4, EnginePrioritaet::Normal);
        nimm(6, EnginePrioritaet::Niedrig);
        nimm(2, EnginePrioritaet::Hoch);
    }
    for (auto& job : jobs)
        job.waitForFinished();
    EXPECT_EQ(*reihenfolge, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(EngineArbeiter, ZurueckgehaltenerHintergrundWartetBisZurFreigabeOderFrist) {
    auto reihenfolge = std::make_shared<std::vector<int>>();  // touched on the engine thread only
    const auto nimm = [&](int nummer, EnginePrioritaet p) {
        return engine().ausfuehren([reihenfolge, nummer] { reihenfolge->push_back(nummer); }, p);
    };
    // Five minutes is far beyond the length of the test, so job 3 can start in time only through
    // the reset() below, not through the deadline.
    std::shared_ptr<void> halt = engine().hintergrundZurueckhalten(std::chrono::minutes(5));
    QFuture<void> niedrig = nimm(3, EnginePrioritaet::Niedrig);
    // Each job is waited for before the next is queued, so 1 before 2 follows from the waiting and
    // says nothing about priority.
    nimm(1, EnginePrioritaet::Normal).waitForFinished();
    nimm(2, EnginePrioritaet::Hoch).waitForFinished();
    // Two jobs queued after it have run; the held one has not.
    EXPECT_FALSE(niedrig.isFinished());
    halt.reset();
    niedrig.waitForFinished();
    EXPECT_EQ(*reihenfolge, (std::vector<int>{1, 2, 3}));

    // A token nobody gives back holds only until its deadline.
    halt = engine().hintergrundZurueckhalten(std::chrono::milliseconds(50));
    QFuture<void> spaet = nimm(4, EnginePrioritaet::Niedrig);
    // The token is still held during this wait, so it is the 50 ms deadline that lets job 4 run.
    EXPECT_TRUE(test::warteBis([&] { return spaet.isFinished(); }));
    halt.reset();
}

TEST(EngineArbeiter, AbgebrocheneJobsWerdenVerworfenOhneZuLaufen) {
    auto gelaufen = std::make_shared<std::vector<int>>();
    EngineAbbruch miniaturen;
    QFuture<void> a, b, c, d;
    {
        Sperre sperre;
        // Jobs a and b carry copies of the token, yet abbrechen() on the original drops both: the
        // copies share one state.
        a = engine().ausfuehren([gelaufen] { gelaufen->push_back(1); },
                                {EnginePrioritaet::Niedrig, miniaturen});
        b = engine().ausfuehren([gelaufen] { gelaufen->push_back(2); },
                                {EnginePrioritaet::Niedrig, miniaturen});
        c = engine().ausfuehren([gelaufen] { gelaufen->push_back(3); });
        d = engine().ausfuehren([gelaufen] { gelaufen->push_back(4); });
        miniaturen.abbrechen();  // the token drops a group
        c.cancel();              // the future drops one job
    }
    // Dropped jobs must finish their futures too, or this loop would hang on a, b and c.
    for (auto* f : {&a, &b, &c, &d})
        f->waitForFinished();
    EXPECT_EQ(*gelaufen, std::vector<int>{4});
    EXPECT_TRUE(a.isCanceled());
    EXPECT_TRUE(b.isCanceled());
    EXPECT_TRUE(c.isCanceled());
    EXPECT_FALSE(d.isCanceled());

    // A running job sees its cancellation and can stop early.
    auto gestartet = std::make_shared<std::promise<void>>();
    auto laeuft = gestartet->get_future();
    // Ignoring the cancellation would keep this job asleep for at least 10 seconds (10000 turns of
    // 1 ms). The promise tells the test when it has started, so that cancel() meets a running job
    // and not a queued one.
    QFuture<int> lang = engine().ausfuehren([gestartet] {
        gestartet->set_value();
        for (int i = 0; i < 10000; ++i) {
            if (EngineArbeiter::abgebrochen())
                return i;
            QThread::msleep(1);
        }
        return -1;
    });
    laeuft.wait();
    lang.cancel();
    lang.waitForFinished();
    EXPECT_TRUE(lang.isCanceled());
    EXPECT_EQ(test::imEngine([] { return 1; }), 1);
}

TEST(EngineArbeiter, JobImJobLaeuftSofortStattZuBlockieren) {
    const int wert = test::imEngine([] {
        // Waiting here for a job queued behind this one would never end.
        return engine().ausfuehren([] { return 20; }).result() + 1;
    });
    EXPECT_EQ(wert, 21);
}

TEST(EngineArbeiter, PdfiumNurAufDemEngineThread) {
    // The table and every engine owner refuse any other thread.
    const auto meldung = pdfium::fremderThreadMeldung();
    // The arguments are deliberately unusable: null pointers, and a handle that need not be open.
    // Expecting the thread message for them means the thread check comes before the argument is
    // used or looked up.
    for (const std::function<void()>& aufruf : std::initializer_list<std::function<void()>>{
             [] { pdfium::_pdfiumLaden(); },
             [] { EngineSeite(nullptr, 0); },
             [] { EngineDokument::ausBytes(test::pdfMitSeiten({"A"})); },
             [] { EngineFormular formular(nullptr); },
             [] { EngineArbeiter::dokument(1); },
         }) {
        try {
            aufruf();
            ADD_FAILURE() << "kein Fehler außerhalb des Engine-Threads";
        } catch (const ZustandsFehler& f) {
            EXPECT_EQ(f.meldung(), meldung);
        }
    }
    // Also from a thread of the pool.
    QString ausPool = QtConcurrent::run([] {
                          // The exception is caught inside the pool job and handed back as text.
                          // Had nothing been thrown, the empty string would fail the comparison.
                          try {
                              pdfium::_pdfiumLaden();
                          } catch (const ZustandsFehler& f) {
                              return f.meldung();
                          }
                          return QString();
                      }).result();
    EXPECT_EQ(ausPool, meldung);
}

TEST(EngineArbeiterDeathTest, EngineObjektDasAusserhalbSchliesstBeendetDenProzess) {
    // In this style the child process starts the test binary afresh instead of continuing from a
    // bare fork, which would copy the calling thread but not the engine thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // An owner smuggled out of its job and destroyed on this thread.
            auto versteck = std::make_shared<std::optional<EngineDokument>>();
            test::imEngine([versteck] {
                // The document is created on the engine thread as required. The later reset()
                // empties the optional itself, not the shared_ptr, so the document is destroyed on
                // the calling thread even if the job still holds its copy of the pointer.
                versteck->emplace(EngineDokument::ausBytes(test::pdfMitSeiten({"A"})));
            });
            versteck->reset();
        },
        "Engine-Threads");
}

TEST(EngineArbeiterDeathTest, ProzessendeMitWartendenJobsUndOffenenDokumentenEndetSauber) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The futures are discarded and the document is left open, so exit() meets a busy queue. Exit
    // code 3 tells a completed shutdown from a crash or an ordinary test failure.
    EXPECT_EXIT(
        {
            const qint64 handle = engine().dokumentOeffnen(test::pdfMitSeiten({"A", "B"})).result().handle;
            for (int i = 0; i < 50; ++i)
                engine().mitDokument(handle, [](FPDF_DOCUMENT d) {
                    EngineSeite seite(d, 0);
                    return engine_objekte::seiteRendern(seite.get(), 300, 400, 0xFFFFFFFF, FPDF_ANNOT);
                });
            // exit() runs the static destructors: the engine joins, closes
            // the document and destroys the library.
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(EngineArbeiter, DokumenteLebenUnterEinemHandleBisZumSchliessen) {
    const QByteArray pdf = test::pdfMitSeiten({"Erste Seite", "Zweite"}, 200, 100);
    const EngineDokumentInfo info = engine().dokumentOeffnen(pdf).result();
    EXPECT_GT(info.handle, 0);
    EXPECT_EQ(info.seitenzahl, 2);
    EXPECT_TRUE(engine().istOffen(info.handle));

    // A close hook sees the document still open.
    auto geschlossen = std::make_shared<std::vector<std::pair<qint64, bool>>>();
    // Hooks are registered from inside a job. This one shares ownership of the list because it may
    // be called after the test has returned.
    test::imEngine([geschlossen] {
        EngineArbeiter::beimSchliessen([geschlossen](qint64 h) {
            geschlossen->emplace_back(h, EngineArbeiter::dokument(h) != nullptr);
        });
    });

    const QImage bild = engine()
                            .mitDokument(info.handle,
                                         [](FPDF_DOCUMENT d) {
                                             EngineSeite seite(d, 0);
                                             return engine_objekte::seiteRendern(seite.get(), 400, 200, 0xFFFFFFFF,
                                                                                 FPDF_ANNOT);
                                         },
                                         EnginePrioritaet::Hoch)
                            .result();
    ASSERT_EQ(bild.size(), QSize(400, 200));
    // Counts pixels darker than mid-grey: more than 50 show that the page's text was drawn and not
    // just the white background. The page measures 200 x 100, so the 400 x 200 image shows it at
    // twice its size.
    int dunkel = 0;
    for (int y = 0; y < bild.height(); ++y)
        for (int x = 0; x < bild.width(); ++x)
            dunkel += qGray(bild.pixel(x, y)) < 128;
    EXPECT_GT(dunkel, 50);
    EXPECT_EQ(qAlpha(bild.pixel(399, 199)), 255);
    EXPECT_TRUE(test::imEngine([h = info.handle] { return EngineArbeiter::formular(h) != nullptr; }));

    engine().dokumentSchliessen(info.handle).waitForFinished();
    EXPECT_FALSE(engine().istOffen(info.handle));
    test::imEngine([] {});  // hooks ran inside the close
    // Must stop the test when the list is empty, since back() on an empty vector is undefined.
    ASSERT_FALSE(geschlossen->empty());
    EXPECT_EQ(geschlossen->back(), std::make_pair(info.handle, true));

    // Fails before it is queued …
    auto danach = engine().mitDokument(info.handle, [](FPDF_DOCUMENT) { return 1; });
    // Checked without waiting: the future comes back already finished, with the failure in it.
    EXPECT_TRUE(danach.isFinished());
    EXPECT_EQ(test::engineFehlerText([&] { danach.result(); }), EngineArbeiter::geschlossenMeldung());
    // … and on the worker, too.
    EXPECT_EQ(test::engineFehlerText([&] { test::imEngine([h = info.handle] { EngineArbeiter::dokument(h); }); }),
              EngineArbeiter::geschlossenMeldung());
    engine().dokumentSchliessen(info.handle).waitForFinished();  // twice does nothing

    // Handles are never reused.
    const qint64 neu = engine().dokumentOeffnen(pdf).result().handle;
    // The same bytes opened again get a larger handle, so a stale handle cannot reach the new
    // document.
    EXPECT_GT(neu, info.handle);
    engine().dokumentSchliessen(neu).waitForFinished();
}

TEST(EngineArbeiter, KaputtesOderGeschuetztesPdfScheitertMitMeldungUndDerThreadBleibtNutzbar) {
    // A PDF header with no structure behind it gives the same message as no bytes at all.
    EXPECT_EQ(test::engineFehlerText([] { engine().dokumentOeffnen("%PDF-1.7\nkein pdf").result(); }),
              "PDF ließ sich nicht laden");
    EXPECT_EQ(test::engineFehlerText([] { engine().dokumentOeffnen(QByteArray()).result(); }), "PDF ließ sich nicht laden");

    // An encrypted file from qpdf: missing and wrong passwords are told
    // apart from broken files, the right one opens it.
    QTemporaryDir ordner;
    const QString offen = ordner.filePath("offen.pdf"), zu = ordner.filePath("zu.pdf");
    QFile datei(offen);
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    datei.write(test::pdfMitSeiten({"Geheim"}));
    // Closing flushes the buffered bytes, so qpdf reads a complete file.
    datei.close();
    QProcess qpdf;
    // The arguments are the user password, the owner password and the key length in bits. qpdf has
    // to be on the PATH; if it cannot start, waitForFinished() returns false and the test stops
    // there.
    qpdf.start("qpdf", {"--encrypt", "benutzer", "eigner", "256", "--", offen, zu});
    ASSERT_TRUE(qpdf.waitForFinished(test::haengtNachMs));
    ASSERT_EQ(qpdf.exitCode(), 0) << qpdf.readAll().toStdString();
    QFile verschluesselt(zu);
    ASSERT_TRUE(verschluesselt.open(QIODevice::ReadOnly));
    const QByteArray geschuetzt = verschluesselt.readAll();

    // A missing password and a wrong one give the same message, which lets a caller ask again in
    // both cases.
    EXPECT_EQ(test::engineFehlerText([&] { engine().dokumentOeffnen(geschuetzt).result(); }),
              EngineArbeiter::passwortMeldung());
    EXPECT_EQ(test::engineFehlerText([&] { engine().dokumentOeffnen(geschuetzt, "falsch").result(); }),
              EngineArbeiter::passwortMeldung());
    const EngineDokumentInfo info = engine().dokumentOeffnen(geschuetzt, "benutzer").result();
    EXPECT_EQ(info.seitenzahl, 1);
    engine().dokumentSchliessen(info.handle).waitForFinished();
}
