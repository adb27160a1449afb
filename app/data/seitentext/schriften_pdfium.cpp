#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/schrift_laeufe.h"

#include "l10n/formen.h"
#include "l10n/sprache.h"

#include "data/seitentext/schrift_teilmenge.h"
#include "data/seitentext/text_aendern_pdfium.h"
#include "data/seitentext/text_pdfium.h"
#include "plattform/engine_arbeiter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor {

namespace {

const PdfiumBindungen& pd() { return pdfium::_pdfiumLaden(); }

QString dateiName(const QString& pfad) { return QFileInfo(pfad).fileName(); }

QString systemName(const QString& pfad) { return dateiName(pfad) + QStringLiteral(" (System)"); }

// The installed family that stands in for any font of the style's kind.
QString ersatzFamilie(const SchriftStil& stil) {
    if (stil.art() == QLatin1String("mono"))
        return QStringLiteral("CourierNew");
    return stil.art() == QLatin1String("serif") ? QStringLiteral("TimesNewRoman") : QStringLiteral("Arial");
}

FPDF_FONT standardSchrift(FPDF_DOCUMENT dokument, const QString& name, SchriftCache& cache) {
    return cache.holen(name, [&] {
        return EngineSchrift(pd().FPDFText_LoadStandardFont(dokument, name.toLatin1().constData()));
    });
}

FPDF_FONT dateiSchrift(FPDF_DOCUMENT dokument, const QString& pfad, SchriftCache& cache, EngineArena& arena) {
    return cache.holen(pfad,
                       [&] { return anmerkungen_schreiben::_schriftLaden(dokument, pfad, arena, cache.teilmenge()); });
}

}  // namespace

FPDF_FONT SchriftCache::holen(const QString& schluessel, const std::function<EngineSchrift()>& laden) {
    auto it = _schriften.find(schluessel);
    if (it == _schriften.end()) {
        it = _schriften.emplace(schluessel, laden()).first;
        if (it->second)
            _kodierungen.eigene(it->second.get());
    }
    return it->second.get();
}

void SchriftCache::teilmengeSetzen(const QString& zeichen) {
    // The space and the letters the pass measures fonts with (whether a
    // space leaves a word's gap, how wide a hyphen is) are set too.
    QList<char32_t> alle = text_aenderung::zeichenVon(zeichen + QStringLiteral(" -n"));
    std::sort(alle.begin(), alle.end());
    alle.erase(std::unique(alle.begin(), alle.end()), alle.end());
    _teilmenge = alle;
}

void SchriftCache::fehlendMerken(const QList<char32_t>& zeichen) {
    for (char32_t c : zeichen)
        if (!_fehlend.contains(c))
            _fehlend.append(c);
}

bool SchriftCache::leerzeichen(FPDF_FONT schrift, const std::function<bool()>& messen) {
    auto it = _leerzeichen.find(schrift);
    if (it == _leerzeichen.end())
        it = _leerzeichen.emplace(schrift, messen()).first;
    return it->second;
}

