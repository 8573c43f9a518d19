#pragma once

// A window's session over the library: its catalogue of plenixes, the frame records of its
// loaded scenes and the maps to the plenix view's numbers, the save queue's keys, the status
// line and the texts the window's notices show. One per window, regular or private; main
// thread only.

#include "app/library/changes/FrameConnector.h"
#include "app/library/changes/LibraryChange.h"
#include "app/library/creation/PlenixCreation.h"
#include "app/library/navigation/FrameHistory.h"
#include "app/library/navigation/FrameNavigationState.h"
#include "app/library/session/RemoteAcquisition.h"
#include "app/library/records/FrameContent.h"
#include "app/library/records/FrameRecord.h"
#include "app/library/records/Date.h"
#include "app/library/records/Identity.h"
#include "app/library/records/SiteIcons.h"
#include "app/library/records/LibraryRefusal.h"
#include "app/library/records/PlenixRecord.h"
#include "app/library/session/BranchTidy.h"
#include "app/library/session/FrameGraph.h"
#include "app/library/session/FramePublication.h"
#include "app/library/session/FrameTabEntry.h"
#include "app/library/session/LibraryStoreActor.h"
#include "app/library/session/Maintenance.h"
#include "app/library/session/NavigationStates.h"
#include "app/library/session/Observation.h"
#include "app/library/session/PlenixCreationSession.h"
#include "app/library/session/PlenixDeletion.h"
#include "app/library/session/PlenixHandles.h"
#include "app/library/session/PlenixLibrarySessionCallbacks.h"
#include "app/library/session/ResidentScenes.h"
#include "app/library/session/RetiringViewers.h"
#include "app/library/records/PlenixNavigationItem.h"
#include "app/library/session/SavedFaviconCache.h"
#include "app/library/session/TabThumbnailService.h"
#include "app/library/session/BookmarkCovers.h"
#include "app/library/session/SaveQueue.h"
#include "app/library/session/SaveQueueStore.h"
#include "app/library/session/SessionCatalogue.h"
#include "app/library/session/SessionDiagnostics.h"
#include "app/library/session/SessionStatus.h"
#include "app/library/session/SessionSwitches.h"
#include "app/library/session/StoredThemes.h"
#include "app/library/session/TabActivation.h"
#include "app/library/session/StorageCleanup.h"
#include "app/library/session/SaveKey.h"
#include "app/library/session/SceneOpening.h"
#include "app/library/session/SessionCollaborators.h"
#include "platform/Clock.h"
#include "app/library/store/LibraryStore.h"
#include "app/plenixes/themes/ThemePreference.h"
#include "platform/Timers.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plenix::library {

class RegularWindowLibrary;
struct ReconciledHistory;

// A notice the window shows about the library, with the id it is dismissed by.
struct LibraryNotice {
    std::string id;
    std::string message;

    friend bool operator==(const LibraryNotice&, const LibraryNotice&) = default;
};

struct PlenixLibrarySessionParameters {
    LibrarySessionBridge* bridge = nullptr;    // borrowed; outlives the session
    std::optional<std::filesystem::path> root; // none for a private window
    bool mediaPresentationAvailable = false;
    FrameTabModel* tabs = nullptr;           // borrowed
    BookmarksDockModel* bookmarks = nullptr; // borrowed
    FrameNavigationFixtureSet fixtures = FrameNavigationFixtureSet::compact;
    RegularWindowLibrary* windows = nullptr; // borrowed; none for a private window
    bool startsNewPlenix = false;
    // The save queue's clock (borrowed; outlives the session); the steady clock when none.
    const platform::Clock* clock = nullptr;
    // Makes the command-bar feed; an inert one when none.
    CommandBarFeedMaker makeCommandSearch;
    // Makes command-bar submissions; without one nothing can be submitted.
    CommandBarSubmissionMaker makeSubmission = commandbar::CommandBarSubmission::make;
    WebAddressNormalizer normalizeAddress;
    std::string searchEndpoint = commandbar::CommandBarSubmission::google();
    // Whether an emoji is in the catalogue; none shows every plenix with the default emoji.
    EmojiCatalogLookup emojiCatalogue;
    // The test switches, read by whoever puts the window together; all off when none.
    SessionSwitches switches;
};

class PlenixLibrarySession : public std::enable_shared_from_this<PlenixLibrarySession> {
public:
    // Edit admission limits.
    static constexpr std::size_t maximumFrameRecords = SceneOpening::maximumFrameRecords; // this many refuses edits
    static constexpr std::size_t maximumPendingKeys = SaveQueue::maximumPendingKeys; // one more refuses edits
    static constexpr auto maximumSaveAge = SaveQueue::maximumSaveAge;
    static constexpr std::uint64_t firstPlenixHandle = PlenixHandles::first;
    // Shown for a plenix without an emoji of the catalogue: U+1F3E1.
    static constexpr std::string_view defaultEmoji = SessionCatalogue::defaultEmoji;

    // Builds the session in its initial state and registers it with its tab model; touches
    // no library.
    static std::shared_ptr<PlenixLibrarySession> create(PlenixLibrarySessionParameters parameters);

    // Names this session as the owner of the tab sources it produces; unlike its address, never
    // reused by a later session.
    const std::uint64_t serial = nextSerial();
    ~PlenixLibrarySession();
    PlenixLibrarySession(const PlenixLibrarySession&) = delete;
    PlenixLibrarySession& operator=(const PlenixLibrarySession&) = delete;

    [[nodiscard]] bool isPrivate() const { return !m_root.has_value(); }
    const std::optional<std::filesystem::path>& root() const { return m_root; }
    RegularWindowLibrary* windows() const { return m_windows; }
    LibrarySessionBridge& bridge() const { return *m_bridge; }
    BookmarksDockModel* bookmarksDock() const { return m_bookmarksDock; }
    FrameTabModel* tabModel() const { return m_tabs; }
    CommandBarFeed& commandSearch() const { return *m_commandSearch; }
    UnreadTabs& unreadTabs() const { return *m_unread; }
    CommandBarFeedMode commandSearchMode() const { return m_commandSearchMode; }
    [[nodiscard]] bool startsNewPlenix() const { return m_startsNewPlenix; }
    [[nodiscard]] bool mediaPresentationAvailable() const { return m_mediaPresentationAvailable; }
    [[nodiscard]] bool measureBranchSaves() const { return m_measureBranchSaves; }

