// Qt's own texts follow the interface language: the file dialogs' labels
// and buttons, with Portuguese in its Brazilian form.

#include "l10n/qt_texte.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace velmor;

TEST(QtTexte, DieDateidialogeSprechenDieSpracheDerOberflaeche) {
    const auto dialog = [](const char* text) { return QCoreApplication::translate("QFileDialog", text); };
    const QList<std::pair<QString, QString>> faelle = {
        {"pt", "Procurar em:"}, {"de", "Suchen in:"}, {"es", "Ver en:"},
        {"fr", "Voir dans :"},  {"it", "Cerca in:"},  {"tr", "Arama konumu:"},
    };
    for (const auto& [code, erwartet] : faelle) {
        ASSERT_TRUE(qt_texte::laden(code)) << code.toStdString() << ": qt6-translations-l10n fehlt";
        EXPECT_EQ(dialog("Look in:"), erwartet) << code.toStdString();
    }
    ASSERT_TRUE(qt_texte::laden("pt"));
    EXPECT_EQ(dialog("File &name:"), "&Nome do arquivo:");
    // English needs no translation, and nothing of the one before stays.
    EXPECT_TRUE(qt_texte::laden("en"));
    EXPECT_EQ(dialog("Look in:"), "Look in:");
}
