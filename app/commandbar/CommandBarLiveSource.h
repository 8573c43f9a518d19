#pragma once

// A window's feed between its library session and its command bar's search. The session
// reports every change the search must learn; the source records the window's activity,
// gathers index changes into one pending batch and hands whole batches to the live index from
// one writer at a time, keeping the recents list the index answers. It also keeps the tab
// switcher's visited tabs and holds the unread marks. A private window's source serves only
// the switcher: it feeds no index. Main thread only.

#include "app/commandbar/CommandBarActivity.h"
#include "app/commandbar/CommandBarLiveIndex.h"
#include "app/commandbar/CommandBarResultList.h"
#include "app/commandbar/TabSwitcherVisits.h"
#include "app/commandbar/UnreadTabs.h"
#include "app/library/records/BookmarkFixture.h"
#include "app/library/records/Expected.h"
#include "app/library/records/FrameMetadata.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/LibraryFailure.h"
#include "app/library/records/PlenixRecord.h"
#include "platform/Executor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace plenix::commandbar {

enum class SwitcherOnly { no, yes };

class CommandBarLiveSource : public std::enable_shared_from_this<CommandBarLiveSource> {
public:
    using Changes = CommandBarChanges;
    using FramesRead = Expected<std::vector<library::SavedFrameMetadata>, library::LibraryFailure>;
    // Reads every saved frame and answers once, from any thread.
    using FrameReader = std::function<void(std::function<void(FramesRead)> answer)>;

    struct Services {
        platform::Executor* main = nullptr;       // where the writer runs and replies land; outlives the source
        std::function<library::Date()> now;       // the system's date when none
        std::function<platform::Uuid()> identity; // random identifiers when none
        EmojiLookup emoji;
    };

    // `unread` is borrowed and outlives the source.
    static std::shared_ptr<CommandBarLiveSource> create(SwitcherOnly switcherOnly, UnreadTabs& unread,
        Services services);
    CommandBarLiveSource(const CommandBarLiveSource&) = delete;
    CommandBarLiveSource& operator=(const CommandBarLiveSource&) = delete;

    bool switcherOnly() const { return m_switcherOnly; }
    const CommandBarResultList& recents() const { return m_recents; }
    // Run at every recorded change, before the index has seen it.
    std::function<void()> didChange;
    TabSwitcherVisits& switcher() { return m_switcher; }
    UnreadTabs& unread() { return m_unread; }
    const CommandBarActivity& activity() const { return m_activity; }

    // Whether a writer is handing changes over; `whenWritten` runs its continuation once the
    // writer has handed everything over (at once when none runs).
    bool writing() const { return m_writing; }
    // How many batches the writer has handed to the index, the install not counted.
    std::uint64_t batchesHandedOver() const { return m_batches; }
    void whenWritten(std::function<void()> continuation);
    // A snapshot of the index to rank against, on the main thread; a switcher-only source
    // answers an empty one.
    void catalog(std::function<void(CommandBarCatalog)> reply);

    void focused(const library::FrameRecord& record, const std::optional<std::string>& destination);
    void update(const library::PlenixRecord& record);
    void remove(const library::PlenixIdentity& plenix);
    void update(const library::FrameRecord& record);
    void remove(const library::FrameIdentity& frame, const library::PlenixIdentity& in);
    void navigating(const CommandBarVisit::Document& document);
    void committed(const std::string& address, const CommandBarVisit::Document& document);
    void retitle(const std::string& title, const std::string& address, const CommandBarVisit::Document& document);
    void submittedSearch(const std::string& words);
    void updateBookmarks(const std::vector<library::BookmarkFixture>& bookmarks);
    void updateCanChangeTheme(bool can);
    void updateCanSendFeedback(bool can);
    // Whether the window still holds the visit for the same document.
    [[nodiscard]] bool contains(const CommandBarVisit& visit) const;
    // The switcher opens (the tabs it shows and its reconciling callback) or closes (none).
    void observeSwitch(const std::vector<library::FrameIdentity>& frames, std::function<void()> changed);
    // The library has opened: installs its plenixes and saved frames before any change is
    // handed over; a failed read is told once and the plenixes are installed without frames.
    void start(const std::vector<library::PlenixRecord>& plenixes, FrameReader read,
        std::function<void(const library::LibraryFailure&)> onFailure);

private:
    CommandBarLiveSource(SwitcherOnly switcherOnly, UnreadTabs& unread, Services services);

    struct Install {
        std::vector<library::PlenixRecord> plenixes;
        FrameReader read;
        std::function<void(const library::LibraryFailure&)> onFailure;
    };

    void changed();
    void startWriter();
    void writeNext();
    void runInstall(Install install);
    void finishWriting();
    void publish();
    void handRecentTabs();
    std::optional<VisitedTab> visit(const CommandBarFrame& frame) const;
    void updateVisit(const CommandBarFrame& frame);
    bool pinned(const library::FrameIdentity& frame) const { return m_switcher.m_pinned.contains(frame); }
    bool recentTab(const library::FrameIdentity& frame) const;

    std::shared_ptr<CommandBarLiveIndex> m_index;
    Changes m_pending;
    bool m_visitsChanged = false;
    bool m_writing = false;
    std::uint64_t m_batches = 0;
    // Nothing is handed over before the library's install, so no frame arrives ahead of its plenix.
    bool m_started = false;
    std::optional<Install> m_install;
    std::vector<std::function<void()>> m_written;
    CommandBarResultList m_recents;
    TabSwitcherVisits m_switcher;
    UnreadTabs& m_unread;
    std::unordered_map<library::PlenixIdentity, std::string> m_plenixNames;
    CommandBarActivity m_activity;
    platform::Executor& m_main;
    std::function<library::Date()> m_now;
    std::function<platform::Uuid()> m_identity;
    EmojiLookup m_emoji;
    bool m_switcherOnly;
};

} // namespace plenix::commandbar
