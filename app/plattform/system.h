#pragma once
// The application's side of the system services: turning a path into the
// file record every open flow takes, and finding the first openable file
// among the process arguments. (The system channel's handler and its
// callbacks belong here as well.)

#include "data/datei_daten.h"

#include <QFuture>
#include <QStringList>
#include <optional>

namespace velmor {

class System {
public:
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
