/*
 * Tries out text changes on a throwaway one-page document and reports whether they could be
 * written and saved. aenderungPruefen hands the work to the engine thread, where the font preview
 * runs first and the trial follows only if a font was found. _probeImHintergrund runs versuch once
 * or twice, with the bewahren flag on and then off, and the resulting Probe either lets the
 * preview through or becomes a translated message.
 */
#include "data/dokument/text_probe.h"

#include "data/dokument/gleichnamige_schriften_nachtrag.h"
#include "data/engine/anmerkungen_schreiben.h"
#include "data/seitentext/gleichnamige_schriften.h"
#include "data/seitentext/text_aendern_pdfium.h"
#include "l10n/sprache.h"
#include "plattform/engine_objekte.h"

namespace velmor::text_probe {

namespace {

// One trial: the page copied into a document of its own, its changes
// written, the copy saved and the save's passes over the written file run.
Probe versuch(FPDF_DOCUMENT dokument, int index, const QList<TextAenderungPtr>& aenderungen,
              const Silbentrennung::Zeiger& trennung, const SchriftDateien& dateien, bool bewahren) {
    const PdfiumBindungen& p = pdfium::_pdfiumLaden();
    EngineDokument kopie(p.FPDF_CreateNewDocument());
    const int seiten[] = {index};
    // The imported page lands at index 0 of the copy, whatever its index in the document, so the
    // calls below address page 0.
    if (!kopie || !p.FPDF_ImportPagesByIndex(kopie.get(), dokument, seiten, 1, 0))
        throw ZustandsFehler(QStringLiteral("Seite ließ sich nicht kopieren"));
    const QList<TextErgebnis> ergebnis =
        anmerkungen_schreiben::_aendernImHintergrund(kopie.get(), {{0, aenderungen}}, trennung, dateien, bewahren);
    Probe probe;
    for (const TextErgebnis& e : ergebnis)
        probe.geschrieben << e.gefunden();
    // Changes without a result count as not written: three changes with one successful result give
    // true, false, false. Without the padding allesGeschrieben would look only at the results that
    // came back.
    while (probe.geschrieben.size() < aenderungen.size())
        probe.geschrieben << false;
    // The saved bytes are dropped, since only an exception matters here. Errors raised before this
    // block, such as a failed page copy, are not recorded in the Probe but leave the function.
    try {
        gleichnamige_schriften::getrennt(anmerkungen_schreiben::_speichern(kopie.get()), {0});
    } catch (const Fehler& f) {
        probe.fehler = f;
    }
    return probe;
}

}  // namespace

Probe _probeImHintergrund(FPDF_DOCUMENT dokument, int index, const QList<TextAenderungPtr>& aenderungen,
                          const Silbentrennung::Zeiger& trennung, const SchriftDateien& dateien) {
    Probe probe = versuch(dokument, index, aenderungen, trennung, dateien, true);
    // The engine writes a page anew (when a later pass of the save rewrites
    // its content) differently only where fonts of one base name must be
    // told apart in all of its text.
    bool namensvettern = false;
    {
        // The inner scope closes the page before a second trial starts. A page that does not load
        // counts as having no doubled font names.
        EngineSeite seite(dokument, index);
        namensvettern = seite && anmerkungen_schreiben::_schriftNamenDoppelt(seite.get());
    }
    // A failed first trial already decides the answer, and without doubled names the second would
    // add nothing.
    if (!probe.allesGeschrieben() || !namensvettern)
        return probe;
    // The first trial succeeded in full by now, so this result alone decides.
    return versuch(dokument, index, aenderungen, trennung, dateien, false);
}

QString probeMeldung(const Probe& probe) {
    // A failed save pass takes precedence over changes that were left out, as it carries a text of
    // its own.
    if (probe.fehler)
        return sprache::tr("Die Änderung ließe sich nicht speichern ({0}); sie wird nicht übernommen.",
                           {probe.fehler->text()});
    return sprache::tr("Die Änderung ließe sich beim Speichern nicht schreiben; sie wird nicht übernommen.");
}

// Page number 5 becomes index 4. The lambda holds its own copies of all it uses, because it runs
// after this function may have returned.
QFuture<SchriftVorschau> aenderungPruefen(qint64 handle, int seitenNummer, TextAenderungPtr aenderung) {
    const int index = seitenNummer - 1;
    const std::optional<QString> muster = anmerkungen_schreiben::_trennmusterFuer(*aenderung);
    return EngineArbeiter::instanz().mitDokument(handle, [index, aenderung, muster](FPDF_DOCUMENT dokument) {
        // Without a pattern the hyphenation stays null, and both the preview and the trial receive
        // it that way.
        const Silbentrennung::Zeiger trennung = muster ? Silbentrennung::ausText(*muster) : nullptr;
        const SchriftDateien dateien = SchriftDateien::system();
        SchriftVorschau v =
            anmerkungen_schreiben::_schriftPruefenImHintergrund(dokument, index, *aenderung, dateien, trennung.get());
        // No font means the preview has refused the change; its result goes back as it is and the
        // trial is skipped.
        if (v.schrift.isEmpty())
            return v;
        const Probe probe = _probeImHintergrund(dokument, index, {aenderung}, trennung, dateien);
        // The refusal has an empty font, the same mark the test above looks for, plus the message.
        if (!probe.allesGeschrieben())
            return SchriftVorschau{{}, probeMeldung(probe), {}};
        return v;
    });
}

}  // namespace velmor::text_probe
