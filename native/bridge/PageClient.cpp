/*
 * Turns the engine's callbacks for one browser into events and calls on the page that hosts it,
 * and steers that browser's close. A navigation runs from `beginNavigation` (the app's) or
 * `onBeforeBrowse` (the page's own) through load start to load end or error; the expected address,
 * the document count and a few flags tie these callbacks to the right document. A close runs from
 * `requestClose` through a posted step to `doClose` and `onBeforeClose`. The page is held weakly,
 * so callbacks must cope with its being gone. Observers and media navigation share one DevTools
 * sequence.
 */
#include "native/bridge/PageClient.h"

#include "native/bridge/BrowserHostView.h"
#include "native/bridge/PageActivityObserver.h"
#include "native/bridge/PagePreviewObserver.h"
#include "native/bridge/PopupClient.h"
#include "platform/MainThread.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace plenix::native::devhost {

PageClientHost::~PageClientHost() = default;

std::shared_ptr<PageClient> PageClient::create(std::weak_ptr<PageClientHost> page, bool expectingPreview,
    platform::Executor& main, bool remoteProbe)
{
    return std::shared_ptr<PageClient>(new PageClient(std::move(page), expectingPreview, main, remoteProbe));
}

PageClient::PageClient(std::weak_ptr<PageClientHost> page, bool expectingPreview, platform::Executor& main,
    bool remoteProbe)
    : m_page(std::move(page))
    , m_main(main)
    , m_remoteProbe(remoteProbe)
    , m_sequence(std::make_shared<engine::windowless::DevToolsSequence>())
    , m_expectingPreview(expectingPreview)
{
}

PageClient::~PageClient() = default;

// False once the page is gone, so `hasRenderHandler` can change its answer during the client's
// life.
bool PageClient::plenixMode() const
{
    const auto page = m_page.lock();
    return page && page->usesPlenix();
}

bool PageClient::hasRenderHandler() const
{
    return plenixMode();
}

// Posts a step to the main executor. The posted task keeps the client alive, and the browser is
// tested when the step runs, not when it is queued, since a close may come in between.
void PageClient::whileOpen(std::function<void(PageClient&)> step)
{
    m_main.post([client = shared_from_this(), step = std::move(step)] {
        if (client->m_browser && !client->m_closeStarted)
            step(*client);
    });
}

// ---------------------------------------------------------------------------------- creation

void PageClient::onAfterCreated(std::shared_ptr<engine::windowless::PageBrowser> browser)
{
    if (!platform::isMainThread())
        qFatal("Check failed: the engine's browser was created off the main thread.");
    m_browser = std::move(browser);
    const auto page = m_page.lock();
    if (!page || !m_browser)
        return;
    // The observers must exist before the page shows the browser, but they attach in posted steps;
    // media navigation attaches right away.
    if (page->usesPlenix())
        createObservers();
    createMediaNavigation(*page);

    if (page->usesPlenix()) {
        page->showBrowser(m_browser, m_sequence);
    } else if (auto* host = page->hostView()) {
        m_browser->showIn(*host);
        host->installCloseDelegate();
    }
    m_browser->setAccessibilityEnabled(true);
    page->emitEvent(BrowserEventKind::created, {});
    // A close the page asked for before the browser existed runs now.
    closeWhenReady();
}

void PageClient::createObservers()
{
    const auto page = m_page.lock();
    // Captures the weak page and not the client. A strong client pointer would form a cycle:
    // client, observer, publisher, client.
    m_activityObserver = PageActivityObserver::create(m_sequence, [weak = m_page](bool known, bool edited, bool busy) {
        const auto page = weak.lock();
        if (!page || !page->protects())
            return;
        page->protect(ProtectionReason::activityUnknown, !known);
        // Only ever raises the reason. `onLoadStart` takes it back when a new main document
        // begins.
        if (edited)
            page->protect(ProtectionReason::formsEdited, true);
        page->protect(ProtectionReason::busy, busy);
    });
    whileOpen([](PageClient& client) {
        if (client.m_activityObserver)
            client.m_activityObserver->attach(*client.m_browser);
    });
    if (!page || !page->manualFrames())
        return;
    m_previewObserver = PagePreviewObserver::create(m_sequence, [weak = m_page] {
        if (const auto page = weak.lock())
            page->markPreviewDirty();
    });
    whileOpen([](PageClient& client) {
        if (client.m_previewObserver)
            client.m_previewObserver->attach(*client.m_browser);
    });
}

