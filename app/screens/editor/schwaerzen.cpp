#include "screens/editor/schwaerzen.h"

namespace velmor {}  // namespace velmor
