#pragma once
// The system's file dialog a test meets as a user would: the one on the
// screen, waited for.

#include "gemeinsam/engine_hilfe.h"

#include <QApplication>
#include <QFileDialog>

namespace velmor::test {

// The visible file dialog once one shows; null when none came.
inline QFileDialog* offenerDateiDialog() {
    QFileDialog* gefunden = nullptr;
    warteBis([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                gefunden = d;
        return gefunden != nullptr;
    });
    return gefunden;
}

}  // namespace velmor::test
