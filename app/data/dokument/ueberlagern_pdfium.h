#pragma once
// Laying the pages of another PDF onto pages of an open engine document:
// each chosen source page becomes a form object on its target page, in
// front of or behind the content, centred on the target's visible box and
// scaled to fit it when asked.

#include "data/dokument/speicher_dienste.h"
#include "plattform/engine_objekte.h"

namespace velmor::anmerkungen_schreiben {

// ueberlagernInDokument (speicher_dienste.h) runs this on the engine
// thread. Bytes the engine cannot open (damaged, or locked by a password)
// fail with "Überlagerungs-PDF ungültig" before any page is touched; an
// entry whose source page does not exist or whose target page does not
// load is passed over. Each source page is copied into the document once,
// however many targets show it.
void _ueberlagernImHintergrund(FPDF_DOCUMENT dokument, const Ueberlagerung& ueberlagerung);

}  // namespace velmor::anmerkungen_schreiben
