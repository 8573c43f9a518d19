/*
 * Builds what a browser window is made of and hands it to the application host.
 * `browserNeighbours` makes one parts object that the regular windows share; through it the host
 * asks for a model, its content and the pieces attached to that content, while private windows get
 * their board from `makePrivateBoard`. Both kinds rest on `BrowserWindowModel`, which owns the
 * window model together with the bridge, tabs, pages and undo manager that the model borrows by
 * pointer. Because of that borrowing, members are declared in the order in which they must outlive
 * one another, and most callbacks hold weak or guarded pointers and answer "none" or false once
 * their target is gone.
 */
#include "app/host/desktop/BrowserWindowParts.h"

#include "app/private/PrivateSession.h"
#include "app/private/PrivateWindowHost.h"
#include "platform/Environment.h"
#include "app/host/WindowCapture.h"

#include "app/frames/tabs/FrameNavigationSession.h"
#include "app/host/ActiveFrameBlocker.h"
#include "app/host/CaptureSiteMenuItem.h"
#include "app/host/WindowSharing.h"
#include "app/host/Blocker.h"
#include "app/host/BlockerPanel.h"
#include "app/host/BridgePickups.h"
#include "app/host/HostUpdates.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/host/PrivatePDFSaving.h"
#include "app/host/PlenixChromiumWindow.h"
#include "app/host/ProfileCaptureRules.h"
#include "app/host/QuickLookBrowsing.h"
#include "app/host/QuickLookWindow.h"
#include "app/host/WindowLinkDestination.h"
#include "app/host/RegularWindowHost.h"
#include "app/host/WindowDownloads.h"
#include "app/host/ViewSessionBridge.h"
#include "app/host/WebAttachmentPicker.h"
#include "app/host/WindowPageDialogs.h"
#include "app/host/WindowSettings.h"
#include "app/commandbar/CommandBarSubmission.h"
#include "app/library/session/LiveCommandBarFeed.h"
#include "app/library/session/SessionSwitches.h"
#include "app/library/store/LibraryStore.h"
#include "app/services/feedback/FeedbackIntake.h"
#include "app/uikit/ChromeClock.h"
#include "app/uikit/WindowNotifications.h"
#include "app/window/BrowserModel.h"
#include "app/window/IslandFeedback.h"
#include "app/window/LibraryWindowSession.h"
#include "app/window/NativeWindowParts.h"
#include "app/window/SessionBookmarksDock.h"
#include "app/window/WindowArtworkQueue.h"
#include "app/host/desktop/BrowserDesktop.h"
#include "app/window/content/BrowserContent.h"
#include "app/window/content/BrowserWindowContent.h"
#include "app/window/content/PlenixContentView.h"
#include "app/host/MediaPickupViews.h"
#include "native/bridge/BrowserBridge.h"
#include "native/bridge/BrowserPage.h"
#include "native/bridge/PagePressure.h"
#include "native/view/PlenixHostView.h"
#include "native/view/StartupMoments.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/ExitStatus.h"
#include "platform/UndoManager.h"
#include "platform/desktop/SavedFileOpener.h"
#include "platform/qt/Bundle.h"
#include "platform/qt/MainQueue.h"
#include "platform/qt/updater/BrowserUpdates.h"
#include "sdk/core/ChromiumContext.h"

#include <QApplication>

#include <charconv>
#include <map>
#include <string_view>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace plenix::host {

