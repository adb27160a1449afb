#pragma once
// The tool bar above the viewer.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorWerkzeuge : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
