#include "screens/editor/einfuegen.h"

namespace velmor {}  // namespace velmor
