#pragma once
// The reading view: viewer area, side panel, magnifier, split view, status bar.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorLeseansicht : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
