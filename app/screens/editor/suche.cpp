#include "screens/editor/suche.h"

namespace velmor {}  // namespace velmor
