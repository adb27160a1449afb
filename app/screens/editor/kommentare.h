#pragma once
// Links and comment actions tapped on the page, the commands over all
// comments of a document (export, jumping, deleting, flattening), and the
// menu the main viewer shows over selected text with what its entries do:
// copying and selecting text, markups and links from the selection, and
// searching the selected text. Every outside address opens only after the
// user confirmed it. The family keeps no state of its own.

#include "screens/editor/kontext.h"

#include "data/anmerkungen/anmerkung.h"
#include "kern/pdf_geometrie.h"
#include "plattform/ansicht_typen.h"
#include "plattform/zukunft_ablauf.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <utility>
#include <variant>

class QWidget;

namespace velmor {

struct KontextMenueAnfrage;

class EditorKommentare : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // ---- links and comment actions ----

    // Opens an outside address; false when the system could not. Replaced
    // in tests.
    using UrlOeffner = std::function<bool(const QUrl&)>;
    static UrlOeffner& _urlOeffner();
    // A link of the PDF tapped in the hand tool.
    zukunft::Ablauf<void> _linkAntippen(PdfLink link);
    // An own link, attachment or sound annotation tapped on the page.
    zukunft::Ablauf<void> _linkAnmerkung(AnmerkungPtr anmerkung);
    // A comment of another program tapped on the page.
    zukunft::Ablauf<void> _fremdeAntippen(int seite, FremdeAnmerkungPtr fremde);
    // antworten, status:<PDF state name>, text, loeschen on an own or a
    // foreign comment.
    zukunft::Ablauf<void> _kommentarAktion(int seite, std::variant<AnmerkungPtr, FremdeAnmerkungPtr> kommentar,
                                           QString aktion);

    // ---- comment list commands ----

    zukunft::Ablauf<void> _kommentareExportieren(QString art);
    zukunft::Ablauf<void> _kommentareLoeschen();
    // Next (+1) or previous (−1) own comment, wrapping around.
    void _kommentarSpringen(int richtung);
    // Saves a copy with every comment and field burnt into the pages.
    zukunft::Ablauf<void> _abflachen();

    // ---- text-selection menu ----

    // The menu the main viewer shows over a selection or a page.
    QWidget* _kontextMenue(const KontextMenueAnfrage& anfrage);
    // The line boxes of the selected text, per range, on the model's pages.
    QList<std::pair<int, QList<PdfRechteck>>> _auswahlZeilen() const;
    // One markup of `art` per selected range, all in one undo step.
    void _auswahlMarkieren(AnmerkungsArt art, const QString& text = {});
    // Asks for a target and links every selected range to it.
    QFuture<void> _auswahlLink();
    // Opens the search bar with the text and searches it.
    void _auswahlSuchen(const QString& text);

private:
    AnmerkungPtr _auswahlAnmerkung(AnmerkungsArt art, QList<PdfPunkt> punkte, const QString& text) const;
};

}  // namespace velmor
