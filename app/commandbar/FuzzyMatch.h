#pragma once

// Whether a search text matches a name as an in-order run of its characters, and how well:
// equal names before prefixes before scattered matches, then adjacent runs, then word starts.
// Both sides are folded by the caller.

#include "platform/TextFolding.h"

#include <compare>
#include <optional>

namespace plenix::commandbar::FuzzyMatch {

struct Score {
    int tier = 0;       // 2: equal, 1: prefix, 0: any other in-order match
    int adjacent = 0;   // matched characters right after the previous match
    int boundaries = 0; // matched characters at the start or after a non-letter, non-number

    friend bool operator==(const Score&, const Score&) = default;
    friend auto operator<=>(const Score&, const Score&) = default;
};

// The greedy, leftmost match of `query` in `candidate`: none for an empty query, a query
// longer than the candidate, or one whose characters do not all occur in order.
[[nodiscard]] std::optional<Score> score(const platform::Characters& candidate, const platform::Characters& query);

} // namespace plenix::commandbar::FuzzyMatch
