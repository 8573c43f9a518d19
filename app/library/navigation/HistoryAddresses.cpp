/*
 * Recognises and builds the blank-page addresses that stand in for entries in the engine's
 * history, and shortens titles; the media address functions are inverses.
 */
#include "app/library/navigation/HistoryAddresses.h"

#include "app/library/navigation/GraphemeClusters.h"

namespace plenix::library {

// The plain empty page does not match; media placeholders do, because their prefix extends this
// one.
bool isPlaceholderAddress(std::string_view address)
{
    return address.starts_with(placeholderAddressPrefix);
}

std::string mediaPlaceholderAddress(const Identity<HistoryTag>& entry)
{
    return std::string(mediaPlaceholderPrefix) + entry.text();
}

std::optional<Identity<HistoryTag>> mediaPlaceholderEntry(std::string_view address)
{
    if (!address.starts_with(mediaPlaceholderPrefix))
        return std::nullopt;
    // Only the text after the prefix is parsed.
    const auto uuid = Uuid::parse(address.substr(mediaPlaceholderPrefix.size()));
    if (!uuid)
        return std::nullopt;
    return Identity<HistoryTag>(*uuid);
}

std::string historyTitle(std::string_view title)
{
    return std::string(graphemePrefix(title, maximumHistoryTitleCharacters));
}

} // namespace plenix::library
