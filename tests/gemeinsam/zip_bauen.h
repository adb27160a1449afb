#pragma once
// ZIP archives written with libzip, for readers of ZIP-based formats.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace velmor::test {

// The archive of the members (name → bytes), each deflated.
QByteArray zipBauen(const QList<QPair<QByteArray, QByteArray>>& mitglieder);

}  // namespace velmor::test
