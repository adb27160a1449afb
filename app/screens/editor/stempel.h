#pragma once
// Stamps, codes and the annotation clipboard.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorStempel : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
