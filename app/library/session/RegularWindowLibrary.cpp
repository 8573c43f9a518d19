#include "app/library/session/RegularWindowLibrary.h"

#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/store/OpeningDiagnosis.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <algorithm>

namespace plenix::library {

namespace {

// A library that does not open is also told on the standard error, for whoever started
// the process without looking at its window.
const platform::Log& openingLog()
{
    static const platform::Log log("local.plenix.browser", "Library");
    return log;
}

} // namespace

// The attempt in flight and everyone waiting for it. Replies hold it weakly, so an attempt
// that finishes after the library is gone reaches nobody.
struct RegularWindowLibrary::Opening {
    RegularWindowLibrary* library;
    std::vector<std::function<void(OpenResult)>> waiting;
};

RegularWindowLibrary::RegularWindowLibrary(platform::Executor& mainQueue, StoreOpener opener)
    : m_mainQueue(mainQueue)
    , m_opener(std::move(opener))
    , m_openingQueue(std::make_unique<platform::SerialQueue>(openingQueueLabel))
{
}

RegularWindowLibrary::~RegularWindowLibrary()
{
    m_openingQueue.reset();
}

Expected<std::unique_ptr<LibraryStore>, StoreFailure> RegularWindowLibrary::openAndRecover(
    const std::filesystem::path& root)
{
    auto store = LibraryStore::open(root);
    // The user is told what is wrong and where, so the reason is sorted out here, off the
    // main thread, while nothing else holds the file.
    if (!store)
        return failure(StoreFailure(diagnoseOpening(root, store.error())));
    for (const auto& step : {&LibraryStore::recoverImports, &LibraryStore::recoverRemoteAcquisitions}) {
        auto recovered = ((**store).*step)();
        if (!recovered)
            return failure(std::move(recovered).error());
    }
    auto pruned = (*store)->pruneBookmarkCovers({});
    if (!pruned)
        return failure(std::move(pruned).error());
    return std::move(*store);
}

void RegularWindowLibrary::open(const std::filesystem::path& root, std::function<void(OpenResult)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_store) {
        completion(m_store);
        return;
    }
    if (m_opening) {
        m_opening->waiting.push_back(std::move(completion));
        return;
    }
    m_opening = std::make_shared<Opening>(Opening {this, {}});
    m_opening->waiting.push_back(std::move(completion));
    std::weak_ptr<Opening> attempt = m_opening;
    platform::submit(
        *m_openingQueue, [opener = m_opener, root] { return opener(root); }, m_mainQueue,
        [attempt](Expected<std::unique_ptr<LibraryStore>, StoreFailure> opened) {
        auto held = attempt.lock();
        if (!held)
            return;
        auto& library = *held->library;
        library.m_opening.reset();
        auto waiting = std::move(held->waiting);
        if (!opened) {
            // The next call starts a new attempt.
            const LibraryFailure reason {opened.error().description()};
            openingLog().error(reason.message);
            for (auto& waiter : waiting)
                waiter(failure(reason));
            return;
        }
        library.m_store = std::make_shared<LibraryStoreActor>(storeQueueLabel, std::move(*opened));
        for (auto& waiter : waiting)
            waiter(library.m_store);
        });
}

std::vector<std::shared_ptr<PlenixLibrarySession>> RegularWindowLibrary::liveSessions()
{
    std::erase_if(m_sessions, [](const auto& session) { return session.expired(); });
    std::vector<std::shared_ptr<PlenixLibrarySession>> live;
    for (const auto& session : m_sessions)
        if (auto held = session.lock())
            live.push_back(std::move(held));
    return live;
}

std::vector<PlenixRecord> RegularWindowLibrary::attach(const std::shared_ptr<PlenixLibrarySession>& session,
    std::vector<PlenixRecord> saved)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto result = std::move(saved);
    const auto live = liveSessions();
    // A session that joined before (an opening tried again) takes its catalogue from
    // another window, never from itself.
    const auto other =
        std::find_if(live.begin(), live.end(), [&](const auto& member) { return member.get() != session.get(); });
    if (other != live.end()) {
        result = (*other)->plenixes().peek();
        if (const auto& drafting = (*other)->temporaryPlenix.peek())
            std::erase_if(result, [&](const PlenixRecord& record) { return record.id == drafting->draft.id; });
    }
    const bool joined =
        std::any_of(live.begin(), live.end(), [&](const auto& member) { return member.get() == session.get(); });
    if (!joined)
        m_sessions.push_back(session);
    return result;
}

void RegularWindowLibrary::peers(const PlenixLibrarySession& of,
    const std::function<void(PlenixLibrarySession&)>& visit)
{
    // `of` may have left already (a window retiring while its deletion was written): the
    // others still hear of it.
    for (const auto& session : liveSessions())
        if (session.get() != &of)
            visit(*session);
}

std::shared_ptr<PlenixLibrarySession> RegularWindowLibrary::owner(const Identity<PlenixTag>& plenix) const
{
    const auto entry = m_owners.find(plenix);
    return entry == m_owners.end() ? nullptr : entry->second;
}

std::shared_ptr<PlenixLibrarySession> RegularWindowLibrary::otherOwner(const Identity<PlenixTag>& plenix,
    const PlenixLibrarySession& than) const
{
    auto held = owner(plenix);
    return held.get() == &than ? nullptr : held;
}

void RegularWindowLibrary::claim(const Identity<PlenixTag>& plenix, std::shared_ptr<PlenixLibrarySession> session)
{
    m_owners.insert_or_assign(plenix, std::move(session));
}

void RegularWindowLibrary::release(const Identity<PlenixTag>& plenix, const PlenixLibrarySession& from)
{
    const auto entry = m_owners.find(plenix);
    if (entry != m_owners.end() && entry->second.get() == &from)
        m_owners.erase(entry);
}

void RegularWindowLibrary::detach(const PlenixLibrarySession& session)
{
    PLENIX_ASSERT_MAIN_THREAD();
    std::erase_if(m_sessions, [&](const auto& member) {
        auto held = member.lock();
        return !held || held.get() == &session;
    });
    // Erased after the loop: the last entry may hold the session itself.
    std::vector<std::shared_ptr<PlenixLibrarySession>> released;
    std::erase_if(m_owners, [&](auto& entry) {
        if (entry.second.get() != &session)
            return false;
        released.push_back(std::move(entry.second));
        return true;
    });
}

void RegularWindowLibrary::editedBookmarks(const std::vector<SavedBookmark>& bookmarks,
    const PlenixLibrarySession& from)
{
    PLENIX_ASSERT_MAIN_THREAD();
    m_bookmarks = bookmarks;
    ++m_bookmarkRevision;
    peers(from, [&](PlenixLibrarySession& session) {
        if (auto* dock = session.bookmarksDock())
            dock->applyMembership(bookmarks);
        // Only a list still waiting to be saved is replaced, so the older one is never written.
        if (session.hasPending(SaveKey::bookmarks()))
            session.enqueue(LibraryChange::bookmarks(bookmarks), SaveKey::bookmarks());
    });
}

} // namespace plenix::library
