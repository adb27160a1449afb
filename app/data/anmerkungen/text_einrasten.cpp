/*
 * Links text markup with the characters of a page through one box per character. In one direction
 * a dragged box selects characters, whose boxes are merged into line rectangles; in the other,
 * given rectangles select characters, which are joined into a short text. Both directions pair
 * text and boxes by index, bring edges into order first and decide by the centre of a character's
 * box.
 */
#include "data/anmerkungen/text_einrasten.h"

#include "plattform/ansicht_engine.h"
#include "plattform/engine_arbeiter.h"
#include "plattform/zukunft_vorab.h"

#include <algorithm>

namespace velmor::text_einrasten {

namespace {

bool leer(QChar c) { return c.isSpace(); }

// Expects `bereich` with ordered edges; with left greater than right or bottom greater than top no
// centre could match.
bool mitteIn(const PdfRechteck& box, const PdfRechteck& bereich) {
    const PdfPunkt m = box.mitte();
    return bereich.links <= m.x && m.x <= bereich.rechts && bereich.unten <= m.y && m.y <= bereich.oben;
}

}  // namespace

PdfRechteck normalisiert(const PdfRechteck& r) {
    return {std::min(r.links, r.rechts), std::min(r.unten, r.oben), std::max(r.links, r.rechts),
            std::max(r.unten, r.oben)};
}

// The box and index are captured by value because both lambdas may run after this call has
// returned.
QFuture<QList<PdfRechteck>> markierungAmText(qint64 handle, int index, const PdfRechteck& box) {
    // Not then() on the engine's future: attached while the job finishes,
    // it would run twice.
    return zukunft::danach(
        EngineArbeiter::instanz().mitDokument(handle,
                                              [index](FPDF_DOCUMENT d) { return ansicht_engine::seitenText(d, index); }),
        [box](const SeitenZeichen& zeichen) { return zeilenRechtecke(zeichen.text, zeichen.zeichenBoxen, box); });
}

QList<PdfRechteck> zeilenRechtecke(const QString& text, const QList<PdfRechteck>& boxen, const PdfRechteck& box) {
    const PdfRechteck bereich = normalisiert(box);
    const qsizetype n = std::min(text.size(), boxen.size());
    QList<PdfRechteck> behalten;
    for (qsizetype i = 0; i < n; ++i) {
        if (leer(text[i]))
            continue;
        const PdfRechteck b = normalisiert(boxen[i]);
        // The negated comparisons also drop a box whose width or height comes out as NaN.
        if (!(b.rechts - b.links > 0) || !(b.oben - b.unten > 0))
            continue;
        if (mitteIn(b, bereich))
            behalten.append(b);
    }
    return zeilenZusammenfassen(behalten);
}

QList<PdfRechteck> zeilenZusammenfassen(const QList<PdfRechteck>& boxen) {
    const auto hoeherZuerst = [](const PdfRechteck& a, const PdfRechteck& b) { return a.oben > b.oben; };
    QList<PdfRechteck> sortiert = boxen;
    // Highest boxes come first, so each line starts from its topmost box; equal tops keep their
    // incoming order.
    std::stable_sort(sortiert.begin(), sortiert.end(), hoeherZuerst);
    QList<PdfRechteck> zeilen;
    for (const PdfRechteck& b : std::as_const(sortiert)) {
        bool vereint = false;
        for (PdfRechteck& zeile : zeilen) {
            const double ueberlappung = std::min(b.oben, zeile.oben) - std::max(b.unten, zeile.unten);
            const double kleinere = std::min(b.oben - b.unten, zeile.oben - zeile.unten);
            // A line from 100 to 112 and a box from 98 to 108 overlap by 8, more than half of the
            // smaller height 10, so the line grows to 98 to 112. Later boxes are compared with
            // that grown line.
            if (ueberlappung > kleinere / 2) {
                zeile = zeile.vereint(b);
                vereint = true;
                break;
            }
        }
        if (!vereint)
            zeilen.append(b);
    }
    std::stable_sort(zeilen.begin(), zeilen.end(), hoeherZuerst);
    return zeilen;
}

QString textInRechtecken(const QString& text, const QList<PdfRechteck>& boxen, const QList<PdfRechteck>& bereiche) {
    QList<PdfRechteck> gross;
    gross.reserve(bereiche.size());
    // Edges are ordered before growing, so that the 1 pt moves each of them outwards.
    for (const PdfRechteck& b : bereiche)
        gross.append(normalisiert(b).erweitert(1));
    const qsizetype n = std::min(text.size(), boxen.size());
    QString puffer;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const PdfRechteck box = normalisiert(boxen[i]);
        const bool drin = !leer(c) && std::any_of(gross.begin(), gross.end(),
                                                  [&](const PdfRechteck& b) { return mitteIn(box, b); });
        // A skipped character leaves a blank, so that text from separate places does not run
        // together: "ab cd" with only b outside the areas gives "a cd" once simplified() has
        // merged the blanks.
        if (drin)
            puffer += c;
        else if (!puffer.isEmpty())
            puffer += u' ';
    }
    const QString ergebnis = puffer.simplified();
    if (ergebnis.size() <= maxTextLaenge)
        return ergebnis;
    // The ellipsis is one QChar, so 119 characters plus it make exactly maxTextLaenge.
    return ergebnis.left(maxTextLaenge - 1) + QChar(0x2026);
}

}  // namespace velmor::text_einrasten
