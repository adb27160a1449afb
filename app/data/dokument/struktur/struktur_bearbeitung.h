#pragma once
// The document's structure and settings: metadata, layers, reading aid,
// page transition and page labels. Metadata, layers, reading aid and page
// transition are document-level data outside undo (all but the metadata
// raise their counter); page labels live in the page entries and are
// undoable steps. Bookmarks are lesezeichen_bearbeitung.h.

#include "data/dokument/pdf_bearbeitung.h"
#include "data/struktur/seitenbeschriftung.h"

#include <QString>
#include <optional>

namespace velmor::struktur_bearbeitung {

// Document information (Title, Author, …); no counter, the unsaved test
// compares it by value.
void metadatenSetzen(PdfBearbeitung& m, Metadaten metadaten);

// ---- Layers ----

// True for the empty name and for a name that is no layer.
bool ebeneSichtbar(const PdfBearbeitung& m, const QString& name);
void ebeneSetzen(PdfBearbeitung& m, const QString& name, bool sichtbar);
void alleEbenenSetzen(PdfBearbeitung& m, bool sichtbar);
// False for an empty (trimmed) name or one already present.
bool ebeneAnlegen(PdfBearbeitung& m, const QString& name);

// ---- Reading aid and page transition ----

// A none argument keeps the stored value; the language is trimmed.
void lesehilfeSetzen(PdfBearbeitung& m, std::optional<QString> sprache, std::optional<bool> titelAnzeigen);
void seitenuebergangSetzen(PdfBearbeitung& m, const std::optional<Seitenuebergang>& uebergang);

// ---- Page labels ----

// None when no page has a label; else the page's label or its number.
std::optional<QString> beschriftungVon(const PdfBearbeitung& m, int seite);
// Labels pages von … bis (0-based, inclusive) as one undo step.
void beschriftungenSetzen(PdfBearbeitung& m, int von, int bis, NummernStil stil, int start, const QString& praefix);

}  // namespace velmor::struktur_bearbeitung
