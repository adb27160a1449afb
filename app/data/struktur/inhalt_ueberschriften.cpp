// Headings found in the page text: the lines are read with their font size,
// boldness and height on the engine thread, and picked on the caller's.
#include "data/struktur/inhalt.h"

#include "plattform/engine_arbeiter.h"
#include "plattform/engine_objekte.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor::inhalt {

namespace {

// Limits the weight of one line in the body size: a line of 900 characters counts as 200 samples.
constexpr int probeJeZeile = 200;
constexpr int minLaenge = 2;
constexpr int maxLaenge = 120;
// On 20 pages, a text found on 7 of them is taken as a running header or footer and dropped, while
// one on 6 stays, since 6 is not above 0.3 · 20.
constexpr double wiederholAnteil = 0.3;
constexpr double grossFaktor = 1.2;
constexpr double nummerFaktor = 0.95;
constexpr int fettGewicht = 600;
constexpr int tiefsteEbene = 2;

}  // namespace

QFuture<QList<LesezeichenEintrag>> ueberschriftenErkennen(qint64 handle, int seiten) {
    EngineArbeiter& arbeiter = EngineArbeiter::instanz();
    if (!arbeiter.istOffen(handle))
        return QtFuture::makeReadyFuture(QList<LesezeichenEintrag>{});
    const int lesen = std::clamp(seiten, 0, maxUeberschriftSeiten);
    // The picking is off the engine thread, so it holds up no rendering.
    return arbeiter.mitDokument(handle, [lesen](FPDF_DOCUMENT d) { return _zeilenLesen(d, lesen); })
        .then(QtFuture::Launch::Async,
              [seiten](const QList<TextZeile>& zeilen) { return ueberschriftenAusZeilen(zeilen, seiten); })
        .onFailed([handle](const ZustandsFehler& f) -> QList<LesezeichenEintrag> {
            // Closed while it waited: a closed document has no headings.
            if (!EngineArbeiter::instanz().istOffen(handle))
                return {};
            // The document is still open, so the state error has another cause and goes on to the
            // caller.
            throw f;
        });
}

QList<TextZeile> _zeilenLesen(FPDF_DOCUMENT dokument, int seiten) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    static const QRegularExpression leer(QStringLiteral("\\s+"));
    QList<TextZeile> zeilen;
    EngineArena arena;
    double* box = arena.neu<double>(4);
    float* rahmen = arena.neu<float>(4);
    for (int index = 0; index < seiten; ++index) {
        EngineSeite seite(dokument, index);
        // A page that fails to load is passed over, but the others keep their true number because
        // it comes from index.
        if (!seite)
            continue;
        EngineTextSeite text(seite.get());
        if (!text)
            continue;
        double unten = 0;
        // The media box is asked only when there is no crop box, and without either the lower edge
        // stays 0. The smaller y is taken because a box may name its corners in either order.
        if (pd.FPDFPage_GetCropBox(seite.get(), &rahmen[0], &rahmen[1], &rahmen[2], &rahmen[3]) ||
            pd.FPDFPage_GetMediaBox(seite.get(), &rahmen[0], &rahmen[1], &rahmen[2], &rahmen[3]))
            unten = std::min(rahmen[1], rahmen[3]);

        QString puffer;
        double summe = 0;
        int fett = 0, gezaehlt = 0;
        double oben = -std::numeric_limits<double>::infinity();
        // Closes the line collected so far and resets all its counters. A line is bold only when
        // more than half of its counted characters are: 4 of 7 will do, 3 of 6 will not. Its size
        // is the mean over the same characters.
        const auto zeileEnde = [&] {
            puffer.replace(leer, QStringLiteral(" "));
            const QString t = puffer.trimmed();
            if (!t.isEmpty() && gezaehlt > 0)
                zeilen.append({fett * 2 > gezaehlt, summe / gezaehlt, oben - unten, index + 1, t});
            puffer.clear();
            summe = 0;
            fett = gezaehlt = 0;
            oben = -std::numeric_limits<double>::infinity();
        };
        const int anzahl = pd.FPDFText_CountChars(text.get());
        for (int i = 0; i < anzahl; ++i) {
            const unsigned int c = pd.FPDFText_GetUnicode(text.get(), i);
            // A CR followed by LF ends the line twice; the second call finds an empty buffer and
            // adds nothing.
            if (c == 10 || c == 13) {
                zeileEnde();
                continue;
            }
            puffer.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
            // Spaces stay in the text but say nothing about size, weight or height, so they are
            // left out of the averages.
            if (c == 32)
                continue;
            summe += pd.FPDFText_GetFontSize(text.get(), i);
            if (pd.FPDFText_GetFontWeight(text.get(), i) >= fettGewicht)
                ++fett;
            ++gezaehlt;
            if (pd.FPDFText_GetCharBox(text.get(), i, &box[0], &box[1], &box[2], &box[3]))
                oben = std::max(oben, box[3]);
        }
        // The last line of a page need not end in a break; without this call its text would be
        // lost.
        zeileEnde();
    }
    return zeilen;
}

