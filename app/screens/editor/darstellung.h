#pragma once
// The view switches and view dialogs: guides, presentation, page transitions.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorDarstellung : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
