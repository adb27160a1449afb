#pragma once
// The review draft of the opening benchmarks: `seiten` text pages with 500
// annotations each (squares with comments, notes with pop-ups, links; see
// test::vieleAnmerkungen), made once and kept in the user's cache folder.

#include "gemeinsam/pdf_bauen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

namespace velmor::bench {

// Its path; empty when it cannot be written.
inline QString entwurf(int seiten) {
    const QString ordner = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/velmor-bench");
    QDir().mkpath(ordner);
    const QString pfad = ordner + QStringLiteral("/entwurf-%1x500.pdf").arg(seiten);
    if (!QFileInfo::exists(pfad)) {
        const QByteArray pdf = test::vieleAnmerkungen(seiten, 500);
        QFile f(pfad + QStringLiteral(".neu"));
        if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size() || !f.flush())
            return {};
        f.close();
        if (!QFile::rename(pfad + QStringLiteral(".neu"), pfad))
            return {};
    }
    return pfad;
}

}  // namespace velmor::bench
