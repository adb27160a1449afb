#include "einzelinstanz.h"
#include "hauptfenster.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication::setOrganizationName(QStringLiteral("Velmor"));
    QApplication::setApplicationName(QStringLiteral("VelmorPDF"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmor PDF"));
    QApplication anwendung(argc, argv);

    QStringList argumente = anwendung.arguments();
    if (!argumente.isEmpty())
        argumente.removeFirst();

    // A later start hands its files to the running instance and ends.
    velmor::Einzelinstanz instanz;
    if (instanz.starten(argumente) == velmor::Einzelinstanz::Ergebnis::uebergeben)
        return 0;

    velmor::Hauptfenster fenster(argumente);
    instanz.setzeEmpfaenger([&fenster](const QString& pfad, bool zusammenfuehren) {
        return fenster.dateiUebernehmen(pfad, zusammenfuehren);
    });
    QObject::connect(&instanz, &velmor::Einzelinstanz::geweckt, &fenster, &velmor::Hauptfenster::nachVorn);
    fenster.showMaximized();
    return anwendung.exec();
}
