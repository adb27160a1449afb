#include "screens/editor/lesezeichen.h"

namespace velmor {}  // namespace velmor
