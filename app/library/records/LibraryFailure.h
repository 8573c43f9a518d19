#pragma once

#include <string>

namespace plenix::library {

// The library's error value: a complete sentence, shown to the user unchanged.
struct LibraryFailure {
    std::string message;

    const std::string& description() const { return message; }
    friend bool operator==(const LibraryFailure&, const LibraryFailure&) = default;
};

} // namespace plenix::library
