#include "data/erkennung/ocr.h"

#include <QDir>
#include <QFileInfo>

namespace velmor::ocr {

QStringList datenOrdner() {
    QStringList ordner;
    const QString vorgabe = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!vorgabe.isEmpty()) {
        ordner << vorgabe << QDir(vorgabe).filePath(QStringLiteral("tessdata"));
    }
    // The packaged data lie under a folder named after the engine's major
    // version, which changes with releases.
    const QDir basis(QStringLiteral("/usr/share/tesseract-ocr"));
    for (const QString& version : basis.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        ordner << basis.filePath(version + QStringLiteral("/tessdata"));
    ordner << QStringLiteral("/usr/share/tessdata") << QStringLiteral("/usr/local/share/tessdata");
    return ordner;
}

QStringList fehlendeSprachen(const QStringList& ordner, const QStringList& gesucht) {
    QStringList fehlend;
    for (const QString& sprache : gesucht) {
        const QString datei = sprache + QStringLiteral(".traineddata");
        const bool da = std::any_of(ordner.cbegin(), ordner.cend(), [&](const QString& o) {
            const QFileInfo info(QDir(o).filePath(datei));
            return info.isFile() && info.size() > 0;
        });
        if (!da)
            fehlend << sprache;
    }
    return fehlend;
}

std::function<bool()> texterkennungVorhanden = [] { return fehlendeSprachen(datenOrdner()).isEmpty(); };

}  // namespace velmor::ocr