namespace anmerkungen_schreiben {

SchriftStil _schriftStil(FPDF_FONT schrift) {
    const PdfiumBindungen& p = pd();
    return SchriftStil(_schriftName(schrift), p.FPDFFont_GetFlags(schrift), p.FPDFFont_GetWeight(schrift));
}

std::optional<SchriftWahl> _passendeSchrift(FPDF_DOCUMENT dokument, FPDF_FONT schrift, const QString& text,
                                            SchriftCache& cache, EngineArena& arena) {
    const SchriftStil stil = _schriftStil(schrift);
    if (_schriftReicht(dokument, schrift, text, arena))
        return SchriftWahl{schrift, stil.name(), {}};
    // The first candidate with every glyph wins; without one, the one that
    // lacks the fewest (the first of equals) sets what it can (its glyph for a character it lacks is
    // an empty box, so those characters are left out and named).
    std::optional<SchriftWahl> erste;
    auto nimmt = [&](FPDF_FONT f, const QString& name, bool gedeckt) {
        if (!f)
            return false;
        SchriftWahl w{f, name, gedeckt ? QList<char32_t>() : _fehlendeZeichen(f, text)};
        const bool alle = w.fehlend.isEmpty();
        if (!erste || w.fehlend.size() < erste->fehlend.size())
            erste = std::move(w);
        return alle;
    };
    if (const auto pfad = stil.systemschrift(cache.dateien()))
        if (nimmt(dateiSchrift(dokument, *pfad, cache, arena), systemName(*pfad), false))
            return erste;
    // A standard-14 font writes all of WinAnsi.
    if (text_aenderung::winAnsiReicht(text))
        if (nimmt(standardSchrift(dokument, stil.standardschrift(), cache), stil.standardschrift(), true))
            return erste;
    // The last resort keeps the kind of the text: a monospaced table cell
    // set anew in a proportional font, or a serif line in a sans one, no
    // longer reads as the text around it.
    if (const auto pfad = SchriftStil(ersatzFamilie(stil)).systemschrift(cache.dateien()))
        if (nimmt(dateiSchrift(dokument, *pfad, cache, arena), systemName(*pfad), false))
            return erste;
    // Characters none of these has (Japanese, Chinese, …): an installed
    // file that has every one.
    if (const auto pfad = cache.dateien().mitZeichen(text_aenderung::zeichenVon(QString(text).remove(u' ')),
                                                     stil.fett()))
        if (nimmt(dateiSchrift(dokument, *pfad, cache, arena), systemName(*pfad), false))
            return erste;
    // A stand-in that lacks every character the text's own font lacks would
    // only change the look of the text: the own font sets it then, without
    // those characters.
    if (const QList<char32_t> eigene = _fehlendeZeichen(schrift, text);
        !eigene.isEmpty() && _leerzeichenTraegt(dokument, schrift, text, arena) &&
        erste && std::all_of(eigene.cbegin(), eigene.cend(), [&](char32_t c) { return erste->fehlend.contains(c); }))
        erste = SchriftWahl{schrift, stil.name(), eigene};
    if (erste)
        cache.fehlendMerken(erste->fehlend);
    return erste;
}

std::optional<SchriftWahl> _gewaehlteSchrift(FPDF_DOCUMENT dokument, const SchriftStil& stil,
                                             const TextAenderung& aenderung, const QString& text,
                                             SchriftCache& cache, EngineArena& arena) {
    const bool fett = aenderung.fett.value_or(stil.fett());
    const bool kursiv = aenderung.kursiv.value_or(stil.kursiv());
    const QString zusatz = QString(fett ? QStringLiteral("Bold") : QString()) +
                           (kursiv ? QStringLiteral("Italic") : QString());
    QString zwischen = stil.name().section(u'-', 0, 0).section(u',', 0, 0);
    if (!zusatz.isEmpty())
        zwischen += u'-' + zusatz;
    const QString schluessel = aenderung.schrift.value_or(QStringLiteral("eigene"));
    const SchriftStil ziel(zielSchriftName(schluessel, SchriftStil(zwischen)));

    const bool nurStandard = schluessel == QLatin1String("helvetica") || schluessel == QLatin1String("times") ||
                             schluessel == QLatin1String("courier");
    if (!nurStandard)
        if (const auto pfad = ziel.systemschrift(cache.dateien())) {
            FPDF_FONT f = dateiSchrift(dokument, *pfad, cache, arena);
            if (f && _glyphenVorhanden(f, text))
                return SchriftWahl{f, systemName(*pfad), {}};
        }
    if (text_aenderung::winAnsiReicht(text))
        if (FPDF_FONT f = standardSchrift(dokument, ziel.standardschrift(), cache))
            return SchriftWahl{f, ziel.standardschrift(), {}};
    return std::nullopt;
}

SchriftWahl _schriftFuerText(FPDF_DOCUMENT dokument, FPDF_FONT schrift, const QString& name, const QString& text,
                             bool fett, SchriftCache& cache, EngineArena& arena) {
    QList<char32_t> zeichen;
    for (char32_t c : text_aenderung::zeichenVon(text))
        if (c != U' ' && c != U'\n' && c != U'\r' && !zeichen.contains(c))
            zeichen.append(c);
    const auto fehlendIn = [&](FPDF_FONT f) {
        QList<char32_t> fehlend;
        for (char32_t c : zeichen)
            if (!f || !_glyphenVorhanden(f, QString::fromUcs4(&c, 1)))
                fehlend.append(c);
        return fehlend;
    };
    QList<char32_t> fehlend = fehlendIn(schrift);
    if (fehlend.isEmpty())
        return {schrift, name, {}};
    if (const auto pfad = cache.dateien().mitZeichen(zeichen, fett))
        if (FPDF_FONT f = dateiSchrift(dokument, *pfad, cache, arena))
            if (QList<char32_t> dort = fehlendIn(f); dort.size() < fehlend.size())
                return {f, systemName(*pfad), std::move(dort)};
    return {schrift, name, std::move(fehlend)};
}

std::optional<SchriftWahl> _ersatzFuer(FPDF_DOCUMENT dokument, const SchriftWahl& wahl, bool fett, SchriftCache& cache,
                                       EngineArena& arena) {
    if (wahl.fehlend.isEmpty() || !wahl.schrift)
        return std::nullopt;
    QString fehlt;
    for (const char32_t c : wahl.fehlend)
        fehlt += QString::fromUcs4(&c, 1);
    SchriftWahl ersatz = _schriftFuerText(dokument, wahl.schrift, wahl.name, fehlt, fett, cache, arena);
    if (ersatz.schrift == wahl.schrift || ersatz.fehlend.size() >= wahl.fehlend.size())
        return std::nullopt;
    return ersatz;
}

QList<SchriftLauf> _schriftLaeufe(const QString& text, FPDF_FONT haupt, FPDF_FONT ersatz, double groesse,
                                  QList<char32_t>& fehlend) {
    const PdfiumBindungen& p = pd();
    QList<SchriftLauf> laeufe;
    for (const char32_t c : text.toUcs4()) {
        const QString zeichen = QString::fromUcs4(&c, 1);
        FPDF_FONT schrift = c == U' ' ? (laeufe.isEmpty() ? haupt : laeufe.last().schrift)
                            : _glyphenVorhanden(haupt, zeichen)  ? haupt
                            : _glyphenVorhanden(ersatz, zeichen) ? ersatz
                                                                 : nullptr;
        if (!schrift) {
            if (!fehlend.contains(c))
                fehlend.append(c);
            continue;
        }
        float vorschub = 0;
        if (!p.FPDFFont_GetGlyphWidth(schrift, c, float(groesse), &vorschub))
            vorschub = 0;
        if (laeufe.isEmpty() || laeufe.last().schrift != schrift)
            laeufe.append({schrift, {}, 0});
        laeufe.last().text += zeichen;
        laeufe.last().vorschub += vorschub;
    }
    return laeufe;
}

bool _glyphenVorhanden(FPDF_FONT schrift, const QString& text) {
    const PdfiumBindungen& p = pd();
    // A character the font cannot encode becomes a code of the engine's own
    // choosing (0xFF for a simple font): its outline is that of a code
    // point no font maps.
    std::optional<FPDF_GLYPHPATH> fehlt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A pair is one code point; an unpaired surrogate is asked for as it is.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (c == U' ')
            continue;
        // A control character is never written, whatever the font maps.
        if (c < 0x20)
            return false;
        FPDF_GLYPHPATH pfad = p.FPDFFont_GetGlyphPath(schrift, c, 12.0f);
        if (!pfad)
            return false;
        // A font dictionary that shares its font program with another may
        // reach glyphs its own encoding and widths do not know: such a code
        // has no width, and the glyph drawn for it is another one.
        float breite = 0;
        if (!p.FPDFFont_GetGlyphWidth(schrift, c, 12.0f, &breite) || !(breite > 0))
            return false;
        if (!fehlt)
            fehlt = p.FPDFFont_GetGlyphPath(schrift, 0x0001, 12.0f);
        if (pfad == *fehlt)
            return false;
    }
    return true;
}

