#pragma once
// The layers over each page and the annotation callbacks they make.

#include "screens/editor/kontext.h"

namespace velmor {

class EditorSeitenEbenen : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
};

}  // namespace velmor