    // What the session asks of its window; a setter replaces the callback it names.
    using Callbacks = PlenixLibrarySessionCallbacks;
    const Callbacks& callbacks() const { return m_callbacks; }
    void setSelectForPeer(decltype(Callbacks::selectForPeer) callback)
    {
        m_callbacks.selectForPeer = std::move(callback);
    }
    void setEvicted(decltype(Callbacks::evicted) callback) { m_callbacks.evicted = std::move(callback); }
    void setSwitched(decltype(Callbacks::switched) callback) { m_callbacks.switched = std::move(callback); }
    void setRecordChanged(decltype(Callbacks::recordChanged) callback)
    {
        m_callbacks.recordChanged = std::move(callback);
    }
    void setUndoCoverLeases(decltype(Callbacks::undoCoverLeases) callback)
    {
        m_callbacks.undoCoverLeases = std::move(callback);
    }
    void setUptime(decltype(Callbacks::uptime) callback) { m_callbacks.uptime = std::move(callback); }
    void setHoldsFrameWork(decltype(Callbacks::holdsFrameWork) callback)
    {
        m_callbacks.holdsFrameWork = std::move(callback);
    }
    void setServiceVisibleContent(decltype(Callbacks::serviceVisibleContent) callback)
    {
        m_callbacks.serviceVisibleContent = std::move(callback);
    }
    void setCollectProgress(decltype(Callbacks::collectProgress) callback)
    {
        m_callbacks.collectProgress = std::move(callback);
    }
    void setActivityCounts(decltype(Callbacks::activityCounts) callback)
    {
        m_callbacks.activityCounts = std::move(callback);
    }
    void setTabArchiving(decltype(Callbacks::tabArchiving) callback) { m_callbacks.tabArchiving = std::move(callback); }
    void setReducesMotion(decltype(Callbacks::reducesMotion) callback)
    {
        m_callbacks.reducesMotion = std::move(callback);
    }
    void setPrivatePlenixEmptied(decltype(Callbacks::privatePlenixEmptied) callback)
    {
        m_callbacks.privatePlenixEmptied = std::move(callback);
    }
    void setCalendar(decltype(Callbacks::calendar) callback) { m_callbacks.calendar = std::move(callback); }

    // Observable state. Assigning a held value notifies nobody.
    Observable<bool> ready;
    Observable<bool> loading;
    Observable<bool> creating;
    Observable<bool> retired;
    Observable<bool> saveDelayed;
    Observable<std::string> status {std::string(sessionStatus::opening)};
    Observable<std::optional<std::string>> operationError;
    Observable<std::optional<std::string>> persistenceError;
    Observable<std::optional<std::string>> cleanupError;
    Observable<std::optional<TemporaryPlenix>> temporaryPlenix;
    Observable<std::optional<Identity<PlenixTag>>> deletingPlenix;
    Observable<std::optional<Identity<PlenixTag>>> deletionLanding;
    Observable<std::optional<Identity<PlenixTag>>> selected;
    Observable<themes::StoredThemePreference> selectedTheme {
        themes::StoredThemePreference {themes::StoredThemePreference::Missing {}}};
    Observable<std::int64_t> frameCount;
    Observable<std::set<Identity<FrameTag>>> tidyRoots;
    // Records the opening reads had to leave out, one notice per kind of record.
    Observable<std::vector<LibraryNotice>> notices;

    // The catalogue: records in catalogue order, one item per record, and the revision that
    // advances with every write of the items (wrapping).
    const Observable<std::vector<PlenixRecord>>& plenixes() const { return m_catalogue->plenixes(); }
    const Observable<std::vector<PlenixNavigationItem>>& navigationItems() const
    {
        return m_catalogue->navigationItems();
    }
    const Observable<std::uint64_t>& navigationRevision() const { return m_catalogue->navigationRevision(); }
    // Notifies only when the value changes.
    void setNavigationRevision(std::uint64_t revision) { m_catalogue->setNavigationRevision(revision); }
    [[nodiscard]] std::optional<std::size_t> catalogIndex(const Identity<PlenixTag>& plenix) const
    {
        return m_catalogue->index(plenix);
    }

    // Replaces the whole catalogue (opening). The revision advances even for an equal list.
    void setCatalog(std::vector<PlenixRecord> records);
    void assignNavigationItems(std::vector<PlenixNavigationItem> items)
    {
        m_catalogue->assignNavigationItems(std::move(items));
    }
    PlenixNavigationItem navigationItem(const PlenixRecord& record) const
    {
        return m_catalogue->navigationItem(record);
    }
    // Inserts or replaces one plenix; an unchanged item leaves items, revision and search alone.
    void updateCatalog(const PlenixRecord& record);
    // Removes one plenix and closes the gap; an unknown one changes nothing.
    void removeFromCatalog(const Identity<PlenixTag>& plenix);
    // Hands a record to every other regular window's catalogue.
    void publishPlenix(const PlenixRecord& record);
    // True when another regular window owns the plenix: that window comes forward and, when
    // it can, selects the plenix (and reveals `frame`). The caller then does nothing more.
    [[nodiscard]] bool focusOwner(const Identity<PlenixTag>& of, const std::optional<Identity<FrameTag>>& frame);

    // The shared store once opening has it; always none in a private window.
    const std::shared_ptr<LibraryStoreActor>& store() const { return m_store; }
    void setStore(std::shared_ptr<LibraryStoreActor> store) { m_store = std::move(store); }

    // The plenix view's numbers for the plenixes.
    const PlenixHandles& plenixHandles() const { return m_handles; }
    PlenixHandles& plenixHandles() { return m_handles; }

    // Frame records of the loaded scenes and the frame graph.
    const FrameGraph& frames() const { return m_frames; }
    FrameGraph& frames() { return m_frames; }

