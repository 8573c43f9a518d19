// The window's opening (one plenix in memory for a private window; the shared store, its
// catalogue and bookmarks for a regular one) and the switching between plenixes.

#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RegularWindowLibrary.h"
#include "app/library/session/SaveKey.h"
#include "app/plenixes/themes/ThemePreset.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <utility>

namespace plenix::library {

namespace {

// Opens a window's session and moves it from one plenix to another. A private window is built
// synchronously by open, with one fresh plenix and the carbon preset as its theme, or a Missing
// preference when no such preset exists. A regular window goes through openRegular, which waits
// for the store and then for its records before chooseFirstPlenix selects or creates something to
// show. Selections run through select, which prepares the plenix asynchronously and then hands
// over to activatePreparedPlenix. The flags m_opening, ready and loading keep these steps from
// overlapping, and callbacks hold the session weakly, so one that has gone ends the chain quietly.
themes::StoredThemePreference carbonTheme()
{
    for (const auto& preset : themes::ThemePreset::all()) {
        if (preset.id == "carbon") {
            return themes::StoredThemePreference {themes::StoredThemePreference::Valid {
                themes::ThemePreference(preset.seed, preset.id, themes::ThemeAppearance::dark, preset.background)}};
        }
    }
    return themes::StoredThemePreference {themes::StoredThemePreference::Missing {}};
}

// What the opening needs from the store, fetched in one task so that both lists arrive together or
// the opening fails as a whole.
struct OpeningReads {
    TolerantRecords<PlenixRecord> plenixes;
    TolerantRecords<SavedBookmark> bookmarks;
};

} // namespace

// Drops the frame records of one plenix handle. The clean-up runs inside the predicate because the
// record, and the id that the other tables are cleared by, is still readable there; once the
// predicate returns true the record is given up for erasure.
void PlenixLibrarySession::forgetSceneFrames(std::uint64_t handle)
{
    frames().eraseRecordsIf([&](const auto& pair) {
        if (pair.first.plenix != handle)
            return false;
        const auto& id = pair.second.id;
        m_navigationStates.forget(pair.first);
        frames().eraseTarget(id);
        removeConnectors(id);
        return true;
    });
}

// Stricter than the check in select: it also wants the session ready and no plenix being created.
// It does not look at the catalogue, so callers such as switchTo check that the plenix exists
// themselves.
bool PlenixLibrarySession::canSelectPlenix() const
{
    return ready.get() && !loading.get() && !creating.get() && !temporaryPlenix.get().has_value()
        && !deletingPlenix.get().has_value();
}

// The completion must be callable, since it is invoked without a test; selectPlenix wraps one that
// may be empty. A refusal answers false before this returns, otherwise the answer comes after the
// preparation. If the session is destroyed meanwhile, the completion is not called.
void PlenixLibrarySession::select(const Identity<PlenixTag>& plenix, const std::optional<Identity<FrameTag>>& requiring,
    std::function<void(bool)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // focusOwner stands last, so it is asked only once the other conditions have passed. When it
    // answers true this window keeps its selection and the result is false, whereas switchTo
    // counts the same answer as success.
    if (retired.peek() || loading.peek() || temporaryPlenix.peek() || deletingPlenix.peek() || !catalogIndex(plenix)
        || focusOwner(plenix, requiring)) {
        completion(false);
        return;
    }
    // Acts as the latch of a running selection: a second select is refused until end clears it, so
    // each path out of the callback below has to go through end unless the session is gone.
    loading.set(true);
    collectGeometry();
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    prepareSelection(plenix, [weak, plenix, requiring, completion = std::move(completion)](Prepared prepared) {
        auto self = weak.lock();
        if (!self)
            return;
        // Loading is cleared before the completion runs, so the completion may itself start
        // another selection.
        auto end = [&](bool result) {
            self->loading.set(false);
            completion(result);
        };
        if (!prepared) {
            self->operationError.set(prepared.error().description());
            return end(false);
        }
        // The frame may have closed while the plenix was being prepared, so it is looked up only
        // now. On failure the selection stays where it was and the reason goes to operationError.
        if (requiring && !self->activeTarget(*requiring, plenix)) {
            self->operationError.set(std::string(describe(LibraryRefusal::frameClosed)));
            return end(false);
        }
        // The catalogue may have changed during the preparation, so the index is looked up afresh
        // instead of being carried over from the check at the start.
        const auto index = self->catalogIndex(plenix);
        if (self->retired.peek() || !index)
            return end(false);
        self->activatePreparedPlenix(plenix, *index, prepared.value());
        end(true);
    });
}

void PlenixLibrarySession::selectPlenix(const Identity<PlenixTag>& plenix, std::function<void(bool)> completion)
{
    select(plenix, std::nullopt, [completion = std::move(completion)](bool selectedNow) {
        if (completion)
            completion(selectedNow);
    });
}

// An empty result means the request was accepted, not that the switch has happened. For another
// plenix the work is posted, and later failures show up through operationError or not at all.
std::optional<LibraryFailure> PlenixLibrarySession::switchTo(const Identity<PlenixTag>& plenix,
    const std::optional<Identity<FrameTag>>& frame, const commandbar::CommandBarTarget& from, bool reduced)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // The command must come from the plenix still selected here; one issued before the selection
    // moved is refused as plenixGone.
    if (!canSelectPlenix() || selected.peek() != from.plenix() || !catalogIndex(plenix))
        return LibraryFailure {LibraryRefusal::plenixGone};
    if (focusOwner(plenix, frame))
        return std::nullopt;
    // Within the selected plenix nothing has to be prepared, so the frame is checked and revealed
    // at once and the caller gets a precise refusal.
    if (selected.peek() == plenix) {
        if (!frame)
            return std::nullopt;
        if (!activeTarget(*frame, plenix))
            return LibraryFailure {LibraryRefusal::frameClosed};
        revealTab(*frame, plenix, reduced);
        return std::nullopt;
    }
    // The selection may move before the task runs; it is checked again there.
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    m_main->post([weak, plenix, frame, origin = from.plenix(), reduced] {
        auto self = weak.lock();
        if (!self || self->selected.peek() != origin)
            return;
        // The frame passes through select as a requirement, so a frame that has closed stops the
        // switch itself. It is looked up once more before the reveal because the completion acts
        // on the state after activation.
        self->select(plenix, frame, [weak, plenix, frame, reduced](bool selectedNow) {
            auto self = weak.lock();
            if (!self || !selectedNow || self->selected.peek() != plenix || !frame)
                return;
            if (self->activeTarget(*frame, plenix))
                self->revealTab(*frame, plenix, reduced);
        });
    });
    return std::nullopt;
}

