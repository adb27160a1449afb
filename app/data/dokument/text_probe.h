#pragma once
// Whether the save can write a page's text changes, asked before they are
// stored: the changes are written into a copy of that page alone by the
// text-change pass, the copy saved, and the save's own passes over the
// written file run on it (fonts of one base name named again, the page's
// kept streams cut). A change the pass leaves out or a save pass that
// fails would meet every later save; such a change is refused at once.

#include "data/seitentext/schriften_pdfium.h"
#include "data/seitentext/silbentrennung.h"
#include "data/seitentext/text_aenderung.h"
#include "kern/fehler.h"
#include "plattform/engine_arbeiter.h"

#include <QFuture>
#include <QList>
#include <optional>

namespace velmor::text_probe {

// What the trial write of one page's changes found.
struct Probe {
    // Per change, in order: whether the pass wrote it.
    QList<bool> geschrieben;
    // The failure of a save pass over the written page; the page's changes
    // cannot be saved at all then.
    std::optional<Fehler> fehler;

    bool allesGeschrieben() const {
        return !fehler && std::all_of(geschrieben.cbegin(), geschrieben.cend(), [](bool g) { return g; });
    }
};

// The trial write of the changes of the page at `index` (0-based) of the
// document, on the engine thread. Both ways the save may write the page
// are tried where they differ for it (its own streams kept, or the page
// written anew by the engine when a later pass rewrites it).
Probe _probeImHintergrund(FPDF_DOCUMENT dokument, int index, const QList<TextAenderungPtr>& aenderungen,
                          const Silbentrennung::Zeiger& trennung, const SchriftDateien& dateien);

// The editor's check of one text change before it is stored: the font
// preview (anmerkungen_schreiben::schriftFuerAenderung), then, when that
// lets it pass, the trial write; a change the save could not write gets
// the message why in `fehler`, translated. Page number counted from 1.
QFuture<SchriftVorschau> aenderungPruefen(qint64 handle, int seitenNummer, TextAenderungPtr aenderung);

// The message for a change the trial write refused.
QString probeMeldung(const Probe& probe);

}  // namespace velmor::text_probe