    // Frame-record publication: the record for a frame the bridge has just inserted, its
    // registration in the graph, and the change a queued record is saved as.
    [[nodiscard]] std::optional<FrameRecord> frameRecord(const native::BrowserFrameInfo& info,
        const FrameContent& content) const
    {
        return m_publication.frameRecord(info, content);
    }
    // Tells the tab model, the command bar and the tidy roots about the frame too; queues nothing.
    void publishFrame(const FrameRecord& record, const FrameTarget& target, bool selectTab)
    {
        m_publication.publish(record, target, selectTab);
    }
    [[nodiscard]] LibraryChange changeForSave(const LibraryChange& change) const
    {
        return m_publication.changeForSave(change);
    }
    void updateTidyRoot(const FrameRecord& record) { m_publication.updateTidyRoot(record); }
    // Connectors and tidy roots. Retaining stores the connector under its child and joins both
    // endpoints' incident sets; it draws nothing.
    void retainConnector(const FrameConnector& connector);
    // Draws a connector whose endpoints are loaded: true without drawing while either endpoint
    // is archived, false when one is not loaded or the bridge refuses.
    [[nodiscard]] bool connectActiveEndpoints(const FrameConnector& connector);
    [[nodiscard]] bool keepsBranchTidy(const FrameTarget& target) const;
    // Only for the single selected frame of the selected plenix while editing; silent otherwise.
    void setKeepsBranchTidy(bool keeps, const FrameTarget& target);
    // Tidying branches and their undo steps.
    BranchTidy& branchTidy() { return *m_branchTidy; }
    // The frame's target when it is loaded on the plenix, not archived and not being archived.
    [[nodiscard]] std::optional<FrameTarget> activeTarget(const Identity<FrameTag>& frame,
        const Identity<PlenixTag>& plenix) const
    {
        return m_frames.activeTarget(frame, plenix);
    }
    // The nearest ancestor of a frame opened on a plenix that keeps its branch tidy.
    [[nodiscard]] std::optional<Identity<FrameTag>> ownerOfOpen(const Identity<FrameTag>& frame,
        const Identity<PlenixTag>& plenix) const;

    // The save queue: its keys, order, epochs, set-aside changes, samples and leases.
    static constexpr std::size_t maximumSamples = SaveQueue::maximumSamples;
    SaveQueue& saveQueue() { return m_saveQueue; }
    const SaveQueue& saveQueue() const { return m_saveQueue; }
    [[nodiscard]] SaveKey recordKey(const Uuid& id) const { return m_saveQueue.recordKey(id); }
    // Queues a change under a key, merged with what is pending there. A private window
    // queues nothing.
    void enqueue(LibraryChange change, const SaveKey& key);
    [[nodiscard]] bool hasPending(const SaveKey& key) const { return m_saveQueue.hasPending(key); }
    // Whether saving is overdue: the oldest pending change is more than 2 seconds old.
    void updateSaveAge() { m_saveQueue.updateSaveAge(); }
    std::chrono::steady_clock::time_point now() const { return m_clock->now(); }
    // Starts a save when one may start; otherwise returns at once.
    void save() { m_saveQueue.save(); }
    static constexpr std::string_view setAsideNotice = "save.setAside";
    [[nodiscard]] double uptimeNow() const;

    // Maintenance: every 0.25 s, geometry collection and saving; storage clean-up once a second.
    static constexpr auto maintenanceInterval = SessionMaintenance::interval;
    void startMaintenance(platform::TimerService& timers, platform::Executor& main);
    void stopMaintenance();
    void tick();
    // Queues the changed geometry and cameras of resident scenes; true when the bridge still
    // holds changed frames.
    bool collectGeometry();
    void maintenance();
    // Frees at most one resident scene holding nothing unsaved or in use.
    bool evictCleanScene();
    // Collects and saves until everything is written or writing failed; answers whether
    // nothing is left unsaved. Needs the maintenance timers.
    void flush(std::function<void(bool)> completion);
    // The close of the window: a flush that leaves changes unsaved tells the user so, with
    // a notice and the answered text, rather than losing them quietly.
    void flushBeforeClosing(std::function<void(std::optional<LibraryFailure>)> completion);
    static constexpr std::string_view unsavedOnCloseNotice = "save.unsavedOnClose";
    // The clean-up of unreferenced stored assets the maintenance ticks drive.
    const StorageCleanup& storageCleanup() const { return m_storageCleanup; }

    // Diagnostics. Link openings are timed in measuring runs only, at most 512 samples.
    const SessionDiagnostics& diagnostics() const { return *m_diagnostics; }
    void sampleLink(std::string_view step, std::int64_t order, double start)
    {
        m_diagnostics->sampleLink(step, order, start);
    }
    // Nearest-rank percentile of the save samples; 0 without any.
    [[nodiscard]] double savePercentile(double fraction) const { return m_saveQueue.percentile(fraction); }
    using ActivityCounts = library::ActivityCounts;
    // Plenix scenes the plenix view holds.
    const ResidentScenes& residentScenes() const { return m_resident; }
    // The summary of this session's library work, keys sorted.
    [[nodiscard]] std::string diagnosticsSummary() const;
    // "library-summary.json" in the telemetry folder, when the environment names one.
    [[nodiscard]] std::optional<std::filesystem::path> diagnosticsFile() const;
    // Writes the summary in full under a temporary name, syncs it and moves it into place.
    // A private window writes nothing; failures (a missing folder) are ignored.
    void writeDiagnostics(const std::filesystem::path& file) const;

    // May the user edit now? Reads the observable state it depends on through observation,
    // the two counts without.
    [[nodiscard]] bool canEdit() const;
    // A refused link or image drop, shown as the operation error.
    void refuseImageDrop(std::string message);

    // The rows the opening reads left out, shown as notices; an empty list adds none.
    void reportSkippedRecords(const std::vector<SkippedRecord>& skipped);
    // The frame rows a scene's reads left out, one notice for all scenes; the rows are kept
    // by plenix so that reading a scene again replaces only its own.
    void reportSkippedFrames(const Identity<PlenixTag>& plenix, std::vector<SkippedRecord> skipped);
    [[nodiscard]] static std::string skippedRecordSentence(std::string_view table, std::size_t count);

