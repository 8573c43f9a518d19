#pragma once

#include "app/library/records/LibraryRefusal.h"

#include <optional>
#include <string>

namespace plenix::library {

// The library's error value: a complete sentence, shown to the user unchanged, and the
// refusal it was made from when the site names one.
struct LibraryFailure {
    std::string message;
    std::optional<LibraryRefusal> kind;

    LibraryFailure() = default;
    LibraryFailure(std::string sentence)
        : message(std::move(sentence))
    {
    }
    LibraryFailure(const char* sentence)
        : message(sentence)
    {
    }
    LibraryFailure(LibraryRefusal refusal)
        : message(describe(refusal))
        , kind(refusal)
    {
    }
    // For a refusal whose sentence has a variable part: the detail text completes it.
    LibraryFailure(LibraryRefusal refusal, std::string_view detail)
        : message(describe(refusal))
        , kind(refusal)
    {
        if (!message.empty() && !detail.empty())
            message += ' ';
        message += detail;
    }

    const std::string& description() const { return message; }
    // Two failures are the same when the user reads the same sentence.
    friend bool operator==(const LibraryFailure& a, const LibraryFailure& b) { return a.message == b.message; }
};

} // namespace plenix::library
