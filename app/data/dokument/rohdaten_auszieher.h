#pragma once
// The readers of other subsystems that the raw-data read at open calls, and
// the records they return. Each takes the objects of the whole file and
// never fails.
//
// Plugging in a reader: the subsystem defines the function declared in its
// block below in its own library (with the record it returns, where that is
// still a stand-in here), deletes its stand-in in rohdaten_auszieher.cpp,
// and replaces its block here by an include of its header. Nothing else
// changes; rohdaten_lesen.cpp calls the names as they are. Keep the blocks
// apart, so that parallel plug-ins merge without conflicts.

#include "data/formular/formular_skripte.h"
#include "data/anmerkungen/messbereich.h"
#include "data/konformitaet/barrierefreiheit.h"
#include "data/pdf/pdf_objekte.h"
#include "data/struktur/ebenen.h"

#include <QList>
#include <QMap>
#include <QString>

namespace velmor {

// ---- Layers (document structure): ebenen.ebenenAus ----
// Declared with EbenenEintrag in data/struktur/ebenen.h.
// ---- end of layers ----

// ---- Reading aid (accessibility): barrierefreiheit.lesehilfeAus ----
// Declared with Lesehilfe in data/konformitaet/barrierefreiheit.h.
// ---- end of reading aid ----

// ---- Measuring areas of pages (annotations): messbereich.messbereicheAus ----
// Declared with Messbereich in data/anmerkungen/messbereich.h.
// ---- end of measuring areas ----

// ---- Document scripts (forms): formular_skripte.formularSkripteAus ----
// Declared with FormularSkripte in data/formular/formular_skripte.h.
// ---- end of document scripts ----

}  // namespace velmor
