#pragma once
// Entry point of the application library and its root view. The host
// program hands it the central area of its window, the arguments after
// the program name and the application's end of the channel messenger;
// the two sides meet only through the channels of that messenger.

#include "plattform/kanal.h"

#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace velmor {

class Navigator;

// The root view: the page stack with the start page at the bottom. It
// applies the theme and the language of the settings and rebuilds on every
// change of them; after a change of language every screen and dialog on
// screen gets its texts anew.
class VelmorApp : public QWidget {
    Q_OBJECT
public:
    VelmorApp(const QStringList& argumente, QWidget* parent = nullptr);

    Navigator* navigator() const { return _navigator; }
    const QStringList& argumente() const { return _argumente; }

    // The exit check: true when the application may close. It asks only
    // while a tab holds unsaved changes, the scan screen holds scanned
    // pages or an open dialog holds typed text; a dismissed question counts
    // as "Abbrechen". Once the answer is to close, every open dialog ends as
    // cancelled. Asked again while its question is open, it gives the
    // answer of that question rather than a second one. It saves nothing
    // and closes no tab.
    QFuture<bool> _beenden();

private:
    // Builds the frame from the current settings: language, theme, locale.
    void _app();

    QStringList _argumente;
    Navigator* _navigator = nullptr;
    std::optional<QString> _letzteSprache;
    std::optional<QFuture<bool>> _offeneFrage;
};

// Registers the licence of the hyphenation patterns, loads the settings,
// takes the stored language and builds the root view into `bereich`. The
// system channel runs over `bote` (null: no host; nothing is announced).
void appStarten(QWidget* bereich, const QStringList& argumente, KanalBote* bote = nullptr);

}  // namespace velmor
