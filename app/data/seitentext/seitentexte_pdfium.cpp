#include "data/seitentext/seitentexte_pdfium.h"

#include "data/seitentext/schrift_laeufe.h"
#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/text_aendern_pdfium.h"
#include "data/seitentext/text_aenderung.h"
#include "plattform/engine_arbeiter.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <fontconfig/fontconfig.h>
#include <algorithm>
#include <limits>

namespace velmor::anmerkungen_schreiben {

namespace {

const PdfiumBindungen& pd() { return pdfium::_pdfiumLaden(); }

// Cache key of the embeddable font; no font name or path looks like it.
const QString eingebettetSchluessel = QStringLiteral("#eingebettet");

FPDF_FONT standardSchrift(FPDF_DOCUMENT dokument, const QString& name, SchriftCache& cache) {
    return cache.holen(name, [&] {
        return EngineSchrift(pd().FPDFText_LoadStandardFont(dokument, name.toLatin1().constData()));
    });
}

// The characters of the text a font can set, spaces and line ends aside.
QList<char32_t> gesetzteZeichen(const QString& text) {
    QList<char32_t> zeichen;
    for (char32_t c : text_aenderung::zeichenVon(text))
        if (c != U' ' && c != U'\n' && c != U'\r' && !zeichen.contains(c))
            zeichen.append(c);
    return zeichen;
}

// The font a text is set in, with the characters it has no glyph for. A
// font that has them all wins: the standard font for WinAnsi, the
// installed Arial, an installed file that has every character, the
// embeddable font. Without one, the one of these that lacks the fewest
// (the first of equals) sets what it can, and the rest is named. A
// candidate that is missing or that the engine refuses hands on to the
// next one, so the text is never dropped while a later font could still
// draw it.
std::optional<SchriftWahl> schriftFuer(FPDF_DOCUMENT dokument, const SeitenText& t, SchriftCache& cache,
                                       EngineArena& arena, const SchriftQuelle& eingebettet) {
    if (text_aenderung::winAnsiReicht(t.text))
        if (FPDF_FONT f = standardSchrift(dokument, t.schrift, cache))
            return SchriftWahl{f, t.schrift, {}};
    const QString text = t.text;
    const QList<char32_t> zeichen = gesetzteZeichen(text);
    std::optional<SchriftWahl> erste;
    const auto nimmt = [&](FPDF_FONT f, const QString& name) {
        if (!f)
            return false;
        QList<char32_t> fehlend;
        for (char32_t c : zeichen)
            if (!_glyphenVorhanden(f, QString::fromUcs4(&c, 1)))
                fehlend.append(c);
        const bool alle = fehlend.isEmpty();
        if (!erste || fehlend.size() < erste->fehlend.size())
            erste = SchriftWahl{f, name, fehlend};
        return alle;
    };
    const bool fett = t.schrift.contains(QLatin1String("Bold"));
    const SchriftStil arial(fett ? QStringLiteral("Arial-Bold") : QStringLiteral("Arial"));
    if (const auto pfad = arial.systemschrift(cache.dateien()))
        if (nimmt(cache.holen(*pfad, [&] { return _schriftLaden(dokument, *pfad, arena, cache.teilmenge()); }),
                  QFileInfo(*pfad).fileName()))
            return erste;
    // An installed file that has every character (Japanese, Chinese,
    // Arabic … in fonts Arial's stand-in does not cover).
    if (const auto pfad = cache.dateien().mitZeichen(zeichen, fett))
        if (nimmt(cache.holen(*pfad, [&] { return _schriftLaden(dokument, *pfad, arena, cache.teilmenge()); }),
                  QFileInfo(*pfad).fileName()))
            return erste;
    FPDF_FONT f = cache.holen(eingebettetSchluessel, [&] {
        const std::optional<QByteArray> daten = eingebettet ? eingebettet() : std::nullopt;
        if (!daten || daten->isEmpty() || quint64(daten->size()) > std::numeric_limits<uint32_t>::max())
            return EngineSchrift();
        return EngineSchrift(pd().FPDFText_LoadFont(dokument, arena.kopie(*daten), uint32_t(daten->size()),
                                                    FPDF_FONT_TRUETYPE, 1));
    });
    if (nimmt(f, _schriftName(f)))
        return erste;
    // Characters outside WinAnsi have no glyph here, but the rest shows.
    nimmt(standardSchrift(dokument, t.schrift, cache), t.schrift);
    return erste;
}

void flaechenZeichnen(FPDF_PAGE seite, const SeitenText& t, const PdfPunkt& u) {
    const PdfiumBindungen& p = pd();
    for (const auto& [r, farbe] : t.flaechen) {
        EngineSeitenObjekt objekt(p.FPDFPageObj_CreateNewRect(float(r.links + u.x), float(r.unten + u.y),
                                                              float(r.rechts - r.links), float(r.oben - r.unten)));
        if (!objekt)
            continue;
        const TextFarbe k = TextFarbe::ausArgb(farbe);
        p.FPDFPageObj_SetFillColor(objekt.get(), k.r, k.g, k.b, k.a);
        p.FPDFPath_SetDrawMode(objekt.get(), FPDF_FILLMODE_WINDING, 0);
        p.FPDFPage_InsertObject(seite, objekt.loslassen());
    }
}

void linienZeichnen(FPDF_PAGE seite, const SeitenText& t, const PdfPunkt& u) {
    if (t.linien.isEmpty())
        return;
    const PdfiumBindungen& p = pd();
    const PdfPunkt& start = t.linien.first().first;
    EngineSeitenObjekt pfad(p.FPDFPageObj_CreateNewPath(float(start.x + u.x), float(start.y + u.y)));
    if (!pfad)
        return;
    for (const auto& [von, bis] : t.linien) {
        p.FPDFPath_MoveTo(pfad.get(), float(von.x + u.x), float(von.y + u.y));
        p.FPDFPath_LineTo(pfad.get(), float(bis.x + u.x), float(bis.y + u.y));
    }
    const TextFarbe k = TextFarbe::ausArgb(t.linienFarbe);
    p.FPDFPageObj_SetStrokeColor(pfad.get(), k.r, k.g, k.b, k.a);
    p.FPDFPageObj_SetStrokeWidth(pfad.get(), float(t.linienBreite));
    p.FPDFPath_SetDrawMode(pfad.get(), FPDF_FILLMODE_NONE, 1);
    p.FPDFPage_InsertObject(seite, pfad.loslassen());
}

// The lines of `text` (the text of `t`, without what no font sets); with
// `ersatz`, the characters `schrift` lacks are set in it, each stretch
// after the one before.
void zeilenSetzen(FPDF_DOCUMENT dokument, FPDF_PAGE seite, const SeitenText& t, const QString& text,
                  const PdfPunkt& u, FPDF_FONT schrift, FPDF_FONT ersatz, EngineArena& arena) {
    const PdfiumBindungen& p = pd();
    const TextFarbe k = TextFarbe::ausArgb(t.farbe);
    const QStringList zeilen = text.split(u'\n');
    for (qsizetype n = 0; n < zeilen.size(); ++n) {
        QString zeile = zeilen[n];
        // A text pasted from elsewhere may carry CR LF line ends.
        if (zeile.endsWith(u'\r'))
            zeile.chop(1);
        // An empty line draws nothing but keeps its place in the spacing.
        if (zeile.isEmpty())
            continue;
        QList<char32_t> ohne;
        const QList<SchriftLauf> laeufe =
            ersatz ? _schriftLaeufe(zeile, schrift, ersatz, t.groesse, ohne) : QList<SchriftLauf>{{schrift, zeile, 0}};
        // The baseline lies this far below the block's top as seen; on a
        // page seen turned, "below" and the line's direction turn with it.
        const Blickrichtung blick = blickrichtung(t.drehung);
        const double unten = 0.8 * t.groesse + double(n) * 1.2 * t.groesse;
        double weiter = 0;
        for (const SchriftLauf& lauf : laeufe) {
            EngineSeitenObjekt objekt(p.FPDFPageObj_CreateTextObj(dokument, lauf.schrift, float(t.groesse)));
            if (!objekt)
                break;
            p.FPDFText_SetText(objekt.get(), engine_objekte::breitText(lauf.text, arena));
            const double x = t.position.x + u.x + unten * blick.unten.x + weiter * blick.rechts.x;
            const double y = t.position.y + u.y + unten * blick.unten.y + weiter * blick.rechts.y;
            p.FPDFPageObj_Transform(objekt.get(), blick.rechts.x, blick.rechts.y, -blick.unten.x, -blick.unten.y, x,
                                    y);
            p.FPDFPageObj_SetFillColor(objekt.get(), k.r, k.g, k.b, k.a);
            p.FPDFPage_InsertObject(seite, objekt.loslassen());
            weiter += lauf.vorschub;
        }
    }
}

}  // namespace

QList<TextErgebnis> _seitenTexteImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<SeitenTextPtr>>& texte,
                                              const SchriftDateien& dateien, const SchriftQuelle& eingebettet) {
    QList<TextErgebnis> ohne;
    const PdfiumBindungen& p = pd();
    EngineArena arena;
    SchriftCache cache(dateien);
    // An installed font goes in as the part the texts need, not whole.
    QString alleZeichen;
    for (const QList<SeitenTextPtr>& l : texte)
        for (const SeitenTextPtr& t : l)
            if (t)
                alleZeichen += t->text;
    cache.teilmengeSetzen(alleZeichen);
    for (auto it = texte.cbegin(); it != texte.cend(); ++it) {
        EngineSeite seite(dokument, it.key());
        if (!seite)
            continue;
        const PdfPunkt ursprung = engine_objekte::seitenUrsprung(seite.get());
        for (const SeitenTextPtr& t : it.value()) {
            if (!t)
                continue;
            flaechenZeichnen(seite.get(), *t, ursprung);
            linienZeichnen(seite.get(), *t, ursprung);
            if (t->text.trimmed().isEmpty())
                continue;
            const std::optional<SchriftWahl> wahl = schriftFuer(dokument, *t, cache, arena, eingebettet);
            if (!wahl)
                continue;
            // No one font has every character (Latin beside Japanese, say):
            // the ones the chosen font lacks go in a font found for them.
            const std::optional<SchriftWahl> ersatz =
                _ersatzFuer(dokument, *wahl, t->schrift.contains(QLatin1String("Bold")), cache, arena);
            QList<char32_t> fehlend = wahl->fehlend;
            if (ersatz) {
                fehlend.clear();
                _schriftLaeufe(t->text, wahl->schrift, ersatz->schrift, t->groesse, fehlend);
                fehlend.removeAll(U'\n');
                fehlend.removeAll(U'\r');
            }
            const QString name = ersatz ? ersatz->name : wahl->name;
            // A character no font has is left out (its glyph would be an
            // empty box) and named, once per page and font.
            if (!fehlend.isEmpty()) {
                auto bisher = std::find_if(ohne.begin(), ohne.end(), [&](const TextErgebnis& e) {
                    return e.seite == it.key() && e.schrift == name;
                });
                if (bisher == ohne.end())
                    bisher = ohne.insert(ohne.end(), TextErgebnis{it.key(), name, {}});
                for (char32_t c : fehlend)
                    if (!bisher->fehlend.contains(c))
                        bisher->fehlend.append(c);
            }
            zeilenSetzen(dokument, seite.get(), *t, text_aenderung::ohneZeichen(t->text, fehlend), ursprung,
                         wahl->schrift, ersatz ? ersatz->schrift : nullptr, arena);
        }
        p.FPDFPage_GenerateContent(seite.get());
    }
    return ohne;
}

