/*
 * Ties one window's library session to its components and to the other regular windows. The
 * constructor builds the components, which reach back through ComponentLink or SceneLink;
 * ComponentLink forwards their questions to the session's state and their results to its
 * observables, the tabs and the command bar. Queued plenix records are also pushed into the peers'
 * catalogues through m_windows, which a session without a root does not have. Sessions come from
 * create, because the components' lifetime check needs a shared_ptr to own the session.
 */
#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/SceneLink.h"
#include "app/library/session/SessionThumbnailHost.h"

#include "app/library/navigation/FrameHistory.h"
#include "app/library/navigation/GraphemeClusters.h"
#include "app/library/records/RecordCoding.h"
#include "app/library/session/RegularWindowLibrary.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <type_traits>

namespace plenix::library {

namespace {

// Feeds nobody; stands in until the window hands in its command bar.
class InertCommandBarFeed final : public CommandBarFeed {
public:
    void update(const FrameRecord&) override { }
    void update(const PlenixRecord&) override { }
    void remove(const Identity<PlenixTag>&) override { }
    void focused(const FrameRecord&, const std::optional<std::string>&) override { }
};

} // namespace

// The save queue's, the storage clean-up's, the maintenance's and the frame publication's view of
// their session.
class PlenixLibrarySession::ComponentLink final : public SaveQueueHost,
                                                  public StorageCleanupHost,
                                                  public MaintenanceHost,
                                                  public FramePublicationHost {
public:
    explicit ComponentLink(PlenixLibrarySession& session)
        : m_session(session)
    {
    }

    // Empty until create's shared_ptr owns the session and expired once the session goes, so a
    // callback that locks it first does not touch a destroyed session.
    std::weak_ptr<void> lifetime() override { return m_session.weak_from_this(); }
    std::chrono::steady_clock::time_point now() const override { return m_session.now(); }
    double uptime() const override { return m_session.uptimeNow(); }
    bool measuresBranchSaves() const override { return m_session.m_measureBranchSaves; }
    LibraryChange changeForSave(const LibraryChange& change) const override { return m_session.changeForSave(change); }

    std::vector<Uuid> coverLeases() override
    {
        return m_session.m_callbacks.undoCoverLeases ? m_session.m_callbacks.undoCoverLeases(true)
                                                     : std::vector<Uuid> {};
    }

    std::optional<std::uint64_t> bookmarkRevision() override
    {
        if (!m_session.m_windows)
            return std::nullopt;
        return m_session.m_windows->bookmarkRevision();
    }

    void framesWritten(const std::vector<const FrameRecord*>& records) override
    {
        if (!m_session.m_windows)
            return;
        m_session.m_windows->peers(m_session, [&](PlenixLibrarySession& peer) {
            for (const auto* record : records)
                peer.commandSearch().update(*record);
        });
    }

    bool collectGeometry() override { return m_session.collectGeometry(); }

    void saveEnded() override
    {
        // Covers wait for their bookmarks to be written.
        if (m_session.m_bookmarkCovers)
            m_session.m_bookmarkCovers->startWriter();
    }

    void showStatus(std::string_view status) override { m_session.status.set(std::string(status)); }
    const std::optional<std::string>& persistenceError() const override { return m_session.persistenceError.peek(); }
    void failPersistence(std::string message) override { m_session.persistenceError.set(std::move(message)); }
    void showSaveDelayed(bool delayed) override { m_session.saveDelayed.set(delayed); }
    bool saveDelayed() const override { return m_session.saveDelayed.peek(); }

    void showSetAsideNotice(std::optional<std::string> message) override
    {
        // Works on a copy and sets it once, so observers do not see a list that lacks the old
        // notice before the new one is added. Clearing a notice that is not held leaves the
        // observable alone.
        auto updated = m_session.notices.peek();
        const auto erased = std::erase_if(updated, [](const LibraryNotice& held) { return held.id == setAsideNotice; });
        if (!message && erased == 0)
            return;
        if (message)
            updated.push_back({std::string(setAsideNotice), std::move(*message)});
        m_session.notices.set(std::move(updated));
    }

    SaveQueueStore* cleanupStore() override { return m_session.m_saveQueue.store().get(); }
    void showCleanupError(std::optional<std::string> error) override { m_session.cleanupError.set(std::move(error)); }

    bool after(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        return m_session.m_maintenance.after(delay, std::move(work));
    }

    void tick() override { m_session.tick(); }

    void saveForFlush() override
    {
        if (!m_session.ready.peek())
            return;
        // Clears the errors of earlier attempts, so that persistenceFailed afterwards does not
        // answer for an old failure.
        m_session.persistenceError.set(std::nullopt);
        m_session.operationError.set(std::nullopt);
        m_session.save();
    }

    bool busy() const override
    {
        return m_session.m_saveQueue.saving() || m_session.creating.peek() || m_session.deletingPlenix.peek();
    }
    bool persistenceFailed() const override { return m_session.persistenceError.peek().has_value(); }
    bool ready() const override { return m_session.ready.peek(); }
    std::size_t pendingChanges() const override { return m_session.m_saveQueue.pending().size(); }
    platform::Executor* main() const override { return m_session.m_main; }

    std::optional<Identity<PlenixTag>> plenixOf(std::uint64_t handle) const override
    {
        return m_session.m_handles.plenix(handle);
    }
    bool drafting(const Identity<PlenixTag>& plenix) const override
    {
        const auto& temporary = m_session.temporaryPlenix.peek();
        return temporary && temporary->draft.id == plenix;
    }
    native::BrowserSavedFrame savedFrame(std::uint64_t frame, std::uint64_t plenix) const override
    {
        return m_session.m_bridge->savedFrame(frame, plenix);
    }
    Observable<std::set<Identity<FrameTag>>>& tidyRoots() override { return m_session.tidyRoots; }

    void announce(const FrameRecord& record, bool selectTab) override
    {
        m_session.m_commandSearch->update(record);
        if (m_session.m_tabs)
            m_session.m_tabs->append(record, selectTab, m_session.m_tabFixtures);
        // The tab is appended whichever plenix the frame belongs to, but focus and the count
        // follow the selected plenix: a frame added to another one leaves frameCount as it was,
        // and selectTab then does not move the command bar's focus.
        const bool onSelected = m_session.selected.peek() == record.plenix;
        if (selectTab && onSelected)
            m_session.m_commandSearch->focused(record, std::nullopt);
        if (onSelected)
            m_session.frameCount.set(m_session.frameCount.peek() + 1);
    }

    std::optional<Uuid> bookmarkOwner(const std::string& address) const override
    {
        if (!m_session.m_bookmarksDock)
            return std::nullopt;
        // The comparison is exact, so an address that differs by a trailing slash finds no owner;
        // of several entries with the same savedURL, the first decides.
        for (const auto& entry : m_session.m_bookmarksDock->entries())
            if (entry.savedURL == address)
                return Uuid::parse(entry.id);
        return std::nullopt;
    }

private:
    PlenixLibrarySession& m_session;
};

std::shared_ptr<PlenixLibrarySession> PlenixLibrarySession::create(PlenixLibrarySessionParameters parameters)
{
    auto* tabs = parameters.tabs;
    std::shared_ptr<PlenixLibrarySession> session(new PlenixLibrarySession(std::move(parameters)));
    // The tabs are given the session only now, because the constructor cannot hand out shared
    // ownership of an object no shared_ptr owns yet.
    if (tabs)
        tabs->setLibrary(session);
    return session;
}

namespace {

const platform::Clock& steadyClock()
{
    // Never deleted, so a session that still reads the time while static objects are being
    // destroyed finds a live clock.
    static const platform::SteadyClock* clock = new platform::SteadyClock;
    return *clock;
}

} // namespace

// Members are initialised in the order the class declares them, not the order listed here. m_root
// must therefore be declared before m_windows and m_commandSearchMode, which test it, and
// m_componentLink before the four components that are handed a reference through it. Without a
// root there are no windows, whatever the parameters hold, and the command bar runs as
// switcherOnly.
PlenixLibrarySession::PlenixLibrarySession(PlenixLibrarySessionParameters parameters)
    : m_bridge(parameters.bridge)
    , m_root(std::move(parameters.root))
    , m_mediaPresentationAvailable(parameters.mediaPresentationAvailable)
    , m_tabs(parameters.tabs)
    , m_bookmarksDock(parameters.bookmarks)
    , m_tabFixtures(parameters.fixtures)
    , m_windows(m_root ? parameters.windows : nullptr)
    , m_startsNewPlenix(parameters.startsNewPlenix)
    , m_clock(parameters.clock ? parameters.clock : &steadyClock())
    , m_emojiCatalogue(std::move(parameters.emojiCatalogue))
    , m_commandSearchMode(m_root ? CommandBarFeedMode::full : CommandBarFeedMode::switcherOnly)
    , m_makeSubmission(std::move(parameters.makeSubmission))
    , m_normalizeAddress(std::move(parameters.normalizeAddress))
    , m_searchEndpoint(std::move(parameters.searchEndpoint))
    , m_componentLink(std::make_unique<ComponentLink>(*this))
    , m_saveQueue(*m_componentLink)
    , m_storageCleanup(*m_componentLink)
    , m_publication(m_frames, *m_componentLink)
    , m_maintenance(*m_componentLink)
{
    m_switches = std::move(parameters.switches);
    m_measureBranchSaves = m_switches.measureBranchSaves;
    m_diagnostics =
        std::make_unique<SessionDiagnostics>(m_measureBranchSaves && !isPrivate(), [this] { return uptimeNow(); });

    // Sessions with windows share one set of unread tabs, others own theirs, and m_unread points
    // at the one in use. This must be settled before the command search is made, which is given a
    // reference to it.
    if (m_windows) {
        m_unread = &m_windows->unread();
    } else {
        m_ownUnread = std::make_unique<UnreadTabs>();
        m_unread = m_ownUnread.get();
    }
    if (parameters.makeCommandSearch)
        m_commandSearch = parameters.makeCommandSearch(m_commandSearchMode, *m_unread);
    // Covers both a missing factory and one that returns nothing, so later code such as announce
    // can use m_commandSearch without a test.
    if (!m_commandSearch)
        m_commandSearch = std::make_unique<InertCommandBarFeed>();
    m_catalogue = std::make_unique<SessionCatalogue>(m_emojiCatalogue, *m_commandSearch);
    // The link comes before the deletion, the opening and the creation, which are each given a
    // reference to it.
    m_sceneLink = std::make_unique<SceneLink>(*this);
    m_deletion = std::make_unique<PlenixDeletion>(*m_sceneLink);
    m_sceneOpening = std::make_unique<SceneOpening>(*m_sceneLink);
    m_creation = std::make_unique<PlenixCreationSession>(*m_sceneLink, m_emojiCatalogue);
}

PlenixLibrarySession::~PlenixLibrarySession() = default;

void PlenixLibrarySession::enqueue(LibraryChange change, const SaveKey& key)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (isPrivate())
        return;
    // The record must be read before change is moved into the queue. Peers learn of it as it is
    // queued, without waiting for the save.
    if (const auto* plenix = std::get_if<LibraryChange::Plenix>(&change.value))
        publishPlenix(plenix->record);
    m_saveQueue.enqueue(std::move(change), key);
}