    // Opening: a private window gets one plenix in memory; a regular one opens the shared
    // store, reads its catalogue and selects the first open plenix. Returns at once; the
    // store's replies arrive on `main`, which also drives maintenance.
    void open(platform::TimerService& timers, platform::Executor& main);
    // Whether an opening is under way.
    [[nodiscard]] bool opening() const { return m_opening; }
    static constexpr std::string_view privatePlenixName = "Private Window";
    static constexpr std::string_view privateRefusal = describe(LibraryRefusal::privatePlenixRefused);
    static constexpr std::string_view searchIndexFailurePrefix = "Some saved frames could not be indexed for search. ";

    // Scene preparation: per-frame navigation, cached themes and connector numbering. Each
    // navigation state is shared with the frame's presentation in the window.
    const NavigationStates& navigationStates() const { return m_navigationStates; }
    const StoredThemes& storedThemes() const { return m_storedThemes; }
    static constexpr std::size_t maximumResidentScenes = ResidentScenes::maximum;
    using Prepared = SceneOpening::Prepared;
    // Makes the plenix resident and answers its handle; does not select it.
    void prepareSelection(const Identity<PlenixTag>& plenix, std::function<void(Prepared)> completion)
    {
        m_sceneOpening->prepare(plenix, std::move(completion));
    }
    // Drops every record, target, navigation state and connector of the scene's frames.
    void forgetSceneFrames(std::uint64_t handle);

    // Switching.
    [[nodiscard]] bool canSelectPlenix() const;
    void select(const Identity<PlenixTag>& plenix, const std::optional<Identity<FrameTag>>& requiring,
        std::function<void(bool)> completion);
    void selectPlenix(const Identity<PlenixTag>& plenix, std::function<void(bool)> completion = {});
    void activatePreparedPlenix(const Identity<PlenixTag>& plenix, std::size_t index, std::uint64_t handle);
    // The command bar's switch to a plenix (and a frame of it); the failure the command bar
    // shows, or none when the switch is done or under way.
    [[nodiscard]] std::optional<LibraryFailure> switchTo(const Identity<PlenixTag>& plenix,
        const std::optional<Identity<FrameTag>>& frame, const commandbar::CommandBarTarget& from, bool reduced);