QFuture<QList<TextErgebnis>> seitenTexteInDokument(qint64 handle, const QMap<int, QList<SeitenTextPtr>>& texte) {
    return EngineArbeiter::instanz().mitDokument(handle, [texte](FPDF_DOCUMENT dokument) {
        return _seitenTexteImHintergrund(dokument, texte, SchriftDateien::system(), &einbettbareSchrift);
    });
}

namespace {

// The file fontconfig matches for sans-serif; empty when it has none.
QString sansVonFontconfig() {
    QString pfad;
    FcConfig* konfiguration = FcInitLoadConfigAndFonts();
    if (!konfiguration)
        return pfad;
    if (FcPattern* muster = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"))) {
        FcConfigSubstitute(konfiguration, muster, FcMatchPattern);
        FcDefaultSubstitute(muster);
        FcResult ergebnis = FcResultNoMatch;
        if (FcPattern* treffer = FcFontMatch(konfiguration, muster, &ergebnis)) {
            FcChar8* datei = nullptr;
            if (FcPatternGetString(treffer, FC_FILE, 0, &datei) == FcResultMatch && datei)
                pfad = QString::fromUtf8(reinterpret_cast<const char*>(datei));
            FcPatternDestroy(treffer);
        }
        FcPatternDestroy(muster);
    }
    FcConfigDestroy(konfiguration);
    return pfad;
}

}  // namespace

