#pragma once

#include <string_view>

namespace plenix::emoji {

// The built-in emoji table (EmojiTable.generated.cpp): one row a line, four tab-separated
// fields a row: symbol, name, group, keywords joined by " | ".
std::string_view emojiTableText();

} // namespace plenix::emoji
