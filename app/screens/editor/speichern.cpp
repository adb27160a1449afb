#include "screens/editor/speichern.h"

namespace velmor {}  // namespace velmor
