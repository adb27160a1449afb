/*
 * Prints named moments as monotonic timestamps, each name once per process. For the idle mark, a
 * watcher filters the application's events until the window or a widget in it gets a paint, then
 * waits for the dispatcher to announce that it will block.
 */
#include "plattform/zeitmarken.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QSet>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace velmor::zeitmarken {

namespace {

// Waits for the first paint of a widget of the window (the window itself
// may have nothing of its own to paint), then for the loop's next wait.
class LeerWaechter : public QObject {
public:
    explicit LeerWaechter(QWidget* fenster) : QObject(fenster), _fenster(fenster) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override {
        if (ereignis->type() == QEvent::Paint && !_gemalt && objekt->isWidgetType() &&
            static_cast<QWidget*>(objekt)->window() == _fenster) {
            _gemalt = true;
            QCoreApplication::instance()->removeEventFilter(this);
            // The filter sees the paint before the widget handles it, so reporting here would be
            // too early.
            if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
                connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                    melden("leer");
                    deleteLater();
                    // deleteLater acts only when the loop runs again; disconnecting stops a second
                    // call before then.
                    disconnect(QAbstractEventDispatcher::instance(), nullptr, this, nullptr);
                });
        }
        return false;
    }

private:
    QWidget* _fenster;
    bool _gemalt = false;
};

}  // namespace

bool aktiv() {
    // An empty value counts as set; changes after the first call have no effect.
    static const bool gesetzt = std::getenv("VELMOR_ZEITMARKEN") != nullptr;
    return gesetzt;
}

void melden(const char* was, const char* zusatz) {
    if (!aktiv())
        return;
    static QSet<QByteArray> gemeldet;
    if (gemeldet.contains(was))
        return;
    gemeldet.insert(was);
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // 5 s and 20 ns print as 5000000020.
    std::printf("VELMOR_ZEIT %s %lld%s%s\n", was, static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec,
                zusatz ? " " : "", zusatz ? zusatz : "");
    // Piped output is block-buffered; without the flush a reader would get the line late.
    std::fflush(stdout);
}

void leerMelden(QWidget* fenster) {
    if (aktiv() && fenster)
        new LeerWaechter(fenster);
}

}  // namespace velmor::zeitmarken
