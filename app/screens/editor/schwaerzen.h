#pragma once
// Redaction commands: applying the marked areas and marking personal data.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorSchwaerzen : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