void PageClient::createMediaNavigation(PageClientHost& page)
{
    // A remote probe needs media navigation even where the page has it turned off. Its events then
    // reach `mediaNavigationEvent` but are not delivered as page messages.
    if (!page.mediaNavigationEnabled() && !m_remoteProbe)
        return;
    auto services = page.mediaServices();
    if (!services)
        return;
    m_mediaNavigation = MediaNavigation::create(
        m_sequence,
        [weak = m_page](const std::string& kind, const nlohmann::json& payload) {
        const auto page = weak.lock();
        if (!page)
            return;
        // Handled here in full: it moves the caption and is not passed on as a media event.
        if (kind == "sameDocumentAddress") {
            page->captionMovedWithinDocument(payload.value("address", std::string()));
            return;
        }
        if (page->mediaNavigationEnabled()) {
            // A payload that is no object becomes an empty one, so that `kind` can be set on it. A
            // `kind` already in the payload is overwritten.
            nlohmann::json message = payload.is_object() ? payload : nlohmann::json::object();
            message["kind"] = kind;
            // The `replace` handler swaps invalid UTF-8 for the replacement character; the default
            // handler would throw.
            page->deliverPageMessage(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
        page->mediaNavigationEvent(kind, payload);
        },
        *services);
    m_mediaNavigation->attach(m_browser);
}

// ---------------------------------------------------------------------------------- closing

void PageClient::requestClose()
{
    m_closeRequested = true;
    closeWhenReady();
}

// Reached both from `requestClose` and from `onAfterCreated`, so the close starts whichever of
// request and browser comes last. `m_closeScheduled` allows one posted step at a time.
void PageClient::closeWhenReady()
{
    if (m_closeScheduled || !m_closeRequested || !m_browser || m_closeStarted)
        return;
    m_closeScheduled = true;
    m_main.post([client = shared_from_this()] { client->runDeferredClose(); });
}

void PageClient::runDeferredClose()
{
    // Cleared before any return, so that a later request can schedule a new step.
    m_closeScheduled = false;
    // An automatic close is weighed again here, because the page may have become worth keeping
    // since the step was posted.
    if (const auto page = m_page.lock(); page && page->automaticClose() && !page->canAutomaticallyClose()) {
        page->cancelledClose();
        return;
    }
    if (!m_closeRequested || !m_browser || m_closeStarted)
        return;
    // Only asks for the close; `m_closeStarted` is set in `doClose`, once the engine goes ahead.
    m_browser->closeBrowser(engine::windowless::CloseMode::polite);
}

// Returns true for a living page shown in a host view, after taking the browser out of that view.
// With a page in plenix mode, or none at all, it returns false.
bool PageClient::doClose()
{
    const auto page = m_page.lock();
    // The page closed itself (a script): its opener's bridge hears of it.
    if (page && !m_closeRequested && page->openedByPage())
        page->pageRequestedClose();
    if (page)
        page->emitEvent(BrowserEventKind::closing, {});
    // From here on queued `whileOpen` steps do nothing, and many of the load callbacks return
    // early.
    m_closeStarted = true;
    if (page && !page->usesPlenix()) {
        if (m_browser)
            m_browser->removeFromHost();
        return true;
    }
    return false;
}

void PageClient::onBeforeClose()
{
    // Closed before being released, so an observer that someone else still holds no longer calls
    // the page.
    if (m_activityObserver)
        m_activityObserver->close();
    m_activityObserver.reset();
    if (m_previewObserver)
        m_previewObserver->close();
    m_previewObserver.reset();
    // Kept until the client goes: a late answer of its own still finds it.
    if (m_mediaNavigation)
        m_mediaNavigation->close();
    // The page hears of completion last, when the client has already let go of its browser, timer
    // and registration.
    m_browser.reset();
    m_lifecycleMessageID = 0;
    m_lifecycleTimeout.cancel();
    m_devToolsRegistration.reset();
    if (const auto page = m_page.lock())
        page->completedClose();
}

// ---------------------------------------------------------------------------------- popups

std::shared_ptr<PopupClient> PageClient::onBeforePopup(std::int32_t popup, const sdk::ChromiumPopupRequest& request)
{
    const auto page = m_page.lock();
    if (!page)
        return nullptr;
    // A popup becomes a child page of its own, in the foreground unless a background tab was asked
    // for. Without a child the result is null.
    const auto child = page->reserveNewContext(request.targetURL.value_or(std::string()), request.userGesture,
        request.disposition != WindowDisposition::newBackgroundTab, 0);
    if (!child)
        return nullptr;
    // Remembered by popup number, which is all `onBeforePopupAborted` gets to find the child
    // again.
    page->trackPopup(popup, *child);
    return child->preparePopup();
}

void PageClient::onBeforePopupAborted(std::int32_t popup)
{
    if (const auto page = m_page.lock())
        page->abortChild(popup);
}

// Returns true for dispositions that call for a new context or a private window, even when the
// page is gone or no child could be reserved. For the rest it returns false and does nothing.
bool PageClient::onOpenURLFromTab(const std::string& address, WindowDisposition disposition, bool gesture)
{
    const auto page = m_page.lock();
    switch (disposition) {
    case WindowDisposition::singletonTab:
    case WindowDisposition::newForegroundTab:
    case WindowDisposition::newBackgroundTab:
    case WindowDisposition::newPopup:
    case WindowDisposition::newWindow:
    case WindowDisposition::switchToTab:
    case WindowDisposition::newPictureInPicture:
    case WindowDisposition::newSplitView:
        if (page) {
            if (const auto child =
                    page->reserveNewContext(address, gesture, disposition != WindowDisposition::newBackgroundTab, 0))
                child->openLink(address, {});
        }
        return true;
    case WindowDisposition::offTheRecord:
        if (page)
            page->emitEvent(BrowserEventKind::notice, privateBrowsingUnavailable);
        return true;
    case WindowDisposition::unknown:
    case WindowDisposition::currentTab:
    case WindowDisposition::saveToDisk:
    case WindowDisposition::ignoreAction:
        return false;
    }
    return false;
}

} // namespace plenix::native::devhost

namespace plenix::native::devhost {
namespace {

// Counted in UTF-16 units, not bytes, so addresses have to be measured with `utf16Length`.
constexpr std::size_t addressLimit = 16'384;

bool beginsWith(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
}

bool webAddress(const std::string& address)
{
    return beginsWith(address, "http://") || beginsWith(address, "https://");
}

// UTF-16 length of UTF-8 text: one unit per character, two above the basic plane.
std::size_t utf16Length(const std::string& text)
{
    std::size_t units = 0;
    for (const unsigned char byte : text) {
        // Continuation bytes match 10xxxxxx and are skipped. The two bytes C3 A9 count one unit;
        // the four bytes F0 9F 98 80 count two, as that character needs a surrogate pair.
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

// Arms the preview for a new document. `m_documentStarted` stays false until `onLoadStart` sees
// the address, so late callbacks of the old document are not taken for the new one.
void PageClient::expectDocument(const std::string& address)
{
    if (!m_previewObserver || beginsWith(address, "about:blank"))
        return;
    m_expectingPreview = true;
    m_documentStarted = false;
    m_previewObserver->beginDocument(address);
}

// Counts the app's navigation before the engine reports it. If the count goes from 4 to 5 here,
// `onBeforeBrowse` recognises the pending address and leaves it at 5; a link clicked afterwards
// makes it 6.
void PageClient::beginNavigation(const std::string& address)
{
    ++m_documentGeneration;
    m_appNavigationPending = true;
    m_expectedAddress = address;
    m_documentFailed = false;
    m_loadStopped = false;
    expectDocument(address);
    if (const auto page = m_page.lock())
        page->emitEvent(BrowserEventKind::navigationStarted, m_expectedAddress);
}

bool PageClient::onBeforeBrowse(const MainFrameRequest& request)
{
    // Once a close is requested or under way, new navigations are answered with true, in subframes
    // as well.
    if (m_closeStarted || m_closeRequested)
        return true;
    if (!request.mainFrame)
        return false;
    const std::string& address = request.address;
    // The engine's own error page, and a repeat of the failed navigation, keep the failure.
    if (beginsWith(address, "chrome-error:"))
        return false;
    if (m_documentFailed && !m_appNavigationPending && address == m_expectedAddress)
        return false;
    // A navigation that did not come from `beginNavigation`, or one sent on to another address. A
    // redirect belongs to the same document count but still needs the preview to expect the new
    // address.
    if (!(m_appNavigationPending && address == m_expectedAddress)) {
        if (!request.redirect)
            ++m_documentGeneration;
        expectDocument(address);
    }
    if (m_mediaNavigation) {
        m_mediaNavigation->navigating(m_documentGeneration);
        m_mediaNavigation->setNavigationMethod(request.method);
    }
    m_appNavigationPending = false;
    m_expectedAddress = address;
    // Only a GET to an http or https address qualifies; the result of a POST does not.
    // `onLoadStart` uses this for the history event and for protection.
    m_historyEligible = request.method == "GET" && webAddress(address);
    m_documentFailed = false;
    m_loadStopped = false;
    if (const auto page = m_page.lock())
        page->emitEvent(BrowserEventKind::navigationStarted, m_expectedAddress);
    return false;
}

void PageClient::onLoadStart(const std::string& address, bool mainFrame)
{
    const auto page = m_page.lock();
    if (!mainFrame || !page)
        return;
    if (address == m_expectedAddress) {
        m_documentStarted = true;
        if (page->retainingFocusPixels() && m_previewObserver)
            m_previewObserver->setWaitsForContentfulPaint(true);
        page->commitFocusedNavigation();
    }
    if (page->manualFrames() && !m_closeStarted) {
        page->captionCommitted(address);
        // Reported only for the expected document while it has neither failed nor been stopped,
        // and only if its address is within the limit.
        if (address == m_expectedAddress && m_historyEligible && !m_documentFailed && !m_loadStopped
            && utf16Length(address) <= addressLimit)
            page->emitEvent(BrowserEventKind::loadStarted, address);
    }
    if (page->protects()) {
        // A new main document has no edited forms and has refused no close, so both reasons fall
        // away, whatever its address.
        page->protect(ProtectionReason::formsEdited, false);
        page->protect(ProtectionReason::closeRefused, false);
        page->protect(ProtectionReason::notHistoryEligible, !m_historyEligible);
    }
    if (m_mediaNavigation)
        m_mediaNavigation->committed();
}

void PageClient::onLoadEnd(const std::string& address, bool mainFrame, int status)
{
    const auto page = m_page.lock();
    if (m_closeStarted || !mainFrame || !page)
        return;
    // A stopped load still releases the preview if the page is retaining focus pixels; otherwise
    // stopping rules it out.
    const bool heldForPreview = m_previewObserver && m_expectingPreview && m_documentStarted && !m_documentFailed
        && (!m_loadStopped || page->retainingFocusPixels());
    if (heldForPreview && address == m_expectedAddress && !beginsWith(address, "about:blank")) {
        // Cleared first, so that one document invalidates the browser once.
        m_expectingPreview = false;
        if (m_browser)
            m_browser->invalidate();
    }
    // A 404 or a status of 0 is no success: the caption still learns that loading ended, but
    // `loadFinished` is not sent.
    const bool succeeded = status >= 200 && status <= 399;
    page->captionFinishedAt(address);
    if (succeeded)
        page->emitEvent(BrowserEventKind::loadFinished, address);
    if (succeeded && address == m_expectedAddress)
        m_documentFailed = false;
}

void PageClient::onLoadError(const std::string& address, bool mainFrame, int code)
{
    const auto page = m_page.lock();
    // -3 is the engine's "aborted": a stopped or replaced load is no failure.
    if (m_closeStarted || !mainFrame || code == -3 || address != m_expectedAddress || !page)
        return;
    page->commitFocusedNavigation();
    m_documentFailed = true;
    // Kept as a member because `onLoadingStateChange` sends it again.
    m_failureText = "Navigation failed (engine " + std::to_string(code) + "). Retry or enter another address.";
    page->emitEvent(BrowserEventKind::loadFailed, m_failureText);
}

void PageClient::onLoadingStateChange(bool loading)
{
    const auto page = m_page.lock();
    if (m_closeStarted || !page)
        return;
    if (!loading && m_mediaNavigation)
        m_mediaNavigation->history();
    // A failure outranks the loading state. Otherwise the end of loading that follows an error
    // would report the page as loaded.
    if (m_documentFailed)
        page->emitEvent(BrowserEventKind::loadFailed, m_failureText);
    else if (loading)
        page->emitEvent(BrowserEventKind::loading, {});
    else
        page->emitEvent(m_loadStopped ? BrowserEventKind::stopped : BrowserEventKind::loaded, {});
}

void PageClient::onLoadingProgressChange(double progress)
{
    // While the app's navigation is pending, progress still belongs to the document being left.
    if (m_closeStarted || m_documentFailed || m_loadStopped || m_appNavigationPending)
        return;
    if (const auto page = m_page.lock())
        page->updateProgress(progress);
}

void PageClient::onAddressChange(const std::string& address, bool mainFrame)
{
    if (m_closeStarted || !mainFrame)
        return;
    if (const auto page = m_page.lock())
        page->emitEvent(BrowserEventKind::addressChanged, address);
}

std::u16string PageClient::captionTitle(const std::u16string& title)
{
    constexpr std::size_t limit = 1'024;
    if (title.size() <= limit)
        return title;
    std::u16string cut = title.substr(0, limit);
    // The cut may fall inside a surrogate pair. If a character takes units 1024 and 1025, its
    // first half would remain alone at the end, so it is dropped and 1023 units are left.
    if (cut.back() >= 0xD800 && cut.back() <= 0xDBFF)
        cut.pop_back();
    return cut;
}

void PageClient::onTitleChange(const std::u16string& title)
{
    const auto page = m_page.lock();
    if (m_closeStarted || !page || page->plenixID() == 0 || !page->manualFrames())
        return;
    page->captionReceivedTitle(QString::fromStdU16String(captionTitle(title)).toStdString());
}

std::vector<std::string> PageClient::faviconCandidates(const std::vector<std::string>& addresses)
{
    std::vector<std::string> candidates;
    // Looks at no more than the first 16 addresses and keeps up to 4, in the page's order.
    // Rejected and repeated addresses use up the 16 but not the 4.
    for (std::size_t index = 0; index < addresses.size() && index < 16 && candidates.size() < 4; ++index) {
        const std::string& address = addresses[index];
        if (utf16Length(address) > addressLimit)
            continue;
        if (!webAddress(address) && !beginsWith(address, "data:image/"))
            continue;
        if (std::find(candidates.begin(), candidates.end(), address) == candidates.end())
            candidates.push_back(address);
    }
    return candidates;
}

void PageClient::onFaviconURLChange(const std::vector<std::string>& addresses)
{
    const auto page = m_page.lock();
    if (m_closeStarted || !page || !page->manualFrames())
        return;
    page->updateFaviconCandidates(faviconCandidates(addresses));
}

void PageClient::onDocumentAvailableInMainFrame()
{
    const auto page = m_page.lock();
    // While a preview is awaited and its document has not started, the signal may come from the
    // previous document.
    if (!page || (m_previewObserver && m_expectingPreview && !m_documentStarted))
        return;
    page->emitEvent(BrowserEventKind::documentAvailable, {});
}

void PageClient::onScrollOffsetChanged(double x, double y, double zoomLevel)
{
    const auto page = m_page.lock();
    const double scale = page ? page->pageBackingScale() : 0;
    // Without a page or a usable scale the last offsets stay as they are, which also avoids
    // dividing by zero.
    if (scale <= 0)
        return;
    // Each zoom level multiplies the size by 1.2. With scale 2 and level 1 the factor is 2.4, so
    // an offset of 240 is stored as 100.
    const double factor = scale * std::pow(1.2, zoomLevel);
    m_scrollX = x / factor;
    m_scrollY = y / factor;
}

void PageClient::onRenderProcessTerminated()
{
    if (m_closeStarted)
        return;
    // Counts as a failed document, so later loading changes repeat this text until a new
    // navigation clears the flag.
    m_documentFailed = true;
    m_failureText = "The page process stopped. Reload to create a new page instance.";
    if (const auto page = m_page.lock())
        page->emitEvent(BrowserEventKind::renderProcessTerminated, m_failureText);
}

} // namespace plenix::native::devhost