QList<char32_t> _fehlendeZeichen(FPDF_FONT schrift, const QString& text) {
    QList<char32_t> fehlend;
    for (char32_t c : text_aenderung::zeichenVon(text))
        if (c != U' ' && !_glyphenVorhanden(schrift, QString::fromUcs4(&c, 1)))
            fehlend.append(c);
    return fehlend;
}

bool _hatLeerzeichen(FPDF_DOCUMENT dokument, FPDF_FONT schrift, const QString& text, EngineArena& arena) {
    const PdfiumBindungen& p = pd();
    // Fonts set by TeX have no space: the gaps between words are shifts of
    // the pen, and a space written through such a font comes out as another
    // glyph (the ß of a T1 font, the stroke of an OT1 one) or as nothing.
    // Measured, not guessed: a space alone must leave no mark, and "c c"
    // must be about a word space wider than "cc", in the font at 10 pt.
    constexpr float k_groesse = 10.0f;
    auto rahmen = [&](const QString& probe) -> std::optional<std::pair<float, float>> {
        EngineSeitenObjekt o(p.FPDFPageObj_CreateTextObj(dokument, schrift, k_groesse));
        if (!o || !p.FPDFText_SetText(o.get(), engine_objekte::breitText(probe, arena)))
            return std::nullopt;
        float l = 0, u = 0, r = 0, t = 0;
        if (!p.FPDFPageObj_GetBounds(o.get(), &l, &u, &r, &t))
            return std::pair{0.0f, 0.0f};
        return std::pair{l, r};
    };
    const auto leer = rahmen(QStringLiteral(" "));
    if (!leer || leer->second - leer->first > 0.05f * k_groesse)
        return false;
    const auto zeichen =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace() && !c.isSurrogate(); });
    const QString c = zeichen == text.cend() ? QStringLiteral("n") : QString(*zeichen);
    const auto mit = rahmen(c + u' ' + c);
    const auto ohne = rahmen(c + c);
    if (!mit || !ohne)
        return false;
    const double d = double(mit->second - mit->first) - double(ohne->second - ohne->first);
    return d > 0.15 * k_groesse && d < 0.6 * k_groesse;
}

