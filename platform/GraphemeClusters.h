#pragma once

// User-perceived characters (extended grapheme clusters) of UTF-8 text: the one splitter that
// the library's name and title limits and the command bar's matching share, so both count the
// same text alike. Bytes that are not UTF-8 count as one character each and are kept.

#include <cstddef>
#include <string_view>
#include <vector>

namespace plenix::platform {

// The first `count` user-perceived characters of `text`, as a view into it.
std::string_view graphemePrefix(std::string_view text, std::size_t count);

// The number of user-perceived characters in `text`.
std::size_t graphemeCount(std::string_view text);

// The byte offset in `text` where each user-perceived character ends, in order; the last
// one is the size of `text`, and empty text has none.
std::vector<std::size_t> graphemeEnds(std::string_view text);

} // namespace plenix::platform
