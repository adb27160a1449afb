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

    velmor::Hauptfenster fenster(argumente);
    fenster.showMaximized();
    return anwendung.exec();
}
