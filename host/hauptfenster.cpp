/*
 * Builds the main window around the application's area and turns window events into calls on the
 * channel object. Dropped files and paths from later starts both go through dateiUebernehmen,
 * while a close request is let through only once the channel object allows it. The constructor
 * creates the message carrier first, then the channels on it, and starts the application last, so
 * the host's handlers are in place when it begins.
 */
#include "hauptfenster.h"

#include "kanaele.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace velmor {

namespace {

// The local files among the dropped items, in drop order.
QStringList dateienIn(const QMimeData* daten) {
    QStringList pfade;
    if (!daten || !daten->hasUrls())
        return pfade;
    // Links that are not local files are skipped, so a drag with only web addresses yields an
    // empty list and is not accepted.
    for (const QUrl& url : daten->urls())
        if (url.isLocalFile())
            pfade << url.toLocalFile();
    return pfade;
}

}  // namespace

Hauptfenster::Hauptfenster(const QStringList& argumente, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("hauptfenster"));
    setWindowTitle(QStringLiteral("Velmor PDF"));
    // Logical pixels: Qt scales them for the screen's DPI.
    setGeometry(10, 10, 1280, 720);
    _bote = new KanalBote(this);
    _kanaele = std::make_unique<VelmorKanaele>(_bote, this);
    auto* bereich = new QWidget(this);
    bereich->setObjectName(QStringLiteral("app_bereich"));
    setCentralWidget(bereich);
    appStarten(bereich, argumente, _bote);
    setAcceptDrops(true);
}

Hauptfenster::~Hauptfenster() {
    // The channels go before the application they serve.
    _kanaele.reset();
}

bool Hauptfenster::dateiUebernehmen(const QString& pfad, bool zusammenfuehren) {
    if (!_kanaele)
        return false;
    _kanaele->DateiOeffnen(pfad, zusammenfuehren);
    return true;
}

void Hauptfenster::nachVorn() {
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void Hauptfenster::closeEvent(QCloseEvent* ereignis) {
    // The first request is normally ignored while the application is asked; once it agrees, the
    // channel object calls close() again and this check passes.
    if (_kanaele && !_kanaele->SchliessenErlaubt()) {
        ereignis->ignore();
        return;
    }
    QMainWindow::closeEvent(ereignis);
}

void Hauptfenster::dragEnterEvent(QDragEnterEvent* ereignis) {
    if (!dateienIn(ereignis->mimeData()).isEmpty())
        ereignis->acceptProposedAction();
}

void Hauptfenster::dragMoveEvent(QDragMoveEvent* ereignis) {
    if (!dateienIn(ereignis->mimeData()).isEmpty())
        ereignis->acceptProposedAction();
}

void Hauptfenster::dropEvent(QDropEvent* ereignis) {
    const QStringList pfade = dateienIn(ereignis->mimeData());
    if (pfade.isEmpty())
        return;
    for (const QString& pfad : pfade)
        dateiUebernehmen(pfad, false);
    ereignis->acceptProposedAction();
}

}  // namespace velmor
