// Font list and font replacement in an open engine document.
#include "data/seitentext/schriften_ersetzen_pdfium.h"

#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/text_aenderung.h"
#include "data/seitentext/text_aendern_pdfium.h"
#include "data/seitentext/text_pdfium.h"
#include "data/seitentext/text_schnitt.h"
#include "kern/fehler.h"
#include "plattform/pdfium_bindungen.h"
#include "plattform/engine_arbeiter.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace velmor::anmerkungen_schreiben {

namespace {

// The font of a top-level text object, with its name as the list gives it;
// none for any other object, a text without font or a font without name.
std::optional<std::pair<FPDF_FONT, QString>> textSchrift(const PdfiumBindungen& pd, FPDF_PAGEOBJECT objekt) {
    if (pd.FPDFPageObj_GetType(objekt) != FPDF_PAGEOBJ_TEXT)
        return std::nullopt;
    FPDF_FONT schrift = pd.FPDFTextObj_GetFont(objekt);
    if (!schrift)
        return std::nullopt;
    QString name = _ohneTeilmenge(_schriftName(schrift));
    if (name.isEmpty())
        return std::nullopt;
    return std::pair(schrift, std::move(name));
}

bool nurStandard(const QString& schluessel) {
    return schluessel == QLatin1String("helvetica") || schluessel == QLatin1String("times") ||
           schluessel == QLatin1String("courier");
}

// The font the text is set in anew for the key, from the pass's cache;
// null when none fits. No fallback from the standard fonts to the files or
// back: a key names what the user wants in the file.
FPDF_FONT zielSchrift(FPDF_DOCUMENT dokument, const QString& schluessel, FPDF_FONT alt, const QString& text,
                      SchriftCache& cache, EngineArena& arena) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    const SchriftStil ziel(zielSchriftName(schluessel, _schriftStil(alt)));
    if (nurStandard(schluessel)) {
        if (!text_aenderung::winAnsiReicht(text))
            return nullptr;
        const QString name = ziel.standardschrift();
        return cache.holen(name, [&] {
            return EngineSchrift(pd.FPDFText_LoadStandardFont(dokument, name.toLatin1().constData()));
        });
    }
    const std::optional<QString> pfad = ziel.systemschrift(cache.dateien());
    if (!pfad)
        return nullptr;
    FPDF_FONT f = cache.holen(*pfad, [&] { return _schriftLaden(dokument, *pfad, arena); });
    return f && _glyphenVorhanden(f, text) ? f : nullptr;
}

// A new text object in `schrift` that shows what `alt` shows; none when
// the engine makes none.
EngineSeitenObjekt nachgesetzt(FPDF_DOCUMENT dokument, FPDF_PAGEOBJECT alt, FPDF_FONT schrift, const QString& text,
                               EngineArena& arena) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    float groesse = 0;
    pd.FPDFTextObj_GetFontSize(alt, &groesse);
    EngineSeitenObjekt neu(pd.FPDFPageObj_CreateTextObj(dokument, schrift, groesse));
    if (!neu)
        return neu;
    if (!pd.FPDFText_SetText(neu.get(), engine_objekte::breitText(text, arena)))
        return EngineSeitenObjekt();
    FS_MATRIX m{};
    if (pd.FPDFPageObj_GetMatrix(alt, &m))
        pd.FPDFPageObj_SetMatrix(neu.get(), &m);
    unsigned int r = 0, g = 0, b = 0, a = 0;
    if (pd.FPDFPageObj_GetFillColor(alt, &r, &g, &b, &a))
        pd.FPDFPageObj_SetFillColor(neu.get(), r, g, b, a);
    if (pd.FPDFPageObj_GetStrokeColor(alt, &r, &g, &b, &a))
        pd.FPDFPageObj_SetStrokeColor(neu.get(), r, g, b, a);
    const FPDF_TEXT_RENDERMODE modus = pd.FPDFTextObj_GetTextRenderMode(alt);
    if (modus != FPDF_TEXTRENDERMODE_UNKNOWN)
        pd.FPDFTextObj_SetTextRenderMode(neu.get(), modus);
    return neu;
}

}  // namespace

QString _ohneTeilmenge(const QString& name) {
    return name.size() > 7 && name.at(6) == u'+' ? name.mid(7) : name;
}

