#pragma once

// The state every regular window shares: the one library store, the live sessions and which
// of them owns which plenix, the last edited bookmark list and the unread marks of tabs.

#include "app/library/records/Expected.h"
#include "app/library/records/Identity.h"
#include "app/library/records/LibraryFailure.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/records/SavedBookmark.h"
#include "app/library/session/LibraryStoreActor.h"
#include "app/library/session/SessionCollaborators.h"
#include "app/library/store/LibraryStore.h"
#include "app/library/store/StoreFailure.h"
#include "platform/Actor.h"
#include "platform/Executor.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace plenix::library {

class RegularWindowLibrary {
public:
    using OpenResult = Expected<std::shared_ptr<LibraryStoreActor>, LibraryFailure>;
    // Creates the store for a library root and runs its recovery; called off the main thread.
    using StoreOpener =
        std::function<Expected<std::unique_ptr<LibraryStore>, StoreFailure>(const std::filesystem::path&)>;

    static constexpr const char* storeQueueLabel = "local.plenix.library";
    static constexpr const char* openingQueueLabel = "local.plenix.library-opening";

    // Replies reach the caller on `mainQueue`, which must outlive this object.
    explicit RegularWindowLibrary(platform::Executor& mainQueue, StoreOpener opener = openAndRecover);
    ~RegularWindowLibrary();
    RegularWindowLibrary(const RegularWindowLibrary&) = delete;
    RegularWindowLibrary& operator=(const RegularWindowLibrary&) = delete;

    // Opens the store at `root`, migrated, then cancels unfinished imports, then unfinished
    // remote acquisitions, then prunes covers of bookmarks that are gone; stops at the first
    // failure.
    static Expected<std::unique_ptr<LibraryStore>, StoreFailure> openAndRecover(const std::filesystem::path& root);

    // The shared store. Once opened, every later call answers it at once, whatever folder it
    // names; callers during the first attempt all wait for it; after a failure the next call
    // starts over.
    void open(const std::filesystem::path& root, std::function<void(OpenResult)> completion);
    std::shared_ptr<LibraryStoreActor> openedStore() const { return m_store; }

    // Joins a session; answers the records it is to show: another live window's current
    // catalogue without the plenix that window drafts, or else what the session read.
    std::vector<PlenixRecord> attach(const std::shared_ptr<PlenixLibrarySession>& session,
        std::vector<PlenixRecord> saved);
    // Calls `visit` for every live session other than `of`, which may have left already.
    void peers(const PlenixLibrarySession& of, const std::function<void(PlenixLibrarySession&)>& visit);
    // The live sessions, in joining order.
    std::vector<std::shared_ptr<PlenixLibrarySession>> liveSessions();

    // The owning session when it is another one.
    std::shared_ptr<PlenixLibrarySession> otherOwner(const Identity<PlenixTag>& plenix,
        const PlenixLibrarySession& than) const;
    std::shared_ptr<PlenixLibrarySession> owner(const Identity<PlenixTag>& plenix) const;
    // Enters the session as the plenix's owner, replacing any earlier one.
    void claim(const Identity<PlenixTag>& plenix, std::shared_ptr<PlenixLibrarySession> session);
    // Removes the entry only when `from` is the owner.
    void release(const Identity<PlenixTag>& plenix, const PlenixLibrarySession& from);
    // Leaves the shared library: the session and every plenix it owned.
    void detach(const PlenixLibrarySession& session);

    // A bookmark list edited in `from`: kept, and handed to every other window's dock;
    // a window that still has an unsaved list queues the new one in its place.
    void editedBookmarks(const std::vector<SavedBookmark>& bookmarks, const PlenixLibrarySession& from);
    const std::optional<std::vector<SavedBookmark>>& bookmarks() const { return m_bookmarks; }
    std::uint64_t bookmarkRevision() const { return m_bookmarkRevision; }

    UnreadTabs& unread() { return m_unread; }

private:
    struct Opening;

    platform::Executor& m_mainQueue;
    StoreOpener m_opener;
    UnreadTabs m_unread;
    std::shared_ptr<Opening> m_opening;
    std::shared_ptr<LibraryStoreActor> m_store;
    std::vector<std::weak_ptr<PlenixLibrarySession>> m_sessions;
    // Strong: a session that owns a plenix stays alive until it detaches.
    std::unordered_map<Identity<PlenixTag>, std::shared_ptr<PlenixLibrarySession>> m_owners;
    std::optional<std::vector<SavedBookmark>> m_bookmarks;
    std::uint64_t m_bookmarkRevision = 0;
    // Declared last, so its thread is joined before the rest goes.
    std::unique_ptr<platform::SerialQueue> m_openingQueue;
};

} // namespace plenix::library