// The last step of a selection, without any way to fail: the caller has already checked the index
// against the current catalogue and holds the handle of a prepared plenix.
void PlenixLibrarySession::activatePreparedPlenix(const Identity<PlenixTag>& plenix, std::size_t index,
    std::uint64_t handle)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Set before selected changes, so that the theme already belongs to the new plenix when the
    // selection moves.
    selectedTheme.set(m_storedThemes.themeOf(plenix));
    // A refused link belongs to the plenix it was opened on.
    if (selected.peek() != plenix)
        failedLink.set(std::nullopt);
    selected.set(plenix);
    // A plenix not yet marked open is marked and queued for saving; one already open queues
    // nothing. The record is copied after markOpen, so the queued change carries the catalogue's
    // state after the marking.
    if (index < plenixes().peek().size() && !plenixes().peek()[index].open) {
        m_catalogue->markOpen(index);
        const auto record = plenixes().peek()[index];
        enqueue(LibraryChange::plenix(record), recordKey(record.id.rawValue));
    }
    // The bridge switches first, so the switched callback runs with the new handle already in
    // place.
    m_bridge->switchPlenix(handle);
    if (m_callbacks.switched)
        m_callbacks.switched(handle);
    const auto count = m_bridge->savedFrameCount(handle);
    if (count != frameCount.peek())
        frameCount.set(count);
    operationError.set(std::nullopt);
    // Read after the enqueue above, so a plenix just marked open can show as saving while its
    // change is pending.
    status.set(std::string(m_saveQueue.pending().empty() ? sessionStatus::saved : sessionStatus::saving));
}

