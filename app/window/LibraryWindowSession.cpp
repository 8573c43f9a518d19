/*
 * Builds a library session from the window's request and services, then joins the media, visible
 * content, drops, imports and keeps to it. The constructor only wires these parts; open() starts
 * the session's loading. The parts reach the session and each other through callbacks, which
 * mostly hold weak pointers so that none keeps another alive. The remaining methods answer the
 * window from the session's state or translate between its types and the window's.
 */
#include "app/window/LibraryWindowSession.h"

#include "app/window/BrowserModel.h"
#include "platform/Log.h"

#include "app/commandbar/CommandBarSubmission.h"
#include "app/commandbar/WebAddress.h"
#include "app/plenixes/emoji/EmojiCatalog.h"
#include "app/library/session/OpenSessions.h"
#include "app/library/session/TabThumbnailService.h"
#include "app/library/session/MediaViewer.h"
#include "app/library/session/ImageDrops.h"

namespace plenix::window {

// The order of steps matters. The session comes first because every part takes it. Media comes
// before visible content, which decides from m_media which hooks it gets, and image drops come
// after both because they are handed both. A missing service skips the parts that need it and
// leaves their members null.
LibraryWindowSession::LibraryWindowSession(const WindowSessionRequest& request, LibrarySessionServices services)
    : m_services(std::move(services))
{
    library::PlenixLibrarySessionParameters parameters;
    parameters.bridge = m_services.bridge;
    parameters.root = request.root;
    parameters.mediaPresentationAvailable = false;
    parameters.tabs = m_services.tabs;
    parameters.bookmarks = m_services.bookmarks;
    parameters.fixtures = request.fixtures;
    parameters.windows = request.windows;
    parameters.startsNewPlenix = request.startsNewPlenix;
    // Creations and emoji changes are checked against the catalogue; stored emoji outside it
    // show as the fallback.
    parameters.emojiCatalogue = [](std::string_view symbol) { return emoji::EmojiCatalog::entry(symbol) != nullptr; };
    parameters.switches = m_services.switches;
    parameters.makeCommandSearch = m_services.makeCommandSearch;
    parameters.normalizeAddress = [](std::string_view text) { return commandbar::WebAddress::normalized(text); };
    parameters.makeSubmission = commandbar::CommandBarSubmission::make;
    parameters.searchEndpoint = m_services.searchEndpoint;
    // A request with a root marks the window as regular, which open() reads to decide whether to
    // build the emoji catalogue early.
    m_regular = request.root.has_value();
    m_session = library::PlenixLibrarySession::create(std::move(parameters));
    m_session->branchTidy().gap = FrameAppearance::tidyBranchGap();
    if (request.bridge) {
        // The artwork asks for the favicons at each use, through a weak pointer, so it neither
        // keeps the session alive nor holds on to an old cache. Once the session is gone it gets
        // null.
        std::weak_ptr<library::PlenixLibrarySession> weak = m_session;
        m_archiveArtwork = std::make_unique<ArchiveArtwork>(*request.bridge, [weak] {
            const auto session = weak.lock();
            return session ? session->favicons() : nullptr;
        });
        // The session holds this callback with a plain pointer to the artwork, which the window
        // owns. The destructor clears the callback before the artwork goes.
        m_session->setTabArchiving([archive = m_archiveArtwork.get()](const library::FrameRecord& record,
                                       const FrameTarget& target) { archive->retain(record, target); });
    }
    library::registerOpenSession(m_session);
    makeMedia();
    makeVisibleContent();
    // Completes the link in the other direction: visible content was made with hooks into media,
    // and media now learns of the visible content. It may be null here, when there is a main queue
    // but no bridge or timers.
    if (m_media)
        m_media->setPreviews(m_visibleContent);
    makeImageDrops();
    if (m_services.main)
        m_imports = library::FileImports::make(m_session, *m_services.main);
    if (m_services.main)
        m_keeps =
            library::PreviewKeeps::make(m_session, library::PreviewKeepHost {m_services.main, [this] { open(); }});
}

// Needs both the main queue and its timers. Media and previews are passed as they stand, so
// previews can still be null when the session has no bridge.
void LibraryWindowSession::makeImageDrops()
{
    if (!m_services.main || !m_services.timers)
        return;
    library::ImageDropHost host;
    host.main = m_services.main;
    host.timers = m_services.timers;
    host.media = m_media;
    host.previews = m_visibleContent;
    m_drops = library::ImageDrops::make(m_session, std::move(host));
}

// Only the main queue is required; timers are passed on even when null. Besides making the media,
// this makes it the session's frame work, a plain pointer that the destructor takes back.
void LibraryWindowSession::makeMedia()
{
    if (!m_services.main)
        return;
    library::MediaViewerContext context;
    context.main = m_services.main;
    context.timers = m_services.timers;
    context.openDelay = m_services.switches.mediaOpenDelay;
    library::SessionMediaHost host;
    host.main = m_services.main;
    // The context is captured by value because the factory is called after this method has
    // returned, when the local one is gone.
    host.makeViewer = [context](const FrameTarget& target, const library::FrameRecord& record,
                          const library::MediaSource& source) -> std::shared_ptr<library::MediaRuntime> {
        return library::MediaViewer::make(target, record, source, context);
    };
    m_media = library::SessionMedia::make(m_session, std::move(host));
    m_session->setFrameWork(m_media.get());
    // The maintenance pass cleans up the acquisitions that ended; imports keep no counters.
    m_session->setCollectProgress([remote = std::weak_ptr(m_media->remote())] {
        if (const auto live = remote.lock())
            live->maintain();
    });
}

// Needs the bridge, the timers and the main queue together; with one missing, m_visibleContent
// stays null and the window's reports are ignored. The hooks must be complete before make(), which
// takes the host by move.
void LibraryWindowSession::makeVisibleContent()
{
    if (!m_services.bridge || !m_services.timers || !m_services.main)
        return;
    library::VisibleContentHost host;
    host.bridge = m_services.bridge;
    host.clock = &m_services.timers->clock();
    host.mainQueue = m_services.main;
    host.timers = m_services.timers;
    describeSession(host);
    host.media = visibleMedia();
    m_visibleContent = library::VisibleContent::make(std::move(host));
    joinVisibleContent();
}

void LibraryWindowSession::describeSession(library::VisibleContentHost& host) const
{
    // The hooks below borrow the session, so whatever holds them must not call them after the
    // session is gone. They read with peek(), which leaves a tracking scope open around the call
    // unsubscribed.
    library::PlenixLibrarySession* session = m_session.get();
    // All four conditions must hold: the session is ready, not loading, not deleting a plenix, and
    // has one selected. A ready session with nothing selected is therefore not serviceable.
    host.serviceable = [session] {
        return session->ready.peek() && !session->loading.peek() && !session->deletingPlenix.peek()
            && session->selected.peek().has_value();
    };
    // Zero stands for no plenix, both when nothing is selected and when the selected one has no
    // handle. A selected plenix whose handle is 7 gives 7.
    host.selectedPlenix = [session]() -> std::uint64_t {
        const auto selected = session->selected.peek();
        const auto found = selected ? session->plenixHandles().handle(*selected) : std::nullopt;
        return found.value_or(0);
    };
    host.record = [session](const FrameTarget& target) { return session->record(target); };
    host.raiseThumbnailDemand = [session] {
        if (auto* thumbnails = session->thumbnails())
            thumbnails->raiseDemand();
    };
    host.serviceThumbnails = [session] {
        auto* thumbnails = session->thumbnails();
        if (const auto& plenix = session->selected.peek(); thumbnails && plenix)
            thumbnails->serviceThumbnails(*plenix);
    };
}

// Splits the hooks by what they depend on. Those reading the session are set in every case; those
// that order, activate, unload or suppress media are set only when m_media exists, and are
// otherwise left empty for the receiver to test.
library::VisibleMediaHost LibraryWindowSession::visibleMedia() const
{
    library::VisibleMediaHost host;
    library::PlenixLibrarySession* session = m_session.get();
    // The viewers themselves, their order, starts and unloads come with the window's media side.
    host.viewer = [session](const FrameTarget& target) -> std::shared_ptr<library::MediaRuntime> {
        const auto& media = session->media.peek();
        const auto found = media.find(target);
        return found == media.end() ? nullptr : found->second;
    };
    host.activeMedia = [session] { return session->activeMedia.peek(); };
    host.ownerCount = [session] { return session->mediaOwnerCount(); };
    // True only while a drop is under way on this very target; a drop on another frame does not
    // count.
    host.dropRunning = [session](const FrameTarget& target) {
        return session->imageDrop().has_value() && session->imageDrop()->target == target;
    };
    // Held weakly, so the hooks do not keep the media alive. After it has gone, the order is
    // empty, nothing is suppressed, and activating or unloading does nothing.
    if (const auto media = std::weak_ptr(m_media); m_media) {
        host.order = [media] {
            const auto self = media.lock();
            return self ? self->order() : std::vector<FrameTarget> {};
        };
        host.activate = [media](const FrameTarget& target) {
            if (const auto self = media.lock())
                self->activateMedia(target, false);
        };
        host.unload = [media](const FrameTarget& target) {
            if (const auto self = media.lock())
                self->unloadMedia(target);
        };
        host.suppressed = [media](const FrameTarget& target, const library::Identity<library::ArtifactTag>& artifact) {
            const auto self = media.lock();
            return self && self->suppressed(target, artifact);
        };
    }
    // Updates the session's frames first and then queues the change, so the record in memory and
    // the one queued are the same. The key is derived from the record's own id.
    host.store = [session](const FrameTarget& target, const library::FrameRecord& record) {
        session->frames().setRecord(target, record);
        session->enqueue(library::LibraryChange::frame(record), session->recordKey(record.id.rawValue));
    };
    return host;
}

void LibraryWindowSession::joinVisibleContent()
{
    library::PlenixLibrarySession* session = m_session.get();
    // The session stores this callback, so it captures itself as a plain pointer; a shared one
    // would be a cycle that never lets the session go. Media and visible content are weak, and
    // when either is gone its counts keep their defaults while the session's own counts are still
    // filled in.
    m_session->setActivityCounts([session, weak = std::weak_ptr(m_visibleContent), weakMedia = std::weak_ptr(m_media)] {
        library::PlenixLibrarySession::ActivityCounts counts;
        counts.mediaViewers = std::int64_t(session->media.peek().size());
        counts.retiringViewers = std::int64_t(session->retiring().count());
        counts.remoteAcquisitions = std::int64_t(session->acquisitions().count());
        if (const auto media = weakMedia.lock())
            counts.automaticMediaStarts = media->automaticMediaStarts();
        if (const auto visible = weak.lock()) {
            counts.peakVisiblePreparations = std::int64_t(visible->peakPreparations());
            counts.visiblePreparations = std::int64_t(visible->preparationsInFlight());
            counts.previewTasks = std::int64_t(visible->previewTasks());
            counts.peakMediaOwnership = std::int64_t(visible->peakMediaOwnership());
        }
        return counts;
    });
    // The session's maintenance tick runs a pass too.
    m_session->setServiceVisibleContent([weak = std::weak_ptr(m_visibleContent)] {
        if (const auto visible = weak.lock())
            visible->service();
    });
}

// Can be called more than once: the emoji queue is made on the first call only, while the
// session's open() is called each time. Without both timers and main queue the session is not
// opened at all. Link keeps call this too.
void LibraryWindowSession::open()
{
    // The first picker and the first symbol check then find the catalogue built.
    if (m_regular && !m_emojiWarmUp) {
        m_emojiWarmUp = std::make_unique<platform::SerialQueue>("local.plenix.emoji");
        m_emojiWarmUp->post([] { emoji::EmojiCatalog::prepare(); });
    }
    if (m_services.timers && m_services.main)
        m_session->open(*m_services.timers, *m_services.main);
}

// The window's callback takes plain text, so a failure is reduced to its message and success is
// reported as no value.
void LibraryWindowSession::reopenArchived(const library::FrameIdentity& frame, const library::PlenixIdentity& plenix,
    const commandbar::CommandBarTarget& from, bool reducedMotion, std::function<void(std::optional<std::string>)> done)
{
    m_session->reopenArchived(frame, plenix, from, reducedMotion,
        [done = std::move(done)](std::optional<library::LibraryFailure> failure) {
        done(failure ? std::optional<std::string>(failure->message) : std::nullopt);
    });
}

// Without a selected plenix, the theme and new tab answers keep their defaults, since both are
// asked about a particular plenix.
LibraryCommandState LibraryWindowSession::commandState() const
{
    // Observing reads, so a window's commands are refreshed when the session changes.
    LibraryCommandState state;
    state.ready = m_session->ready.get();
    state.loading = m_session->loading.get();
    state.canSelectPlenix = m_session->canSelectPlenix();
    state.canEdit = m_session->canEdit();
    state.suspendsBranchEdits = m_suspendsBranchEdits.get();
    state.selected = m_session->selected.get();
    if (state.selected) {
        state.canChangeTheme = m_session->canChangeTheme(*state.selected);
        using Admission = library::PlenixLibrarySession::NewTabAdmission;
        // Translates the session's admission into the window's own type, case by case. An
        // admission added to the session needs a case here too, or the state keeps its default.
        switch (m_session->newTabAdmission(*state.selected)) {
        case Admission::admitted:
            state.newTabAdmission = TabAdmission::admitted;
            break;
        case Admission::inactive:
            state.newTabAdmission = TabAdmission::inactive;
            break;
        case Admission::busy:
            state.newTabAdmission = TabAdmission::busy;
            break;
        case Admission::full:
            state.newTabAdmission = TabAdmission::full;
            break;
        }
    }
    return state;
}

// The selection's own frame is taken as the branch root. If the selection has no record, the
// default state is returned, without a root.
BranchState LibraryWindowSession::branchState(const FrameTarget& selection) const
{
    BranchState state;
    if (const auto record = m_session->record(selection)) {
        state.root = record->id;
        state.rootHasTarget = m_session->target(record->id).has_value();
        state.hasBranch = m_session->branchTidy().hasBranch(record->id);
        state.keepsBranchTidy = m_session->keepsBranchTidy(selection);
    }
    return state;
}

// One feedback adapter is made on the first tidy and reused, with its window pointer renewed at
// each call. The offer maker is set before the tidy starts, so the tidy finds it in place. The
// session shares the adapter and may answer later, even after the window has gone, which is why
// the adapter checks its pointer on each notice.
void LibraryWindowSession::tidyBranch(const library::FrameIdentity& root,
    const std::shared_ptr<platform::UndoManager>& undo, WindowFeedback& feedback)
{
    if (!m_branchFeedback)
        m_branchFeedback = std::make_shared<BranchFeedback>();
    m_branchFeedback->window = &feedback;
    // The user's tidy offers its Undo on the window's island.
    m_session->branchTidy().makeOffer =
        [weak = std::weak_ptr(m_branchFeedback)](const std::shared_ptr<platform::UndoManager>& undo,
            const std::shared_ptr<library::BranchTidyFeedback>&,
            std::function<void()> registration) -> std::shared_ptr<library::BranchUndoOffer> {
        // With no window to show an offer, the undo step is still registered directly, so the tidy
        // can be undone although no offer appears. The pointer is weak so that this maker, kept by
        // the session, does not hold the adapter.
        const auto mine = weak.lock();
        if (!mine || !mine->window) {
            registration();
            return nullptr;
        }
        auto offer = mine->window->makeBranchOffer(undo, registration);
        static const platform::Log log("local.plenix.browser", "Host");
        log.debug("branch notice: Branch tidied");
        return offer;
    };
    static const platform::Log log("local.plenix.browser", "Host");
    log.debug("The window tidies the branch of " + root.text());
    m_session->branchTidy().tidyBranch(root, undo, m_branchFeedback);
}

// Logs in any case, and passes the notice on only while a window is attached. The window takes the
// text first and the id second, the reverse of the order here.
void LibraryWindowSession::BranchFeedback::inputNotice(const library::Uuid& id, const std::string& text)
{
    static const platform::Log log("local.plenix.browser", "Host");
    log.debug("branch notice: " + text);
    if (window)
        window->inputNotice(text, id);
}

void LibraryWindowSession::BranchFeedback::branchBlocked(const library::Uuid& id, const library::FrameIdentity& frame,
    const std::string& name, std::uint64_t epoch)
{
    static const platform::Log log("local.plenix.browser", "Host");
    // The log gets the name joined to the fixed wording, while the window gets the name alone with
    // its frame and epoch.
    log.debug("branch notice: " + name + std::string(library::branchText::blocks));
    if (window)
        window->branchBlocked(id, frame, name, epoch);
}

void LibraryWindowSession::BranchFeedback::branchTidied(const library::Uuid& id)
{
    static const platform::Log log("local.plenix.browser", "Host");
    log.debug("branch notice: Branch tidied");
    if (window)
        window->branchTidied(id);
}

// No value means either that the target has no navigation state or that its history has no current
// entry.
std::optional<library::HistoryIdentity> LibraryWindowSession::currentHistoryEntry(const FrameTarget& target) const
{
    const auto found = m_session->navigationStates().find(target);
    if (!found)
        return std::nullopt;
    return found->history.current;
}

// Clears the earlier entry before looking for the new one. If A was set and B is asked for but is
// not in the history, the result is no reload entry, not a leftover A.
void LibraryWindowSession::setReloadEntry(const FrameTarget& target,
    const std::optional<library::HistoryIdentity>& entry)
{
    auto& navigation = m_session->navigation(target);
    navigation.reloadEntry.reset();
    if (!entry)
        return;
    if (const auto found = navigation.history.entries.find(*entry); found != navigation.history.entries.end())
        navigation.reloadEntry = found->second;
}

// A pending token is what marks an acquisition under way; a target without navigation state is not
// acquiring.
bool LibraryWindowSession::acquiring(const FrameTarget& target) const
{
    const auto found = m_session->navigationStates().find(target);
    return found && found->pendingToken.has_value();
}

// Connectors are keyed by the child frame, so a child has at most one source. The connector is
// returned by value and later changes to the table do not show in it.
std::optional<library::FrameConnector> LibraryWindowSession::sourceEdge(const library::FrameIdentity& child) const
{
    const auto found = m_session->frames().connectors().find(child);
    if (found == m_session->frames().connectors().end())
        return std::nullopt;
    return found->second;
}

} // namespace plenix::window
