/*
 * Turns sections of rows into the flat list and position index that highlighting relies on, and
 * builds the recents list from a history given oldest first.
 */
#include "app/commandbar/CommandBarResultList.h"

#include <unordered_set>

namespace plenix::commandbar {

CommandBarResultList::CommandBarResultList(Layout layout_, std::vector<Section> sections_,
    std::optional<CommandBarResult::ID> preferred_)
    : layout(std::move(layout_))
{
    for (Section& section : sections_) {
        if (section.rows.empty())
            continue;
        for (const CommandBarResult& row : section.rows) {
            // The size before the push is the row's index in the flat list, which runs on across
            // sections.
            positions.emplace(row.id(), rows.size());
            rows.push_back(row);
        }
        sections.push_back(std::move(section));
    }
    if (preferred_)
        preferred = std::move(preferred_);
    else if (!rows.empty())
        preferred = rows.front().id();
}

CommandBarResultList CommandBarResultList::recents(const std::vector<CommandBarResult>& rows)
{
    constexpr std::size_t mostRecents = 64;
    Section tabs {"Recently visited tabs", {}};
    Section searches {"Recent searches", {}};
    std::unordered_set<CommandBarResult::ID> taken;
    // Walks from the newest row back. Only rows actually kept count towards the limit.
    for (auto row = rows.rbegin(); row != rows.rend() && taken.size() < mostRecents; ++row) {
        Section* section = std::holds_alternative<CommandBarResult::Tab>(row->value) ? &tabs
            : std::holds_alternative<CommandBarResult::Search>(row->value)           ? &searches
                                                                                     : nullptr;
        // The kind is tested first, so rejected rows never enter `taken`. For the history A, B, A
        // the newest A is kept, then B, and the oldest A is dropped.
        if (section == nullptr || !taken.insert(row->id()).second)
            continue;
        section->rows.push_back(*row);
    }
    return CommandBarResultList(Layout::recents(), {std::move(tabs), std::move(searches)}, std::nullopt);
}

} // namespace plenix::commandbar
