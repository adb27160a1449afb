// Text recognition of ten rendered pages of a real manual: our whole path
// (rendering into the private folder, the host's service over its channel,
// placing the lines) against the tesseract command line tool on the very
// same images, in the same run. The tool runs once as installed and once
// with one OpenMP thread (its spinning threads slow it badly on a busy
// machine); the ratios to both are printed. Target: at most 1.2.
//
// The file: luatex.pdf when installed (VELMOR_BENCH_PDF names another).

#include "data/erkennung/ocr.h"
#include "data/umwandlung/office_paket.h"
#include "dienste/ocr_dienst.h"
#include "gemeinsam/ansicht_hilfe.h"
#include "kanaele.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/kanal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace velmor;

namespace {

// Keeps a copy of each image before the host reads it.
class Aufheben : public KanalErkenner {
public:
    explicit Aufheben(QString ordner) : _ordner(std::move(ordner)) {}
    QFuture<QList<RohZeile>> erkennen(const QString& pfad) override {
        kopien << QDir(_ordner).filePath(QStringLiteral("seite_%1.png").arg(kopien.size()));
        QFile::copy(pfad, kopien.last());
        return KanalErkenner::erkennen(pfad);
    }
    QStringList kopien;

private:
    QString _ordner;
};

double kommandozeile(const QStringList& bilder, bool einFaden, int& zeilen) {
    QElapsedTimer uhr;
    uhr.start();
    zeilen = 0;
    for (const QString& bild : bilder) {
        QProcess p;
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        if (einFaden)
            umgebung.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        p.setProcessEnvironment(umgebung);
        p.start(QStringLiteral("tesseract"), {bild, QStringLiteral("-"), QStringLiteral("-l"), OcrDienst::sprache});
        p.waitForFinished(-1);
        for (const QByteArray& z : p.readAllStandardOutput().split('\n'))
            zeilen += z.trimmed().isEmpty() ? 0 : 1;
    }
    return uhr.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    QString datei = qEnvironmentVariable("VELMOR_BENCH_PDF");
    for (const char* p : {"/usr/share/doc/texlive-doc/luatex/base/luatex.pdf",
                          "/usr/share/texlive/texmf-dist/doc/luatex/base/luatex.pdf"})
        if (datei.isEmpty() && QFile::exists(QString::fromLatin1(p)))
            datei = QString::fromLatin1(p);
    QFile f(datei);
    if (datei.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "luatex.pdf fehlt (VELMOR_BENCH_PDF)\n");
        return 77;
    }
    const EngineDokumentInfo info = EngineArbeiter::instanz().dokumentOeffnen(f.readAll()).result();

    KanalBote bote;
    OcrDienst dienst;
    MethodChannel host(&bote, KanalBote::Seite::host, VelmorKanaele::ocrKanal);
    host.setzeHandler([&](const MethodenAufruf& a, KanalRueckgabe r) { dienst.behandeln(a, r); });
    KanalErkenner::verbinden(&bote);
    QTemporaryDir ordner;
    auto erkenner = std::make_shared<Aufheben>(ordner.path());

    // Ten pages of running text past the front matter.
    const int erste = std::min(10, std::max(0, info.seitenzahl - 10));
    QElapsedTimer uhr;
    uhr.start();
    int unsere = 0;
    for (int i = erste; i < erste + 10 && i < info.seitenzahl; ++i) {
        const QSizeF mass = test::warteAuf(office_paket::seitenGroesse(info.handle, i));
        const SeitenLage lage{mass.width(), mass.height(), 0};
        unsere += int(test::warteAuf(ocr::seiteErkennen(info.handle, i, lage, 0, erkenner)).size());
    }
    const double wir = uhr.nsecsElapsed() / 1e9;
    std::printf("Seiten %lld, Zeilen %d, wir %.2f s\n", qlonglong(erkenner->kopien.size()), unsere, wir);
    std::fflush(stdout);
    int zeilen = 0;
    const double cli1 = kommandozeile(erkenner->kopien, true, zeilen);
    std::printf("tesseract (1 Faden) %.2f s, Zeilen %d: Verhaeltnis wir/tesseract %.2f\n", cli1, zeilen, wir / cli1);
    std::fflush(stdout);
    const double cli = kommandozeile(erkenner->kopien, false, zeilen);
    std::printf("tesseract (wie installiert) %.2f s, Zeilen %d: Verhaeltnis wir/tesseract %.2f\n", cli, zeilen, wir / cli);
    KanalErkenner::verbinden(nullptr);
    EngineArbeiter::instanz().dokumentSchliessen(info.handle).waitForFinished();
    return 0;
}
