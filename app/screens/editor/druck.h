#pragma once
// Printing from the editor: an unprotected copy of the document is written
// and opened on its own, the print dialog previews it, and the confirmed
// job goes to the printer sheet by sheet under the busy rule, its progress
// and outcome in the message bar. The copy is closed on every path.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorDruck : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Does nothing while the editor is busy; refused when the document's
    // permissions forbid printing.
    zukunft::Ablauf<void> _drucken();
};

}  // namespace velmor
