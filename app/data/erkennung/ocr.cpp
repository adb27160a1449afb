/*
 * Turns a page of an engine document into recognised text lines in the page's own coordinates.
 * seiteErkennen starts a coroutine that renders the page, encodes it as PNG, writes that into the
 * private folder and hands the path to a TextErkenner; the pixel boxes that come back go through
 * zeilenAufSeite. KanalErkenner asks the host through one channel client shared by the whole
 * process, so verbinden has to run before a recognition can succeed. The folder and language
 * functions find out whether the Tesseract data are installed.
 */
#include "data/erkennung/ocr.h"
#include "plattform/kanal_klient.h"

#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/kanal.h"
#include "plattform/zukunft_ablauf.h"

#include <QDir>
#include <QFileInfo>
#include <QBuffer>
#include <QPointer>
#include <QPromise>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtConcurrent>
#include <cmath>

namespace velmor::ocr {

QStringList datenOrdner() {
    QStringList ordner;
    const QString vorgabe = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!vorgabe.isEmpty()) {
        // Tesseract releases differ in whether this variable names the data folder or its parent,
        // so both are tried.
        ordner << vorgabe << QDir(vorgabe).filePath(QStringLiteral("tessdata"));
    }
    // The packaged data lie under a folder named after the engine's major
    // version, which changes with releases.
    const QDir basis(QStringLiteral("/usr/share/tesseract-ocr"));
    // Reverse name order puts a folder "5" before "4.00". If the base folder does not exist, the
    // list is empty and the loop adds nothing.
    for (const QString& version : basis.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        ordner << basis.filePath(version + QStringLiteral("/tessdata"));
    ordner << QStringLiteral("/usr/share/tessdata") << QStringLiteral("/usr/local/share/tessdata");
    return ordner;
}

QStringList fehlendeSprachen(const QStringList& ordner, const QStringList& gesucht) {
    QStringList fehlend;
    for (const QString& sprache : gesucht) {
        const QString datei = sprache + QStringLiteral(".traineddata");
        const bool da = std::any_of(ordner.cbegin(), ordner.cend(), [&](const QString& o) {
            const QFileInfo info(QDir(o).filePath(datei));
            // A file of zero bytes counts as missing, as one left by a broken download would.
            return info.isFile() && info.size() > 0;
        });
        if (!da)
            fehlend << sprache;
    }
    return fehlend;
}

// Looks at the disk on each call and caches nothing, so data installed while the program runs are
// noticed.
std::function<bool()> texterkennungVorhanden = [] { return fehlendeSprachen(datenOrdner()).isEmpty(); };

}  // namespace velmor::ocr

// ---- the recogniser of the host ----------------------------------------------

