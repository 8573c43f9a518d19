// The undo side of the dock session: one target per undoable removal, registered with the
// window's undo manager so that undo and redo flip the bookmark between removed and restored;
// the retirement of targets that can no longer act, which waits until the manager is idle; and
// the covers that the newest removals keep.

#include "app/bookmarks/BookmarksDockSession.h"

#include "platform/MainThread.h"
#include "platform/TextFolding.h"

#include <algorithm>

namespace plenix::bookmarks {

namespace {

// Bounds `m_undoTargets`: with 64 held, the next undoable removal retires the oldest before its
// own target is added.
constexpr std::size_t maximumUndoTargets = 64;
// A fixed number, not the dock's limit.
constexpr std::size_t removalsKeepingCovers = 10;

bool sameAddress(const std::string& a, const std::string& b)
{
    return platform::composedText(a) == platform::composedText(b);
}

// The artwork is shared, so the cover goes for every copy of the entry. The read is cancelled
// before the cover is cleared; the bookmark's icon is left alone.
void releaseCover(const BookmarkRemovalRecord& record)
{
    if (const auto& artwork = record.bookmark.pageArtwork) {
        artwork->cancelRead();
        artwork->cover.set(nullptr);
    }
}

} // namespace

// One undoable removal, flipped between removed and restored by `isRemoved`. The session's two
// lists own it; the manager's closures hold it weakly and its address is the key under which its
// actions are registered and withdrawn. Session and manager are held weakly in turn, so either may
// go first.
class BookmarksDockSession::RemovalUndoTarget {
public:
    RemovalUndoTarget(BookmarkRemovalRecord record, std::weak_ptr<BookmarksDockSession*> owner,
        std::weak_ptr<platform::UndoManager> manager)
        : record(std::move(record))
        , owner(std::move(owner))
        , manager(std::move(manager))
    {
    }
    ~RemovalUndoTarget() { discard(); }

    // Finishes now, or once the manager has no group open and is neither undoing nor redoing.
    static void retire(const Target& target)
    {
        const auto held = target->manager.lock();
        if (!held || (held->groupingLevel() == 0 && !held->isUndoing() && !held->isRedoing())) {
            target->finishRetirement();
            return;
        }
        // A second call while waiting must not add another observer, as `retirement` can remember
        // only one.
        if (target->retirement)
            return;
        std::weak_ptr<RemovalUndoTarget> weak = target;
        target->retirement = held->addObserver([weak](platform::UndoEvent event) {
            if (event != platform::UndoEvent::didCloseGroup && event != platform::UndoEvent::didUndo
                && event != platform::UndoEvent::didRedo)
                return;
            const auto self = weak.lock();
            if (!self)
                return;
            const auto manager = self->manager.lock();
            // Closing a nested group also sends didCloseGroup; the level check keeps waiting until
            // the outermost group is closed.
            if (manager && manager->groupingLevel() == 0)
                self->finishRetirement();
        });
    }

    // The caller must hold a strong reference, because the erase can drop the last one the session
    // has. Both callers do: the observer through `self`, the session through the target it passes.
    void finishRetirement()
    {
        discard();
        if (const auto session = owner.lock())
            std::erase_if((*session)->m_retiredUndoTargets, [this](const Target& held) { return held.get() == this; });
    }

    // Safe to run any number of times.
    void discard()
    {
        const auto held = manager.lock();
        if (retirement && held)
            held->removeObserver(*retirement);
        // Forgetting the observer is what makes a second run harmless: it is not removed twice.
        // With the manager gone there is nothing to withdraw from.
        retirement.reset();
        if (held)
            held->removeAllActions(this);
    }

