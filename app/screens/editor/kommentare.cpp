#include "screens/editor/kommentare.h"

namespace velmor {}  // namespace velmor
