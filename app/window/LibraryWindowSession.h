/*
 * Puts the window's session interface on top of one shared library session. Calls pass to that
 * session, with small conversions of types and with an immediate answer where an optional part is
 * absent. The constructor makes the helpers that the given services allow, so their pointers can
 * be null and are tested before use. At closing, finishContent() stops the content in view, and
 * the destructor takes back the hooks that point into this object.
 */
#pragma once

// The window model's library session over the real PlenixLibrarySession. What the session does
// not offer yet answers its plain refusal here, so the model behaves as it would when the
// session declines.

#include "app/commandbar/CommandBarSubmission.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/FileImports.h"
#include "app/library/session/ImageDrops.h"
#include "app/library/session/PreviewKeeps.h"
#include "app/library/session/SessionMedia.h"
#include "app/library/session/VisibleContent.h"
#include "app/window/ArchiveArtwork.h"
#include "app/window/WindowServices.h"
#include "platform/Executor.h"
#include "platform/SerialQueue.h"
#include "platform/Timers.h"

#include <memory>

namespace plenix::window {

// What the session is made with besides the window's request.
struct LibrarySessionServices {
    // Null leaves the window without visible content. The archive artwork depends on the request's
    // bridge instead.
    library::LibrarySessionBridge* bridge = nullptr; // borrowed; outlives the session
    library::FrameTabModel* tabs = nullptr;          // borrowed; none for no tab rail
    library::BookmarksDockModel* bookmarks = nullptr;
    platform::TimerService* timers = nullptr; // the main queue's timers; both needed by open()
    // Null leaves out media, imports, keeps, image drops and visible content, and makes open() do
    // nothing with the session.
    platform::Executor* main = nullptr;
    // Copied into the session's parameters; the media's opening delay is also read from here.
    library::SessionSwitches switches;
    std::string searchEndpoint = commandbar::CommandBarSubmission::google();
    library::CommandBarFeedMaker makeCommandSearch;
};

class LibraryWindowSession final : public WindowLibrarySession {
public:
    LibraryWindowSession(const WindowSessionRequest& request, LibrarySessionServices services);
    // The session is shared, so it can go on calling hooks after this object is gone. The frame
    // work is cleared only if it is still this window's own, which leaves another window's frame
    // work in place.
    ~LibraryWindowSession() override
    {
        // The session may outlive the window in the shared library.
        if (m_session->frameWork() == m_media.get())
            m_session->setFrameWork(nullptr);
        // A plan still out may answer after the window went.
        if (m_branchFeedback)
            m_branchFeedback->window = nullptr;
        // The archiving callback holds a plain pointer to m_archiveArtwork, so it must go before
        // the members are destroyed.
        m_session->setTabArchiving(nullptr);
    }

    // A reference for use while this object lives; a caller that needs the session for longer
    // takes shared().
    library::PlenixLibrarySession& session() const { return *m_session; }
    const std::shared_ptr<library::PlenixLibrarySession>& shared() const { return m_session; }

    LibraryCommandState commandState() const override;
    BranchState branchState(const FrameTarget& selection) const override;
    void tidyBranch(const library::FrameIdentity& root, const std::shared_ptr<platform::UndoManager>& undo,
        WindowFeedback& feedback) override;
    void setKeepsBranchTidy(bool keeps, const FrameTarget& target) override
    {
        m_session->setKeepsBranchTidy(keeps, target);
    }
    void setUndoManager(const std::shared_ptr<platform::UndoManager>& undo) override
    {
        m_session->branchTidy().windowUndo = undo;
    }

    void open() override;
    void setSwitched(std::function<void(std::uint64_t)> switched) override
    {
        m_session->setSwitched(std::move(switched));
    }
    void setEvicted(std::function<void(std::uint64_t)> evicted) override { m_session->setEvicted(std::move(evicted)); }
    void setRecordChanged(std::function<void(const FrameTarget&, const library::FrameRecord&)> changed) override
    {
        m_session->setRecordChanged(std::move(changed));
    }

