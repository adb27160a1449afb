#include "data/seitentext/text_aendern_pdfium.h"

#include "data/seitentext/text_pdfium.h"
#include "data/fehler.h"
#include "plattform/engine_arbeiter.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <exception>

namespace velmor::anmerkungen_schreiben {

namespace {

const PdfiumBindungen& pd() { return pdfium::_pdfiumLaden(); }

FS_MATRIX matrixVon(FPDF_PAGEOBJECT objekt) {
    FS_MATRIX m{1, 0, 0, 1, 0, 0};
    pd().FPDFPageObj_GetMatrix(objekt, &m);
    return m;
}

// Takes the object out of the page and destroys it.
void entfernen(FPDF_PAGE seite, FPDF_PAGEOBJECT objekt) {
    if (pd().FPDFPage_RemoveObject(seite, objekt))
        EngineSeitenObjekt weg(objekt);
}

void fuellen(FPDF_PAGEOBJECT objekt, const TextFarbe& f) { pd().FPDFPageObj_SetFillColor(objekt, f.r, f.g, f.b, f.a); }

// A text object of `text` in the font at `groesse`, with the matrix
// (a, 0, 0, d, x, y); owned by the caller until a page takes it.
EngineSeitenObjekt zeilenObjekt(FPDF_DOCUMENT dokument, FPDF_FONT schrift, double groesse, const QString& text,
                                double a, double d, double x, double y, EngineArena& arena) {
    const PdfiumBindungen& p = pd();
    EngineSeitenObjekt objekt(p.FPDFPageObj_CreateTextObj(dokument, schrift, float(groesse)));
    if (!objekt)
        throw ZustandsFehler(QStringLiteral("Textobjekt ließ sich nicht anlegen"));
    p.FPDFText_SetText(objekt.get(), engine_objekte::breitText(text, arena));
    const FS_MATRIX m{float(a), 0, 0, float(d), float(x), float(y)};
    p.FPDFPageObj_SetMatrix(objekt.get(), &m);
    return objekt;
}

QStringList woerter(const QString& text) { return text.split(u' ', Qt::SkipEmptyParts); }

}  // namespace

TextFarbe _textFarbe(const TextAenderung& aenderung, FPDF_PAGEOBJECT objekt) {
    if (aenderung.farbe)
        return TextFarbe::ausArgb(*aenderung.farbe);
    TextFarbe farbe;
    unsigned r = 0, g = 0, b = 0, a = 255;
    if (pd().FPDFPageObj_GetFillColor(objekt, &r, &g, &b, &a))
        farbe = {r, g, b, a};
    return farbe;
}

double _groessenFaktor(const TextAenderung& aenderung, FPDF_PAGEOBJECT objekt) {
    // A size that is no positive finite number is no size.
    if (!aenderung.groesse || !std::isfinite(*aenderung.groesse) || *aenderung.groesse <= 0)
        return 1;
    const double sichtbar = _sichtbareGroesse(objekt);
    return sichtbar != 0 ? *aenderung.groesse / sichtbar : 1;
}

void _textLinien(FPDF_PAGE seite, FPDF_PAGEOBJECT objekt, const TextAenderung& aenderung, const TextFarbe& farbe) {
    if (!aenderung.unterstrichen && !aenderung.durchgestrichen)
        return;
    const PdfiumBindungen& p = pd();
    float links = 0, unten = 0, rechts = 0, oben = 0;
    if (!p.FPDFPageObj_GetBounds(objekt, &links, &unten, &rechts, &oben))
        return;
    const double grund = matrixVon(objekt).f;
    const double v = _sichtbareGroesse(objekt);
    QList<double> hoehen;
    if (aenderung.unterstrichen)
        hoehen << grund - 0.12 * v;
    if (aenderung.durchgestrichen)
        hoehen << grund + 0.28 * v;
    for (double y : hoehen) {
        EngineSeitenObjekt linie(p.FPDFPageObj_CreateNewPath(links, float(y)));
        if (!linie)
            continue;
        p.FPDFPath_LineTo(linie.get(), rechts, float(y));
        p.FPDFPageObj_SetStrokeColor(linie.get(), farbe.r, farbe.g, farbe.b, farbe.a);
        p.FPDFPageObj_SetStrokeWidth(linie.get(), float(std::max(0.06 * v, 0.4)));
        p.FPDFPath_SetDrawMode(linie.get(), FPDF_FILLMODE_NONE, 1);
        p.FPDFPage_InsertObject(seite, linie.loslassen());
    }
}

std::optional<QString> _textErsetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                     const PdfPunkt& ursprung, SchriftCache& cache, EngineArena& arena) {
    const PdfiumBindungen& p = pd();
    std::optional<TextEintraege> zeile;
    {
        EngineTextSeite textSeite(seite);
        zeile = _zeileFinden(seite, textSeite.get(), aenderung.rechteck.verschoben(ursprung.x, ursprung.y),
                             aenderung.alt);
    }
    if (!zeile)
        return std::nullopt;
    FPDF_PAGEOBJECT bezug = zeile->first().objekt;
    FPDF_FONT schrift = p.FPDFTextObj_GetFont(bezug);
    const SchriftStil stil = _schriftStil(schrift);
    const TextFarbe farbe = _textFarbe(aenderung, bezug);
    const double faktor = _groessenFaktor(aenderung, bezug);

    const bool neueGroesse = aenderung.groesse && std::isfinite(*aenderung.groesse) && *aenderung.groesse > 0;
    if (!neueGroesse && !aenderung.farbe && !aenderung.mitFormat() &&
        _schriftReicht(dokument, schrift, aenderung.neu, arena)) {
        // The object keeps its font, size, matrix and colour.
        for (qsizetype i = 1; i < zeile->size(); ++i)
            entfernen(seite, (*zeile)[i].objekt);
        p.FPDFText_SetText(bezug, engine_objekte::breitText(aenderung.neu, arena));
        return stil.name();
    }

    std::optional<SchriftWahl> wahl;
    if (aenderung.schriftGeaendert())
        wahl = _gewaehlteSchrift(dokument, stil, aenderung, aenderung.neu, cache, arena);
    if (!wahl)
        wahl = _passendeSchrift(dokument, schrift, aenderung.neu, cache, arena);
    if (!wahl)
        return std::nullopt;

    float groesse = 0;
    p.FPDFTextObj_GetFontSize(bezug, &groesse);
    EngineSeitenObjekt neu(p.FPDFPageObj_CreateTextObj(dokument, wahl->schrift, float(groesse * faktor)));
    if (!neu)
        return std::nullopt;
    p.FPDFText_SetText(neu.get(), engine_objekte::breitText(aenderung.neu, arena));
    // Rotation and skew stay as they were.
    const FS_MATRIX m = matrixVon(bezug);
    p.FPDFPageObj_SetMatrix(neu.get(), &m);
    fuellen(neu.get(), farbe);
    FPDF_PAGEOBJECT eingefuegt = neu.get();
    p.FPDFPage_InsertObject(seite, neu.loslassen());
    for (const TextEintrag& e : *zeile)
        entfernen(seite, e.objekt);
    _textLinien(seite, eingefuegt, aenderung, farbe);
    return wahl->name;
}

