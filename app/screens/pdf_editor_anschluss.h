#pragma once
// What the workspace hands the editor of a tab when it builds it.

#include "screens/editor_aktionen.h"

#include <QByteArray>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class AnsichtSteuerung;
class PdfBearbeitung;

// What the workspace hands the editor of a tab.
struct PdfEditorAnschluss {
    // The tab's edit model; the editor disposes it when it ends.
    std::shared_ptr<PdfBearbeitung> bearbeitung;
    // The workspace's change notice (tab title, unsaved mark, session).
    std::function<void()> geaendert;
    // Takes the editor's keyboard actions at its start, none at its end.
    std::function<void(std::optional<EditorAktionen>)> aktionenMelden;
    // The bytes shown at start; none starts in the page organiser.
    std::optional<QByteArray> ansicht;
    // The controller the editor drives instead of its main viewer's own
    // (tests give a fake); the editor does not own it.
    AnsichtSteuerung* steuerung = nullptr;
    // The size the editor will have once its window shows it, when the
    // one who builds it knows it: the main viewer takes its own share of
    // it at once (PdfAnsicht::groesseVorwegnehmen).
    std::optional<QSize> groesse;
};

}  // namespace velmor
