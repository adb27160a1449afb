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

    // How many different signatures one run checks; a file that holds
    // more lists the rest as not checkable instead of hashing itself over
    // and over.
    static constexpr int hoechstensGeprueft = 64;
};

}  // namespace velmor
