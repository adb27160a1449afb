/*
 * Turns the comments of a document into a printable PDF report. seitenKommentare gathers and sorts
 * the rows of a page, _bildMass fixes the size of its picture, and the coroutine
 * zusammenfassungAblauf ties everything together: it opens the bytes in the engine, renders the
 * pages that have rows, passes the pictures through JPEG and lets seiteMalen set the sheets.
 * Rendering runs through EngineArbeiter and coding in the pool, while drawing stays with the
 * coroutine. The engine document has to stay open until the last picture is rendered, so it is
 * closed after the sheets are done or an error has ended the work.
 */
#include "data/kommentare/kommentar_zusammenfassung.h"

#include "data/dokument/seiten_werkzeuge.h"
#include "data/kommentare/bericht_pdf.h"
#include "data/kommentare/kommentar_export.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_bindungen.h"
#include "plattform/zukunft_ablauf.h"
#include "plattform/zukunft_vorab.h"

#include <QBuffer>
#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <QImageWriter>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace velmor::kommentar_zusammenfassung {

namespace {

// Diameter of a numbered circle in report points. It is also the least height of a list row and
// part of the indent of its text.
constexpr double marker = 14;
const QColor markerFarbe(0xD3, 0x2F, 0x2F);

// No status becomes an empty string, which _zeile then leaves out together with its separator.
QString statusText(KommentarStatus s) { return s == KommentarStatus::keiner ? QString() : s.bezeichnung(); }

// Halves go away from zero, so 2.5 becomes 3.
int naechste(double x) { return int(std::lround(x)); }

// The whole page at w × h pixels on white, unturned, with annotations and
// form fields drawn; a null image when the page does not load.
QFuture<QImage> seitenBild(qint64 handle, int index, int w, int h) {
    // The job captures plain values, so it does not depend on the caller's frame when it runs.
    return EngineArbeiter::instanz().mitDokument(handle, [handle, index, w, h](FPDF_DOCUMENT dokument) {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineSeite seite(dokument, index);
        QImage bild(w, h, QImage::Format_RGB32);
        // A size of zero or a failed allocation also gives a null QImage, so the engine is not
        // handed a missing buffer.
        if (!seite || bild.isNull())
            return QImage();
        // The page is drawn unturned: its rotation is set aside for the
        // render and put back at once.
        const int drehung = pd.FPDFPage_GetRotation(seite.get());
        // w and h come from the unturned page size. With a rotation of 90 degrees left in place,
        // the page would be squeezed into the wrong proportions and the markers would miss their
        // comments.
        if (drehung != 0)
            pd.FPDFPage_SetRotation(seite.get(), 0);
        bool gemalt = false;
        {
            // The bitmap draws straight into the memory of the image, hence the image's own line
            // length. The inner block ends the bitmap before the image is returned.
            EngineBitmap bitmap(w, h, FPDFBitmap_BGRA, bild.bits(), int(bild.bytesPerLine()));
            if (bitmap) {
                // PDFium paints no paper of its own and a new QImage is not initialised, so the
                // white has to come first.
                pd.FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0xFFFFFFFF);
                pd.FPDF_RenderPageBitmap(bitmap.get(), seite.get(), 0, 0, w, h, 0, FPDF_ANNOT);
                // Form fields are drawn by PDFium's form module, on top of the rendered page;
                // without a form handle this step is skipped.
                if (FPDF_FORMHANDLE formular = EngineArbeiter::formularZumZeichnen(handle))
                    pd.FPDF_FFLDraw(formular, bitmap.get(), seite.get(), 0, 0, w, h, 0, FPDF_ANNOT);
                gemalt = true;
            }
        }
        if (drehung != 0)
            pd.FPDFPage_SetRotation(seite.get(), drehung);
        return gemalt ? bild : QImage();
    });
}

// The picture as the report shows it: coded as JPEG of quality 80 and read
// back. Any thread.
QImage alsJpeg(const QImage& bild) {
    // A null picture stays null, and seiteMalen then leaves the frame empty.
    if (bild.isNull())
        return {};
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    QImageWriter schreiber(&puffer, "jpeg");
    schreiber.setQuality(80);
    if (!schreiber.write(bild))
        return {};
    return QImage::fromData(jpeg, "JPEG");
}

