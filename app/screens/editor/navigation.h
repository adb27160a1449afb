#pragma once
// Moving and scaling the main viewer: zoom steps and fixed zooms, going to a
// page, the history of views (back and forward), turning the view, the
// thumbnail size and the way back to the reading view. The family owns the
// view history and the pinch-and-wheel handler of the reading view's layers.

#include "screens/editor/kontext.h"

#include <QList>
#include <QMatrix4x4>
#include <QString>
#include <memory>

namespace velmor {

class EditorNavigation : public EditorFamilie {
public:
    explicit EditorNavigation(EditorKontext& kontext);
    ~EditorNavigation() override;

    // The most views the history keeps; the oldest go first.
    static constexpr int verlaufGrenze = 50;

    void _zuSeite(int index);
    void _zoom(int schritt);
    void _zoomAuf(const QString& art);
    void _ansichtMerken();
    void _ansichtVerlaufGehen(int richtung);
    void _ansichtDrehen(int vierteltakte);
    void _vorschauAendern(int schritt);
    // Back to the reading view, after bringing the shown PDF up to date.
    QFuture<void> _zurLeseansicht();

    // The remembered views, oldest first, and the place in them: the size
    // of the list when standing past its end.
    const QList<QMatrix4x4>& verlauf() const { return _verlauf; }
    int verlaufIndex() const { return _verlaufIndex; }
    // Pinch, pan and wheel of the reading view's drawing layers: one for
    // the editor's life, made when first asked for, shared by every page.
    ViewerZweiFingerZoom& zweiFingerZoom();

private:
    QList<QMatrix4x4> _verlauf;
    int _verlaufIndex = 0;
    std::unique_ptr<ViewerZweiFingerZoom> _zweiFingerZoom;
};

}  // namespace velmor
