#pragma once

#include <string>

namespace plenix::sdk {

// A document the JSON reader refused, with the reader's own description. Kept
// apart from ChromiumError where callers must tell the two apart.
struct ChromiumJSONError {
    std::string description;
    bool operator==(const ChromiumJSONError&) const = default;
};

} // namespace plenix::sdk
