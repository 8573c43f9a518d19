/*
 * Keeps three separate tables of address, title and name under one frame key. A frame may appear
 * in some tables and not in others, so lookups treat a missing entry and an empty text as
 * different things.
 */
#include "native/bridge/FrameTexts.h"

#include "native/bridge/BridgeRecords.h"

#include <optional>

namespace plenix::native {

const std::string* FrameTexts::address(const std::string& frame) const
{
    const auto found = m_addresses.find(frame);
    return found != m_addresses.end() ? &found->second : nullptr;
}

bool FrameTexts::hasAddress(const std::string& frame) const
{
    const std::string* stored = address(frame);
    return stored && !stored->empty();
}

bool FrameTexts::addressIs(const std::string& frame, const std::string& expected) const
{
    const std::string* stored = address(frame);
    // A frame without an entry matches nothing, not even an empty `expected`.
    return stored && *stored == expected;
}

std::string FrameTexts::addressOr(const std::string& frame, const std::string& fallback) const
{
    const std::string* stored = address(frame);
    // The fallback stands in only for a missing entry; a stored empty address is returned as it
    // is.
    return stored ? *stored : fallback;
}

void FrameTexts::setName(const std::string& frame, std::string name)
{
    // Erasing makes displayName pass no name at all instead of an empty one.
    if (name.empty())
        m_names.erase(frame);
    else
        m_names[frame] = std::move(name);
}

std::string FrameTexts::displayName(const std::string& frame, bool webpage) const
{
    const auto name = m_names.find(frame);
    const auto title = m_titles.find(frame);
    return frameDisplayName(name != m_names.end() ? std::optional(name->second) : std::nullopt,
        title != m_titles.end() ? std::optional(title->second) : std::nullopt, webpage);
}

void FrameTexts::forget(const std::string& frame)
{
    m_names.erase(frame);
    m_titles.erase(frame);
    m_addresses.erase(frame);
}

void FrameTexts::framesStartingWith(const std::string& prefix, std::set<std::string>& frames) const
{
    for (const auto* table : {&m_names, &m_titles, &m_addresses}) {
        for (const auto& entry : *table) {
            // The prefix should end with the colon: "3:" finds "3:1" only, while "3" would also
            // find "31:2".
            if (entry.first.starts_with(prefix))
                frames.insert(entry.first);
        }
    }
}

} // namespace plenix::native