    // Archiving and restoring tabs. An archive completes when the board reports the frame
    // removed; every refusal changes nothing and never calls the completion.
    void archiveTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
        std::function<void()> completion);
    [[nodiscard]] bool restoreTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
        bool switchingPlenix);
    // Places a saved frame on its board with its stored geometry.
    [[nodiscard]] bool restorePlacement(const FrameRecord& record, const FrameTarget& target);
    // The board's kind for a saved frame's content, and the address only a web page passes.
    struct PlacedFrame {
        std::uint32_t kind = 0;
        std::string address;
        friend bool operator==(const PlacedFrame&, const PlacedFrame&) = default;
    };
    [[nodiscard]] static PlacedFrame placedFrame(const FrameContent& content);
    static constexpr double restoredFrameInset = 88;
    // The command bar's reopening of an archived frame; `done` gets the failure it shows, or
    // none. It waits only while another plenix's scene is loaded.
    void reopenArchived(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
        const commandbar::CommandBarTarget& from, bool reducedMotion,
        std::function<void(std::optional<LibraryFailure>)> done);
    static constexpr std::string_view archiveUnavailableText = describe(LibraryRefusal::archiveUnavailable);
    static constexpr std::string_view noLongerArchivedText = describe(LibraryRefusal::noLongerArchived);
    static constexpr std::string_view frameClosedText = describe(LibraryRefusal::frameClosed);
    static constexpr std::string_view reopenFailedText = describe(LibraryRefusal::reopenFailed);
    // The tab model's view of the three calls above; they refuse once the session is gone.
    [[nodiscard]] std::shared_ptr<SavedTabActions> savedTabActions();

    // The media frame with content focus; beginning a creation and deleting a plenix clear it.
    Observable<std::optional<FrameTarget>> activeMedia;
    // The window's media, previews and imports; none holds nothing.
    SessionFrameWork* frameWork() const { return m_frameWork; }
    void setFrameWork(SessionFrameWork* work) { m_frameWork = work; }
    // What holds media memory: the running viewers by frame, the viewers still tearing down,
    // the remote media downloads by token and the image drop under way.
    struct ImageDrop {
        std::string id;
        FrameTarget target;
    };
    Observable<std::unordered_map<FrameTarget, std::shared_ptr<MediaRuntime>>> media;
    RetiringViewers& retiring() { return m_retiring; }
    const RetiringViewers& retiring() const { return m_retiring; }
    RemoteAcquisitions& acquisitions() { return m_acquisitions; }
    const RemoteAcquisitions& acquisitions() const { return m_acquisitions; }
    const std::optional<ImageDrop>& imageDrop() const { return m_imageDrop; }
    void setImageDrop(std::optional<ImageDrop> drop) { m_imageDrop = std::move(drop); }
    // The owners of media memory that the media budgets count; observes `media` only.
    [[nodiscard]] std::size_t mediaOwnerCount() const;

    // Creation through a temporary plenix, while the creation sheet is open.
    using Outcome = Expected<void, LibraryFailure>;
    static constexpr std::string_view creationBusyText = describe(LibraryRefusal::creationBusy);
    static constexpr std::string_view creationCapacityText = describe(LibraryRefusal::creationCapacity);
    static constexpr std::string_view releaseRefusedText = describe(LibraryRefusal::releaseRefused);
    static constexpr std::string_view untitledName = untitledPlenixName;
    // Builds, selects and shows an empty plenix of the draft that nothing saves yet.
    [[nodiscard]] Outcome beginCreation(const PlenixCreation& creation) { return m_creation->begin(creation); }
    // Applies an edit of the draft live; true when applied or already equal.
    [[nodiscard]] bool updateCreation(const PlenixCreation& draft) { return m_creation->update(draft); }
    [[nodiscard]] bool canPromotePlenix() const;
    // Commits the plenix and its theme in one batch; answers on the main thread.
    void promoteCreation(std::function<void(Outcome)> completion) { m_creation->promote(std::move(completion)); }
    // Throws the temporary plenix away and goes back to where creation began; true when no
    // temporary plenix is left.
    [[nodiscard]] bool cancelCreation() { return m_creation->cancel(); }
    // Creates, queues and selects a plenix in one step; a refusal ends it silently.
    void createPlenix(bool, std::string name, std::function<void()> completion = {})
    {
        m_creation->create(std::move(name), std::move(completion));
    }

    // Name, emoji and theme.
    static constexpr std::string_view renameRefusedText = describe(LibraryRefusal::renameRefused);
    static constexpr std::string_view emojiRefusedText = describe(LibraryRefusal::emojiRefused);
    [[nodiscard]] bool rename(std::string_view name, const Identity<PlenixTag>& plenix);
    [[nodiscard]] bool setEmoji(std::string_view emoji, const Identity<PlenixTag>& plenix);
    [[nodiscard]] bool commitTheme(const themes::ThemePreference& theme);
    [[nodiscard]] bool canChangeTheme(const Identity<PlenixTag>& plenix) const;

    // Deletion of the selected plenix.
    static constexpr std::string_view deletionRefusedText = describe(LibraryRefusal::deletionRefused);
    static constexpr std::string_view keepOneText = describe(LibraryRefusal::lastPlenix);
    static constexpr std::string_view pagesKeptText = describe(LibraryRefusal::pagesKept);
    static constexpr std::string_view deletionCancelledText = describe(LibraryRefusal::deletionCancelled);
    static constexpr auto deletionPoll = PlenixDeletion::poll;
    static constexpr auto pageCloseLimit = PlenixDeletion::pageCloseLimit;
    [[nodiscard]] bool canDeletePlenix() const;
    // `publish` must run the removal step it is given exactly once, before it returns.
    void deletePlenix(const Identity<PlenixTag>& plenix, std::function<void(const std::function<void()>&)> publish,
        std::function<void(Outcome)> completion);
    // Clears the landing only when it is still the given one.
    void finishDeletionLanding(const std::optional<Identity<PlenixTag>>& plenix);
    // Forgets the undo targets of one plenix, or of all when none is given.
    void retireBranchUndo(const std::optional<Identity<PlenixTag>>& plenix) { m_branchTidy->retireBranchUndo(plenix); }

    // Navigating and new web frames.
    enum class NewTabAdmission { admitted = 0, inactive = 1, busy = 2, full = 3 };
    static constexpr std::size_t maximumTabs = 256;
    static constexpr std::string_view inactiveText = describe(LibraryRefusal::plenixInactive);
    static constexpr std::string_view busyText = describe(LibraryRefusal::plenixBusy);
    static constexpr std::string_view fullText = describe(LibraryRefusal::plenixFull);
    static constexpr double newFrameInset = 88.0;
    static constexpr std::uint32_t webpageContentKind = 1;
    static constexpr std::size_t maximumAddressBytes = 16384;
    static constexpr std::size_t maximumTitleCharacters = 512;
    static constexpr std::string_view freshNavigationText = describe(LibraryRefusal::freshNavigation);
    // Loads a command-bar submission into a new tab or in place of a frame.
    [[nodiscard]] Outcome submit(const commandbar::CommandBarIntent& intent, const commandbar::CommandBarTarget& target,
        bool reducedMotion);
    [[nodiscard]] NewTabAdmission newTabAdmission(const Identity<PlenixTag>& plenix) const;
    // The refusal; none for an admission.
    [[nodiscard]] static std::optional<LibraryRefusal> admissionRefusal(NewTabAdmission admission);
    // The refusal's sentence; empty for an admission.
    [[nodiscard]] static std::string_view admissionText(NewTabAdmission admission);
    // Records a frame the bridge made and queues it; false when it cannot be recorded.
    [[nodiscard]] bool adopt(const native::BrowserFrameInfo& info, const FrameContent& content, bool selectTab);
    void navigate(const std::string& address, const FrameTarget& target);
    // Steps through the frame's logical history; false when there is no such entry.
    [[nodiscard]] bool traverseHistory(std::int64_t offset, const FrameTarget& target, bool preservingFocus);
    // The frame's record when the user may point it elsewhere: a web page or an image on the
    // selected plenix, neither archived nor being archived.
    [[nodiscard]] std::optional<FrameRecord> editableLocation(const FrameTarget& target) const;
    [[nodiscard]] std::optional<FrameRecord> editableWebpage(const FrameTarget& target) const;
    [[nodiscard]] std::optional<FrameTarget> target(const Identity<FrameTag>& frame) const;
    [[nodiscard]] std::optional<FrameRecord> record(const FrameTarget& target) const;
    // The frame's navigation state, made with an empty history when it has none.
    FrameNavigationState& navigation(const FrameTarget& target);
    // The same object, as the frame's presentation holds it.
    std::shared_ptr<FrameNavigationState> sharedNavigation(const FrameTarget& target);
    [[nodiscard]] std::optional<std::int64_t> openingOrder(const Identity<FrameTag>& frame) const;
    [[nodiscard]] std::optional<std::size_t> navigationIndex(const Identity<PlenixTag>& plenix) const
    {
        return catalogIndex(plenix);
    }
    [[nodiscard]] std::optional<std::size_t> selectedPlenixIndex() const;
    void userInteracted(const std::optional<FrameTarget>& target);
    void cancelAcquisition(const FrameTarget& target);
    void reloadImage(const FrameTarget& target);
    // Shows the frame a download came from, while `valid` holds (it is asked again later).
    void returnToDownloadSource(const FrameTarget& target, std::function<bool()> valid);
    // Advances with every interaction of the user with the window's pages.
    [[nodiscard]] std::uint64_t interactionRevision() const { return m_interactionRevision; }
    void noteInteraction() { ++m_interactionRevision; }

    // Page-event intake: the bridge's page notifications, in the order it delivers them.
    void receive(const native::BrowserEvent& event);
    static constexpr std::string_view destinationUnavailableText = describe(LibraryRefusal::destinationUnavailable);
    static constexpr std::string_view bookmarkPageFailedText =
        "The bookmarked page could not be created. Try opening it again.";
    static constexpr std::string_view mediaPlaceholderPrefix = "about:blank#plenix-media-";
    // The favicon accepted for a frame's current page and document.
    struct VerifiedFavicon {
        std::uint64_t page = 0;
        std::uint64_t generation = 0;
        std::uint64_t selection = 0;
        std::string address;
        FaviconRaster raster;
        BookmarkIconUpdate bookmark;
        std::optional<Identity<ArtifactTag>> savedArtifact;
    };
    const std::unordered_map<FrameTarget, VerifiedFavicon>& verifiedFavicons() const { return m_verifiedFavicons; }
    const SiteIconSelections<FrameTarget>& iconSelections() const { return m_iconSelections; }
    // The saved favicons of this window, made on first use; a private window's never reads
    // the store. Views hold it weakly.
    const std::shared_ptr<SavedFaviconCache>& favicons();
    // Queues the frame's verified favicon for saving while it still belongs to the page and
    // document the frame shows; the first save of it also shows it at once.
    void persistFavicon(const FrameRecord& record, const FrameTarget& target);
    // Starts reading the saved icons of the addresses the records show.
    void prepareFavicons(const std::vector<FrameRecord>& frames);
    // Tab activation: a tab picked outside the plenix in front is shown only once its plenix is
    // loaded and its page has painted; keys typed meanwhile are kept for the page.
    static constexpr std::size_t maximumPendingTabKeys = 64;
    static constexpr std::int64_t maximumPendingTabInputBytes = 262144;
    static constexpr auto tabActivationTimeout = std::chrono::seconds(30);
    static constexpr std::string_view tabUnavailableText = describe(LibraryRefusal::tabUnavailable);
    static constexpr std::string_view pageNotPreparedText = describe(LibraryRefusal::pageNotPrepared);
    static constexpr std::string_view pageNotActivatedText = describe(LibraryRefusal::pageNotActivated);
    static constexpr std::string_view tabNotActivatedText = describe(LibraryRefusal::tabNotActivated);
    static constexpr std::string_view pageNotReadyText = describe(LibraryRefusal::pageNotReady);
    static constexpr std::string_view inputOverflowText = describe(LibraryRefusal::inputOverflow);
    static constexpr std::string_view inputUndeliveredText = describe(LibraryRefusal::inputUndelivered);
    using TabActivation = library::TabActivation;
    const PendingTabActivation& tabActivation() const { return m_tabActivation; }
    // Observed by the views: an activation is loading the plenix of its tab.
    Observable<bool> hydratingVisitedPlenix;
    // Forgets the opened tab whose reveal waits for its branch to be arranged.
    void clearDeferredLinkReveal() { m_deferredLinkReveal.reset(); }
    void activateVisitedTab(const commandbar::VisitedTab& tab, bool openedLink, bool reduced,
        std::function<bool()> valid, std::function<void()> restore);
    // False when nothing was started; the caller shows its own feedback then.
    [[nodiscard]] bool activateOpenedTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix,
        bool reduced, std::function<bool()> valid, std::function<void()> restore);
    // An open tab picked in the command bar, shown through a tab activation; the failure that
    // keeps the panel open, or none once the activation has started.
    [[nodiscard]] std::optional<LibraryFailure> activateCommandBarTab(const Identity<PlenixTag>& plenix,
        const Identity<FrameTag>& frame, const commandbar::CommandBarTarget& from, bool reduced,
        std::function<bool()> valid, std::function<void()> restore);
    void cancelTabActivation(const std::optional<LibraryFailure>& error, bool restore);
    // Whether the window event was taken by the pending activation.
    [[nodiscard]] bool routePendingTabInput(const TabInput& input);
    void completeVisitedTab(const std::shared_ptr<TabActivation>& activation);
    // The go-to-source control of a tab opened from another frame.
    [[nodiscard]] std::optional<TabSource> tabSource(const Identity<FrameTag>& frame) const;
    [[nodiscard]] bool reopenSource(const TabSource& source);
    // Drops the deferred arrangements waiting below the frame (of one owner when given).
    void consumeDeferred(const Identity<FrameTag>& frame,
        const std::optional<Identity<FrameTag>>& owner = std::nullopt);
    struct DeferredArrangement {
        Identity<FrameTag> root;
    };
    [[nodiscard]] std::optional<DeferredArrangement> deferredArrangement(const FrameRecord& record) const;
    void arrangeBeforeTabFit(const DeferredArrangement& arrangement, const FrameTarget& target,
        const Identity<PlenixTag>& plenix, bool reducedMotion);

    // Tab reveal and fit on the selected plenix; they never switch plenixes.
    bool revealTab(const Identity<FrameTag>& frame, const Identity<PlenixTag>& plenix, bool reducedMotion);
    void fitTab(const FrameNavigationFixture& entry, const Identity<PlenixTag>& plenix, const EdgeInsets& insets,
        bool reduced);
    void setTabDestinations(const std::vector<FrameNavigationFixture>& entries, const Identity<PlenixTag>& plenix);

    // Bookmarks of the dock opened on the selected plenix: into the frame that shows the
    // address, else into a new frame beside the focused or selected one.
    struct BookmarkPresentation {
        struct Overview {
            bool reducedMotion;
            friend bool operator==(const Overview&, const Overview&) = default;
        };
        struct Focused {
            FrameTarget target;
            friend bool operator==(const Focused&, const Focused&) = default;
        };
        std::variant<Overview, Focused> value {Overview {false}};
        friend bool operator==(const BookmarkPresentation&, const BookmarkPresentation&) = default;
    };
    struct PendingBookmark {
        FrameTarget target;
        bool newFrame = false;
        bool ownsPreparation = false;
        std::string id;
        std::string address;
        Identity<PlenixTag> plenix;
        BookmarkPresentation presentation;
        std::uint64_t selection = 0;
    };
    const std::optional<PendingBookmark>& pendingBookmark() const { return m_pendingBookmark; }
    // Joins the dock to the library once its saved list is in: edits are saved and shared,
    // and the command bar's index follows the entries.
    void connectBookmarks();
    static constexpr double bookmarkGap = 32.0;
    static constexpr std::string_view bookmarkNotPlacedText = "The bookmarked page could not be placed on the plenix.";
    static constexpr std::string_view focusNotSwitchedText =
        "This page could not be activated. Try opening the bookmark again.";
    static constexpr std::string_view gestureUnderWayText = "Finish the plenix gesture and open the bookmark again.";
    static constexpr std::string_view bookmarkNotAddedText = "The bookmarked page could not be added to this plenix.";
    void openBookmark(const BookmarkFixture& bookmark, const Identity<PlenixTag>& plenix,
        const BookmarkPresentation& presentation);
    // Abandons the bookmark being opened, removing the frame or the page it made.
    void cancelPendingBookmark();
    // A window event while a bookmark opens: input on the board, or a key, abandons it.
    struct BookmarkInterruption {
        enum class Kind { pointerOnBoard, pointerElsewhere, key, other };
        Kind kind = Kind::other;
        int key = 0; // Qt::Key of a key press
    };
    void interruptBookmarkOpen(const BookmarkInterruption& event);
    // A link that could not be opened, shown until its source frame goes.
    struct FailedLink {
        Identity<FrameTag> source;
        WebLinkIntent link;
        bool foreground = false;
        std::int64_t reason = 0; // the bridge's refusal, 1 to 7
        friend bool operator==(const FailedLink&, const FailedLink&) = default;
    };
    Observable<std::optional<FailedLink>> failedLink;

    // Navigation messages of a frame's page: restores, engine histories and acquisition steps.
    static constexpr std::string_view restoreFailedText =
        "The saved browser history could not be restored. Retry the address.";
    void receiveNavigation(const native::BrowserEvent& event, const FrameTarget& target);
    void reportRestoreFailure(const std::string& message, FrameNavigationState& state, const FrameTarget& target);

    // Links a page opens beside its frame: connected frames of the opener's branch.
    static constexpr double linkInset = 88.0;
    static constexpr std::string_view sourceUnavailableText = describe(LibraryRefusal::sourceFrameUnavailable);
    static constexpr std::string_view ordersFullText = describe(LibraryRefusal::openingOrdersFull);
    static constexpr std::string_view noClearSpaceText = describe(LibraryRefusal::noClearSpace);
    static constexpr std::string_view placementPausedText = describe(LibraryRefusal::placementPaused);
    static constexpr std::string_view unconnectedText = describe(LibraryRefusal::tabUnconnected);
    // A frame placed and connected beside its opener, recorded but neither published nor saved.
    struct RelatedFrame {
        native::BrowserFrameInfo info;
        FrameRecord record;
        FrameConnector connector;
    };
    // The opening order set aside for a link the opener's page opens; none refuses the link.
    [[nodiscard]] std::optional<std::uint64_t> reserveLink(const FrameTarget& opener);
    [[nodiscard]] Expected<RelatedFrame, LibraryFailure> placeRelatedFrame(const FrameTarget& opener,
        const std::string& address, std::uint64_t order);
    void publishRelatedFrame(const RelatedFrame& related);
    // The frame for a page's new browsing context; none (its sentence in `operationError`) refuses it.
    [[nodiscard]] std::optional<native::BrowserFrameInfo> createRelatedFrame(const FrameTarget& opener,
        std::uint64_t order);
    // Whether the session took over the admitted frame's selection and reveal.
    bool admittedLink(const FrameTarget& target, bool foreground);
    [[nodiscard]] bool openLink(const WebLinkIntent& link, const FrameTarget& source, bool foreground);
    void retryOpeningLink();
    [[nodiscard]] std::optional<LibraryFailure> linkError() const;
    // Whether the window holds branch edits back (while it quits).
    [[nodiscard]] bool suspendsBranchEdits() const { return m_suspendsBranchEdits; }
    void setSuspendsBranchEdits(bool suspends) { m_suspendsBranchEdits = suspends; }

    // A dropped link landing beside the frame of the page it came from.
    static constexpr std::string_view dropSourceUnavailableText = describe(LibraryRefusal::sourcePlenixUnavailable);
    static constexpr std::string_view landingBusyText = describe(LibraryRefusal::landingBusy);
    struct LinkDropPlacement {
        FrameTarget origin;
        FrameTarget target;
        Identity<FrameTag> child;
        FrameConnector edge;
        Placement bounds;
        friend bool operator==(const LinkDropPlacement&, const LinkDropPlacement&) = default;
    };
    [[nodiscard]] Expected<LinkDropPlacement, LibraryFailure> reserveLinkDrop(const FrameTarget& source,
        const native::BrowserSavedFrame& geometry);

    // Brings the session to rest before its window closes; `completion` runs once, on the main
    // thread, when every retiring viewer has gone.
    static constexpr auto retiringPoll = std::chrono::milliseconds(20);
    void finishContent(std::function<void()> completion);
    // Drops every connector touching the frame.
    void removeConnectors(const Identity<FrameTag>& frame);

    // Tab thumbnails, made once the session has its timers (at opening or maintenance).
    TabThumbnailService* thumbnails();
    // Bookmark covers, made once the session has its timers.
    BookmarkCovers* bookmarkCovers();
    // Raises demand for saved thumbnails and serves the selected plenix when it can.
    void retryVisibleThumbnails();

    // The end of the window: retired, no longer ready, and out of the shared library. The
    // shared library may have held the last reference: nothing runs after leaving it.
    void retire();

