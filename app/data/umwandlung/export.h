#pragma once
// Export and conversion helpers shared by the screens. The library is named
// "export" in the design; C++ reserves the word, so its namespace carries a
// trailing underscore.

#include <QString>

namespace velmor::export_ {

// The one rule that turns a display name into a safe file name: forbidden
// and control characters become "_", white space runs become one space, the
// stem is cut to 80 characters, trailing dots and spaces go, an empty stem
// becomes "Teil" and a reserved device name gets a leading "_". An
// extension of at most 7 characters after the last dot is kept apart.
QString sichererDateiname(const QString& name);

}  // namespace velmor::export_
