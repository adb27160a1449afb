#pragma once
// The panel that lists the certificate signatures of a file with the
// verdict on each: valid and trusted, valid from a certificate this
// device does not trust, altered or broken, or not checkable; with the
// timestamp, the reason and the time the signer gave, and whether the file
// was changed after signing.

#include "data/signieren/signaturen_finden.h"
#include "data/signieren/signatur_dienst.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class QWidget;

namespace velmor::werkzeug_dialoge {

// A signature with its verdict; none when it could not be checked.
using SignaturBefund = std::pair<GefundeneSignatur, std::optional<PruefErgebnis>>;

// Completes when the panel is closed.
QFuture<void> signaturenZeigen(QWidget* kontext, const QList<SignaturBefund>& befunde);

// The lines under an entry's title, as the panel shows them.
QStringList _signaturZeilen(const SignaturBefund& befund);

// The local time in the interface language's short forms with seconds:
// "31.12.2024 09:05:00", in English "12/31/2024 9:05:00 AM".
QString _ortsZeit(const QDateTime& zeit);

}  // namespace velmor::werkzeug_dialoge