QList<LesezeichenEintrag> ueberschriftenAusZeilen(const QList<TextZeile>& zeilen, int seitenzahl) {
    if (zeilen.isEmpty())
        return {};
    // Each line adds its size once per character, so the median follows the bulk of the text. With
    // 10 characters at 18 pt and 60 at 10 pt, index 35 of the 70 sorted samples gives a body size
    // of 10.
    std::vector<double> probe;
    for (const TextZeile& z : zeilen)
        probe.insert(probe.end(), static_cast<size_t>(std::min<qsizetype>(z.text.size(), probeJeZeile)), z.groesse);
    if (probe.empty())
        return {};
    std::sort(probe.begin(), probe.end());
    const double koerper = probe[probe.size() / 2];

    // Sets of pages, so a text repeated on one page counts once for it.
    QHash<QString, QSet<int>> seitenJeText;
    for (const TextZeile& z : zeilen)
        seitenJeText[z.text].insert(z.seite);

    // untranslated: the letters a heading needs, a pattern
    static const QRegularExpression buchstabe(QStringLiteral("[A-Za-zÄÖÜäöüß]"));
    // Matches openings such as "2.1 Text", "B. Text" or "IV. Text"; a bare number with nothing
    // after it does not match.
    static const QRegularExpression nummeriert(QStringLiteral("^(\\d+(\\.\\d+)*\\.?|[A-Z]\\.|[IVX]+\\.)\\s+\\S"));
    static const QRegularExpression nummer(QStringLiteral("^(\\d+(?:\\.\\d+)*)\\.?\\s"));
    // Points into zeilen, which must stay unchanged until the result is built.
    QList<const TextZeile*> behalten;
    for (const TextZeile& z : zeilen) {
        const qsizetype n = z.text.size();
        if (n < minLaenge || n > maxLaenge)
            continue;
        int buchstaben = 0;
        // Two letters are enough, so the count stops there; "12 / 34" has none and drops out.
        for (auto it = buchstabe.globalMatch(z.text); it.hasNext() && buchstaben < 2; it.next())
            ++buchstaben;
        if (buchstaben < 2)
            continue;
        // Short documents are exempt: on three pages the limit would be 0.9, and even a text seen
        // once would exceed it.
        if (seitenzahl > 3 && seitenJeText.value(z.text).size() > wiederholAnteil * seitenzahl)
            continue;
        const bool gross = z.groesse >= grossFaktor * koerper;
        const bool fettNummer =
            z.fett && z.groesse >= nummerFaktor * koerper && nummeriert.match(z.text).hasMatch();
        if (gross || fettNummer)
            behalten.append(&z);
    }
    if (behalten.isEmpty())
        return {};
    // Sizes are compared in half points, so 13.9 and 14.1 both become 14 and share one level.
    const auto gerundet = [](double g) { return std::round(g * 2) / 2; };
    QList<double> groessen;
    for (const TextZeile* z : std::as_const(behalten))
        if (!groessen.contains(gerundet(z->groesse)))
            groessen.append(gerundet(z->groesse));
    std::sort(groessen.begin(), groessen.end(), std::greater<>());
    QList<LesezeichenEintrag> ergebnis;
    for (const TextZeile* z : std::as_const(behalten)) {
        // Rank 0 is the largest size among the kept lines, not among all lines.
        const int rang = static_cast<int>(groessen.indexOf(gerundet(z->groesse)));
        int tiefe = 0;
        // The dots inside the number give a least depth: "2.1.3 Text" has two and lands on level 2
        // even in the largest size, while "2. Text" has depth 0 and leaves the level to the size.
        if (const QRegularExpressionMatch m = nummer.match(z->text); m.hasMatch())
            tiefe = static_cast<int>(m.captured(1).count(QLatin1Char('.')));
        ergebnis.append({std::min(std::max(rang, tiefe), tiefsteEbene), z->oben, z->seite, z->text});
    }
    return ergebnis;
}

}  // namespace velmor::inhalt
