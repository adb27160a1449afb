#pragma once
// Zoom, the view history, turning the view, thumbnail sizes and going to a page.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorNavigation : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
