#pragma once
// The dialog that asks how all bookmark titles change.

#include "data/dokument/lesezeichen_werkzeuge.h"

#include <QFuture>
#include <optional>

class QWidget;

namespace velmor::lesezeichen_dialoge {

// "Lesezeichentitel ändern": search and replace (taken literally, case on
// request), text before and after, and a case style. The texts come back as
// typed; nothing is checked. Element keys: titel_suchen, titel_ersetzen,
// titel_gross_klein, titel_davor, titel_danach, titel_schreibweise,
// titel_ok.
QFuture<std::optional<TitelAenderung>> titelAendernDialog(QWidget* kontext);

struct KommentareLoeschen {
    bool fremde = true;    // also comments of other programs
    bool nurSeite = false; // only the current page
};

// "Kommentare löschen": the whole document (`imDokument` comments) or only
// page `seitenNummer` (1-based, `aufSeite` comments), and whether comments of
// other programs go too. None when cancelled. Element keys: loeschen_alle,
// loeschen_seite, loeschen_fremde, loeschen_ok.
QFuture<std::optional<KommentareLoeschen>> kommentareLoeschenDialog(QWidget* kontext, int aufSeite, int imDokument,
                                                                    int seitenNummer);

}  // namespace velmor::lesezeichen_dialoge
