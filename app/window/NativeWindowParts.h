/*
 * Connects the window model's interfaces to the native runtime and bridge. NativeWindowParts holds
 * a set of services and makes the runtime first, then a bridge that is given that runtime, along
 * with the session, dock, feedback and artwork. Calls from the model pass through the bridge
 * wrapper to the native bridge or its plenix view, while native events come back through the
 * delegate and one stored callback. Identifiers are plain 64-bit numbers, with 0 as the answer
 * where there is no view to ask.
 */
#pragma once

// The window model's collaborators over the native layer's real objects: the window's
// BrowserRuntime and BrowserBridge. Members the native side does not offer yet answer their
// plain refusal here (no placed frame, no return animation, nothing to release), so the model
// behaves as it would when the bridge declines.

#include "app/window/WindowServices.h"
#include "native/bridge/BridgeProtocols.h"
#include "native/bridge/BrowserBridge.h"
#include "native/bridge/Runtime.h"

#include <functional>
#include <memory>

namespace plenix::window {

// Owns the native runtime by value, so everything that holds a reference to it, such as a bridge
// made by makeBridge, depends on this object's lifetime.
class NativeWindowRuntime final : public WindowRuntime {
public:
    NativeWindowRuntime(native::TelemetryEnvironment telemetry, native::RuntimeSwitches switches,
        std::function<void()> terminate, std::unique_ptr<engine::windowless::RuntimeEngine> engine = nullptr);

    // Gives direct access to the native object; makeRuntime uses it to set the page maker and
    // makeBridge to connect a bridge.
    native::BrowserRuntime& runtime() { return m_runtime; }

    // On failure the native error is turned into its text, and no quit handler is installed.
    std::expected<void, std::string> startWithProfilePath(const std::filesystem::path& path, int lifetime) override;
    void startRecordingAtPath(const std::string& directory, std::map<std::string, std::string> identities) override;
    void recordKind(std::uint32_t kind, std::uint64_t generation, const library::ArtifactIdentity& artifact) override;
    void recordPageEvent(const native::BrowserEvent& event) override;
    void finishRecording(std::function<void()> completion) override;
    // Shuts the runtime down and ends the application without asking the quit callback; the window
    // calls it once its own closing is done, or the quit handler does when no callback is set.
    void finishTermination() override;
    // Replaces the earlier callback. An empty function brings back direct termination for quits
    // that the runtime reports.
    void setQuitRequested(std::function<void()> requested) override { m_quitRequested = std::move(requested); }
    // The standalone host asks the window to quit instead of terminating.
    void requestQuit() const;

private:
    native::BrowserRuntime m_runtime;
    // Kept from construction because the native runtime takes the switches only when it starts.
    native::RuntimeSwitches m_switches;
    // When empty, finishTermination falls back to leaving the Qt event loop.
    std::function<void()> m_terminate;
    // Read at the moment of a quit, not copied into the runtime's handler.
    std::function<void()> m_quitRequested;
};

// Forwards the window's calls to an owned native bridge. The delegate base is private, so only
// this class can register itself for events. Apart from the destructor and nativeBridge, the
// methods that forward use the pointer without a check, so the constructor must be given a real
// bridge.
class NativeWindowBridge final : public WindowBridge, private native::BrowserBridgeDelegate {
public:
    explicit NativeWindowBridge(std::unique_ptr<native::BrowserBridge> bridge);
    ~NativeWindowBridge() override;

    // A borrowed pointer: the wrapper keeps ownership. Another window's bridge passes it to
    // makeBridge as the shared budget.
    native::BrowserBridge* nativeBridge() const override { return m_bridge.get(); }

    bool manualFrames() const override { return m_bridge->manualFrames(); }
    // The result and the completion are separate answers: the bool comes back from the call
    // itself, the image through the function.
    bool readWebpagePreview(std::uint64_t frame, std::uint64_t plenix, const std::string& address,
        std::function<void(QImage)> completion) override
    {
        return m_bridge->readWebpagePreview(frame, plenix, address, std::move(completion));
    }
    bool readFramePreview(std::uint64_t frame, std::uint64_t plenix, std::function<void(QImage)> completion) override
    {
        return m_bridge->readFramePreview(frame, plenix, std::move(completion));
    }
    std::optional<std::string> artworkAddressForFrame(std::uint64_t frame, std::uint64_t plenix) const override
    {
        return m_bridge->artworkAddressForFrame(frame, plenix);
    }
    bool lifecycleDemo() const override { return m_bridge->lifecycleDemo(); }

