#include "dienste/ocr_dienst.h"

#include "data/erkennung/ocr.h"
#include "plattform/pdfium_bindungen.h"
#include "plattform/spaete_bibliothek.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QImageIOHandler>
#include <QImageReader>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QThreadPool>
#include <QtConcurrent>

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/capi.h>

#include <memory>

namespace velmor {

namespace {

const QString keinBildpfad = QStringLiteral("Kein Bildpfad");
const QString keineDaten = QStringLiteral(
    "Keine Texterkennung für Deutsch installiert. Das Paket tesseract-ocr-deu installieren.");
const QString unlesbar = QStringLiteral("Das Bild für die Texterkennung lässt sich nicht lesen");
const QString zuGross = QStringLiteral("Das Bild ist für die Texterkennung zu groß");
const QString gescheitert = QStringLiteral("Texterkennung fehlgeschlagen");
const QString keinTesseract = QStringLiteral("Die Texterkennung ist nicht installiert: Tesseract fehlt.");
const QString beschaedigt = QStringLiteral(
    "Die Sprachdaten der Texterkennung sind beschädigt. Das Paket tesseract-ocr-deu neu installieren.");

// Tesseract and its image library are opened on the first recognition
// (plattform/spaete_bibliothek.h), through their C interfaces.
#define TESSERACT_FUNKTIONEN(X)                                                                          \
    X(TessBaseAPICreate)                                                                                 \
    X(TessBaseAPIDelete) X(TessBaseAPISetVariable) X(TessBaseAPIInit3) X(TessBaseAPISetPageSegMode)      \
        X(TessBaseAPISetImage2) X(TessBaseAPIRecognize) X(TessBaseAPIGetIterator) X(TessBaseAPIClear)    \
            X(TessResultIteratorDelete) X(TessResultIteratorNext) X(TessResultIteratorGetUTF8Text)       \
                X(TessResultIteratorGetPageIteratorConst) X(TessPageIteratorBoundingBox) X(TessDeleteText)
#define LEPTONICA_FUNKTIONEN(X) X(pixRead) X(pixDestroy) X(pixRotateOrth) X(pixFlipLR) X(pixFlipTB)

struct Tesseract {
    TESSERACT_FUNKTIONEN(VELMOR_SPAET_ZEIGER)
};
struct Leptonica {
    LEPTONICA_FUNKTIONEN(VELMOR_SPAET_ZEIGER)
};

const Tesseract* tess(QString* fehler = nullptr) {
    return spaet::laden<Tesseract>(
        VELMOR_SO_TESSERACT, [](spaet::Binder& b, Tesseract& t) { TESSERACT_FUNKTIONEN(VELMOR_SPAET_BINDEN) }, fehler);
}

const Leptonica* lept(QString* fehler = nullptr) {
    return spaet::laden<Leptonica>(
        VELMOR_SO_LEPTONICA, [](spaet::Binder& b, Leptonica& t) { LEPTONICA_FUNKTIONEN(VELMOR_SPAET_BINDEN) }, fehler);
}

// The shared pool: its threads never expire, so each keeps the engine it
// loaded once. Never destroyed: a recognition still running when the
// window closes must not hold the program's end.
QThreadPool& pool() {
    static QThreadPool* p = [] {
        auto* q = new QThreadPool;
        q->setMaxThreadCount(OcrDienst::maxGleichzeitig);
        q->setExpiryTimeout(-1);
        return q;
    }();
    return *p;
}

struct PixLoeschen {
    void operator()(Pix* p) const { lept()->pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixLoeschen>;

// One loaded engine per thread and data folder: loading the data takes
// longer than recognising a small page.
struct EngineLoeschen {
    void operator()(TessBaseAPI* api) const { tess()->TessBaseAPIDelete(api); }
};

TessBaseAPI* engine(const Tesseract& t, const QString& datenPfad) {
    thread_local std::unique_ptr<TessBaseAPI, EngineLoeschen> api;
    thread_local QString geladen;
    if (api && geladen == datenPfad)
        return api.get();
    api.reset();
    // The engine splits some of its work over OpenMP threads that wait by
    // spinning; on a busy machine they take turns with each other and a
    // small page takes many times as long. Dynamic adjustment lets the
    // runtime hand out only the cores that are idle.
    omp_set_dynamic(1);
    std::unique_ptr<TessBaseAPI, EngineLoeschen> neu(t.TessBaseAPICreate());
    if (!neu)
        return nullptr;
    // The engine's notes ("Estimating resolution …") are no concern of the
    // user; they go nowhere instead of the program's error output.
    t.TessBaseAPISetVariable(neu.get(), "debug_file", "/dev/null");
    const QByteArray pfad = QFile::encodeName(datenPfad);
    if (t.TessBaseAPIInit3(neu.get(), pfad.constData(), OcrDienst::sprache.toLatin1().constData()) != 0)
        return nullptr;
    // The whole page with its columns, as the command line tool reads it.
    t.TessBaseAPISetPageSegMode(neu.get(), tesseract::PSM_AUTO);
    api = std::move(neu);
    geladen = datenPfad;
    return api.get();
}

// Whether the data in `datenPfad` load and read an image without taking
// their process down: the engine checks nothing, and a damaged file aborts
// or crashes the process that loads it. Tried once per folder and process,
// in a process of its own; the answer is kept.
bool datenHeil(const QString& datenPfad) {
    static QMutex sperre;
    static QHash<QString, bool> geprueft;
    const QMutexLocker halten(&sperre);
    const auto bekannt = geprueft.constFind(datenPfad);
    if (bekannt != geprueft.cend())
        return *bekannt;
    QProcess pruefung;
    pruefung.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pruefung.setStandardOutputFile(QProcess::nullDevice());
    pruefung.start(QDir(pdfium::bibliotheksOrdner()).filePath(QStringLiteral("velmor_texterkennung_pruefen")),
                   {datenPfad, OcrDienst::sprache});
    if (!pruefung.waitForStarted(-1)) {
        // Without the helper the data go untried rather than recognition
        // failing everywhere.
        qWarning("Texterkennung: Datenprüfung nicht gestartet: %s", qPrintable(pruefung.errorString()));
        return true;
    }
    pruefung.waitForFinished(-1);
    const bool heil = pruefung.exitStatus() == QProcess::NormalExit && pruefung.exitCode() == 0;
    geprueft.insert(datenPfad, heil);
    return heil;
}

// The image turned as its EXIF orientation says, the way Qt shows it:
// mirrored or flipped first, then a quarter turn clockwise.
PixPtr ausgerichtet(const Leptonica& l, PixPtr pix, QImageIOHandler::Transformations t) {
    if (!pix || t == QImageIOHandler::TransformationNone)
        return pix;
    if (t == QImageIOHandler::TransformationRotate270)
        return PixPtr(l.pixRotateOrth(pix.get(), 3));
    if (t & QImageIOHandler::TransformationMirror)
        pix = PixPtr(l.pixFlipLR(nullptr, pix.get()));
    if (pix && (t & QImageIOHandler::TransformationFlip))
        pix = PixPtr(l.pixFlipTB(nullptr, pix.get()));
    if (pix && (t & QImageIOHandler::TransformationRotate90))
        pix = PixPtr(l.pixRotateOrth(pix.get(), 1));
    return pix;
}

KanalWert alsListe(const QList<OcrBildZeile>& zeilen) {
    KanalWert::Liste liste;
    liste.reserve(zeilen.size());
    for (const OcrBildZeile& z : zeilen)
        liste.push_back(KanalWert::Karte{{"text", z.text},
                                         {"x", z.box.x()},
                                         {"y", z.box.y()},
                                         {"breite", z.box.width()},
                                         {"hoehe", z.box.height()}});
    return liste;
}

}  // namespace

OcrDienst::OcrDienst(QStringList datenOrdner, QObject* parent) : QObject(parent) {
    const QStringList fehlend = ocr::fehlendeSprachen(datenOrdner, {sprache});
    if (fehlend.isEmpty())
        for (const QString& o : datenOrdner)
            if (QFileInfo(QDir(o).filePath(sprache + QStringLiteral(".traineddata"))).size() > 0) {
                _datenPfad = o;
                break;
            }
}

OcrDienst::OcrDienst(QObject* parent) : OcrDienst(ocr::datenOrdner(), parent) {}

void OcrDienst::behandeln(const MethodenAufruf& aufruf, const KanalRueckgabe& rueckgabe) {
    if (aufruf.methode == u"vorhanden") {
        rueckgabe.erfolg(!_datenPfad.isEmpty());
        return;
    }
    if (aufruf.methode != u"erkennen") {
        rueckgabe.nichtImplementiert();
        return;
    }
    const QString* pfad = aufruf.argument.als<QString>();
    if (!pfad) {
        rueckgabe.fehler(QStringLiteral("ocr"), keinBildpfad);
        return;
    }
    const QString daten = _datenPfad;
    // The answer is given on this object's thread; when the service goes
    // first, the continuation is dropped and the channel answers the caller
    // that nobody replied.
    QtConcurrent::run(&pool(), [daten, bild = *pfad] { return erkennen(daten, bild); })
        .then(this, [rueckgabe](const OcrErgebnis& e) {
            if (e.erfolg)
                rueckgabe.erfolg(alsListe(e.zeilen));
            else
                rueckgabe.fehler(QStringLiteral("ocr"), e.meldung);
        });
}

OcrErgebnis OcrDienst::erkennen(const QString& datenPfad, const QString& bildPfad) {
    OcrErgebnis e;
    e.meldung = gescheitert;
    try {
        if (datenPfad.isEmpty()) {
            e.meldung = keineDaten;
            return e;
        }
        // The header tells size and orientation without decoding the image.
        QImageReader leser(bildPfad);
        const QSize groesse = leser.size();
        if (!leser.canRead() || !groesse.isValid()) {
            e.meldung = unlesbar;
            return e;
        }
        if (qint64(groesse.width()) * groesse.height() > maxPixel) {
            e.meldung = zuGross;
            return e;
        }
        QString grund;
        const Leptonica* l = lept(&grund);
        const Tesseract* t = l ? tess(&grund) : nullptr;
        if (!t || !l) {
            qWarning("Texterkennung: %s", qPrintable(grund));
            e.meldung = keinTesseract;
            return e;
        }
        const QImageIOHandler::Transformations drehung = leser.transformation();
        PixPtr pix(l->pixRead(QFile::encodeName(bildPfad).constData()));
        pix = ausgerichtet(*l, std::move(pix), drehung);
        if (!pix) {
            e.meldung = unlesbar;
            return e;
        }
        if (!datenHeil(datenPfad)) {
            e.meldung = beschaedigt;
            return e;
        }
        TessBaseAPI* api = engine(*t, datenPfad);
        if (!api) {
            e.meldung = keineDaten;
            return e;
        }
        t->TessBaseAPISetImage2(api, pix.get());
        const bool ok = t->TessBaseAPIRecognize(api, nullptr) == 0;
        if (ok) {
            const auto loeschen = [t](TessResultIterator* i) { t->TessResultIteratorDelete(i); };
            std::unique_ptr<TessResultIterator, decltype(loeschen)> it(t->TessBaseAPIGetIterator(api), loeschen);
            if (it) {
                do {
                    // No text (an image block) comes as no text at all.
                    const auto textLoeschen = [t](char* p) { t->TessDeleteText(p); };
                    std::unique_ptr<char, decltype(textLoeschen)> text(
                        t->TessResultIteratorGetUTF8Text(it.get(), tesseract::RIL_TEXTLINE), textLoeschen);
                    if (!text)
                        continue;
                    int links = 0, oben = 0, rechts = 0, unten = 0;
                    if (!t->TessPageIteratorBoundingBox(t->TessResultIteratorGetPageIteratorConst(it.get()),
                                                        tesseract::RIL_TEXTLINE, &links, &oben, &rechts, &unten) ||
                        rechts <= links)
                        continue;
                    QString zeile = QString::fromUtf8(text.get());
                    while (zeile.endsWith(u'\n'))
                        zeile.chop(1);
                    e.zeilen.append({zeile, QRectF(links, oben, rechts - links, unten - oben)});
                } while (t->TessResultIteratorNext(it.get(), tesseract::RIL_TEXTLINE));
            }
        }
        // The image belongs to this call; the engine keeps only its data.
        t->TessBaseAPIClear(api);
        if (!ok)
            return e;
        e.erfolg = true;
        e.meldung.clear();
    } catch (...) {
        e.erfolg = false;
        e.meldung = gescheitert;
    }
    return e;
}

}  // namespace velmor
