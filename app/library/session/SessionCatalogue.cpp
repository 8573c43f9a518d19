/*
 * Keeps records and navigation items as two parallel lists, with a map from id to the position
 * they share. Changes to membership must touch all three, or lookups would lead to the wrong
 * plenix. Writes of the items end by advancing the revision, while the command bar hears only of
 * updates and removals made here.
 */
#include "app/library/session/SessionCatalogue.h"

#include "app/library/session/SessionCollaborators.h"

namespace plenix::library {

SessionCatalogue::SessionCatalogue(EmojiCatalogLookup emojiCatalogue, CommandBarFeed& search)
    : m_emojiCatalogue(std::move(emojiCatalogue))
    , m_search(search)
{
}

std::optional<std::size_t> SessionCatalogue::index(const Identity<PlenixTag>& plenix) const
{
    const auto index = m_plenixIndices.find(plenix);
    if (index == m_plenixIndices.end())
        return std::nullopt;
    return index->second;
}

PlenixNavigationItem SessionCatalogue::navigationItem(const PlenixRecord& record) const
{
    // Starts with the default emoji and replaces it only if the lookup exists and accepts the
    // record's own.
    PlenixNavigationItem item {record.id, record.name, std::string(defaultEmoji)};
    if (record.emoji && m_emojiCatalogue && m_emojiCatalogue(*record.emoji))
        item.emoji = *record.emoji;
    return item;
}

void SessionCatalogue::advanceNavigationRevision()
{
    // Unsigned arithmetic wraps from the largest value to 0.
    m_navigationRevision.set(m_navigationRevision.peek() + 1);
}

// Replaces the items alone, so the caller must pass one per record in the same order.
void SessionCatalogue::assignNavigationItems(std::vector<PlenixNavigationItem> items)
{
    m_navigationItems.set(std::move(items));
    advanceNavigationRevision();
}

void SessionCatalogue::assign(std::vector<PlenixRecord> catalogue)
{
    // Items and positions are built first because the records are moved away below. If an id
    // occurs twice, the map keeps the later position.
    std::vector<PlenixNavigationItem> items;
    items.reserve(catalogue.size());
    m_plenixIndices.clear();
    for (std::size_t index = 0; index < catalogue.size(); ++index) {
        items.push_back(navigationItem(catalogue[index]));
        m_plenixIndices.insert_or_assign(catalogue[index].id, index);
    }
    m_plenixes.set(std::move(catalogue));
    assignNavigationItems(std::move(items));
}

void SessionCatalogue::update(const PlenixRecord& record)
{
    auto item = navigationItem(record);
    if (const auto position = index(record.id)) {
        m_plenixes.mutate([&](auto& plenixes) { plenixes[*position] = record; });
        // The record is already written at this point, so a moved camera is stored without
        // disturbing the items' observers.
        if (m_navigationItems.peek()[*position] == item)
            return; // only the camera, the open flag or an equivalent emoji changed
        m_navigationItems.mutate([&](auto& items) { items[*position] = std::move(item); });
    } else {
        // The size before the insertion is the new position: a fourth record gets 3.
        m_plenixIndices.emplace(record.id, m_plenixes.peek().size());
        m_plenixes.mutate([&](auto& plenixes) { plenixes.push_back(record); });
        m_navigationItems.mutate([&](auto& items) { items.push_back(std::move(item)); });
    }
    advanceNavigationRevision();
    m_search.update(record);
}

// Does not look for an existing entry, so the id must be new to the catalogue.
void SessionCatalogue::append(const PlenixRecord& record)
{
    m_plenixIndices.insert_or_assign(record.id, m_plenixes.peek().size());
    m_plenixes.mutate([&](auto& plenixes) { plenixes.push_back(record); });
    m_navigationItems.mutate([&](auto& items) { items.push_back(navigationItem(record)); });
    advanceNavigationRevision();
}

// The position must be in range and already belong to this record's id, since the map is left as
// it is.
void SessionCatalogue::write(std::size_t position, const PlenixRecord& record)
{
    m_plenixes.mutate([&](auto& plenixes) { plenixes[position] = record; });
    m_navigationItems.mutate([&](auto& items) { items[position] = navigationItem(record); });
    advanceNavigationRevision();
}

void SessionCatalogue::markOpen(std::size_t position)
{
    m_plenixes.mutate([&](std::vector<PlenixRecord>& list) { list[position].open = true; });
}

void SessionCatalogue::remove(const Identity<PlenixTag>& plenix)
{
    const auto entry = m_plenixIndices.find(plenix);
    if (entry == m_plenixIndices.end())
        return;
    // Copied out because erasing the entry invalidates the iterator.
    const auto position = entry->second;
    m_plenixIndices.erase(entry);
    m_plenixes.mutate(
        [&](auto& plenixes) { plenixes.erase(plenixes.begin() + static_cast<std::ptrdiff_t>(position)); });
    m_navigationItems.mutate([&](auto& items) { items.erase(items.begin() + static_cast<std::ptrdiff_t>(position)); });
    advanceNavigationRevision();
    const auto& plenixes = m_plenixes.peek();
    // Records behind the gap moved down by one. Removing B from A, B, C, D takes C from 2 to 1 and
    // D from 3 to 2, while A keeps 0.
    for (auto index = position; index < plenixes.size(); ++index)
        m_plenixIndices.insert_or_assign(plenixes[index].id, index);
    m_search.remove(plenix);
}

} // namespace plenix::library