bool _leerzeichenTraegt(FPDF_DOCUMENT dokument, FPDF_FONT schrift, const QString& text, EngineArena& arena) {
    return !text.contains(u' ') || _hatLeerzeichen(dokument, schrift, text, arena);
}

bool _schriftReicht(FPDF_DOCUMENT dokument, FPDF_FONT schrift, const QString& text, EngineArena& arena) {
    return _glyphenVorhanden(schrift, text) && _leerzeichenTraegt(dokument, schrift, text, arena);
}

EngineSchrift _schriftLaden(FPDF_DOCUMENT dokument, const QString& pfad, EngineArena& arena,
                            const std::optional<QList<char32_t>>& zeichen) {
    const PdfiumBindungen& p = pd();
    // A file that cannot be read (gone since the folders were listed, no
    // permission, a broken disk) is treated like one the engine refuses:
    // the caller goes on with the next candidate instead of failing.
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadOnly))
        return EngineSchrift();
    QByteArray daten = datei.readAll();
    if (zeichen && datei.error() == QFileDevice::NoError)
        if (QByteArray teil = schrift_teilmenge::teilmenge(daten, *zeichen); !teil.isEmpty())
            daten = std::move(teil);
    if (datei.error() != QFileDevice::NoError || daten.isEmpty() ||
        quint64(daten.size()) > std::numeric_limits<uint32_t>::max())
        return EngineSchrift();
    const unsigned char* kopie = arena.kopie(daten);
    return EngineSchrift(
        p.FPDFText_LoadFont(dokument, kopie, static_cast<uint32_t>(daten.size()), FPDF_FONT_TRUETYPE, 1));
}

