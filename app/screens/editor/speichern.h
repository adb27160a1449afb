#pragma once
// Saving and leaving.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorSpeichern : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
