/*
 * Puts a bookmarks session behind the window's dock interface, translating its entries, outcomes
 * and callbacks into the window's and the library's own types. The window reads through entries,
 * which observes the session, while the library face and the cover wait use peek and so subscribe
 * to nothing. Callbacks are wrapped on the way in, so the session's types do not reach the
 * listener.
 */
#include "app/window/SessionBookmarksDock.h"

namespace plenix::window {

namespace {

bookmarks::BookmarkFixtureSet sampleSet(BookmarkFixtureSet fixtures)
{
    switch (fixtures) {
    case BookmarkFixtureSet::compact:
        return bookmarks::BookmarkFixtureSet::compact;
    case BookmarkFixtureSet::single:
        return bookmarks::BookmarkFixtureSet::single;
    case BookmarkFixtureSet::empty:
        return bookmarks::BookmarkFixtureSet::empty;
    case BookmarkFixtureSet::overflow:
        return bookmarks::BookmarkFixtureSet::overflow;
    }
    // Reached only by a value outside the enumerators, which gives an empty dock.
    return bookmarks::BookmarkFixtureSet::empty;
}

DockBookmark dockBookmark(const bookmarks::BookmarkFixture& entry)
{
    DockBookmark made;
    made.fixture = entry.plain();
    if (const auto& artwork = entry.pageArtwork) {
        made.artworkSource = artwork->source();
        made.hasArtwork = true;
        // An entry can have artwork whose cover is still null, so the two flags are kept apart.
        made.hasCover = artwork->cover.peek() != nullptr;
    }
    return made;
}

std::vector<library::BookmarkFixture> plain(const std::vector<bookmarks::BookmarkFixture>& entries)
{
    std::vector<library::BookmarkFixture> list;
    list.reserve(entries.size());
    for (const auto& entry : entries)
        list.push_back(entry.plain());
    return list;
}

// Waits for each artwork's read in turn, from `next` on.
void finishFrom(std::vector<std::shared_ptr<bookmarks::SavedFrameArtwork>> artworks, std::size_t next,
    std::function<void()> completion)
{
    // With two artworks the calls run with next at 0, 1 and 2, and the last one completes. An
    // empty list completes at once.
    if (next >= artworks.size()) {
        completion();
        return;
    }
    // Copied out first, because the capture below moves the whole list away while this artwork is
    // still being called.
    auto artwork = artworks[next];
    artwork->finishCurrentRead([artworks = std::move(artworks), next, completion = std::move(completion)]() mutable {
        finishFrom(std::move(artworks), next + 1, std::move(completion));
    });
}

} // namespace

// The capacity is capped at 1048576 before it is narrowed to int, so a huge value cannot turn
// negative.
SessionBookmarksDock::SessionBookmarksDock(BookmarkFixtureSet fixtures, std::size_t capacity)
    : m_session(sampleSet(fixtures), static_cast<int>(std::min<std::size_t>(capacity, 1 << 20)))
    , m_library(m_session)
{
}

std::vector<DockBookmark> SessionBookmarksDock::entries() const
{
    std::vector<DockBookmark> list;
    // An observing read: views that list the dock hear of its changes.
    for (const auto& entry : m_session.entries())
        list.push_back(dockBookmark(entry));
    return list;
}

void SessionBookmarksDock::setDidCapture(std::function<void(const BookmarkCoverKey&, const QImage&)> captured)
{
    // An empty function must clear the slot: wrapped in the lambda it would look set and throw
    // when called.
    if (!captured) {
        m_session.didCapture = nullptr;
        return;
    }
    m_session.didCapture =
        [captured = std::move(captured)](const bookmarks::BookmarkCoverKey& key, const bookmarks::ArtworkImage& image) {
        // A capture without an image is not passed on, so the listener can rely on a real one.
        if (image)
            captured(BookmarkCoverKey {key.bookmark, key.address}, *image);
    };
}

void SessionBookmarksDock::setDidAdmit(std::function<void(const DockBookmark&)> admitted)
{
    if (!admitted) {
        m_session.didAdmit = nullptr;
        return;
    }
    m_session.didAdmit = [admitted = std::move(admitted)](
                             const bookmarks::BookmarkFixture& entry) { admitted(dockBookmark(entry)); };
}

void SessionBookmarksDock::finishCoverReads(std::function<void()> completion)
{
    std::vector<std::shared_ptr<bookmarks::SavedFrameArtwork>> artworks;
    // The list is a snapshot: an entry added after this call is not waited for.
    for (const auto& entry : m_session.observedEntries().peek())
        if (entry.pageArtwork)
            artworks.push_back(entry.pageArtwork);
    finishFrom(std::move(artworks), 0, std::move(completion));
}

WindowBookmarksDock::Addition SessionBookmarksDock::add(const library::FrameNavigationFixture& tab,
    const library::Uuid& identity, std::shared_ptr<bookmarks::SavedFrameArtwork> artwork)
{
    const auto outcome = m_session.add(tab, identity, std::nullopt, std::move(artwork));
    using Result = Addition::Result;
    // There is one overload for each outcome and no catch-all, so an outcome added to the variant
    // fails to compile until it is mapped here.
    struct Kind {
        Result operator()(const bookmarks::BookmarkAddition::Added&) const { return Result::added; }
        Result operator()(const bookmarks::BookmarkAddition::Duplicate&) const { return Result::duplicate; }
        Result operator()(const bookmarks::BookmarkAddition::Full&) const { return Result::full; }
        Result operator()(const bookmarks::BookmarkAddition::Unavailable&) const { return Result::unavailable; }
    };
    // The whole outcome travels along with the short result, so a caller can still get at the
    // details the enum drops.
    return {std::visit(Kind {}, outcome.value), outcome.message(),
        std::make_shared<const bookmarks::BookmarkAddition>(outcome)};
}

std::vector<library::BookmarkFixture> SessionBookmarksDock::LibraryFace::entries() const
{
    // Reads without observing, unlike the dock's own entries, so a scope that asks here is not run
    // again when the bookmarks change.
    return plain(m_session.observedEntries().peek());
}

void SessionBookmarksDock::LibraryFace::setBookmarkIcon(const QImage& icon, const std::string& address,
    const library::FrameIdentity& from)
{
    // A null image becomes a null pointer, so the session tells a missing icon by the pointer
    // alone.
    m_session.setBookmarkIcon(icon.isNull() ? nullptr : std::make_shared<const QImage>(icon), address, from);
}

void SessionBookmarksDock::LibraryFace::setEntriesChanged(
    std::function<void(const std::vector<library::BookmarkFixture>&)> changed)
{
    if (!changed) {
        m_session.entriesChanged = nullptr;
        return;
    }
    // Each change hands over the full list, converted afresh, not just the entry that changed.
    m_session.entriesChanged = [changed = std::move(changed)](
                                   const std::vector<bookmarks::BookmarkFixture>& entries) { changed(plain(entries)); };
}

} // namespace plenix::window
