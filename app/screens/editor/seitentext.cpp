#include "screens/editor/seitentext.h"

namespace velmor {}  // namespace velmor
