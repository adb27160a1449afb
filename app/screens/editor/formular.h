#pragma once
// Form commands: recognising, importing, exporting and resetting fields, the calculation order, and what tapping or drawing a field leads to.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorFormular : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
