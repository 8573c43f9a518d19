#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plenix::sdk {

// A URL as the SDK passes it around: its text, accepted by the same rules as
// the platform's URL parser (RFC 3986 characters, valid percent escapes, a
// well-formed scheme before the first colon). Absolute and relative
// references both parse; an empty text does not.
std::optional<std::string> parseURL(std::string_view text);
// The framework's texts: null gives no URL.
std::optional<std::string> parseURL(const char* text);

// The scheme of an absolute URL in lower case, or "" for a relative one.
std::string urlScheme(std::string_view url);

// The local path a "file://" URL with an empty or local host names, percent
// escapes decoded; absent for other URLs, another host, a URL without the
// "//" authority, and a path that is not UTF-8.
std::optional<std::string> fileURLPath(std::string_view url);

} // namespace plenix::sdk
