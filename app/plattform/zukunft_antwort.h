#pragma once
// Reading the answer of a dialog that hands it out as a future.

#include <QFuture>

namespace velmor::zukunft {

// The result of a finished future, or the type's empty value (none for an
// optional) when it was cancelled or failed without one: how an answer to a
// dialog that may be closed without answering is read.
template <typename T>
T ergebnisOderLeer(const QFuture<T>& future) {
    return future.resultCount() > 0 ? future.result() : T{};
}

}  // namespace velmor::zukunft
