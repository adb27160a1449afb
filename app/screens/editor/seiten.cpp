#include "screens/editor/seiten.h"

namespace velmor {}  // namespace velmor
