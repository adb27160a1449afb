#pragma once
// Picking, moving, scaling and deleting objects of the page content.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorObjekte : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
