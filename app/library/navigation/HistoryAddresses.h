#pragma once

#include "app/library/records/Identity.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plenix::library {

// Limits every navigation path shares.
inline constexpr std::size_t maximumEngineHistoryItems = 128; // items of one engine report
inline constexpr std::size_t maximumWebHistoryEntries = 128;  // a web frame's logical history
inline constexpr std::size_t maximumHistoryAddressBytes = 16'384;
inline constexpr std::size_t maximumHistoryTitleCharacters = 256;

// The engine's own empty page: never a place in a frame's history.
inline constexpr std::string_view emptyPageAddress = "about:blank";
// Every blank page of the browser's own begins so.
inline constexpr std::string_view placeholderAddressPrefix = "about:blank#plenix-";
// A media entry sits in the engine's history as this prefix and the entry's UUID text.
inline constexpr std::string_view mediaPlaceholderPrefix = "about:blank#plenix-media-";

bool isPlaceholderAddress(std::string_view address);

// The placeholder page that stands for a media entry in the engine's history.
std::string mediaPlaceholderAddress(const Identity<HistoryTag>& entry);

// The entry a media placeholder names; none for any other address, including the prefix
// followed by text that is not a UUID.
std::optional<Identity<HistoryTag>> mediaPlaceholderEntry(std::string_view address);

// An engine title as history keeps it: its first 256 user-perceived characters.
std::string historyTitle(std::string_view title);

} // namespace plenix::library
