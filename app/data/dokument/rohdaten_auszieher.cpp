// Stand-ins for the readers of subsystems that are not built yet: until a
// subsystem plugs in its reader (see rohdaten_auszieher.h), files open
// without what it would read. Each subsystem deletes only its own block.
#include "data/dokument/rohdaten_auszieher.h"

namespace velmor {


}  // namespace velmor
