#pragma once
// The scroll bars laid over a viewer: one along the right edge, one along
// the bottom. A bar shows where the visible part of the document lies,
// grows thicker under the mouse and lets the user drag the view. It keeps
// no listener of its own: the viewer's whole-view overlay builder runs
// after every change of the view and calls aufbauen(), which reads the
// controller's geometry afresh and places the bar.
//
// Element keys: "laufbalken" (vertical), "laufbalken_quer" (horizontal);
// while the vertical bar is dragged the label "laufbalken_seite" names the
// current page beside it.

#include "plattform/ansicht_steuerung.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

class QLabel;

namespace velmor {

// The thumb: its offset from the start of the track, its length, and the
// length of track it can move through.
struct LaufbalkenLage {
    double versatz = 0;
    double laenge = 0;
    double frei = 0;
    bool operator==(const LaufbalkenLage&) const = default;
};

namespace laufbalken {

// The thumb for the view position p, the track length t, the content
// length c and the view length v; none when no thumb is to be shown.
std::optional<LaufbalkenLage> laufbalkenLage(double p, double t, double c, double v);

}  // namespace laufbalken

class Laufbalken : public QWidget {
    Q_OBJECT
public:
    // Thickness of the grip area across the bar; the shortest thumb.
    static constexpr double griffDicke = 16;
    static constexpr double mindestLaenge = 40;

    // `endAbstand`: pixels kept free at the far end of the track, so that
    // the two bars do not cross. The parent is the viewer.
    Laufbalken(AnsichtSteuerung* ansicht, bool quer, double endAbstand, QWidget* parent = nullptr);
    ~Laufbalken() override;

    // Places the bar from the viewer's current geometry; hidden when there
    // is no thumb to show.
    void aufbauen();

    bool ziehtGerade() const { return _ziehen; }
    bool schwebt() const { return _schwebt; }

protected:
    void paintEvent(QPaintEvent* ereignis) override;
    void enterEvent(QEnterEvent* ereignis) override;
    void leaveEvent(QEvent* ereignis) override;
    void mousePressEvent(QMouseEvent* ereignis) override;
    void mouseMoveEvent(QMouseEvent* ereignis) override;
    void mouseReleaseEvent(QMouseEvent* ereignis) override;

private:
    struct Masse {
        double p = 0, c = 0, v = 0, t = 0;
    };
    std::optional<Masse> _masse() const;
    void _dickeAnimieren();
    void _etikett();

    QPointer<AnsichtSteuerung> _ansicht;
    bool _quer;
    double _endAbstand;
    bool _ziehen = false;
    bool _schwebt = false;
    double _startVersatz = 0;
    double _startZeiger = 0;
    std::optional<LaufbalkenLage> _lage;
    double _dicke = 6;
    QVariantAnimation _animation;
    QPointer<QLabel> _seite;
};

}  // namespace velmor
