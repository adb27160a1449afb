#pragma once
// A flat icon button of an editor bar (the app bar, the page organiser's
// action bar): finger-sized, reached by tab only.

class QToolButton;
class QWidget;

namespace velmor {

// `schluessel` is the button's object name.
QToolButton* leistenKnopf(QWidget* eltern, const char* schluessel);

}  // namespace velmor
