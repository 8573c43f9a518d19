/*
 * Passes the session's command-bar events on to one live source, which the constructor creates and
 * the feed holds for its whole life. The feed keeps no other state and checks nothing itself, so
 * the order of calls and their effects are the source's concern. A separate maker function builds
 * such feeds on demand from a shared executor and emoji lookup.
 */
#include "app/library/session/LiveCommandBarFeed.h"

namespace plenix::library {

LiveCommandBarFeed::LiveCommandBarFeed(CommandBarFeedMode mode, UnreadTabs& unread, platform::Executor& main,
    commandbar::EmojiLookup emoji)
{
    commandbar::CommandBarLiveSource::Services services;
    services.main = &main;
    services.emoji = std::move(emoji);
    // The mode is fixed at creation: anything but switcherOnly gives the full source.
    m_source = commandbar::CommandBarLiveSource::create(mode == CommandBarFeedMode::switcherOnly
            ? commandbar::SwitcherOnly::yes
            : commandbar::SwitcherOnly::no,
        unread, std::move(services));
}

void LiveCommandBarFeed::start(const std::vector<PlenixRecord>& plenixes, FrameReader read,
    std::function<void(const LibraryFailure&)> onFailure)
{
    m_source->start(plenixes, std::move(read), std::move(onFailure));
}

void LiveCommandBarFeed::updateBookmarks(const std::vector<BookmarkFixture>& bookmarks)
{
    m_source->updateBookmarks(bookmarks);
}
void LiveCommandBarFeed::update(const FrameRecord& record)
{
    m_source->update(record);
}
void LiveCommandBarFeed::update(const PlenixRecord& record)
{
    m_source->update(record);
}
void LiveCommandBarFeed::remove(const Identity<PlenixTag>& plenix)
{
    m_source->remove(plenix);
}

void LiveCommandBarFeed::focused(const FrameRecord& record, const std::optional<std::string>& destination)
{
    m_source->focused(record, destination);
}

bool LiveCommandBarFeed::contains(const commandbar::CommandBarVisit& visit)
{
    return m_source->contains(visit);
}

void LiveCommandBarFeed::navigating(const commandbar::CommandBarVisit::Document& document)
{
    m_source->navigating(document);
}

void LiveCommandBarFeed::committed(const std::string& address, const commandbar::CommandBarVisit::Document& document)
{
    m_source->committed(address, document);
}

void LiveCommandBarFeed::retitle(const std::string& title, const std::string& address,
    const commandbar::CommandBarVisit::Document& document)
{
    m_source->retitle(title, address, document);
}

void LiveCommandBarFeed::submittedSearch(const std::string& text)
{
    m_source->submittedSearch(text);
}

// Goes to the source's two-argument remove(), which takes out one frame; the one-argument form
// above is given a whole plenix.
void LiveCommandBarFeed::removeFrame(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix)
{
    m_source->remove(frame, plenix);
}

// The maker keeps a reference to `main`, which must therefore outlive the maker and the feeds it
// builds. The lookup is copied for each feed, so the maker can be called repeatedly.
CommandBarFeedMaker liveCommandBarFeeds(platform::Executor& main, commandbar::EmojiLookup emoji)
{
    return [&main, emoji = std::move(emoji)](CommandBarFeedMode mode,
               UnreadTabs& unread) -> std::unique_ptr<CommandBarFeed> {
        return std::make_unique<LiveCommandBarFeed>(mode, unread, main, emoji);
    };
}

} // namespace plenix::library
