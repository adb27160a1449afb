#pragma once
// Signing the document with a certificate. The signature is an update
// appended to the file's bytes: to the opened file itself while the
// document is unchanged, so that its earlier signatures stay valid, else to
// the document as it is saved now. The signed file is a new one the user
// saves under a new name and that opens in its own tab; the open document
// stays as it was.

#include "screens/editor/kontext.h"
#include "widgets/signatur_seiten_dialog.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <optional>

namespace velmor {

class EditorSignieren : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // The signing dialog, the place of a visible signature and its pages,
    // then the signature under the busy rule and the save dialog.
    zukunft::Ablauf<void> _signieren();
    // The pages a visible signature placed on `seite` shows on; none when
    // cancelled. The choice is kept for the next signing in this editor.
    zukunft::Ablauf<std::optional<QSet<int>>> _signaturSeitenWaehlen(int seite);

private:
    SignaturSeitenArt _seitenArt = SignaturSeitenArt::diese;
    QString _seitenBereich;
};

}  // namespace velmor
