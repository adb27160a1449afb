#pragma once
// Times to the second in the active language's forms, for what must name
// its second: a signature's stamp and the time of a timestamp.

#include <QDateTime>
#include <QString>

namespace velmor::sprache {

// Date and time of day to the second in the active language's short forms,
// the year without leading zeros, in the zone `zeit` carries (it is not
// turned into local time): "05.03.2026 09:07:02", "3/5/2026 9:07:02 AM".
QString datumZeitSekunden(const QDateTime& zeit);

}  // namespace velmor::sprache
