#pragma once

// One engine for the tests of a process: the real framework bound from its file, its runtime and
// its regular profile, opened once; and a wait that pumps the event loop until a condition holds.

#include "support/EventLoopWait.h"
#include "app/host/PlenixChromiumPage.h"
#include "native/bridge/BrowserBridge.h"
#include "sdk/core/ChromiumContext.h"
#include "sdk/core/ChromiumRuntime.h"
#include "sdk/loader/QVKLoader.h"
#include "platform/qt/MainQueue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::host::testing {

using plenix::testing::waitFor;

inline std::string userDataRoot()
{
    static QTemporaryDir root;
    return QDir(root.path()).absolutePath().toStdString();
}

struct Engine {
    std::shared_ptr<sdk::ChromiumRuntime> runtime;
    std::shared_ptr<sdk::ChromiumContext> regular;
    std::string failure;
};

inline Engine*& startedSlot()
{
    static Engine* started = nullptr;
    return started;
}
inline Engine* startedEngine()
{
    return startedSlot();
}

inline Engine& engine()
{
    Engine*& started = startedSlot();
    if (started)
        return *started;
    started = new Engine;
    void* framework = ::dlopen(QVK_ENGINE_FRAMEWORK, RTLD_NOW | RTLD_LOCAL);
    QVKAPI api {};
    char error[2048] = {};
    if (!framework || QVKLoadAPIFromHandle(framework, &api, error, sizeof error) != 0) {
        started->failure = std::string("framework not bound: ") + error;
        return *started;
    }
    started->runtime = sdk::ChromiumRuntime::createWithTable(api, platform::MainQueue::executor());
    if (auto registered = started->runtime->registerClient(); !registered) {
        started->failure = registered.error().description();
        return *started;
    }
    std::optional<std::expected<std::shared_ptr<sdk::ChromiumContext>, sdk::ReadyWaitError>> opened;
    started->runtime->openContext("", std::nullopt, [&](auto result) { opened = std::move(result); });
    if (!waitFor([&] { return opened.has_value(); }) || !*opened) {
        started->failure = "the regular context did not open";
        return *started;
    }
    started->regular = **opened;
    return *started;
}

inline sdk::ChromiumUUID hostWindow()
{
    return *sdk::ChromiumUUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");
}

// The window's page factory: each page a new engine page of the regular profile, wrapped.
class EnginePages final : public native::PlenixEmbeddedPageFactory {
public:
    std::unique_ptr<native::PlenixEmbeddedPage> makePage() override
    {
        auto page = engine().regular->makePage(std::nullopt, hostWindow());
        if (!page)
            return nullptr;
        PlenixPageParts parts;
        parts.captures = captures;
        adapters.push_back(PlenixChromiumPage::create(*page, parts, false, nullptr));
        return PlenixChromiumPage::embedded(adapters.back());
    }
    std::shared_ptr<ChromiumPreviewCaptures> captures = std::make_shared<ChromiumPreviewCaptures>();
    std::vector<std::shared_ptr<PlenixChromiumPage>> adapters;
};

// A bridge of its own for pages bound by the test: no registry and no plenix view.
inline std::expected<std::unique_ptr<native::BrowserBridge>, native::BrowserBridgeError> pageBridge()
{
    native::BrowserBridgeServices services = native::BrowserBridgeServices::system();
    services.settings = native::BridgeSettings::read([](std::string_view name) -> std::optional<std::string> {
        if (name == "PLENIX_LIFECYCLE")
            return std::string("0");
        return std::nullopt;
    });
    return native::BrowserBridge::create("about:blank", nullptr, nullptr, false, std::move(services));
}

} // namespace plenix::host::testing