// The two limits differ at the edge: a frame count equal to maximumFrameRecords refuses edits,
// while a queue of exactly maximumPendingKeys still permits them.
bool PlenixLibrarySession::canEdit() const
{
    // In this order, stopping at the first that fails, so only what was read is observed.
    return ready.get() && !loading.get() && !creating.get() && !temporaryPlenix.get() && !saveDelayed.get()
        && frames().records().size() < maximumFrameRecords && m_saveQueue.pending().size() <= maximumPendingKeys
        && !deletingPlenix.get();
}

void PlenixLibrarySession::refuseImageDrop(std::string message)
{
    operationError.set(std::move(message));
}

std::string PlenixLibrarySession::skippedRecordSentence(std::string_view table, std::size_t count)
{
    // A table other than bookmarks or frames is worded as a plenix. For "frames" and 3 the text
    // begins "3 saved frames could not be read and are not shown."
    const std::string_view noun = table == "bookmarks" ? "bookmark" : table == "frames" ? "frame" : "plenix";
    const std::string_view plural = table == "bookmarks" ? "bookmarks" : table == "frames" ? "frames" : "plenixes";
    if (count == 1)
        return "A saved " + std::string(noun)
            + " could not be read and is not shown. Its original data has been preserved.";
    return std::to_string(count) + " saved " + std::string(plural)
        + " could not be read and are not shown. Their original data has been preserved.";
}

