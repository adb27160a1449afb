#pragma once
// Editing the page text in place, in the dialog, and replacing across the document.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorSeitentext : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
