#pragma once
// Checking the certificate signatures of the open document: the file as it
// is stored (else the bytes the editor was opened with) is searched for
// signatures, each is checked here and by the host, and the panel lists
// the verdicts. Unsaved edits are not part of what is checked.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorSignaturen : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    zukunft::Ablauf<void> _signaturenPruefen();

    // What the signed bytes handed to the host for its own check may add
    // up to beyond twice the file's size; the newest signatures go first.
    static constexpr qint64 hostBytes = 64LL << 20;
};

}  // namespace velmor
