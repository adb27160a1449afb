#include "screens/editor/menue.h"

namespace velmor {}  // namespace velmor