namespace {

// Holds a model observation for as long as the window's content lives.
class HeldObservation final : public QObject {
public:
    HeldObservation(library::ObservationToken token, QObject* parent)
        : QObject(parent)
        , m_token(std::move(token))
    {
    }

private:
    // Nobody keeps a pointer to this object: the parent deletes it as its child, and the token is
    // released then.
    library::ObservationToken m_token;
};

// Files dropped on the board and links kept on it are told in the host's debug log.
const platform::Log& boardLog()
{
    // Made on the first call and shared by all later ones, so callers need not keep a log of their
    // own.
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// The live pages the bridge asks for, made by the window's host; a page the host cannot make
// now is none, which the bridge takes as a refusal.
class HostEmbeddedPages final : public native::PlenixEmbeddedPageFactory {
public:
    // `pages` is the window's host, which outlives the window's model.
    explicit HostEmbeddedPages(host::PlenixEmbeddedPageFactory& pages)
        : m_pages(pages)
    {
    }
    std::unique_ptr<native::PlenixEmbeddedPage> makePage() override
    {
        // The adapter is tested before it is moved, since a null one must come out as a null page
        // and not as a page wrapped around nothing.
        auto adapter = m_pages.makePage();
        return adapter ? PlenixChromiumPage::embedded(std::move(adapter)) : nullptr;
    }
    // Passes the host's answer through unchanged, and hands `resume` over with it; this class
    // keeps no list of waiting pages itself.
    bool deferPage(std::function<void()> resume) override { return m_pages.deferPage(std::move(resume)); }

private:
    host::PlenixEmbeddedPageFactory& m_pages;
};

// The services that regular and private windows have in common. `servicesForThis` calls it for
// each `BrowserWindowModel`, then adds the session maker and, for a window with a download shelf,
// replaces the feedback maker. The makers run after this function has returned, so they capture by
// value whatever they need from its locals.
window::NativeWindowServices nativeServices()
{
    // The window's switches, read from the process environment once when it is made.
    const native::EnvironmentLookup environment = native::processEnvironment();
    window::NativeWindowServices services;
    services.runtimeSwitches = native::RuntimeSwitches::read(environment);
    // The settings and pressure switches are read here, in the capture list, so that repeated
    // calls of this maker give bridges with the same values. `environment` is copied in as well
    // because the host view reads its own settings from it later.
    services.bridgeServices = [environment, settings = native::BridgeSettings::read(environment),
                                  pressureSwitches = native::PagePressureSwitches::read(environment)] {
        auto bridge = native::BrowserBridgeServices::system();
        bridge.settings = settings;
        // The view's settings are read when a view is made, but from the lookup captured above.
        bridge.makeHostView = [environment](QRectF frame,
                                  bool privateWindow) -> std::unique_ptr<native::PlenixHostViewPort> {
            view::HostViewServices services;
            services.settings = view::ViewSettings::read(environment, true);
            return std::make_unique<view::PlenixHostView>(frame, privateWindow, std::move(services));
        };
        // Without a reading of the machine's memory pressure no page starts automatically.
        const uikit::ChromeClock chrome = uikit::ChromeClock::system();
        native::PagePressureEnvironment pressure;
        // This is a bare pointer into the timers, so they have to live as long as the sampler
        // maker uses the clock; the same timers are handed over on the next line.
        pressure.clock = &chrome.timers->clock();
        pressure.timers = chrome.timers;
        pressure.main = chrome.executor;
        pressure.switches = pressureSwitches;
        bridge.makePressureSampler = native::PagePressure::maker(std::move(pressure));
        return bridge;
    };
    // The diagnosis records of PLENIX_TELEMETRY_DIR are stamped on the main queue's clock.
    const uikit::ChromeClock clock = uikit::ChromeClock::system();
    // The clock is passed as an address and not as a value, so it too relies on the timers
    // outliving the services.
    services.telemetry = {&clock.timers->clock(), clock.executor, nullptr};
    // Leaves Qt's event loop instead of ending the process on the spot, so `main` still gets to
    // return. The status is asked for when the call comes, which lets a status requested late in
    // the run count.
    services.terminate = [] { QCoreApplication::exit(platform::requestedExitStatus()); };
    services.libraryRoot = library::LibraryStore::defaultRoot(library::LibraryStore::processEnvironment());
    services.makeDock = [](window::BookmarkFixtureSet fixtures,
                            std::size_t capacity) -> std::unique_ptr<window::WindowBookmarksDock> {
        return std::make_unique<window::SessionBookmarksDock>(fixtures, capacity);
    };
    // Each window's covers and tab thumbnails, answered on the main queue.
    services.makeArtwork = [executor = clock.executor]() -> std::unique_ptr<window::WindowArtwork> {
        return std::make_unique<window::WindowArtworkQueue>(*executor);
    };
    // Each window's notices go to its feedback model, which its island draws. Saved files open
    // through the desktop, which never runs them.
    services.makeFeedback = [](bool) -> std::unique_ptr<window::WindowFeedback> {
        bookmarks::FeedbackWorkspace workspace;
        workspace.open = [](const std::filesystem::path& file) { return platform::openSavedFile(file); };
        workspace.reveal = [](const std::filesystem::path& file) { platform::revealInFileManager(file); };
        return std::make_unique<window::IslandFeedback>(nullptr, std::move(workspace));
    };
    return services;
}

// A link the window model accepted, as the host holds it until the engine's page arrives.
class ModelAcceptedLink final : public AcceptedLink {
public:
    explicit ModelAcceptedLink(window::AcceptedLink accepted)
        : link(std::move(accepted))
    {
    }
    void finish() override { link.finish(); }
    // `adoptLink` casts back to this class to reach the link and give it to the model again, so
    // the object has to be kept from `acceptLink` until the page is adopted or the link is
    // finished.
    const window::AcceptedLink link;
};

// The drops of the window's pickups over its library session. Dropped links land beside their
// source frame and are kept there as web frames; dropped images land as media frames.
class SessionDropLibrary final : public PickupDropLibrary {
public:
    // Holds its three targets weakly, so a pickup still in the air cannot keep a closed window's
    // library alive. Every method locks what it needs and answers false, zero or a failure when
    // that is gone. Link drops go in steps: `reserveLinkDrop` files a placement under the child's
    // text, `keepLink` uses it up or `keepDroppedPreview` borrows it, and `endLinkDrop` clears it.
    SessionDropLibrary(std::weak_ptr<library::PlenixLibrarySession> session, std::weak_ptr<library::ImageDrops> images,
        std::weak_ptr<library::PreviewKeeps> keeps)
        : m_session(std::move(session))
        , m_images(std::move(images))
        , m_keeps(std::move(keeps))
    {
    }

    void refuseImageDrop(std::string message) override
    {
        if (auto session = m_session.lock())
            session->refuseImageDrop(std::move(message));
    }
    // Three conditions must hold together: the source frame still has a record, the record is not
    // archived, and its plenix admits a new tab. Reading `session` in the last test needs no check
    // of its own, because a record exists only when the session could be locked.
    bool admitsDropFrom(std::uint64_t plenix, std::uint64_t frame) const override
    {
        auto session = m_session.lock();
        const auto record = session ? session->record({plenix, frame}) : std::nullopt;
        return record && !record->archivedAt
            && session->newTabAdmission(record->plenix) == library::PlenixLibrarySession::NewTabAdmission::admitted;
    }
    bool imageDropInProgress() const override
    {
        // A session that is gone counts as having no drop in progress, so this answer alone does
        // not promise that a new drop can start; `startImageDrop` still has to be asked.
        auto session = m_session.lock();
        return session && session->imageDrop().has_value();
    }
    std::size_t mediaOwnerCount() const override
    {
        auto session = m_session.lock();
        return session ? session->mediaOwnerCount() : 0;
    }
    bool startImageDrop(const std::string& id, std::uint64_t plenix, std::uint64_t frame,
        const PlenixSavedGeometry& geometry, const std::string& address, ImageRead read, ImageLand land,
        std::function<void()> complete) override
    {
        // When the image drops are gone the answer is false and neither `read`, `land` nor
        // `complete` is called, so the caller has to clean up on false.
        const auto images = m_images.lock();
        if (!images)
            return false;
        // Filled by position: frame, stacking, x, y, width, height. The reverse conversion in
        // `landing` uses the same order, and a field added to either struct has to be placed in
        // both.
        const native::BrowserSavedFrame at {geometry.frame, geometry.stacking, geometry.x, geometry.y, geometry.width,
            geometry.height};
        // Turns the library's geometry and image back into the host's types before calling `land`.
        // An empty `land` is allowed and simply skipped.
        auto landing =
            [land = std::move(land)](const native::BrowserSavedFrame& saved, const library::DecodedImage& image) {
            if (land)
                land(PlenixSavedGeometry {saved.frameID, saved.stacking, saved.x, saved.y, saved.width, saved.height},
                    DecodedImage {image.image, image.intrinsicSize});
        };
        return images->startImageDrop(id, {plenix, frame}, at, address, std::move(read), std::move(landing),
            std::move(complete));
    }
    void cancelImageDrop(const std::string& id) override
    {
        if (const auto images = m_images.lock())
            images->cancelImageDrop(id);
    }
    std::expected<LinkDropPlacement, library::LibraryFailure> reserveLinkDrop(std::uint64_t plenix, std::uint64_t frame,
        const PlenixSavedGeometry& geometry) override
    {
        // Returns the same refusal that the keeps report when their reservation or the library is
        // missing, so the caller sees one kind of failure for a source that has gone away.
        auto session = m_session.lock();
        if (!session)
            return std::unexpected(library::LibraryFailure(library::LibraryRefusal::sourcePlenixUnavailable));
        // The session picks the place; this class merely records and translates it. A refusal goes
        // back as the session gave it, and nothing is filed in `m_reserved`.
        const auto placed = session->reserveLinkDrop({plenix, frame},
            native::BrowserSavedFrame {geometry.frame, geometry.stacking, geometry.x, geometry.y, geometry.width,
                geometry.height});
        if (!placed)
            return std::unexpected(placed.error());
        // Filed under the text that is also returned as `placement.child`, the key by which the
        // later steps find it. Reserving the same child again replaces the earlier placement
        // instead of keeping the old one.
        m_reserved.insert_or_assign(placed->child.text(), *placed);
        LinkDropPlacement placement;
        placement.originPlenix = placed->origin.plenix;
        placement.originFrame = placed->origin.frame;
        placement.targetPlenix = placed->target.plenix;
        placement.targetFrame = placed->target.frame;
        placement.child = placed->child.text();
        // The edge is filed on the plenix the link lands on, not on the one it came from, should
        // the two differ.
        placement.edgePlenix = placed->target.plenix;
        placement.bounds = QRectF(placed->bounds.x, placed->bounds.y, placed->bounds.width, placed->bounds.height);
        return placement;
    }
    // No preview page of the link is kept while it is carried: the kept frame loads the link
    // itself, as long as the page it came out of still shows the document it was lifted from.
    std::function<void()> keepLink(const LinkDropPlacement& placement, std::uint64_t, const std::string& address,
        std::uint64_t sourcePage, std::uint64_t generation,
        std::function<void(std::optional<library::LibraryFailure>)> done) override
    {
        // Taken out of the map before anything is checked, so one reservation serves one keep: a
        // second call for the same child, or a retry after a failure below, finds nothing. The
        // extracted node keeps the placement alive until `mapped()` is passed on at the end.
        auto reserved = m_reserved.extract(placement.child);
        const auto keeps = m_keeps.lock();
        const auto session = m_session.lock();
        // A failure is told through `done` before this function returns, so the caller must be
        // ready for that. The function handed back does nothing, which lets the caller cancel
        // without first testing it.
        if (reserved.empty() || !keeps || !session) {
            if (done)
                done(library::LibraryFailure(library::LibraryRefusal::sourcePlenixUnavailable));
            return [] {};
        }
        // The two closures below are handed to the keeps and may be called later, so they take a
        // weak pointer; a strong one would hold the library session open for as long as the keep
        // lasts.
        const std::weak_ptr<library::PlenixLibrarySession> weak = session;
        // Compares the page's current document generation with the one at lift time. Lifted at
        // generation 7 and still at 7, the keep may go on; once the bridge reports 8, or the
        // session is gone, it may not.
        auto valid = [weak, sourcePage, generation] {
            const auto session = weak.lock();
            return session && session->bridge().documentGenerationForPage(sourcePage) == generation;
        };
        // An answer of 0 from `prepareFrame` is taken as success and any other as failure. Mind
        // the order: the frame goes first here, while a `FrameTarget` is written plenix first.
        auto transfer = [weak, address](const library::FrameTarget& target) {
            const auto session = weak.lock();
            return session && session->bridge().prepareFrame(target.frame, target.plenix, address, false) == 0;
        };
        // The address is given twice because the second place is the title, as in
        // `keepDroppedPreview` below, and a link kept without its page has no title yet. The
        // function returned cancels the keep.
        return keeps->keepDroppedPreview(reserved.mapped(), address, address, std::move(valid), std::move(transfer),
            [done = std::move(done), frame = placement.targetFrame](library::PreviewKeeps::DropEnding ending) {
            boardLog().debug("A dropped link "
                + (ending.kept() ? "is kept as frame " + std::to_string(frame) : std::string("was not kept")));
            if (done)
                done(std::move(ending.failure));
        });
    }

    std::function<void()> keepDroppedPreview(const LinkDropPlacement& placement, const std::string& address,
        const std::string& title, std::function<bool()> valid,
        std::function<bool(std::uint64_t, std::uint64_t)> transfer,
        std::function<void(std::optional<library::LibraryFailure>)> done) override
    {
        // Kept until the landing ends: a staging page that moved on to another document is kept
        // again at the same placement.
        const auto reserved = m_reserved.find(placement.child);
        // The reservation is looked up and left in the map, unlike in `keepLink`; `endLinkDrop` is
        // what removes it. So the caller may come here several times for one landing.
        const auto keeps = m_keeps.lock();
        if (reserved == m_reserved.end() || !keeps) {
            if (done)
                done(library::LibraryFailure(library::LibraryRefusal::sourcePlenixUnavailable));
            return [] {};
        }
        // Adapts the library's target to the caller's two numbers, plenix first and then frame. An
        // empty `transfer` counts as a refusal, not as a success.
        auto into = [transfer = std::move(transfer)](const library::FrameTarget& target) {
            return transfer && transfer(target.plenix, target.frame);
        };
        return keeps->keepDroppedPreview(reserved->second, address, title, std::move(valid), std::move(into),
            [done = std::move(done), frame = placement.targetFrame](library::PreviewKeeps::DropEnding ending) {
            boardLog().debug("A dropped link "
                + (ending.kept() ? "is kept as frame " + std::to_string(frame) + " with its staged page"
                                 : std::string("was not kept")));
            // A cancelled keep ends without a sentence, but not as kept.
            if (done)
                done(ending.kept() ? std::nullopt : std::optional(ending.failure.value_or(library::LibraryFailure {})));
        });
    }

    // Erasing a child that is not there does nothing, so this may follow a `keepLink` that has
    // already taken the placement out.
    void endLinkDrop(const std::string& child) override { m_reserved.erase(child); }

private:
    std::weak_ptr<library::PlenixLibrarySession> m_session;
    std::weak_ptr<library::ImageDrops> m_images;
    std::weak_ptr<library::PreviewKeeps> m_keeps;
    // Placements reserved for links still landing, by the new frame's identity.
    std::map<std::string, library::PlenixLibrarySession::LinkDropPlacement> m_reserved;
};

// The window model as the host reads it.
std::shared_ptr<services::FeedbackSender> feedbackIntake()
{
    // Gathers where feedback may be sent from two sources, the process environment and the
    // bundle's own host entry, and leaves the choice to `feedbackEndpoint`. The environment is
    // passed as a function, so the names to look up stay with that code. A missing bundle entry
    // becomes an empty host.
    services::FeedbackEndpointSource source;
    source.environment = [](const char* name) { return platform::environmentValue(name); };
    source.bundleHost = QString::fromStdString(platform::Bundle::main().string("PlenixFeedbackHost").value_or(""));
    return std::make_shared<services::FeedbackIntake>(services::feedbackEndpoint(source));
}

// The file actions of the feedback island's saved-download notices reach the window's files
// through its shelf.
class ShelfDownloadFiles final : public bookmarks::FeedbackDownloadFiles {
public:
    // Weak, because the island that holds these file actions may outlast the shelf, and its
    // notices should not keep the shelf alive.
    explicit ShelfDownloadFiles(std::weak_ptr<downloads::DownloadShelf> shelf)
        : m_shelf(std::move(shelf))
    {
    }
    void actionReference(const downloads::SavedDownloadFile& file, bool requiresReadAccess,
        std::function<void(std::optional<downloads::DownloadFileReference>)> reply) override
    {
        // Without a shelf the reply comes at once, before this call returns; with one it comes
        // when the shelf's files answer. In both cases a missing reference is told as none, so the
        // caller has a single path for "file not reachable".
        const auto shelf = m_shelf.lock();
        if (!shelf) {
            reply(std::nullopt);
            return;
        }
        shelf->folder().files().actionReference(file, requiresReadAccess,
            [reply = std::move(reply)](std::optional<downloads::DownloadFileReference> reference) {
            reply(std::move(reference));
        });
    }

private:
    std::weak_ptr<downloads::DownloadShelf> m_shelf;
};

// Joins the window model with everything it borrows and answers the host's questions about it.
// Hosts name pages by a "plenix:frame" text, which `currentFrame` and `frameOf` write and
// `activePage` reads back. The native bridge may be missing, and so may a library session of the
// real kind, so the methods that need one ask for it afresh and have an answer for its absence.
class BrowserWindowModel final : public RegularWindowModel {
public:
    // `parts` is the first member, so `servicesForThis` runs before the other members exist. It
    // may store `this` in a closure but must not touch the members or run that closure yet. A null
    // shelf is allowed and is what a private board passes.
    explicit BrowserWindowModel(const std::shared_ptr<downloads::DownloadShelf>& shelf)
        : parts(servicesForThis(shelf))
    {
    }

    bool quitting() const override { return model->quitting(); }
    bool hasFocusedWebpage() const override { return model->focusedWebpage.peek() != nullptr; }
    // The frame in focus, else the selected web page, as "plenix:frame".
    std::optional<std::string> currentFrame() const override
    {
        std::optional<library::FrameTarget> target;
        // The frame in focus wins over the selection, and a selection whose frame is 0 counts as
        // no page. Frame 12 on plenix 3 comes out as "3:12".
        if (const auto& focused = model->focusedWebpage.peek())
            target = focused->id();
        else if (const auto& selected = model->selection.peek(); selected.webpage && selected.target.frame != 0)
            target = selected.target;
        if (!target)
            return std::nullopt;
        return std::to_string(target->plenix) + ":" + std::to_string(target->frame);
    }
    // The adapter of the live page the bridge binds to that frame, or none.
    std::shared_ptr<PlenixChromiumPage> activePage(const std::string& frame) const override
    {
        native::BrowserBridge* bridge = model->bridge().nativeBridge();
        // Splits at the first colon and wants a whole number on both sides. "3:12" gives plenix 3
        // and frame 12, while "3", "3:", "3:12x" and "3:1:2" all give none.
        const auto colon = frame.find(':');
        if (!bridge || colon == std::string::npos)
            return nullptr;
        std::uint64_t plenix = 0;
        std::uint64_t id = 0;
        // `from_chars` stops quietly at the first character that is not a digit, so the end is
        // compared too; without that, "12x" would pass as 12. A number too large for 64 bits comes
        // back as an error and is refused as well.
        const auto parse = [](std::string_view text, std::uint64_t& value) {
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            return error == std::errc() && end == text.data() + text.size();
        };
        if (!parse(std::string_view(frame).substr(0, colon), plenix)
            || !parse(std::string_view(frame).substr(colon + 1), id))
            return nullptr;
        const auto page = bridge->boundPage(plenix, id);
        // A frame can be bound to a page record whose live page is not there yet or no longer
        // there, so that is tested before it is dereferenced.
        return page && page->embeddedPage() ? PlenixChromiumPage::adapterOf(*page->embeddedPage()) : nullptr;
    }
    std::optional<std::string> frameOf(const PlenixChromiumPage& adapter) const override
    {
        native::BrowserBridge* bridge = model->bridge().nativeBridge();
        const auto id = adapter.pageID();
        // The way back from an adapter to its frame, by the page's number. An adapter without a
        // number, a page the bridge no longer knows and a page with frame 0 all give none.
        const auto page = bridge && id ? bridge->page(*id) : nullptr;
        if (!page || page->frameID == 0)
            return std::nullopt;
        return std::to_string(page->plenixID) + ":" + std::to_string(page->frameID);
    }
    bool showsReleaseConfirmation() const override { return model->showsReleaseConfirmation.peek(); }
    bool showsUnloadConfirmation() const override { return model->showsUnloadConfirmation.peek(); }
    // Links the opener's page opens go to the window model, which sets a slot beside it aside.
    std::shared_ptr<AcceptedLink> acceptLink(std::uint64_t request, std::uint64_t opener, bool foreground) override
    {
        native::BrowserBridge* bridge = model->bridge().nativeBridge();
        // An opener that cannot be found does not end the matter here: the model is asked with a
        // null page and decides for itself. A null result of this method means the model refused
        // the link.
        const auto page = bridge ? bridge->page(opener) : nullptr;
        const auto* embedded = page ? page->embeddedPage().get() : nullptr;
        auto accepted = model->acceptLink(request, opener, embedded, foreground);
        return accepted ? std::make_shared<ModelAcceptedLink>(std::move(*accepted)) : nullptr;
    }
    bool adoptLink(const std::shared_ptr<PlenixChromiumPage>& page, std::uint64_t opener,
        const std::shared_ptr<AcceptedLink>& link) override
    {
        // The cast does two checks in one, since a null link and a link of another class both come
        // out null. The page is wrapped for the model only after these checks, so a refused call
        // leaves nothing half adopted.
        const auto* accepted = dynamic_cast<const ModelAcceptedLink*>(link.get());
        if (!page || !accepted)
            return false;
        return model->adoptLink(PlenixChromiumPage::embedded(page), opener, accepted->link);
    }
    // Pickups ask the window's bridge for frames and slots, and its view for the camera and the
    // release of a landing.
    std::shared_ptr<PickupBridge> pickupBridge() const override
    {
        native::BrowserBridge* bridge = model->bridge().nativeBridge();
        // Leaves `m_pickups` unset when there is no bridge, so a later call can still make it once
        // the bridge exists.
        if (!bridge)
            return nullptr;
        // Made once and then handed out again, so all callers share one set of handlers. These
        // hold the bridge as a bare pointer and are good only while the model's bridge lives. The
        // view is another matter: each handler asks the bridge for it anew and copes with having
        // none.
        if (!m_pickups) {
            BridgePickupHandlers handlers;
            // Without a view, or without a camera to save for that plenix, the answer is a default
            // camera and not a missing one, since the handler's result has no way to say "none".
            handlers.savedCamera = [bridge](std::uint64_t plenix) {
                const auto* view = bridge->plenixView();
                const auto camera = view ? view->cameraToSave(plenix) : std::nullopt;
                return camera ? native::BrowserSavedCamera {camera->x, camera->y, camera->scale}
                              : native::BrowserSavedCamera {};
            };
            handlers.zoomPickupInPlenix = [bridge](std::uint64_t plenix, QPointF at, double magnification) {
                auto* view = bridge->plenixView();
                return view && view->zoomPickupInPlenix(plenix, at, magnification);
            };
            handlers.panPickupInPlenix = [bridge](std::uint64_t plenix, QPointF by) {
                auto* view = bridge->plenixView();
                return view && view->panPickupInPlenix(plenix, by);
            };
            handlers.finishPickupCameraInPlenix = [bridge](std::uint64_t plenix) {
                if (auto* view = bridge->plenixView())
                    view->finishPickupCameraInPlenix(plenix);
            };
            // The guides are the real view's: a view of another kind joins nothing.
            const auto realView = [bridge] { return dynamic_cast<view::PlenixHostView*>(bridge->plenixView()); };
            handlers.pickupConnector = [realView](std::uint64_t frame, std::uint64_t plenix, QPointF point, QRectF card,
                                           bool landing, const QWidget* inView) -> std::optional<QPainterPath> {
                const auto* view = realView();
                return view ? view->pickupConnectorForFrame(frame, plenix, point, card, landing, inView) : std::nullopt;
            };
            // Answers 0 for "no frame" when the view is not the real one, as does the handler
            // after it; elsewhere in this class 0 likewise stands for no frame.
            handlers.pointedHeaderAtPlenixPoint = [realView](QPointF point) -> std::uint64_t {
                const auto* view = realView();
                return view ? view->pointedHeaderAtPlenixPoint(point) : 0;
            };
            handlers.frameUnderPointerIncludingImages = [realView](bool images) -> std::uint64_t {
                const auto* view = realView();
                return view ? view->frameUnderPointerIncludingImages(images) : 0;
            };
            handlers.releaseLanding = [bridge](std::uint64_t frame, std::uint64_t plenix) {
                if (auto* view = bridge->plenixView())
                    view->releaseLanding(frame, plenix);
            };
            m_pickups = bridgePickups(*bridge, std::move(handlers));
        }
        return m_pickups;
    }
    std::shared_ptr<PickupDropLibrary> dropLibrary() const override
    {
        // Drops need the session, image drops and keeps of the real library session, so a window
        // with another kind of library has no drop library. Once made it is shared, which matters
        // because the reservations live inside it: a fresh one would not know the links still
        // landing.
        const auto* real = dynamic_cast<const window::LibraryWindowSession*>(model->library().get());
        if (!real)
            return nullptr;
        if (!m_drops)
            m_drops = std::make_shared<SessionDropLibrary>(real->shared(), real->imageDrops(), real->previewKeeps());
        return m_drops;
    }
    void presentLinkNotice(sdk::ChromiumUUID, const std::string&) override { }
    void inputNotice(sdk::ChromiumUUID id, const std::string& text) override
    {
        // The window's feedback takes the text first and the page's identity second, the reverse
        // of this method.
        model->windowFeedback().inputNotice(text, id);
    }
    void downloadSaved(const platform::Uuid& transfer, const downloads::SavedDownloadFile& file) override
    {
        // Feedback of a kind that has no presentation drops the notice; the saved file itself is
        // not affected.
        if (auto* presentation = model->windowFeedback().presentation())
            presentation->presentSavedDownload(file, transfer);
    }
    void returnToDownloadSource(std::uint64_t pageID, std::function<bool()> valid) override
    {
        native::BrowserBridge* bridge = model->bridge().nativeBridge();
        const auto page = bridge ? bridge->page(pageID) : nullptr;
        // The page number is turned into a frame at this moment. If the page has been closed or
        // the window has no real session, the request is dropped and `valid` is not called.
        if (auto* live = session(); live && page)
            live->returnToDownloadSource({page->plenixID, page->frameID}, std::move(valid));
    }
    void quit() override { model->quit(); }
    bool libraryOpening() const override
    {
        const auto* live = session();
        return live && live->opening();
    }

    library::PlenixLibrarySession* session() const
    {
        // Null when the window's library is of another kind. The pointer is borrowed from the
        // model's library, so it must not be kept longer than the model.
        const auto* real = dynamic_cast<const window::LibraryWindowSession*>(model->library().get());
        return real ? &real->session() : nullptr;
    }

    // In the order they go in: the model goes first, its session bridge, tab model and parts
    // after it, since its library session borrows them.
    window::NativeWindowParts parts;
    // Empty until the session maker in `servicesForThis` fills it while the window model is being
    // created. The library session points into it, as it does into `tabs`.
    std::unique_ptr<ViewSessionBridge> sessionBridge;
    frames::FrameNavigationSession tabs;
    // The window's one undo manager, which the model hands to its views.
    std::shared_ptr<platform::UndoManager> undo =
        std::make_shared<platform::UndoManager>(*uikit::ChromeClock::system().executor);
    // The model's options point at this factory, so `makeModel` and `makePrivateBoard` fill it
    // before they create the model, and its place above `model` lets it be destroyed after it.
    std::unique_ptr<HostEmbeddedPages> pages;
    // Shared so that closures kept by panels and menus can watch it weakly. It stays null until
    // creation has succeeded, which is why the attaching functions test it.
    std::shared_ptr<window::BrowserModel> model;
    // Keeps the window's bridge told of the private contexts open; dropped before the model.
    std::shared_ptr<incognito::PrivateContextCount::Listener> privateContexts;

private:
    // The window holds it weakly.
    mutable std::shared_ptr<SessionDropLibrary> m_drops;
    mutable std::shared_ptr<PickupBridge> m_pickups;
    // Completes the common services with what belongs to this one window. The session maker
    // captures `this` and ends up in `parts`, so the object has to stay at its address; it is
    // created by `make_shared` and not moved afterwards.
    window::NativeWindowServices servicesForThis(const std::shared_ptr<downloads::DownloadShelf>& downloads)
    {
        auto services = nativeServices();
        if (downloads) {
            // Replaces the maker from `nativeServices` so that saved-download notices can reach
            // files through the shelf. The shelf is captured weakly, leaving its lifetime to those
            // who passed it in.
            services.makeFeedback = [shelf = std::weak_ptr(downloads)](
                                        bool) -> std::unique_ptr<window::WindowFeedback> {
                bookmarks::FeedbackWorkspace workspace;
                workspace.open = [](const std::filesystem::path& file) { return platform::openSavedFile(file); };
                workspace.reveal = [](const std::filesystem::path& file) { platform::revealInFileManager(file); };
                return std::make_unique<window::IslandFeedback>(std::make_shared<ShelfDownloadFiles>(shelf),
                    std::move(workspace));
            };
        }
        services.makeSession =
            [this](const window::WindowSessionRequest& request) -> std::shared_ptr<window::WindowLibrarySession> {
            // The request may come without a bridge, and the bridge's view may be of another kind.
            // Either way no session is made, and `session()` then answers null for this window.
            native::BrowserBridge* bridge = request.bridge ? request.bridge->nativeBridge() : nullptr;
            auto* view = bridge ? dynamic_cast<view::PlenixHostView*>(bridge->plenixView()) : nullptr;
            if (!view)
                return nullptr;
            // Has to exist before the session, which gets its address a few lines down. Both it
            // and `tabs` are members and not locals because the session goes on using them after
            // this closure returns.
            sessionBridge = std::make_unique<ViewSessionBridge>(*bridge, *view);
            const uikit::ChromeClock clock = uikit::ChromeClock::system();
            window::LibrarySessionServices made;
            made.bridge = sessionBridge.get();
            made.tabs = &tabs;
            made.bookmarks = request.bookmarks;
            made.timers = clock.timers;
            made.main = clock.executor;
            made.switches = library::SessionSwitches::read(platform::environmentValue);
            made.searchEndpoint = commandbar::CommandBarSubmission::searchEndpoint(platform::environmentValue);
            // A regular window's session shares the regular windows' unread marks, a private
            // one keeps its own and a switcher-only source; the session decides which.
            made.makeCommandSearch = library::liveCommandBarFeeds(platform::MainQueue::executor());
            auto session = std::make_shared<window::LibraryWindowSession>(request, std::move(made));
            // The import itself is done elsewhere; this hook merely logs how each file ended. A
            // missing frame means the file was not imported.
            if (const auto& imports = session->fileImports())
                imports->imported = [](const std::filesystem::path& file, std::optional<library::FrameTarget> frame) {
                    boardLog().debug("The file " + file.filename().string()
                        + (frame ? " became frame " + std::to_string(frame->frame) : std::string(" was not imported")));
                };
            // Set on the bridge, with the imports held weakly so the handler does not keep them
            // alive. The drop is taken when `importFiles` accepts the files. The point serves the
            // log alone, cut to whole numbers: a drop at 120.7, 48.2 is logged as "120,48".
            bridge->setFilesDropped(
                [imports = std::weak_ptr(session->fileImports())](const std::vector<std::string>& files,
                    QPointF point) {
                const auto live = imports.lock();
                const bool taken = live && live->importFiles({files.begin(), files.end()});
                boardLog().debug(std::to_string(files.size()) + " files dropped on the board at "
                    + std::to_string(int(point.x())) + "," + std::to_string(int(point.y()))
                    + (taken ? " are imported" : " were refused"));
            });
            return session;
        };
        return services;
    }
};

// The window's link preview panel over its content, opened and ended through the window's panel.
void attachQuickLook(window::content::BrowserWindowContent& content, BrowserWindowModel& browser,
    std::shared_ptr<QuickLookBrowsing> browsing, LinkDestinationViews* views,
    const std::shared_ptr<WindowLinkDestination>& links)
{
    auto* window = &content;
    // The services below are kept by the panel, so they watch the model weakly; a strong pointer
    // would let an open preview keep a closing window's model alive.
    const std::weak_ptr<window::BrowserModel> weakModel = browser.model;
    QuickLookWindowServices services;
    services.bridge = browser.model->bridge().nativeBridge();
    services.focusedWebpage = [weakModel]() -> std::optional<library::FrameTarget> {
        const auto model = weakModel.lock();
        const auto& focused = model ? model->focusedWebpage.peek() : nullptr;
        return focused ? std::optional<library::FrameTarget>(focused->id()) : std::nullopt;
    };
    // Stays unset for a window whose library is not the real session, so the panel has to do
    // without keeps there.
    if (const auto* real = dynamic_cast<const window::LibraryWindowSession*>(browser.model->library().get()))
        services.keeps = real->previewKeeps();
    services.feedback = browser.model->windowFeedback().presentation();
    services.privateWindow = browser.model->isPrivate();
    // The notice belongs to no page, so it gets a random identity of its own and cannot be taken
    // for another notice with the same one.
    services.notice = [weakModel](const std::string& text) {
        if (const auto model = weakModel.lock())
            model->windowFeedback().inputNotice(text, library::Uuid::random());
    };
    // The window's pill gives way to the preview panel, and each panel change ends it.
    services.panelShown = [views = QPointer<LinkDestinationViews>(views), links](bool shown) {
        if (links)
            links->dismiss();
        if (views)
            views->setEnabled(!shown);
    };
    const QPointer<QuickLookWindow> panel = QuickLookWindow::attach(window, std::move(browsing), std::move(services));
    // The content asks these when a key arrives. The panel is held as a `QPointer`, so after it
    // has been deleted the questions answer false and `dismiss` does nothing.
    window::content::BrowserWindowContent::QuickLookKeys keys;
    keys.shown = [panel] { return panel && panel->panelShown(); };
    keys.keepsEscape = [panel] { return panel && panel->escapeToPage(); };
    keys.dismiss = [panel] {
        if (panel) {
            boardLog().debug("Escape closes the link preview");
            panel->browsing().close();
        }
    };
    window->setQuickLookKeys(std::move(keys));
    // The window's panel opens and ends the preview from here on.
    if (panel)
        window->content().setQuickLook(panel);
}

// The window's link pill and hint over `links`; none without them.
LinkDestinationViews* attachLinkDestination(window::content::BrowserWindowContent& window, BrowserWindowModel& browser,
    const std::shared_ptr<WindowLinkDestination>& links, bool privateWindow)
{
    // Callers may pass the null result straight on to `attachQuickLook`, which accepts a window
    // without pill views.
    if (!links || !browser.model)
        return nullptr;
    // The content may have no trailing utilities; the views are then made without a pill to draw
    // in.
    auto* utilities = window.content().plenixContent().trailingUtilities();
    auto* views = new LinkDestinationViews(links, utilities ? utilities->linkPill() : nullptr, &window, privateWindow);
    // The pill belongs to the moment: a menu, a sheet or another focus-mode frame ends it.
    auto& notifications = window.content().notifications();
    // One closure for all three endings. It holds the links strongly, so dismissing works as long
    // as the window is there to send the signal.
    const auto dismiss = [links] { links->dismiss(); };
    // The window is the context object of these connections, so Qt cuts them when it is destroyed.
    // The focus subscription below has no such tie, which is why its token is parented to the
    // window by hand.
    QObject::connect(&notifications, &uikit::WindowNotifications::menuDidBeginTracking, &window, dismiss);
    QObject::connect(&notifications, &uikit::WindowNotifications::willBeginSheet, &window, dismiss);
    new HeldObservation(browser.model->focusedWebpage.subscribe(dismiss), &window);
    return views;
}

// The application's commands in a window's menus, through the one application host.
window::content::WindowHostCommands hostMenuCommands()
{
    // Makes a menu command out of a plain function. The host is looked up when the command runs
    // and not when the menu is built, so a command chosen while no host is active does nothing.
    // The functions given must capture nothing, since they are passed as function pointers.
    const auto with = [](void (*run)(MainPlenixChromiumHost&)) {
        return [run] {
            if (const auto host = MainPlenixChromiumHost::active)
                run(*host);
        };
    };
    window::content::WindowHostCommands commands;
    commands.newWindow = with([](MainPlenixChromiumHost& host) { host.newRegularWindow(); });
    commands.newPrivateWindow = with([](MainPlenixChromiumHost& host) { (void)host.openPrivateWindow(); });
    // Ignored while a quit or the finish is already under way, so pressing the key twice does not
    // start two. The flag is set before the first window is closed, so that code running during
    // that close can already see that the whole application is quitting.
    commands.quit = with([](MainPlenixChromiumHost& host) {
        if (!host.quittingAll() && !host.finishing()) {
            host.setQuittingAll(true);
            host.closeNextWindow();
        }
    });
    commands.settings = with([](MainPlenixChromiumHost& host) { host.openSettings(); });
    commands.about = with([](MainPlenixChromiumHost& host) { host.showPlenixAbout(); });
    // No host or no updater gives no action at all, which differs from an action that is present
    // but disabled. Whether it is enabled is read at the moment of asking, while the updater is
    // held weakly for the click that may come later.
    commands.checkForUpdates = []() -> std::optional<window::FrameNavigationAction> {
        const auto host = MainPlenixChromiumHost::active;
        if (!host || !host->updates())
            return std::nullopt;
        const std::weak_ptr<HostUpdates> updates = host->updates();
        return window::FrameNavigationAction {host->updates()->updates().commandEnabled(), [updates] {
                                                  if (const auto live = updates.lock())
                                                      live->updates().checkForUpdates();
                                              }};
    };
    return commands;
}

// One object serves all the regular windows, so whatever is a member here is shared between them,
// and what must differ per window is made by a `make...` method. The methods that take a model
// cast it to `BrowserWindowModel` without a check, so they may be given only models from
// `makeModel`.
class BrowserWindowParts final : public RegularWindowParts {
public:
    // `rules` is copied first and moved second. Members are set up in the order they are declared,
    // and `m_rules` stands before `m_capture`; swapping those declarations would leave `m_rules`
    // empty.
    BrowserWindowParts(std::shared_ptr<CaptureSiteRules> rules,
        std::shared_ptr<incognito::PrivateContextCount> privateContexts)
        : m_rules(rules)
        , m_capture(std::move(rules))
        , m_privateContexts(std::move(privateContexts))
    {
    }
    ContentBlocker& blocker() override { return *m_blocker; }
    std::shared_ptr<RegularDownloads> makeDownloads() override { return std::make_shared<WindowDownloads>(); }
    PageDialogs& dialogs() override { return *m_dialogs; }
    AttachmentPicker& attachments() override { return m_attachments; }
    // Every window makes its own preview; this one only answers for a window without one.
    LinkPreview& quickLook() override
    {
        // Made on first use, so it costs nothing while no caller asks for it. Later calls return
        // the same one.
        if (!m_preview)
            m_preview = QuickLookBrowsing::make({}, m_testMode);
        return *m_preview;
    }
    std::shared_ptr<LinkPreview> makeQuickLook() override { return QuickLookBrowsing::make({}, m_testMode); }
    void attachCapture(QWidget* content, RegularWindowModel& model, CapturePermission& capture) override
    {
        // The two halves are independent. The sharing control needs this content class and a
        // created model, while the capture watch needs a `WindowCapture`; a widget or permission
        // of another kind skips its own half and leaves the other working.
        auto* window = dynamic_cast<window::content::BrowserWindowContent*>(content);
        auto& browser = static_cast<BrowserWindowModel&>(model);
        if (window && browser.model)
            installSharingControl(*window, *browser.model, browser, capture.sharing());
        if (auto* windowCapture = dynamic_cast<WindowCapture*>(&capture))
            windowCapture->watchWindow(content);
    }
    void attachWindowParts(QWidget* content, RegularWindowModel& model, const std::shared_ptr<LinkPreview>& preview,
        const std::shared_ptr<WindowLinkDestination>& links) override
    {
        auto* window = dynamic_cast<window::content::BrowserWindowContent*>(content);
        auto browsing = std::dynamic_pointer_cast<QuickLookBrowsing>(preview);
        auto& browser = static_cast<BrowserWindowModel&>(model);
        // The content and the model are needed for everything below, so without them nothing is
        // attached. A missing preview is milder: the link pill and the pickups are still set up.
        if (!window || !browser.model)
            return;
        // Goes before the link preview, which is given these views so that it can switch them off
        // while its panel is shown.
        LinkDestinationViews* views = attachLinkDestination(*window, browser, links, false);
        if (browsing)
            attachQuickLook(*window, browser, std::move(browsing), views, links);
        // The content gates the pickups of the browser window it is shown in.
        const auto shownIn = [content = QPointer<QWidget>(content)] {
            return content ? dynamic_cast<PlenixChromiumWindow*>(content->window()) : nullptr;
        };
        window->content().setMediaPickupGate({[shownIn](bool enabled) {
            if (auto* shown = shownIn())
                shown->gateMediaPickup(enabled);
                                              },
            [shownIn] {
            if (auto* shown = shownIn())
                shown->cancelMediaPickup();
        }});
        // The window's pickups draw in the content's places, on the plenix they were lifted on.
        window->content().plenixContent().setPickupViews(
            [shownIn, weakModel = std::weak_ptr<window::BrowserModel>(browser.model)](QWidget* connector,
                QWidget* outline, QWidget* pickups) {
            // Reached through the window each time and not stored, so the views do not hold on to
            // pickup layers of a window that has gone.
            const auto layers = [shownIn]() -> PickupLayers* {
                auto* shown = shownIn();
                return shown ? &shown->pickups : nullptr;
            };
            // Pickups are hidden while a page is in focus, whatever their plenix. Otherwise plenix
            // 0 passes without asking the bridge, while plenix 5, say, passes only if there is a
            // bridge and it shows plenix 5.
            const auto shows = [shownIn, weakModel](std::uint64_t plenix) {
                const auto model = weakModel.lock();
                if (!model || model->focusedWebpage.peek())
                    return false;
                auto* shown = shownIn();
                const auto bridge = shown ? shown->bridge() : nullptr;
                return plenix == 0 || (bridge && bridge->showsPlenix(plenix));
            };
            return std::make_unique<MediaPickupViews>(MediaPickupViews::Places {connector, outline, pickups}, layers,
                shows);
        });
    }

    CapturePermission& capturePermission() override { return m_capture; }
    std::shared_ptr<CapturePermission> makeCapturePermission() override
    {
        // Each call makes a new permission, but all are given the same rules, so a choice made for
        // a site in one regular window holds in the others.
        return std::make_shared<WindowCapture>(m_rules);
    }
    std::shared_ptr<ProfileSettings> makeSettings(const std::shared_ptr<sdk::ChromiumContext>& context) override
    {
        return std::make_shared<WindowSettings>(context);
    }

    std::shared_ptr<RegularWindowModel> makeModel(PlenixEmbeddedPageFactory& pages,
        const std::shared_ptr<SharedPageBudget>&, RegularWindowModelHandlers handlers,
        std::shared_ptr<downloads::DownloadShelf> downloads) override
    {
        // Takes the shelf by reference and keeps it weakly for feedback, so `downloads` is still
        // whole when it is moved into the options below. Moving it earlier would give the window
        // feedback without file actions.
        auto made = std::make_shared<BrowserWindowModel>(downloads);
        made->pages = std::make_unique<HostEmbeddedPages>(pages);
        window::BrowserModelOptions options;
        options.switches = window::WindowSwitches::read(platform::environmentValue);
        // A bare pointer to a member of `made`. It stays good because `made` is what the caller
        // receives, model and factory together.
        options.embeddedPages = made->pages.get();
        options.undoManager = made->undo;
        options.downloads = std::move(downloads);
        options.quitCancelled = std::move(handlers.quitCancelled);
        options.approveQuit = std::move(handlers.approveQuit);
        options.unsavedChanges = std::move(handlers.unsavedChanges);
        options.embeddedPagesClosed = std::move(handlers.embeddedPagesClosed);
        options.finishEmbeddedSession = std::move(handlers.finishEmbeddedSession);
        // Creating the model uses the services in `parts`, among them the session maker, so
        // `session()` can answer only after this. On failure `made` is dropped with all it holds
        // and the caller gets null.
        auto model = window::BrowserModel::create(std::move(options), made->parts);
        if (!model)
            return nullptr;
        made->model = std::move(*model);
        if (native::BrowserBridge* bridge = made->model->bridge().nativeBridge()) {
            // The present count is set by hand first and the listener passes on the changes. With
            // two private contexts already open, a new window's bridge is told 2 here and need not
            // wait for a third. The listener holds the bridge as a bare pointer, hence the rule
            // that it goes before the model.
            bridge->setPrivateContextCount(m_privateContexts->value());
            made->privateContexts =
                m_privateContexts->listen([bridge](std::uint64_t count) { bridge->setPrivateContextCount(count); });
        }
        return made;
    }

    QWidget* makeContent(RegularWindowModel& model) override
    {
        auto& browser = static_cast<BrowserWindowModel&>(model);
        // Returned as a bare pointer with no parent given here, so the caller has to place or
        // delete it. It borrows the model and session, which must outlive it.
        auto* content =
            new window::content::BrowserWindowContent(*browser.model, browser.session(), nullptr, m_feedback);
        auto commands = hostMenuCommands();
        // The entries are built afresh for each menu and key, so `available` follows the window.
        commands.blockerEntries = [&browser, blocker = std::weak_ptr<Blocker>(m_blocker)](bool available,
                                      const library::FrameTarget& target) {
            const auto& frames = browser.model->frames();
            const auto found = frames.find(target);
            // A target that has left the model's frames gives a null frame, and the entries are
            // still built from it, so the commands themselves must deal with having no frame.
            const auto frame = found != frames.end() ? found->second : nullptr;
            auto entries = ActiveFrameBlockerCommand(*browser.model, browser, blocker, available).entries(frame);
            // The site's camera and microphone controls follow the blocker's items.
            entries.push_back(CaptureSiteMenuItem(*browser.model, browser).entry(frame));
            return entries;
        };
        content->setHostCommands(std::move(commands));
        return content;
    }

    void whenShown(QWidget* content, std::function<void()> shown) override
    {
        // The board's first frame, or a board that draws none within three seconds: once, on a later
        // turn than the frame's own.
        auto once = std::make_shared<std::function<void()>>(std::move(shown));
        const auto run = [once] {
            if (auto pending = std::exchange(*once, nullptr))
                pending();
        };
        // The moment may come after the content has been deleted, so it is watched and tested
        // before use. Once started, both timers have the content as context, and Qt drops them
        // with it.
        const QPointer<QWidget> guard(content);
        view::StartupMoments::whenBoardShown([guard, run] {
            if (guard)
                QTimer::singleShot(0, guard.data(), run);
        });
        QTimer::singleShot(3000, content, run);
    }

    void attachSettings(QWidget* content, ProfileSettings& settings) override
    {
        auto* window = dynamic_cast<window::content::BrowserWindowContent*>(content);
        auto* made = dynamic_cast<WindowSettings*>(&settings);
        // Settings can be shown only over this content class and from this kind of settings; any
        // other pair is passed over without a notice.
        if (!window || !made)
            return;
        // The sheet covers the plenix content, whose theme it takes.
        const auto* profile = dynamic_cast<const ProfileCaptureRules*>(m_rules.get());
        presentSettings(*made, &window->content().plenixContent(), profile ? profile->store() : nullptr);
    }

    // Each window's bridge keeps its own page budget for now.
    std::shared_ptr<SharedPageBudget> budgetOf(const RegularWindowModel&) override { return nullptr; }

    bool freeForPrompt(const QWidget& window) const override
    {
        // Two tests: the window is active, or the dialog presenter says it hands back to it, as
        // when a question has just closed over it. And no modal widget may be open anywhere in the
        // application, not merely on this window.
        return (window.isActiveWindow() || m_dialogPresenter.handsBackTo(window))
            && QApplication::activeModalWidget() == nullptr;
    }

private:
    // One blocker serves the profile of every regular window; the store is never offered.
    std::shared_ptr<Blocker> m_blocker = makeBlocker();
    // Built from `m_blocker`, so it has to stay declared after it.
    BlockerPanelPresenter m_blockerPanel {m_blocker};

    std::shared_ptr<Blocker> makeBlocker()
    {
        auto blocker = Blocker::forMainBundle(false);
        // Set while `m_blocker` is being initialised, when `m_blockerPanel` does not exist yet.
        // The closure just stores `this`; it must not be called before the constructor has got
        // past the panel.
        blocker->changed = [this] { m_blockerPanel.update(); };
        return blocker;
    }
    // The parts serve every window; a question shows only over the active window, one at a time.
    std::shared_ptr<WindowPageDialogs> m_dialogs = std::make_shared<WindowPageDialogs>();
    // Takes `m_dialogs` at construction, so it must remain below it. `freeForPrompt` asks it as
    // well.
    PageDialogPresenter m_dialogPresenter {m_dialogs};
    WebAttachmentPicker m_attachments;
    // The test mode the windows' link previews take, read once when the parts are made.
    const bool m_testMode = platform::testModeEnabled();
    // Filled by `quickLook` on first use; the previews that windows make for themselves are not
    // kept here.
    std::shared_ptr<QuickLookBrowsing> m_preview;
    std::shared_ptr<CaptureSiteRules> m_rules;
    // Answers only what reaches the parts outside any window: it has no page to ask for.
    WindowCapture m_capture;
    // The private contexts open in the process, which every window's bridge reports.
    std::shared_ptr<incognito::PrivateContextCount> m_privateContexts;
    // Every window's feedback goes to the one endpoint the process was started with.
    std::shared_ptr<services::FeedbackSender> m_feedback = feedbackIntake();
};

// A private window's board: the regular window's model and content over the controller's pages,
// in memory.
std::optional<incognito::PrivateBoardParts> makePrivateBoard(PlenixEmbeddedPageFactory& pages,
    const std::shared_ptr<WindowLinkDestination>& links)
{
    // No download shelf is given, so this window keeps the plain feedback from `nativeServices`,
    // without file actions for saved downloads. The options below likewise carry no downloads and
    // none of the quit and unsaved-changes handlers that a regular window gets.
    auto made = std::make_shared<BrowserWindowModel>(nullptr);
    made->pages = std::make_unique<HostEmbeddedPages>(pages);
    window::BrowserModelOptions options;
    options.switches = window::WindowSwitches::read(platform::environmentValue);
    options.embeddedPages = made->pages.get();
    options.undoManager = made->undo;
    options.privateWindow = true;
    auto model = window::BrowserModel::create(std::move(options), made->parts);
    // As in `makeModel`, a failed creation drops everything made so far, and the caller gets no
    // board.
    if (!model)
        return std::nullopt;
    made->model = std::move(*model);
    incognito::PrivateBoardParts parts;
    parts.model = made->model;
    // Borrowed from the model's library and not owned by the parts; `routes` below keeps alive
    // what the session depends on.
    parts.session = made->session();
    parts.undo = made->undo;
    // The last argument, the feedback sender in a regular window, is null here, so a private
    // window's content has nothing to send feedback through.
    parts.content = new window::content::BrowserWindowContent(*made->model, parts.session, nullptr, nullptr);
    parts.content->setHostCommands(hostMenuCommands());
    // The window's own link preview, whose pages the controller makes in the private context.
    auto preview = QuickLookBrowsing::make({}, platform::testModeEnabled());
    auto* views = attachLinkDestination(*parts.content, *made, links, true);
    attachQuickLook(*parts.content, *made, preview, views, links);
    // The preview is copied into the panel above and moved into the result here, so both hold the
    // same one.
    parts.preview = std::move(preview);
    // Comes last because the lines above still read `made`. It hands over the whole
    // `BrowserWindowModel`, with the session bridge, tabs and page factory that the model points
    // into; the holder of the parts must keep it for as long as the model or session is used.
    parts.routes = std::move(made);
    return parts;
}

} // namespace

std::optional<std::filesystem::path> captureDirectoryOf(const sdk::ChromiumContext& context)
{
    const auto address = context.captureProfileDirectory();
    if (!address)
        return std::nullopt;
    const QUrl url(QString::fromStdString(*address));
    if (!url.isLocalFile())
        return std::nullopt;
    return std::filesystem::path(url.toLocalFile().toStdString());
}

std::shared_ptr<RegularWindowParts> makeBrowserWindowParts(std::shared_ptr<CaptureSiteRules> rules,
    std::shared_ptr<incognito::PrivateContextCount> privateContexts)
{
    // Missing arguments are replaced by fresh objects, so the parts can rely on both being there.
    // A counter made here is known to these parts alone: private sessions that count elsewhere
    // would not show in their windows.
    return std::make_shared<BrowserWindowParts>(rules ? std::move(rules) : std::make_shared<ProfileCaptureRules>(),
        privateContexts ? std::move(privateContexts) : std::make_shared<incognito::PrivateContextCount>());
}

// Wires the neighbours of the application host together. The point is what is shared: the regular
// windows' rules go both to the parts and to the host, and the private sessions add to the same
// count that the regular windows' bridges listen to. Passing separate objects would compile but
// cut those links.
HostNeighbours browserNeighbours()
{
    const auto rules = std::make_shared<ProfileCaptureRules>();
    const auto count = std::make_shared<incognito::PrivateContextCount>();
    const auto parts = makeBrowserWindowParts(rules, count);
    BrowserDesktop::Makers makers;
    // Private windows keep their choices in a store of their own, in memory.
    makers.captureRules = [] { return std::make_shared<ProfileCaptureRules>(); };
    // Captures the parts strongly, so they live as long as the desktop's makers and each regular
    // window is built from the same ones.
    makers.regularHost = [parts](MainPlenixChromiumHost& owner) -> std::shared_ptr<RegularPlenixHost> {
        return RegularWindowHost::create(regularHostOwner(owner), parts);
    };
    // Read once: the private open's and export's test switches; the count all private sessions share is above.
    const auto switches = incognito::PrivateOpenSwitches::read(platform::environmentValue);
    makers.privateSession = [switches, count](const std::string& profileKey,
                                std::shared_ptr<CaptureSiteRules> rules) -> std::shared_ptr<IncognitoSession> {
        // A private session needs the host's running engine. Before that exists, or with no active
        // host, the maker answers null and the caller has to take that as "cannot open now".
        const auto& host = MainPlenixChromiumHost::active;
        if (!host || !host->runtime())
            return nullptr;
        const auto clock = uikit::ChromeClock::system();
        return incognito::PrivateSession::create({host->runtime(), profileKey, std::move(rules), count, switches},
            {*clock.timers, *clock.executor});
    };
    // Read once here and captured by value, so all private windows of this run follow the same
    // setting.
    const bool holdExport = privateExportHeld(platform::environmentValue);
    makers.privateWindow = [holdExport](MainPlenixChromiumHost& owner, const std::shared_ptr<IncognitoSession>& session,
                               const std::shared_ptr<CaptureSiteRules>& rules,
                               QWidget* beside) -> std::shared_ptr<IncognitoWindow> {
        // `makePrivateBoard` is passed as a function because the board needs the controller's page
        // factory, which exists only once the window host has been made.
        return incognito::PrivateWindowHost::create(owner, session, rules, beside, makePrivateBoard, holdExport);
    };
    return {rules, std::make_shared<BrowserDesktop>(std::move(makers)), captureDirectoryOf};
}

} // namespace plenix::host
