#pragma once
// Entry point of the application library. The host program hands it the
// central area of its window and the arguments after the program name.

#include <QStringList>

class QWidget;

namespace velmor {

// Loads the settings, takes the stored language and builds the root view
// into `bereich`.
void appStarten(QWidget* bereich, const QStringList& argumente);

}  // namespace velmor
