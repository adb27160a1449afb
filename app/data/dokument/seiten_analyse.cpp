/*
 * Answers questions about the pages and bytes of a PDF: whether a page is blank, which pages
 * repeat, how much text there is, and what takes up the space. Page questions run as jobs of
 * EngineArbeiter on the page's document handle; coroutines wait for one job after the other and
 * then judge the text and pixels in plain memory. Repeats are found in two ways: by a coarse key
 * confirmed by a finer rendering, or by one key per page that callers can also compute and group
 * themselves. Text counting, size formatting and the space estimate need no engine.
 */
#include "data/dokument/seiten_analyse.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "data/dokument/quell_dokument.h"
#include "data/dokument/seiten_werkzeuge.h"
#include "l10n/formen.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_bindungen.h"
#include "plattform/zukunft_ablauf.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <string>

namespace velmor::seiten_analyse {

namespace {

// Brings any quarter-turn count into 0 … 3, negative ones included: C++ gives -3 % 4 = -3, and
// adding 4 before the second remainder turns that into 1.
int viertel(int q) { return ((q % 4) + 4) % 4; }

// The page drawn at exactly `breite` × `hoehe` over white with its
// annotations and fields, turned by `drehung` quarter turns on top of the
// file's own turn; null when the engine gives nothing.
QFuture<QImage> rendern(const QuellSeite& seite, int breite, int hoehe, int drehung) {
    // A page without a document gets a finished future holding a null image, so callers handle it
    // like a failed rendering.
    if (!seite.dokument())
        return QtFuture::makeReadyFuture(QImage());
    // Page numbers count from 1, engine indices from 0. The job captures plain values instead of
    // the reference, because it may run after this function has returned.
    const int index = seite.nummer() - 1;
    return EngineArbeiter::instanz().mitDokument(
        seite.dokument()->handle(), [index, breite, hoehe, drehung](FPDF_DOCUMENT dokument) -> QImage {
            const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
            EngineSeite p(dokument, index);
            if (!p)
                return {};
            // `drehung` is the total turn wanted, so the turn stored in the file is subtracted and
            // just the difference is handed on. With a stored turn of 1 and `drehung` 0,
            // viertel(-1) gives 3.
            const int eigene = pd.FPDFPage_GetRotation(p.get());
            return engine_objekte::seiteRendern(p.get(), breite, hoehe, 0xFFFFFFFF, FPDF_ANNOT, nullptr,
                                                viertel(drehung - eigene));
        });
}

// The page's text as the engine extracts it; "" when it has none.
QFuture<QString> text(const QuellSeite& seite) {
    if (!seite.dokument())
        return QtFuture::makeReadyFuture(QString());
    const int index = seite.nummer() - 1;
    return EngineArbeiter::instanz().mitDokument(seite.dokument()->handle(), [index](FPDF_DOCUMENT dokument) {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineSeite p(dokument, index);
        EngineTextSeite t(p.get());
        // A text page that did not open counts as 0 characters, and PDFium reports an error as -1;
        // the test below treats both as "no text".
        const int n = t ? pd.FPDFText_CountChars(t.get()) : 0;
        if (n <= 0)
            return QString();
        // One unit more than the character count, because FPDFText_GetText also writes a
        // terminating zero.
        QList<unsigned short> einheiten(qsizetype(n) + 1, 0);
        const int laenge = pd.FPDFText_GetText(t.get(), 0, n, einheiten.data());
        // The returned length includes the terminating zero: 1 means an empty text, and the zero
        // must not end up in the string.
        return laenge > 1 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(einheiten.constData()), laenge - 1)
                          : QString();
    });
}

// The indices grouped by equal key, every group, in the order in which
// their keys first appear.
SeitenGruppen gruppieren(const QStringList& schluessel) {
    SeitenGruppen gruppen;
    // Maps a key to the position of its group in `gruppen`. A position stays valid when the list
    // grows, which a pointer to the group would not. The keys a, b, a give {0, 2} and {1}.
    QHash<QString, qsizetype> stelle;
    for (int i = 0; i < schluessel.size(); ++i) {
        const auto it = stelle.constFind(schluessel[i]);
        if (it == stelle.cend()) {
            stelle.insert(schluessel[i], gruppen.size());
            gruppen.append(QList<int>{i});
        } else {
            gruppen[*it].append(i);
        }
    }
    return gruppen;
}

// Blank means no text apart from white space and almost no dark pixels. The text comes first
// because it can settle the answer without a rendering. The page pointer is taken by value so that
// it lives in the coroutine frame across the waits.
zukunft::Ablauf<bool> leerAblauf(QuellSeitePtr seite) {
    QFuture<QString> textF = text(*seite);
    const QString t = co_await zukunft::warten(textF);
    if (!t.trimmed().isEmpty())
        co_return false;
    const auto [w, h] = seiten_werkzeuge::ungedrehteGroesse(*seite);
    const double lang = std::max(w, h);
    // Written as a negated comparison so that NaN is turned away along with zero, before anything
    // is divided by it.
    if (!(lang > 0))
        co_return false;
    // Scales the long side to 400 pixels: 595 × 842 becomes 283 × 400. The lower bound of 1 keeps
    // a very narrow page from getting a side of 0 pixels.
    const int bw = std::max(1, int(std::lround(w * 400 / lang)));
    const int bh = std::max(1, int(std::lround(h * 400 / lang)));
    // Unturned: the page's rotation changes nothing about its ink.
    QFuture<QImage> bildF = rendern(*seite, bw, bh, 0);
    const QImage bild = co_await zukunft::warten(bildF);
    // A page that could not be drawn counts as not blank, since nothing is known about its
    // content.
    if (bild.isNull())
        co_return false;
    // ARGB32 has four bytes per pixel and therefore no row padding, which dunkelAnteil relies on
    // when it steps from row to row.
    const QImage b = bild.convertToFormat(QImage::Format_ARGB32);
    // At 283 × 400 pixels the inner area is 261 × 368 = 96048 pixels, so up to 192 dark ones, such
    // as specks of a scan, still pass as blank.
    co_return dunkelAnteil(b.constBits(), b.sizeInBytes(), bw, bh) <= 0.002;
}

// The display size of an entry's page as drawn: long side `lang` pixels.
std::pair<int, int> bildGroesse(const QuellSeite& seite, int lang) {
    const double w = seite.breite(), h = seite.hoehe(), l = std::max(w, h);
    // Without a usable size the result is a square, so callers still get sides they can render
    // with.
    if (!(l > 0))
        return {lang, lang};
    // For a long side of 600, a page of 842 × 595 gives 600 × 424.
    return {std::max(1, int(std::lround(w * lang / l))), std::max(1, int(std::lround(h * lang / l)))};
}

// Writes one hex digit per pixel, row by row, from the mean of the three colour bytes; the fourth
// byte, alpha, is left out. A mean of 255 gives f, 200 gives c (200 / 16 = 12). The image size is
// not part of the string, so only strings of equally sized images can be compared.
QString daumenZiffern(const QImage& bild) {
    if (bild.isNull())
        return {};
    const QImage b = bild.convertToFormat(QImage::Format_ARGB32);
    static const char hex[] = "0123456789abcdef";
    QString ziffern;
    ziffern.reserve(b.width() * b.height());
    for (int y = 0; y < b.height(); ++y) {
        const uchar* z = b.constScanLine(y);
        for (int x = 0; x < b.width(); ++x) {
            const int m = (z[x * 4] + z[x * 4 + 1] + z[x * 4 + 2]) / 3;
            ziffern += QLatin1Char(hex[m / 16]);
        }
    }
    return ziffern;
}

// Long side of the rendering that confirms a group of thumbnail repeats:
// enough to tell handwriting or a ticked box apart.
constexpr int feinLang = 600;

// Works in two passes: the first builds a key per entry from size, turn, text, a tiny picture and
// the annotations, the second splits each group of equal keys by a digest of a larger rendering.
// The list is taken by value, because the coroutine reads its entries again after many waits.
zukunft::Ablauf<SeitenGruppen> doppelteAblauf(QList<SeitenEintragPtr> eintraege) {
    QStringList schluessel;
    for (const SeitenEintragPtr& e : eintraege) {
        const QuellSeite& seite = *e->seite;
        QFuture<QString> textF = text(seite);
        const QString t = (co_await zukunft::warten(textF)).trimmed();
        // The page is squeezed into a square whatever its shape; the rounded width and height in
        // the key keep different formats apart.
        QFuture<QImage> bildF = rendern(seite, 24, 24, seite.drehung());
        const QImage bild = co_await zukunft::warten(bildF);
        std::string anmerkungen = "[";
        for (const AnmerkungPtr& a : e->anmerkungen) {
            // A length above 1 means that something already follows the opening bracket, so a
            // comma is due.
            if (anmerkungen.size() > 1)
                anmerkungen += ',';
            anmerkungen += a->toJson().dump();
        }
        anmerkungen += ']';
        // The position of a key in this list is the index of its entry, which is what the groups
        // later consist of.
        schluessel << QStringList{QString::number(std::lround(seite.breite())),
                                  QString::number(std::lround(seite.hoehe())),
                                  QString::number(viertel(seite.drehung())),
                                  t,
                                  daumenZiffern(bild),
                                  QString::fromStdString(anmerkungen),
                                  QString::number(e->zusaetze.size()),
                                  QString::number(e->texte.size())}
                          .join(u'|');
    }
    const SeitenGruppen grob = gruppieren(schluessel);
    // 16 greys on 24 × 24 pixels cannot tell two filled copies of one form
    // apart: each group is split by a digest of a finer rendering before
    // anything is offered for deletion.
    SeitenGruppen gruppen;
    // Groups of one are passed over before the costly rendering; they cannot hold a repeat.
    for (const QList<int>& g : grob) {
        if (g.size() < 2)
            continue;
        // `digests` and `teile` run in parallel: teile[k] holds the pages whose rendering has the
        // digest digests[k].
        QList<QByteArray> digests;
        QList<QList<int>> teile;
        for (int i : g) {
            const QuellSeite& seite = *eintraege[i]->seite;
            const auto [w, h] = bildGroesse(seite, feinLang);
            QFuture<QImage> bildF = rendern(seite, w, h, seite.drehung());
            const QImage bild = co_await zukunft::warten(bildF);
            QByteArray digest;
            if (!bild.isNull()) {
                const QImage b = bild.convertToFormat(QImage::Format_ARGB32);
                QCryptographicHash h256(QCryptographicHash::Sha256);
                // Hashes width × 4 bytes of each row instead of the whole buffer, so that only
                // pixel data enters the digest.
                for (int y = 0; y < b.height(); ++y)
                    h256.addData(QByteArrayView(b.constScanLine(y), qsizetype(b.width()) * 4));
                digest = h256.result();
            }
            const qsizetype k = digests.indexOf(digest);
            // A digest not seen before in this group opens a new part. If {0, 3, 5} share a key
            // but page 5 differs in the finer picture, the parts are {0, 3} and {5}, and only the
            // first is reported.
            if (k < 0) {
                digests.append(digest);
                teile.append(QList<int>{i});
            } else {
                teile[k].append(i);
            }
        }
        for (const QList<int>& t : teile)
            if (t.size() >= 2)
                gruppen.append(t);
    }
    co_return gruppen;
}

}  // namespace

