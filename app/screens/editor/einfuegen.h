#pragma once
// Putting new content on a page and acting on the selected annotation: sound
// and file comments placed in a page corner, images, code pictures and
// handwritten signatures waiting for their tap, the measuring scale of a
// page, the layer of a selection, repeating it on other pages and handing it
// to batch signing. The family keeps no state of its own: what waits for a
// tap sits in the tool state.

#include "screens/editor/kontext.h"

#include <QByteArray>

namespace velmor {

class EditorEinfuegen : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // A recorded sound, or a chosen file of up to 50 MB, as a comment near
    // the upper right corner of the current page (unrotated), selected so
    // that it can be dragged.
    zukunft::Ablauf<void> _tonKommentar();
    zukunft::Ablauf<void> _anhangKommentar();
    // An image file, a handwritten signature: decoded or chosen, then
    // waiting to be placed by the next tap.
    zukunft::Ablauf<void> _bildEinfuegen();
    zukunft::Ablauf<void> _unterschriftEinfuegen();
    // A QR code or bar code of the chosen content waits to be placed by
    // the next tap.
    zukunft::Ablauf<void> _codeEinfuegen();
    // The scale sheet: the page's stored scales, entering one for this or
    // every page, or calibrating with a known distance.
    zukunft::Ablauf<void> _massstabWaehlen();
    // Moves the selected annotation to a layer (one undo step); a hidden
    // layer ends the selection.
    zukunft::Ablauf<void> _auswahlEbene();
    // Copies the selected annotation onto the pages the user lists.
    zukunft::Ablauf<void> _auswahlWiederholen();
    // Hands the selection to batch signing of other PDFs.
    zukunft::Ablauf<void> _sammelUnterschrift();

private:
    // Decodes a picture as a busy step; it then waits in the tool state to
    // be placed by the next tap and `hinweis` says so.
    QFuture<bool> _bildBereitstellen(const QByteArray& daten, const QString& hinweis);
    // Adds a comment of `art` carrying `datei` at (width − 40, height −
    // `abstandOben`) of the current page, selects it and says `meldung`.
    void _eckKommentar(AnmerkungsArt art, const QByteArray& datei, const QString& text, double abstandOben,
                       const QString& meldung);
};

}  // namespace velmor
