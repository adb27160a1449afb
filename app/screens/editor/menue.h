#pragma once
// The main menu and the command search.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorMenue : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
