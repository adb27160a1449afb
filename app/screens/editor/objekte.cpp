#include "screens/editor/objekte.h"

namespace velmor {}  // namespace velmor