// What the report keeps for one page with comments: the zero-based page index, its sorted rows,
// the unturned page size and the picture box. The picture is filled just for the time its sheets
// are drawn.
struct GezeigteSeite {
    int index = 0;
    QList<ZusammenfassungsZeile> zeilen;
    double w = 0, h = 0;
    BildMass box;
    QImage bild;
};

// Leaves a white pen and the marker's font behind, so a caller must set both again before it
// writes its own text. Numbers from 100 on get the smaller font to fit the circle.
void markerMalen(QPainter& p, const QRectF& kreis, int nummer) {
    p.setPen(Qt::NoPen);
    p.setBrush(markerFarbe);
    p.drawEllipse(kreis);
    p.setPen(Qt::white);
    p.setFont(BerichtPdf::schrift(nummer >= 100 ? 5.5 : 7, true));
    p.drawText(kreis, Qt::AlignCenter, QString::number(nummer));
    p.setBrush(Qt::NoBrush);
}

// The sheets of one page: its picture (null: an empty frame), the markers
// of all its comments, and its rows, 22 to a sheet.
void seiteMalen(BerichtPdf& bericht, const QString& dokumentName, const GezeigteSeite& s) {
    const QFont kopfSchrift = BerichtPdf::schrift(12, true), zeilenSchrift = BerichtPdf::schrift(8.5);
    // Measured against the report's device, so that the measured heights agree with what is drawn
    // there.
    const QFontMetricsF kopfMass(kopfSchrift, &bericht.geraet()), zeilenMass(zeilenSchrift, &bericht.geraet());
    {
        // 45 rows give three sheets, starting at rows 0, 22 and 44; each repeats the heading with
        // the full count and the picture.
        for (qsizetype start = 0; start < s.zeilen.size(); start += zeilenProBlatt) {
            QPainter& p = bericht.neueSeite();
            p.setPen(Qt::black);
            p.setFont(kopfSchrift);
            p.drawText(QRectF(BerichtPdf::rand, BerichtPdf::rand, BerichtPdf::innenBreite, kopfMass.height()),
                       Qt::AlignLeft | Qt::AlignTop,
                       sprache::trn("{0}, Seite {1}: {2} Kommentar|{0}, Seite {1}: {2} Kommentare", s.zeilen.size(), {dokumentName, s.index + 1, s.zeilen.size()}));
            const double oben = BerichtPdf::rand + kopfMass.height() + 10;
            const QRectF box(BerichtPdf::rand, oben, s.box.breite, s.box.hoehe);
            if (!s.bild.isNull())
                p.drawImage(box, s.bild);
            p.setPen(QPen(QColor(0x75, 0x75, 0x75), 0.5));
            p.drawRect(box);
            // Every comment of the page has its marker on every sheet of it.
            p.save();
            // Keeps the markers inside the picture frame; the restore below lifts the clip again
            // for the list.
            p.setClipRect(box);
            for (qsizetype i = 0; i < s.zeilen.size(); ++i) {
                const QPointF ecke = _markerEcke(s.zeilen[i].stelle, s.w, s.h, s.box);
                markerMalen(p, QRectF(box.topLeft() + ecke, QSizeF(marker, marker)), int(i + 1));
            }
            p.restore();
            const double links = BerichtPdf::rand + s.box.breite + 14;
            // What remains to the right of the picture, less the column for the circle and a gap
            // of 6.
            const double textBreite = BerichtPdf::rand + BerichtPdf::innenBreite - links - marker - 6;
            const qsizetype ende = std::min(s.zeilen.size(), start + zeilenProBlatt);
            QList<std::pair<QString, double>> liste;
            double gesamt = 0;
            for (qsizetype i = start; i < ende; ++i) {
                const QString text = _zeile(s.zeilen[i]);
                // The wrap flags must be the same as in the drawText below, or the text would
                // break differently and overlap the next row.
                const double hoehe =
                    zeilenMass.boundingRect(QRectF(0, 0, textBreite, 1e6), Qt::TextWordWrap | Qt::TextWrapAnywhere, text)
                        .height();
                liste.append({text, std::max(marker, hoehe)});
                gesamt += std::max(marker, hoehe) + 5;
            }
            // Long contents can make 22 rows taller than the sheet: then the
            // list is set a little smaller, so that no row falls off.
            const double platz = BerichtPdf::hoehe - BerichtPdf::rand - oben;
            // With 400 points of room and 500 needed, the factor is 0.8. Circles, text and gaps
            // shrink together, and a short list is not enlarged.
            const double skala = gesamt > platz ? platz / gesamt : 1.0;
            p.save();
            p.translate(links, oben);
            p.scale(skala, skala);
            double y = 0;
            for (qsizetype i = 0; i < liste.size(); ++i) {
                // Numbering runs on over the sheets, so the second one starts at 23 and matches
                // the markers in the picture.
                markerMalen(p, QRectF(0, y, marker, marker), int(start + i + 1));
                p.setPen(Qt::black);
                p.setFont(zeilenSchrift);
                p.drawText(QRectF(marker + 6, y, textBreite, liste[i].second),
                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere, liste[i].first);
                y += liste[i].second + 5;
            }
            p.restore();
        }
    }
}

