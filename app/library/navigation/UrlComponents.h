#pragma once

// The parts of an address that captions and tab names show, split by the RFC 3986 grammar.
// Hosts stay as typed: no lower-casing, no conversion of international names.

#include <optional>
#include <string>
#include <string_view>

namespace plenix::library {

struct UrlComponents {
    std::string scheme;              // as written; empty for a relative reference
    std::optional<std::string> host; // none without an authority
};

// None when the text is not a URI reference.
std::optional<UrlComponents> urlComponents(std::string_view address);

// The host of an address when it parses and has a non-empty one.
std::optional<std::string> urlHost(std::string_view address);

} // namespace plenix::library
