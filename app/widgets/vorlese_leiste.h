#pragma once
// The read-aloud bar: the page being read, back, pause or resume, forward,
// stop, and the tempo and volume of the voice. It takes no room while
// nothing is read.

#include <QFrame>
#include <QPointer>

class QLabel;
class QSlider;
class QToolButton;

namespace velmor {

class Vorlesen;

class VorleseLeiste : public QFrame {
    Q_OBJECT
public:
    VorleseLeiste(Vorlesen* vorlesen, QWidget* eltern = nullptr);

private:
    void _bauen();
    void _aktualisieren();

    QPointer<Vorlesen> _vorlesen;
    QLabel* _seite = nullptr;
    QToolButton* _pause = nullptr;
    QSlider* _tempo = nullptr;
    QLabel* _tempoText = nullptr;
    QSlider* _lautstaerke = nullptr;
    QLabel* _lautstaerkeText = nullptr;
};

}  // namespace velmor
