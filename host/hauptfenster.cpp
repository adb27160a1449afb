#include "hauptfenster.h"

#include "main.h"

namespace velmor {

Hauptfenster::Hauptfenster(const QStringList& argumente, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("hauptfenster"));
    setWindowTitle(QStringLiteral("Velmor PDF"));
    resize(1280, 860);
    auto* bereich = new QWidget(this);
    bereich->setObjectName(QStringLiteral("app_bereich"));
    setCentralWidget(bereich);
    appStarten(bereich, argumente);
}

}  // namespace velmor
