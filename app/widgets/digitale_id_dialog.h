#pragma once
// Making a digital ID of one's own: name, organisation, e-mail and password
// are asked for, the key pair is made on a background worker while the
// dialog waits, and the new ID is stored in the ID folder and handed back
// as the folder lists it, with its password, so it can sign at once.

#include "data/signieren/signatur_speicher.h"

#include <QFuture>
#include <QString>
#include <optional>

class QWidget;

namespace velmor {

struct ErstellteId {
    DigitaleIdEintrag id;
    QString kennwort;
};

namespace digitale_id_dialog {

// "Digitale ID erstellen" over the window of `kontext`, the name field
// prefilled with `vorschlag`. Element keys: id_name, id_organisation,
// id_email, id_kennwort, id_kennwort2 (Enter there creates), id_fehler,
// id_fortschritt, id_abbrechen, id_erstellen. While the ID is made every
// field and both buttons are disabled and Escape does nothing. A failure
// keeps the dialog open with its text in the error line. None when
// cancelled.
QFuture<std::optional<ErstellteId>> digitaleIdErstellenDialog(QWidget* kontext, const QString& vorschlag,
                                                              DigitaleIdSpeicher speicher = DigitaleIdSpeicher());

}  // namespace digitale_id_dialog

}  // namespace velmor