    std::optional<library::FrameRecord> record(const FrameTarget& target) const override
    {
        return m_session->record(target);
    }
    // An observing read, so a tracking scope that calls this learns when the selection changes.
    std::optional<library::PlenixIdentity> selectedPlenix() const override { return m_session->selected.get(); }
    std::uint64_t serial() const override { return m_session->serial; }
    std::optional<FrameTarget> activeTarget(const library::FrameIdentity& frame,
        const library::PlenixIdentity& plenix) const override
    {
        return m_session->activeTarget(frame, plenix);
    }

    void cancelPendingBookmark() override { m_session->cancelPendingBookmark(); }
    // Reads without observing. A caller that must follow the value gets it through commandState(),
    // which uses the observing read.
    bool suspendsBranchEdits() const override { return m_suspendsBranchEdits.peek(); }
    // The session is told first, so observers woken by the second step already find it suspended,
    // or released, when they read its state again.
    void setSuspendsBranchEdits(bool suspends) override
    {
        m_session->setSuspendsBranchEdits(suspends);
        m_suspendsBranchEdits.set(suspends);
    }
    void cancelTabActivation() override { m_session->cancelTabActivation(std::nullopt, false); }
    bool routePendingTabInput(const library::TabInput& input) override
    {
        return m_session->routePendingTabInput(input);
    }
    void flush(std::function<void(bool)> completion) override { m_session->flush(std::move(completion)); }
    void flushBeforeClosing(std::function<void(std::optional<library::LibraryFailure>)> completion) override
    {
        m_session->flushBeforeClosing(std::move(completion));
    }
    // The completion goes to the session alone, after visible content has finished and private
    // images have been released. Neither of those two steps is waited for here.
    void finishContent(std::function<void()> completion) override
    {
        // The window closes: nothing in view is served any more.
        if (m_visibleContent)
            m_visibleContent->finish();
        if (m_drops)
            m_drops->releasePrivateImages();
        m_session->finishContent(std::move(completion));
    }
    // The session's call takes no callback, so the completion runs before this method returns.
    void writeDiagnostics(const std::filesystem::path& file, std::function<void()> completion) override
    {
        m_session->writeDiagnostics(file);
        completion();
    }
    // The completion is handed on in both cases: at once when there are no covers, and otherwise
    // to the writer, which is started before it is awaited.
    void finishBookmarkCovers(std::function<void()> completion) override
    {
        auto* covers = m_session->bookmarkCovers();
        if (!covers) {
            completion();
            return;
        }
        covers->startWriter();
        covers->awaitWriter(std::move(completion));
    }

