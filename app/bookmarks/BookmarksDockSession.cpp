/*
 * Admits, moves and merges the entries of one dock and guards the cover reads made for them.
 * Changes of the list pass through setEntries or mutateEntries, and both end in `changed`, which
 * runs the hooks and saves only when the sequence of ids differs. Work that finishes later holds
 * the session through a weak link to `m_self` and checks on arrival whether its entry still
 * stands. Icons and covers live in holders shared by the copies of an entry, so setting them does
 * not change the list itself.
 */
#include "app/bookmarks/BookmarksDockSession.h"

#include "platform/MainThread.h"
#include "platform/TextFolding.h"

#include <algorithm>
#include <unordered_set>

namespace plenix::bookmarks {

namespace {

bool sameText(const std::string& a, const std::string& b)
{
    return platform::composedText(a) == platform::composedText(b);
}

// Order counts as well as membership, so a plain move is also seen as a change to save.
std::vector<BookmarkFixture::ID> ids(const std::vector<BookmarkFixture>& entries)
{
    std::vector<BookmarkFixture::ID> list;
    list.reserve(entries.size());
    for (const auto& entry : entries)
        list.push_back(entry.id);
    return list;
}

} // namespace

// A negative capacity becomes 0, which makes `add` answer Full for any new address. The first
// entries are set without `changed`, so no hook runs for them. `m_self` points at this object
// without owning it.
BookmarksDockSession::BookmarksDockSession(BookmarkFixtureSet fixtures, int capacity)
    : m_limit(std::max(0, capacity))
    , m_entries(bookmarks::entries(fixtures))
    , m_self(std::make_shared<BookmarksDockSession*>(this))
{
}

void BookmarksDockSession::setEntries(std::vector<BookmarkFixture> entries)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A copy, not a reference: `changed` needs the old ids after the list has been replaced.
    auto previous = m_entries.peek();
    m_entries.set(std::move(entries));
    changed(previous);
}

void BookmarksDockSession::mutateEntries(const std::function<void(std::vector<BookmarkFixture>&)>& change)
{
    auto previous = m_entries.peek();
    m_entries.mutate(change);
    changed(previous);
}

void BookmarksDockSession::changed(const std::vector<BookmarkFixture>& previous)
{
    const auto& current = m_entries.peek();
    if (entriesChanged)
        entriesChanged(current);
    // New titles or artwork alone are never saved.
    if (!saveMembership || ids(current) == ids(previous))
        return;
    // Samples have no saved form and are left out, though moving one still triggers a save because
    // the ids are compared before this step.
    std::vector<library::SavedBookmark> saved;
    for (const auto& entry : current)
        if (auto form = entry.savedForm())
            saved.push_back(std::move(*form));
    saveMembership(saved);
}

BookmarkAddition BookmarksDockSession::add(const library::FrameNavigationFixture& tab, const library::Uuid& identity,
    std::optional<std::ptrdiff_t> index, std::shared_ptr<SavedFrameArtwork> pageArtwork)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Suspended edits give the same answer as a tab without an acceptable address.
    if (editsSuspended.peek() || !tab.webpageURL || !library::SavedBookmark::accepts(*tab.webpageURL))
        return {BookmarkAddition::Unavailable {}};
    const auto& current = m_entries.peek();
    // A duplicate is told also when the dock is full.
    const auto duplicate =
        std::ranges::find_if(current, [&](const auto& entry) { return sameText(entry.savedURL, *tab.webpageURL); });
    if (duplicate != current.end())
        return {BookmarkAddition::Duplicate {*duplicate}};
    if (static_cast<int>(current.size()) >= m_limit)
        return {BookmarkAddition::Full {m_limit}};
    BookmarkFixture entry {{identity.uuidString()}, tab.bookmarkTitle, *tab.webpageURL, tab.artwork,
        std::move(pageArtwork)};
    const auto count = static_cast<std::ptrdiff_t>(current.size());
    // With three entries, no index gives 3, -2 gives 0 and 9 gives 3.
    const std::ptrdiff_t at = std::clamp<std::ptrdiff_t>(index.value_or(count), 0, count);
    mutateEntries([&](std::vector<BookmarkFixture>& list) { list.insert(list.begin() + at, entry); });
    // The new entry may have used the last room or the address of a removed bookmark, whose undo
    // could then no longer restore it.
    retireUnavailableRestorations();
    if (didAdmit)
        didAdmit(entry);
    // Moved from only here, after the insertion and the hook have used it.
    return {BookmarkAddition::Added {std::move(entry)}};
}

bool BookmarksDockSession::move(const BookmarkFixture::ID& id, std::ptrdiff_t index)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (editsSuspended.peek())
        return false;
    auto moved = BookmarkOrdering::moving(m_entries.peek(), id, index);
    // `moving` returns the list unchanged for an unknown id, a bad index or the present place;
    // equal ids turn all of these into false without running a hook.
    if (ids(moved) == ids(m_entries.peek()))
        return false;
    setEntries(std::move(moved));
    return true;
}

