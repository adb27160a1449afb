#pragma once
// A page's text in the order it is read, also on a turned page.

#include "plattform/engine_objekte.h"

namespace velmor::ansicht_engine {

// The text page of page `index` of `dokument` (loaded as `seite`), its
// characters in reading order; page space, and with it every character
// box, is that of `seite`. On the engine thread; the text page lives as
// long as the record.
struct TextInLesefolge {
    EngineDokument kopie;
    EngineSeite seite;
    EngineTextSeite text;
};
TextInLesefolge textInLesefolge(FPDF_DOCUMENT dokument, int index, FPDF_PAGE seite);

}  // namespace velmor::ansicht_engine
