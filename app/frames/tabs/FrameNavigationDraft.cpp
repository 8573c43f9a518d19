/*
 * Keeps one ordered tab list with its selection, and takes single tabs off the list and puts them
 * back. The stored selection may be absent, in which case the first entry counts as selected, and
 * a change notifies the cells of the tabs it affects. Order numbers survive archive(), which lets
 * restore() find a tab's old place. The archive type holds the taken tabs by id, beside the
 * sequence in which they arrived.
 */
#include "app/frames/tabs/FrameNavigationDraft.h"

#include <algorithm>

namespace plenix::frames {

FrameNavigationDraft::FrameNavigationDraft(std::vector<FrameNavigationFixture> entries)
    : m_entries(std::move(entries))
{
    for (const auto& entry : m_entries.peek())
        reserveOrder(entry.id);
}

const FrameNavigationDraft::SelectionCell& FrameNavigationDraft::cell(const ID& id) const
{
    // Cells are made on first use, by const readers too, hence the mutable map.
    auto& slot = m_cells[id];
    if (!slot)
        slot = std::make_unique<SelectionCell>();
    return *slot;
}

std::optional<FrameNavigationDraft::ID> FrameNavigationDraft::effectiveSelection() const
{
    if (m_selectedID.peek())
        return m_selectedID.peek();
    if (m_entries.peek().empty())
        return std::nullopt;
    return m_entries.peek().front().id;
}

bool FrameNavigationDraft::selected(const ID& id) const
{
    cell(id).read();
    // With nothing stored the first entry decides, so the list is read too.
    if (!m_selectedID.peek())
        m_entries.get();
    return effectiveSelection() == id;
}

void FrameNavigationDraft::setSelection(std::optional<ID> id)
{
    if (id == m_selectedID.peek())
        return;
    const auto first = [this]() -> std::optional<ID> {
        if (m_entries.peek().empty())
            return std::nullopt;
        return m_entries.peek().front().id;
    };
    // Both sides are resolved to the selection in effect. With A and B listed and nothing stored,
    // storing A leaves A in effect, so no cell is notified.
    const auto previous = m_selectedID.peek() ? m_selectedID.peek() : first();
    const auto next = id ? id : first();
    m_selectedID.set(std::move(id));
    if (previous == next)
        return;
    if (previous)
        cell(*previous).changed();
    if (next)
        cell(*next).changed();
}

std::optional<std::int64_t> FrameNavigationDraft::order(const ID& id) const
{
    const auto found = m_order.find(id);
    if (found == m_order.end())
        return std::nullopt;
    return found->second;
}

void FrameNavigationDraft::reserveOrder(const ID& id)
{
    // The counter moves only for a new id: reserving A, B, A gives A 0 and B 1, and the next
    // number is 2.
    if (m_order.emplace(id, m_nextOrder).second)
        ++m_nextOrder;
}

void FrameNavigationDraft::append(FrameNavigationFixture entry)
{
    // Must come before the entry is moved into the list.
    reserveOrder(entry.id);
    m_entries.mutate([&](auto& entries) { entries.push_back(std::move(entry)); });
}

std::optional<FrameNavigationDraft::Archived> FrameNavigationDraft::archive(const ID& id)
{
    const auto& list = m_entries.peek();
    const auto found = std::ranges::find(list, id, &FrameNavigationFixture::id);
    if (found == list.end())
        return std::nullopt;
    // Kept as an index, because the erase invalidates the iterator.
    const auto index = static_cast<std::size_t>(found - list.begin());
    const auto noted = effectiveSelection();
    Archived archived {*found, noted};
    m_entries.mutate([&](auto& entries) { entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index)); });
    std::optional<ID> next = noted;
    if (noted == id) {
        const auto& rest = m_entries.peek();
        // With A, B, C listed, archiving B (index 1) selects C; archiving C (index 2) is clamped
        // to 1 and selects B.
        next = rest.empty() ? std::nullopt : std::optional<ID>(rest[std::min(index, rest.size() - 1)].id);
    }
    setSelection(std::move(next));
    return archived;
}

void FrameNavigationDraft::restore(const Archived& archived)
{
    const auto number = order(archived.entry.id);
    if (!number)
        return;
    const auto& list = m_entries.peek();
    if (std::ranges::find(list, archived.entry.id, &FrameNavigationFixture::id) != list.end())
        return;
    // A tab without a number counts as later than every numbered one.
    const auto at = std::ranges::find_if(list, [&](const FrameNavigationFixture& entry) {
        const auto other = order(entry.id);
        return !other || *other > *number;
    });
    // With A 0, B 1, C 2 and B archived, C is the first greater number, so B returns at index 1.
    const auto index = at - list.begin();
    m_entries.mutate([&](auto& entries) { entries.insert(entries.begin() + index, archived.entry); });
    // Searched after the insert, so a tab that was selected when archived finds itself.
    const auto& now = m_entries.peek();
    const bool rememberedListed =
        archived.selection && std::ranges::find(now, *archived.selection, &FrameNavigationFixture::id) != now.end();
    setSelection(rememberedListed ? archived.selection : std::optional<ID>(archived.entry.id));
}

void FrameNavigationArchive::insert(FrameNavigationDraft::Archived archived)
{
    const auto id = archived.entry.id;
    if (records.emplace(id, std::move(archived)).second)
        order.push_back(id);
}

std::optional<FrameNavigationDraft::Archived> FrameNavigationArchive::take(const FrameNavigationFixture::ID& id)
{
    const auto found = records.find(id);
    if (found == records.end())
        return std::nullopt;
    auto archived = std::move(found->second);
    records.erase(found);
    // Both containers must hold the same ids, since reopening picks its candidate from the order.
    if (const auto at = std::ranges::find(order, id); at != order.end())
        order.erase(at);
    return archived;
}

} // namespace plenix::frames