// The share of dark pixels, 0 to 1, in a buffer of four bytes per pixel whose rows follow each
// other without padding.
double dunkelAnteil(const uchar* pixel, qsizetype laenge, int breite, int hoehe) {
    // Checks by division that the buffer holds all rows, because the product breite * hoehe * 4
    // could overflow. A buffer that is too short gives 0 and is not read.
    if (!pixel || breite <= 0 || hoehe <= 0 || laenge / 4 / breite < hoehe)
        return 0;
    // Leaves out 4 % on every edge, so that shadows at the rim of a scan do not count: 11 columns
    // on each side at a width of 283.
    const int mx = int(std::lround(breite * 0.04)), my = int(std::lround(hoehe * 0.04));
    qint64 dunkel = 0, gezaehlt = 0;
    for (int y = my; y < hoehe - my; ++y) {
        const uchar* zeile = pixel + qsizetype(y) * breite * 4;
        for (int x = mx; x < breite - mx; ++x) {
            const uchar* p = zeile + x * 4;
            ++gezaehlt;
            // One channel below 200 is enough, so strong colours count as ink too: pure yellow has
            // a blue value of 0. Alpha is not looked at.
            if (p[0] < 200 || p[1] < 200 || p[2] < 200)
                ++dunkel;
        }
    }
    return gezaehlt ? double(dunkel) / double(gezaehlt) : 0.0;
}

