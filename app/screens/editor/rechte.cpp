/*
 * Checks a single right of the open document for each question and, on refusal, puts the reason in
 * the message bar, so callers only need to stop when they get false.
 */
#include "screens/editor/rechte.h"

#include "data/dokument/pdf_bearbeitung.h"
#include "l10n/sprache.h"
#include "screens/editor/kontext.h"

namespace velmor::editor_rechte {

bool aendern(EditorKontext& k) {
    if (k._b().daten().rechte.aendern)
        return true;
    k._meldung(sprache::tr("Die Berechtigungen dieses PDFs erlauben keine Änderungen"));
    return false;
}

bool kommentieren(EditorKontext& k) {
    if (k._b().daten().rechte.kommentieren)
        return true;
    k._meldung(sprache::tr("Die Berechtigungen dieses PDFs erlauben keine Kommentare"));
    return false;
}

}  // namespace velmor::editor_rechte
