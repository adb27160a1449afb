#pragma once
// Bookmark commands: editing one bookmark from its menu in the side panel,
// new bookmarks, detected headings taken over as bookmarks, the bookmark
// tools menu, the table of contents set in front of the document and the
// page order by the bookmarks. Bookmark edits are stored in the model
// outside undo; the two commands that change pages are undo steps. The
// family holds no state of its own: the bookmarks belong to the model.

#include "data/struktur/inhalt.h"
#include "data/struktur/lesezeichen.h"
#include "plattform/zukunft_ablauf.h"
#include "screens/editor/kontext.h"

#include <QList>
#include <QString>
#include <optional>

namespace velmor {

class EditorLesezeichen : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Stores the bookmark list in the model (outside undo) and rebuilds.
    void _lesezeichenAendern(const QList<LesezeichenPtr>& liste);
    // One action of a bookmark's menu: umbenennen, hierher, einruecken,
    // ausruecken, hoch, runter, loeschen. Nothing for a detected heading.
    zukunft::Ablauf<void> _lesezeichenAktion(QString aktion, InhaltsEintrag eintrag);
    // A new bookmark on the page (default the current one), after the last
    // bookmark pointing at or before it.
    zukunft::Ablauf<void> _lesezeichenNeu(std::optional<int> aufSeite = std::nullopt,
                                          std::optional<QString> vorgabe = std::nullopt);
    // The detected headings replace the bookmarks.
    zukunft::Ablauf<void> _ueberschriftenUebernehmen();
    // One entry of the bookmark tools menu.
    zukunft::Ablauf<void> _lesezeichenMehr(QString aktion);
    // The bookmarks as lines, each with the first page showing its target.
    zukunft::Ablauf<QList<LesezeichenZeile>> _zeichenZeilen();
    // Sheets with the table of contents in front of the document.
    zukunft::Ablauf<void> _verzeichnisErstellen();
    // The pages reordered by the top-level bookmarks (one undo step).
    zukunft::Ablauf<void> _seitenNachLesezeichenSortieren();
};

}  // namespace velmor