    // The factory is passed on as a raw pointer; this wrapper neither owns nor remembers it.
    void setEmbeddedPages(native::PlenixEmbeddedPageFactory* factory) override { m_bridge->setEmbeddedPages(factory); }
    // Keeps one callback: a second call replaces the first, and an empty function makes later
    // events go unheard.
    void setDelegate(std::function<void(const native::BrowserEvent&)> received) override;
    void setMemoryPressureChanged(std::function<void(bool)> changed) override
    {
        m_bridge->setMemoryPressureChanged(std::move(changed));
    }
    void setPreviewReadAvailable(std::function<void()> available) override
    {
        m_bridge->setPreviewReadAvailable(std::move(available));
    }
    void setFocusFrameChanged(std::function<void(std::uint64_t, std::uint64_t)> changed) override
    {
        m_bridge->setFocusFrameChanged(std::move(changed));
    }
    void setHeaderPointerChanged(std::function<void(std::uint64_t, std::uint64_t)> changed) override
    {
        m_bridge->setHeaderPointerChanged(std::move(changed));
    }
    void setPlenixZoomChanged(std::function<void(double, bool, bool, bool)> changed) override
    {
        m_bridge->setPlenixZoomChanged(std::move(changed));
    }
    void setAnchorsChanged(std::function<void(const std::vector<native::BrowserFrameAnchor>&)> changed) override
    {
        m_bridge->setAnchorsChanged(std::move(changed));
    }
    void setActivity(std::function<void(std::uint32_t)> activity) override
    {
        m_bridge->setActivity(std::move(activity));
    }
    void setConfirmUnload(std::function<void(std::function<void(bool)>)> confirm) override
    {
        m_bridge->setConfirmUnload(std::move(confirm));
    }
    void setCancelUnload(std::function<void()> cancel) override { m_bridge->setCancelUnload(std::move(cancel)); }
    // The function returns a frame number and takes three more numbers of the same type, so the
    // compiler cannot notice arguments in the wrong order.
    void setNewContextFrame(std::function<std::uint64_t(std::uint64_t, std::uint64_t, std::uint64_t)> make) override
    {
        m_bridge->setNewContextFrame(std::move(make));
    }
    void setRelatedFrameAdmitted(std::function<bool(std::uint64_t, std::uint64_t, bool)> admitted) override
    {
        m_bridge->setRelatedFrameAdmitted(std::move(admitted));
    }
    void setVisibleContentChanged(
        std::function<void(std::uint64_t, const std::vector<std::uint64_t>&)> changed) override
    {
        m_bridge->setVisibleContentChanged(std::move(changed));
    }

    native::BrowserFrameInfo frameInfo(std::uint64_t frame, std::uint64_t plenix) const override
    {
        return m_bridge->frameInfo(frame, plenix);
    }
    native::BrowserFrameInfo selectedFrame() const override { return m_bridge->selectedFrame(); }
    bool keepsRunning() const override { return m_bridge->keepsRunning(); }
    // The arguments are ignored and a default PlacedLink is returned; no link is handed to the
    // native bridge.
    PlacedLink placeLink(std::uint64_t, std::uint64_t, double, std::uint64_t) override { return {}; }
    bool connectOrigin(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t) override { return false; }
    void removeFrame(std::uint64_t frame, std::uint64_t plenix) override { m_bridge->removeFrame(frame, plenix); }

    bool enterFocusFrame(std::uint64_t frame, std::uint64_t plenix, double headerHeight) override
    {
        return m_bridge->enterFocusFrame(frame, plenix, headerHeight);
    }
    // LinkReveals calls this to give the focus back after a failed switch, and there it ignores
    // the result.
    bool switchFocusFrame(std::uint64_t frame, std::uint64_t plenix) override
    {
        return m_bridge->switchFocusFrame(frame, plenix);
    }
    void returnToPlenixFittingSwitchedTab(bool fit) override { m_bridge->returnToPlenixFittingSwitchedTab(fit); }
    std::uint64_t keyboardPage() const override;
    // LinkReveals keeps this number when it accepts a foreground link and compares it before
    // revealing: if 4 was stored and the page now reports 5, the reveal is refused.
    std::uint64_t documentGenerationForPage(std::uint64_t page) const override
    {
        return m_bridge->documentGenerationForPage(page);
    }
    bool pageInputFocused() const override;
    void restoreKeyboardPage(std::uint64_t page, std::uint64_t generation) override
    {
        m_bridge->restoreKeyboardPage(page, generation);
    }
    void setHandTool(bool) override { }
    HostWindowState hostWindow() const override;
    bool pageHasMarkedText() const override { return false; }
    std::uint64_t plenixSelectedFrame() const override;
    // The frame the address commands speak of: the plenix view's, 0 without a view.
    std::uint64_t locationFrameForPlenix(std::uint64_t plenix) const override
    {
        const auto* view = m_bridge->plenixView();
        return view ? view->locationFrameForPlenix(plenix) : 0;
    }
    // Takes effect only while a plenix view exists: the callback goes to the view, not the bridge,
    // and is dropped when there is none. Call it once the view is there.
    void setLocationTargetChanged(std::function<void(std::uint64_t, std::uint64_t)> changed) override
    {
        if (auto* view = m_bridge->plenixView())
            view->setLocationTargetChanged(std::move(changed));
    }