private:
    // Tests set the state a step waits for through it.
    friend struct PlenixLibrarySessionTestAccess;
    static std::uint64_t nextSerial()
    {
        static std::atomic<std::uint64_t> last {0};
        return ++last;
    }

private:
    explicit PlenixLibrarySession(PlenixLibrarySessionParameters parameters);

    LibrarySessionBridge* m_bridge;
    std::shared_ptr<LibraryStoreActor> m_store;
    ResidentScenes m_resident;
    NavigationStates m_navigationStates;
    StoredThemes m_storedThemes;
    SessionFrameWork* m_frameWork = nullptr;
    RetiringViewers m_retiring;
    RemoteAcquisitions m_acquisitions;
    std::optional<ImageDrop> m_imageDrop;
    std::unordered_map<FrameTarget, VerifiedFavicon> m_verifiedFavicons;
    SiteIconSelections<FrameTarget> m_iconSelections;
    PendingTabActivation m_tabActivation;
    std::optional<PendingBookmark> m_pendingBookmark;
    PlenixLibrarySessionCallbacks m_callbacks;
    PlenixHandles m_handles;
    FrameGraph m_frames;
    std::unique_ptr<BranchTidy> m_branchTidy = std::make_unique<BranchTidy>(*this);
    std::optional<std::filesystem::path> m_root;
    bool m_mediaPresentationAvailable;
    FrameTabModel* m_tabs;
    BookmarksDockModel* m_bookmarksDock;
    FrameNavigationFixtureSet m_tabFixtures;
    RegularWindowLibrary* m_windows;
    bool m_startsNewPlenix;
    const platform::Clock* m_clock;
    EmojiCatalogLookup m_emojiCatalogue;
    bool m_measureBranchSaves = false;
    SessionSwitches m_switches;
    std::unique_ptr<UnreadTabs> m_ownUnread;
    UnreadTabs* m_unread = nullptr;
    CommandBarFeedMode m_commandSearchMode;
    std::unique_ptr<CommandBarFeed> m_commandSearch;
    CommandBarSubmissionMaker m_makeSubmission;
    WebAddressNormalizer m_normalizeAddress;
    std::string m_searchEndpoint;

    std::unique_ptr<SessionCatalogue> m_catalogue;
    std::unique_ptr<SessionDiagnostics> m_diagnostics;

    class ComponentLink;
    std::unique_ptr<ComponentLink> m_componentLink;
    SaveQueue m_saveQueue;
    StorageCleanup m_storageCleanup;
    FramePublication m_publication;
    platform::TimerService* m_timers = nullptr;
    platform::Executor* m_main = nullptr;
    SessionMaintenance m_maintenance;
    std::shared_ptr<SavedFaviconCache> m_favicons;
    class ThumbnailHost;
    std::unique_ptr<ThumbnailHost> m_thumbnailHost;
    std::unique_ptr<TabThumbnailService> m_thumbnails;
    class CoverHost;
    std::unique_ptr<CoverHost> m_coverHost;
    std::unique_ptr<BookmarkCovers> m_bookmarkCovers;
    void after(std::chrono::milliseconds delay, std::function<void()> work);
    // The end of the window: each step of `finishContent` after what it awaits.
    platform::Timer m_retirementWait;
    void pollRetirement(std::function<bool()> waiting, std::function<void()> next);
    void retireMedia(std::function<void()> completion);

    bool m_opening = false;
    // The frame rows each scene's reads left out, and the plenix rows the last opening did.
    std::map<Identity<PlenixTag>, std::vector<SkippedRecord>> m_skippedFrames;
    std::size_t m_keptPlenixRows = 0;
    std::uint64_t m_interactionRevision = 0;
    // An opened tab whose reveal waits for its branch to be arranged.
    std::optional<FrameTarget> m_deferredLinkReveal;
    bool m_suspendsBranchEdits = false;
    void openRegular(platform::TimerService& timers, platform::Executor& main);
    void openingFailed(std::string description);
    void chooseFirstPlenix(platform::TimerService& timers, platform::Executor& main);
    // Starts the command bar's index over the catalogue and every saved frame.
    void startCommandSearch(platform::Executor& main);
    // An indexing failure told while opening, shown once the first plenix is.
    std::optional<LibraryFailure> m_searchIndexFailure;
    std::unique_ptr<RegularWindowLibrary> m_ownWindows;

    void claimIfUnowned(const Identity<PlenixTag>& plenix);
    class SceneLink;
    std::unique_ptr<SceneLink> m_sceneLink;
    std::unique_ptr<PlenixDeletion> m_deletion;
    std::unique_ptr<SceneOpening> m_sceneOpening;
    std::unique_ptr<PlenixCreationSession> m_creation;
    Expected<FrameTarget, LibraryFailure> createWebpageFrame(const Identity<PlenixTag>& plenix,
        const std::string& address, bool reducedMotion);
    void saveRereadRecord(const FrameRecord& record, const FrameTarget& target);
    void checkActivationReadiness();
    void prepareVisitedTab(const std::shared_ptr<TabActivation>& activation);
    std::optional<FrameTarget> bookmarkMatch(const std::string& address, const Identity<PlenixTag>& plenix,
        const FrameTarget& selectedFrame, const BookmarkPresentation& presentation);
    bool revealBookmark(const FrameTarget& target, const BookmarkPresentation& presentation);
    void finishBookmarkCreation(const PendingBookmark& pending);
    bool dockHolds(const std::string& id, const std::string& address) const;
    bool visitedTabHolds(const TabActivation& activation, std::optional<std::size_t>& index) const;
    void finishTabHydration();
    // The plenix load an activation started; a later activation waits for it.
    bool m_hydratingTab = false;
    std::uint64_t m_hydration = 0;
    // The steps of a navigation message.
    void restoreWhenReady(FrameNavigationState& state, const FrameTarget& target);
    void applyHistory(ReconciledHistory reconciled, FrameNavigationState& state, const FrameTarget& target,
        FrameRecord record);
    void loadAfterHistory(const HistoryEntry& selection, const ReconciledHistory& reconciled,
        FrameNavigationState& state, const FrameTarget& target);
    // The page-event intake, one step a kind.
    struct PageEvent;
    void sceneChanged();
    void routeToTabActivation(const native::BrowserEvent& event, const FrameTarget& target);
    void routeToPendingBookmark(const native::BrowserEvent& event, const FrameTarget& target);
    void pageCreated(PageEvent& page);
    void navigationStarted(PageEvent& page);
    void traversalEnded(PageEvent& page);
    void selectionChanged(PageEvent& page);
    void pageReleased(PageEvent& page);
    void iconChanged(PageEvent& page);
    void closeRefused(PageEvent& page);
    void addressRequested(PageEvent& page);
    void addressCommitted(PageEvent& page);
    void titleReceived(PageEvent& page);
    void focusChanged(PageEvent& page);
    void frameRemoved(const native::BrowserEvent& event, const FrameTarget& target, FrameRecord record);
    void receiveCaption(const native::BrowserEvent& event, const FrameTarget& target, FrameRecord record);
    void receiveFavicon(const native::BrowserEvent& event, const FrameTarget& target, const FrameRecord& record);
    void dropFavicon(const FrameTarget& target);
};

} // namespace plenix::library
