// Opening and paging through large real documents along the user's path,
// beside raw PDFium through the same bindings, in the same run, with the
// ratios printed at the end.
//
// Beside the manuals, review drafts of 30 and 60 text pages with 500
// annotations each (squares with comments, notes with pop-ups, links;
// 15,000 and 30,000 annotations): the first page beside the plain program
// rendering it with its annotations, the memory once every annotation is
// read, and the longest the window's event loop was held up while the
// annotations after the first page were read into the open comment list.
//
// The files are the TeX manuals the documentation packages install. The
// large one (1,036 pages, about 71 MB) is made once by qpdf and kept in the
// user's cache folder: 24 copies of a manual full of drawings and pictures
// interleaved with 10 copies of a German text manual, each copy its own
// input file, so that qpdf shares nothing between the copies.
//
// Every measurement runs in a child process of this program, so that its
// peak memory is its own (the kernel's high-water mark, reset just before
// the work starts) and nothing of an earlier round is cached. Ours and raw
// runs alternate, and each ratio is also taken per pair of runs made in the
// same seconds (the median of those is printed), which holds still on a
// shared machine where the ratio of the two medians does not.
//
//   velmor: the file named as the program's argument is read, opened into
//           its model, shown in a tab, and its first page painted in the
//           tab's viewer (1280 × 860 window); then the program is left to
//           itself for two seconds and its memory taken again. Paging goes
//           page by page at 150 dpi in that viewer, each page waited for
//           until its sharp image is there (the viewer renders the next page
//           ahead meanwhile, as it does for the user), timed from the first
//           page sharp at that zoom.
//   roh:    bench_roh_oeffnen, a plain program on the engine's public API
//           without Qt (bench/roh/oeffnen.cpp): the file mapped, opened, its
//           first page loaded and rendered at the width the viewer used;
//           paging loads, renders at 150 dpi into one reused bitmap and
//           closes each page, timed from the first page rendered. Its
//           memory is taken with the document still open.
#include "data/dokument/pdf_bearbeitung.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "entwurf.h"
#include "grosses_dokument.h"
#include "main.h"
#include "messreihe.h"
#include "plattform/pdf_ansicht.h"
#include "plattform/system.h"
#include "screens/arbeitsbereich.h"
#include "widgets/navigator.h"
#include "widgets/seitenleiste.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <malloc.h>
#include <cstdio>
#include <map>
#include <vector>

using namespace velmor;

namespace {

using bench::grossesDokument;
using bench::Messreihe;
using bench::textHandbuch;
constexpr double dpi = 150;
constexpr int fensterBreite = 1280;
constexpr int fensterHoehe = 860;

// ---- measuring inside a child ---------------------------------------------------

qint64 statusFeld(const char* name) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray schluessel = QByteArray(name) + ':';
    for (const QByteArray& zeile : f.readAll().split('\n'))
        if (zeile.startsWith(schluessel))
            return zeile.mid(schluessel.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The memory a measured piece of work adds: resident set now and at its
// peak, over what was resident when it started (kB).
class Speicher {
public:
    Speicher() {
        _basisHeap = heapKb();
        _basis = statusFeld("VmRSS");
        _basisAnon = statusFeld("RssAnon");
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly))
            f.write("5");  // resets the high-water mark
    }
    qint64 spitzeKb() const { return statusFeld("VmHWM") - _basis; }
    qint64 jetztKb() const { return statusFeld("VmRSS") - _basis; }
    qint64 anonKb() const { return statusFeld("RssAnon") - _basisAnon; }
    qint64 heapJetztKb() const { return heapKb() - _basisHeap; }
    QString bericht() const {
        return QStringLiteral("spitze_kb=%1 jetzt_kb=%2 anon_kb=%3 datei_kb=%4 heap_kb=%5")
            .arg(statusFeld("VmHWM") - _basis)
            .arg(statusFeld("VmRSS") - _basis)
            .arg(statusFeld("RssAnon") - _basisAnon)
            .arg(statusFeld("RssFile"))
            .arg(heapKb() - _basisHeap);
    }

private:
    // What malloc has handed out and not taken back, over all arenas (kB).
    static qint64 heapKb() {
        const struct mallinfo2 m = mallinfo2();
        return qint64((m.uordblks + m.hblkhd) / 1024);
    }
    qint64 _basisHeap = 0;
    qint64 _basis = 0;
    qint64 _basisAnon = 0;
};

