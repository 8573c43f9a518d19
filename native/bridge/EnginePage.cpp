/*
 * Joins a bridge page to an engine browser. Opening builds a host that holds the page weakly, a
 * client on top of it, and then the browser, which stays in m_made until start hands it to the
 * client. From then on loading, address and closing go through the client.
 */
#include "native/bridge/EnginePage.h"

#include "native/bridge/BridgePageClientHost.h"
#include "native/bridge/BrowserPage.h"
#include "native/bridge/PageClient.h"
#include "native/bridge/Runtime.h"

#include <utility>

namespace plenix::native {

EnginePage::EnginePage(std::shared_ptr<BridgePageClientHost> host, std::shared_ptr<devhost::PageClient> client,
    std::shared_ptr<engine::windowless::PageBrowser> browser)
    : m_host(std::move(host))
    , m_client(std::move(client))
    , m_made(std::move(browser))
{
}

EnginePage::~EnginePage() = default;

std::unique_ptr<EnginePage> EnginePage::open(std::weak_ptr<BrowserPage> page, BrowserRuntime& runtime,
    BrowserHostView* hostView, platform::Executor& main, bool remoteProbe, const std::string& address,
    std::string& error)
{
    engine::windowless::WebsiteSession* session = runtime.websiteContext();
    if (!runtime.isStarted() || !session || !runtime.pageMaker()) {
        error = "the runtime makes no engine pages";
        return nullptr;
    }
    // The lock keeps the page alive while its settings are read below; the host gets only the weak
    // pointer.
    const auto owner = page.lock();
    if (!owner) {
        error = "the page is gone";
        return nullptr;
    }
    auto host = std::make_shared<BridgePageClientHost>(page, owner->usesPlenix() ? nullptr : hostView);
    auto client =
        devhost::PageClient::create(host, owner->client() && owner->client()->expectingPreview, main, remoteProbe);
    auto browser = runtime.pageMaker()(*session, client, address, error);
    if (!browser) {
        // A reason given by the page maker is kept; the general text only fills an empty one.
        if (error.empty())
            error = "the engine refused the page";
        return nullptr;
    }
    return std::unique_ptr<EnginePage>(new EnginePage(std::move(host), std::move(client), std::move(browser)));
}

void EnginePage::start()
{
    // m_made is emptied before the client runs, so a second start does nothing.
    if (m_made)
        m_client->onAfterCreated(std::exchange(m_made, nullptr));
}

bool EnginePage::hasBrowser() const
{
    // Between open and start only m_made holds the browser, so both places count.
    return m_made || m_client->browser();
}

engine::windowless::PageBrowser* EnginePage::browser() const
{
    return m_client->closeStarted() ? nullptr : m_client->browser().get();
}

void EnginePage::load(const std::string& address)
{
    auto* browser = this->browser();
    if (!browser)
        return;
    // The client is told the address first, so it already expects this navigation when the engine
    // starts loading.
    m_client->beginNavigation(address);
    browser->loadMainFrame(address);
}

std::optional<std::string> EnginePage::address() const
{
    const auto& browser = m_client->browser();
    if (!browser)
        return std::nullopt;
    std::string address = browser->mainFrameAddress();
    if (address.empty())
        return std::nullopt;
    return address;
}

void EnginePage::close()
{
    m_client->requestClose();
}

} // namespace plenix::native
