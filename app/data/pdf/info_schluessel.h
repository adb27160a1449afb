#pragma once

#include <array>
#include <string_view>

namespace velmor {

// The keys of the document information the system reads and writes itself,
// in the order they are shown. Every other key of a file's /Info is the
// file's own and is carried over as written.
inline constexpr std::array<std::string_view, 8> standardInfoSchluessel = {
    "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate"};

}  // namespace velmor