void PlenixLibrarySession::open(platform::TimerService& timers, platform::Executor& main)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // A repeated call does nothing while an opening runs or after one succeeded. After a failure
    // both flags are false again, so open may be tried anew.
    if (retired.peek() || m_opening || ready.peek())
        return;
    m_main = &main;
    if (!isPrivate()) {
        operationError.set(std::nullopt);
        m_opening = true;
        openRegular(timers, main);
        return;
    }
    const auto record = freshPlenix(std::string(privatePlenixName));
    // The handle is taken only after the bridge has accepted it. On refusal the session stays
    // without a catalogue and not ready.
    if (!m_bridge->ensurePlenix(m_handles.next())) {
        operationError.set(std::string(describe(LibraryRefusal::privatePlenixRefused)));
        return;
    }
    const auto handle = m_handles.take();
    // The catalogue, handle and residency are set up before selected names the record, so a lookup
    // by the selected id finds them.
    setCatalog({record});
    m_handles.bind(record.id, handle);
    m_resident.admit(record.id);
    selected.set(record.id);
    const auto theme = carbonTheme();
    selectedTheme.set(theme);
    m_storedThemes.keep(record.id, theme);
    m_commandSearch->update(record);
    ready.set(true);
    m_bridge->switchPlenix(handle);
    if (m_callbacks.switched)
        m_callbacks.switched(handle);
    // Discarded only after the bridge has moved to the new handle; the regular opening does the
    // same in chooseFirstPlenix.
    m_bridge->discardPlenix(1);
    m_bridge->discardPlenix(2);
    startMaintenance(timers, main);
}

// Clearing m_opening is what allows another attempt, since ready was not set yet.
void PlenixLibrarySession::openingFailed(std::string description)
{
    operationError.set(std::move(description));
    status.set(std::string(sessionStatus::unavailable));
    m_opening = false;
}

