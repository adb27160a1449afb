#pragma once
// The analysis tools of the editor: an area of a page as a picture on the
// clipboard, text recognition of the pages without text, a visual compare
// with another PDF, the accessibility check with its repairs, and word
// counting. Only recognition and the repairs change the document, and
// neither makes an undo step: recognised lines ride along every page list,
// the repairs take effect when the document is next saved.

#include "screens/editor/kontext.h"

#include <QList>
#include <optional>

class QToolButton;
class QWidget;

namespace velmor {

class EditorAnalyse : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // The user draws the area (Esc cancels); a tap is refused, since it
    // hands in the signature field's default size rather than an area.
    zukunft::Ablauf<void> _schnappschuss();
    // The 0-based pages, ascending, that neither carry recognised lines nor
    // engine text.
    QFuture<QList<int>> _seitenOhneText();
    // Recognises `seiten` (none: the pages without text) and stores their
    // lines; the shown PDF then carries them as invisible text.
    zukunft::Ablauf<void> _textErkennen(std::optional<QList<int>> seiten = std::nullopt);
    // Picks another PDF, reports the pages that differ and opens the
    // compare result as a new tab (also when nothing differs).
    zukunft::Ablauf<void> _vergleichen();
    zukunft::Ablauf<void> _barrierefreiheit();
    zukunft::Ablauf<void> _woerterZaehlen();

    // The app bar's recognition button (reading view only, disabled while
    // busy).
    QToolButton* _ocrKnopfBauen(QWidget* eltern);
    void _ocrKnopfAktualisieren(bool lesen, bool frei);
    // Its icon in the current theme's colour.
    void _ocrKnopfSymbol();

private:
    QToolButton* _ocrKnopf = nullptr;
};

}  // namespace velmor