namespace velmor {

namespace {

// Built on first use and shared, which lets the static verbinden serve each KanalErkenner,
// whenever it was created.
KanalKlient& klient() {
    static KanalKlient k(KanalErkenner::kanalName);
    return k;
}

const QString gescheitert = QStringLiteral("Texterkennung fehlgeschlagen");

}  // namespace

// The default for recognisers with nothing to release: a future that is already finished.
// KanalErkenner inherits it.
QFuture<void> TextErkenner::schliessen() { return QtFuture::makeReadyFuture(); }

void KanalErkenner::verbinden(KanalBote* bote) { klient().verbinden(bote); }

QFuture<QList<RohZeile>> KanalErkenner::erkennen(const QString& pfad) {
    // The missing connection is reported through the future, not thrown, so callers handle it like
    // a failure of the host.
    if (!klient().verbunden())
        return QtFuture::makeExceptionalFuture<QList<RohZeile>>(
            std::make_exception_ptr(ZustandsFehler(QStringLiteral("Texterkennung wird hier nicht angeboten"))));
    // What the continuation throws becomes the failure of the returned future, including a
    // FormatFehler from _antwortLesen. A reply that is neither a success nor an error with a
    // message ends in the general text.
    return klient().rufen(QStringLiteral("erkennen"), pfad).then([](const KanalErgebnis& e) {
        if (e.istErfolg())
            return ocr::_antwortLesen(e.wert());
        if (e.istFehler() && !e.fehlerWert().meldung.isEmpty())
            throw ZustandsFehler(e.fehlerWert().meldung);
        throw ZustandsFehler(gescheitert);
    });
}

namespace ocr {

namespace {

// A box value: a number of either width, or 0 for null and absent.
double zahl(const KanalWert& karte, const char* schluessel) {
    const KanalWert* w = karte.feld(QString::fromLatin1(schluessel));
    if (!w || w->istNull())
        return 0;
    if (const double* d = w->als<double>())
        return *d;
    if (const qint32* i = w->als<qint32>())
        return *i;
    if (const qint64* i = w->als<qint64>())
        return double(*i);
    throw FormatFehler(QStringLiteral("Ungültige Antwort der Texterkennung"));
}

// More lenient than zahl: numbers and booleans become their text, and a type without a text form
// gives "" instead of failing the reply. zeilenAufSeite drops such blank lines later.
QString textVon(const KanalWert* w) {
    if (!w || w->istNull())
        return {};
    if (const QString* s = w->als<QString>())
        return *s;
    if (const double* d = w->als<double>())
        return QString::number(*d);
    if (const qint32* i = w->als<qint32>())
        return QString::number(*i);
    if (const qint64* i = w->als<qint64>())
        return QString::number(*i);
    if (const bool* b = w->als<bool>())
        return *b ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// A point of the shown page image to the unrotated page.
PdfPunkt aufSeite(double px, double py, double k, const SeitenLage& lage) {
    // k is points per pixel, and y is flipped because images count downwards. Example: a 600 x 800
    // page turned once is shown as 800 x 600. Pixel (0, 0) gives x = 0, y = 600, and case 1 maps
    // it to (600 - 600, 0), the origin of the unrotated page.
    const double x = px * k, y = lage.hoehe - py * k;
    // The double modulo brings negative turns into 0 to 3: -1 becomes 3.
    const int r = ((lage.drehung % 4) + 4) % 4;
    // W and H are the unrotated size, so an odd number of turns swaps the shown sides back.
    const double W = r % 2 ? lage.hoehe : lage.breite;
    const double H = r % 2 ? lage.breite : lage.hoehe;
    switch (r) {
    case 1:
        return {W - y, x};
    case 2:
        return {W - x, H - y};
    case 3:
        return {y, H - x};
    default:
        return {x, y};
    }
}

// PNG of the picture without its alpha channel: the page lies on opaque
// white anyway, and the recogniser reads fewer bytes.
QByteArray pngKodieren(const QImage& bild) {
    QByteArray png;
    QBuffer puffer(&png);
    puffer.open(QIODevice::WriteOnly);
    // An empty array is the sign of failure; erkennenAblauf turns it into an error.
    if (!bild.convertToFormat(QImage::Format_RGB888).save(&puffer, "PNG"))
        return {};
    return png;
}

// The parameters are values because the coroutine goes on after its caller has returned; the
// shared pointer keeps the recogniser alive across each co_await.
zukunft::Ablauf<QList<OcrZeile>> erkennenAblauf(qint64 handle, int index, SeitenLage lage, int zusatzDrehung,
                                                 std::shared_ptr<TextErkenner> erkenner) {
    const QString nummer = QString::number(index + 1);
    const double m = std::max(lage.breite, lage.hoehe);
    // Written as a negation so that a NaN in m is refused too.
    if (!(m > 0) || !std::isfinite(m))
        throw ZustandsFehler(QStringLiteral("Seite {0} lässt sich für die Texterkennung nicht darstellen"), {nummer});
    // Example: for 595 x 842 points s is about 2.85, giving 1696 x 2400 pixels. The clamp keeps at
    // least one pixel on the short side of a very narrow page.
    const double s = renderPixel / m;
    const int w = std::clamp(int(std::lround(lage.breite * s)), 1, renderPixel);
    const int h = std::clamp(int(std::lround(lage.hoehe * s)), 1, renderPixel);
    const int drehung = ((zusatzDrehung % 4) + 4) % 4;
    QFuture<QImage> bildF = EngineArbeiter::instanz().mitDokument(handle, [index, w, h, drehung](FPDF_DOCUMENT d) {
        EngineSeite seite(d, index);
        return seite ? engine_objekte::seiteRendern(seite.get(), w, h, 0xFFFFFFFF, FPDF_ANNOT, nullptr, drehung) : QImage();
    });
    const QImage bild = co_await zukunft::warten(bildF);
    // A page the engine does not draw is no page without text: it fails.
    if (bild.isNull())
        throw ZustandsFehler(QStringLiteral("Seite {0} lässt sich für die Texterkennung nicht darstellen"), {nummer});
    // Encoding runs on the thread pool. Capturing the image by value shares its pixels without
    // copying them.
    QFuture<QByteArray> pngF = QtConcurrent::run([bild] { return pngKodieren(bild); });
    const QByteArray png = co_await zukunft::warten(pngF);
    if (png.isEmpty())
        throw ZustandsFehler(QStringLiteral("Seite {0} lässt sich für die Texterkennung nicht darstellen"), {nummer});
    // Removed when this sequence ends, after success and failure alike.
    QTemporaryFile datei(QDir(tempOrdner()).filePath(QStringLiteral("velmor_ocr_XXXXXX.png")));
    // A short write counts as failure, and flush brings out errors of buffered bytes before the
    // path is handed on.
    if (!datei.open() || datei.write(png) != png.size() || !datei.flush())
        throw DateiFehler(QStringLiteral("Das Bild für die Texterkennung lässt sich nicht schreiben"));
    // Closing does not delete a QTemporaryFile; its destructor does. The object therefore has to
    // outlive the co_await on the recogniser, which reads the file by its path.
    datei.close();
    QFuture<QList<RohZeile>> rohF = erkenner->erkennen(datei.fileName());
    const QList<RohZeile> roh = co_await zukunft::warten(rohF);
    co_return zeilenAufSeite(roh, bild.size(), lage);
}

}  // namespace

QList<RohZeile> _antwortLesen(const KanalWert& antwort) {
    QList<RohZeile> zeilen;
    const KanalWert::Liste* liste = antwort.als<KanalWert::Liste>();
    if (!liste)
        return zeilen;
    for (const KanalWert& e : *liste) {
        if (!e.als<KanalWert::Karte>())
            continue;
        const double x = zahl(e, "x"), y = zahl(e, "y"), b = zahl(e, "breite"), h = zahl(e, "hoehe");
        zeilen.append({QRectF(QPointF(x, y), QPointF(x + b, y + h)), textVon(e.feld(QStringLiteral("text")))});
    }
    return zeilen;
}

QList<OcrZeile> zeilenAufSeite(const QList<RohZeile>& roh, QSize bild, const SeitenLage& lage) {
    QList<OcrZeile> zeilen;
    // Guards the division below; a default QSize has height -1.
    if (bild.height() <= 0)
        return zeilen;
    const double k = lage.hoehe / bild.height();
    const int r = ((lage.drehung % 4) + 4) % 4;
    for (const RohZeile& z : roh) {
        const QString text = z.text.trimmed();
        if (text.isEmpty())
            continue;
        // Two opposite corners suffice because quarter turns keep the box parallel to the axes.
        // Which of them ends up lower left depends on the turn, so the box is built from points,
        // not from fixed sides.
        const PdfPunkt a = aufSeite(z.rechteck.left(), z.rechteck.top(), k, lage);
        const PdfPunkt b = aufSeite(z.rechteck.right(), z.rechteck.bottom(), k, lage);
        zeilen.append({text, PdfRechteck::ausPunkten(QList<PdfPunkt>{a, b}), r});
    }
    return zeilen;
}

QFuture<QList<OcrZeile>> seiteErkennen(qint64 handle, int index, SeitenLage lage, int zusatzDrehung,
                                       std::shared_ptr<TextErkenner> erkenner) {
    return erkennenAblauf(handle, index, lage, zusatzDrehung, std::move(erkenner));
}

QString tempOrdner() {
    // QTemporaryDir makes the folder under a random name with the rights of
    // its owner alone; removed with everything in it at the end of the run.
    static QTemporaryDir ordner(QDir(QDir::tempPath()).filePath(QStringLiteral("velmor_XXXXXX")));
    // The folder is created only once, so if that failed, each later call throws as well.
    if (!ordner.isValid())
        throw DateiFehler(QStringLiteral("Kein privater Ordner für temporäre Dateien"));
    return ordner.path();
}

// A new object per job costs little, since the connection lives in klient().
std::function<std::shared_ptr<TextErkenner>()> texterkennungErstellen = [] {
    return std::make_shared<KanalErkenner>();
};

}  // namespace ocr
}  // namespace velmor
