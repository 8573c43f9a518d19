#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reading and writing the DevTools protocol's JSON texts.
namespace plenix::native::devtools {

// The member `key` of an object; null for anything else.
[[nodiscard]] const nlohmann::json& member(const nlohmann::json& value, std::string_view key);

// The member `key` when it is text, else the empty text.
[[nodiscard]] std::string text(const nlohmann::json& value, std::string_view key);

// A JSON object read from `text`, compared with `limit` before it is parsed; none when the text
// is larger, unparsable or not an object.
[[nodiscard]] std::optional<nlohmann::json> parseObject(std::string_view text, std::size_t limit);

// Compact JSON text; text that is not UTF-8 is written with replacement characters, never thrown.
[[nodiscard]] std::string jsonText(const nlohmann::json& value);

} // namespace plenix::native::devtools
