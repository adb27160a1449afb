#pragma once
// "Signatur auf welchen Seiten zeigen?": the pages a visible certificate
// signature shows on. It stays one signature; the other pages get copies
// of its picture at the same place.

#include <QFuture>
#include <QSet>
#include <QString>
#include <optional>

class QWidget;

namespace velmor {

enum class SignaturSeitenArt { diese, alle, bereich };

struct SignaturSeitenWahl {
    SignaturSeitenArt art = SignaturSeitenArt::diese;
    // The range as typed; kept for the next signing even when unused.
    QString bereich;
    // 0-based, never empty.
    QSet<int> seiten;
};

namespace signatur_seiten_dialog {

// `seite`: the 0-based page the signature was placed on; `art` and
// `bereich` preset the choice. The range field is editable only while
// "Seiten:" is chosen; a range that does not read keeps the dialog open
// with its message below the field, and changing the choice clears it.
// Element keys: sigseiten_diese, sigseiten_alle, sigseiten_bereich,
// sigseiten_eingabe, sigseiten_fehler, sigseiten_ok. None when cancelled.
QFuture<std::optional<SignaturSeitenWahl>> signaturSeitenDialog(QWidget* kontext, int seite, int anzahl,
                                                                SignaturSeitenArt art, const QString& bereich);

}  // namespace signatur_seiten_dialog
}  // namespace velmor
