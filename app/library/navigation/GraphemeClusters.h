#pragma once

#include <cstddef>
#include <string_view>

namespace plenix::library {

// The first `count` user-perceived characters (extended grapheme clusters) of UTF-8 text,
// as a view into it. Bytes that are not UTF-8 count as one character each and are kept.
std::string_view graphemePrefix(std::string_view text, std::size_t count);

// The number of user-perceived characters in UTF-8 text.
std::size_t graphemeCount(std::string_view text);

} // namespace plenix::library
