#pragma once
// Texts no single font can set (Latin beside Japanese, say), set in
// stretches of two fonts one after the other.

#include "data/seitentext/schriften_pdfium.h"

#include <QList>
#include <QString>
#include <optional>

namespace velmor::anmerkungen_schreiben {

// One stretch of a text set in one font, with its advance at the size it
// was cut for.
struct SchriftLauf {
    FPDF_FONT schrift = nullptr;
    QString text;
    double vorschub = 0;
};

// For a text that `wahl` cannot set whole (Latin beside Japanese, say): a
// font found for just the characters `wahl` lacks, when one has more of
// them than `wahl`; else none.
std::optional<SchriftWahl> _ersatzFuer(FPDF_DOCUMENT dokument, const SchriftWahl& wahl, bool fett, SchriftCache& cache,
                                       EngineArena& arena);
// The text cut into stretches to be set one after the other: characters
// `haupt` has go in it, the others in `ersatz`; a space stays in the
// stretch it stands in. What neither font has is left out and added to
// `fehlend` (each once).
QList<SchriftLauf> _schriftLaeufe(const QString& text, FPDF_FONT haupt, FPDF_FONT ersatz, double groesse,
                                  QList<char32_t>& fehlend);

}  // namespace velmor::anmerkungen_schreiben