QList<SchriftEintrag> _schriftenImHintergrund(FPDF_DOCUMENT dokument) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    QList<SchriftEintrag> liste;
    QHash<QString, qsizetype> stelle;
    QList<QSet<int>> seiten;
    for (int i = 0; i < pd.FPDF_GetPageCount(dokument); ++i) {
        EngineSeite seite(dokument, i);
        if (!seite)
            continue;
        const int n = pd.FPDFPage_CountObjects(seite.get());
        for (int j = 0; j < n; ++j) {
            const auto schrift = textSchrift(pd, pd.FPDFPage_GetObject(seite.get(), j));
            if (!schrift)
                continue;
            auto it = stelle.constFind(schrift->second);
            if (it == stelle.constEnd()) {
                it = stelle.insert(schrift->second, liste.size());
                liste.append({schrift->second, false, 0, {}});
                seiten.append(QSet<int>());
            }
            SchriftEintrag& e = liste[*it];
            e.eingebettet = pd.FPDFFont_GetIsEmbedded(schrift->first) == 1;
            ++e.anzahl;
            seiten[*it].insert(i + 1);
        }
    }
    for (qsizetype k = 0; k < liste.size(); ++k) {
        liste[k].seiten = QList<int>(seiten[k].cbegin(), seiten[k].cend());
        std::sort(liste[k].seiten.begin(), liste[k].seiten.end());
    }
    std::stable_sort(liste.begin(), liste.end(), [](const SchriftEintrag& a, const SchriftEintrag& b) {
        return a.name.toLower() < b.name.toLower();
    });
    return liste;
}

SchriftErsetzung _ersetzenImHintergrund(FPDF_DOCUMENT dokument, const QMap<QString, QString>& ersetzen,
                                        const SchriftDateien& dateien) {
    const PdfiumBindungen& pd = pdfium::_pdfiumLaden();
    SchriftErsetzung ergebnis;
    EngineArena arena;
    SchriftCache cache(dateien);
    for (int i = 0; i < pd.FPDF_GetPageCount(dokument); ++i) {
        std::optional<OffeneTextSeite> offen = _textSeiteOeffnen(dokument, i);
        if (!offen)
            continue;
        FPDF_PAGE seite = offen->seite.get();
        bool geaendert = false;
        // The engine writes a page's content naming each font by its base
        // name: on a page with two fonts of one name, text in the second
        // would come back in the first's codes. Such a page keeps its text
        // as it is; what was asked of it counts as skipped.
        const bool unschreibbar = _schriftNamenDoppelt(seite);
        // The count is read at every step: a replacement swaps one object
        // for another in the same place.
        for (int j = 0; j < pd.FPDFPage_CountObjects(seite); ++j) {
            FPDF_PAGEOBJECT alt = pd.FPDFPage_GetObject(seite, j);
            const auto schrift = textSchrift(pd, alt);
            if (!schrift)
                continue;
            const auto ziel = ersetzen.constFind(schrift->second);
            if (ziel == ersetzen.constEnd())
                continue;
            const QString text = _objektText(alt, offen->text.get());
            if (text.isEmpty())
                continue;
            if (unschreibbar || text.trimmed().isEmpty() || text.contains(QChar::ReplacementCharacter)) {
                ++ergebnis.uebersprungen;
                continue;
            }
            FPDF_FONT neueSchrift = zielSchrift(dokument, *ziel, schrift->first, text, cache, arena);
            EngineSeitenObjekt neu =
                neueSchrift ? nachgesetzt(dokument, alt, neueSchrift, text, arena) : EngineSeitenObjekt();
            if (!neu || !pd.FPDFPage_InsertObjectAtIndex(seite, neu.get(), size_t(j))) {
                ++ergebnis.uebersprungen;
                continue;
            }
            if (!pd.FPDFPage_RemoveObject(seite, alt)) {
                // Both would stand: the new one goes again.
                pd.FPDFPage_RemoveObject(seite, neu.get());
                ++ergebnis.uebersprungen;
                continue;
            }
            (void)neu.loslassen();
            pd.FPDFPageObj_Destroy(alt);
            ++ergebnis.ersetzt;
            geaendert = true;
        }
        if (geaendert)
            _textSchnittVormerken(dokument, seite, i);
        if (geaendert && !pd.FPDFPage_GenerateContent(seite))
            throw ZustandsFehler(EngineArbeiter::speichernMeldung());
    }
    return ergebnis;
}

QFuture<QList<SchriftEintrag>> schriftenAuflisten(qint64 handle) {
    return EngineArbeiter::instanz().mitDokument(handle, [](FPDF_DOCUMENT d) { return _schriftenImHintergrund(d); });
}

QFuture<SchriftErsetzung> schriftenErsetzenInDokument(qint64 handle, const QMap<QString, QString>& ersetzen) {
    if (ersetzen.isEmpty())
        return QtFuture::makeReadyFuture(SchriftErsetzung{});
    return EngineArbeiter::instanz().mitDokument(handle, [ersetzen](FPDF_DOCUMENT d) {
        return _ersetzenImHintergrund(d, ersetzen, SchriftDateien::system());
    });
}

}  // namespace velmor::anmerkungen_schreiben
