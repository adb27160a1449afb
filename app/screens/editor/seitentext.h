#pragma once
// Editing the page text: a tap with the text tool opens the in-place editor
// on the text there, its "Mehr …" the full dialog, and search and replace
// changes the text of every page. Holds the editing that is open, the
// counter that gives each opening its own editor, that editor, and the
// last note of text changes a write did not find.

#include "screens/editor/kontext.h"

#include "data/seitentext/text_aenderung.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <optional>

namespace velmor {

class EditorSeitentext : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;

    // The on-page text editing that is open: the page, what was tapped and
    // a counter that gives each opening its own editor.
    struct TextBearbeitung {
        int index = 0;
        TextObjektInfo info;
        int zaehler = 0;
        // What the field held and the format chosen, for an editor made
        // anew when a new rendering replaces the page's layers while it is
        // open.
        std::optional<TextEntwurf> entwurf;
    };
    // A tap with the text tool at a point of the page with that index:
    // ends an open in-place editor (applying it) and opens one on the text
    // there, or says that there is none. Reads the page only once the
    // shown PDF holds every stored change.
    QFuture<void> _textAntippen(int index, PdfPunkt punkt);
    // The in-place editor's end: closes it and applies the change, if any.
    void _textAufSeiteEnde(TextAenderungPtr aenderung);
    // Applies an open in-place editor as a click elsewhere would; the
    // future completes once its change (and any still being stored) is in
    // the edit model or was refused.
    QFuture<void> _textUebernahmeAbwarten();
    // The in-place editor's "Mehr …": closes it and opens the edit dialog.
    QFuture<void> _textImDialog(const QString& text);
    // Stores one text change of the page as one undo step, after the font
    // preview found its text on the page; says so and stores nothing when
    // it did not.
    QFuture<void> _textUebernehmen(int index, TextAenderungPtr aenderung);
    // Stores the change once the engine found its text on the shown page,
    // and names the font it is set in.
    void _textPruefenUndUebernehmen(const std::shared_ptr<AnsichtDokument>& dokument, int index,
                                    TextAenderungPtr aenderung, std::shared_ptr<QPromise<void>> fertig);
    // The in-place editor for the page's overlay: made when the open
    // editing is on this page, otherwise null. The overlay owns it.
    TextAufSeite* _textAufSeiteBauen(const AnsichtSeite& seite, QWidget* eltern);
    const std::optional<TextBearbeitung>& textBearbeitung() const { return _textBearbeitung; }
    TextAufSeite* textAufSeite() const;
    // The counter of the editing open on the page, none when none is.
    std::optional<int> _textBearbeitungAuf(int index) const;
    // Stored text changes of these pages (0-based) were not found by a
    // write (a save names them in its own message).
    void _textNichtGefunden(const QList<int>& seiten);
    // Search and replace over the page text of the whole document.
    QFuture<void> _textErsetzen();

private:
    std::optional<TextBearbeitung> _textBearbeitung;
    int _textZaehler = 0;
    QPointer<TextAufSeite> _textAufSeite;
    // The change of the last in-place editor while it is being stored.
    QFuture<void> _uebernahme;
};

}  // namespace velmor