// The timers and the executor are captured by reference across several asynchronous steps, so both
// must outlive the opening.
void PlenixLibrarySession::openRegular(platform::TimerService& timers, platform::Executor& main)
{
    RegularWindowLibrary* library = m_windows;
    // Without a library shared between windows the session makes its own and keeps it in a member,
    // so a retried opening reuses it.
    if (!library) {
        if (!m_ownWindows)
            m_ownWindows = std::make_unique<RegularWindowLibrary>(main);
        library = m_ownWindows.get();
    }
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    library->open(*m_root, [weak, &timers, &main](RegularWindowLibrary::OpenResult opened) {
        auto self = weak.lock();
        if (!self)
            return;
        // The window may have retired while the store opened; m_opening is still released, and
        // nothing is attached to the session.
        if (self->retired.peek()) {
            self->m_opening = false;
            return;
        }
        if (!opened) {
            self->openingFailed(opened.error().description());
            return;
        }
        self->setStore(opened.value());
        self->m_saveQueue.setStore(actorSaveStore(self->store(), main));
        self->m_bridge->setMediaNavigationEnabled(true);
        self->store()->async(
            [](LibraryStore& store) -> Expected<OpeningReads, StoreFailure> {
                auto plenixes = store.plenixesForOpening();
                if (!plenixes)
                    return failure(plenixes.error());
                auto bookmarks = store.bookmarksForOpening();
                if (!bookmarks)
                    return failure(bookmarks.error());
                return OpeningReads {std::move(plenixes.value()), std::move(bookmarks.value())};
            },
            main,
            [weak, &timers, &main](Expected<OpeningReads, StoreFailure> read) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!read) {
                self->openingFailed(read.error().description());
                return;
            }
            if (self->retired.peek()) {
                self->m_opening = false;
                return;
            }
            auto& reads = read.value();
            auto catalogue = std::move(reads.plenixes.records);
            // With shared windows, attach decides which catalogue this session works with, so the
            // records just read are handed over and replaced by its answer.
            if (self->m_windows)
                catalogue = self->m_windows->attach(self, std::move(catalogue));
            self->setCatalog(std::move(catalogue));
            auto skipped = reads.plenixes.skipped;
            // Counted before the skipped bookmarks are appended, because chooseFirstPlenix needs
            // the plenix rows alone. With 2 skipped plenixes and 3 skipped bookmarks this holds 2,
            // while 5 are reported.
            self->m_keptPlenixRows = skipped.size();
            skipped.insert(skipped.end(), reads.bookmarks.skipped.begin(), reads.bookmarks.skipped.end());
            self->reportSkippedRecords(skipped);
            self->startCommandSearch(main);
            if (self->m_bookmarksDock) {
                // A list already shared between windows wins over the one just read from the
                // store. It is applied before connectBookmarks installs the save hook, so on a
                // first opening loading is not taken for an edit.
                const auto& shared = self->m_windows ? self->m_windows->bookmarks() : std::nullopt;
                self->m_bookmarksDock->applyMembership(shared ? *shared : reads.bookmarks.records);
                self->connectBookmarks();
            }
            std::vector<std::string> addresses;
            for (const auto& bookmark : reads.bookmarks.records)
                addresses.push_back(bookmark.address);
            self->favicons()->prepare(addresses);
            // Ready comes before the first selection, but m_opening stays true until
            // chooseFirstPlenix finishes.
            self->ready.set(true);
            self->chooseFirstPlenix(timers, main);
            });
    });
}

void PlenixLibrarySession::connectBookmarks()
{
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    // A private window's dock is neither saved nor shared.
    if (!isPrivate()) {
        m_bookmarksDock->setSaveMembership([weak](const std::vector<SavedBookmark>& list) {
            const auto self = weak.lock();
            if (!self)
                return;
            // The shared library is told of the edit, with this session as its source, before the
            // whole list is queued under one fixed key.
            if (self->m_windows)
                self->m_windows->editedBookmarks(list, *self);
            self->enqueue(LibraryChange::bookmarks(list), SaveKey::bookmarks());
        });
    }
    const auto changed = [weak](const std::vector<BookmarkFixture>& entries) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->m_commandSearch->updateBookmarks(entries);
        // An open waiting for a bookmark that has left the dock is abandoned.
        if (const auto& pending = self->pendingBookmark()) {
            // Both the id and the address must match, so a bookmark whose address was edited
            // counts as gone and its pending open is cancelled.
            const bool held = std::ranges::any_of(entries, [&](const BookmarkFixture& entry) {
                return entry.id == pending->id && entry.savedURL == pending->address;
            });
            if (!held)
                self->cancelPendingBookmark();
        }
    };
    m_bookmarksDock->setEntriesChanged(changed);
    // Run once by hand, because the hook just installed has not seen the entries already in the
    // dock.
    changed(m_bookmarksDock->entries());
    // The stored covers of removals that can still be undone are kept.
    m_callbacks.undoCoverLeases = [weak](bool includeOwn) -> std::vector<Uuid> {
        const auto self = weak.lock();
        std::vector<Uuid> leases;
        if (!self)
            return leases;
        // A removal undoable in another window may bring its bookmark back there.
        if (self->m_windows) {
            const auto live = self->m_windows->liveSessions();
            // With a single live session there is no other dock to ask. Other windows' covers are
            // included whatever includeOwn says: with 2 covers here and 3 elsewhere the result has
            // 5 entries, or 3 without our own.
            if (live.size() > 1) {
                for (const auto& other : live) {
                    if (other.get() == self.get() || !other->m_bookmarksDock)
                        continue;
                    const auto ids = other->m_bookmarksDock->undoCoverIDs();
                    leases.insert(leases.end(), ids.begin(), ids.end());
                }
            }
        }
        if (includeOwn && self->m_bookmarksDock) {
            const auto ids = self->m_bookmarksDock->undoCoverIDs();
            leases.insert(leases.end(), ids.begin(), ids.end());
        }
        return leases;
    };
}

