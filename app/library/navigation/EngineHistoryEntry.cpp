/*
 * Turns one JSON item of the engine's navigation report into an `EngineHistoryEntry`. Each value's
 * type is tested before it is read, so a malformed item gives none instead of an exception from
 * the JSON library.
 */
#include "app/library/navigation/EngineHistoryEntry.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace plenix::library {

std::optional<EngineHistoryEntry> engineHistoryEntry(const nlohmann::json& item)
{
    if (!item.is_object())
        return std::nullopt;
    const auto id = item.find("id");
    const auto url = item.find("url");
    if (id == item.end() || url == item.end() || !url->is_string())
        return std::nullopt;
    // An unsigned number above the signed range names no engine entry.
    if (!id->is_number_integer()
        || (id->is_number_unsigned()
            && id->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
        return std::nullopt;
    // The largest id that gets here is 9,223,372,036,854,775,807; one more is refused above, where
    // converting it would have given a negative id.
    EngineHistoryEntry entry {.id = id->get<std::int64_t>(), .url = url->get<std::string>(), .title = {}};
    if (const auto title = item.find("title"); title != item.end() && title->is_string())
        entry.title = title->get<std::string>();
    return entry;
}

} // namespace plenix::library
