/*
 * Makes PDFs from plain or Markdown text and from images, and opens scanned images as an editable
 * document with recognised text. Text is split into blocks for the udf typesetter. Images are
 * checked and prepared on the calling thread, written into a PDF on the engine's worker and given
 * their document information on the pool. scanOeffnen builds on that path: its coroutine waits for
 * the PDF, opens it and then runs recognition page by page. The image order has to be kept
 * throughout, because page i is matched with image i.
 */
#include "data/umwandlung/scan_pdf.h"

#include "data/dokument/anmerkungen/anmerkungs_bearbeitung.h"
#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/seiten/seiten_bearbeitung.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/seitentext/seitentexte_pdfium.h"
#include "data/umwandlung/udf.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/zukunft_ablauf.h"
#include "plattform/zukunft_vorab.h"

#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cmath>

namespace velmor::scan_pdf {

namespace {

// ---- text -----------------------------------------------------------------------

// The family a font registered under, once per process; none when Qt
// refuses the font.
std::optional<QString> familie(const std::optional<QByteArray>& daten) {
    if (!daten)
        return std::nullopt;
    // A refusal is stored too, as an empty value, so that Qt is not asked again about the same
    // font.
    static QHash<QByteArray, std::optional<QString>> bekannt;
    // Hash and length stand in for the font data, so the map does not have to hold whole fonts as
    // keys.
    const QByteArray schluessel = QByteArray::number(qHash(*daten)) + ':' + QByteArray::number(daten->size());
    if (const auto it = bekannt.constFind(schluessel); it != bekannt.constEnd())
        return *it;
    // Registration lasts for the whole process, and each further call would register the font
    // again under a new id. A refused font gives -1.
    const int id = QFontDatabase::addApplicationFontFromData(*daten);
    const QStringList f = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    const std::optional<QString> ergebnis = f.isEmpty() ? std::nullopt : std::optional(f.first());
    bekannt.insert(schluessel, ergebnis);
    return ergebnis;
}

std::optional<QByteArray> dateiBytes(const QString& pfad) {
    QFile f(pfad);
    // A file of exactly 64 MiB is still read. A missing, unreadable or larger one gives no value,
    // which familie passes on and textSchriften answers with the regular font.
    if (!f.open(QIODevice::ReadOnly) || f.size() > (64 << 20))
        return std::nullopt;
    return f.readAll();
}

// Regular: the embeddable system font; bold: DejaVu Sans Bold, else the
// regular one again. Without a regular font Qt's default serves for both.
udf::UdfSchriften textSchriften() {
    udf::UdfSchriften s;
    const std::optional<QString> normal = familie(anmerkungen_schreiben::einbettbareSchrift());
    if (!normal)
        return s;
    std::optional<QString> fett =
        familie(dateiBytes(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")));
    // Index 0 is regular and index 1 bold. The bold slot is filled even without a bold font, so it
    // does not fall back to a different family.
    s.sans[0] = normal;
    s.sans[1] = fett ? fett : normal;
    return s;
}

udf::UdfLauf lauf(const QString& text, double groesse, bool fett) {
    udf::UdfLauf l;
    l.text = text;
    l.groesse = groesse;
    l.familie = QStringLiteral("Sans");
    l.fett = fett;
    return l;
}

// The line with its "**…**" runs in bold; an unpaired mark stays visible.
std::shared_ptr<udf::UdfAbsatz> mitFettem(const QString& zeile, bool markdown) {
    auto p = std::make_shared<udf::UdfAbsatz>();
    if (!markdown) {
        p->laeufe << lauf(zeile, 11, false);
        return p;
    }
    // The lazy match ends at the nearest closing pair, so "a **b** c **d**" has two bold parts
    // instead of one long one. At least one character is needed between the marks.
    static const QRegularExpression fettMuster(QStringLiteral(R"(\*\*(.+?)\*\*)"));
    qsizetype pos = 0;
    for (auto it = fettMuster.globalMatch(zeile); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Adds the plain text before the match, and nothing when the match starts right at pos. "a
        // **b** c" gives the runs "a ", bold "b" and " c".
        if (m.capturedStart() > pos)
            p->laeufe << lauf(zeile.mid(pos, m.capturedStart() - pos), 11, false);
        p->laeufe << lauf(m.captured(1), 11, true);
        pos = m.capturedEnd();
    }
    // The rest after the last match, or the whole line when nothing matched.
    if (pos < zeile.size())
        p->laeufe << lauf(zeile.mid(pos), 11, false);
    return p;
}

udf::UdfDokument textSatz(const QString& text, bool markdown) {
    udf::UdfDokument dok;
    // 56.7 points are 20 mm on each side. textBreite below subtracts the same number twice, so
    // both must change together.
    dok.raender = {56.7, 56.7, 56.7, 56.7};
    QString normal = text;
    // The pair has to be replaced first; otherwise each "\r\n" would become two line breaks and
    // add an empty line.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    static const QRegularExpression ueberschrift(QStringLiteral(R"(^(#{1,6})\s+(.*)$)"));
    // White space must follow the mark, so a line that starts with "**bold**" is not taken for a
    // bullet. Leading spaces are skipped, which puts nested items on one level.
    static const QRegularExpression punkt(QStringLiteral(R"(^\s*[-*]\s+(.*)$)"));
    const double textBreite = dok.seitenBreite() - 2 * 56.7;
    // Each source line becomes a block of its own; consecutive lines are not joined into a
    // paragraph.
    for (const QString& zeile : normal.split(u'\n')) {
        if (zeile.trimmed().isEmpty()) {
            // 8 points of space: the typesetter gives an empty line 1.15
            // times its largest run.
            auto leer = std::make_shared<udf::UdfAbsatz>();
            leer->laeufe << lauf(QStringLiteral(" "), 8 / 1.15, false);
            dok.bloecke << leer;
            continue;
        }
        if (markdown) {
            if (const auto m = ueberschrift.match(zeile); m.hasMatch()) {
                auto p = std::make_shared<udf::UdfAbsatz>();
                const int ebene = int(m.captured(1).size());
                // Levels 3 to 6 share 13 points. The heading is one bold run that does not pass
                // through mitFettem, so "**" inside it stays visible.
                p->laeufe << lauf(m.captured(2), ebene == 1 ? 18 : ebene == 2 ? 15 : 13, true);
                p->abstandOben = 8;
                p->abstandUnten = 4;
                dok.bloecke << p;
                continue;
            }
            if (const auto m = punkt.match(zeile); m.hasMatch()) {
                // A row: the bullet in a column of 14 points, the text
                // wrapping in the rest.
                auto zeichen = std::make_shared<udf::UdfAbsatz>();
                zeichen->laeufe << lauf(QStringLiteral("•"), 11, false);
                auto tabelle = std::make_shared<udf::UdfTabelle>();
                // One row with two cells, whose widths below add up to the text width.
                tabelle->zeilen = {{udf::UdfBloecke{zeichen}, udf::UdfBloecke{mitFettem(m.captured(1), true)}}};
                tabelle->spaltenBreiten = QList<double>{14, textBreite - 14};
                dok.bloecke << tabelle;
                continue;
            }
        }
        dok.bloecke << mitFettem(zeile, markdown);
    }
    return dok;
}

// ---- images ---------------------------------------------------------------------

// What a page needs of an image: its size as shown, and for a JPEG the
// turn its EXIF orientation asks for (the bytes then go in unchanged).
struct BildMass {
    QSize pixel;  // as shown, after the orientation
    bool jpeg = false;
    int viertel = 0;  // clockwise quarter turns of a JPEG as shown
    // matrix() can only turn an image, so a mirrored JPEG cannot go in unchanged and is decoded
    // instead.
    bool gespiegelt = false;
};

BildMass bildMass(const QByteArray& bytes, int nummer) {
    QBuffer puffer;
    puffer.setData(bytes);
    puffer.open(QIODevice::ReadOnly);
    QImageReader leser(&puffer);
    BildMass m;
    // The reader has no file name here, so the format comes from the content of the bytes.
    m.jpeg = leser.format() == "jpeg";
    // The size is asked for without decoding the image, so that seiteVorbereiten can refuse a huge
    // one first.
    const QSize roh = leser.size();
    if (!leser.canRead() || !roh.isValid() || roh.isEmpty())
        throw FormatFehler(QStringLiteral("Bild {0} lässt sich nicht lesen"), {QString::number(nummer)});
    using T = QImageIOHandler::Transformation;
    const QImageIOHandler::Transformations t = leser.transformation();
    // Compared with == because the values are combined bits: a turn by 180 degrees is mirror plus
    // flip, and a test with & would count it as mirrored.
    m.gespiegelt = t == T::TransformationMirror || t == T::TransformationFlip ||
                   t == T::TransformationMirrorAndRotate90 || t == T::TransformationFlipAndRotate90;
    m.viertel = t == T::TransformationRotate90 ? 1 : t == T::TransformationRotate180 ? 2 : t == T::TransformationRotate270 ? 3 : 0;
    // The bit for 90 degrees is also set in the turn by 270 and in both mirrored turns, the cases
    // where width and height swap. A stored 4000 × 3000 with a turn by 90 is shown as 3000 × 4000.
    m.pixel = (t & T::TransformationRotate90) ? roh.transposed() : roh;
    return m;
}

// Page size in points: from the resolution, else the A4 width and the
// image's proportions.
QSizeF seitenMass(const BildMass& m, std::optional<double> dpi) {
    // 2480 pixels at 300 dpi give 595.2 points. A missing, zero, negative or infinite resolution
    // falls through to the A4 width.
    if (dpi && *dpi > 0 && std::isfinite(*dpi))
        return {m.pixel.width() / *dpi * 72.0, m.pixel.height() / *dpi * 72.0};
    // 210 mm in points. 3000 × 4000 pixels become 595.28 × 793.70 points. The width cannot be
    // zero, because bildMass refuses empty sizes.
    const double b = 595.2756;
    return {b, m.pixel.height() * b / m.pixel.width()};
}

// An image beyond this is refused before it is decoded.
constexpr qint64 maxBildPixel = 200'000'000;

// A prepared page holds either `jpeg` or `bild`, and seitenSchreiben chooses by whether `jpeg` is
// empty. `mass` is the size as shown; `viertel` stays 0 for a decoded image, which is already
// turned.
struct Seite {
    QByteArray jpeg;  // unchanged bytes, or empty
    QImage bild;      // decoded, when no JPEG is kept
    QSizeF mass;
    int viertel = 0;
};

// The image matrix that fills a w × h page with the stored image turned
// clockwise by `viertel` quarter turns.
std::array<double, 6> matrix(double w, double h, int viertel) {
    // PDF places an image as the unit square, with x' = a·x + c·y + e and y' = b·x + d·y + f. For
    // one quarter turn the stored top left corner (0, 1) lands on (w, h), the top right of the
    // page.
    switch (viertel) {
    case 1:
        return {0, -h, w, 0, 0, h};
    case 2:
        return {-w, 0, 0, -h, w, h};
    case 3:
        return {0, h, -w, 0, w, 0};
    default:
        return {w, 0, 0, h, 0, 0};
    }
}

QByteArray seitenSchreiben(const QList<Seite>& seiten) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    EngineDokument dokument(pd.FPDF_CreateNewDocument());
    if (!dokument)
        throw ZustandsFehler(QStringLiteral("PDF ließ sich nicht anlegen"));
    // Declared outside the loop, so that whatever it holds for the JPEG objects lasts until the
    // document has been saved.
    EngineArena arena;
    for (int k = 0; k < seiten.size(); ++k) {
        const Seite& s = seiten[k];
        const QString nummer = QString::number(k + 1);
        EngineSeite seite(pd.FPDFPage_New(dokument.get(), k, s.mass.width(), s.mass.height()));
        EngineSeitenObjekt bild(pd.FPDFPageObj_NewImageObj(dokument.get()));
        if (!seite || !bild)
            throw ZustandsFehler(QStringLiteral("PDF ließ sich nicht anlegen"));
        if (!s.jpeg.isEmpty()) {
            if (!anmerkungen_schreiben::_jpegLaden(bild.get(), s.jpeg, arena))
                throw FormatFehler(QStringLiteral("Bild {0} lässt sich nicht lesen"), {nummer});
        } else {
            // Format_RGB32 has four bytes per pixel and no alpha, which fits the BGRx layout named
            // in the next line.
            QImage b = s.bild.convertToFormat(QImage::Format_RGB32);
            // The bitmap is given a pointer to the pixels of b. b is declared first and so
            // outlives it.
            EngineBitmap bitmap(b.width(), b.height(), FPDFBitmap_BGRx, b.bits(), int(b.bytesPerLine()));
            // PDFium expects an array of page handles with a count; a local variable serves as an
            // array of one.
            FPDF_PAGE p = seite.get();
            if (!bitmap || !pd.FPDFImageObj_SetBitmap(&p, 1, bild.get(), bitmap.get()))
                throw FormatFehler(QStringLiteral("Bild {0} lässt sich nicht lesen"), {nummer});
        }
        const auto m = matrix(s.mass.width(), s.mass.height(), s.viertel);
        pd.FPDFImageObj_SetMatrix(bild.get(), m[0], m[1], m[2], m[3], m[4], m[5]);
        // The page takes ownership of the object, so the wrapper must let go of it, or it would be
        // freed twice.
        pd.FPDFPage_InsertObject(seite.get(), bild.loslassen());
        // Writes the inserted object into the page's content stream. Without this call after the
        // insertion, the saved page would lack the image.
        pd.FPDFPage_GenerateContent(seite.get());
    }
    return anmerkungen_schreiben::_speichern(dokument.get());
}

Seite seiteVorbereiten(const ScanBild& bild, int nummer) {
    const BildMass m = bildMass(bild.bytes, nummer);
    // Widened before multiplying, since the product can exceed an int. 20,000 × 10,000 pixels is
    // exactly the limit and still accepted.
    if (qint64(m.pixel.width()) * m.pixel.height() > maxBildPixel)
        throw FormatFehler(QStringLiteral("Bild {0} ist zu groß"), {QString::number(nummer)});
    Seite s;
    s.mass = seitenMass(m, bild.dpi);
    // The JPEG is kept without decoding its pixels, so damage beyond what bildMass reads does not
    // show up here.
    if (m.jpeg && !m.gespiegelt) {
        s.jpeg = bild.bytes;
        s.viertel = m.viertel;
    } else {
        // Other formats, and the rare mirrored JPEG, go in decoded and
        // already turned.
        QBuffer puffer;
        puffer.setData(bild.bytes);
        puffer.open(QIODevice::ReadOnly);
        QImageReader leser(&puffer);
        // Has to be set before read(). The decoded image then has the size in m.pixel.
        leser.setAutoTransform(true);
        s.bild = leser.read();
        if (s.bild.isNull())
            throw FormatFehler(QStringLiteral("Bild {0} lässt sich nicht lesen"), {QString::number(nummer)});
    }
    return s;
}

QList<Seite> seitenVorbereiten(const QList<ScanBild>& bilder) {
    QList<Seite> seiten;
    // Messages count images from 1. The first image that fails ends the preparation of the whole
    // list.
    for (int i = 0; i < bilder.size(); ++i)
        seiten << seiteVorbereiten(bilder[i], i + 1);
    return seiten;
}

// ---- scans ----------------------------------------------------------------------

zukunft::Ablauf<std::shared_ptr<PdfBearbeitung>> scanAblauf(QList<ScanBild> bilder,
                                                            std::shared_ptr<TextErkenner> erkenner,
                                                            std::function<void(int, int)> fortschritt,
                                                            QString name) {
    // This step and the opening lie outside the try block below, so a failure here ends the whole
    // run, unlike a failed recognition.
    QFuture<QByteArray> pdfF = bilderZuPdf(bilder);
    const QByteArray pdf = co_await zukunft::warten(pdfF);
    QFuture<std::shared_ptr<PdfBearbeitung>> offenF = dokument_laden::oeffnen(pdf, name);
    const std::shared_ptr<PdfBearbeitung> dokument = co_await zukunft::warten(offenF);
    const QString ordner = ocr::tempOrdner();
    const QList<QuellSeitePtr> seiten = seiten_bearbeitung::seiten(*dokument);
    // Without a recogniser the loop is skipped: the document opens without recognised text and
    // `fortschritt` is not called.
    for (int i = 0; erkenner && i < bilder.size() && i < seiten.size(); ++i) {
        if (fortschritt)
            fortschritt(i + 1, int(bilder.size()));
        const QuellSeitePtr seite = seiten[i];
        // The size as shown; zeilenAufSeite gets it together with the page's size and rotation to
        // place the lines on the page.
        const QSize pixel = bildMass(bilder[i].bytes, i + 1).pixel;
        // One page whose recognition fails keeps the others: it stays
        // without recognised text, which the caller names.
        try {
            // An exclusive file under a fresh name in the private folder,
            // removed at the end of this turn whatever happened.
            QTemporaryFile datei(QDir(ordner).filePath(QStringLiteral("velmor_scan_XXXXXX_%1.jpg").arg(i)));
            // Comparing the written length also catches a partial write, as on a full disk.
            if (!datei.open() || datei.write(bilder[i].bytes) != bilder[i].bytes.size() || !datei.flush())
                throw DateiFehler(QStringLiteral("Das Bild für die Texterkennung lässt sich nicht schreiben"));
            // Closing keeps the file on disk; it is removed when `datei` is destroyed, which is
            // after the wait below, so the recogniser can still read it.
            datei.close();
            QFuture<QList<RohZeile>> rohF = erkenner->erkennen(datei.fileName());
            const QList<RohZeile> roh = co_await zukunft::warten(rohF);
            const SeitenLage lage{seite->breite(), seite->hoehe(), seite->drehung()};
            anmerkungs_bearbeitung::ocrSetzen(*dokument, seite, ocr::zeilenAufSeite(roh, pixel, lage));
        } catch (...) {
        }
    }
    co_return dokument;
}

}  // namespace

QFuture<QByteArray> textZuPdf(const QString& text, bool markdown, const std::optional<QString>& titel) {
    // An exception thrown before a future exists is handed over as a failed future, so callers
    // have one place to look for errors.
    try {
        return udf::satzZuPdf(textSatz(text, markdown), textSchriften(), udf::velmorInfo(titel.value_or(QString())));
    } catch (...) {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
    }
}

QFuture<QByteArray> bilderZuPdf(const QList<ScanBild>& bilder) {
    try {
        // Done before returning, so the reference to `bilder` is not needed afterwards; the engine
        // job works on its own copy of the prepared pages.
        const QList<Seite> seiten = seitenVorbereiten(bilder);
        // The information is added on the pool, not through then() on the
        // engine's future, which could meet the moment the job finishes.
        return zukunft::danachImPool(EngineArbeiter::instanz().ausfuehren([seiten] { return seitenSchreiben(seiten); }),
                                     [](const QByteArray& pdf) {
                                         return udf::infoNachtragen(pdf, udf::velmorInfo(QString()));
                                     });
    } catch (...) {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
    }
}

QFuture<std::shared_ptr<PdfBearbeitung>> scanOeffnen(const QList<ScanBild>& bilder,
                                                     std::shared_ptr<TextErkenner> erkenner,
                                                     std::function<void(int, int)> fortschritt, const QString& name) {
    // The list and the name are copied into the coroutine's frame, so the caller need not keep its
    // own alive.
    return scanAblauf(bilder, std::move(erkenner), std::move(fortschritt), name);
}

// Gives page numbers counted from 1. A page whose recognition failed in scanAblauf is found here
// by its unset `ocr`.
QList<int> seitenOhneText(const PdfBearbeitung& dokument) {
    QList<int> seiten;
    const auto eintraege = dokument.eintraege();
    for (int i = 0; i < eintraege.size(); ++i)
        if (!eintraege[i]->ocr)
            seiten << i + 1;
    return seiten;
}

// Month, day, hour and minute are padded to two digits, so 9:07 becomes 09-07 and names sort by
// time. The hyphen replaces the colon, which Windows does not allow in file names.
QString scanName(const QDateTime& zeit) {
    const QDateTime lokal = zeit.toLocalTime();
    const QDate d = lokal.date();
    const QTime t = lokal.time();
    return QStringLiteral("Scan %1-%2-%3 %4-%5.pdf")
        .arg(d.year())
        .arg(d.month(), 2, 10, QChar(u'0'))
        .arg(d.day(), 2, 10, QChar(u'0'))
        .arg(t.hour(), 2, 10, QChar(u'0'))
        .arg(t.minute(), 2, 10, QChar(u'0'));
}

// Runs the same preparation as bilderZuPdf and drops the result, so it throws the same errors.
// Formats other than JPEG are fully decoded for this.
void bildPruefen(const ScanBild& bild, int nummer) { seiteVorbereiten(bild, nummer); }

}  // namespace velmor::scan_pdf
