/*
 * Answers a page client's questions and passes its reports on, by way of the live page and, where
 * a call needs more than the page itself, the bridge that `session()` returns. A forwarding call
 * locks the weak page pointer for its own duration, so the page cannot be destroyed halfway
 * through, and checks the session before using it. When either is gone, reports are dropped and
 * queries fall back to false, zero, null or, for `timers()`, the boot timers. Popups take the same
 * route: the bridge reserves a child page and a second host is wrapped around it.
 */
#include "native/bridge/BridgePageClientHost.h"

#include "native/bridge/BrowserBridge.h"
#include "native/bridge/BrowserHostView.h"
#include "native/bridge/BrowserPage.h"
#include "native/bridge/PopupClient.h"
#include "platform/qt/BootTimers.h"
#include "renderer/capi/plenix.h"

#include <QGuiApplication>
#include <QScreen>

namespace plenix::native {

BridgePageClientHost::BridgePageClientHost(std::weak_ptr<BrowserPage> page, BrowserHostView* hostView,
    std::optional<MediaNavigation::Services> media)
    : m_page(std::move(page))
    , m_hostView(hostView)
    , m_media(std::move(media))
{
}

BridgePageClientHost::~BridgePageClientHost() = default;

bool BridgePageClientHost::usesPlenix() const
{
    const auto page = m_page.lock();
    return page && page->usesPlenix();
}

void BridgePageClientHost::emitEvent(BrowserEventKind kind, std::string value)
{
    if (const auto page = m_page.lock())
        page->emitEvent(kind, std::move(value));
}

bool BridgePageClientHost::openedByPage() const
{
    const auto page = m_page.lock();
    return page && page->openedByPage;
}

bool BridgePageClientHost::automaticClose() const
{
    const auto page = m_page.lock();
    return page && page->automaticClose;
}

void BridgePageClientHost::cancelledClose()
{
    if (const auto page = m_page.lock())
        page->cancelledClose();
}

void BridgePageClientHost::completedClose()
{
    if (const auto page = m_page.lock())
        page->completedClose();
    // This stands outside the page check, so the view's owner is cleared even when the page has
    // already gone. It comes after the page's own `completedClose()`, which therefore still runs
    // with the owner in place.
    if (m_hostView)
        m_hostView->clearOwner();
}

bool BridgePageClientHost::protects() const
{
    // Protection needs a plenix view, a session and a registry together. A page with a session but
    // no plenix view answers false, and `protect()` then does nothing for it.
    const auto page = m_page.lock();
    return page && page->plenixView() && page->session() && page->session()->registry();
}

void BridgePageClientHost::protect(devhost::ProtectionReason reason, bool on)
{
    // This test covers the page, the session and the registry, which is why the lines below use
    // all three without checking again. Keep it first.
    if (!protects())
        return;
    const auto page = m_page.lock();
    pages_protect(page->session()->registry(), page->pageID, static_cast<std::uint32_t>(reason), on);
}

void BridgePageClientHost::captionMovedWithinDocument(const std::string&)
{
    // The page's caption has no same-document move of its own yet; its address reports carry it.
}

void BridgePageClientHost::openLink(const std::string& address, const std::string& referrer)
{
    if (const auto page = m_page.lock())
        page->openLink(address, referrer);
}

bool BridgePageClientHost::manualFrames() const
{
    const auto page = m_page.lock();
    return page && page->session() && page->session()->manualFrames();
}

bool BridgePageClientHost::mediaNavigationEnabled() const
{
    const auto page = m_page.lock();
    return page && page->session() && page->session()->mediaNavigationEnabled();
}

void BridgePageClientHost::deliverPageMessage(std::string json)
{
    const auto page = m_page.lock();
    // The event goes straight to the bridge's delegate instead of through the page's
    // `emitEvent()`, so the page, plenix and frame numbers have to be filled in here. With no
    // delegate set the message is dropped.
    BrowserBridge* bridge = page ? page->session() : nullptr;
    if (!bridge || !bridge->delegate())
        return;
    BrowserEvent event;
    event.kind = static_cast<std::int64_t>(BrowserEventKind::pageMessage);
    event.pageID = page->pageID;
    event.plenixID = page->plenixID;
    event.frameID = page->frameID;
    event.value = std::move(json);
    bridge->delegate()->received(*bridge, event);
}

void BridgePageClientHost::pageRequestedClose()
{
    if (const auto page = m_page.lock(); page && page->session())
        page->session()->pageRequestedClose(*page);
}

bool BridgePageClientHost::canAutomaticallyClose()
{
    const auto page = m_page.lock();
    return page && page->session() && page->session()->canAutomaticallyClose(*page);
}

std::shared_ptr<devhost::PageClientHost> BridgePageClientHost::reserveNewContext(const std::string& address,
    bool gesture, bool foreground, std::uint64_t order)
{
    const auto page = m_page.lock();
    if (!page || !page->session())
        return nullptr;
    // The bridge may refuse the reservation. Null is then returned, the same answer as for a page
    // that has gone, so a caller cannot tell the two apart.
    auto child = page->session()->reserveNewContext(address, *page, gesture, foreground, order);
    if (!child)
        return nullptr;
    // The child starts without a host view and with a copy of this host's media services, so
    // popups opened from popups carry the same services down the chain.
    return std::make_shared<BridgePageClientHost>(child, nullptr, m_media);
}

void BridgePageClientHost::trackPopup(std::int32_t popup, PageClientHost& child)
{
    const auto page = m_page.lock();
    // The bridge needs the child's `BrowserPage`, which only this kind of host can give. Another
    // kind of host makes the cast null and the popup is not tracked; the same happens when the
    // child's page has gone.
    auto* bridged = dynamic_cast<BridgePageClientHost*>(&child);
    const auto childPage = bridged ? bridged->page() : nullptr;
    if (page && childPage && page->session())
        page->session()->trackPopup(popup, *childPage, *page);
}

void BridgePageClientHost::abortChild(std::int32_t popup)
{
    if (const auto page = m_page.lock(); page && page->session())
        page->session()->abortChild(popup, *page);
}

void BridgePageClientHost::captionCommitted(const std::string& address)
{
    if (const auto page = m_page.lock())
        page->captionCommitted(address);
}

void BridgePageClientHost::captionReceivedTitle(const std::string& title)
{
    if (const auto page = m_page.lock())
        page->captionReceivedTitle(title);
}

void BridgePageClientHost::captionFinishedAt(const std::string& address)
{
    if (const auto page = m_page.lock())
        page->captionFinishedAt(address);
}

void BridgePageClientHost::updateFaviconCandidates(const std::vector<std::string>& candidates)
{
    if (const auto page = m_page.lock())
        page->updateFaviconCandidates(candidates);
}

void BridgePageClientHost::updateProgress(double progress)
{
    if (const auto page = m_page.lock())
        page->updateProgress(progress);
}

bool BridgePageClientHost::retainingFocusPixels() const
{
    const auto page = m_page.lock();
    return page && page->retainingFocusPixels;
}

std::uint64_t BridgePageClientHost::plenixID() const
{
    const auto page = m_page.lock();
    return page ? page->plenixID : 0;
}

void BridgePageClientHost::commitFocusedNavigation()
{
    if (const auto page = m_page.lock(); page && page->session())
        page->session()->commitFocusedNavigation(*page);
}

double BridgePageClientHost::pageBackingScale() const
{
    // The plenix view draws page textures at the screen's scale.
    const auto page = m_page.lock();
    // Zero tells the caller that the page has gone. It differs from the 1.0 used below when Qt has
    // no primary screen, so a live page on a screen with ratio 2 gives 2.0, and one without a
    // screen gives 1.0.
    if (!page)
        return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// Builds the client for a popup before its page exists as a tracked child. The host must already
// be owned by a `shared_ptr`, because `shared_from_this()` throws otherwise.
std::shared_ptr<devhost::PopupClient> BridgePageClientHost::preparePopup()
{
    const auto page = m_page.lock();
    if (!page || !page->session())
        return nullptr;
    BrowserBridge& bridge = *page->session();
    // The client gets only a weak reference to this host, while the popup client made below holds
    // a strong one. Making both strong could let host and client keep each other alive.
    auto client =
        devhost::PageClient::create(weak_from_this(), false, bridge.mainQueue(), bridge.pageSwitches().remoteProbe);
    // The bridge and the page are held weakly: either may be gone when the engine lets go.
    auto released = [weak = m_page] {
        // The page is looked up when the release happens, not when the popup is prepared, so a
        // release after the page or its session has gone does nothing.
        if (const auto page = weak.lock(); page && page->session())
            page->session()->popupClientReleased(*page);
    };
    return std::make_shared<devhost::PopupClient>(std::move(client), std::move(released), bridge.mainQueue(),
        shared_from_this());
}

void BridgePageClientHost::setDialogOpen(bool open)
{
    if (const auto page = m_page.lock())
        page->dialogOpen = open;
}

bool BridgePageClientHost::asksBeforeUnload() const
{
    const auto page = m_page.lock();
    return page && page->confirmUnload;
}

// The page's handler takes over the decision and may answer later. When no handler is set, the
// decision is dropped without being run, so ask `asksBeforeUnload()` first.
void BridgePageClientHost::confirmUnload(std::function<void(bool proceed)> decision)
{
    if (const auto page = m_page.lock(); page && page->confirmUnload)
        page->confirmUnload(std::move(decision));
}

void BridgePageClientHost::cancelUnload()
{
    if (const auto page = m_page.lock(); page && page->cancelUnload)
        page->cancelUnload();
}

void BridgePageClientHost::activity(std::int32_t code)
{
    if (const auto page = m_page.lock(); page && page->activity)
        page->activity(code);
}

void BridgePageClientHost::lifecycleResult(bool frozen, bool success, std::uint64_t operation)
{
    if (const auto page = m_page.lock())
        page->lifecycleResult(frozen, success, operation);
}

std::uint64_t BridgePageClientHost::pageID() const
{
    const auto page = m_page.lock();
    return page ? page->pageID : 0;
}

// A focus counts as provisional for as long as the page holds a non-empty provisional address;
// there is no separate flag to keep in step.
bool BridgePageClientHost::provisionalFocus() const
{
    const auto page = m_page.lock();
    return page && !page->provisionalFocusAddress.empty();
}

bool BridgePageClientHost::linkMenuEnabled() const
{
    const auto page = m_page.lock();
    return page && page->session() && page->session()->linkMenuEnabled();
}

platform::TimerService& BridgePageClientHost::timers()
{
    const auto page = m_page.lock();
    if (page && page->session())
        return page->session()->timers();
    // The return type is a reference, so there has to be a service even after the page or session
    // has gone. Callers should ask again rather than keep the reference, since the answer can
    // change between calls.
    return platform::bootTimers();
}

} // namespace plenix::native
