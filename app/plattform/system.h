#pragma once
// The application's end of the system channel: announcing readiness once,
// handling the host's calls (a file opened, a file to merge, may the window
// close), turning a path into the file record every open flow takes, and
// finding the first openable file among the process arguments. Everything
// here runs on the user-interface thread.

#include "kern/datei_daten.h"

#include <QFuture>
#include <QStringList>
#include <functional>
#include <optional>

namespace velmor {

class KanalBote;

class System {
public:
    static inline const QString kanalName = QStringLiteral("de.zomp.velmor_pdf/system");

    // The application's end of the messenger the host shares with it; set
    // before the first _einrichten (null: no host, nothing is sent). There
    // is one messenger in the program's life, so `bereit` goes once per
    // messenger.
    static void verbinden(KanalBote* bote);

    // Installs the channel handler (replacing an earlier one) and, the
    // first time in the process, then sends `bereit` without waiting for
    // its reply.
    static void _einrichten();

    // A file the host opened (dropped, or handed over by a later start).
    static void setzeOeffnen(std::function<void(const DateiDaten&)> oeffnen);
    // A file the host hands over for merging.
    static void setzeZusammenfuehren(std::function<void(const DateiDaten&)> zusammenfuehren);
    // Told, as a text for the user, when a file the host hands over (to
    // open or to merge) names no file to open: missing, a folder, no PDF or
    // UDF file, or unreadable.
    static void setzeAbgelehnt(std::function<void(const QString&)> melden);
    // The exit check the host's close question waits for: true lets the
    // window close. A check that fails or ends without an answer keeps it
    // open; without a check the window closes.
    static void setzeBeendenPruefung(std::function<QFuture<bool>()> pruefung);

    // `bereit` was sent over the current messenger.
    static bool bereitGesendet();
    // Back to the state at start: no messenger, no callbacks, `bereit`
    // not sent (tests).
    static void _zuruecksetzen();

    // The file at `pfad` when it names an existing ".pdf" or ".udf" file
    // (the extension in any case): its bytes, its name with the case it has
    // on disk, its absolute path. None for any other path. Read on a
    // background worker; a read error fails the future.
    static QFuture<std::optional<DateiDaten>> pdfVonPfad(const QString& pfad);

    // The first argument that pdfVonPfad accepts, tried in order; later
    // arguments are never read. None when no argument is such a file.
    static QFuture<std::optional<DateiDaten>> anfangsDatei(const QStringList& argumente);

    // The test of pdfVonPfad without reading: the path ends in ".pdf" or
    // ".udf" (any case) and names an existing file.
    static bool istPdfOderUdf(const QString& pfad);
};

}  // namespace velmor
