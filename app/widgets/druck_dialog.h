#pragma once
// The print dialog: printer, copies, two-sided printing, the pages, the
// layout kind with its parameters, orientation, colour and what of the
// annotations is printed, beside a live preview of the sheets exactly as
// the layout engine lays them out on the chosen printer's paper. Modal;
// answers with the confirmed job through its future.
//
// Element keys: druck_drucker, druck_eigenschaften, druck_kopien,
// druck_sortieren, druck_duplex_<aus|langeSeite|kurzeSeite> (the effective
// setting), druck_alle, druck_aktuelle, druck_bereich_wahl, druck_bereich,
// druck_teilmenge (buttons druck_teilmenge_alle, _ungerade, _gerade),
// druck_umgekehrt, druck_skalierung, druck_zoom, druck_pro_blatt,
// druck_drehen, druck_zentrieren, druck_ausrichtung (druck_ausrichtung_hoch,
// _quer), druck_farbe (druck_farbe_farbe, _grau), druck_anmerkungen,
// druck_vorschau, druck_blatt_zurueck, druck_blatt_vor, druck_blatt_text,
// druck_blaetter, druck_abbrechen, druck_starten.

#include "data/drucken/druck_layout.h"

#include <QFuture>
#include <memory>
#include <optional>

class QWidget;

namespace velmor {

class AnsichtDokument;

namespace druck_dialog {

// `seite`: the current page (0-based); `dokument`: the copy to print, open
// while the dialog shows. None when the dialog closes without printing.
QFuture<std::optional<DruckAuftrag>> druckDialog(QWidget* kontext, int seite,
                                                 std::shared_ptr<AnsichtDokument> dokument);

// Paper sheets for these sheet sides: two sides to a sheet when two-sided.
int papierBlaetterZaehlen(const QList<DruckBlatt>& blaetter, bool beidseitig);

// Forgets the settings remembered from the last print (tests).
void _vergessen();

}  // namespace druck_dialog

}  // namespace velmor
