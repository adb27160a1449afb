/*
 * Builds the parts of an Open XML package in memory, packs them into a ZIP archive, and reads
 * single PDF pages through the engine. Each XML part is written between `teilBeginnen` and
 * `teilBeenden` and returned as bytes, which `zipSchreiben` can take as an entry. The page
 * functions queue a job on the engine worker and return a future; the job loads what it needs from
 * the open document and hands back Qt values, so no engine object leaves it. A failure in the
 * archive throws, whereas a page that does not load gives an empty result.
 */
#include "data/umwandlung/office_paket.h"

#include "data/seitentext/text_pdfium.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"
#include "plattform/pdfium_bindungen.h"
#include "plattform/text_lesefolge.h"

#include <QBuffer>
#include <QImageWriter>
#include <QXmlStreamWriter>

#include <zip.h>

#include <cmath>
#include <memory>
#include <vector>

namespace velmor::office_paket {

namespace {

[[noreturn]] void zipFehler() { throw ZustandsFehler(sprache::tr("Archiv ließ sich nicht schreiben")); }

// Drops our reference to the source on every way out, including the exceptions.
struct QuelleFrei {
    void operator()(zip_source_t* q) const { zip_source_free(q); }
};

// Judges a single UTF-16 unit; surrogates are sorted out by the caller beforehand.
bool erlaubt(char32_t c) {
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

QByteArray zipSchreiben(const QList<Eintrag>& eintraege) {
    zip_error_t fehler;
    zip_error_init(&fehler);
    // A buffer source without initial data: libzip writes the finished archive into memory that
    // grows as needed.
    std::unique_ptr<zip_source_t, QuelleFrei> ziel(zip_source_buffer_create(nullptr, 0, 0, &fehler));
    zip_error_fini(&fehler);
    if (!ziel)
        zipFehler();
    zip_error_init(&fehler);
    // If opening fails, the source still belongs to `ziel`, which frees it; only a successful open
    // hands a reference to the archive.
    zip_t* archiv = zip_open_from_source(ziel.get(), ZIP_TRUNCATE, &fehler);
    zip_error_fini(&fehler);
    if (!archiv)
        zipFehler();
    // The archive takes a reference of its own; ours keeps the bytes after it closes.
    zip_source_keep(ziel.get());
    // libzip reads the entries' bytes only when the archive closes.
    std::vector<QByteArray> namen;
    namen.reserve(size_t(eintraege.size()));
    for (const Eintrag& e : eintraege) {
        // The final 0 leaves the bytes in the entry's ownership. The source merely points at them,
        // so `eintraege` must stay unchanged until `zip_close` has run.
        zip_source_t* q = zip_source_buffer(archiv, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        namen.push_back(e.first.toUtf8());
        const zip_int64_t index = q ? zip_file_add(archiv, namen.back().constData(), q, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // Only a successful add passes the source to the archive; after a failed one it is
            // still ours to free.
            if (q)
                zip_source_free(q);
            // Drops the archive without writing anything; closing it would try to produce a file
            // from the entries added so far.
            zip_discard(archiv);
            zipFehler();
        }
        // JPEG bytes hardly shrink: the fastest level spends little time on them.
        const bool bild = e.first.endsWith(QLatin1String(".jpg"));
        // Level 0 selects the library's default compression level, not storage without
        // compression.
        zip_set_file_compression(archiv, zip_uint64_t(index), ZIP_CM_DEFLATE, bild ? 1 : 0);
    }
    // A failed close leaves the archive open, so it still has to be discarded.
    if (zip_close(archiv) != 0) {
        zip_discard(archiv);
        zipFehler();
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size is used only if libzip marks it as valid, and the source must be opened before it
    // can be read.
    if (zip_source_stat(ziel.get(), &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || zip_source_open(ziel.get()) != 0)
        zipFehler();
    // Left uninitialised because the read fills the whole array; a shorter read is caught by the
    // comparison below and never returned.
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t gelesen = zip_source_read(ziel.get(), bytes.data(), stat.size);
    zip_source_close(ziel.get());
    if (gelesen != zip_int64_t(stat.size))
        zipFehler();
    return bytes;
}

QString xmlZeichen(const QString& text) {
    QString s;
    s.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied as a whole, which keeps characters above U+FFFF such as emoji. A
        // half without its partner fails both branches and drops out.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            s += c;
            s += text[++i];
        } else if (!c.isSurrogate() && erlaubt(c.unicode())) {
            s += c;
        }
    }
    return s;
}

QString xmlText(const QString& text) {
    QString s = text;
    // The ampersand goes first, or the ones brought in by the other replacements would be escaped
    // again: "<" would end as "&amp;lt;".
    s.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'"', QStringLiteral("&quot;"));
    return xmlZeichen(s);
}

void teilBeginnen(QXmlStreamWriter& w) {
    w.setAutoFormatting(false);
    w.writeStartDocument(QStringLiteral("1.0"), true);
}

QByteArray inhaltsTypen(const QList<QPair<QString, QString>>& vorgaben,
                        const QList<QPair<QString, QString>>& ueberschreibungen) {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    teilBeginnen(w);
    w.writeStartElement(QStringLiteral("Types"));
    // Called after the start element, so the declaration lands on the root and covers the children
    // written without a prefix.
    w.writeDefaultNamespace(ns::inhaltsTypen);
    for (const auto& [endung, typ] : vorgaben) {
        w.writeEmptyElement(QStringLiteral("Default"));
        w.writeAttribute(QStringLiteral("Extension"), endung);
        w.writeAttribute(QStringLiteral("ContentType"), typ);
    }
    // A default applies to every part with that extension, an override to one named part, for
    // which it takes precedence.
    for (const auto& [teil, typ] : ueberschreibungen) {
        w.writeEmptyElement(QStringLiteral("Override"));
        w.writeAttribute(QStringLiteral("PartName"), teil);
        w.writeAttribute(QStringLiteral("ContentType"), typ);
    }
    teilBeenden(w);
    return bytes;
}

QByteArray beziehungen(const QList<Beziehung>& liste) {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    teilBeginnen(w);
    w.writeStartElement(QStringLiteral("Relationships"));
    w.writeDefaultNamespace(ns::beziehungen);
    // The ids are written as given and not checked for duplicates; other parts refer to a target
    // through them, so they have to agree.
    for (const Beziehung& b : liste) {
        w.writeEmptyElement(QStringLiteral("Relationship"));
        w.writeAttribute(QStringLiteral("Id"), b.id);
        w.writeAttribute(QStringLiteral("Type"), b.typ);
        w.writeAttribute(QStringLiteral("Target"), b.ziel);
    }
    teilBeenden(w);
    return bytes;
}

QByteArray kernEigenschaften(const QString& titel) {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    teilBeginnen(w);
    // The prefixes are plain text in the element names, so they must match the two `xmlns`
    // attributes declared by hand below.
    w.writeStartElement(QStringLiteral("cp:coreProperties"));
    w.writeAttribute(QStringLiteral("xmlns:cp"),
                     QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties"));
    w.writeAttribute(QStringLiteral("xmlns:dc"), QStringLiteral("http://purl.org/dc/elements/1.1/"));
    // The writer escapes by itself, hence `xmlZeichen` and not `xmlText`: escaping twice would
    // show "A & B" as "A &amp; B".
    w.writeTextElement(QStringLiteral("dc:title"), xmlZeichen(titel));
    w.writeTextElement(QStringLiteral("dc:creator"), QStringLiteral("Velmor PDF"));
    teilBeenden(w);
    return bytes;
}

void teilBeenden(QXmlStreamWriter& w) {
    w.writeEndDocument();
    // A writer made on a QByteArray works through a QBuffer of its own, so chopping here shortens
    // the caller's bytes. On other devices the line break stays.
    if (auto* puffer = qobject_cast<QBuffer*>(w.device()); puffer && puffer->buffer().endsWith('\n'))
        puffer->buffer().chop(1);
}

// Gives 3 for 2.5 and -3 for -2.5. NaN and both infinities give 0, while finite values stop at
// ±9e15, which lies below 2^53 and well inside the 64-bit range that `llround` needs.
qint64 naechste(double x) {
    if (!std::isfinite(x))
        return 0;
    if (x > 9e15)
        return qint64(9e15);
    if (x < -9e15)
        return qint64(-9e15);
    return qint64(std::llround(x));
}

namespace {

// The displayed size of a loaded page; 0 for what the engine cannot say.
QSizeF groesseVon(FPDF_PAGE seite) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    double w = pd.FPDF_GetPageWidthF(seite), h = pd.FPDF_GetPageHeightF(seite);
    // NaN, infinite and negative sizes become 0, so the scaling done with them later starts from a
    // finite number.
    if (!std::isfinite(w) || w < 0)
        w = 0;
    if (!std::isfinite(h) || h < 0)
        h = 0;
    return {w, h};
}

}  // namespace

QFuture<SeitenBild> seiteRendern(qint64 handle, int index, PixelGroesse groesse) {
    // The job runs later on the engine's side and calls `groesse` there, so that function must not
    // hold references to the caller's locals.
    return EngineArbeiter::instanz().mitDokument(handle, [handle, index, groesse](FPDF_DOCUMENT dokument) {
        EngineSeite seite(dokument, index);
        if (!seite)
            return SeitenBild{};
        const QSizeF mass = groesseVon(seite.get());
        // The size is set before anything can fail, so a page that loads but cannot be drawn still
        // reports its measurements with a null picture.
        SeitenBild ergebnis{{}, mass.width(), mass.height()};
        // A hostile page of extreme proportions keeps no side beyond what
        // the engine renders.
        const QSize px = groesse(mass.width(), mass.height()).boundedTo(QSize(32767, 32767));
        // A page of size 0 still gets one pixel, as an image or bitmap without extent cannot be
        // created.
        const int w = std::max(1, px.width()), h = std::max(1, px.height());
        // The page goes onto opaque white: a bitmap without alpha spares the
        // engine the blending of every pixel.
        QImage bild(w, h, QImage::Format_RGB32);
        // The image is null when its memory could not be allocated.
        if (bild.isNull())
            return ergebnis;
        {
            const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
            // The bitmap has no pixels of its own: the engine draws straight into `bild`, using
            // its row length. The block ends the wrapper's life before the image is moved out.
            EngineBitmap bitmap(w, h, FPDFBitmap_BGRx, bild.bits(), int(bild.bytesPerLine()));
            if (!bitmap)
                return ergebnis;
            // A new QImage holds undefined memory, and a page paints only where it has content, so
            // the white has to come first.
            pd.FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0xFFFFFFFF);
            pd.FPDF_RenderPageBitmap(bitmap.get(), seite.get(), 0, 0, w, h, 0, FPDF_ANNOT);
            // Form fields are a second pass over the finished page with the same rectangle and
            // flags; drawn earlier, they would be covered by it.
            if (FPDF_FORMHANDLE formular = EngineArbeiter::formularZumZeichnen(handle))
                pd.FPDF_FFLDraw(formular, bitmap.get(), seite.get(), 0, 0, w, h, 0, FPDF_ANNOT);
        }
        ergebnis.bild = std::move(bild);
        return ergebnis;
    });
}

QFuture<QSizeF> seitenGroesse(qint64 handle, int index) {
    return EngineArbeiter::instanz().mitDokument(handle, [index](FPDF_DOCUMENT dokument) {
        EngineSeite seite(dokument, index);
        return seite ? groesseVon(seite.get()) : QSizeF();
    });
}

QFuture<QString> seitenText(qint64 handle, int index) {
    return EngineArbeiter::instanz().mitDokument(handle, [index](FPDF_DOCUMENT dokument) {
        const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
        EngineSeite seite(dokument, index);
        if (!seite)
            return QString();
        // `lesefolge` owns the text page that `text` refers to, so it has to stay in scope until
        // the characters are copied.
        const ansicht_engine::TextInLesefolge lesefolge = ansicht_engine::textInLesefolge(dokument, index, seite.get());
        const EngineTextSeite& text = lesefolge.text;
        const int anzahl = text ? pd.FPDFText_CountChars(text.get()) : 0;
        if (anzahl <= 0)
            return QString();
        // One unit more than the characters, for the terminating zero the engine writes. Its count
        // includes that zero: "Hi" needs 3 units and returns 3, of which 2 are text, and a count
        // of 1 means no text at all.
        std::vector<unsigned short> puffer(size_t(anzahl) + 1, 0);
        const int geschrieben = pd.FPDFText_GetText(text.get(), 0, anzahl, puffer.data());
        if (geschrieben <= 1)
            return QString();
        QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(puffer.data()), geschrieben - 1);
        // The engine marks a hyphen at a line end with a private character
        // (U+0002 or the noncharacter U+FFFE, by its version) and writes
        // CR LF between lines.
        s.replace(QChar(2), u'-');
        s.replace(QChar(0xFFFE), u'-');
        return s;
    });
}

QFuture<QList<TextZeile>> textZeilen(qint64 handle, int index) {
    return EngineArbeiter::instanz().mitDokument(
        handle, [index](FPDF_DOCUMENT dokument) { return anmerkungen_schreiben::_zeilenImHintergrund(dokument, index); });
}

QByteArray jpegKodieren(const QImage& bild, int qualitaet) {
    if (bild.isNull())
        return {};
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    // The format is named explicitly because a buffer has no file name to derive it from.
    QImageWriter schreiber(&puffer, "jpeg");
    schreiber.setQuality(qualitaet);
    // A failed write may have left bytes in `jpeg`; returning an empty array keeps a truncated
    // picture from being used.
    if (!schreiber.write(bild))
        return {};
    return jpeg;
}

}  // namespace velmor::office_paket