    void plenixCommand(std::uint32_t code, bool reducedMotion) override
    {
        m_bridge->plenixCommand(code, reducedMotion);
    }
    // Here the plenix comes before the frame, the reverse of most methods in this class. Both are
    // 64-bit numbers, so swapped arguments still compile.
    void frameCommand(std::uint32_t code, std::uint64_t plenix, std::uint64_t frame, std::uint64_t page,
        std::uint64_t generation, bool preservingFocus) override
    {
        m_bridge->frameCommand(code, plenix, frame, page, generation, preservingFocus);
    }
    // Also takes the plenix first; the overload below leaves the target to the native bridge.
    void navigate(const std::string& address, std::uint64_t plenix, std::uint64_t frame) override
    {
        m_bridge->navigate(address, plenix, frame);
    }
    void navigate(const std::string& address) override { m_bridge->navigate(address); }
    void releasePage() override { m_bridge->releasePage(); }
    void renameFrame(std::uint64_t frame, std::uint64_t plenix, const std::string& name) override
    {
        m_bridge->renameFrame(frame, plenix, name);
    }
    void resizeFrame(std::uint64_t frame, std::uint64_t plenix, double width, double height) override
    {
        m_bridge->resizeFrame(frame, plenix, width, height);
    }
    void selectFrame(std::uint64_t frame, std::uint64_t plenix) override { m_bridge->selectFrame(frame, plenix); }
    // The arguments change places: activateFrame(3, 8) becomes activatePlenix(8, 3), because the
    // native call wants the plenix first.
    void activateFrame(std::uint64_t frame, std::uint64_t plenix) override { m_bridge->activatePlenix(plenix, frame); }
    void focusPlenix() override;
    void cancelPendingReveal() override { }

    void clearCaption(std::uint64_t, std::uint64_t) override { }
    void recordMountedHeaders(std::uint32_t, bool) override { }
    // Neither function is stored or called, and false tells the caller so; it must not wait for
    // either.
    bool observeFocusReturn(std::function<void()>, std::function<void()>) override { return false; }

    // An empty result makes LinkReveals refuse the link before any slot is reserved.
    std::optional<native::BrowserFrameInfo> frameForEmbeddedPage(const native::PlenixEmbeddedPage& page,
        std::uint64_t pageID) const override
    {
        return m_bridge->frameForEmbeddedPage(page, pageID);
    }
    // The slot a link reserved beside its opener is given back once the link is settled.
    void releaseLink(std::uint64_t order, std::uint64_t plenix) override
    {
        if (auto* view = m_bridge->plenixView())
            view->releaseLink(order, plenix);
    }
    // LinkReveals compares the result with the opener, both before adopting a page and before
    // revealing it, to make sure that the opener still lives in its frame.
    std::uint64_t residentPageForFrame(std::uint64_t frame, std::uint64_t plenix) const override
    {
        return m_bridge->residentPageForFrame(frame, plenix);
    }
    // The page is taken by value and moved on, so the caller has given it up even when the result
    // is false. The reveal function receives the plenix first and the frame second, and its bool
    // says whether it took the reveal on.
    bool adoptEmbeddedPage(std::unique_ptr<native::PlenixEmbeddedPage> page, std::uint64_t opener, std::uint64_t order,
        const std::function<bool(std::uint64_t, std::uint64_t)>& reveal) override
    {
        return m_bridge->adoptEmbeddedPage(std::move(page), opener, order, reveal);
    }
    // Used by LinkReveals for windows without a library, where there is no session to activate the
    // tab; it passes false for deferOverviewReveal.
    bool commitVisitedFrame(std::uint64_t frame, std::uint64_t plenix, bool reducedMotion,
        bool deferOverviewReveal) override
    {
        return m_bridge->commitVisitedFrame(frame, plenix, reducedMotion, deferOverviewReveal);
    }

