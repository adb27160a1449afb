#pragma once
// Web and e-mail addresses in the text of pages, and the own link
// annotations that make them clickable.

#include "data/anmerkungen/anmerkung.h"
#include "kern/pdf_geometrie.h"
#include "data/schwaerzen/schwaerzen_muster.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>

namespace velmor {

// One address found in a text: its range (start index, index past its last
// kept character) and the link target.
struct GefundeneAdresse {
    TextSpanne bereich;
    QString ziel;
    bool operator==(const GefundeneAdresse&) const = default;
};

namespace links_erkennen {

// Addresses shorter than this after trimming are ignored.
constexpr int mindestLaenge = 5;

// The addresses of the text in text order: "www." gets "https://", an
// address with "@" and no "/" gets "mailto:", others keep their scheme as
// written.
QList<GefundeneAdresse> webadressenFinden(const QString& text);

// The match without trailing punctuation (. , ; : ! ? ' ").
QString _zuschneiden(const QString& treffer);

// For each page (position in `seiten`) the new link annotations over its
// addresses that no link covers yet: neither one of `vorhanden` (the own
// links per page position) nor a link of the PDF. Pages without new links
// have no key. Text and links are read through the engine; a page whose
// text cannot be read is passed over.
QFuture<QMap<int, QList<AnmerkungPtr>>> webadressenVerlinken(const QList<MusterSeite>& seiten,
                                                            const QMap<int, QList<PdfRechteck>>& vorhanden);

// The same for one page already read: its text with one box per code unit
// and the rectangles covered by links.
QList<AnmerkungPtr> _seiteVerlinken(const QString& text, const QList<PdfRechteck>& boxen,
                                    const QList<PdfRechteck>& bedeckt);

}  // namespace links_erkennen
}  // namespace velmor
