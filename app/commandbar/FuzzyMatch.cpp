/*
 * Looks for the query's characters in order, in one greedy pass over the candidate that never
 * steps back, counting adjacent matches and word starts on the way and settling the tier at the
 * end.
 */
#include "app/commandbar/FuzzyMatch.h"

namespace plenix::commandbar::FuzzyMatch {

std::optional<Score> score(const platform::Characters& candidate, const platform::Characters& query)
{
    if (query.empty() || candidate.size() < query.size())
        return std::nullopt;
    Score result;
    std::size_t position = 0;
    // Two before the start, so that the first match never counts as adjacent.
    long last = -2;
    for (std::size_t q = 0; q < query.size(); ++q) {
        const std::string_view wanted = query[q];
        while (position < candidate.size() && candidate[position] != wanted)
            ++position;
        if (position == candidate.size())
            return std::nullopt;
        const auto found = static_cast<long>(position);
        if (found == last + 1)
            ++result.adjacent;
        // Position 0 is tested first, since the subtraction would wrap there.
        if (position == 0 || !candidate.letterOrNumber(position - 1))
            ++result.boundaries;
        last = found;
        ++position;
    }
    // With every character matched, equal sizes mean equal texts. Otherwise the last match shows a
    // prefix: "ab" ends at 1 in "abc", but at 2 in "axb".
    if (candidate.size() == query.size())
        result.tier = 2;
    else if (last == static_cast<long>(query.size()) - 1)
        result.tier = 1;
    return result;
}

} // namespace plenix::commandbar::FuzzyMatch
