#pragma once
// Qt's own texts (the file dialogs, standard buttons, context menus of text
// fields) in the interface language, from the translations of Qt the
// system has installed.

#include <QString>

namespace velmor::qt_texte {

// Loads Qt's texts for the language `code`, replacing those loaded before;
// English needs none. Portuguese is Brazilian, as in our own table. False
// when the system has no translation of Qt for it.
bool laden(const QString& code);

}  // namespace velmor::qt_texte