    void retireTidyRequests() override { }
    void closeWithCompletion(std::function<void(bool)> completion) override
    {
        m_bridge->closeWithCompletion(std::move(completion));
    }

private:
    // Private, as events come in through the delegate base; it drops the bridge argument and
    // passes just the event on.
    void received(native::BrowserBridge& bridge, const native::BrowserEvent& event) override;

    // Declared before m_received and therefore destroyed after it. The destructor detaches the
    // delegate first, so events sent during the bridge's own teardown cannot reach the destroyed
    // callback.
    std::unique_ptr<native::BrowserBridge> m_bridge;
    std::function<void(const native::BrowserEvent&)> m_received;
};

// What the native parts are made from; the collaborators the native layer does not hold (the
// library session, the dock, the feedback island and the artwork queues) come from their makers.
struct NativeWindowServices {
    // Each window's bridge gets a copy of these.
    std::function<native::BrowserBridgeServices()> bridgeServices;
    // Given to each runtime that makeRuntime builds.
    native::TelemetryEnvironment telemetry;
    // What the standalone runtime's start honours, read by the host; none set by default.
    native::RuntimeSwitches runtimeSwitches;
    // Ends the standalone application.
    std::function<void()> terminate;
    // The development host's engine; without it the standalone runtime reports a missing engine.
    std::function<std::unique_ptr<engine::windowless::RuntimeEngine>()> makeEngine;
    // How that engine makes the bridge's pages; without it no page gets an engine browser.
    native::EnginePageMaker pageMaker;
    // May be left empty: windows then run without a library session, and LinkReveals accepts links
    // with order 0.
    std::function<std::shared_ptr<WindowLibrarySession>(const WindowSessionRequest&)> makeSession;
    // When empty, the window gets a dock that has no entries and finishes cover reads at once.
    std::function<std::unique_ptr<WindowBookmarksDock>(BookmarkFixtureSet, std::size_t)> makeDock;
    // When empty, notices and opened tabs are accepted and shown nowhere, so a refused link gives
    // no visible sign.
    std::function<std::unique_ptr<WindowFeedback>(bool privateWindow)> makeFeedback;
    // When empty, a WindowArtworkQueue on the main queue is made instead.
    std::function<std::unique_ptr<WindowArtwork>()> makeArtwork;
    // When empty, WebAddress::normalized does the work. An empty result is part of the signature,
    // so callers must handle text that gives no address.
    std::function<std::optional<std::string>(const std::string&)> addressNormaliser;
    // This and the two values below are passed to the window model unchanged; nothing here creates
    // or checks the paths.
    std::optional<std::filesystem::path> libraryRoot;
    bool temporaryWebsiteSessions = false;
    std::filesystem::path temporaryDirectory;
};

// Makes a new object on each call wherever it uses its own fallbacks. Supplied makers are called
// anew each time too, so whether they share anything between windows is up to them.
class NativeWindowParts final : public WindowParts {
public:
    // Takes the services by value and moves them in, so later changes to the caller's copy have no
    // effect.
    explicit NativeWindowParts(NativeWindowServices services)
        : m_services(std::move(services))
    {
    }

    std::unique_ptr<WindowRuntime> makeRuntime() override;
    // Returns null when the native bridge cannot be created, so the result must be checked. The
    // sharedBudget may be null, and the runtime should come from makeRuntime, as another kind
    // leaves the bridge without a native runtime.
    std::unique_ptr<WindowBridge> makeBridge(const std::string& initialURL, WindowRuntime& runtime,
        WindowBridge* sharedBudget, bool privatePlenix) override;
    std::shared_ptr<WindowLibrarySession> makeSession(const WindowSessionRequest& request) override;
    std::unique_ptr<WindowBookmarksDock> makeDock(BookmarkFixtureSet fixtures, std::size_t capacity) override;
    std::unique_ptr<WindowFeedback> makeFeedback(bool privateWindow) override;
    std::unique_ptr<WindowArtwork> makeArtwork() override;
    std::function<std::optional<std::string>(const std::string&)> addressNormaliser() const override;
    std::optional<std::filesystem::path> libraryRoot() const override { return m_services.libraryRoot; }
    bool temporaryWebsiteSessions() const override { return m_services.temporaryWebsiteSessions; }
    std::filesystem::path temporaryDirectory() const override { return m_services.temporaryDirectory; }

private:
    // No method here changes it after construction. Whatever the makers capture must stay alive as
    // long as these parts can be asked for new objects.
    NativeWindowServices m_services;
};

} // namespace plenix::window