// Absolute paths only: a name relative to the working folder (as a
// Windows path is here) would embed whatever file someone placed there
// into every saved document. Only a TrueType file can be embedded as one.
QStringList _einbettbarePfade() {
    // Asked anew each time (fontconfig reads its caches): fonts installed
    // while the program runs count.
    const QString sans = sansVonFontconfig();
    const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QStringList pfade;
    if (QDir::isAbsolutePath(sans) && sans.endsWith(QStringLiteral(".ttf"), Qt::CaseInsensitive) && sans != dejaVu)
        pfade << sans;
    return pfade << dejaVu;
}

std::optional<QByteArray> _einbettbareSchrift(const QStringList& pfade) {
    for (const QString& pfad : pfade) {
        if (QDir::isRelativePath(pfad) || !QFileInfo(pfad).isFile())
            continue;
        // A file that is there but cannot be read (no permission, a broken
        // disk) is passed over like a missing one: the callers still have
        // the standard fonts to fall back on.
        QFile datei(pfad);
        if (!datei.open(QIODevice::ReadOnly))
            continue;
        QByteArray daten = datei.readAll();
        if (datei.error() == QFileDevice::NoError && !daten.isEmpty())
            return daten;
    }
    return std::nullopt;
}

std::optional<QByteArray> einbettbareSchrift() { return _einbettbareSchrift(_einbettbarePfade()); }

}  // namespace velmor::anmerkungen_schreiben
