#include "screens/editor/formular.h"

namespace velmor {}  // namespace velmor
