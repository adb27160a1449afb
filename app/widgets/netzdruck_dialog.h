#pragma once
// The network print dialog: printers found in the network, those used
// earlier in this run and addresses the user types, each with what it can
// take; the pages, the copies and grey printing. Modal; answers with the
// job through its future, none when cancelled.
//
// Element keys: netzdruck_dialog, netzdruck_status, netzdruck_suchen,
// netzdruck_hinweis, netzdrucker_<row from 0> (its radio mark
// netzdrucker_<row>_wahl, its busy mark netzdrucker_<row>_laedt),
// netzdruck_ip, netzdruck_fehler, netzdruck_ungeeignet, netzdruck_alle,
// netzdruck_aktuelle, netzdruck_bereich_wahl, netzdruck_bereich,
// netzdruck_bereich_fehler, netzdruck_kopien, netzdruck_grau,
// netzdruck_abbrechen, netzdruck_starten; the address dialog
// netzdruck_adresse_dialog with netzdruck_adresse and
// netzdruck_adresse_ok.

#include "data/drucken/netz_drucken.h"
#include "data/drucken/netzgeraete.h"

#include <QFuture>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace velmor::netzdruck_dialog {

// Starts a search for printers as netzgeraete::druckerImNetzSuchen does;
// the dialog cancels it by destroying it.
using DruckerSuche = std::function<std::unique_ptr<netzgeraete::Suche>(
    std::function<void(const NetzDrucker&)> gefunden, std::function<void()> fertig)>;

// `seite`: the current page (0-based); `anzahl`: the document's page count.
QFuture<std::optional<NetzDruckAuftrag>> netzDruckDialog(QWidget* kontext, int seite, int anzahl,
                                                         DruckerSuche suche);

// The copies field read as a number: an optional sign, "0x" for
// hexadecimal; 1 for anything else; then held to 1 … 999.
int _kopienLesen(const QString& text);

// Forgets the printers and the grey choice of earlier jobs (tests).
void _vergessen();

}  // namespace velmor::netzdruck_dialog
