#pragma once
// What a redacted page still carries besides its content: after the engine
// has written a page's content anew, its dictionary keeps every resource it
// had (fonts, forms, patterns, marked-content property lists with their
// replacement text), a picture of the old page (/Thumb) and the old page's
// own metadata. Whatever the page still references is copied with it, so
// these must go before the pages are taken into a fresh document.

#include "data/pdf/pdf_objekte.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>

namespace velmor::schwaerzen_reste {

// The names a content stream uses, each with its slash and with "#xx"
// escapes resolved: every name token outside strings and inline image data.
// Linear in the stream; never fails.
QSet<QByteArray> inhaltsNamen(QByteArrayView inhalt);

// The resources with only the entries of each kind whose names are in
// `namen`; a form or pattern kept that has no resources of its own draws
// with these, so its content's names count as well. A ZustandsFehler when
// such content cannot be read.
PdfDict ressourcenBeschnitten(const PdfObjekte& objekte, const PdfDict& ressourcen, QSet<QByteArray> namen);

// The file with one incremental update that leaves on each of the pages
// `seiten` (0-based) only the resources its content uses (taken over into
// the page itself, also when they were inherited) and no /Thumb, /Metadata
// or /PieceInfo. A page whose content cannot be read (a filter other than
// Flate) fails the whole with a ZustandsFehler: its resources cannot be
// judged, and keeping them could keep what was cut. The bytes unchanged when
// no page is named.
QByteArray seitenBereinigen(const QByteArray& pdf, const QList<int>& seiten);

// The file with one incremental update that takes from every annotation
// the appearance the engine made up for it when it drew the page (an
// annotation without one, marked with the engine's private key
// /PDFIUM_HasGeneratedAP) together with that key: other readers draw such
// a note with their own icon. The bytes unchanged when there is none.
QByteArray erfundeneAussehenEntfernen(const QByteArray& pdf);

}  // namespace velmor::schwaerzen_reste
