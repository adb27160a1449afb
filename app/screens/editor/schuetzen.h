#pragma once
// Commands that protect a document: removing hidden and personal data, and
// setting or removing its password protection. Both change the edit model
// only; the file follows when the document is saved. The family holds no
// state of its own.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorSchuetzen : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Counts what can be removed, lets the user choose, removes it and
    // names what went.
    zukunft::Ablauf<void> _bereinigen();
    // The password dialog; a protection of a signed document is confirmed
    // first, since encrypting rewrites every byte its signatures cover.
    zukunft::Ablauf<void> _kennwort();
};

}  // namespace velmor
