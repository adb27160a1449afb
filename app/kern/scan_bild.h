#pragma once
// One scanned page image: what the scanner client delivers and the scan
// conversion turns into PDF pages.

#include <QByteArray>
#include <optional>

namespace velmor {

// The image file's bytes and its resolution in dots per inch when known.
struct ScanBild {
    QByteArray bytes;
    std::optional<double> dpi;

    bool operator==(const ScanBild&) const = default;
};

}  // namespace velmor