    BookmarkRemovalRecord record;
    bool isRemoved = true;
    std::weak_ptr<BookmarksDockSession*> owner;
    std::weak_ptr<platform::UndoManager> manager;
    std::optional<std::uint64_t> retirement;
};

BookmarksDockSession::~BookmarksDockSession()
{
    // Goes first, so that weak holders find no session while it is torn down. The loops then call
    // discard, which leaves both lists as they are, and not finishRetirement, which erases from
    // one.
    m_self.reset();
    for (const auto& target : m_undoTargets)
        target->discard();
    for (const auto& target : m_retiredUndoTargets)
        target->discard();
}

std::optional<BookmarkFixture> BookmarksDockSession::remove(const BookmarkFixture::ID& id,
    std::weak_ptr<platform::UndoManager> undoManager)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (editsSuspended.peek())
        return std::nullopt;
    const auto& current = m_entries.peek();
    const auto found = std::ranges::find(current, id, &BookmarkFixture::id);
    if (found == current.end())
        return std::nullopt;
    const auto at = static_cast<std::ptrdiff_t>(found - current.begin());
    // Copied before the list changes, since `current` refers to the live list and `found` dies
    // with the erase. The prior count includes the entry itself.
    BookmarkRemovalRecord record {*found, at, static_cast<std::int64_t>(current.size())};
    if (record.bookmark.pageArtwork)
        record.bookmark.pageArtwork->cancelRead();
    // Only the newest removal of a bookmark is undoable.
    retireUndo([&](const RemovalUndoTarget& target) { return target.record.bookmark.id == id; });
    // Cleared before the entries change, so that nobody told of this removal reads the result of
    // an earlier undo or redo beside it.
    historyChange.set(std::nullopt);
    mutateEntries([at](std::vector<BookmarkFixture>& list) { list.erase(list.begin() + at); });
    // Without a living manager no target is made and the removal is final.
    if (undoManager.lock()) {
        auto target = std::make_shared<RemovalUndoTarget>(record, m_self, std::move(undoManager));
        if (m_undoTargets.size() >= maximumUndoTargets) {
            const Target oldest = m_undoTargets.front();
            m_undoTargets.erase(m_undoTargets.begin());
            retire(oldest);
        }
        // Added before registering, because registerUndo counts the removals in this list to
        // decide which covers stay.
        m_undoTargets.push_back(target);
        registerUndo(target);
    }
    return record.bookmark;
}

void BookmarksDockSession::registerUndo(const Target& target)
{
    if (target->isRemoved) {
        // Counts from the newest removal and skips restored ones. With twelve removals
        // outstanding, the two oldest lose their covers but can still be undone.
        std::size_t removed = 0;
        for (auto held = m_undoTargets.rbegin(); held != m_undoTargets.rend(); ++held) {
            if (!(*held)->isRemoved)
                continue;
            if (++removed > removalsKeepingCovers)
                releaseCover((*held)->record);
        }
    }
    const auto manager = target->manager.lock();
    if (!manager)
        return;
    std::weak_ptr<RemovalUndoTarget> weak = target;
    // Called again from reverseRemoval after each flip, which gives the manager the opposite step.
    // The closure holds the target weakly, so the undo stack does not keep a retired one alive.
    manager->registerUndo(target.get(), [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        if (const auto session = self->owner.lock())
            (*session)->reverseRemoval(self);
    });
    manager->setActionName("Remove Bookmark");
}

bool BookmarksDockSession::restorationAvailable(const BookmarkRemovalRecord& record) const
{
    const auto& current = m_entries.peek();
    // A saved list may exceed the limit, so the count before the removal also sets the bound. With
    // a limit of 8 and 10 entries before, 9 remain; 9 is below max(8, 10), and the entry may
    // return. Against the limit alone it would be refused.
    if (static_cast<std::int64_t>(current.size()) >= std::max<std::int64_t>(m_limit, record.priorCount))
        return false;
    return std::ranges::none_of(current, [&](const BookmarkFixture& entry) {
        return entry.id == record.bookmark.id || sameAddress(entry.savedURL, record.bookmark.savedURL);
    });
}

