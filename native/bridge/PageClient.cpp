#include "native/bridge/PageClient.h"

#include "native/bridge/BrowserHostView.h"
#include "native/bridge/PageActivityObserver.h"
#include "native/bridge/PagePreviewObserver.h"
#include "platform/MainThread.h"

#include <QtGlobal>

namespace plenix::native::devhost {

PageClientHost::~PageClientHost() = default;

std::shared_ptr<PageClient> PageClient::create(std::weak_ptr<PageClientHost> page, bool expectingPreview,
    platform::Executor& main, std::function<std::optional<std::string>(std::string_view)> environment)
{
    return std::shared_ptr<PageClient>(new PageClient(std::move(page), expectingPreview, main, std::move(environment)));
}

PageClient::PageClient(std::weak_ptr<PageClientHost> page, bool expectingPreview, platform::Executor& main,
    std::function<std::optional<std::string>(std::string_view)> environment)
    : m_page(std::move(page))
    , m_main(main)
    , m_environment(std::move(environment))
    , m_sequence(std::make_shared<engine::windowless::DevToolsSequence>())
    , m_expectingPreview(expectingPreview)
{
}

PageClient::~PageClient() = default;

bool PageClient::plenixMode() const
{
    const auto page = m_page.lock();
    return page && page->usesPlenix();
}

bool PageClient::hasRenderHandler() const
{
    return plenixMode();
}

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
    m_activityObserver = PageActivityObserver::create(m_sequence, [weak = m_page](bool known, bool edited, bool busy) {
        const auto page = weak.lock();
        if (!page || !page->protects())
            return;
        page->protect(ProtectionReason::activityUnknown, !known);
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
    const bool probing = m_environment && m_environment("PLENIX_TEST_MODE") == std::optional<std::string>("1")
        && m_environment("PLENIX_REMOTE_PROBE").has_value();
    if (!page.mediaNavigationEnabled() && !probing)
        return;
    auto services = page.mediaServices();
    if (!services)
        return;
    m_mediaNavigation = MediaNavigation::create(m_sequence,
        [weak = m_page](const std::string& kind, const nlohmann::json& payload) {
            const auto page = weak.lock();
            if (!page)
                return;
            if (kind == "sameDocumentAddress") {
                page->captionMovedWithinDocument(payload.value("address", std::string()));
                return;
            }
            if (page->mediaNavigationEnabled()) {
                nlohmann::json message = payload.is_object() ? payload : nlohmann::json::object();
                message["kind"] = kind;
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

void PageClient::closeWhenReady()
{
    if (m_closeScheduled || !m_closeRequested || !m_browser || m_closeStarted)
        return;
    m_closeScheduled = true;
    m_main.post([client = shared_from_this()] { client->runDeferredClose(); });
}

void PageClient::runDeferredClose()
{
    m_closeScheduled = false;
    if (const auto page = m_page.lock(); page && page->automaticClose() && !page->canAutomaticallyClose()) {
        page->cancelledClose();
        return;
    }
    if (!m_closeRequested || !m_browser || m_closeStarted)
        return;
    m_browser->closeBrowser(engine::windowless::CloseMode::polite);
}

bool PageClient::doClose()
{
    const auto page = m_page.lock();
    // The page closed itself (a script): its opener's bridge hears of it.
    if (page && !m_closeRequested && page->openedByPage())
        page->pageRequestedClose();
    if (page)
        page->emitEvent(BrowserEventKind::closing, {});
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
    if (m_activityObserver)
        m_activityObserver->close();
    m_activityObserver.reset();
    if (m_previewObserver)
        m_previewObserver->close();
    m_previewObserver.reset();
    // Kept until the client goes: a late answer of its own still finds it.
    if (m_mediaNavigation)
        m_mediaNavigation->close();
    m_browser.reset();
    if (const auto page = m_page.lock())
        page->completedClose();
}

// ---------------------------------------------------------------------------------- popups

std::shared_ptr<PageClient> PageClient::onBeforePopup(
    std::int32_t popup, const std::string& address, WindowDisposition disposition, bool gesture)
{
    const auto page = m_page.lock();
    if (!page)
        return nullptr;
    const auto child = page->reserveNewContext(address, gesture, disposition != WindowDisposition::newBackgroundTab, 0);
    if (!child)
        return nullptr;
    page->trackPopup(popup, *child);
    return child->preparePopup();
}

void PageClient::onBeforePopupAborted(std::int32_t popup)
{
    if (const auto page = m_page.lock())
        page->abortChild(popup);
}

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
    case WindowDisposition::newNamedTab:
        if (page) {
            if (const auto child = page->reserveNewContext(address, gesture, disposition != WindowDisposition::newBackgroundTab, 0))
                child->openLink(address, {});
        }
        return true;
    case WindowDisposition::offTheRecord:
        if (page)
            page->emitEvent(BrowserEventKind::notice, privateBrowsingUnavailable);
        return true;
    case WindowDisposition::none:
    case WindowDisposition::currentTab:
    case WindowDisposition::saveToDisk:
    case WindowDisposition::ignoreAction:
        return false;
    }
    return false;
}

} // namespace plenix::native::devhost
