#pragma once
// How accessible a PDF is, judged from its structure (tags, language,
// title, title display, embedded fonts, text on the pages, descriptions of
// form fields), and the reading aid the system can write: the document
// language, the title display and field descriptions.

#include "data/pdf/pdf_objekte.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmor {

enum class PruefStand { ok, warnung, fehler };

struct PruefBefund {
    // The system can mend it.
    bool behebbar = false;
    // The explanation or the value found.
    QString hinweis;
    QString id;
    PruefStand stand = PruefStand::ok;
    QString titel;
    bool operator==(const PruefBefund&) const = default;
};

// The document language ("" for none) and whether readers show the title
// instead of the file name.
struct Lesehilfe {
    QString sprache;
    bool titelAnzeigen = false;
    bool operator==(const Lesehilfe&) const = default;
};

namespace barrierefreiheit {

// The findings in their fixed order: tags, language, title, title display,
// fonts, text, and the form fields when there are any. `seitenOhneText`
// holds the 0-based pages without text, `titel` the title of the metadata.
QList<PruefBefund> barrierefreiheitPruefen(const QByteArray& pdf, const QList<int>& seitenOhneText, int seitenzahl,
                                           const QString& titel);
// The document language proposed for the active interface language.
QString spracheVorschlag();
// The reading aid of a loaded file; never fails ("" and false on any error).
Lesehilfe lesehilfeAus(const PdfObjekte& objekte);
// The language (when it is new), the title display (when asked and not set)
// and, with feldTitel, each field's name as its short description where it
// has none, in one incremental update; the input itself when nothing
// changes. Fails with the reader's format errors and without a catalog.
QByteArray lesehilfeSchreiben(const QByteArray& pdf, bool feldTitel, const QString& sprache, bool titelAnzeigen);

// What a scan of the file found, open for the tests.
struct _Befund {
    bool getaggt = false;
    QString sprache;
    bool titelAnzeige = false;
    int schriften = 0;
    int nichtEingebettet = 0;
    QStringList fehlendeNamen;
    int felder = 0;
    QList<qint64> felderOhneBeschreibung;
    // Streams the text scan did not inflate: over the limit of one stream
    // or of all of them together.
    int ungelesen = 0;
};
// The scan of a file whose structure cannot be read: its text and its
// Flate streams, each inflated to at most 4 MiB and all to 64 MiB.
_Befund _befundVolltext(const QByteArray& pdf);
_Befund _befund(const QByteArray& pdf);

}  // namespace barrierefreiheit
}  // namespace velmor
