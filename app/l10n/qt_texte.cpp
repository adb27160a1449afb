/*
 * Keeps at most one Qt translator of its own installed. laden removes the former one before it
 * looks for the new, so a failed load does not leave the previous language in place.
 */
#include "l10n/qt_texte.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velmor::qt_texte {

bool laden(const QString& code) {
    static QTranslator* uebersetzer = nullptr;
    if (uebersetzer) {
        QCoreApplication::removeTranslator(uebersetzer);
        delete uebersetzer;
        uebersetzer = nullptr;
    }
    if (code == u"en")
        return true;
    // Qt's translation for Portuguese is the Brazilian one, named so.
    const QString datei = QStringLiteral("qtbase_") + (code == u"pt" ? QStringLiteral("pt_BR") : code);
    auto* neu = new QTranslator;
    if (!neu->load(datei, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete neu;
        return false;
    }
    QCoreApplication::installTranslator(neu);
    // Installing passes no ownership, so the pointer is kept for the next call to remove and
    // delete.
    uebersetzer = neu;
    return true;
}

}  // namespace velmor::qt_texte
