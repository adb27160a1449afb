#pragma once
// The readers of other subsystems that the raw-data read at open calls, and
// the records they return. Each takes the objects of the whole file and
// never fails.
//
// Plugging in a reader: the subsystem declares the same names (namespace,
// function, record) in its own library, replaces its block below by an
// include of its header (moved below the namespace, beside the blocks
// already plugged in), and deletes its stand-in in rohdaten_auszieher.cpp.
// Nothing else changes; rohdaten_lesen.cpp calls the names as they are. Keep
// the blocks apart, so that parallel plug-ins merge without conflicts.

#include "data/pdf_geometrie.h"
#include "data/pdf_objekte.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmor {

// ---- Layers (document structure): ebenen.ebenenAus ----
struct EbenenEintrag {
    QString name;
    bool sichtbar = true;
    bool operator==(const EbenenEintrag&) const = default;
};
namespace ebenen {
QList<EbenenEintrag> ebenenAus(const PdfObjekte& objekte);
}
// ---- end of layers ----

// ---- Reading aid (accessibility): barrierefreiheit.lesehilfeAus ----
struct Lesehilfe {
    QString sprache;
    bool titelAnzeigen = false;
    bool operator==(const Lesehilfe&) const = default;
};
namespace barrierefreiheit {
Lesehilfe lesehilfeAus(const PdfObjekte& objekte);
}
// ---- end of reading aid ----

}  // namespace velmor

// ---- Measuring areas of pages (annotations): messbereich.messbereicheAus ----
#include "data/messbereich.h"
// ---- end of measuring areas ----

// ---- Document scripts (forms): formular_skripte.formularSkripteAus ----
#include "data/formular_skripte.h"
// ---- end of document scripts ----
