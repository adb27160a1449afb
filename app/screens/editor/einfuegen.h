#pragma once
// Inserting sound, attachments, images, signatures and scales, and the commands on a selected annotation.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorEinfuegen : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
