#pragma once

// The session's command-bar feed over the window's real live source: every call the session
// makes goes to the source, which feeds the window's index and keeps its switcher and marks.

#include "app/commandbar/CommandBarLiveSource.h"
#include "app/library/session/SessionCollaborators.h"
#include "platform/Executor.h"

#include <memory>

namespace plenix::library {

class LiveCommandBarFeed final : public CommandBarFeed {
public:
    // `main` is where the source's writer runs and the index answers; it outlives the feed.
    LiveCommandBarFeed(CommandBarFeedMode mode, UnreadTabs& unread, platform::Executor& main,
        commandbar::EmojiLookup emoji = {});

    void start(const std::vector<PlenixRecord>& plenixes, FrameReader read,
        std::function<void(const LibraryFailure&)> onFailure) override;
    void updateBookmarks(const std::vector<BookmarkFixture>& bookmarks) override;
    commandbar::CommandBarLiveSource* liveSource() override { return m_source.get(); }

    void update(const FrameRecord& record) override;
    void update(const PlenixRecord& record) override;
    void remove(const Identity<PlenixTag>& plenix) override;
    void focused(const FrameRecord& record, const std::optional<std::string>& destination) override;
    bool contains(const commandbar::CommandBarVisit& visit) override;
    void navigating(const commandbar::CommandBarVisit::Document& document) override;
    void committed(const std::string& address, const commandbar::CommandBarVisit::Document& document) override;
    void retitle(const std::string& title, const std::string& address,
        const commandbar::CommandBarVisit::Document& document) override;
    void submittedSearch(const std::string& text) override;
    void removeFrame(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix) override;

private:
    std::shared_ptr<commandbar::CommandBarLiveSource> m_source;
};

// Makes the live feed of each window's session, its writer and replies on `main`.
CommandBarFeedMaker liveCommandBarFeeds(platform::Executor& main, commandbar::EmojiLookup emoji = {});

} // namespace plenix::library