namespace {

// The rows a notice names: by the name their payload still holds, else by their id;
// bookmarks are told by count only, as their position means nothing to the user.
std::string skippedNames(const std::vector<std::string>& names)
{
    std::string text;
    // The lead-in goes before the first name only: A and B give " Not shown: “A”, “B”." An empty
    // list gives no text at all, which leaves the bookmarks notice with its count alone.
    for (const auto& name : names)
        text += (text.empty() ? " Not shown: \u201C" : ", \u201C") + name + "\u201D";
    return text.empty() ? text : text + ".";
}

LibraryNotice skippedNotice(std::string_view table, const std::vector<std::string>& names, std::size_t count)
{
    return LibraryNotice {"skipped." + std::string(table),
        PlenixLibrarySession::skippedRecordSentence(table, count) + skippedNames(names)};
}

void replaceNotice(std::vector<LibraryNotice>& notices, LibraryNotice notice)
{
    // A later report of the same kind replaces the earlier notice.
    std::erase_if(notices, [&](const LibraryNotice& held) { return held.id == notice.id; });
    notices.push_back(std::move(notice));
}

} // namespace

void PlenixLibrarySession::reportSkippedRecords(const std::vector<SkippedRecord>& skipped)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // An empty report leaves earlier notices standing, whereas in reportSkippedFrames it withdraws
    // the rows held for that plenix.
    if (skipped.empty())
        return;
    auto updated = notices.peek();
    for (const std::string_view table : {"plenixes", "bookmarks"}) {
        std::vector<std::string> names;
        std::size_t count = 0;
        for (const auto& row : skipped) {
            if (row.table != table)
                continue;
            ++count;
            if (table == "plenixes")
                names.push_back(row.name.empty() ? row.key : row.name);
        }
        if (count != 0)
            replaceNotice(updated, skippedNotice(table, names, count));
    }
    notices.set(std::move(updated));
}

