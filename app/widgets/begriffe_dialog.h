#pragma once
// The dialog that asks for a list of terms to highlight: one term per line
// (or loaded from a text file) and whether only whole words count.

#include <QFuture>
#include <QString>
#include <optional>

class QWidget;

namespace velmor::begriffe_dialog {

struct BegriffeWahl {
    QString text;
    bool ganzeWoerter = true;
};

// None when the user cancels.
QFuture<std::optional<BegriffeWahl>> begriffeErfragen(QWidget* kontext);

}  // namespace velmor::begriffe_dialog
