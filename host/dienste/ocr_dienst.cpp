#include "dienste/ocr_dienst.h"

#include "data/erkennung/ocr.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QImageIOHandler>
#include <QImageReader>
#include <QThreadPool>
#include <QtConcurrent>

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace velmor {

namespace {

const QString keinBildpfad = QStringLiteral("Kein Bildpfad");
const QString keineDaten = QStringLiteral(
    "Keine Texterkennung für Deutsch installiert. Das Paket tesseract-ocr-deu installieren.");
const QString unlesbar = QStringLiteral("Das Bild für die Texterkennung lässt sich nicht lesen");
const QString zuGross = QStringLiteral("Das Bild ist für die Texterkennung zu groß");
const QString gescheitert = QStringLiteral("Texterkennung fehlgeschlagen");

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
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixLoeschen>;

// One loaded engine per thread and data folder: loading the data takes
// longer than recognising a small page.
tesseract::TessBaseAPI* engine(const QString& datenPfad) {
    thread_local std::unique_ptr<tesseract::TessBaseAPI> api;
    thread_local QString geladen;
    if (api && geladen == datenPfad)
        return api.get();
    api.reset();
    // The engine splits some of its work over OpenMP threads that wait by
    // spinning; on a busy machine they take turns with each other and a
    // small page takes many times as long. Dynamic adjustment lets the
    // runtime hand out only the cores that are idle.
    omp_set_dynamic(1);
    auto neu = std::make_unique<tesseract::TessBaseAPI>();
    // The engine's notes ("Estimating resolution …") are no concern of the
    // user; they go nowhere instead of the program's error output.
    neu->SetVariable("debug_file", "/dev/null");
    const QByteArray pfad = QFile::encodeName(datenPfad);
    if (neu->Init(pfad.constData(), OcrDienst::sprache.toLatin1().constData(), tesseract::OEM_DEFAULT) != 0)
        return nullptr;
    // The whole page with its columns, as the command line tool reads it.
    neu->SetPageSegMode(tesseract::PSM_AUTO);
    api = std::move(neu);
    geladen = datenPfad;
    return api.get();
}

// The image turned as its EXIF orientation says, the way Qt shows it:
// mirrored or flipped first, then a quarter turn clockwise.
PixPtr ausgerichtet(PixPtr pix, QImageIOHandler::Transformations t) {
    if (!pix || t == QImageIOHandler::TransformationNone)
        return pix;
    if (t == QImageIOHandler::TransformationRotate270)
        return PixPtr(pixRotateOrth(pix.get(), 3));
    if (t & QImageIOHandler::TransformationMirror)
        pix = PixPtr(pixFlipLR(nullptr, pix.get()));
    if (pix && (t & QImageIOHandler::TransformationFlip))
        pix = PixPtr(pixFlipTB(nullptr, pix.get()));
    if (pix && (t & QImageIOHandler::TransformationRotate90))
        pix = PixPtr(pixRotateOrth(pix.get(), 1));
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
        const QImageIOHandler::Transformations drehung = leser.transformation();
        PixPtr pix(pixRead(QFile::encodeName(bildPfad).constData()));
        pix = ausgerichtet(std::move(pix), drehung);
        if (!pix) {
            e.meldung = unlesbar;
            return e;
        }
        tesseract::TessBaseAPI* api = engine(datenPfad);
        if (!api) {
            e.meldung = keineDaten;
            return e;
        }
        api->SetImage(pix.get());
        const bool ok = api->Recognize(nullptr) == 0;
        if (ok) {
            std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
            if (it) {
                do {
                    if (it->Empty(tesseract::RIL_TEXTLINE))
                        continue;
                    int l = 0, t = 0, r = 0, b = 0;
                    if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b) || r <= l)
                        continue;
                    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                    QString zeile = text ? QString::fromUtf8(text.get()) : QString();
                    while (zeile.endsWith(u'\n'))
                        zeile.chop(1);
                    e.zeilen.append({zeile, QRectF(l, t, r - l, b - t)});
                } while (it->Next(tesseract::RIL_TEXTLINE));
            }
        }
        // The image belongs to this call; the engine keeps only its data.
        api->Clear();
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
