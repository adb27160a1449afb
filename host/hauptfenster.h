#pragma once
// The main window of the program. Its central area belongs to the
// application library.

#include <QMainWindow>

namespace velmor {

class Hauptfenster : public QMainWindow {
    Q_OBJECT
public:
    explicit Hauptfenster(const QStringList& argumente, QWidget* parent = nullptr);
};

}  // namespace velmor