// Resident memory by mapping, for reading where the memory of a run lies:
// the PDF file, each library, and anonymous memory (kB).
std::map<QString, qint64> abbilder() {
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly) || qEnvironmentVariableIsEmpty("VELMOR_BENCH_ABBILDER"))
        return {};
    std::map<QString, qint64> rss;
    QString aktuell;
    for (const QByteArray& zeile : f.readAll().split('\n')) {
        const QList<QByteArray> teile = zeile.simplified().split(' ');
        if (teile.size() >= 5 && teile[0].contains('-') && !teile[0].endsWith(':')) {
            aktuell = teile.size() >= 6 ? QFileInfo(QString::fromUtf8(teile[5])).fileName() : QStringLiteral("[anon]");
            if (aktuell.isEmpty())
                aktuell = QStringLiteral("[anon]");
        } else if (zeile.startsWith("Rss:")) {
            rss[aktuell] += teile.value(1).toLongLong();
        }
    }
    return rss;
}

// What each mapping holds now over what it held before the open (kB).
std::map<QString, qint64> abbilderVorher;
QString abbildBericht() {
    QString bericht;
    for (const auto& [name, kb] : abbilder()) {
        const auto vorher = abbilderVorher.find(name);
        const qint64 mehr = kb - (vorher == abbilderVorher.end() ? 0 : vorher->second);
        if (std::abs(mehr) >= 128)
            bericht += QStringLiteral(" rss[%1]=%2").arg(name).arg(mehr);
    }
    return bericht;
}

void melden(const QString& text) {
    std::printf("ERGEBNIS %s%s\n", qPrintable(text), qPrintable(abbildBericht()));
    std::fflush(stdout);
}

