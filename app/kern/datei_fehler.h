#pragma once
// Failures of reading and writing the user's files, told with the reason
// the system gave, in the user's language.

#include "kern/fehler.h"

namespace velmor {

// A DateiFehler whose message names the user's file as {0} and, as {1},
// the reason for the system's error number; the reason is translated with
// the message, in the language active when it is shown.
class DateiGrundFehler : public DateiFehler {
public:
    DateiGrundFehler(const QString& vorlage, const QString& pfad, int fehlerNummer);
    QString text() const override;
};

namespace datei_fehler {

// The German words for a file system error number ("keine Berechtigung",
// "kein Speicherplatz mehr frei", …); the system's own text for a number
// without words of its own.
QString grund(int fehlerNummer);

}  // namespace datei_fehler
}  // namespace velmor