    // Without a cover store the image is dropped and the caller is not told.
    void queueBookmarkCover(const QImage& image, const BookmarkCoverKey& key) override
    {
        if (auto* covers = m_session->bookmarkCovers())
            covers->queue(image, {key.bookmark, key.address});
    }
    void discardPendingBookmarkCovers() override
    {
        if (auto* covers = m_session->bookmarkCovers())
            covers->discardPending();
    }
    // A reply comes even without a cover store, as a null image given before this method returns.
    // The cancelled check is not consulted in that case.
    void storedBookmarkCover(const BookmarkCoverKey& key, std::function<bool()> cancelled,
        std::function<void(QImage)> reply) override
    {
        if (auto* covers = m_session->bookmarkCovers())
            covers->storedBookmarkCover({key.bookmark, key.address}, std::move(cancelled), std::move(reply));
        else
            reply(QImage());
    }
    // Null when the window was made without a bridge in its request, since no artwork is then
    // retained.
    std::shared_ptr<bookmarks::SavedFrameArtwork> artworkForArchive(const library::FrameIdentity& frame,
        const std::optional<library::ArtifactIdentity>& artifact) const override
    {
        return m_archiveArtwork ? m_archiveArtwork->artworkFor(frame, artifact) : nullptr;
    }
    std::optional<FrameTarget> target(const library::FrameIdentity& frame) const override
    {
        return m_session->target(frame);
    }
    // done() also runs when there is no thumbnail service, so it tells the caller that the work is
    // over, not that the bytes were stored.
    void saveThumbnail(std::vector<std::uint8_t> bytes, const library::TabThumbnailKey& key,
        std::function<void()> done) override
    {
        if (auto* thumbnails = m_session->thumbnails())
            thumbnails->saveThumbnail(std::move(bytes), key, std::move(done));
        else
            done();
    }
    // Answers with a null image at once when there is no thumbnail service, so a waiting caller is
    // not left hanging.
    void storedThumbnail(const library::TabThumbnailKey& key, std::function<void(QImage)> done) override
    {
        if (auto* thumbnails = m_session->thumbnails())
            thumbnails->storedThumbnail(key, std::move(done));
        else
            done(QImage());
    }
    void retryVisibleThumbnails() override { m_session->retryVisibleThumbnails(); }
    // Passes on only the new frame's number. The session's result also names more than that, but
    // the caller already holds the target it started from.
    std::optional<std::uint64_t> createRelatedFrame(const FrameTarget& from, std::uint64_t order) override
    {
        const auto made = m_session->createRelatedFrame(from, order);
        return made ? std::optional(made->frameID) : std::nullopt;
    }
    bool admittedLink(const FrameTarget& target, bool foreground) override
    {
        return m_session->admittedLink(target, foreground);
    }
    // Reports are dropped while there is no visible content, and are not kept for later.
    void visibleContent(std::uint64_t plenix, const std::vector<std::uint64_t>& frames) override
    {
        if (m_visibleContent)
            m_visibleContent->report(plenix, frames);
    }
    const std::shared_ptr<library::VisibleContent>& visibleContentService() const { return m_visibleContent; }
    const std::shared_ptr<library::SessionMedia>& media() const { return m_media; }
    // Images dropped on the board; none without the main queue and its timers.
    const std::shared_ptr<library::ImageDrops>& imageDrops() const { return m_drops; }
    // Files dropped on the board from outside; none without the main queue.
    const std::shared_ptr<library::FileImports>& fileImports() const { return m_imports; }
    // Previewed and dropped links kept as frames; none without the main queue.
    const std::shared_ptr<library::PreviewKeeps>& previewKeeps() const { return m_keeps; }

    // The session handles the event before the preview bookkeeping is forgotten. The target is put
    // together from the event's two numbers, so it does not depend on the frame still being in the
    // session.
    void receive(const native::BrowserEvent& event) override
    {
        m_session->receive(event);
        // A frame that went takes its preview bookkeeping with it.
        if (m_visibleContent && event.eventKind() == native::BrowserEventKind::frameRemoved)
            m_visibleContent->forget(FrameTarget {event.plenixID, event.frameID});
    }

    bool traverseHistory(int offset, const FrameTarget& target, bool preservingFocus) override
    {
        return m_session->traverseHistory(offset, target, preservingFocus);
    }
    void reloadImage(const FrameTarget& target) override { m_session->reloadImage(target); }
    std::optional<library::HistoryIdentity> currentHistoryEntry(const FrameTarget& target) const override;
    void navigate(const std::string& address, const FrameTarget& target) override
    {
        m_session->navigate(address, target);
    }
    void setReloadEntry(const FrameTarget& target, const std::optional<library::HistoryIdentity>& entry) override;
    bool acquiring(const FrameTarget& target) const override;
    void cancelAcquisition(const FrameTarget& target) override { m_session->cancelAcquisition(target); }
    // Shares the state itself, so the holder sees later changes and can keep it beyond the call.
    std::shared_ptr<library::FrameNavigationState> navigationState(const FrameTarget& target) override
    {
        return m_session->sharedNavigation(target);
    }
    std::shared_ptr<library::SavedFaviconCache> savedFavicons() override { return m_session->favicons(); }
    std::optional<library::FrameRecord> editableLocation(const FrameTarget& target) const override
    {
        return m_session->editableLocation(target);
    }

    // An observing read, unlike the one given to visible content, so the window follows a change
    // of active media.
    std::optional<FrameTarget> activeMedia() const override { return m_session->activeMedia.get(); }
    // Writes the session's value and wakes its observers; m_media is not called from here.
    void setActiveMedia(const std::optional<FrameTarget>& target) override { m_session->activeMedia.set(target); }
    void userInteracted(const std::optional<FrameTarget>& target) override { m_session->userInteracted(target); }
    void noteInteraction() override { m_session->noteInteraction(); }

