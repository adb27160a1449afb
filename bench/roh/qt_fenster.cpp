// The reference of the start-up benchmark: the least a Qt Widgets program
// does to be on screen. One QApplication, one empty QWidget shown maximised,
// as the program shows its window; once the widget has been painted and the
// event loop is about to wait for the next event, it prints the moment
// (CLOCK_MONOTONIC, ns) for the benchmark that started it and ends:
//
//   ERGEBNIS leer_ns=<ns>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {

class Fenster : public QWidget {
protected:
    bool event(QEvent* ereignis) override {
        if (ereignis->type() == QEvent::Paint && !_gemalt) {
            _gemalt = true;
            connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [] {
                timespec t{};
                clock_gettime(CLOCK_MONOTONIC, &t);
                std::printf("ERGEBNIS leer_ns=%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QWidget::event(ereignis);
    }

private:
    bool _gemalt = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication anwendung(argc, argv);
    Fenster fenster;
    fenster.setWindowTitle(QStringLiteral("Fenster"));
    fenster.showMaximized();
    return anwendung.exec();
}
