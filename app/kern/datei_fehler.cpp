/*
 * Turns a system error number into a German reason when the error is built, and translates that
 * reason only when the message is shown.
 */
#include "kern/datei_fehler.h"

#include "l10n/sprache.h"

#include <QDir>
#include <cerrno>

namespace velmor {

DateiGrundFehler::DateiGrundFehler(const QString& vorlage, const QString& pfad, int fehlerNummer)
    : DateiFehler(vorlage, {QDir::toNativeSeparators(pfad), datei_fehler::grund(fehlerNummer)}) {}

QString DateiGrundFehler::text() const {
    // Only the reason goes through the translation; the path is inserted as stored. The German
    // words from grund() are the lookup text here, so rewording one there also changes what is
    // looked up.
    return sprache::tr(vorlage(), {argumente().value(0), sprache::tr(argumente().value(1))});
}

namespace datei_fehler {

QString grund(int fehlerNummer) {
    switch (fehlerNummer) {
    case EACCES:
    case EPERM: return QStringLiteral("keine Berechtigung");
    case EROFS: return QStringLiteral("das Laufwerk ist schreibgeschützt");
    // A full disk and an exhausted quota give the same reason, as both leave the user without room
    // to write.
    case ENOSPC:
    case EDQUOT: return QStringLiteral("kein Speicherplatz mehr frei");
    case ENOENT: return QStringLiteral("nicht gefunden");
    case ENOTDIR: return QStringLiteral("ein Teil des Pfades ist kein Ordner");
    case EISDIR: return QStringLiteral("am Ziel steht ein Ordner");
    case EFBIG: return QStringLiteral("die Datei ist zu groß");
    case ENAMETOOLONG: return QStringLiteral("der Name ist zu lang");
    case EIO: return QStringLiteral("Ein-/Ausgabefehler des Datenträgers");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("die Datei wird gerade benutzt");
    default: return qt_error_string(fehlerNummer);
    }
}

}  // namespace datei_fehler
}  // namespace velmor
