#pragma once

#include <string>
#include <string_view>

namespace plenix::sdk {

// Decodes bytes as UTF-8, replacing each invalid sequence (its maximal
// subpart, as Unicode recommends) with U+FFFD. The result is valid UTF-8.
std::string decodeUTF8Lossy(std::string_view bytes);

} // namespace plenix::sdk