void BookmarksDockSession::reverseRemoval(const Target& target)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Every early return leaves the target unregistered: the manager has no further step for it.
    if (editsSuspended.peek() || std::ranges::find(m_undoTargets, target) == m_undoTargets.end())
        return;
    if (target->isRemoved) {
        if (!restorationAvailable(target->record))
            return;
        const BookmarkFixture bookmark = target->record.bookmark;
        const auto count = static_cast<std::int64_t>(m_entries.peek().size());
        // The list may have shrunk since the removal: a recorded index of 5 in a list of three
        // becomes 3, the end.
        const auto at = static_cast<std::ptrdiff_t>(std::min(count, target->record.index));
        mutateEntries([&](std::vector<BookmarkFixture>& list) { list.insert(list.begin() + at, bookmark); });
        target->isRemoved = false;
        historyChange.set(HistoryChange {HistoryChange::Kind::restored, bookmark, std::nullopt});
        // A restored entry is announced like an added one, after the list and `historyChange`
        // already show it.
        if (didAdmit)
            didAdmit(bookmark);
    } else {
        // The entry may have been moved or given artwork since it was restored, so it is looked up
        // afresh and the record is rewritten before the erase. The next undo then returns it to
        // its latest place.
        const auto& current = m_entries.peek();
        const auto found = std::ranges::find(current, target->record.bookmark.id, &BookmarkFixture::id);
        if (found == current.end())
            return;
        const auto at = static_cast<std::ptrdiff_t>(found - current.begin());
        target->record = {*found, at, static_cast<std::int64_t>(current.size())};
        if (target->record.bookmark.pageArtwork)
            target->record.bookmark.pageArtwork->cancelRead();
        mutateEntries([at](std::vector<BookmarkFixture>& list) { list.erase(list.begin() + at); });
        target->isRemoved = true;
        historyChange.set(HistoryChange {HistoryChange::Kind::removed, target->record.bookmark,
            BookmarkOrdering::neighbourAfterRemoval(m_entries.peek(), static_cast<std::size_t>(at))});
    }
    // Registered before the sweep, so that if the sweep retires this very target, its new action
    // is withdrawn as well. The sweep is needed because a flip changes the room and addresses that
    // other removals depend on.
    registerUndo(target);
    retireUnavailableRestorations();
}

void BookmarksDockSession::retireUndo(const std::function<bool(const RemovalUndoTarget&)>& accepts)
{
    // Collected first, so `accepts` judges all targets before any cover is released, and the
    // copies keep them alive while the lists change.
    std::vector<Target> retiring;
    for (const auto& target : m_undoTargets)
        if (accepts(*target))
            retiring.push_back(target);
    if (retiring.empty())
        return;
    for (const auto& target : retiring)
        retire(target);
    std::erase_if(m_undoTargets,
        [&](const Target& target) { return std::ranges::find(retiring, target) != retiring.end(); });
}

void BookmarksDockSession::retireUnavailableRestorations()
{
    retireUndo([this](const RemovalUndoTarget& target) {
        // A restored target stays while its manager lives, since redoing needs no free room or
        // address.
        return target.manager.expired() || (target.isRemoved && !restorationAvailable(target.record));
    });
}

void BookmarksDockSession::stopUndo()
{
    PLENIX_ASSERT_MAIN_THREAD();
    retireUndo([](const RemovalUndoTarget&) { return true; });
}

void BookmarksDockSession::retire(const Target& target)
{
    // A restored target shares its artwork with the entry in the dock, whose cover must survive.
    if (target->isRemoved)
        releaseCover(target->record);
    // Must precede the call below, which may finish at once and erase the target from this list;
    // added afterwards, it would stay there.
    m_retiredUndoTargets.push_back(target);
    RemovalUndoTarget::retire(target);
}

std::vector<library::Uuid> BookmarksDockSession::undoCoverIDs() const
{
    std::vector<library::Uuid> ids;
    std::size_t removed = 0;
    for (auto held = m_undoTargets.rbegin(); held != m_undoTargets.rend() && removed < removalsKeepingCovers; ++held) {
        if (!(*held)->isRemoved)
            continue;
        // Counted before the id is parsed: a removed sample uses up one of the ten places but adds
        // no id.
        ++removed;
        if (const auto id = library::Uuid::parse((*held)->record.bookmark.id.rawValue))
            ids.push_back(*id);
    }
    return ids;
}

std::vector<std::shared_ptr<SavedFrameArtwork>> BookmarksDockSession::removedUndoArtwork() const
{
    std::vector<std::shared_ptr<SavedFrameArtwork>> artwork;
    for (const auto& target : m_undoTargets)
        if (target->isRemoved && target->record.bookmark.pageArtwork)
            artwork.push_back(target->record.bookmark.pageArtwork);
    return artwork;
}

std::size_t BookmarksDockSession::undoTargetCount() const
{
    return m_undoTargets.size();
}

std::size_t BookmarksDockSession::retiredUndoTargetCount() const
{
    // Targets retired while their manager is idle leave the list within the same call, so what
    // remains is waiting for a group, undo or redo to end.
    return m_retiredUndoTargets.size();
}

} // namespace plenix::bookmarks
