#include "screens/editor/navigation.h"

namespace velmor {}  // namespace velmor
