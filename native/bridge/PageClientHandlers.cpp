// The page client's render handler, dialogs, context menu, downloads, media access, focus and
// lifecycle results.

#include "native/bridge/PageClient.h"

#include "native/bridge/PagePreviewObserver.h"

#include <QString>

#include <algorithm>
#include <chrono>

namespace plenix::native {
WindowlessPageView::~WindowlessPageView() = default;
}

namespace plenix::native::devhost {
namespace {

constexpr std::size_t addressLimit = 16'384;
constexpr std::size_t downloadLimit = 128;
constexpr auto lifecycleTimeout = std::chrono::seconds(2);
constexpr std::int32_t focusGot = 105;
constexpr std::int32_t focusGaveAway = 106;

// Only the scheme prefix is compared, in lower case, so file:, data: and empty strings all fail.
bool webAddress(const std::string& address)
{
    return address.starts_with("https://") || address.starts_with("http://");
}

// The length is counted in UTF-16 units after conversion, not in bytes: 16,384 units pass and
// 16,385 do not, and a character outside the basic plane counts as two. The frame's address in a
// menu message is held to the scheme test alone.
bool qualifies(const std::string& address)
{
    return webAddress(address) && QString::fromStdString(address).size() <= qsizetype(addressLimit);
}

} // namespace

// Lifecycle results come back on the page's DevTools channel, among everybody else's.
class PageClient::LifecycleResults final : public engine::windowless::DevToolsObserver {
public:
    explicit LifecycleResults(std::weak_ptr<PageClient> client)
        : m_client(std::move(client))
    {
    }

