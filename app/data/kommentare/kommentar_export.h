#pragma once
// Comment exchange: the comments and measurements of a document as flat
// lists, as CSV text and as a PDF table; the display names of the kinds and
// the one-line content of an annotation; the link target a user types.

#include "data/anmerkungen/anmerkung.h"
#include "data/dokument/pdf_bearbeitung.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

namespace velmor {

// One row of the comment list.
struct KommentarEintrag {
    QList<Antwort> antworten;
    QString art;
    QString autor;
    QString inhalt;
    // 1-based.
    int seite = 0;
    // The German status label (untranslated), empty for none.
    QString status;
};

// One row of the measurement list.
struct MesswertEintrag {
    QString art;
    QString autor;
    QString bezeichnung;
    // "m", "m²", "°" or the translated unit of counted items.
    QString einheit;
    // N of 1:N; none for angles and counts.
    std::optional<double> massstab;
    int seite = 0;
    double wert = 0;
};

namespace kommentar_export {

// Every comment of every page: own annotations except redaction marks,
// then foreign ones not removed (their replies from the file and the user's
// own, by time).
QList<KommentarEintrag> kommentarListe(const QList<SeitenEintragPtr>& seiten);
// Every measurement with a value, page by page.
QList<MesswertEintrag> messwerteListe(const QList<SeitenEintragPtr>& seiten);

// The translated display name of a kind.
QString artName(AnmerkungsArt art);
// The one-line content of an annotation as the lists show it.
QString anmerkungsInhalt(const Anmerkung& a);
// The length of a sound comment's recording (when it can be read) and its
// text, joined by " · ".
QString tonInhalt(const Anmerkung& a);
// "seite:N" as "Seite N", other targets as they are.
QString linkZielText(const QString& ziel);

// The link target stored for a typed text: a page number of one to five
// digits becomes "seite:N" (leading zeros dropped), an address with the
// scheme http, https or mailto stays as typed, an e-mail address gets
// "mailto:" in front and anything else "https://". Blank input gives none,
// and so does an address with another scheme ("file:", "javascript:"):
// that is never made a web address.
std::optional<QString> linkZielAus(const QString& eingabe);
// Why a typed link target is not taken, translated: another scheme than
// http, https or mailto, or (with `seitenzahl`) a page the document does
// not have. None when it is taken or blank.
std::optional<QString> linkZielFehler(const QString& eingabe, std::optional<int> seitenzahl = std::nullopt);

// CSV for spreadsheets: byte-order mark, ";" between fields, CR LF after
// each line, texts quoted. A text that a spreadsheet would run as a formula
// (starting with =, +, -, @, tab or carriage return) gets an apostrophe in
// front, since other programs' comments are hostile input.
QString kommentareAlsCsv(const QList<KommentarEintrag>& eintraege);
// As above, with the values in decimal-comma form and, after an empty line,
// one sum line per kind and unit (angles are not summed).
QString messwerteAlsCsv(const QList<MesswertEintrag>& eintraege);

// The comment list as a PDF table, A4 landscape, with the document name and
// count in the header and "Seite n von m" in the footer of every sheet.
QFuture<QByteArray> kommentareAlsPdf(const QList<KommentarEintrag>& eintraege, const QString& dokumentName);

// ---- parts, open for the tests ----
struct Messwert {
    double wert = 0;
    QString einheit;
};
std::optional<Messwert> _messwert(const Anmerkung& a);
QString _antwortText(const Antwort& antwort);
QString _zeit(const QDateTime& zeit);
// A CSV text field: quoted, quotes doubled, formula starts defused.
QString _feld(const QString& text);

}  // namespace kommentar_export
}  // namespace velmor
