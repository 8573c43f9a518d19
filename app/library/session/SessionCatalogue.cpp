#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RegularWindowLibrary.h"

namespace plenix::library {

std::optional<std::size_t> PlenixLibrarySession::catalogIndex(const Identity<PlenixTag>& plenix) const
{
    const auto index = m_plenixIndices.find(plenix);
    if (index == m_plenixIndices.end())
        return std::nullopt;
    return index->second;
}

PlenixNavigationItem PlenixLibrarySession::navigationItem(const PlenixRecord& record) const
{
    PlenixNavigationItem item {record.id, record.name, std::string(defaultEmoji)};
    if (record.emoji && m_emojiCatalogue && m_emojiCatalogue(*record.emoji))
        item.emoji = *record.emoji;
    return item;
}

void PlenixLibrarySession::advanceNavigationRevision()
{
    // Unsigned arithmetic wraps from the largest value to 0.
    m_navigationRevision.set(m_navigationRevision.peek() + 1);
}

void PlenixLibrarySession::assignNavigationItems(std::vector<PlenixNavigationItem> items)
{
    m_navigationItems.set(std::move(items));
    advanceNavigationRevision();
}

void PlenixLibrarySession::setCatalog(std::vector<PlenixRecord> catalogue)
{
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

void PlenixLibrarySession::updateCatalog(const PlenixRecord& record)
{
    auto item = navigationItem(record);
    if (const auto position = catalogIndex(record.id)) {
        m_plenixes.mutate([&](auto& plenixes) { plenixes[*position] = record; });
        if (m_navigationItems.peek()[*position] == item)
            return; // only the camera, the open flag or an equivalent emoji changed
        m_navigationItems.mutate([&](auto& items) { items[*position] = std::move(item); });
    } else {
        m_plenixIndices.emplace(record.id, m_plenixes.peek().size());
        m_plenixes.mutate([&](auto& plenixes) { plenixes.push_back(record); });
        m_navigationItems.mutate([&](auto& items) { items.push_back(std::move(item)); });
    }
    advanceNavigationRevision();
    m_commandSearch->update(record);
}

void PlenixLibrarySession::appendToCatalog(const PlenixRecord& record)
{
    m_plenixIndices.insert_or_assign(record.id, m_plenixes.peek().size());
    m_plenixes.mutate([&](auto& plenixes) { plenixes.push_back(record); });
    m_navigationItems.mutate([&](auto& items) { items.push_back(navigationItem(record)); });
    advanceNavigationRevision();
}

void PlenixLibrarySession::writeCatalogEntry(std::size_t position, const PlenixRecord& record)
{
    m_plenixes.mutate([&](auto& plenixes) { plenixes[position] = record; });
    m_navigationItems.mutate([&](auto& items) { items[position] = navigationItem(record); });
    advanceNavigationRevision();
}

void PlenixLibrarySession::claimIfUnowned(const Identity<PlenixTag>& plenix)
{
    // A retired window has left the library: an ownership it took would never be released.
    if (m_windows && !retired.peek() && !m_windows->otherOwner(plenix, *this))
        m_windows->claim(plenix, shared_from_this());
}

void PlenixLibrarySession::removeFromCatalog(const Identity<PlenixTag>& plenix)
{
    const auto entry = m_plenixIndices.find(plenix);
    if (entry == m_plenixIndices.end())
        return;
    const auto position = entry->second;
    m_plenixIndices.erase(entry);
    m_plenixes.mutate([&](auto& plenixes) { plenixes.erase(plenixes.begin() + static_cast<std::ptrdiff_t>(position)); });
    m_navigationItems.mutate([&](auto& items) { items.erase(items.begin() + static_cast<std::ptrdiff_t>(position)); });
    advanceNavigationRevision();
    const auto& plenixes = m_plenixes.peek();
    for (auto index = position; index < plenixes.size(); ++index)
        m_plenixIndices.insert_or_assign(plenixes[index].id, index);
    m_commandSearch->remove(plenix);
}

void PlenixLibrarySession::publishPlenix(const PlenixRecord& record)
{
    if (!m_windows)
        return;
    m_windows->peers(*this, [&](PlenixLibrarySession& peer) { peer.updateCatalog(record); });
}

bool PlenixLibrarySession::focusOwner(const Identity<PlenixTag>& of, const std::optional<Identity<FrameTag>>& frame)
{
    if (!m_windows)
        return false;
    const auto owner = m_windows->otherOwner(of, *this);
    if (!owner)
        return false;
    owner->bridge().bringWindowForward();
    if (owner->selected.peek() == of && !frame)
        return true;
    if (owner->selectForPeer)
        owner->selectForPeer(of, frame);
    return true;
}

} // namespace plenix::library
