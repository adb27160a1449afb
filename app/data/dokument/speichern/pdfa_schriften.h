#pragma once
// The refusal of a PDF/A copy whose text is set in fonts the file does not
// embed: the fonts command can embed them, so the editor offers it beside
// the message.

#include "kern/fehler.h"

namespace velmor {

class SchriftenNichtEingebettet : public ZustandsFehler {
public:
    using ZustandsFehler::ZustandsFehler;
};

}  // namespace velmor