// Waits as the program's own event loop does: asleep until an event comes
// (a render's result is one). processEvents with a time limit drops
// WaitForMoreEvents and spins, and a spinning window thread takes a core
// from the engine and its helpers on a loaded machine; the timer only wakes
// the wait now and then to check the deadline.
bool warten(const std::function<bool()>& fertig, int ms = 120000) {
    QDeadlineTimer frist(ms);
    QTimer wecker;
    wecker.start(5);
    while (!fertig()) {
        if (frist.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// With VELMOR_BENCH_UHR set, the CLOCK_MONOTONIC time of a step on stderr,
// for lining up profiler samples (perf record -k CLOCK_MONOTONIC) with it.
void uhrMelden(const char* was) {
    if (!qEnvironmentVariableIsSet("VELMOR_BENCH_UHR"))
        return;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(stderr, "%s %ld.%09ld\n", was, long(t.tv_sec), long(t.tv_nsec));
}

// Ours: the file opened as the program opens the file named on its command
// line, then optionally paged through at 150 dpi.
int velmorKind(const QString& pfad, int von, int anzahl) {
    QStandardPaths::setTestModeEnabled(true);
    QWidget fenster;
    fenster.resize(fensterBreite, fensterHoehe);
    appStarten(&fenster, {});
    fenster.show();
    if (!QTest::qWaitForWindowExposed(&fenster))
        return 2;
    warten([] { return false; }, 200);  // the start page settles

    abbilderVorher = abbilder();
    Speicher speicher;
    QElapsedTimer uhr;
    uhr.start();
    uhrMelden("UHR");
    Navigator* navigator = fenster.findChild<Navigator*>();
    QPointer<QWidget> kontext = navigator ? navigator->currentWidget() : nullptr;
    std::optional<DateiDaten> datei;
    bool gelesen = false;
    auto lesen = System::pdfVonPfad(pfad);
    // Woken by the read's end, as the program is: polling isFinished would
    // wait for the loop's next timer.
    bool gelesenFertig = false;
    QFutureWatcher<std::optional<DateiDaten>> beobachter;
    QObject::connect(&beobachter, &QFutureWatcherBase::finished, [&] { gelesenFertig = true; });
    beobachter.setFuture(lesen);
    warten([&] { return gelesenFertig; });
    datei = lesen.result();
    gelesen = datei.has_value();
    const qint64 dateiMs = uhr.elapsed();
    if (!gelesen || !kontext)
        return 3;
    // The model is loaded when the workspace takes the tab; the window and
    // the editor are built right after, on the same turn of the loop.
    qint64 geladen = -1;
    const QMetaObject::Connection tabKommt =
        QObject::connect(&Arbeitsbereich::instanz(), &Arbeitsbereich::geaendert, [&] {
            if (geladen < 0) {
                geladen = uhr.elapsed();
                uhrMelden("UHR_GELADEN");
            }
        });
    arbeitsbereich::dateiOeffnen(kontext, *datei);

    qint64 tab = -1;
    PdfAnsicht* ansicht = nullptr;
    bool erste = false;
    QMetaObject::Connection verbindung;
    if (!warten([&] {
            if (tab < 0 && !Arbeitsbereich::instanz().dokumente().isEmpty()) {
                tab = uhr.elapsed();
                uhrMelden("UHR_TAB");
            }
            // The viewer comes with the tab; looking for it before would
            // walk the whole window on every turn of the loop, on the very
            // thread the open needs.
            if (!ansicht && tab >= 0) {
                ansicht = fenster.findChild<PdfAnsicht*>();
                if (ansicht)
                    verbindung = QObject::connect(ansicht, &PdfAnsicht::bildEingetroffen,
                                                  [&](int s) { erste = erste || s == 1; });
            }
            return erste;
        }))
        return 4;
    QCoreApplication::processEvents();  // painted
    const qint64 ersteSeite = uhr.elapsed();
    uhrMelden("UHR_ERSTE");
    QObject::disconnect(tabKommt);
    QString bericht = QStringLiteral("geladen_ms=%6 datei_ms=%5 tab_ms=%1 erste_ms=%2 breite=%3 %4")
                          .arg(tab)
                          .arg(ersteSeite)
                          .arg(ansicht->seitenRechteckLokal(1).width(), 0, 'f', 0)
                          .arg(speicher.bericht())
                          .arg(dateiMs)
                          .arg(geladen);
    if (anzahl == 0) {
        // The annotations the open left for later, read while the user
        // looks at the first page with the comment list open: how long
        // until they are in, and the longest turn of the event loop
        // meanwhile (a tick every 5 ms measures the gaps), the list filling
        // in as they come included.
        const std::shared_ptr<PdfBearbeitung> modell = Arbeitsbereich::instanz().dokumente().first()->bearbeitung;
        qint64 stau = 0;
        QElapsedTimer takt;
        takt.start();
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { stau = std::max(stau, takt.restart()); });
        ticker.start(5);
        // The side panel comes once the first view is up.
        warten([&] { return fenster.findChild<Seitenleiste*>() != nullptr; }, 5000);
        if (auto* leiste = fenster.findChild<Seitenleiste*>())
            leiste->waehlen(Seitenleiste::Tab::kommentare);
        QFuture<void> gelesen = modell->anmerkungenLesen();
        bool fertig = false;
        QFutureWatcher<void> leser;
        QObject::connect(&leser, &QFutureWatcherBase::finished, [&] { fertig = true; });
        leser.setFuture(gelesen);
        warten([&] { return fertig; });
        ticker.stop();
        stau = std::max(stau, takt.elapsed());
        bericht += QStringLiteral(" alle_anmerkungen_ms=%1 stau_ms=%2").arg(uhr.elapsed()).arg(stau);
        // What the open leaves once the program has had two seconds to
        // itself, as the user looks at the first page.
        warten([] { return false; }, 2000);
        bericht += QStringLiteral(" ruhe_kb=%1 ruhe_spitze_kb=%2 ruhe_anon_kb=%3 ruhe_heap_kb=%4")
                       .arg(speicher.jetztKb())
                       .arg(speicher.spitzeKb())
                       .arg(speicher.anonKb())
                       .arg(speicher.heapJetztKb());
        // How much of it the allocators only keep for later: freed, not
        // handed back (for reading the figure, not for the ratio).
        malloc_trim(0);
        bericht += QStringLiteral(" getrimmt_kb=%1").arg(speicher.jetztKb());
    }
    if (anzahl > 0) {
        AnsichtSteuerung& s = ansicht->steuerung();
        const double skala = dpi / 72;
        s.setzeZoom(skala, s.ansichtsMitte());
        const auto scharf = [&](int nummer) {
            // The page shown sharp; the viewer may render ahead meanwhile.
            return warten([&] {
                return std::abs(ansicht->bildSkala(nummer) - skala * ansicht->devicePixelRatioF()) < 1e-6;
            });
        };
        // Paging is timed from the first page sharp at the new zoom: the
        // zoom's own settling is no part of turning pages.
        s.zuSeite(von + 1, SeitenAnker::Oben);
        if (!scharf(von + 1))
            return 5;
        uhrMelden("UHR_BLAETTERN");
        QElapsedTimer blaettern;
        blaettern.start();
        for (int nummer = von + 2; nummer <= von + anzahl; ++nummer) {
            s.zuSeite(nummer, SeitenAnker::Oben);
            if (!scharf(nummer))
                return 5;
        }
        uhrMelden("UHR_BLAETTERN_ENDE");
        bericht += QStringLiteral(" blaettern_ms=%1 seiten=%2 nach_blaettern_spitze_kb=%3 nach_blaettern_kb=%4")
                       .arg(blaettern.elapsed())
                       .arg(anzahl)
                       .arg(speicher.spitzeKb())
                       .arg(speicher.jetztKb());
    }
    melden(bericht);
    QObject::disconnect(verbindung);
    // Leave at once: what the tab still holds goes with the process.
    std::fflush(stdout);
    std::_Exit(0);
}

// ---- the parent: children, results, ratios ---------------------------------------

QString programm;

// Runs `programm` with `argumente` and reads the values of its result line.
std::map<QString, QString> starten(const QString& ausfuehren, const QStringList& argumente) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(umgebung);
    p.start(ausfuehren, argumente);
    std::map<QString, QString> werte;
    if (!p.waitForFinished(600000))
        return werte;
    for (const QByteArray& zeile : p.readAllStandardOutput().split('\n')) {
        if (!zeile.startsWith("ERGEBNIS "))
            continue;
        for (const QByteArray& paar : zeile.mid(9).split(' ')) {
            const qsizetype gleich = paar.indexOf('=');
            if (gleich > 0)
                werte[QString::fromLatin1(paar.left(gleich))] = QString::fromLatin1(paar.mid(gleich + 1));
        }
    }
    return werte;
}

// Ours: this program as a child.
std::map<QString, QString> velmorStarten(const QString& datei, int von, int anzahl) {
    return starten(programm, {QStringLiteral("--kind"), datei, QString::number(von), QString::number(anzahl)});
}

// Raw: the plain program beside this one; `breite` 0 pages at 150 dpi.
std::map<QString, QString> rohStarten(const QString& datei, int von, int anzahl, int breite) {
    return starten(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_roh_oeffnen"),
                   {datei, QString::number(von), QString::number(anzahl), QString::number(breite)});
}

std::map<QString, Messreihe> reihen;

double zahl(const std::map<QString, QString>& w, const char* schluessel) {
    auto it = w.find(QString::fromLatin1(schluessel));
    return it == w.end() ? NAN : it->second.toDouble();
}

const QString leitfaden = QStringLiteral("/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf");

// The first page, ours and the plain program's in alternation (raw at the
// width our viewer used), and the memory each added: ours at the first page
// and two seconds later, the plain program's with its page rendered. The
// load of a shared machine changes from one second to the next, so each of
// our runs is also set against the raw run right after it: the median of
// those ratios is printed beside the medians.
void ersteSeite(benchmark::State& state, const QString& schluessel, const QString& datei) {
    if (datei.isEmpty() || !QFileInfo::exists(datei)) {
        state.SkipWithError("Datei fehlt (qpdf oder Handbücher)");
        return;
    }
    const auto r_ = [&](const char* k) -> Messreihe& { return reihen[schluessel + QLatin1String(k)]; };
    for (auto _ : state) {
        const auto v = velmorStarten(datei, 0, 0);
        const int breite = v.empty() ? 0 : int(zahl(v, "breite"));
        const auto r = breite > 0 ? rohStarten(datei, 0, 1, breite) : std::map<QString, QString>{};
        if (v.empty() || r.empty()) {
            state.SkipWithError("Kind scheiterte");
            return;
        }
        state.SetIterationTime(zahl(v, "erste_ms") / 1000);
        r_("_erste_velmor").werte.push_back(zahl(v, "erste_ms"));
        r_("_tab_velmor").werte.push_back(zahl(v, "tab_ms"));
        r_("_geladen_velmor").werte.push_back(zahl(v, "geladen_ms"));
        r_("_erste_roh").werte.push_back(zahl(r, "ende_ms"));
        r_("_offen_roh").werte.push_back(zahl(r, "offen_ms"));
        r_("_erste_paar").werte.push_back(zahl(v, "erste_ms") / zahl(r, "ende_ms"));
        r_("_speicher_velmor").werte.push_back(zahl(v, "jetzt_kb") / 1024);
        r_("_ruhe_velmor").werte.push_back(zahl(v, "ruhe_kb") / 1024);
        r_("_spitze_velmor").werte.push_back(zahl(v, "ruhe_spitze_kb") / 1024);
        r_("_speicher_roh").werte.push_back(zahl(r, "jetzt_kb") / 1024);
        r_("_spitze_roh").werte.push_back(zahl(r, "spitze_kb") / 1024);
        r_("_ruhe_paar").werte.push_back(zahl(v, "ruhe_kb") / zahl(r, "jetzt_kb"));
        // Private memory alone: the code of the program's own libraries,
        // paged in from disk as it runs, stays out.
        r_("_anon_velmor").werte.push_back(zahl(v, "ruhe_anon_kb") / 1024);
        r_("_anon_roh").werte.push_back(zahl(r, "anon_kb") / 1024);
        r_("_anon_paar").werte.push_back(zahl(v, "ruhe_anon_kb") / zahl(r, "anon_kb"));
        r_("_getrimmt_velmor").werte.push_back(zahl(v, "getrimmt_kb") / 1024);
        r_("_alle_velmor").werte.push_back(zahl(v, "alle_anmerkungen_ms"));
        r_("_stau_velmor").werte.push_back(zahl(v, "stau_ms"));
        state.counters["ruhe_MB"] = zahl(v, "ruhe_kb") / 1024;
        state.counters["tab_ms"] = zahl(v, "tab_ms");
        state.counters["roh_ms"] = zahl(r, "ende_ms");
    }
}

void ErsteSeiteGross(benchmark::State& state) { ersteSeite(state, QStringLiteral("gross"), grossesDokument()); }

void ErsteSeiteAnmerkungen15000(benchmark::State& state) {
    ersteSeite(state, QStringLiteral("anm15000"), bench::entwurf(30));
}
void ErsteSeiteAnmerkungen30000(benchmark::State& state) {
    ersteSeite(state, QStringLiteral("anm30000"), bench::entwurf(60));
}
void ErsteSeiteLeitfaden(benchmark::State& state) { ersteSeite(state, QStringLiteral("leitfaden"), leitfaden); }

// Paging at 150 dpi: `datei`, pages von+1 … von+anzahl.
void blaettern(benchmark::State& state, const QString& schluessel, const QString& datei, int von, int anzahl) {
    if (datei.isEmpty() || !QFileInfo::exists(datei)) {
        state.SkipWithError("Datei fehlt");
        return;
    }
    for (auto _ : state) {
        const auto v = velmorStarten(datei, von, anzahl);
        const auto r = rohStarten(datei, von, anzahl, 0);
        if (v.empty() || r.empty()) {
            state.SkipWithError("Kind scheiterte");
            return;
        }
        // Both timed from the first page on: anzahl - 1 pages turned.
        const double velmor = zahl(v, "blaettern_ms") / (anzahl - 1);
        const double roh = (zahl(r, "ende_ms") - zahl(r, "offen_ms")) / (anzahl - 1);
        state.SetIterationTime(velmor / 1000);
        reihen[schluessel + "_velmor"].werte.push_back(velmor);
        reihen[schluessel + "_roh"].werte.push_back(roh);
        reihen[schluessel + "_paar"].werte.push_back(velmor / roh);
        reihen[schluessel + "_spitze_velmor"].werte.push_back(zahl(v, "nach_blaettern_spitze_kb") / 1024);
        reihen[schluessel + "_jetzt_velmor"].werte.push_back(zahl(v, "nach_blaettern_kb") / 1024);
        reihen[schluessel + "_spitze_roh"].werte.push_back(zahl(r, "spitze_kb") / 1024);
        reihen[schluessel + "_jetzt_roh"].werte.push_back(zahl(r, "jetzt_kb") / 1024);
        reihen[schluessel + "_spitze_paar"].werte.push_back(zahl(v, "nach_blaettern_spitze_kb") / zahl(r, "spitze_kb"));
        state.counters["ms_je_Seite"] = velmor;
        state.counters["roh_ms_je_Seite"] = roh;
    }
}

void BlaetternTextHandbuch150dpi(benchmark::State& state) { blaettern(state, "text", textHandbuch, 0, 58); }
void BlaetternGross150dpi(benchmark::State& state) { blaettern(state, "gross_blaettern", grossesDokument(), 0, 300); }

void zusammenfassen() {
    const auto m = [](const QString& k) { return reihen[k].median(); };
    std::printf("\nMediane (ms, MB) und Verhältnis zum schlichten Programm auf der Engine (der Mediane; je Paar: "
                "Median der Verhältnisse jedes Laufs zum rohen Lauf gleich danach):\n");
    const auto erste = [&](const char* titel, const QString& k, double ziel, double zielSpeicher) {
        if (reihen[k + "_erste_velmor"].werte.empty())
            return;
        std::printf("  erste Seite %s: %.0f ms (Modell geladen nach %.0f ms, Fenster und Editor gebaut nach %.0f ms)  "
                    "roh %.0f ms (geöffnet nach %.0f ms)  Verhältnis %.2f, je Paar %.2f (Ziel ≤ %.1f)\n",
                    titel, m(k + "_erste_velmor"), m(k + "_geladen_velmor"), m(k + "_tab_velmor"), m(k + "_erste_roh"),
                    m(k + "_offen_roh"),
                    m(k + "_erste_velmor") / m(k + "_erste_roh"), m(k + "_erste_paar"), ziel);
        std::printf("  Speicher des Öffnens %s: bei Seite 1 %.1f MB, in Ruhe %.1f MB (Spitze %.1f MB)  roh %.1f MB "
                    "(Spitze %.1f MB)  Verhältnis in Ruhe %.2f, je Paar %.2f (Ziel ≤ %.1f)\n",
                    titel, m(k + "_speicher_velmor"), m(k + "_ruhe_velmor"), m(k + "_spitze_velmor"),
                    m(k + "_speicher_roh"), m(k + "_spitze_roh"), m(k + "_ruhe_velmor") / m(k + "_speicher_roh"),
                    m(k + "_ruhe_paar"), zielSpeicher);
        std::printf("    davon privat (ohne Code der Bibliotheken): in Ruhe %.1f MB  roh %.1f MB  Verhältnis %.2f, "
                    "je Paar %.2f\n",
                    m(k + "_anon_velmor"), m(k + "_anon_roh"), m(k + "_anon_velmor") / m(k + "_anon_roh"),
                    m(k + "_anon_paar"));
        std::printf("    davon freigegeben, aber vom Allokator gehalten: %.1f MB\n",
                    m(k + "_ruhe_velmor") - m(k + "_getrimmt_velmor"));
    };
    erste("der 1.036 Seiten", QStringLiteral("gross"), 1.5, 2);
    erste("des Leitfadens (46 Seiten)", QStringLiteral("leitfaden"), 2.5, 2);
    for (const auto& [titel, k] : {std::pair("des Entwurfs mit 15.000 Anmerkungen (30 Seiten)", "anm15000"),
                                   std::pair("des Entwurfs mit 30.000 Anmerkungen (60 Seiten)", "anm30000")}) {
        erste(titel, QString::fromLatin1(k), 1.5, 2);
        if (!reihen[QString::fromLatin1(k) + "_alle_velmor"].werte.empty())
            std::printf("    alle Anmerkungen gelesen nach %.0f ms, längster Halt der Ereignisschleife dabei %.0f ms "
                        "(Ziel ≤ 100)\n",
                        m(QString::fromLatin1(k) + "_alle_velmor"), m(QString::fromLatin1(k) + "_stau_velmor"));
    }
    if (!reihen["text_velmor"].werte.empty())
        std::printf("  Blättern Texthandbuch 150 dpi: %.1f ms/Seite  roh %.1f ms/Seite  Verhältnis %.2f, je Paar %.2f\n",
                    m("text_velmor"), m("text_roh"), m("text_velmor") / m("text_roh"), m("text_paar"));
    if (!reihen["gross_blaettern_velmor"].werte.empty())
        std::printf("  Blättern 300 Seiten 150 dpi:   %.1f ms/Seite  roh %.1f ms/Seite  Verhältnis %.2f; Speicher "
                    "danach %.0f MB (Spitze %.0f MB), roh %.0f MB (Spitze %.0f MB): Verhältnis %.2f, der Spitzen "
                    "%.2f (Ziel ≤ 1.5)\n",
                    m("gross_blaettern_velmor"), m("gross_blaettern_roh"),
                    m("gross_blaettern_velmor") / m("gross_blaettern_roh"), m("gross_blaettern_jetzt_velmor"),
                    m("gross_blaettern_spitze_velmor"), m("gross_blaettern_jetzt_roh"),
                    m("gross_blaettern_spitze_roh"),
                    m("gross_blaettern_jetzt_velmor") / m("gross_blaettern_jetzt_roh"),
                    m("gross_blaettern_spitze_velmor") / m("gross_blaettern_spitze_roh"));
}

}  // namespace

BENCHMARK(ErsteSeiteGross)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(ErsteSeiteLeitfaden)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(ErsteSeiteAnmerkungen15000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(ErsteSeiteAnmerkungen30000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BlaetternTextHandbuch150dpi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BlaetternGross150dpi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    if (argc >= 2 && QByteArray(argv[1]) == "--kind") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication anwendung(argc, argv);
        const QStringList a = QCoreApplication::arguments();
        if (a.size() < 5)
            return 1;
        return velmorKind(a[2], a[3].toInt(), a[4].toInt());
    }
    QCoreApplication anwendung(argc, argv);
    programm = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    zusammenfassen();
    return 0;
}
