#pragma once
// The program's one main window. Its central area belongs to the
// application library, which it reaches only through the channels of the
// channel object. It takes dropped files and the files of later starts,
// and asks the application before it closes.

#include "main.h"

#include <QMainWindow>
#include <memory>

namespace velmor {

class VelmorKanaele;

class Hauptfenster : public QMainWindow {
    Q_OBJECT
public:
    explicit Hauptfenster(const QStringList& argumente, QWidget* parent = nullptr);
    ~Hauptfenster() override;

    VelmorKanaele* kanaele() const { return _kanaele.get(); }

    // A path a later start handed over; false (refused) while there is no
    // channel object to take it.
    bool dateiUebernehmen(const QString& pfad, bool zusammenfuehren);

    // Restores the window when it is minimised and brings it to the front.
    void nachVorn();

protected:
    void closeEvent(QCloseEvent* ereignis) override;
    void dragEnterEvent(QDragEnterEvent* ereignis) override;
    void dragMoveEvent(QDragMoveEvent* ereignis) override;
    void dropEvent(QDropEvent* ereignis) override;

private:
    KanalBote* _bote = nullptr;
    std::unique_ptr<VelmorKanaele> _kanaele;
};

}  // namespace velmor
