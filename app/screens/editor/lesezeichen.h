#pragma once
// Bookmark commands: editing, the detected headings, the table of contents and sorting pages by bookmarks.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorLesezeichen : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
