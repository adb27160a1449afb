#pragma once
// The length after which the recording dialog ends a recording by itself.

#include <QtGlobal>

namespace velmor::ton_dialog {

// Recording dialogs opened from now on end their recording after `ms`:
// ton_dialog::maxAufnahmeMs, shorter only where a test cannot wait five
// minutes. A value of 0 or less restores maxAufnahmeMs.
void _aufnahmeGrenzeSetzen(qint64 ms);

}  // namespace velmor::ton_dialog
