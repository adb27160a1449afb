#include "data/seitentext/text_objekt_pdfium.h"

#include "data/seitentext/schriften_pdfium.h"

#include <algorithm>
#include <cmath>

namespace velmor::anmerkungen_schreiben {

namespace {

const PdfiumBindungen& pd() { return pdfium::_pdfiumLaden(); }

double hoehe(const PdfRechteck& r) { return r.oben - r.unten; }
double breite(const PdfRechteck& r) { return r.rechts - r.links; }

FS_MATRIX matrixVon(FPDF_PAGEOBJECT objekt) {
    FS_MATRIX m{1, 0, 0, 1, 0, 0};
    pd().FPDFPageObj_GetMatrix(objekt, &m);
    return m;
}

TextEintraege nachLinks(TextEintraege zeile) {
    std::stable_sort(zeile.begin(), zeile.end(),
                     [](const TextEintrag& a, const TextEintrag& b) { return a.rahmen.links < b.rahmen.links; });
    return zeile;
}

bool enthaelt(const TextEintraege& zeile, FPDF_PAGEOBJECT objekt) {
    return std::any_of(zeile.cbegin(), zeile.cend(), [&](const TextEintrag& e) { return e.objekt == objekt; });
}

}  // namespace

TextEintraege _zeileUm(const TextEintraege& eintraege, qsizetype position) {
    const TextEintrag& treffer = eintraege[position];
    const double h = hoehe(treffer.rahmen);
    const double u = treffer.rahmen.unten;
    const double o = treffer.rahmen.oben;
    // Text set glyph by glyph has boxes as high as each glyph (an
    // underscore, a comma): there the baseline and the size tell the line.
    const FS_MATRIX tm = matrixVon(treffer.objekt);
    const double tv = _sichtbareGroesse(treffer.objekt);
    const bool aufrecht = std::abs(tm.b) < 0.001 && std::abs(tm.c) < 0.001 && tv > 0;
    TextEintraege kandidaten;
    for (const TextEintrag& e : eintraege) {
        const double eh = hoehe(e.rahmen);
        const bool gleichHoch = std::abs(e.rahmen.unten - u) < 0.3 * h && eh > 0.6 * h && eh < 1.6 * h;
        // A smaller piece raised or lowered within the line's band (the A
        // of the LaTeX logo, an index) belongs to the line as well; left
        // out, its letter would be missing from the edited text and stay
        // on the page beside the new one.
        const bool erhoeht = eh > 0 && eh <= 0.6 * h && e.rahmen.unten >= u - 0.3 * h && e.rahmen.oben <= o + 0.3 * h;
        bool gleicheGrundlinie = false;
        if (aufrecht && !gleichHoch && !erhoeht) {
            const FS_MATRIX m = matrixVon(e.objekt);
            const double v = _sichtbareGroesse(e.objekt);
            gleicheGrundlinie = std::abs(m.b) < 0.001 && std::abs(m.c) < 0.001 && std::abs(m.f - tm.f) < 0.1 * tv &&
                                v > 0.9 * tv && v < 1.1 * tv;
        }
        if (gleichHoch || erhoeht || gleicheGrundlinie)
            kandidaten.append(e);
    }
    kandidaten = nachLinks(kandidaten);
    const auto it = std::find_if(kandidaten.cbegin(), kandidaten.cend(),
                                 [&](const TextEintrag& e) { return e.objekt == treffer.objekt; });
    if (it == kandidaten.cend())
        return {};
    const qsizetype j = it - kandidaten.cbegin();
    // A glyph hit alone (text set glyph by glyph, a low underscore or full
    // stop) reaches its neighbours as far as a word space of its size: a
    // monospaced word space is wider than the height of a small letter.
    const double weite = aufrecht ? std::max(h, 1.2 * tv) : h;
    qsizetype a = j, e = j;
    while (a > 0 && kandidaten[a].rahmen.links - kandidaten[a - 1].rahmen.rechts < weite)
        --a;
    while (e + 1 < kandidaten.size() && kandidaten[e + 1].rahmen.links - kandidaten[e].rahmen.rechts < weite)
        ++e;
    return kandidaten.mid(a, e - a + 1);
}

QList<TextEintraege> _absatzUm(const QList<TextEintraege>& zeilen, qsizetype start,
                               const std::function<QString(const TextEintraege&)>& textVon) {
    const TextEintraege& s = zeilen[start];
    auto waagerecht = [](const TextEintraege& z) {
        const FS_MATRIX m = matrixVon(z.first().objekt);
        return std::abs(m.b) < 0.001 && std::abs(m.c) < 0.001;
    };
    auto grundlinie = [](const TextEintraege& z) { return double(matrixVon(z.first().objekt).f); };
    auto groesse = [](const TextEintraege& z) { return _sichtbareGroesse(z.first().objekt); };
    if (!waagerecht(s))
        return {s};
    const double sg = groesse(s);
    const PdfRechteck r = _zeilenRahmen(s);

    struct Kandidat {
        const TextEintraege* zeile;
        PdfRechteck rahmen;
        double grund;
    };
    QList<Kandidat> k;
    for (const TextEintraege& l : zeilen) {
        if (!waagerecht(l) || !(std::abs(groesse(l) - sg) < 0.08 * sg))
            continue;
        const PdfRechteck lr = _zeilenRahmen(l);
        if (lr.rechts > r.links && lr.links < r.rechts)
            k.append({&l, lr, grundlinie(l)});
    }
    std::stable_sort(k.begin(), k.end(), [](const Kandidat& a, const Kandidat& b) { return a.grund > b.grund; });
    const auto it = std::find_if(k.cbegin(), k.cend(), [&](const Kandidat& c) { return c.zeile == &s; });
    if (it == k.cend())
        return {s};
    const qsizetype j = it - k.cbegin();

    // The cells of a table: a short line with another line beside it on
    // its baseline. Two rows of one column are no paragraph, even when
    // they stand at an even distance like one.
    QList<std::pair<double, PdfRechteck>> nachGrund;
    nachGrund.reserve(zeilen.size());
    for (const TextEintraege& l : zeilen)
        nachGrund.append({grundlinie(l), _zeilenRahmen(l)});
    std::sort(nachGrund.begin(), nachGrund.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    auto zelle = [&](const Kandidat& c) {
        if (textVon(*c.zeile).split(u' ', Qt::SkipEmptyParts).size() > 3)
            return false;
        auto von = std::lower_bound(nachGrund.cbegin(), nachGrund.cend(), c.grund - 0.3 * sg,
                                    [](const auto& a, double y) { return a.first < y; });
        // A bounded look: a page of thousands of lines on one baseline
        // costs no more than a few of them.
        for (int n = 0; von != nachGrund.cend() && von->first < c.grund + 0.3 * sg && n < 64; ++von, ++n)
            if (von->second.rechts < c.rahmen.links || von->second.links > c.rahmen.rechts)
                return true;
        return false;
    };

    std::optional<double> erwartet;
    auto abstand = [&](qsizetype p, qsizetype q) { return k[p].grund - k[q].grund; };
    auto passt = [&](qsizetype p, qsizetype q) {
        const double d = abstand(p, q);
        if (d < 0.9 * sg || d > 2.2 * sg)
            return false;
        if (zelle(k[p]) && zelle(k[q]))
            return false;
        if (erwartet && std::abs(d - *erwartet) > 0.08 * *erwartet)
            return false;
        const double delta = k[p].rahmen.links - k[q].rahmen.links;
        const bool ok = std::abs(delta) < 0.6 * sg || (delta > 0 && delta < 4 * sg);
        if (ok && !erwartet)
            erwartet = d;
        return ok;
    };

    // Whether line `oben` ended its paragraph: the first word of the line
    // below, and a space, would have fitted into the room left on it.
    auto endetAbsatz = [&](qsizetype unten, double platz) {
        const QString t = textVon(*k[unten].zeile).trimmed();
        const double mittel = t.isEmpty() ? 0 : breite(k[unten].rahmen) / double(t.size());
        const qsizetype leer = t.indexOf(u' ');
        const double erstesWort = double(leer < 0 ? t.size() : leer);
        return platz > (erstesWort + 1) * mittel * 1.05;
    };

    qsizetype o = j;
    while (o > 0) {
        if (!passt(o - 1, o))
            break;
        // A short line above ends the paragraph before this one; measured
        // at the right edges, so that an indented first line is not short.
        if (endetAbsatz(o, k[o].rahmen.rechts - k[o - 1].rahmen.rechts))
            break;
        if (k[o - 1].rahmen.links - k[o].rahmen.links > 0.6 * sg) {
            // An indented first line opens the paragraph.
            --o;
            break;
        }
        --o;
    }
    double w = 0;
    for (qsizetype i = o; i <= j; ++i)
        w = std::max(w, breite(k[i].rahmen));
    qsizetype e = j;
    while (e + 1 < k.size()) {
        const qsizetype n = e + 1;
        if (!passt(e, n))
            break;
        // The next line's first word would have fitted: this line ended
        // its paragraph.
        if (endetAbsatz(n, std::max(w, breite(k[n].rahmen)) - breite(k[e].rahmen)))
            break;
        e = n;
    }
    QList<TextEintraege> absatz;
    for (qsizetype i = o; i <= e; ++i)
        absatz.append(*k[i].zeile);
    return absatz;
}

std::optional<TextObjektInfo> _textObjektImHintergrund(FPDF_DOCUMENT dokument, int index, PdfPunkt punkt) {
    const PdfiumBindungen& p = pd();
    const auto s = _textSeiteOeffnen(dokument, index);
    if (!s)
        return std::nullopt;
    const PdfPunkt pa{punkt.x + s->ursprung.x, punkt.y + s->ursprung.y};
    const TextEintraege eintraege = _textObjekte(s->seite.get());

    std::optional<qsizetype> gewinner;
    double kleinste = 0;
    for (qsizetype i = 0; i < eintraege.size(); ++i) {
        const PdfRechteck& r = eintraege[i].rahmen;
        if (pa.x < r.links - 2 || pa.x > r.rechts + 2 || pa.y < r.unten - 2 || pa.y > r.oben + 2)
            continue;
        const double flaeche = breite(r) * hoehe(r);
        if (!gewinner || flaeche < kleinste) {
            gewinner = i;
            kleinste = flaeche;
        }
    }
    if (!gewinner)
        return std::nullopt;
    // An object without height forms no line: nothing to edit there.
    const TextEintraege zeile = _zeileUm(eintraege, *gewinner);
    if (zeile.isEmpty())
        return std::nullopt;
    auto textVon = [&](const TextEintraege& z) { return _zeilenText(nachLinks(z), s->text.get()); };
    const QString text = _zeilenText(zeile, s->text.get());
    if (text.trimmed().isEmpty())
        return std::nullopt;

    TextObjektInfo info;
    info.text = text;
    info.rechteck = _zeilenRahmen(zeile).verschoben(-s->ursprung.x, -s->ursprung.y);

    const QList<TextEintraege> zeilen = _alleZeilen(eintraege);
    const FPDF_PAGEOBJECT objekt = eintraege[*gewinner].objekt;
    const auto start = std::find_if(zeilen.cbegin(), zeilen.cend(),
                                    [&](const TextEintraege& z) { return enthaelt(z, objekt); });
    if (start != zeilen.cend()) {
        const QList<TextEintraege> absatz = _absatzUm(zeilen, start - zeilen.cbegin(), textVon);
        if (absatz.size() >= 2) {
            QList<TextZeile> absatzZeilen;
            for (const TextEintraege& z : absatz)
                absatzZeilen.append(
                    {_zeilenRahmen(z).verschoben(-s->ursprung.x, -s->ursprung.y), textVon(z)});
            info.absatzZeilen = absatzZeilen;
        }
    }

    FPDF_PAGEOBJECT erstes = zeile.first().objekt;
    FPDF_FONT schrift = p.FPDFTextObj_GetFont(erstes);
    if (schrift) {
        info.schrift = _schriftStil(schrift).name();
        info.eingebettet = p.FPDFFont_GetIsEmbedded(schrift) != 0;
    }
    info.groesse = _sichtbareGroesse(erstes);
    unsigned r = 0, g = 0, b = 0, a = 0;
    p.FPDFPageObj_GetFillColor(erstes, &r, &g, &b, &a);
    info.farbe = 0xFF000000u | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
    return info;
}

QFuture<std::optional<TextObjektInfo>> textObjektBei(qint64 handle, int seitenNummer, PdfPunkt punkt) {
    const int index = seitenNummer - 1;
    return EngineArbeiter::instanz().mitDokument(
        handle, [index, punkt](FPDF_DOCUMENT dokument) { return _textObjektImHintergrund(dokument, index, punkt); },
        EnginePrioritaet::Hoch);
}

}  // namespace velmor::anmerkungen_schreiben
