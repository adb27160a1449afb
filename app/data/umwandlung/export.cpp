/*
 * Turns a PDF into page pictures or page texts, and computes splits, word counts and file names
 * from plain values. The two PDF functions each hand a coroutine to `office_paket::mitDokument`,
 * which keeps the document open until that coroutine has finished or thrown. Inside, pages are
 * handled strictly one after another: the engine renders, the thread pool encodes, and only then
 * does the next page start, so uncompressed pictures do not pile up. The other functions depend on
 * their arguments alone. Page indices are 0-based throughout, while numbers in file names,
 * headings, typed ranges and messages are 1-based.
 */
#include "data/umwandlung/export.h"

#include "data/umwandlung/office_paket.h"
#include "kern/fehler.h"
#include "l10n/sprache.h"
#include "plattform/bild_kodieren.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_ablauf.h"

#include <QImage>
#include <QRegularExpression>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <exception>

namespace velmor::export_ {

QString bildFormatBezeichnung(BildFormat f) {
    return f == BildFormat::png ? QStringLiteral("PNG") : QStringLiteral("JPEG");
}

QString bildFormatEndung(BildFormat f) { return f == BildFormat::png ? QStringLiteral("png") : QStringLiteral("jpg"); }

namespace {

// About 60 million pixels at most, whatever resolution was asked.
QSize bildGroesse(double w, double h, int dpi) {
    // A PDF point is 1/72 inch, so `c` is pixels per point; a dpi below 1 counts as 1.
    double c = std::max(dpi, 1) / 72.0;
    const double flaeche = w * h * c * c;
    // The area grows with the square of the scale, so the root of the excess shrinks both sides
    // alike: 10000 × 10000 is 100 million pixels, the factor is sqrt(0.6) = 0.7746, and 7746 ×
    // 7746 remains.
    if (flaeche > 60'000'000.0)
        c *= std::sqrt(60'000'000.0 / flaeche);
    // A side that rounds to 0 becomes 1. A side held at 32767 is cut on its own, so an extremely
    // long page loses its proportions here.
    return {int(std::clamp<qint64>(office_paket::naechste(w * c), 1, 32767)),
            int(std::clamp<qint64>(office_paket::naechste(h * c), 1, 32767))};
}

// The parameters are values because the coroutine outlives its caller's locals: it is suspended at
// every page.
zukunft::Ablauf<QList<ExportDatei>> bilderAblauf(EngineDokumentInfo info, QString basis, int dpi, BildFormat format,
                                                 ExportFortschritt fortschritt, QList<int> indizes) {
    QList<ExportDatei> dateien;
    // Equal widths make the names sort in page order: 7 pages give "01", 120 pages give "001".
    const int stellen = std::max(2, int(QString::number(info.seitenzahl).size()));
    const QString endung = bildFormatEndung(format);
    for (qsizetype k = 0; k < indizes.size(); ++k) {
        const int q = indizes[k];
        // Counts positions in the selection, not page numbers, and comes before the index check,
        // so a failing page has already been reported.
        fortschritt(int(k) + 1, int(indizes.size()));
        if (q < 0 || q >= info.seitenzahl)
            throw ZustandsFehler(sprache::tr("Seite {0} ließ sich nicht laden", {q + 1}));
        QFuture<office_paket::SeitenBild> bildF = office_paket::seiteRendern(
            info.handle, q, [dpi](double w, double h) { return bildGroesse(w, h, dpi); });
        office_paket::SeitenBild s = co_await zukunft::warten(bildF);
        // The page was counted as progress but adds no file, so the result can be shorter than
        // `indizes`.
        if (s.bild.isNull())
            continue;
        // The picture moves into the task because `pixel` only points at its memory; it has to
        // live until the encoder returns.
        QFuture<QByteArray> kodiertF = QtConcurrent::run([bild = std::move(s.bild), format] {
            const QByteArray pixel = QByteArray::fromRawData(reinterpret_cast<const char*>(bild.constBits()),
                                                             bild.sizeInBytes());
            // The encoder is told width and height but no row length, so rows must be packed
            // without padding. Otherwise the empty result leads to the exception below.
            return bild.bytesPerLine() == bild.width() * 4 ? bildKodieren(pixel, bild.width(), bild.height(), format)
                                                           : QByteArray();
        });
        const QByteArray kodiert = co_await zukunft::warten(kodiertF);
        if (kodiert.isEmpty())
            throw ZustandsFehler(sprache::tr("Seite {0} ließ sich nicht kodieren", {q + 1}));
        // For base name "Bericht", index 2 and PNG in a 7-page document this gives
        // "Bericht_S03.png".
        dateien.append({kodiert, QStringLiteral("%1_S%2.%3")
                                     .arg(basis)
                                     .arg(q + 1, stellen, 10, QChar(u'0'))
                                     .arg(endung)});
    }
    co_return dateien;
}

zukunft::Ablauf<QStringList> texteAblauf(EngineDokumentInfo info) {
    QStringList texte;
    for (int i = 0; i < info.seitenzahl; ++i) {
        QFuture<QString> textF = office_paket::seitenText(info.handle, i);
        texte.append(co_await zukunft::warten(textF));
    }
    co_return texte;
}

}  // namespace

QFuture<QList<ExportDatei>> seitenAlsBilder(QByteArray pdf, QString basisName, int dpi, BildFormat format,
                                           ExportFortschritt fortschritt, QList<int> indizes) {
    // Calling an empty `std::function` throws, so a missing callback is replaced by one that does
    // nothing.
    if (!fortschritt)
        fortschritt = [](int, int) {};
    // Captured by copy, since the work starts only once the engine has opened the document, after
    // this function has returned.
    return office_paket::mitDokument<QList<ExportDatei>>(
        std::move(pdf), [=](const EngineDokumentInfo& info) -> QFuture<QList<ExportDatei>> {
            return bilderAblauf(info, basisName, dpi, format, fortschritt, indizes);
        });
}

QByteArray bildKodieren(const QByteArray& pixel, int breite, int hoehe, BildFormat format) {
    return format == BildFormat::png ? bild::kodieren(pixel, breite, hoehe, "png")
                                     : bild::kodieren(pixel, breite, hoehe, "jpeg", 90);
}

QFuture<QStringList> seitenTexte(QByteArray pdf) {
    return office_paket::mitDokument<QStringList>(
        std::move(pdf), [](const EngineDokumentInfo& info) -> QFuture<QStringList> { return texteAblauf(info); });
}

QString textZusammensetzen(const QStringList& texte, const std::function<QString(int seite)>& ueberschrift) {
    QStringList bloecke;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        QString t = texte[i];
        // CR LF has to go first; replacing lone CRs first would turn every CR LF into two line
        // feeds.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        // With the headings "S1" and "S2", the texts "A" and "B" become "S1", empty line, "A",
        // empty line, "S2", empty line, "B". A page without text still gets its heading.
        bloecke.append(ueberschrift(int(i) + 1) + QStringLiteral("\n\n") + t.trimmed() + u'\n');
    }
    return bloecke.join(u'\n');
}

