#pragma once
// Marking a finished, flattened PDF as PDF/A-2b: a new document information
// dictionary, an XMP packet that repeats it and names part 2, conformance B,
// an sRGB output intent, and a catalog without what PDF/A forbids. The
// content itself is not converted.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

namespace velmor::pdfa {

// Ordered pairs of information keys ("Title", "CreationDate" …) and values.
using InfoEintraege = QList<QPair<QString, QString>>;

// The input with two incremental updates: the information dictionary, then
// the metadata stream, the profile and the new catalog. Fails with the
// reader's format errors and when there is no readable catalog.
QByteArray pdfAKennzeichnen(const QByteArray& pdf, const InfoEintraege& metadaten);
// One update with a new information dictionary (object number /Size) that
// the trailer names as /Info.
QByteArray metadatenSchreibenRoh(const QByteArray& pdf, const InfoEintraege& info);
// The flattened file (`flach`, the pages of `vorher` drawn with their
// annotations) with the link annotations of `vorher` given back to their
// pages, in the form PDF/A-2b takes: printable, no appearance of their own,
// an action only of the kinds it allows (go to a place in this or another
// file, open a web address, turn to the first, last, next or previous
// page), the target inline, references to pages of `vorher` turned into
// the same pages of `flach`. Links that do not fit are left out. The file
// unchanged when it has no such links or not the same number of pages.
QByteArray verweiseZurueck(const QByteArray& vorher, const QByteArray& flach);
// The XMP packet of the information entries.
QString xmpErzeugen(const InfoEintraege& info);
// A PDF date ("D:2024…") as an XMP date; a text with no such date unchanged.
QString xmpDatum(const QString& pdfDatum);
// The ICC display profile of sRGB primaries with a gamma curve, 512 octets.
QByteArray srgbProfil();
// The dictionary text without the first entry of the key.
QByteArray _eintragEntfernen(QByteArrayView dict, QByteArrayView schluessel);

}  // namespace velmor::pdfa
