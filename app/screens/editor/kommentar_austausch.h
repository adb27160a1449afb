#pragma once
// The exchange of a document's comments with files: the comment list as CSV
// or PDF, the comment summary, the measurement values as CSV, and comments
// written to and read from XFDF and FDF. Exports leave the document as it
// is; an import is one undo step. The family keeps no state of its own.

#include "screens/editor/kontext.h"

#include "plattform/zukunft_ablauf.h"

#include <QString>

namespace velmor {

class EditorKommentarAustausch : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // The comment list: "csv" as CSV, anything else as PDF.
    zukunft::Ablauf<void> _kommentarListeExportieren(QString art);
    zukunft::Ablauf<void> _zusammenfassung();
    zukunft::Ablauf<void> _xfdfExportieren(bool fdf = false);
    zukunft::Ablauf<void> _messwerteExportieren();
    zukunft::Ablauf<void> _xfdfImportieren();
};

}  // namespace velmor
