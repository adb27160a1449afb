#include "screens/editor/werkzeuge.h"

namespace velmor {}  // namespace velmor
