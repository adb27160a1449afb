#include "main.h"

#include "data/einstellungen.h"
#include "l10n/sprache.h"
#include "screens/startseite.h"

#include <QVBoxLayout>
#include <QWidget>

namespace velmor {

void appStarten(QWidget* bereich, const QStringList& argumente) {
    Einstellungen& einstellungen = Einstellungen::instanz();
    einstellungen.laden();
    Sprache::setzeGewaehlt(einstellungen.sprache);

    auto* layout = new QVBoxLayout(bereich);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Startseite(argumente, bereich));
}

}  // namespace velmor