std::optional<QString> _absatzErsetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const TextAenderung& aenderung,
                                       const PdfPunkt& ursprung, SchriftCache& cache, EngineArena& arena,
                                       const Silbentrennung* trennung) {
    const PdfiumBindungen& p = pd();
    if (!aenderung.absatzZeilen || aenderung.absatzZeilen->isEmpty())
        return std::nullopt;

    // 1. Every line must be there, or nothing changes.
    QList<TextEintraege> zeilen;
    {
        EngineTextSeite textSeite(seite);
        ZeilenSuche suche(seite, textSeite.get());
        for (const TextZeile& z : *aenderung.absatzZeilen) {
            auto zeile = suche.finden(z.rechteck.verschoben(ursprung.x, ursprung.y), z.text);
            if (!zeile)
                return std::nullopt;
            zeilen.append(std::move(*zeile));
        }
    }

    // 2. Reference values.
    FPDF_PAGEOBJECT bezug = zeilen.first().first().objekt;
    const FS_MATRIX m = matrixVon(bezug);
    const double x1 = m.e, y1 = m.f;
    double xn = x1, abstand = 0;
    if (zeilen.size() >= 2) {
        const FS_MATRIX m2 = matrixVon(zeilen[1].first().objekt);
        xn = m2.e;
        abstand = y1 - m2.f;
    }
    float s = 0;
    p.FPDFTextObj_GetFontSize(bezug, &s);
    const double v = _sichtbareGroesse(bezug);
    const double faktor = _groessenFaktor(aenderung, bezug);

    // 3. and 4. Colour and font.
    const TextFarbe farbe = _textFarbe(aenderung, bezug);
    FPDF_FONT alteSchrift = p.FPDFTextObj_GetFont(bezug);
    std::optional<SchriftWahl> wahl;
    if (aenderung.schriftGeaendert())
        wahl = _gewaehlteSchrift(dokument, _schriftStil(alteSchrift), aenderung, aenderung.neu, cache, arena);
    if (!wahl)
        wahl = _passendeSchrift(dokument, alteSchrift, aenderung.neu, cache, arena);
    if (!wahl)
        return std::nullopt;

    // 5. Line distance.
    if (!(abstand > 0))
        abstand = 1.2 * v;
    const double zeilenabstand =
        aenderung.zeilenabstand && *aenderung.zeilenabstand > 0 && std::isfinite(*aenderung.zeilenabstand) && v > 0
            ? v * faktor * *aenderung.zeilenabstand
            : abstand * faktor;

    // 6. Frames and width.
    double rmax = -std::numeric_limits<double>::infinity();
    double lmin = std::numeric_limits<double>::infinity();
    for (const TextEintraege& z : zeilen) {
        const PdfRechteck r = _zeilenRahmen(z);
        rmax = std::max(rmax, r.rechts);
        lmin = std::min(lmin, r.links);
    }
    const double breite = rmax - std::min(x1, xn) + 0.5;

    // 7. Wrap.
    const double groesse = double(s) * faktor;
    auto messen = [&](const QString& text) -> double {
        EngineSeitenObjekt o = zeilenObjekt(dokument, wahl->schrift, groesse, text, m.a, m.d, 0, 0, arena);
        float l = 0, u = 0, r = 0, ob = 0;
        return p.FPDFPageObj_GetBounds(o.get(), &l, &u, &r, &ob) ? double(r - l) : 0.0;
    };
    text_aenderung::Trennen trennen;
    if (aenderung.silbentrennung && trennung)
        trennen = [trennung](const QString& wort) { return trennung->stellenImText(wort); };
    const QList<UmbruchZeile> neueZeilen = text_aenderung::umbrechenMitEnde(aenderung.neu, messen, trennen, breite);

    // 8. The insertion place, then the old objects go. Objects removed in
    // front of the reference object move it forward in the list.
    QSet<FPDF_PAGEOBJECT> weg;
    for (const TextEintraege& z : zeilen)
        for (const TextEintrag& e : z)
            weg.insert(e.objekt);
    // One walk up to the reference object counts both; a paragraph set one
    // glyph per object would cost the square if each were looked up alone.
    // Without the reference object the lines go first (the clamp below).
    int einfuegen = 0, davor = 0;
    const int anzahl = p.FPDFPage_CountObjects(seite);
    for (int i = 0; i < anzahl; ++i) {
        FPDF_PAGEOBJECT o = p.FPDFPage_GetObject(seite, i);
        if (o == bezug) {
            einfuegen = i;
            break;
        }
        if (weg.contains(o))
            ++davor;
    }
    for (FPDF_PAGEOBJECT o : std::as_const(weg))
        entfernen(seite, o);
    einfuegen = std::clamp(einfuegen - davor, 0, p.FPDFPage_CountObjects(seite));

    // 9. The new lines, in the old paragraph's place in the drawing order.
    auto setzen = [&](EngineSeitenObjekt objekt, bool linien) {
        fuellen(objekt.get(), farbe);
        FPDF_PAGEOBJECT o = objekt.get();
        if (!p.FPDFPage_InsertObjectAtIndex(seite, o, size_t(einfuegen)))
            p.FPDFPage_InsertObject(seite, o);
        objekt.loslassen();
        ++einfuegen;
        if (linien)
            _textLinien(seite, o, aenderung, farbe);
    };
    const TextAusrichtung ausrichtung = aenderung.ausrichtung.value_or(TextAusrichtung::links);
    for (qsizetype k = 0; k < neueZeilen.size(); ++k) {
        const QString& t = neueZeilen[k].text;
        if (t.isEmpty())
            continue;
        const double start = k == 0 ? x1 : xn;
        const double y = y1 - double(k) * zeilenabstand;
        auto objekt = [&](const QString& text, double x) {
            return zeilenObjekt(dokument, wahl->schrift, groesse, text, m.a, m.d, x, y, arena);
        };
        switch (ausrichtung) {
        case TextAusrichtung::links:
            setzen(objekt(t, start), true);
            break;
        case TextAusrichtung::zentriert:
            setzen(objekt(t, (lmin + rmax) / 2 - messen(t) / 2), true);
            break;
        case TextAusrichtung::rechts:
            setzen(objekt(t, rmax - messen(t)), true);
            break;
        case TextAusrichtung::block: {
            const QStringList w = woerter(t);
            if (neueZeilen[k].absatzEnde || w.size() < 2) {
                setzen(objekt(t, start), true);
                break;
            }
            QList<double> breiten;
            for (const QString& wort : w)
                breiten << messen(wort);
            const QList<double> xs = text_aenderung::blocksatzPositionen(breiten, start, rmax);
            for (qsizetype i = 0; i < w.size(); ++i)
                setzen(objekt(w[i], xs[i]), false);
            if (aenderung.unterstrichen || aenderung.durchgestrichen) {
                // The lines run across the justified width.
                const double ganz = messen(t);
                EngineSeitenObjekt hilfe = objekt(t, start);
                if (ganz > 0) {
                    const FS_MATRIX gestreckt{float(m.a * (rmax - start) / ganz), 0, 0, float(m.d), float(start),
                                              float(y)};
                    p.FPDFPageObj_SetMatrix(hilfe.get(), &gestreckt);
                }
                _textLinien(seite, hilfe.get(), aenderung, farbe);
            }
            break;
        }
        }
    }
    return wahl->name;
}

