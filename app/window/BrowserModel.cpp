/*
 * Holds the state of one browser window and joins its parts: the bridge, the runtime, the library
 * session, the dock, the artwork, and the quit and link flows. Creation has two steps, because the
 * parts need weak or aliased pointers to a model that a shared pointer already holds. After that,
 * control comes in mostly through callbacks, which check that the model or session is still alive
 * before acting. Frame presentations are made on demand from the bridge's frame info and the
 * library's record, then kept in a table that the selection and focus checks consult.
 */
#include "app/window/BrowserModel.h"

#include "app/downloads/panel/DownloadShelf.h"
#include "app/uikit/ChromeClock.h"

#include "platform/qt/MainQueue.h"

#include <utility>
#include <variant>

namespace plenix::window {

namespace {

constexpr double linkInset = 88.0;

bool isWebpage(const library::FrameRecord& record)
{
    return std::holds_alternative<library::FrameContent::Webpage>(record.content.value);
}

} // namespace

// What the model's components read of it.
class BrowserModel::ComponentLink final : public QuitFlowHost, public LinkRevealHost {
public:
    explicit ComponentLink(BrowserModel& model)
        : m_model(model)
    {
    }

    const std::shared_ptr<WindowLibrarySession>& library() const override { return m_model.m_library; }
    std::vector<FrameTarget> residentThumbnailTargets() const override { return m_model.m_residentPages.targets(); }
    void recordActivity(std::uint32_t kind) override
    {
        const BrowserState& current = m_model.state.peek();
        m_model.m_runtime->recordKind(kind, current.generation, current.placement.artifact);
    }
    std::optional<std::filesystem::path> summaryPath() const override
    {
        // An empty folder name is still a folder name: the summary then goes to the working folder.
        const auto& directory = m_model.m_switches.telemetryDirectory;
        if (!m_model.m_switches.recordsSession || !directory)
            return std::nullopt;
        return std::filesystem::path(*directory) / summaryFile;
    }
    void post(std::function<void()> task) override { m_model.post(std::move(task)); }
    std::optional<FrameTarget> focusTarget() const override { return m_model.focusTarget(); }
    bool canRevealLink() const override { return m_model.canRevealLink(); }
    std::uint64_t activePlenix() const override { return m_model.activePlenix.peek(); }
    bool reducesMotion() const override { return m_model.reducesMotion(); }

private:
    BrowserModel& m_model;
};

// The aliasing pointer points at the bridge but uses the model's reference count, so a weak copy
// of it expires with the model. The model must already be held by a shared pointer, or
// shared_from_this throws.
PlenixZoomActions BrowserModel::zoomActions(bool reduceMotion)
{
    // The bridge lives as long as the model: the weak reference shares the model's lifetime.
    return {m_zoom, std::shared_ptr<WindowBridge>(shared_from_this(), m_bridge.get()), reduceMotion};
}

BrowserModel::BrowserModel(BrowserModelOptions options)
    : m_options(std::move(options))
{
    // An undo manager from the options is used as it is. Otherwise the model makes its own on the
    // options' queue, or on the main queue when none is given.
    m_undoManager = m_options.undoManager
        ? m_options.undoManager
        : std::make_shared<platform::UndoManager>(
            m_options.mainQueue ? *m_options.mainQueue : platform::MainQueue::executor());
}

BrowserModel::~BrowserModel() = default;

std::expected<std::shared_ptr<BrowserModel>, BrowserModelError> BrowserModel::create(BrowserModelOptions options,
    WindowParts& parts)
{
    // The shared pointer has to exist before construct runs, since makeComponents calls
    // shared_from_this and the callbacks take weak_from_this. If construct fails, the partly built
    // model is released here.
    std::shared_ptr<BrowserModel> model(new BrowserModel(std::move(options)));
    if (!model->construct(parts))
        return std::unexpected(BrowserModelError::bridgeUnavailable);
    return model;
}

downloads::DownloadShelf* BrowserModel::downloads()
{
    // A private window gets no shelf, even when the options carry one.
    if (m_switches.isPrivate)
        return nullptr;
    // Made at the first request and kept in the options, so later calls return the same shelf. The
    // caller gets a plain pointer and does not own it.
    if (!m_options.downloads) {
        const auto clock = uikit::ChromeClock::system();
        platform::Executor& main = m_options.mainQueue ? *m_options.mainQueue : *clock.executor;
        m_options.downloads =
            std::make_shared<downloads::DownloadShelf>(downloads::DownloadPanelContext {*clock.timers, main});
    }
    return m_options.downloads.get();
}

// The queued wrapper holds the task and nothing else. A task that uses the model must therefore
// keep its own weak or shared pointer to it.
void BrowserModel::post(std::function<void()> task)
{
    platform::Executor& queue = m_options.mainQueue ? *m_options.mainQueue : platform::MainQueue::executor();
    queue.post([task = std::move(task)] { task(); });
}

// False means only that no bridge could be made. When the standalone runtime fails to start, the
// result is still true: the reason is in state.load and runtimeStarted is not set to true.
bool BrowserModel::construct(WindowParts& parts)
{
    m_switches = m_options.switches.forWindow(m_options.privateBudget != nullptr || m_options.privateWindow,
        m_options.sharedBudget != nullptr);
    m_feedback = parts.makeFeedback(m_switches.isPrivate);
    m_bookmarks = parts.makeDock(m_switches.bookmarkFixtures, 10);
    m_artwork = parts.makeArtwork();

    state.set(BrowserState(PagePlacement {}));
    m_runtime = parts.makeRuntime();

    m_normalizedAddress = parts.addressNormaliser();
    // Missing text, or text the normaliser rejects, leaves about:blank as the page handed to the
    // bridge.
    std::string initialURL = "about:blank";
    if (const auto& text = m_switches.initialURL)
        if (auto normalized = m_normalizedAddress(*text))
            initialURL = std::move(*normalized);
    // When both budgets are given, the shared one wins over the private one.
    m_bridge = parts.makeBridge(initialURL, *m_runtime,
        m_options.sharedBudget ? m_options.sharedBudget : m_options.privateBudget, m_switches.isPrivate);
    if (!m_bridge)
        return false;
    // This must follow the bridge, runtime, feedback, dock and artwork, because the components
    // take references to them. It must precede installCallbacks, whose activity callback goes
    // through m_link.
    makeComponents();

    m_bridge->setEmbeddedPages(m_options.embeddedPages);
    std::weak_ptr<BrowserModel> weak = weak_from_this();
    m_bridge->setDelegate([weak](const native::BrowserEvent& event) {
        if (auto model = weak.lock())
            model->received(event);
    });
    installCallbacks();

    // Which windows get a library session, and whether the standalone profile lives in the library.
    const bool plenixMode = m_bridge->manualFrames();
    // In test mode a regular window opens a library only if a library path was set: manual frames
    // with testMode true and libraryPathSet false give false. A private window opens its session
    // whatever this says.
    const bool libraryWindow = plenixMode && (!m_switches.testMode || m_switches.libraryPathSet);
    if (m_switches.isPrivate || libraryWindow)
        openLibrary(parts);
    bindArtwork();

    // With embedded pages the test stops at its first half, so no standalone runtime is started
    // here. A failed standalone start leaves early, and session recording is then not begun
    // either.
    if (!m_options.embeddedPages && !startStandaloneRuntime(parts, libraryWindow))
        return true;
    runtimeStarted.set(true);

    if (m_switches.recordsSession) {
        if (const auto& directory = m_switches.telemetryDirectory) {
            m_runtime->startRecordingAtPath(*directory,
                {{"plenix", "0"}, {"frame", "0"}, {"page", "0"},
                    {"initial_artifact", state.peek().placement.artifact.text()}});
        }
    }
    return true;
}

void BrowserModel::openLibrary(WindowParts& parts)
{
    WindowSessionRequest request;
    request.bridge = m_bridge.get();
    // The request of a private window names no library folder.
    if (!m_switches.isPrivate)
        request.root = parts.libraryRoot();
    request.fixtures = m_switches.frameNavigationFixtures;
    request.windows = m_options.regularLibrary;
    request.bookmarks = m_bookmarks->libraryModel();
    request.startsNewPlenix = m_options.sharedBudget != nullptr;
    m_library = parts.makeSession(request);
    // A null session is allowed. The window then runs without a library, which is why later uses
    // of m_library test it first.
    if (m_library) {
        m_library->setUndoManager(m_undoManager);
        installSessionHooks();
    }
}

// The library and frame lookups run when the artwork asks, not now. It therefore finds
// presentations made after binding, and gets null when there is no session or no such frame.
void BrowserModel::bindArtwork()
{
    std::weak_ptr<BrowserModel> weak = weak_from_this();
    ArtworkWindow artworkWindow;
    artworkWindow.library = [weak]() -> WindowLibrarySession* {
        const auto model = weak.lock();
        return model ? model->m_library.get() : nullptr;
    };
    artworkWindow.frame = [weak](const FrameTarget& target) -> FramePresentation* {
        const auto model = weak.lock();
        if (!model)
            return nullptr;
        return model->m_frameTable.find(target).get();
    };
    artworkWindow.bridge = m_bridge.get();
    artworkWindow.dock = m_bookmarks.get();
    artworkWindow.isPrivate = m_switches.isPrivate;
    m_artwork->bind(std::move(artworkWindow));
}

void BrowserModel::makeComponents()
{
    m_link = std::make_unique<ComponentLink>(*this);
    QuitFlowCallbacks quitCallbacks {m_options.quitCancelled, m_options.approveQuit, m_options.embeddedPagesClosed,
        m_options.finishEmbeddedSession, m_options.unsavedChanges};
    m_quit = std::make_unique<QuitFlow>(*m_link, QuitFlowParts {*m_bridge, *m_runtime, *m_artwork, *m_bookmarks},
        std::move(quitCallbacks));
    // The components' handles share the model's lifetime.
    const std::shared_ptr<BrowserModel> self = shared_from_this();
    // Each handle aliases the model's reference count, so it expires with the model. A component
    // that stored its handle as a strong pointer would keep the model, and through it itself,
    // alive for good.
    m_quit->bind(std::shared_ptr<QuitFlow>(self, m_quit.get()));
    m_links = std::make_unique<LinkReveals>(*m_link, *m_bridge, *m_feedback);
    m_links->bind(std::shared_ptr<LinkReveals>(self, m_links.get()));
}

void BrowserModel::installDockCallbacks()
{
    std::weak_ptr<BrowserModel> weak = weak_from_this();
    m_bookmarks->setDidCapture([weak](const BookmarkCoverKey& key, const QImage& image) {
        auto model = weak.lock();
        if (model && model->m_library)
            model->m_library->queueBookmarkCover(image, key);
    });
    m_bookmarks->setDidAdmit([weak](const DockBookmark& bookmark) {
        auto model = weak.lock();
        if (!model)
            return;
        const auto bookmarkID = library::Uuid::parse(bookmark.fixture.id);
        // A bookmark that brings its own cover and has a valid UUID uses that cover and stops
        // here, even when there is no library to queue it. One with a cover but an unreadable id
        // goes on to the artwork refresh instead.
        if (!bookmark.fixtureCover.isNull() && bookmarkID) {
            if (model->m_library)
                model->m_library->queueBookmarkCover(bookmark.fixtureCover, {*bookmarkID, bookmark.fixture.savedURL});
            return;
        }
        if (model->m_library)
            model->m_artwork->refreshBookmarkArtwork(bookmark.fixture);
    });
}

void BrowserModel::installCallbacks()
{
    installDockCallbacks();
    std::weak_ptr<BrowserModel> weak = weak_from_this();
    m_bridge->setMemoryPressureChanged([weak](bool underPressure) {
        auto model = weak.lock();
        if (!model)
            return;
        // The dock learns of the new state before anything else happens. Under pressure, covers
        // still waiting are discarded; once it ends, the missing dock artwork is requested again
        // and the visible thumbnails are retried.
        model->m_bookmarks->setArtworkPressure(underPressure);
        if (!underPressure) {
            model->refreshDockArtwork();
            if (model->m_library)
                model->m_library->retryVisibleThumbnails();
        } else if (model->m_library) {
            model->m_library->discardPendingBookmarkCovers();
        }
    });
    m_bridge->setPreviewReadAvailable([weak] {
        if (auto model = weak.lock())
            model->refreshDockArtwork();
    });
    m_bridge->setFocusFrameChanged([weak](std::uint64_t plenix, std::uint64_t frame) {
        if (auto model = weak.lock())
            model->focusFrameChanged(plenix, frame);
    });
    m_bridge->setHeaderPointerChanged([weak](std::uint64_t plenix, std::uint64_t frame) {
        if (auto model = weak.lock())
            model->headerPointerChanged(plenix, frame);
    });
    m_bridge->setPlenixZoomChanged([weak](double scale, bool hasContent, bool hasSelection, bool singleSelection) {
        if (auto model = weak.lock())
            model->m_zoom->update(scale, hasContent, hasSelection, singleSelection);
    });
    m_bridge->setAnchorsChanged([weak](const std::vector<native::BrowserFrameAnchor>& anchors) {
        if (auto model = weak.lock())
            model->updateHeaders(anchors);
    });
    m_bridge->setActivity([weak](std::uint32_t kind) {
        if (auto model = weak.lock())
            model->m_link->recordActivity(kind);
    });
    installUnloadCallbacks();
    m_bridge->setNewContextFrame(
        [weak](std::uint64_t plenix, std::uint64_t opener, std::uint64_t order) -> std::uint64_t {
            auto model = weak.lock();
            // Zero means that no frame was made, the same answer newContextFrame gives on failure.
            return model ? model->newContextFrame(plenix, opener, order) : 0;
        });
    m_runtime->setQuitRequested([weak] {
        if (auto model = weak.lock())
            model->quit();
    });
}

void BrowserModel::installUnloadCallbacks()
{
    std::weak_ptr<BrowserModel> weak = weak_from_this();
    m_bridge->setConfirmUnload([weak](std::function<void(bool)> reply) {
        auto model = weak.lock();
        if (!model) {
            // Nobody can answer: the page stays.
            if (reply)
                reply(false);
            return;
        }
        // The reply is stored before the flag is raised, so that whoever reacts to the flag by
        // calling confirmLeavingPage finds a reply to take.
        model->m_unloadQuestion.ask(std::move(reply));
        model->showsUnloadConfirmation.set(true);
    });
    m_bridge->setCancelUnload([weak] {
        if (auto model = weak.lock()) {
            model->m_unloadQuestion.withdraw();
            model->showsUnloadConfirmation.set(false);
        }
    });
}

void BrowserModel::installSessionHooks()
{
    // The two bridge callbacks below hold the session, not the model, because they need nothing
    // else. Once the session is gone, a related frame is answered with false and visible content
    // is ignored.
    std::weak_ptr<WindowLibrarySession> weakSession = m_library;
    m_bridge->setRelatedFrameAdmitted([weakSession](std::uint64_t plenix, std::uint64_t frame, bool foreground) {
        auto session = weakSession.lock();
        return session ? session->admittedLink({plenix, frame}, foreground) : false;
    });
    m_bridge->setVisibleContentChanged([weakSession](std::uint64_t plenix, const std::vector<std::uint64_t>& frames) {
        if (auto session = weakSession.lock())
            session->visibleContent(plenix, frames);
    });

    std::weak_ptr<BrowserModel> weak = weak_from_this();
    m_library->setSwitched([weak](std::uint64_t plenix) {
        auto model = weak.lock();
        if (!model)
            return;
        // The order matters: isCurrent compares with activePlenix, so it is set before the
        // selection is read again. Code that reacts to the new selection through selectedWebpage
        // is then judged against the new plenix.
        model->activePlenix.set(plenix);
        model->m_explicitFrame.reset();
        model->refreshSelection();
    });
    m_library->setEvicted([weak](std::uint64_t plenix) {
        auto model = weak.lock();
        if (!model)
            return;
        for (const auto& target : model->m_frameTable.targetsOn(plenix))
            model->removePresentation(target);
    });
    m_library->setRecordChanged([weak](const FrameTarget& target, const library::FrameRecord& record) {
        auto model = weak.lock();
        if (!model)
            return;
        // This makes the presentation if the table has none, so a changed record can bring one
        // into being. It is null when the bridge reports no width for the frame.
        if (auto presentation = model->presentation(target)) {
            presentation->install(record);
            presentation->savedFaviconLoader.load(presentation->savedFavicons.peek().cache,
                presentation->displayedAddress());
            model->m_frameTable.touch(target);
        }
    });
    // Opening comes last, so that the hooks above are in place for whatever the session reports
    // while it opens.
    m_library->open();
}

// Picks one of three profile folders, each with its own lifetime value. Without a library root it
// is the random temporary folder, whatever the flags say. For example, test mode with a root and
// libraryRootProfile true skips SessionRuntime and takes BrowserProfile with lifetime 1.
bool BrowserModel::startStandaloneRuntime(WindowParts& parts, bool libraryRootProfile)
{
    const auto root = parts.libraryRoot();
    std::filesystem::path folder;
    int lifetime = 0;
    if (parts.temporaryWebsiteSessions() && !m_switches.testMode && root) {
        folder = *root / "SessionRuntime";
        lifetime = 2;
    } else if (libraryRootProfile && root) {
        folder = *root / "BrowserProfile";
        lifetime = 1;
    } else {
        folder = parts.temporaryDirectory() / "PlenixBrowserDevProfiles" / library::Uuid::random().text();
        lifetime = 0;
    }

    // The reason is written to state.load here because construct sees only the false and passes no
    // reason on.
    auto fail = [this](std::string description) {
        state.mutate([&](BrowserState& current) { current.load = LoadState::failed(std::move(description)); });
        return false;
    };
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail(error.message());
    if (auto started = m_runtime->startWithProfilePath(folder, lifetime); !started)
        return fail(started.error());
    // Set only after the runtime has started, so a failed start leaves no profile path behind.
    m_standaloneProfile = folder;
    return true;
}

// Returns 0 when no frame came about. With a library the session does all the work and no notice
// is shown from here. Without one, the frame is placed first and then tied to its opener; if that
// second step fails, the frame is removed again so that no unconnected tab stays on the board.
std::uint64_t BrowserModel::newContextFrame(std::uint64_t plenix, std::uint64_t opener, std::uint64_t order)
{
    if (m_library) {
        const auto frame = m_library->createRelatedFrame({plenix, opener}, order);
        return frame.value_or(0);
    }
    // Bridge calls take the frame before the plenix, while FrameTarget is filled with the plenix
    // first. Both are plain 64-bit integers, so the compiler does not catch a swap.
    const PlacedLink placed = m_bridge->placeLink(opener, plenix, linkInset, order);
    if (placed.frame != 0) {
        if (m_bridge->connectOrigin(opener, placed.frame, plenix, order))
            return placed.frame;
        m_bridge->removeFrame(placed.frame, plenix);
    }
    m_feedback->inputNotice(placed.noClearSpace ? "No clear space nearby" : "Couldn’t place this tab.",
        library::Uuid::random());
    return 0;
}

void BrowserModel::refreshDockArtwork()
{
    if (!m_library)
        return;
    // An entry lacking either picture is refreshed: artwork without a cover still counts as
    // incomplete.
    for (const DockBookmark& bookmark : m_bookmarks->entries())
        if (!bookmark.hasArtwork || !bookmark.hasCover)
            m_artwork->refreshBookmarkArtwork(bookmark.fixture);
}

// Presentations.

library::ObservationToken BrowserModel::observeFrame(const FrameTarget& target, std::function<void()> changed)
{
    return m_frameTable.observe(target, std::move(changed));
}

void BrowserModel::trackFrame(const FrameTarget& target)
{
    m_frameTable.track(target);
}

std::shared_ptr<FramePresentation> BrowserModel::presentation(const FrameTarget& target)
{
    if (auto found = m_frameTable.find(target))
        return found;
    const native::BrowserFrameInfo info = m_bridge->frameInfo(target.frame, target.plenix);
    // A width that is not above zero is taken to mean that the bridge has no such frame, so
    // nothing is made or stored.
    if (!(info.width > 0))
        return nullptr;
    auto made = std::make_shared<FramePresentation>(target, info);
    if (m_library) {
        if (const auto record = m_library->record(target)) {
            made->install(*record);
            // A saved page is not live until its page is created.
            if (const auto* page = std::get_if<library::FrameContent::Webpage>(&record->content.value)) {
                // This replaces the load state taken from the bridge: a record with an empty
                // address becomes empty, and one with an address becomes unloaded.
                auto saved = made->state.peek();
                saved.load = page->address.empty() ? LoadState::empty() : LoadState::unloaded();
                made->state.set(std::move(saved));
            }
        }
        made->navigation.set(m_library->navigationState(target));
        if (auto cache = m_library->savedFavicons()) {
            made->savedFavicons.set(SavedFaviconsReference {cache});
            made->savedFaviconLoader.load(cache, made->displayedAddress());
        }
    }
    made->headerHovered.set(hoveredHeader.peek() == target);
    // Inserted last, so that the table does not hand out a presentation still lacking its record,
    // favicons and hover state.
    m_frameTable.insert(made);
    return made;
}

void BrowserModel::removePresentation(const FrameTarget& target)
{
    m_frameTable.remove(target);
}

bool BrowserModel::isCurrent(const FramePresentation& presentation) const
{
    const FrameTarget& target = presentation.id();
    if (target.plenix != activePlenix.peek())
        return false;
    const auto found = m_frameTable.find(target);
    // The object itself is compared, not just its target. A presentation that was removed and then
    // made anew for the same frame leaves the old object stale, and callers may still hold it.
    if (!found || found.get() != &presentation)
        return false;
    if (presentation.removed.peek() || presentation.closing.peek()
        || presentation.state.peek().load.is<LoadState::Closing>())
        return false;
    // Without a library the checks above decide. With one, the record must also exist, lie on the
    // selected plenix and not be archived.
    if (!m_library)
        return true;
    const auto record = m_library->record(target);
    if (!record)
        return false;
    const auto selected = m_library->selectedPlenix();
    if (!selected || record->plenix != *selected)
        return false;
    return !record->archivedAt.has_value();
}

bool BrowserModel::canEnterFocus(const FramePresentation& presentation) const
{
    if (focusedWebpage.peek())
        return false;
    if (!isCurrent(presentation))
        return false;
    if (!presentation.webpage.peek())
        return false;
    // Either an address or a page number is enough: page 7 without an address passes, page 0
    // without one does not.
    if (!presentation.copyAddress() && presentation.state.peek().placement.page.rawValue == 0)
        return false;
    return !showsReleaseConfirmation.peek() && !showsUnloadConfirmation.peek();
}

std::shared_ptr<FramePresentation> BrowserModel::selectedWebpage() const
{
    const FrameSelection& current = selection.peek();
    if (!current.webpage)
        return nullptr;
    // The selection is a copy from the last refresh, so the frame may have closed or been archived
    // since. It is looked up and checked again here.
    const auto found = m_frameTable.find(current.target);
    if (!found || !isCurrent(*found))
        return nullptr;
    return found;
}

// An empty function means that focus is not possible now. The same check runs again when the
// action is called, since the frame may have closed in between. The action holds the presentation
// strongly, so it can still be examined, but the model weakly.
std::function<void()> BrowserModel::spaceFocusAction(std::uint64_t plenix, std::uint64_t frame)
{
    auto target = presentation({plenix, frame});
    if (!target || !canEnterFocus(*target))
        return {};
    std::weak_ptr<BrowserModel> weak = weak_from_this();
    return [weak, target] {
        auto model = weak.lock();
        if (!model || !model->canEnterFocus(*target))
            return;
        model->m_bridge->enterFocusFrame(target->id().frame, target->id().plenix, focusHeaderHeight);
    };
}

bool BrowserModel::canRevealLink() const
{
    const HostWindowState window = m_bridge->hostWindow();
    return window.hasWindow && window.isKey && !window.hasSheet && !window.applicationModal;
}

void BrowserModel::rememberFrameMenuInput(InputEvent event)
{
    // Cleared before the checks, so any other event, or a press while a page is focused, leaves
    // nothing to restore. The document generation is stored too, because the page number alone
    // does not tell which document it showed.
    m_frameMenuInput.reset();
    if (event != InputEvent::leftMouseDown || focusedWebpage.peek())
        return;
    const std::uint64_t page = m_bridge->keyboardPage();
    if (page != 0)
        m_frameMenuInput = FrameMenuInput {page, m_bridge->documentGenerationForPage(page)};
}

void BrowserModel::restoreFrameMenuInput()
{
    // Taken out before the checks, so one remembered press is used at most once, even if a check
    // below stops the restore.
    const auto remembered = std::exchange(m_frameMenuInput, std::nullopt);
    if (!remembered || m_bridge->pageInputFocused() || !canRevealLink())
        return;
    const HostWindowState window = m_bridge->hostWindow();
    // Someone typing in a field keeps the keyboard.
    if (window.hasWindow && window.hasFirstResponder && window.textViewFirstResponder)
        return;
    m_bridge->restoreKeyboardPage(remembered->page, remembered->generation);
}

// True means that the choice was dealt with inside focus. False means that no page was focused, or
// that the chosen frame is not a web page and the bridge was told to return to the plenix.
bool BrowserModel::selectFocusedTab(const std::optional<library::FrameIdentity>& savedID,
    const library::PlenixIdentity& plenix)
{
    const auto focused = focusedWebpage.peek();
    if (!focused)
        return false;
    if (m_library)
        m_library->cancelPendingBookmark();
    // Switches to the page already in focus and reports true, so a choice that cannot be followed,
    // such as one on another plenix, does not end focus.
    auto reassert = [&] {
        if (const auto current = focusedWebpage.peek())
            m_bridge->switchFocusFrame(current->id().frame, current->id().plenix);
        return true;
    };
    if (m_library && savedID && m_library->selectedPlenix() == std::optional(plenix)) {
        if (const auto target = m_library->activeTarget(*savedID, plenix)) {
            if (const auto record = m_library->record(*target)) {
                if (!isWebpage(*record)) {
                    m_bridge->returnToPlenixFittingSwitchedTab(false);
                    return false;
                }
                if (!m_bridge->switchFocusFrame(target->frame, target->plenix))
                    reassert();
                return true;
            }
        }
    }
    return reassert();
}

void BrowserModel::setHandTool(bool on)
{
    m_handTool = on;
    m_bridge->setHandTool(on);
}

void BrowserModel::refreshSelection()
{
    const native::BrowserFrameInfo info = m_bridge->selectedFrame();
    selection.set(
        FrameSelection {{info.plenixID, info.frameID}, info.webpage, info.closing, info.name, info.width, info.height});
    keepsRunning.set(m_bridge->keepsRunning());
}

// Quit.

void BrowserModel::quit()
{
    m_quit->quit();
}

void BrowserModel::confirmLeavingPage(bool leave)
{
    // The reply is taken out and the flag lowered before the reply runs. A second call then finds
    // nothing to answer, and a new question raised during the reply keeps its own flag.
    auto decision = m_unloadQuestion.take();
    showsUnloadConfirmation.set(false);
    if (decision)
        decision(leave);
}

} // namespace plenix::window
