#include "app/commandbar/CommandBarResultList.h"

namespace plenix::commandbar {

CommandBarResultList::CommandBarResultList(
    Layout layout_, std::vector<Section> sections_, std::optional<CommandBarResult::ID> preferred_)
    : layout(std::move(layout_))
{
    for (Section& section : sections_) {
        if (section.rows.empty())
            continue;
        for (const CommandBarResult& row : section.rows) {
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

} // namespace plenix::commandbar