    // Every method result on the channel arrives here, whoever sent the command; the client picks
    // out its own by message id. Results that come after the client is gone are dropped.
    void methodResult(std::int32_t id, bool success, std::string_view) override
    {
        if (const auto client = m_client.lock())
            client->onDevToolsMethodResult(id, success);
    }
    void event(std::string_view, std::string_view) override { }

private:
    // Weak because the client owns this observer through m_lifecycleResults; a strong pointer back
    // would keep both alive forever.
    std::weak_ptr<PageClient> m_client;
};

// ---------------------------------------------------------------------------------- render handler

PageClient::ViewRect PageClient::viewRect()
{
    const auto page = m_page.lock();
    WindowlessPageView* view = page ? page->windowlessView() : nullptr;
    if (!view)
        return {};
    const PageViewSize size = view->pageSizeFor(page->pageID());
    // The engine takes whole pixels: truncated toward zero, never rounded up past the view.
    return {static_cast<std::int32_t>(size.width), static_cast<std::int32_t>(size.height)};
}

float PageClient::deviceScaleFactor()
{
    const auto page = m_page.lock();
    WindowlessPageView* view = page ? page->windowlessView() : nullptr;
    // Zero means there is no view to ask, matching the empty rectangle from viewRect.
    return view ? static_cast<float>(view->pageBackingScaleFor(page->pageID())) : 0.0f;
}

void PageClient::onPaint()
{
    const auto page = m_page.lock();
    if (WindowlessPageView* view = page ? page->windowlessView() : nullptr)
        view->rejectSoftwarePaint(page->pageID());
}

// Frames go to the view directly unless a preview is being held. During the hold a frame has to
// pass each test below, and the first one that does ends the hold for good, so later frames and
// popup elements skip these tests.
void PageClient::onAcceleratedPaint(PaintElement element, const WindowlessPaint& paint)
{
    const auto page = m_page.lock();
    WindowlessPageView* view = page ? page->windowlessView() : nullptr;
    if (!view)
        return;
    // While the new document has not painted, the plenix keeps showing what it showed.
    if (m_previewObserver && m_expectingPreview && !page->provisionalFocus()) {
        // Popup elements are dropped during the hold, as is anything drawn before the document
        // started or after it failed; none of these shows the new document.
        if (element != PaintElement::view || !m_documentStarted || m_documentFailed)
            return;
        // A stopped load keeps the old picture on show, unless the page is retaining its focus
        // pixels.
        if (m_loadStopped && !page->retainingFocusPixels())
            return;
        // Asked last, so the observer is consulted only for frames that could end the hold. A
        // false answer drops this frame and leaves the hold in place for the next one.
        if (!m_previewObserver->painted())
            return;
        m_expectingPreview = false;
    }
    view->paint(paint, element, page->pageID());
}

// ---------------------------------------------------------------------------------- dialogs

bool PageClient::onJSDialog()
{
    // The flag and the protection raised here are lowered by onDialogClosed or onResetDialogState.
    if (const auto page = m_page.lock()) {
        page->setDialogOpen(true);
        if (page->protects())
            page->protect(ProtectionReason::promptOpen, true);
    }
    return false;
}

void PageClient::onDialogClosed()
{
    if (const auto page = m_page.lock()) {
        page->setDialogOpen(false);
        if (page->protects())
            page->protect(ProtectionReason::promptOpen, false);
    }
}

bool PageClient::onBeforeUnloadDialog(std::function<void(bool proceed)> answer)
{
    const auto page = m_page.lock();
    if (page && page->protects())
        page->protect(ProtectionReason::promptOpen, true);
    if (!page || !page->asksBeforeUnload()) {
        // Nobody to ask: the page stays, and no question is left open to protect it for.
        if (page && page->protects())
            page->protect(ProtectionReason::promptOpen, false);
        if (answer)
            answer(false);
        return true;
    }
    // A newer question replaces an older one, which is dropped unanswered.
    m_unloadCallback = std::move(answer);
    // The closure holds the client strongly, so the decision can arrive after others have let go
    // of it; the page is looked up again then because it may have gone meanwhile.
    page->confirmUnload([client = shared_from_this()](bool proceed) {
        // Empty when the question was already answered or was dropped by a dialog reset; a late
        // decision then does nothing.
        if (!client->m_unloadCallback)
            return;
        // The stored callback is emptied before it is called, so a second decision cannot answer
        // the engine twice and hasPendingUnload is already false while the answer runs.
        auto answer = std::exchange(client->m_unloadCallback, nullptr);
        const auto page = client->m_page.lock();
        if (page && page->protects())
            page->protect(ProtectionReason::promptOpen, false);
        // On a refusal the page learns that its close is cancelled before the engine is answered.
        if (!proceed && page)
            page->cancelledClose();
        answer(proceed);
    });
    return true;
}

void PageClient::onResetDialogState()
{
    // Dropped without being called: the engine has reset its dialogs, and a decision still on its
    // way finds nothing to answer.
    m_unloadCallback = nullptr;
    const auto page = m_page.lock();
    if (!page)
        return;
    page->setDialogOpen(false);
    if (page->protects())
        page->protect(ProtectionReason::promptOpen, false);
    page->cancelUnload();
}

// ---------------------------------------------------------------------------------- context menu

std::string PageClient::contextMenuMessage(const std::string& link, const std::string& source,
    const std::string& frameAddress)
{
    // Only a web address goes out as referrer: a file: or data: address must never reach a server.
    const nlohmann::json message = {
        {"url", qualifies(link) ? link : std::string()},
        {"media", qualifies(source) ? source : std::string()},
        {"referrer", webAddress(frameAddress) ? frameAddress : std::string()},
    };
    // Bytes that are not valid UTF-8 become replacement characters; the default handler would
    // throw on them instead.
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool PageClient::runContextMenu(const std::string& link, const std::string& source, const std::string& frameAddress)
{
    const auto page = m_page.lock();
    if (!page || !page->linkMenuEnabled() || !page->mediaNavigationEnabled())
        return false;
    // One qualifying address is enough. With an https link and a data: image, the event carries
    // the link and an empty media value.
    if (!qualifies(link) && !qualifies(source))
        return false;
    page->emitEvent(BrowserEventKind::contextMenu, contextMenuMessage(link, source, frameAddress));
    return true;
}

// ---------------------------------------------------------------------------------- downloads, media, focus

void PageClient::onDownloadUpdated(std::uint32_t id, bool inProgress)
{
    const auto known = std::find(m_activeDownloads.begin(), m_activeDownloads.end(), id);
    // Repeated progress reports for a known id change nothing, so each download is listed once.
    // With 128 listed, a 129th new id only sets the overflow flag.
    if (inProgress && known == m_activeDownloads.end()) {
        if (m_activeDownloads.size() < downloadLimit)
            m_activeDownloads.push_back(id);
        else
            // Too many to follow: the page stays protected for as long as the client lives.
            m_downloadOverflow = true;
    } else if (!inProgress && known != m_activeDownloads.end()) {
        m_activeDownloads.erase(known);
    }
    const auto page = m_page.lock();
    // Recomputed on every report, so the protection ends when the last listed download finishes,
    // unless the overflow flag is set.
    if (page && page->protects())
        page->protect(ProtectionReason::downloading, m_downloadOverflow || !m_activeDownloads.empty());
}

void PageClient::onMediaAccessChange(bool video, bool audio)
{
    const auto page = m_page.lock();
    // Either device is enough to protect the page; the protection ends when both are off.
    if (page && page->protects())
        page->protect(ProtectionReason::capturing, video || audio);
}

void PageClient::onGotFocus()
{
    if (const auto page = m_page.lock())
        page->activity(focusGot);
}

void PageClient::onTakeFocus()
{
    if (const auto page = m_page.lock())
        page->activity(focusGaveAway);
}

// ---------------------------------------------------------------------------------- lifecycle

void PageClient::requestLifecycle(bool frozen, std::uint64_t operation)
{
    const auto page = m_page.lock();
    if (!page)
        return;
    // One command runs at a time. A request made while another is pending fails at once under its
    // own operation number and leaves the pending one's stored state untouched.
    if (!m_browser || m_closeStarted || m_lifecycleMessageID != 0) {
        page->lifecycleResult(frozen, false, operation);
        return;
    }
    m_lifecycleOperation = operation;
    engine::windowless::DevToolsChannel& channel = m_browser->devTools();
    // The observer is registered on the first request and kept for later ones.
    if (!m_devToolsRegistration) {
        m_lifecycleResults = std::make_shared<LifecycleResults>(weak_from_this());
        m_devToolsRegistration = channel.observe(m_lifecycleResults);
    }
    m_lifecycleFrozen = frozen;
    // The id comes from the page's shared sequence, which keeps it distinct from other commands
    // numbered there. It is stored before sending so that the result can be matched.
    m_lifecycleMessageID = m_sequence->take();
    const nlohmann::json parameters = {{"state", frozen ? "frozen" : "active"}};
    if (!channel.send(m_lifecycleMessageID, "Page.setWebLifecycleState", parameters.dump())) {
        // Back to zero, or every later request would be refused as if this one were still pending.
        m_lifecycleMessageID = 0;
        page->lifecycleResult(frozen, false, operation);
        return;
    }
    m_lifecycleTimeout = page->timers().after(lifecycleTimeout, m_main,
        [client = shared_from_this(), id = m_lifecycleMessageID, frozen, operation] {
        // A timer left over from an earlier command must not fail the one now pending.
        if (client->m_lifecycleMessageID != id)
            return;
        // Cleared before reporting, so a result arriving after the two seconds no longer matches
        // and the operation is not reported twice.
        client->m_lifecycleMessageID = 0;
        client->lifecycleFailed(frozen, operation);
    });
}

void PageClient::lifecycleFailed(bool frozen, std::uint64_t operation)
{
    if (const auto page = m_page.lock())
        page->lifecycleResult(frozen, false, operation);
}

void PageClient::onDevToolsMethodResult(std::int32_t id, bool success)
{
    // Zero means nothing is pending; any other id that differs belongs to someone else's command
    // or to one that timed out.
    if (id == 0 || id != m_lifecycleMessageID)
        return;
    m_lifecycleMessageID = 0;
    m_lifecycleTimeout.cancel();
    // Only a successful resume touches the browser; a freeze or a failed command goes straight to
    // the report.
    if (success && !m_lifecycleFrozen && m_browser) {
        // The resumed page is shown, accessible and repainted.
        m_browser->setHidden(false);
        m_browser->setAccessibilityEnabled(true);
        m_browser->invalidate();
    }
    if (const auto page = m_page.lock())
        page->lifecycleResult(m_lifecycleFrozen, success, m_lifecycleOperation);
}

} // namespace plenix::native::devhost
