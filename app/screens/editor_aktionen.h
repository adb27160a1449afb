#pragma once
// The 16 callbacks that every editor hands to the workspace when it starts
// and takes back when it ends; the keyboard table calls those of the active
// tab.

#include <QFuture>
#include <QString>
#include <functional>

namespace velmor {

struct EditorAktionen {
    // "echt" (actual size) or "breite" (page width).
    std::function<void(const QString&)> zoomAuf;
    // One step back (−1) or forward (+1) in the view history.
    std::function<void(int)> verlaufGehen;
    std::function<void()> befehlSuchen;
    // Copy, cut and paste answer whether they handled the key.
    std::function<bool()> kopieren;
    std::function<bool()> ausschneiden;
    std::function<bool()> einfuegen;
    std::function<void()> speichern;
    std::function<void()> speichernUnter;
    std::function<void()> rueckgaengig;
    std::function<void()> wiederholen;
    // Shows the search bar (reading view only).
    std::function<void()> suchen;
    std::function<void()> drucken;
    // 1 or more zooms in a step, below 0 out, 0 shows the page whole.
    std::function<void(int)> zoom;
    std::function<void()> loeschen;
    // Leaves search and takes the hand tool.
    std::function<void()> abbrechen;
    // Commits what an input of the editor still holds (a form field being
    // filled, text being typed on a page); the future completes once it is
    // in the document. Closing and switching tabs run it first.
    std::function<QFuture<void>()> eingabenUebernehmen;
};

}  // namespace velmor