QFuture<bool> seiteLeer(QuellSeitePtr seite) {
    // No page is reported as not blank, in line with a page that cannot be drawn.
    if (!seite)
        return QtFuture::makeReadyFuture(false);
    return leerAblauf(std::move(seite));
}

// Lays a grid of 24 × 24 cells over the image and writes the mean brightness of each cell as one
// hex digit, row by row. The result has 576 digits whatever the image size. It expects four bytes
// per pixel and rows without padding.
QString bildFingerabdruck(const uchar* pixel, qsizetype laenge, int breite, int hoehe) {
    std::array<qint64, 576> summe{};
    std::array<qint64, 576> anzahl{};
    // With unusable input no cell receives a pixel, and the result is 576 times f, as for a white
    // image.
    if (pixel && breite > 0 && hoehe > 0 && laenge / 4 / breite >= hoehe)
        for (int y = 0; y < hoehe; ++y) {
            const uchar* zeile = pixel + qsizetype(y) * breite * 4;
            // Maps row y to a grid row 0 … 23: with 96 rows, rows 0 to 3 fall into 0 and row 95
            // into 23. The 64-bit product avoids an overflow for very tall images.
            const int zeileZelle = int(qint64(y) * 24 / hoehe);
            for (int x = 0; x < breite; ++x) {
                const size_t zelle = size_t(zeileZelle * 24 + int(qint64(x) * 24 / breite));
                summe[zelle] += zeile[x * 4] + zeile[x * 4 + 1] + zeile[x * 4 + 2];
                ++anzahl[zelle];
            }
        }
    static const char hex[] = "0123456789abcdef";
    QString ziffern;
    ziffern.reserve(576);
    for (size_t i = 0; i < 576; ++i) {
        // An image with fewer than 24 rows or columns leaves cells without pixels; they count as
        // white, which also avoids a division by zero. The 3 stands for the three channels added
        // up per pixel.
        const qint64 mittel = anzahl[i] ? summe[i] / (3 * anzahl[i]) : 255;
        // Adding 8 rounds to the nearest step instead of down: 200 gives 208 / 16 = 13, so d. From
        // 248 on the result would be 16, hence the clamp to 15.
        ziffern += QLatin1Char(hex[std::clamp<qint64>((mittel + 8) / 16, 0, 15)]);
    }
    return ziffern;
}