void BookmarksDockSession::applyMembership(const std::vector<library::SavedBookmark>& saved)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Parked so that taking the library's list in does not write it back.
    auto parked = std::exchange(saveMembership, nullptr);
    std::vector<BookmarkFixture> list;
    std::unordered_set<std::string> addresses;
    for (const auto& bookmark : saved) {
        // A library written elsewhere may hold any text; an address that may not be
        // bookmarked never reaches the dock, where opening would load it.
        if (!library::SavedBookmark::accepts(bookmark.address))
            continue;
        const std::string id = bookmark.id.uuidString();
        // A known entry is kept whole, so its present title and artwork win over the saved title.
        // If the id is known but the address differs, a fresh entry is made. `this->` is needed
        // because the loop variable hides the method.
        if (auto known = this->bookmark(id, bookmark.address))
            list.push_back(std::move(*known));
        else
            list.push_back({{id}, bookmark.title, bookmark.address, {}, nullptr});
        addresses.insert(platform::composedText(bookmark.address));
    }
    // Sample entries fill what room is left; the saved part itself is never cut.
    const std::size_t room = list.size() < static_cast<std::size_t>(m_limit) ? m_limit - list.size() : 0;
    std::size_t kept = 0;
    for (const auto& entry : m_entries.peek()) {
        if (kept == room)
            break;
        // An entry with a saved form that was not taken in above is no longer in the library's
        // list and drops out here. A sample also yields to a saved bookmark of the same address.
        if (entry.savedForm() || addresses.contains(platform::composedText(entry.savedURL)))
            continue;
        list.push_back(entry);
        ++kept;
    }
    setEntries(std::move(list));
    // Put back only after setEntries, whose change step would otherwise save the list just read.
    saveMembership = std::move(parked);
}

std::optional<BookmarkFixture> BookmarksDockSession::bookmark(const std::string& id, const std::string& address) const
{
    const auto& current = m_entries.peek();
    const auto found = std::ranges::find_if(current,
        [&](const auto& entry) { return entry.id.rawValue == id && sameText(entry.savedURL, address); });
    if (found == current.end())
        return std::nullopt;
    // A copy, so the result outlives later changes of the list; its artwork holder is still the
    // shared one.
    return *found;
}

void BookmarksDockSession::setBookmarkIcon(const ArtworkImage& icon, const std::string& address,
    const library::FrameIdentity& from)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto& current = m_entries.peek();
    const auto found =
        std::ranges::find_if(current, [&](const auto& entry) { return sameText(entry.savedURL, address); });
    if (found == current.end())
        return;
    const std::size_t at = static_cast<std::size_t>(found - current.begin());
    auto holder = found->pageArtwork;
    // A null icon makes no holder, but on an existing one it clears the icon. Attaching a holder
    // goes through mutateEntries so that `entriesChanged` hears of it; the ids stay equal, so
    // nothing is saved.
    if (!holder && icon) {
        holder = SavedFrameArtwork::create(from, address, std::nullopt);
        mutateEntries([&](std::vector<BookmarkFixture>& list) { list[at].pageArtwork = holder; });
    }
    if (holder)
        holder->bookmarkIcon.set(icon);
}

void BookmarksDockSession::setArtworkPressure(bool pressure)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Raised before the covers are dropped, so that a read delivered in the meantime is answered
    // with no image.
    underPressure.set(pressure);
    if (!pressure)
        return;
    const auto drop = [](const std::shared_ptr<SavedFrameArtwork>& artwork) {
        if (!artwork)
            return;
        artwork->cancelRead();
        artwork->cover.set(nullptr);
    };
    for (const auto& entry : m_entries.peek())
        drop(entry.pageArtwork);
    for (const auto& target : removedUndoArtwork())
        drop(target);
}

void BookmarksDockSession::readCover(const BookmarkFixture& bookmark, const SavedFrameArtwork::Origin& fresh,
    std::function<bool()> isCurrent, std::function<bool(std::function<void(ArtworkImage)>)> reader)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (underPressure.peek() || !bookmark.pageArtwork)
        return;
    const std::shared_ptr<SavedFrameArtwork> artwork = bookmark.pageArtwork;
    const auto& stored = artwork->bookmarkOrigin.peek();
    if (!stored || !stored->accepts(fresh))
        return;
    // The caller's copy may be out of date: the dock must still hold that id and address with this
    // very holder.
    const auto held = this->bookmark(bookmark.id.rawValue, bookmark.savedURL);
    if (!held || held->pageArtwork != artwork)
        return;
    // Stays empty for a sample, whose cover can be read but is not reported through `didCapture`.
    std::optional<BookmarkCoverKey> key;
    if (const auto uuid = library::Uuid::parse(bookmark.id.rawValue))
        key = BookmarkCoverKey {*uuid, bookmark.savedURL};
    std::weak_ptr<BookmarksDockSession*> session = m_self;
    std::weak_ptr<SavedFrameArtwork> weakArtwork = artwork;
    // Repeats the checks when the image arrives, as the entry may have been removed, given another
    // holder or put under pressure since. The completion is called either way, with null for a
    // stale image, so the read is always answered. An empty `isCurrent` counts as stale.
    auto deliver =
        [session, weakArtwork, id = bookmark.id.rawValue, address = bookmark.savedURL,
            isCurrent = std::move(isCurrent)](const std::function<void(ArtworkImage)>& completion, ArtworkImage image) {
        const auto dock = session.lock();
        const auto holder = weakArtwork.lock();
        const bool current =
            dock && holder && !(*dock)->underPressure.peek() &&
            [&] {
            const auto entry = (*dock)->bookmark(id, address);
            return entry && entry->pageArtwork == holder;
            }()
            && isCurrent && isCurrent();
        completion(current ? std::move(image) : nullptr);
    };
    // The holder runs the read: it calls the reader with a completion, the reader's image passes
    // through `deliver`, and only what survives there reaches that completion. The reader's own
    // true or false is handed back unchanged.
    artwork->readCover(
        fresh.artifact, fresh.document,
        [session, key](const ArtworkImage& image) {
        const auto dock = session.lock();
        if (key && dock && (*dock)->didCapture)
            (*dock)->didCapture(*key, image);
        },
        [reader = std::move(reader), deliver = std::move(deliver)](std::function<void(ArtworkImage)> completion) {
        return reader([deliver, completion = std::move(completion)](
                          ArtworkImage image) { deliver(completion, std::move(image)); });
    });
}

} // namespace plenix::bookmarks