void keineKommentare(BerichtPdf& bericht) {
    QPainter& p = bericht.neueSeite();
    const QFont f = BerichtPdf::schrift(8.5);
    p.setFont(f);
    // drawText at a point takes the baseline, so the ascent is added to put the top of the text at
    // the margin.
    p.drawText(QPointF(BerichtPdf::rand, BerichtPdf::rand + QFontMetricsF(f, &bericht.geraet()).ascent()),
               sprache::tr("Keine Kommentare."));
}

// The parameters are taken by value because they must outlive each suspension of the coroutine.
zukunft::Ablauf<QByteArray> zusammenfassungAblauf(QByteArray pdf, QList<SeitenEintragPtr> seiten, QString name,
                                                  std::function<void(int, int)> fortschritt) {
    QFuture<EngineDokumentInfo> offenF = EngineArbeiter::instanz().dokumentOeffnen(pdf);
    // If opening fails, the exception leaves from here: nothing has been opened that would need
    // closing.
    const EngineDokumentInfo info = co_await zukunft::warten(offenF);
    std::exception_ptr fehler;
    QByteArray ergebnis;
    try {
        BerichtPdf bericht(sprache::tr("Kommentare {0}", {name}));
        QList<GezeigteSeite> gezeigt;
        // Ends at the shorter of the two, so an entry for a page the bytes do not hold is passed
        // over.
        for (int i = 0; i < seiten.size() && i < info.seitenzahl; ++i) {
            QList<ZusammenfassungsZeile> zeilen = seitenKommentare(*seiten[i]);
            if (!zeilen.isEmpty()) {
                GezeigteSeite s{i, std::move(zeilen)};
                std::tie(s.w, s.h) = seiten_werkzeuge::ungedrehteGroesse(*seiten[i]->seite);
                s.box = _bildMass(s.w, s.h);
                gezeigt.append(std::move(s));
            }
        }
        // A pipeline two pages deep: the engine renders, a pool thread codes
        // the picture, this thread sets the sheets. A page's picture is held
        // only until its sheets are drawn.
        const auto bild = [&](int n) {
            // n counts the pages with comments, while s.index is the page's place in the document.
            const GezeigteSeite& s = gezeigt[n];
            return zukunft::danachImPool(seitenBild(info.handle, s.index, s.box.pixelBreite, s.box.pixelHoehe),
                                         [](const QImage& roh) { return alsJpeg(roh); });
        };
        constexpr int voraus = 2;
        QList<QFuture<QImage>> bilder;
        // With five pages, 0 and 1 start here; page 2 starts once page 0 is ready. The futures are
        // appended in page order, so bilder[n] belongs to gezeigt[n].
        for (int n = 0; n < gezeigt.size() && n < voraus; ++n)
            bilder.append(bild(n));
        for (int n = 0; n < gezeigt.size(); ++n) {
            if (fortschritt)
                fortschritt(n + 1, int(gezeigt.size()));
            QFuture<QImage> bildF = bilder[n];
            const QImage fertig = co_await zukunft::warten(bildF);
            // Drops the future's hold on its picture; otherwise every finished picture would stay
            // in memory until the end.
            bilder[n] = QFuture<QImage>();
            if (n + voraus < gezeigt.size())
                bilder.append(bild(n + voraus));
            GezeigteSeite& s = gezeigt[n];
            s.bild = fertig;
            seiteMalen(bericht, name, s);
            s.bild = QImage();
        }
        if (gezeigt.isEmpty())
            keineKommentare(bericht);
        ergebnis = bericht.fertig();
    } catch (...) {
        // C++ allows no co_await inside a handler, so the exception is kept, the document closed
        // and the exception thrown on afterwards.
        fehler = std::current_exception();
    }
    QFuture<void> zuF = EngineArbeiter::instanz().dokumentSchliessen(info.handle);
    co_await zukunft::warten(zuF);
    if (fehler)
        std::rethrow_exception(fehler);
    co_return ergebnis;
}

}  // namespace

