#include "engine/devhost/DevelopmentHost.h"

#include "engine/devhost/QuickEngine.h"
#include "engine/devhost/QuickPage.h"
#include "native/bridge/BrowserHostView.h"
#include "native/bridge/BrowserPage.h"
#include "platform/qt/MainQueue.h"

#include <QVBoxLayout>

#include <cstdio>

namespace plenix::engine::devhost {

DevelopmentHost::DevelopmentHost(native::BrowserRuntime& runtime, std::string address)
    : m_runtime(runtime)
    , m_address(std::move(address))
{
}

DevelopmentHost::~DevelopmentHost()
{
    m_page.reset();
}

void DevelopmentHost::open()
{
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName("devhost.window");
    m_window->setWindowTitle(QStringLiteral("Plenix Development Host"));
    m_window->resize(1024, 720);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_client = native::devhost::PageClient::create(weak_from_this(), false, platform::MainQueue::executor(),
        native::processEnvironment());
    m_runtime.setQuitRequested([this] { quitRequested(); });
    m_hostView = new native::BrowserHostView();
    m_hostView->setObjectName("devhost.page");
    m_hostView->setOwner({[this] { attach(); }, [](std::int64_t) { }});
    layout->addWidget(m_hostView);
    m_window->show();
}

void DevelopmentHost::attach()
{
    if (m_page || m_quitting)
        return;
    std::string error;
    auto* profile = profileOf(m_runtime.websiteContext());
    if (!profile) {
        std::fprintf(stderr, "plenix-devhost: %s\n", std::string(native::describe(native::RuntimeError::websiteSessionFailed)).c_str());
        m_runtime.finishTermination();
        return;
    }
    m_page = QuickPage::create(*profile, m_address, error);
    if (!m_page) {
        std::fprintf(stderr, "plenix-devhost: the page could not be made: %s\n", error.c_str());
        m_runtime.finishTermination();
        return;
    }
    m_page->setClosing({[client = m_client] { return client->doClose(); }, [client = m_client] { client->onBeforeClose(); }});
    m_client->onAfterCreated(m_page);
}

void DevelopmentHost::emitEvent(native::BrowserEventKind kind, std::string value)
{
    std::fprintf(stderr, "plenix-devhost: event %lld %s\n", static_cast<long long>(kind), value.c_str());
}

void DevelopmentHost::quitRequested()
{
    m_quitting = true;
    if (!m_client->browser()) {
        m_runtime.finishTermination();
        return;
    }
    m_client->requestClose();
}

void DevelopmentHost::cancelledClose()
{
    m_client->cancelClose();
    m_quitting = false;
}

void DevelopmentHost::completedClose()
{
    if (m_quitting)
        m_runtime.finishTermination();
}

void DevelopmentHost::openLink(const std::string& address, const std::string&)
{
    if (m_page)
        m_page->loadMainFrame(address);
}

std::shared_ptr<native::devhost::PageClientHost> DevelopmentHost::reserveNewContext(
    const std::string&, bool gesture, bool, std::uint64_t)
{
    // One page, one window: new pages have nowhere to go.
    emitEvent(native::BrowserEventKind::notice,
        gesture ? native::BrowserLinkAdmissionMessage(7) : std::string("Popup blocked: the page did not report a user action."));
    return nullptr;
}

} // namespace plenix::engine::devhost