int woerterZaehlen(const QString& text) {
    // A joiner counts only between two runs: "E-Mail" is one word, a dash standing alone is none,
    // and "3,5" is two because the comma does not join.
    static const QRegularExpression wort(QStringLiteral("[\\p{L}\\p{N}]+(?:[-\u2019'][\\p{L}\\p{N}]+)*"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    int n = 0;
    for (auto it = wort.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

QList<QList<int>> teileNachSeiten(int seitenzahl, int proSeite) {
    const int k = std::max(1, proSeite);
    QList<QList<int>> teile;
    for (int a = 0; a < seitenzahl; a += k) {
        QList<int> teil;
        for (int i = a; i < seitenzahl && i < a + k; ++i)
            teil.append(i);
        teile.append(teil);
        // The part just made has reached the last page, so `a` is not stepped beyond the page
        // count. With 7 pages by 3 the parts start at 0, 3 and 6, and 6 > 4 ends the loop.
        if (a > seitenzahl - k)
            break;
    }
    return teile;
}

QList<QList<int>> teileNachBereichen(const QString& bereiche, int seitenzahl) {
    static const QRegularExpression trenner(QStringLiteral("[,;]"));
    // Takes "7", "1-3" and "7 - 8"; an open range such as "3-" or "-3" does not match and is
    // refused.
    static const QRegularExpression bereich(QStringLiteral("^([0-9]+)\\s*(?:-\\s*([0-9]+))?$"));
    QList<QList<int>> teile;
    for (const QString& roh : bereiche.split(trenner)) {
        const QString item = roh.trimmed();
        // Empty items are passed over, so a trailing comma or "1,,3" is accepted.
        if (item.isEmpty())
            continue;
        const QRegularExpressionMatch m = bereich.match(item);
        if (!m.hasMatch())
            throw FormatFehler(sprache::tr("Ungültiger Bereich: {0}", {item}));
        // `okB` starts true because a single page has no second number to convert. Digits too many
        // for 64 bits clear the flag and end in the same error as a page out of range.
        bool okA = false, okB = true;
        const qint64 a = m.captured(1).toLongLong(&okA);
        const qint64 b = m.captured(2).isEmpty() ? a : m.captured(2).toLongLong(&okB);
        if (!okA || !okB || a < 1 || b > seitenzahl || b < a)
            throw FormatFehler(sprache::tr("Seiten außerhalb 1 bis {0}: {1}", {seitenzahl, item}));
        QList<int> teil;
        teil.reserve(b - a + 1);
        // From 1-based inclusive to 0-based: "3-5" gives 2, 3, 4. Ranges may overlap or repeat;
        // "1-3,2" yields two parts that both hold index 1.
        for (qint64 i = a - 1; i < b; ++i)
            teil.append(int(i));
        teile.append(teil);
    }
    if (teile.isEmpty())
        throw FormatFehler(sprache::tr("Keine Seiten angegeben"));
    return teile;
}

QList<DokumentTeil> teileNachLesezeichen(const QList<LesezeichenPtr>& lesezeichen,
                                         const QList<LesezeichenZiel>& seiten) {
    QList<std::pair<int, QString>> starts;
    for (const LesezeichenPtr& l : lesezeichen) {
        if (!l || l->ebene() != 0)
            continue;
        // The position in `seiten` serves as the page index, so that list has to be complete and
        // in page order. A bookmark pointing at none of its pages is ignored.
        const auto it = std::find_if(seiten.begin(), seiten.end(), [&](const auto& s) { return l->zeigtAuf(s); });
        if (it == seiten.end())
            continue;
        const int seite = int(it - seiten.begin());
        // A second start on the same page would produce a part without pages.
        if (std::any_of(starts.begin(), starts.end(), [&](const auto& s) { return s.first == seite; }))
            continue;
        starts.append({seite, l->titel()});
    }
    // An outline need not follow page order, but each part ends where the next one starts, so the
    // starts must ascend.
    std::stable_sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<DokumentTeil> teile;
    // Without a usable bookmark the result is empty, not one part holding the whole document.
    if (starts.isEmpty())
        return teile;
    const auto bereich = [](int von, int bis) {
        QList<int> s;
        for (int i = von; i < bis; ++i)
            s.append(i);
        return s;
    };
    if (starts.first().first > 0)
        teile.append({bereich(0, starts.first().first), sprache::tr("Anfang")});
    for (qsizetype k = 0; k < starts.size(); ++k) {
        // With 10 pages and starts at 2 and 6 the parts are 0–1 ("Anfang"), 2–5 and 6–9.
        const int ende = k + 1 < starts.size() ? starts[k + 1].first : int(seiten.size());
        teile.append({bereich(starts[k].first, ende), starts[k].second});
    }
    return teile;
}

QString sichererDateiname(const QString& name) {
    QString s;
    s.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Tabs and line breaks lie below 0x20, so they turn into "_" here and never reach the
        // white space rule.
        const bool verboten = u < 0x20 || u == 0x7F || QStringView(u"\\/:*?\"<>|").contains(c);
        s += verboten ? QChar(u'_') : c;
    }
    static const QRegularExpression weiss(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    s = s.replace(weiss, QStringLiteral(" ")).trimmed();

    QString stamm = s;
    QString endung;
    const qsizetype p = s.lastIndexOf(u'.');
    // The 8 includes the dot. A leading dot starts no extension, so ".pdf" is all stem.
    if (p >= 1 && s.size() - p <= 8) {
        stamm = s.left(p);
        endung = s.mid(p);
    }
    // Cut before the trimming below, because the cut itself can leave a space or dot at the end.
    if (stamm.size() > 80)
        stamm.truncate(80);
    static const QRegularExpression schluss(QStringLiteral("[. ]+$"));
    stamm = stamm.remove(schluss).trimmed();
    endung = endung.remove(schluss);
    // Reached by "...", for example: its stem ".." and its extension "." are both stripped to
    // nothing.
    if (stamm.isEmpty())
        stamm = QStringLiteral("Teil");
    static const QRegularExpression geraet(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Tested on the trimmed stem without its extension, so "CON.txt" becomes "_CON.txt" while
    // "console.txt" stays.
    if (geraet.match(stamm).hasMatch())
        stamm.prepend(u'_');
    return stamm + endung;
}

}  // namespace velmor::export_