// Keeps just the groups with at least two pages: the keys x, y, x, y, z give {0, 2} and {1, 3}.
SeitenGruppen gleicheSeiten(const QStringList& schluessel) {
    SeitenGruppen gruppen = gruppieren(schluessel);
    gruppen.removeIf([](const QList<int>& g) { return g.size() < 2; });
    // a[0] exists because shorter groups are already gone, and it is the smallest index of its
    // group because gruppieren appends in ascending order.
    std::sort(gruppen.begin(), gruppen.end(), [](const QList<int>& a, const QList<int>& b) { return a[0] < b[0]; });
    return gruppen;
}

// Reads text and picture in a single engine job, so the page is opened once. The key has the form
// size, number of annotations, text, fingerprint, for example "595x842|2|text|" followed by 576
// digits. Its text can be kept and later compared through gleicheSeiten.
QFuture<QString> doppelSchluessel(SeitenEintragPtr eintrag) {
    if (!eintrag || !eintrag->seite)
        return QtFuture::makeReadyFuture(QString());
    const QuellSeite& seite = *eintrag->seite;
    const QString kopf = QStringLiteral("%1x%2|%3|")
                             .arg(std::lround(seite.breite()))
                             .arg(std::lround(seite.hoehe()))
                             .arg(eintrag->anmerkungen.size());
    // Without a document, text and fingerprint stay empty, as they do below when the page does not
    // open: "595x842|0||".
    if (!seite.dokument())
        return QtFuture::makeReadyFuture(kopf + QStringLiteral("|"));
    // With a long side of 96 pixels, each of the 24 grid steps along that side averages four
    // pixels.
    const auto [bw, bh] = bildGroesse(seite, 96);
    const int index = seite.nummer() - 1, drehung = seite.drehung();
    return EngineArbeiter::instanz().mitDokument(
        seite.dokument()->handle(), [index, bw, bh, drehung, kopf](FPDF_DOCUMENT dokument) -> QString {
            const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
            EngineSeite p(dokument, index);
            if (!p)
                return kopf + QStringLiteral("|");
            QString text;
            // The text page lives only inside this `if`, so it is released before the rendering
            // starts.
            if (EngineTextSeite t(p.get()); t) {
                const int n = pd.FPDFText_CountChars(t.get());
                if (n > 0) {
                    QList<unsigned short> einheiten(qsizetype(n) + 1, 0);
                    const int laenge = pd.FPDFText_GetText(t.get(), 0, n, einheiten.data());
                    if (laenge > 1)
                        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(einheiten.constData()),
                                                  laenge - 1);
                }
            }
            const int eigene = pd.FPDFPage_GetRotation(p.get());
            QString abdruck;
            {
                // Released before the key is put together: only 576 digits
                // of each page outlive its job.
                const QImage bild = engine_objekte::seiteRendern(p.get(), bw, bh, 0xFFFFFFFF, FPDF_ANNOT, nullptr,
                                                                 viertel(drehung - eigene));
                // When the rendering fails the fingerprint stays empty and the key ends with the
                // separator.
                if (!bild.isNull()) {
                    // RGB32 is accepted as it is: it differs from ARGB32 in the alpha byte alone,
                    // which the fingerprint does not read. This saves a copy of the image.
                    const QImage b = bild.format() == QImage::Format_ARGB32 || bild.format() == QImage::Format_RGB32
                                         ? bild
                                         : bild.convertToFormat(QImage::Format_ARGB32);
                    // Declared outside the padding branch because `pixel` may point into it until
                    // the fingerprint has been taken.
                    QByteArray dicht;
                    const uchar* pixel = b.constBits();
                    qsizetype laenge = b.sizeInBytes();
                    // The fingerprint reads rows without padding.
                    if (b.bytesPerLine() != qsizetype(b.width()) * 4) {
                        dicht.resize(qsizetype(b.width()) * b.height() * 4);
                        for (int y = 0; y < b.height(); ++y)
                            std::copy_n(b.constScanLine(y), qsizetype(b.width()) * 4,
                                        dicht.data() + qsizetype(y) * b.width() * 4);
                        pixel = reinterpret_cast<const uchar*>(dicht.constData());
                        laenge = dicht.size();
                    }
                    abdruck = bildFingerabdruck(pixel, laenge, b.width(), b.height());
                }
            }
            return kopf + text.trimmed() + u'|' + abdruck;
        });
}