QList<TextErgebnis> _aendernImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<TextAenderungPtr>>& aenderungen,
                                          Silbentrennung::Zeiger trennung, const SchriftDateien& dateien) {
    const PdfiumBindungen& p = pd();
    EngineArena arena;
    SchriftCache cache(dateien);
    QList<TextErgebnis> ergebnis;
    for (auto it = aenderungen.cbegin(); it != aenderungen.cend(); ++it) {
        EngineSeite seite(dokument, it.key());
        if (!seite)
            continue;
        const PdfPunkt ursprung = engine_objekte::seitenUrsprung(seite.get());
        for (const TextAenderungPtr& a : it.value()) {
            if (!a)
                continue;
            const std::optional<QString> name =
                a->absatzZeilen
                    ? _absatzErsetzen(dokument, seite.get(), *a, ursprung, cache, arena, trennung.get())
                    : _textErsetzen(dokument, seite.get(), *a, ursprung, cache, arena);
            ergebnis.append({it.key(), name.value_or(TextErgebnis::nichtGefunden())});
        }
        p.FPDFPage_GenerateContent(seite.get());
    }
    return ergebnis;
}

QFuture<QList<TextErgebnis>> textAenderungenInDokument(qint64 handle,
                                                       const QMap<int, QList<TextAenderungPtr>>& aenderungen) {
    const bool trennen = std::any_of(aenderungen.cbegin(), aenderungen.cend(), [](const QList<TextAenderungPtr>& l) {
        return std::any_of(l.cbegin(), l.cend(), [](const TextAenderungPtr& a) { return a && a->silbentrennung; });
    });
    std::optional<QString> muster;
    if (trennen) {
        try {
            muster = Silbentrennung::musterText().result();
        } catch (...) {
            return QtFuture::makeExceptionalFuture<QList<TextErgebnis>>(std::current_exception());
        }
    }
    return EngineArbeiter::instanz().mitDokument(handle, [aenderungen, muster](FPDF_DOCUMENT dokument) {
        const Silbentrennung::Zeiger trennung = muster ? Silbentrennung::ausText(*muster) : nullptr;
        return _aendernImHintergrund(dokument, aenderungen, trennung, SchriftDateien::system());
    });
}

}  // namespace velmor::anmerkungen_schreiben
