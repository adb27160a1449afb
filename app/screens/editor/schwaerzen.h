#pragma once
// Redaction commands: carrying out the areas marked for redaction, and
// marking personal data and an own term found by patterns in the page text.
// Both only change the edit model; the content leaves the file when the
// document is saved. The family holds no state of its own.

#include "screens/editor/kontext.h"

#include <QFuture>

namespace velmor {

class EditorSchwaerzen : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Carries out every marked redaction area as one undo step, after the
    // question with the cover appearance when `fragen` (without it: vector
    // redaction with black boxes). True when the redaction ran to its end.
    QFuture<bool> _schwaerzenAnwenden(bool fragen = true);
    // Finds personal data and an own term in the page text and marks each
    // hit for redaction; applying stays the user's decision.
    QFuture<void> _musterSchwaerzen();
};

}  // namespace velmor
