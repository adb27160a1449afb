#pragma once
// Page commands and the page organiser.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorSeiten : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
