#pragma once
// Links and comment actions tapped on the page, the comment list commands and the menu over selected text.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorKommentare : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