QString _schriftName(FPDF_FONT schrift) {
    const PdfiumBindungen& p = pd();
    const size_t n = p.FPDFFont_GetBaseFontName(schrift, nullptr, 0);
    if (n <= 1)
        return {};
    QByteArray puffer(qsizetype(n), '\0');
    if (p.FPDFFont_GetBaseFontName(schrift, puffer.data(), n) != n)
        return {};
    return QString::fromUtf8(puffer.constData(), qsizetype(qstrnlen(puffer.constData(), uint(n))));
}

double _sichtbareGroesse(FPDF_PAGEOBJECT objekt) {
    const PdfiumBindungen& p = pd();
    float groesse = 0;
    p.FPDFTextObj_GetFontSize(objekt, &groesse);
    FS_MATRIX m{};
    double faktor = 1;
    if (p.FPDFPageObj_GetMatrix(objekt, &m)) {
        faktor = std::sqrt(double(m.c) * m.c + double(m.d) * m.d);
        if (faktor == 0)
            faktor = 1;
    }
    return groesse * faktor;
}

SchriftVorschau _schriftPruefenImHintergrund(FPDF_DOCUMENT dokument, int index, const TextAenderung& aenderung,
                                             const SchriftDateien& dateien, const Silbentrennung* trennung,
                                             bool imAbsatz) {
    const SchriftVorschau fehlt{
        {}, sprache::tr("Der Text wurde auf der Seite nicht gefunden, die Änderung wird nicht übernommen")};
    const auto s = _textSeiteOeffnen(dokument, index);
    if (!s)
        return fehlt;
    // A paragraph is found line by line, as the text-change pass finds it.
    QList<TextZeile> gesucht{{aenderung.rechteck, aenderung.alt}};
    const bool absatz = aenderung.absatzZeilen && !aenderung.absatzZeilen->isEmpty();
    if (absatz)
        gesucht = *aenderung.absatzZeilen;
    std::optional<TextEintraege> zeile;
    {
        ZeilenSuche suche(s->seite.get(), s->text.get());
        for (const TextZeile& z : gesucht) {
            auto gefunden = suche.finden(z.rechteck.verschoben(s->ursprung.x, s->ursprung.y), z.text);
            if (!gefunden)
                return fehlt;
            if (!zeile)
                zeile = std::move(gefunden);
        }
    }
    // The pass writes a change that stays within one line of a paragraph
    // into that line alone, and sets the paragraph anew only when the line
    // has no room for it; it refuses a paragraph that no longer fits its
    // box: the user hears it now, and nothing is stored. A font the pass
    // would load for the text is loaded here too; the shown document is
    // never saved.
    std::optional<SchriftVorschau> alsZeile;
    if (absatz)
        if (const std::optional<TextAenderung> einzeln = text_aenderung::zeilenAenderung(aenderung)) {
            alsZeile = _schriftPruefenImHintergrund(dokument, index, *einzeln, dateien, trennung, true);
            if (!alsZeile->schrift.isEmpty())
                return *alsZeile;
        }
    if (absatz) {
        SchriftCache cache(dateien);
        const SchriftKodierungen::Aktiv kodiert(cache.kodierungen(), dokument, s->seite.get());
        const std::optional<AbsatzPruefung> p =
            _absatzPruefen(dokument, s->seite.get(), aenderung, s->ursprung, trennung, cache);
        if (!p || !p->passt) {
            if (p && p->zeilenOhnePlatz > 0)
                return {{}, sprache::trn("Unter dem Absatz ist kein Platz für {0} weitere Zeile; die Änderung wird nicht übernommen. Bitte kürzen.|Unter dem Absatz ist kein Platz für {0} weitere Zeilen; die Änderung wird nicht übernommen. Bitte kürzen.",
                                         p->zeilenOhnePlatz, {p->zeilenOhnePlatz}), {}};
            if (p && p->zuBreit)
                return {{}, sprache::tr("Der neue Text passt nicht in den bisherigen Absatz; die Änderung wird nicht übernommen. Bitte kürzen.")};
            if (alsZeile)
                return *alsZeile;
            if (!p)
                return fehlt;
            if (p->fremd)
                return {{}, sprache::tr("Die Schrift des Absatzes hat nicht alle Zeichen des neuen Textes, und in einer anderen Schrift würde der ganze Absatz anders aussehen; die Änderung wird nicht übernommen. Ändern Sie eine einzelne Zeile oder wählen Sie eine Schrift."), {}};
            return {{}, sprache::tr("Der neue Text passt nicht in den bisherigen Absatz; die Änderung wird nicht übernommen. Bitte kürzen.")};
        }
    }
    FPDF_FONT schrift = pd().FPDFTextObj_GetFont(zeile->first().objekt);
    const SchriftStil stil = _schriftStil(schrift);
    const QString neu = _schreibText(aenderung.neu).replace(u'\n', u' ');
    EngineArena arena;
    SchriftCache cache(dateien);
    // A line's new text is laid out as the pass lays it out (the page does
    // not change): a text that fits its place only squeezed is refused
    // there, so it is not stored.
    if (!absatz) {
        const SchriftKodierungen::Aktiv kodiert(cache.kodierungen(), dokument, s->seite.get());
        const std::optional<bool> passt =
            _zeilePasst(dokument, s->seite.get(), aenderung, s->ursprung, cache, imAbsatz);
        if (passt == false)
            return {{}, sprache::tr("Der neue Text passt nur stark gestaucht an die Stelle des alten; die Änderung wird nicht übernommen. Bitte kürzen."), {}};
    }
    if (_glyphenVorhanden(schrift, neu))
        return {stil.name(), {}, {}};
    // The font the pass will take, loaded into the shown document as the
    // pass loads it into the saved one.
    const std::optional<SchriftWahl> wahl = _passendeSchrift(dokument, schrift, neu, cache, arena);
    if (!wahl)
        return {{}, sprache::tr("Für den neuen Text lässt sich keine Schrift laden, die Änderung wird nicht übernommen"), {}};
    if (wahl->schrift == schrift) {
        // No font has the characters the line's own font lacks: it keeps its
        // font, and where they were all the change brought, it stays as it
        // was.
        const QString ohne = text_aenderung::ohneZeichen(neu, wahl->fehlend);
        if (ohne.simplified() == QString(aenderung.alt).replace(u'\n', u' ').simplified())
            return {{}, sprache::tr("Keine Schrift hat die Zeichen {0}; die Änderung wird nicht übernommen.",
                                    {text_aenderung::zeichenListe(wahl->fehlend)}), {}};
        return {stil.name(), {}, wahl->fehlend};
    }
    const QString ersatz = wahl->name.endsWith(QStringLiteral(" (System)"))
                               ? sprache::tr("{0} fehlen Zeichen, Ersatz: {1} aus dem System",
                                             {stil.name(), wahl->name.chopped(9)})
                               : sprache::tr("{0} fehlen Zeichen, Ersatz: {1}", {stil.name(), wahl->name});
    return {ersatz, {}, wahl->fehlend};
}

std::optional<QString> _trennmusterFuer(const TextAenderung& aenderung) {
    if (!aenderung.silbentrennung || !aenderung.absatzZeilen)
        return std::nullopt;
    try {
        return Silbentrennung::musterText().result();
    } catch (...) {
        return std::nullopt;
    }
}

QFuture<SchriftVorschau> schriftFuerAenderung(qint64 handle, int seitenNummer, TextAenderungPtr aenderung) {
    const int index = seitenNummer - 1;
    const std::optional<QString> muster = _trennmusterFuer(*aenderung);
    return EngineArbeiter::instanz().mitDokument(handle, [index, aenderung, muster](FPDF_DOCUMENT dokument) {
        const Silbentrennung::Zeiger trennung = muster ? Silbentrennung::ausText(*muster) : nullptr;
        const SchriftVorschau v =
            _schriftPruefenImHintergrund(dokument, index, *aenderung, SchriftDateien::system(), trennung.get());
        return v;
    });
}

}  // namespace anmerkungen_schreiben
}  // namespace velmor
