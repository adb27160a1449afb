#include "screens/editor/leseansicht.h"

namespace velmor {}  // namespace velmor
