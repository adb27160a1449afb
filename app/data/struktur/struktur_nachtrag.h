#pragma once
// The save passes of the document structure: document information, page
// labels, the outline and the page destinations of links. Each reads the
// saved bytes and gives the one incremental update it adds (empty when it
// has nothing to change), so that the caller appends it without copying the
// file (PdfNachtrag::anhaengenAn).
//
// A FormatFehler means the file could not be read as the pass needs; the
// caller keeps the bytes it had and goes on without the pass.

#include "data/pdf/pdf_nachtrag.h"
#include "data/struktur/lesezeichen.h"
#include "data/struktur/umriss.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace velmor {

namespace struktur_nachtrag {

// A new document information dictionary from the entries (key without
// slash, such as "Title", to text) in their order; keys that are not ASCII
// letters only and blank values are dropped. /Producer becomes "Velmor PDF"
// and /ModDate the time `jetzt`. The newest trailer's /Info points at it.
//
// `zusaetze` are entries of the opened file's dictionary that the model
// does not hold (see infoZusaetze): they follow as they were written, unless
// the model's entries name the same key.
PdfNachtrag metadatenSchreiben(const QByteArray& pdf, const QList<QPair<QString, QString>>& metadaten,
                               const QDateTime& jetzt = QDateTime::currentDateTime(),
                               const QList<QPair<QByteArray, QByteArray>>& zusaetze = {});

// The catalog's document-level XMP packet once the document information
// has been removed: the same object then holds a packet with nothing but
// the file's conformance claims (PDF/A and PDF/UA identification), so that
// the title, author and the like no longer stand in the file while its
// claims stay. An empty update when the catalog names no such stream.
PdfNachtrag xmpBereinigen(const QByteArray& pdf);

// The catalog's document-level XMP packet brought in line with document
// information the user changed: of title, author, subject, keywords,
// creator tool and producer those named in `aenderungen` take its value (a
// blank value removes the property), written where the packet had them or
// in a new description; everything else of the packet stays as it was. An
// empty update when the catalog names no packet that reads as XML.
PdfNachtrag xmpAbgleichen(const QByteArray& pdf, const QList<QPair<QString, QString>>& aenderungen);

// The entries of the newest trailer's document information dictionary
// beyond the eight standard ones the document model reads (such as
// /PTEX.Fullbanner or /GTS_PDFXVersion), as (key with slash, value text) in
// their order. Only direct strings, names, numbers and booleans come along:
// a reference would point at another object once the file is written anew.
// Empty when the file has no such dictionary or it does not parse.
QList<QPair<QByteArray, QByteArray>> infoZusaetze(const QByteArray& pdf);

// The page labels: `pageLabelsDict` (a whole dictionary in PDF syntax)
// as a new object, named by the catalog's only /PageLabels entry; an empty
// one takes the catalog's /PageLabels away (nothing when it has none). A plain
// Fehler (which fails a save) when the trailer names no catalog dictionary.
PdfNachtrag seitenbeschriftungenSchreiben(const QByteArray& pdf, const QByteArray& pageLabelsDict);

// A new outline tree of the entries whose page exists (or that lead to no
// page: their target entries are written as they are) and whose title is
// not blank (written as given, outer blanks and control characters too),
// with their levels smoothed; the catalog points at it and opens
// the document with the outline shown. Empty when no entry remains. FormatFehler
// "Kein Katalog" when the trailer names no catalog dictionary.
// With `seitenzahl`, the written document's page count: a page tree that
// reads otherwise fails the pass (see pdf_nachtrag::seitenObjekte).
// `wieGelesen`, one for each entry (missing ones: none), gives the target
// an entry keeps as its file wrote it, in place of one made from its page
// and view.
PdfNachtrag lesezeichenSchreiben(const QByteArray& pdf, const QList<LesezeichenEintrag>& eintraege,
                                 std::optional<qsizetype> seitenzahl = std::nullopt,
                                 const QList<std::optional<umriss::ZielWieGelesen>>& wieGelesen = {});

// Links marked with /VelmorLinkSeite (a 1-based page number as a literal
// string of digits) and without a destination get /Dest to that page, shown
// whole. Other links and page numbers outside the document stay as they are.
// Read on a basis (PdfRoh), only links appended to it are looked at.
PdfNachtrag linkZieleSchreiben(const QByteArray& pdf);
PdfNachtrag linkZieleSchreiben(const PdfRoh& roh);

}  // namespace struktur_nachtrag
}  // namespace velmor