    std::optional<std::uint64_t> reserveLink(const FrameTarget& opener) override
    {
        return m_session->reserveLink(opener);
    }
    void clearDeferredLinkReveal() override { m_session->clearDeferredLinkReveal(); }
    std::optional<std::int64_t> openingOrder(const library::FrameIdentity& frame) const override
    {
        return m_session->openingOrder(frame);
    }
    std::optional<library::FrameConnector> sourceEdge(const library::FrameIdentity& child) const override;
    std::optional<TabSource> tabSource(const library::FrameIdentity& child) const override
    {
        return m_session->tabSource(child);
    }
    bool reopenSource(const TabSource& source) override { return m_session->reopenSource(source); }
    void reopenArchived(const library::FrameIdentity& frame, const library::PlenixIdentity& plenix,
        const commandbar::CommandBarTarget& from, bool reducedMotion,
        std::function<void(std::optional<std::string>)> done) override;
    bool activateOpenedTab(const library::FrameIdentity& tab, const library::PlenixIdentity& plenix, bool reducedMotion,
        std::function<bool()> valid, std::function<void()> restore) override
    {
        return m_session->activateOpenedTab(tab, plenix, reducedMotion, std::move(valid), std::move(restore));
    }

private:
    // Must run after makeMedia(), because the media hooks are set only if m_media already exists.
    void makeVisibleContent();
    // The steps of making the visible content: what it reads of the session, of the media side,
    // and the session's calls into it.
    void describeSession(library::VisibleContentHost& host) const;
    // Returns hooks that borrow the session and hold the media weakly.
    library::VisibleMediaHost visibleMedia() const;
    // Needs m_visibleContent made, as it hands the session weak pointers to it.
    void joinVisibleContent();
    // Runs first of the three, since both visible content and image drops take m_media.
    void makeMedia();
    void makeImageDrops();

    // Kept after construction because open() still needs the timers and the main queue.
    LibrarySessionServices m_services;
    // Declared ahead of the helpers, so this window's hold on the session is released after its
    // hold on them. Hooks that borrow the session rely on that.
    std::shared_ptr<library::PlenixLibrarySession> m_session;
    // True when the request named a root. Only open() reads it, to build the emoji catalogue
    // early.
    bool m_regular = false;
    // Builds the emoji catalogue off the main thread while a regular window's library opens.
    std::unique_ptr<platform::SerialQueue> m_emojiWarmUp;
    // Null unless the bridge, the timers and the main queue were all given.
    std::shared_ptr<library::VisibleContent> m_visibleContent;
    // The window's media frames; the session's frame work while the window lives.
    std::shared_ptr<library::SessionMedia> m_media;
    std::shared_ptr<library::ImageDrops> m_drops;
    // A tidy's notices, on the window's feedback while it lives.
    struct BranchFeedback final : library::BranchTidyFeedback {
        // Borrowed from the latest tidyBranch() call and set to null by the destructor. A notice
        // that arrives after that is logged and goes no further.
        WindowFeedback* window = nullptr;
        void inputNotice(const library::Uuid& id, const std::string& text) override;
        void branchBlocked(const library::Uuid& id, const library::FrameIdentity& frame, const std::string& name,
            std::uint64_t epoch) override;
        void branchTidied(const library::Uuid& id) override;
    };
    // Null until the first tidy. It is shared because a tidy still under way can hold it longer
    // than the window does.
    std::shared_ptr<BranchFeedback> m_branchFeedback;

    // Made only with a main queue, as are the keeps below; neither needs timers to be made.
    std::shared_ptr<library::FileImports> m_imports;
    std::shared_ptr<library::PreviewKeeps> m_keeps;

    // The artwork of the tabs this window archived last; none without a bridge.
    std::unique_ptr<ArchiveArtwork> m_archiveArtwork;
    // Observed, so the window's branch commands follow a quit.
    library::Observable<bool> m_suspendsBranchEdits;
};

} // namespace plenix::window