void PlenixLibrarySession::reportSkippedFrames(const Identity<PlenixTag>& plenix, std::vector<SkippedRecord> skipped)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (skipped.empty()) {
        // Nothing was held for this plenix, so the notice has nothing to lose and is left alone.
        if (m_skippedFrames.erase(plenix) == 0)
            return;
    } else {
        m_skippedFrames.insert_or_assign(plenix, std::move(skipped));
    }
    std::vector<std::string> names;
    // One notice covers the skipped frames of all plenixes, so it is rebuilt from every held
    // report; when one plenix recovers, the rows of the others must stay.
    for (const auto& [holder, rows] : m_skippedFrames) {
        const auto index = catalogIndex(holder);
        const auto where = index ? plenixes().peek()[*index].name : holder.text();
        // The inner quotes belong here because skippedNames adds only the outer pair: a frame
        // Notes in the plenix Home is stored as Notes” in “Home and shows as “Notes” in “Home”.
        for (const auto& row : rows)
            names.push_back((row.name.empty() ? row.key : row.name) + "\u201D in \u201C" + where);
    }
    auto updated = notices.peek();
    if (names.empty())
        std::erase_if(updated, [](const LibraryNotice& held) { return held.id == "skipped.frames"; });
    else
        replaceNotice(updated, skippedNotice("frames", names, names.size()));
    notices.set(std::move(updated));
}

