#pragma once
// Commands on the document as a file rather than on its pages: sending it
// by mail (alone or with every open document), its properties, a PDF/A
// copy, what takes up its space, smaller images, and splitting it into
// several files. Apart from the properties and the smaller images they
// leave the edit model as it is and only write new files; the family holds
// no state of its own.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorDateibefehle : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // The document in its saved form (protected again when it is) as the
    // attachment of a new mail.
    zukunft::Ablauf<void> _perMail();
    // Every document open in the workspace, in tab order, as attachments
    // of one mail.
    zukunft::Ablauf<void> _allePerMail();
    // Title, author, subject and keywords to edit, with facts about the
    // file; a change replaces the document information without an undo
    // step.
    zukunft::Ablauf<void> _eigenschaften();
    // A PDF/A-2b copy to save; the document itself stays as it is.
    zukunft::Ablauf<void> _pdfA();
    // Where the bytes of the saved file go, by kind of content.
    zukunft::Ablauf<void> _platzbedarf();
    // Recompresses the images of all pages, one undo step.
    zukunft::Ablauf<void> _optimieren();
    // Parts by page count, typed ranges or top-level bookmarks as files of
    // their own, each protected as the document is.
    zukunft::Ablauf<void> _teilen();
};

}  // namespace velmor
