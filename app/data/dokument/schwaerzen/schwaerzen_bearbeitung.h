#pragma once
// Redaction and clean-up of a document: the redaction marks carried out
// (cut out of the page content, or the marked pages replaced by pictures of
// themselves, optionally under neutral covers), and the removal of hidden
// and personal data before a document is passed on.

#include "data/dokument/pdf_bearbeitung.h"

#include <QFuture>
#include <QList>
#include <QMap>

namespace velmor {

// What applying the redaction marks did: the 0-based indices of the
// redacted pages, ascending, and the number of items that met an area but
// could not be cut out of the page content and stay under the black cover
// (always 0 when the pages became pictures), and the pages (indices,
// ascending) that became pictures of themselves although vector redaction
// was asked for, since their content could not be written back unchanged.
struct SchwaerzErgebnis {
    QList<int> seiten;
    int verblieben = 0;
    QList<int> alsBild{};
    bool operator==(const SchwaerzErgebnis&) const = default;
};

// What a clean-up removed, per part.
struct BereinigenErgebnis {
    int anhaenge = 0;
    int kommentare = 0;
    int lesezeichen = 0;
    int metadaten = 0;
    int skripte = 0;
    bool operator==(const BereinigenErgebnis&) const = default;
};

namespace schwaerzen_bearbeitung {

// Carries out the redaction marks of every page as one undo step: cut
// out of the page content under black boxes, or (`alsBild`) every
// marked page replaced by a 300 dpi picture of itself with the areas
// black. Own annotations touching an area go with it. With the
// appearance "verpixeln" or "weich" each area gets a cover picture
// (a neutral mosaic, pixelated or blurred, that carries nothing of the
// removed content); "schwarz" leaves the black boxes bare. Nothing
// marked: an empty result and no step.
QFuture<SchwaerzErgebnis> schwaerzenAnwenden(PdfBearbeitung& m, bool alsBild, const QString& aussehen);
// The cover pictures for the marks of every page (page index → covers).
QFuture<QMap<int, QList<AnmerkungPtr>>> ueberdeckungen(const PdfBearbeitung& m, bool verpixeln);
// Performs the redaction without covers.
QFuture<SchwaerzErgebnis> schwaerzen(PdfBearbeitung& m, bool alsBild);
// Page index → the areas of its redaction marks; pages without marks
// have no key.
QMap<int, QList<PdfRechteck>> schwaerzFlaechen(const PdfBearbeitung& m);

// Removes the chosen parts of hidden and personal data: document
// information, document-level attachments, scripts (the calculation
// order stays), bookmarks, and comments (own ones except signatures,
// images and redaction marks; foreign ones are marked removed). Only
// the comments are one undo step. When bookmarks are chosen they are
// read first; a failed read removes nothing and fails.
QFuture<BereinigenErgebnis> bereinigen(PdfBearbeitung& m, bool kommentare, bool lesezeichen, bool anhaenge = true,
                                       bool metadaten = true, bool skripte = true);
// What the comments part of bereinigen would remove.
int entfernbareKommentare(const PdfBearbeitung& m);

}  // namespace schwaerzen_bearbeitung
}  // namespace velmor
