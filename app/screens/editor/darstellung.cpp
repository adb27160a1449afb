#include "screens/editor/darstellung.h"

namespace velmor {}  // namespace velmor
