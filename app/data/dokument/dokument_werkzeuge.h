#pragma once
// Document-wide tools on PDF bytes: the page transition written to every
// page of a saved file, and the paper colour laid under page content.

#include "data/anmerkungen/anmerkung.h"
#include "data/pdf/pdf_nachtrag.h"
#include "data/schwaerzen/schwaerzen_muster.h"

#include <QFuture>
#include <QList>
#include <QStringList>

#include <QByteArray>
#include <QMap>
#include <QString>

namespace velmor {

// A page transition of presentations: a PDF transition style name ("Fade",
// "Dissolve", …; "R" for none) and its duration in seconds.
struct Seitenuebergang {
    QString stil;
    double dauer = 1;
    bool operator==(const Seitenuebergang&) const = default;
};

namespace dokument_werkzeuge {

// Every page dictionary gets exactly one inline /Trans entry for the
// transition (existing inline ones are removed; style "R" only removes), as
// one incremental update. The input itself when no page dictionary can be
// read. FormatFehler for unreadable files and unclosed page dictionaries.
// `seitenzahl` as for struktur_nachtrag::lesezeichenSchreiben.
QByteArray seitenuebergangSchreiben(const QByteArray& pdf, const Seitenuebergang& uebergang,
                                   std::optional<qsizetype> seitenzahl = std::nullopt);

// Pages get a paper colour: a filled rectangle far larger than any page is
// put first in their content, so everything else is drawn over it. `farben`
// maps page indices to 0xRRGGBB; pages of one colour share one stream. The
// update to append (empty without a page to change); FormatFehler for
// unreadable files.
// `seitenzahl` as for struktur_nachtrag::lesezeichenSchreiben.
PdfNachtrag papierUnterlegen(const QByteArray& pdf, const QMap<int, quint32>& farben,
                             std::optional<qsizetype> seitenzahl = std::nullopt);

// The terms of a typed list: split at line breaks, ";", "," and tabs,
// trimmed, empty ones and repeats (ignoring case) left out, in their
// first form and order.
QStringList begriffeAus(const QString& text);

// Every occurrence of any term, case-insensitive; a longer term wins where
// it contains a shorter one. With `ganzeWoerter` no letter or digit may
// stand right before or after a hit.
QList<TextSpanne> begriffeFinden(const QString& text, const QStringList& begriffe, bool ganzeWoerter);

// A highlight annotation for every occurrence, one rectangle per line, by
// position in `seiten`; pages without text or hits have no key.
QFuture<QMap<int, QList<AnmerkungPtr>>> begriffeHervorheben(const QList<MusterSeite>& seiten,
                                                            const QStringList& begriffe, const QString& autor,
                                                            quint32 farbe, bool ganzeWoerter);

}  // namespace dokument_werkzeuge
}  // namespace velmor
