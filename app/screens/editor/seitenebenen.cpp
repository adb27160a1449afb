#include "screens/editor/seitenebenen.h"

namespace velmor {}  // namespace velmor
