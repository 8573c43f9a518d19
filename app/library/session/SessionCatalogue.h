#pragma once

// A window's catalogue of plenixes: the records in catalogue order, one navigation item per
// record, the revision that advances with every write of the items (wrapping) and each
// plenix's position. Changes of a record are told to the window's command bar. Main thread
// only.

#include "app/library/creation/PlenixCreation.h"
#include "app/library/records/Identity.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/session/Observation.h"
#include "app/library/records/PlenixNavigationItem.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plenix::library {

class CommandBarFeed;

class SessionCatalogue {
public:
    // Shown for a plenix without an emoji of the catalogue: U+1F3E1.
    static constexpr std::string_view defaultEmoji = "\xF0\x9F\x8F\xA1";

    // Both borrowed: the feed outlives the catalogue.
    SessionCatalogue(EmojiCatalogLookup emojiCatalogue, CommandBarFeed& search);

    const Observable<std::vector<PlenixRecord>>& plenixes() const { return m_plenixes; }
    const Observable<std::vector<PlenixNavigationItem>>& navigationItems() const { return m_navigationItems; }
    const Observable<std::uint64_t>& navigationRevision() const { return m_navigationRevision; }
    // Notifies only when the value changes.
    void setNavigationRevision(std::uint64_t revision) { m_navigationRevision.set(revision); }
    std::optional<std::size_t> index(const Identity<PlenixTag>& plenix) const;
    PlenixNavigationItem navigationItem(const PlenixRecord& record) const;

    // Replaces the whole catalogue (opening). The revision advances even for an equal list.
    void assign(std::vector<PlenixRecord> records);
    void assignNavigationItems(std::vector<PlenixNavigationItem> items);
    // Inserts or replaces one plenix; an unchanged item leaves items, revision and search alone.
    void update(const PlenixRecord& record);
    // Appends a record and its item without telling the command bar.
    void append(const PlenixRecord& record);
    // Writes the record and its item at a position, advancing the revision.
    void write(std::size_t position, const PlenixRecord& record);
    // Marks the plenix at a position open; items and revision stay.
    void markOpen(std::size_t position);
    // Removes one plenix and closes the gap; an unknown one changes nothing.
    void remove(const Identity<PlenixTag>& plenix);

private:
    void advanceNavigationRevision();

    EmojiCatalogLookup m_emojiCatalogue;
    CommandBarFeed& m_search;
    Observable<std::vector<PlenixRecord>> m_plenixes;
    Observable<std::vector<PlenixNavigationItem>> m_navigationItems;
    Observable<std::uint64_t> m_navigationRevision;
    std::unordered_map<Identity<PlenixTag>, std::size_t> m_plenixIndices;
};

} // namespace plenix::library