void PlenixLibrarySession::retire()
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Set before detach, so that claimIfUnowned already refuses while the window leaves the
    // library. With ready false, canEdit and saveForFlush refuse as well.
    retired.set(true);
    ready.set(false);
    if (m_thumbnails)
        m_thumbnails->cancel();
    if (m_windows)
        m_windows->detach(*this);
}

// Walks up the connectors from the frame, origin by origin, and answers the nearest ancestor held
// in tidyRoots. If C comes from B, B from A, and only A is a root, C answers A. The frame itself
// does not count, even when it is a root, and a chain that ends without meeting a root answers
// none.
std::optional<Identity<FrameTag>> PlenixLibrarySession::ownerOfOpen(const Identity<FrameTag>& frame,
    const Identity<PlenixTag>& plenix) const
{
    const auto& roots = tidyRoots.get();
    if (roots.empty())
        return std::nullopt;
    const auto originOf = [this](const Identity<FrameTag>& child) -> std::optional<Identity<FrameTag>> {
        const auto connector = frames().connectors().find(child);
        if (connector == frames().connectors().end())
            return std::nullopt;
        return connector->second.origin;
    };
    // Holds the starting frame too, so a loop that leads back to it is caught like one further up;
    // without this set the walk would not end.
    std::set<Identity<FrameTag>> visited {frame};
    auto current = originOf(frame);
    while (current) {
        if (!visited.insert(*current).second)
            return std::nullopt; // the connectors form a cycle
        // Tested before the roots, so a root without an active target in this plenix is not
        // answered, and such a frame part way up cuts off the roots above it.
        if (!activeTarget(*current, plenix))
            return std::nullopt;
        if (roots.contains(*current))
            return current;
        current = originOf(*current);
    }
    return std::nullopt;
}

// The catalogue, joined to the other regular windows.

void PlenixLibrarySession::setCatalog(std::vector<PlenixRecord> records)
{
    m_catalogue->assign(std::move(records));
}

void PlenixLibrarySession::updateCatalog(const PlenixRecord& record)
{
    m_catalogue->update(record);
}

void PlenixLibrarySession::removeFromCatalog(const Identity<PlenixTag>& plenix)
{
    m_catalogue->remove(plenix);
}

void PlenixLibrarySession::claimIfUnowned(const Identity<PlenixTag>& plenix)
{
    // A retired window has left the library: an ownership it took would never be released.
    if (m_windows && !retired.peek() && !m_windows->otherOwner(plenix, *this))
        m_windows->claim(plenix, shared_from_this());
}

void PlenixLibrarySession::publishPlenix(const PlenixRecord& record)
{
    if (!m_windows)
        return;
    // Goes through updateCatalog and not the peer's enqueue, which would queue the record a second
    // time and publish it back.
    m_windows->peers(*this, [&](PlenixLibrarySession& peer) { peer.updateCatalog(record); });
}

// True means another window owns the plenix and was brought forward, even if it has no
// selectForPeer callback to show it with; false leaves the caller to open the plenix in this
// window.
bool PlenixLibrarySession::focusOwner(const Identity<PlenixTag>& of, const std::optional<Identity<FrameTag>>& frame)
{
    if (!m_windows)
        return false;
    const auto owner = m_windows->otherOwner(of, *this);
    if (!owner)
        return false;
    owner->bridge().bringWindowForward();
    // A requested frame still has to be selected when its plenix is already showing, so only a
    // request without one can stop here.
    if (owner->selected.peek() == of && !frame)
        return true;
    if (owner->m_callbacks.selectForPeer)
        owner->m_callbacks.selectForPeer(of, frame);
    return true;
}

} // namespace plenix::library
