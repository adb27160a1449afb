#pragma once
// The first screen of the application.

#include <QStringList>
#include <QWidget>

class QLabel;

namespace velmor {

class Startseite : public QWidget {
    Q_OBJECT
public:
    explicit Startseite(const QStringList& argumente, QWidget* parent = nullptr);

private:
    void _aktualisieren();

    QStringList _argumente;
    QLabel* _titel = nullptr;
    QLabel* _untertitel = nullptr;
};

}  // namespace velmor
