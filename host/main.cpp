// The window's program. The start (start.cpp) loads it only when no running
// instance took the arguments, and calls velmor_programm with them.
#include "einzelinstanz.h"
#include "hauptfenster.h"
#include "plattform/mail_senden.h"
#include "plattform/signal_beenden.h"
#include "plattform/zeitmarken.h"
#include "programm.h"

#include <QApplication>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

extern "C" int velmor_programm(int argc, char** argv, int vorher) {
    QApplication::setOrganizationName(QStringLiteral("Velmor"));
    QApplication::setApplicationName(QStringLiteral("VelmorPDF"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmor PDF"));
    velmor::zeitmarken::melden("geladen");
    QApplication anwendung(argc, argv);
    velmor::zeitmarken::melden("anwendung");

    QStringList argumente = anwendung.arguments();
    if (!argumente.isEmpty())
        argumente.removeFirst();

    // A later start hands its files to the running instance and ends. The
    // start has tried once already; an instance that did not answer it is
    // not waited for a second time: this window goes on alone.
    velmor::Einzelinstanz instanz;
    if (vorher != velmor_keine_antwort &&
        instanz.starten(argumente) == velmor::Einzelinstanz::Ergebnis::uebergeben)
        return 0;

    // Ended by the session (logout) or from a terminal, the program cleans
    // up as when its window closes.
    velmor::signal_beenden::einrichten();
    velmor::Hauptfenster fenster(argumente);
    velmor::zeitmarken::melden("fenster");
    instanz.setzeEmpfaenger([&fenster](const QString& pfad, bool zusammenfuehren) {
        return fenster.dateiUebernehmen(pfad, zusammenfuehren);
    });
    QObject::connect(&instanz, &velmor::Einzelinstanz::geweckt, &fenster, &velmor::Hauptfenster::nachVorn);
    fenster.showMaximized();
    velmor::zeitmarken::melden("gezeigt");
    // Mail copies that an earlier run could not remove (it was killed) go
    // once the window is up, away from its thread.
    QTimer::singleShot(0, [] { (void)QtConcurrent::run(&velmor::mail_senden::resteEntfernen); });
    return anwendung.exec();
}
