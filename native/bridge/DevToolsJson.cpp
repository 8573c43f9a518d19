/*
 * Reads members out of parsed JSON without throwing on a wrong shape, and converts between text
 * and JSON values.
 */
#include "native/bridge/DevToolsJson.h"

namespace plenix::native::devtools {

const nlohmann::json& member(const nlohmann::json& value, std::string_view key)
{
    // Static because a reference is returned; a found member instead lives only as long as `value`
    // does.
    static const nlohmann::json none;
    if (!value.is_object())
        return none;
    const auto found = value.find(key);
    return found == value.end() ? none : *found;
}

std::string text(const nlohmann::json& value, std::string_view key)
{
    const nlohmann::json& found = member(value, key);
    return found.is_string() ? found.get<std::string>() : std::string();
}

std::optional<nlohmann::json> parseObject(std::string_view text, std::size_t limit)
{
    if (text.size() > limit)
        return std::nullopt;
    // With exceptions off, a syntax error gives a discarded value, which the object check below
    // also turns away.
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!value.is_object())
        return std::nullopt;
    return value;
}

std::string jsonText(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace plenix::native::devtools