void PlenixLibrarySession::startCommandSearch(platform::Executor& main)
{
    using FramesRead = commandbar::CommandBarLiveSource::FramesRead;
    // The reader holds only the store: the index may still be reading when the window goes.
    CommandBarFeed::FrameReader read = [store = m_store, &main](std::function<void(FramesRead)> answer) {
        // Without a store the index gets an empty result, not a failure.
        if (!store) {
            answer(FramesRead {});
            return;
        }
        store->async([](LibraryStore& opened) { return opened.records<SavedFrameMetadata>(LibraryStore::framesQuery); },
            main,
            [answer = std::move(answer)](Expected<std::vector<SavedFrameMetadata>, StoreFailure> frames) {
            if (!frames)
                answer(failure(LibraryFailure {frames.error().description()}));
            else
                answer(std::move(*frames));
        });
    };
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    m_commandSearch->start(plenixes().peek(), std::move(read), [weak](const LibraryFailure& failed) {
        auto self = weak.lock();
        if (!self)
            return;
        // Showing the first plenix clears the operation error, which would hide this one unseen.
        if (self->m_opening)
            self->m_searchIndexFailure = failed;
        else
            self->operationError.set(std::string(searchIndexFailurePrefix) + failed.message);
    });
}

void PlenixLibrarySession::chooseFirstPlenix(platform::TimerService& timers, platform::Executor& main)
{
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    // Ends the opening however the first plenix turned out: the result is ignored, so a failed
    // selection still releases m_opening and starts maintenance unless the window has retired.
    auto finish = [weak, &timers, &main](bool) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_bridge->discardPlenix(1);
        self->m_bridge->discardPlenix(2);
        if (!self->retired.peek())
            self->startMaintenance(timers, main);
        self->m_opening = false;
        // The parked failure is taken out either way, but shown only if no other error stands, so
        // it does not cover the reason a selection failed.
        if (auto failed = std::exchange(self->m_searchIndexFailure, std::nullopt);
            failed && !self->operationError.peek())
            self->operationError.set(std::string(searchIndexFailurePrefix) + failed->message);
    };
    const auto& catalogue = plenixes().peek();
    // Plenixes that did not decode still exist: a new empty one would hide them behind it.
    if (!m_startsNewPlenix && catalogue.empty() && m_keptPlenixRows != 0) {
        finish(false);
        return;
    }
    if (m_startsNewPlenix || catalogue.empty()) {
        // The number follows the catalogue's size: with 3 plenixes the new one is "Plenix 4". An
        // empty catalogue without a request for a new plenix gives the untitled name.
        auto name = m_startsNewPlenix ? "Plenix " + std::to_string(catalogue.size() + 1) : std::string(untitledName);
        createPlenix(false, std::move(name), [finish] { finish(true); });
        return;
    }
    // Takes the first plenix marked open in catalogue order, or the very first when none is. The
    // catalogue cannot be empty here, as both branches above have returned for that case.
    const auto first =
        std::find_if(catalogue.begin(), catalogue.end(), [](const PlenixRecord& record) { return record.open; });
    const auto chosen = first != catalogue.end() ? first->id : catalogue.front().id;
    select(chosen, std::nullopt, std::move(finish));
}

} // namespace plenix::library
