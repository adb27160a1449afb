#pragma once
// Edits of the page content the user adds: own annotations, foreign
// annotations, text edits and new text blocks, measuring scales and
// recognised text; and the document's attachments.
//
// A page index must name an existing page (BereichsFehler otherwise);
// objects are found by identity. Each call is at most one undo step.
// Attachments are document-level data outside undo and raise their counter.

#include "data/dokument/pdf_bearbeitung.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <optional>

namespace velmor::anmerkungs_bearbeitung {

// ---- Own annotations ----

void anmerkungHinzufuegen(PdfBearbeitung& m, int seite, AnmerkungPtr anmerkung);
// Keys outside the page list are ignored; nothing when every list is empty.
void anmerkungenHinzufuegen(PdfBearbeitung& m, const QMap<int, QList<AnmerkungPtr>>& anmerkungen);
void anmerkungErsetzen(PdfBearbeitung& m, int seite, const AnmerkungPtr& alt, AnmerkungPtr neu);
// Pairs (old, new) in order; a step only when something changed.
void anmerkungenErsetzen(PdfBearbeitung& m, int seite, const QList<QPair<AnmerkungPtr, AnmerkungPtr>>& paare);
void anmerkungEntfernen(PdfBearbeitung& m, int seite, const AnmerkungPtr& anmerkung);
void anmerkungenEntfernen(PdfBearbeitung& m, int seite, const QList<AnmerkungPtr>& anmerkungen);
// A copy without replies on every other valid target page; the number
// of pages that got one.
int anmerkungWiederholen(PdfBearbeitung& m, int seite, const AnmerkungPtr& vorlage, const QList<int>& ziele);
// The page's own annotations replaced by `anmerkungen`, as one undo step.
void anmerkungenAendern(PdfBearbeitung& m, int seite, const QList<AnmerkungPtr>& anmerkungen);

// ---- Foreign annotations ----

void fremdeErsetzen(PdfBearbeitung& m, int seite, const FremdeAnmerkungPtr& alt, FremdeAnmerkungPtr neu);
// Removes the own comments (never redaction marks) and, with `fremde`,
// marks the foreign ones removed, on the pages given or on all; one
// undo step, none when nothing was removed. The number removed.
int kommentareLoeschen(PdfBearbeitung& m, bool fremde, const std::optional<QSet<int>>& seiten = std::nullopt);

// ---- Page text ----

void textAendern(PdfBearbeitung& m, int seite, TextAenderungPtr aenderung);
void textAenderungenSetzen(PdfBearbeitung& m, const QMap<int, QList<TextAenderungPtr>>& aenderungen);
void seitenTextHinzufuegen(PdfBearbeitung& m, int seite, SeitenTextPtr text);
void seitenTexteHinzufuegen(PdfBearbeitung& m, int seite, const QList<SeitenTextPtr>& texte);

// ---- Measuring scales and recognised text ----

// Sets the scale 1:massstab: of the rectangle area at `bei`, else as the
// page-wide scale; with `alle` every other page's page-wide scale too.
void massstabSetzen(PdfBearbeitung& m, int seite, double massstab, bool alle = false,
                    std::optional<PdfPunkt> bei = std::nullopt);
// Stores recognised lines on every entry showing that very page, in the
// current list and in every list on both stacks; no undo step.
void ocrSetzen(PdfBearbeitung& m, const QuellSeitePtr& seite, const QList<OcrZeile>& zeilen);

// ---- Attachments ----

void anhangHinzufuegen(PdfBearbeitung& m, AnhangPtr anhang);
// An attachment of an annotation is refused (nothing changes).
void anhangEntfernen(PdfBearbeitung& m, const AnhangPtr& anhang);

}  // namespace velmor::anmerkungs_bearbeitung
