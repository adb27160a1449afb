#pragma once
// The search bar, its matches and the highlighted terms.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorSuche : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
