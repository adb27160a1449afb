#pragma once
// Whether a future has failed already, for code that goes on at once after
// starting it.

#include <QFuture>

namespace velmor::zukunft {

// The future has failed already: a change that was refused at once (its
// reason told where it was refused) gives one, and what follows such a
// change tells no success over it.
inline bool gescheitert(QFuture<void> future) {
    if (!future.isFinished())
        return false;
    try {
        future.waitForFinished();
    } catch (...) {
        return true;
    }
    return false;
}

}  // namespace velmor::zukunft
