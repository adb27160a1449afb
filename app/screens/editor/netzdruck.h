#pragma once
// Printing on a printer in the local network: the network print dialog
// picks the printer and the pages, then an unprotected copy of the document
// goes to the printer over IPP under the busy rule, as one PDF or page by
// page as images, with its progress and outcome in the message bar. The
// copy and the IPP client are closed on every path.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorNetzdruck : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Does nothing while the editor is busy; refused when the document's
    // permissions forbid printing. Every failure of the job shows as
    // "Drucken nicht möglich: {0}".
    zukunft::Ablauf<void> _netzDrucken();
};

}  // namespace velmor