QFuture<SeitenGruppen> gleicheSeitenNachSchluessel(QList<SeitenEintragPtr> eintraege) {
    // The list is passed as a parameter, not captured: parameters are moved into the coroutine
    // frame, while captures would live in the temporary lambda object, which is gone once this
    // statement ends and the coroutine may still be waiting.
    return [](QList<SeitenEintragPtr> liste) -> zukunft::Ablauf<SeitenGruppen> {
        QStringList schluessel;
        schluessel.reserve(liste.size());
        for (const SeitenEintragPtr& e : liste) {
            QFuture<QString> s = doppelSchluessel(e);
            // Waits for each key before asking for the next, so at most one rendering of this run
            // is in memory, and the keys keep the order of the pages.
            schluessel << co_await zukunft::warten(s);
        }
        co_return gleicheSeiten(schluessel);
    }(std::move(eintraege));
}

QFuture<SeitenGruppen> doppelteSeitenFinden(const QList<SeitenEintragPtr>& eintraege) {
    // The coroutine receives its own copy of the list, so the caller's list may change or vanish
    // while the search runs.
    return doppelteAblauf(eintraege);
}

// For "Ab c", an empty line and "d" the result is 3 words, 5 characters, 4 characters without
// white space and 2 lines.
TextZaehlung textZaehlen(const QString& eingabe) {
    // A word is a run of letters and digits; a hyphen, apostrophe or full stop joins two runs only
    // when it stands directly between them. "3.14" is one word, while the full stop at the end of
    // a sentence is left out.
    static const QRegularExpression wort(QStringLiteral("[\\p{L}\\p{N}]+(?:[-\u2019'.][\\p{L}\\p{N}]+)*"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression leer(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = eingabe;
    // Removed first, so that a line ending of CR and LF behaves like a single LF and CR is not
    // counted as a character.
    text.remove(u'\r');
    TextZaehlung z;
    for (auto it = wort.globalMatch(text); it.hasNext(); it.next())
        ++z.woerter;
    const auto codepunkte = [](const QString& s) {
        int n = 0;
        // Skipping the low half of a surrogate pair makes a character outside the basic plane,
        // such as an emoji, count once instead of twice.
        for (const QChar c : s)
            if (!c.isLowSurrogate())
                ++n;
        return n;
    };
    // Line breaks do not count as characters, but spaces and tabs do; only the second count drops
    // those too.
    QString ohneZeilen = text;
    ohneZeilen.remove(u'\n');
    z.zeichen = codepunkte(ohneZeilen);
    QString ohneLeer = text;
    ohneLeer.remove(leer);
    z.zeichenOhneLeer = codepunkte(ohneLeer);
    for (const QStringView zeile : QStringView(text).split(u'\n'))
        if (!zeile.trimmed().isEmpty())
            ++z.zeilen;
    return z;
}

QString groesseText(qint64 n) {
    if (n < 1024)
        return QString::number(n) + u' ' + sprache::einheit(QStringLiteral("Bytes"));
    // The unit is chosen before rounding, so the largest values of this range read as 1024 KB:
    // 1048575 / 1024 rounds up.
    if (n < 1024 * 1024)
        return QString::number(std::llround(double(n) / 1024)) + u' ' + sprache::einheit(QStringLiteral("KB"));
    return sprache::zahlText(1, double(n) / (1024.0 * 1024.0)) + u' ' + sprache::einheit(QStringLiteral("MB"));
}

namespace {

bool istZiffer(char c) { return c >= '0' && c <= '9'; }
bool istLeer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool istWortZeichen(char c) {
    return istZiffer(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Offsets into the file: `anfang` is the first digit of the object number, `ende` the position
// just behind "obj".
struct Kopf {
    qsizetype anfang;
    qsizetype ende;
};

// Every object header "N G obj" (followed by no word character), left to
// right, without overlaps. Each digit run is tried once as the start of a
// header, so the scan stays linear however the bytes are arranged.
QList<Kopf> objektKoepfe(QByteArrayView d) {
    QList<Kopf> koepfe;
    const qsizetype n = d.size();
    qsizetype i = 0;
    while (i < n) {
        if (!istZiffer(d[i])) {
            ++i;
            continue;
        }
        const qsizetype anfang = i;
        qsizetype j = i;
        while (j < n && istZiffer(d[j]))
            ++j;
        const qsizetype ersteZiffernEnde = j;
        // Tests whether the digit run just read continues as a header: white space, digits, white
        // space, "obj". Returns the position behind "obj", or -1.
        auto passt = [&]() -> qsizetype {
            qsizetype k = ersteZiffernEnde;
            const qsizetype a = k;
            while (k < n && istLeer(d[k]))
                ++k;
            // k == a means there was no white space after the first number, so there is no second
            // number to read.
            if (k == a || k >= n || !istZiffer(d[k]))
                return -1;
            while (k < n && istZiffer(d[k]))
                ++k;
            const qsizetype b = k;
            while (k < n && istLeer(d[k]))
                ++k;
            // The length check comes before the three reads, so a file that breaks off in "ob" is
            // not read past its end.
            if (k == b || k + 3 > n || d[k] != 'o' || d[k + 1] != 'b' || d[k + 2] != 'j')
                return -1;
            k += 3;
            // Turns away longer words: "1 0 object" is no header, "1 0 obj<<" is one.
            if (k < n && istWortZeichen(d[k]))
                return -1;
            return k;
        };
        const qsizetype ende = passt();
        if (ende >= 0) {
            koepfe.append({anfang, ende});
            i = ende;
        } else {
            // Continues directly behind the first number, because the second one may itself begin
            // a header: in "5 12 0 obj" the try at 5 fails and the next one finds "12 0 obj".
            i = ersteZiffernEnde;
        }
    }
    return koepfe;
}

// Every offset of the word in ascending order. A search for "stream" also hits the end of
// "endstream".
QList<qsizetype> fundstellen(QByteArrayView d, QByteArrayView wort) {
    QList<qsizetype> stellen;
    for (qsizetype p = d.indexOf(wort); p >= 0; p = d.indexOf(wort, p + 1))
        stellen.append(p);
    return stellen;
}

}  // namespace

// Estimates the space by scanning the raw bytes for object headers and sorting each object by
// keywords in its dictionary. Nothing is unpacked, so objects inside a compressed object stream
// count with the stream that holds them.
QList<std::pair<QString, qint64>> platzbedarf(const QByteArray& pdf) {
    // `art` below indexes this list and `summen`, so the order of the names and the numbers 0 to 7
    // must change together.
    static const QStringList namen{QStringLiteral("Bilder"),
                                   QStringLiteral("Schriften"),
                                   QStringLiteral("Seiteninhalt"),
                                   QStringLiteral("Kommentare und Formular"),
                                   QStringLiteral("Dateianhänge"),
                                   QStringLiteral("Lesezeichen und Struktur"),
                                   QStringLiteral("Metadaten"),
                                   QStringLiteral("Sonstiges")};
    static const QRegularExpression schrift(QStringLiteral("/FontFile\\d?|/Type\\s*/Font|/FontDescriptor|/Length1|/Length2"));
    static const QRegularExpression kommentar(
        QStringLiteral("/Type\\s*/(Annot|Annots)\\b|/FT\\s*/|/AcroForm|/Subtype\\s*/Widget"));
    static const QRegularExpression anhang(QStringLiteral("/Type\\s*/(EmbeddedFile|Filespec)\\b|/EmbeddedFile"));
    static const QRegularExpression metadaten(QStringLiteral("/Type\\s*/Metadata|/Subtype\\s*/XML"));
    static const QRegularExpression struktur(QStringLiteral(
        "/Type\\s*/(Outlines|StructTreeRoot|StructElem)\\b|/Parent\\s+\\d+\\s+\\d+\\s+R\\s*/Title|/Title\\s*\\("));
    static const QRegularExpression seite(QStringLiteral("/Type\\s*/(Page|XObject)\\b"));

    QList<qint64> summen(namen.size(), 0);
    const QByteArrayView d(pdf);
    const QList<Kopf> koepfe = objektKoepfe(d);
    const QList<qsizetype> enden = fundstellen(d, "endobj");
    const QList<qsizetype> stroeme = fundstellen(d, "stream");
    qint64 gezaehlt = 0;
    // Headers come in ascending order, so the next "endobj" and "stream"
    // of each are found by pointers that only move forward.
    qsizetype e = 0, s = 0;
    for (qsizetype k = 0; k < koepfe.size(); ++k) {
        const Kopf& kopf = koepfe[k];
        while (e < enden.size() && enden[e] < kopf.ende)
            ++e;
        // No "endobj" is left for this header or a later one; their bytes fall to the last
        // category through the remainder.
        if (e == enden.size())
            break;
        while (s < stroeme.size() && stroeme[s] < kopf.ende)
            ++s;
        const qsizetype ende = enden[e];
        // The object has a stream when the word comes before its "endobj"; the search text then
        // ends there, so stream data is not mistaken for dictionary keys.
        const bool strom = s < stroeme.size() && stroeme[s] < ende;
        // The dictionary never reaches into the next header: a file of
        // headers without their "endobj" would otherwise be read again from
        // each of them.
        qsizetype bis = strom ? stroeme[s] : ende;
        if (k + 1 < koepfe.size())
            bis = std::min(bis, koepfe[k + 1].anfang);
        // Latin-1 maps each byte to one character, so binary bytes in a dictionary cannot break
        // the decoding.
        const QString wb = QString::fromLatin1(d.sliced(kopf.ende, std::max<qsizetype>(0, bis - kopf.ende)));
        // The first match wins, so the order matters. An image is also an XObject and would
        // otherwise count as page content, and font files and metadata are streams themselves,
        // which is why the general stream test comes last. What matches nothing stays at 7.
        int art = 7;
        if (wb.contains(QLatin1String("/Subtype/Image")) || wb.contains(QLatin1String("/Subtype /Image")))
            art = 0;
        else if (wb.contains(schrift))
            art = 1;
        else if (wb.contains(kommentar))
            art = 3;
        else if (wb.contains(anhang))
            art = 4;
        else if (wb.contains(metadaten))
            art = 6;
        else if (wb.contains(struktur))
            art = 5;
        else if (strom || wb.contains(seite))
            art = 2;
        // The 6 adds the length of "endobj": a header at 100 with its "endobj" at 250 takes 156
        // bytes.
        const qint64 groesse = ende - kopf.anfang + 6;
        summen[art] += groesse;
        gezaehlt += groesse;
    }
    // The remainder covers what lies outside the counted objects, such as the cross-reference
    // table and the trailer. Headers that share one "endobj" count the same bytes repeatedly, so
    // the sum can exceed the file size; the clamp then keeps the remainder at 0.
    summen[7] += std::clamp<qint64>(qint64(pdf.size()) - gezaehlt, 0, pdf.size());
    QList<std::pair<QString, qint64>> ergebnis;
    // Each category is returned in the fixed order, including those with 0 bytes.
    for (qsizetype i = 0; i < namen.size(); ++i)
        ergebnis.append({namen[i], summen[i]});
    return ergebnis;
}

}  // namespace velmor::seiten_analyse
