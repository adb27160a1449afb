#pragma once
// Layers: the optional content groups of a file. They are read when a file
// opens, bound to the own annotations that name them and written back, with
// their visibility, when it is saved.
//
// An own annotation names its layer with the private key "/VelmorEbene"
// (written by the engine access); a group is a dictionary with /Type /OCG
// and a /Name. Layers are named by their trimmed /Name; an empty name is
// "Ebene".

#include "data/pdf/pdf_objekte.h"
#include "data/struktur/tag_struktur.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace velmor {

// One layer as read from a file.
struct EbenenEintrag {
    QString name;
    bool sichtbar = true;
    bool operator==(const EbenenEintrag&) const = default;
};

namespace ebenen {

// Whether what names the layer `name` shows: true for the empty name and
// for a name that is no layer of the list.
bool sichtbar(const QList<EbenenEintrag>& ebenen, const QString& name);

// The layers of the catalog's /OCProperties in /OCGs order, groups of equal
// name merged (visible when any of them is); never fails (an error gives no
// layers).
QList<EbenenEintrag> ebenenAus(const PdfObjekte& objekte);

// Gives each layer name a group (a new one for a name no group has) and
// each own annotation the /OC of the group its marker names. The input
// itself when nothing is written.
QByteArray ebenenZuordnen(const QByteArray& pdf, const QStringList& namen);

// Writes the catalog's /OCProperties: every group of the file, hidden as
// the list says (names missing from it are visible). A configuration the
// file already has keeps its order tree, radio-button groups, locked groups
// and usage settings; groups it does not name join its order flat. The
// input itself when the list is empty or the file holds no group.
QByteArray ebenenSchreiben(const QByteArray& pdf, const QList<EbenenEintrag>& sichtbarkeit);

// The default configuration (/D) of the first source with one, carried into
// an assembled output that has no /OCProperties of its own: its groups are
// found again in the output by name. The input itself when there is nothing
// to carry.
QByteArray aufbauUebernehmen(const QByteArray& pdf, const QMap<int, GeleseneQuelle>& quellen);

}  // namespace ebenen
}  // namespace velmor