// Redaction marks and removed foreign comments get no row and thus no marker number.
QList<ZusammenfassungsZeile> seitenKommentare(const SeitenEintrag& seite) {
    QList<ZusammenfassungsZeile> zeilen;
    for (const AnmerkungPtr& a : seite.anmerkungen)
        if (a->art != AnmerkungsArt::schwaerzung) {
            const PdfRechteck u = a->umriss();
            zeilen.append({kommentar_export::artName(a->art), a->autor, kommentar_export::anmerkungsInhalt(*a),
                           statusText(a->status), {u.links, u.oben}});
        }
    for (const FremdeAnmerkungPtr& f : seite.fremde)
        if (!f->entfernt)
            zeilen.append({f->typName(), f->autor, f->text, statusText(f->status), {f->rechteck.links, f->rechteck.oben}});
    // Page space has y growing upwards, so the larger y comes first. Being stable, the sort keeps
    // own comments before foreign ones at the same corner.
    std::stable_sort(zeilen.begin(), zeilen.end(), [](const ZusammenfassungsZeile& a, const ZusammenfassungsZeile& b) {
        if (a.stelle.y != b.stelle.y)
            return a.stelle.y > b.stelle.y;
        return a.stelle.x < b.stelle.x;
    });
    return zeilen;
}

QString _zeile(const ZusammenfassungsZeile& z) {
    QStringList teile{z.art};
    if (!z.autor.isEmpty())
        teile << z.autor;
    if (!z.status.isEmpty())
        teile << z.status;
    QString text = teile.join(QStringLiteral(" · "));
    // 400 characters stay whole; 401 become 399 and the ellipsis, 400 again.
    if (!z.inhalt.isEmpty())
        text += u'\n' + (z.inhalt.size() > laengsterInhalt ? z.inhalt.left(laengsterInhalt - 1) + u'…' : z.inhalt);
    return text;
}

BildMass _bildMass(double w, double h) {
    BildMass m;
    // Written as a negation so that NaN also ends here. The zero pixel size then leads to a null
    // picture and an empty frame.
    if (!(w > 0) || !(h > 0))
        return m;
    // The tighter limit wins. A page of 600 × 800 gets min(0.681, 0.6366), thus a box of 381.96 ×
    // 509.28 and 955 × 1273 pixels.
    const double skala = std::min(bildBreiteMax / w, bildHoeheMax / h);
    m.breite = w * skala;
    m.hoehe = h * skala;
    m.pixelBreite = std::max(1, naechste(m.breite * pixelProPunkt));
    // Derived from the rounded width, so the pixels keep the proportions of the page; at least 1
    // keeps the image valid for very narrow pages.
    m.pixelHoehe = std::max(1, naechste(m.pixelBreite * h / w));
    return m;
}

QPointF _markerEcke(const PdfPunkt& stelle, double w, double h, const BildMass& box) {
    if (!(w > 0) || !(h > 0))
        return {0, 0};
    // The circle is centred on the comment's corner, and y is flipped because the report counts
    // downwards. On a page of 600 × 800, a comment at (300, 800) gives 183.98 from the left and -7
    // from the top, which is clamped to 0.
    const double links = stelle.x / w * box.breite - marker / 2;
    const double oben = (h - stelle.y) / h * box.hoehe - marker / 2;
    // The lower bound is applied last: in a box narrower than the marker the upper bound is
    // negative and the result is still 0.
    const auto klemmen = [](double v, double max) { return std::max(0.0, std::min(v, max)); };
    return {klemmen(links, box.breite - marker), klemmen(oben, box.hoehe - marker)};
}

QFuture<QByteArray> kommentarZusammenfassung(QByteArray pdf, QList<SeitenEintragPtr> seiten, QString dokumentName,
                                             std::function<void(int, int)> fortschritt) {
    return zusammenfassungAblauf(std::move(pdf), std::move(seiten), std::move(dokumentName), std::move(fortschritt));
}

}  // namespace velmor::kommentar_zusammenfassung
