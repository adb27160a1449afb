#pragma once
// Commands that decorate pages and change how their content looks: header,
// footer and watermark, background, pages of another PDF laid over them,
// grey and recolouring, fonts replaced or embedded, a table set into a page
// and a new annotation layer. Additions stay in the page entries until the
// document is saved; rewrites of the content are undo steps of the model.
// The family holds no state of its own.

#include "screens/editor/kontext.h"

#include <QList>
#include <QString>

namespace velmor {

class EditorGestalten : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // Header, footer and page numbers, or with `wasserzeichen` the
    // watermark: set on the current, the marked or all pages, or removed.
    zukunft::Ablauf<void> _zusatz(bool wasserzeichen);
    // A background colour or picture, or none.
    zukunft::Ablauf<void> _hintergrund();
    // Pages of another PDF in front of or behind the page content.
    zukunft::Ablauf<void> _ueberlagern();
    zukunft::Ablauf<void> _graustufen();
    // Text and background colour of a reading preset.
    zukunft::Ablauf<void> _einfaerben();
    // The document's fonts listed, then replaced or embedded as chosen.
    zukunft::Ablauf<void> _schriftenErsetzen();
    // A table from its dialog, placed where the user draws it (a tap gives
    // 70 pt per column and 16 pt per row).
    zukunft::Ablauf<void> _tabelleEinfuegen();
    // A new, visible annotation layer of the name the user gives.
    zukunft::Ablauf<void> _ebeneNeu();

    // "1-3, 5, 7-8" for ascending page numbers; more than six parts end in
    // " …".
    static QString _seitenKurz(const QList<int>& seiten);

private:
    // The organiser shows marked pages: the grey, recolour, background and
    // overlay commands then work on those.
    bool _markierteAngeboten();
    std::optional<QSet<int>> _markierte();
};

}  // namespace velmor
