#pragma once
// Reading aloud from the editor: the current page, the pages from it to the
// end, or a selected text. The controller is made on first use and moves the
// view to each page as its reading begins; the bar above the reading view
// shows where the reading is and steers it. An engine failure ends the
// reading with its reason in the message bar.

#include "plattform/vorlesen.h"
#include "screens/editor/kontext.h"

namespace velmor {

class EditorVorlesen : public EditorFamilie {
public:
    using EditorFamilie::EditorFamilie;
    ~EditorVorlesen() override;

    // The controller, made on first use.
    Vorlesen& vorlesen();
    bool liestVor() const;

    // "seite": the current page; "ab_hier": from it to the last page.
    // Refused when the document forbids copying its text.
    QFuture<void> _vorlesenStarten(QString bereich);
    // Reads the text as part of the current page.
    void _auswahlVorlesen(QString text);
    void _vorlesenBeenden();
    // The read-aloud bar over the reading view; it takes no room while
    // nothing is read.
    QWidget* _vorleseLeisteBauen(QWidget* eltern);

private:
    std::unique_ptr<Vorlesen> _vorlesen;
};

}  // namespace velmor
