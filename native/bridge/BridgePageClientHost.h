/*
 * Connects the development page client's host interface to a page owned elsewhere. The object
 * keeps little state: a weak page, a guarded view pointer and a set of media services, with
 * everything else read from the page or its bridge at call time. Several hooks of the interface
 * are deliberately empty or null here, so a caller must not expect an effect from each call.
 * Instances need `shared_ptr` ownership, because preparing a popup hands out references to the
 * host itself.
 */
#pragma once

#include "native/bridge/BrowserHostView.h"
#include "native/bridge/PageClient.h"

#include <QPointer>

#include <memory>

namespace plenix::native {

class BrowserPage;

// A development page client's page and bridge, over the bridge's own BrowserPage. Every call
// finds the page and its bridge again, so a page or bridge that went away is skipped.
class BridgePageClientHost final : public devhost::PageClientHost,
                                   public std::enable_shared_from_this<BridgePageClientHost> {
public:
    // `hostView` holds the engine's view of a windowed page; none for a plenix page.
    BridgePageClientHost(std::weak_ptr<BrowserPage> page, BrowserHostView* hostView = nullptr,
        std::optional<MediaNavigation::Services> media = std::nullopt);
    ~BridgePageClientHost() override;

    bool usesPlenix() const override;
    void emitEvent(BrowserEventKind kind, std::string value) override;
    bool openedByPage() const override;
    bool automaticClose() const override;
    void cancelledClose() override;
    void completedClose() override;
    // Null for a plenix page, for a child made by `reserveNewContext()`, and for a windowed page
    // whose view has been destroyed, so test the result at each use.
    BrowserHostView* hostView() override { return m_hostView; }
    bool protects() const override;
    void protect(devhost::ProtectionReason reason, bool on) override;
    void markPreviewDirty() override { }
    // Both arguments are ignored and no reference is kept, so the browser's lifetime does not
    // depend on this host.
    void showBrowser(const std::shared_ptr<engine::windowless::PageBrowser>&,
        std::shared_ptr<engine::windowless::DevToolsSequence>) override
    {
    }
    void captionMovedWithinDocument(const std::string& address) override;
    void mediaNavigationEvent(const std::string&, const nlohmann::json&) override { }
    void openLink(const std::string& address, const std::string& referrer) override;
    std::shared_ptr<devhost::PopupClient> preparePopup() override;
    void setDialogOpen(bool open) override;
    bool asksBeforeUnload() const override;
    void confirmUnload(std::function<void(bool proceed)> decision) override;
    void cancelUnload() override;
    void activity(std::int32_t code) override;
    void lifecycleResult(bool frozen, bool success, std::uint64_t operation) override;
    // The plenix view's windowless drawing is the view's to give; until then pages are not drawn.
    WindowlessPageView* windowlessView() override { return nullptr; }
    // Zero means that the page has gone; the same holds for `plenixID()`.
    std::uint64_t pageID() const override;
    bool provisionalFocus() const override;
    bool linkMenuEnabled() const override;
    platform::TimerService& timers() override;
    bool manualFrames() const override;
    bool mediaNavigationEnabled() const override;
    // Returns a copy, so changing the result does not alter what later children inherit.
    std::optional<MediaNavigation::Services> mediaServices() override { return m_media; }
    void deliverPageMessage(std::string json) override;
    void pageRequestedClose() override;
    bool canAutomaticallyClose() override;
    std::shared_ptr<PageClientHost> reserveNewContext(const std::string& address, bool gesture, bool foreground,
        std::uint64_t order) override;
    void trackPopup(std::int32_t popup, PageClientHost& child) override;
    void abortChild(std::int32_t popup) override;

    void captionCommitted(const std::string& address) override;
    void captionReceivedTitle(const std::string& title) override;
    void captionFinishedAt(const std::string& address) override;
    void updateFaviconCandidates(const std::vector<std::string>& candidates) override;
    void updateProgress(double progress) override;
    bool retainingFocusPixels() const override;
    std::uint64_t plenixID() const override;
    void commitFocusedNavigation() override;
    double pageBackingScale() const override;

    // Gives a strong reference, which keeps the page alive for as long as the caller holds it.
    // Keep it short-lived. `trackPopup()` uses it to reach the page behind another host.
    std::shared_ptr<BrowserPage> page() const { return m_page.lock(); }

private:
    // Weak, so this host never prolongs the page's life.
    std::weak_ptr<BrowserPage> m_page;
    // `QPointer` turns null by itself when Qt destroys the view, which lets `completedClose()`
    // test it without being told of the destruction.
    QPointer<BrowserHostView> m_hostView;
    std::optional<MediaNavigation::Services> m_media;
};

} // namespace plenix::native
