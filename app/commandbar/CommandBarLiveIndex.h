#pragma once

// A window's live search index: plenixes, their frames, the dock's bookmarks, the window's
// visits and the two actions, each kept as one catalog entry with its texts already folded.
// The tables live on a serial queue of their own ("local.plenix.command-index"); the main
// thread hands them whole batches of changes and hears back the recents list, and asks for
// catalog snapshots to rank against away from the queue.

#include "app/commandbar/CommandBarActivity.h"
#include "app/commandbar/CommandBarCatalog.h"
#include "app/commandbar/CommandBarResultList.h"
#include "app/commandbar/CommandBarValues.h"
#include "app/library/records/FrameMetadata.h"
#include "app/library/records/PlenixNavigationItem.h"
#include "app/library/records/PlenixRecord.h"
#include "platform/Actor.h"
#include "platform/Executor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plenix::commandbar {

// Whether the emoji catalogue holds a symbol; none holds nothing.
using EmojiLookup = std::function<bool(std::string_view symbol)>;

// A plenix as the switcher and the command bar show it: its emoji when the catalogue holds
// it, else U+1F3E1.
library::PlenixNavigationItem navigationItem(const library::PlenixRecord& record, const EmojiLookup& emoji);

// One batch of index changes, gathered on the main thread and handed over by value.
struct CommandBarChanges {
    struct FrameChange {
        library::PlenixIdentity plenix;
        std::optional<CommandBarFrame> frame; // none removes the frame
    };

    // An item replaces the plenix's; none removes the plenix.
    std::unordered_map<library::PlenixIdentity, std::optional<library::PlenixNavigationItem>> plenixes;
    std::unordered_map<library::FrameIdentity, FrameChange> frames;
    // Every key of `frames` once, in the order each was first changed.
    std::vector<library::FrameIdentity> frameOrder;
    std::optional<std::vector<CommandBarPage>> bookmarks;
    std::optional<bool> canChangeTheme;
    std::optional<bool> canSendFeedback;
    std::optional<std::vector<library::FrameIdentity>> recentTabs;
    std::optional<std::vector<CommandBarActivity::Search>> searches;
    std::optional<std::unordered_map<platform::Uuid, CommandBarVisit>> visits;

    // Records a frame's latest value, or its removal, keeping its first place in the order.
    void setFrame(const library::FrameIdentity& frame, const library::PlenixIdentity& in,
        std::optional<CommandBarFrame> to);
    // Whether there is nothing to hand over.
    [[nodiscard]] bool empty() const;
};

// The index's tables and the operations that fold batches into them. Plain and synchronous:
// the live index runs it on its queue, tests run it directly.
class CommandBarIndexTables {
public:
    using Entry = CommandBarCatalog::Entry;
    using EntryPointer = std::shared_ptr<const Entry>;

    explicit CommandBarIndexTables(EmojiLookup emoji = {});

    // The first filling at library open; merges into what is there.
    CommandBarResultList install(const std::vector<library::PlenixRecord>& plenixes,
        const std::vector<library::SavedFrameMetadata>& frames);
    CommandBarResultList apply(const CommandBarChanges& changes);
    // A snapshot: later batches never change it.
    CommandBarCatalog catalog();

    const CommandBarResultList& recents() const { return m_recents; }
    const std::vector<library::FrameIdentity>& openTabOrder() const { return m_openTabOrder; }
    const std::vector<library::FrameIdentity>& recentTabs() const { return m_recentTabs; }
    // The entry under a key and its place among the placements; none when there is none.
    EntryPointer entry(const CommandBarResult::ID& key) const;
    std::optional<std::int64_t> order(const CommandBarResult::ID& key) const;
    // How many times search texts were folded for plenix and frame entries.
    std::uint64_t puts() const { return m_puts; }

private:
    struct Placed {
        std::int64_t order = 0;
        EntryPointer entry;
    };

    void indexVisits(const std::unordered_map<platform::Uuid, CommandBarVisit>& visits);
    void setPlenix(const library::PlenixNavigationItem& item);
    void setFrame(const CommandBarFrame& frame);
    void index(const CommandBarFrame& frame, const library::PlenixNavigationItem& plenix);
    void put(Entry entry);
    void erase(const CommandBarResult::ID& key);
    void removePlenix(const library::PlenixIdentity& plenix);
    void removeFrame(const library::FrameIdentity& frame, const library::PlenixIdentity& plenix);
    void forgetOpenTab(const library::FrameIdentity& frame);
    void rebuildShortcuts();
    CommandBarResultList rebuildRecents();

    EmojiLookup m_emoji;
    std::unordered_map<library::PlenixIdentity, library::PlenixNavigationItem> m_plenixes;
    std::unordered_map<library::PlenixIdentity, std::unordered_map<library::FrameIdentity, CommandBarFrame>> m_frames;
    std::unordered_map<CommandBarResult::ID, Placed> m_entries;
    std::int64_t m_nextOrder = 0;
    std::vector<EntryPointer> m_bookmarks;
    bool m_canChangeTheme = false;
    bool m_canSendFeedback = false;
    std::vector<EntryPointer> m_shortcuts;
    std::optional<std::vector<EntryPointer>> m_orderedPlacements;
    std::vector<library::FrameIdentity> m_recentTabs;
    std::vector<library::FrameIdentity> m_openTabOrder;
    std::vector<CommandBarResult> m_recentSearches;
    CommandBarResultList m_recents;
    std::unordered_map<platform::Uuid, EntryPointer> m_visitEntries;
    std::vector<EntryPointer> m_history;
    std::uint64_t m_puts = 0;
};

// The tables on their own queue. Replies run on the executor given at creation, which must
// outlive the index.
class CommandBarLiveIndex {
public:
    static constexpr const char* queueLabel = "local.plenix.command-index";
    using Recents = std::function<void(CommandBarResultList)>;

    CommandBarLiveIndex(platform::Executor& replyOn, EmojiLookup emoji = {});

    void install(std::vector<library::PlenixRecord> plenixes, std::vector<library::SavedFrameMetadata> frames,
        Recents reply);
    void apply(CommandBarChanges changes, Recents reply);
    void catalog(std::function<void(CommandBarCatalog)> reply);

private:
    platform::Executor& m_replyOn;
    platform::Actor<CommandBarIndexTables> m_actor;
};

} // namespace plenix::commandbar
