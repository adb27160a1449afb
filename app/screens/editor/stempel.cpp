#include "screens/editor/stempel.h"

namespace velmor {}  // namespace velmor
