#pragma once
// The registry of open-source licence texts that the licence page lists:
// the libraries the program is built on, and the entries the application
// adds at start. Texts are read only when the page asks for them.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velmor {

struct LizenzEintrag {
    QString paket;                 // the label the licence page lists
    std::function<QString()> text; // loads the licence text on demand
};

namespace lizenzen {

// Adds an entry; a second entry with the same label replaces the first.
void registrieren(const QString& paket, std::function<QString()> text);

// The libraries of the program (PDFium, Qt, OpenSSL, nlohmann/json, zlib),
// then the registered entries in the order they were added.
QList<LizenzEintrag> eintraege();

// The text of a resource of the program (":/assets/…"), UTF-8, line breaks
// kept; the empty text when it is missing.
QString ressourceText(const QString& pfad);

}  // namespace lizenzen
}  // namespace velmor
