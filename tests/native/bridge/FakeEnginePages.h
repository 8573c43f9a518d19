#pragma once

#include "engine/windowless/PageBrowser.h"
#include "engine/windowless/RuntimeEngine.h"

#include <memory>
#include <string>
#include <vector>

namespace plenix::native::testing {

// A page channel that takes every command and answers none.
class TakingChannel final : public engine::windowless::DevToolsChannel {
public:
    std::vector<std::string> methods;
    bool send(std::int32_t, std::string_view method, std::string_view) override
    {
        methods.emplace_back(method);
        return true;
    }
    std::unique_ptr<engine::windowless::DevToolsRegistration> observe(std::weak_ptr<engine::windowless::DevToolsObserver>) override
    {
        return std::make_unique<engine::windowless::DevToolsRegistration>();
    }
};

// The engine's browser of one page: it writes down what the page asks and shows the last load.
class EngineBrowser final : public engine::windowless::PageBrowser {
public:
    TakingChannel channel;
    std::vector<std::string> loads;
    std::vector<engine::windowless::CloseMode> closes;
    bool accessibility = false;

    engine::windowless::DevToolsChannel& devTools() override { return channel; }
    std::string mainFrameAddress() const override { return loads.empty() ? std::string() : loads.back(); }
    void loadMainFrame(const std::string& address) override { loads.push_back(address); }
    void closeBrowser(engine::windowless::CloseMode mode) override { closes.push_back(mode); }
    void setAccessibilityEnabled(bool enabled) override { accessibility = enabled; }
    void showIn(QWidget&) override { }
    void removeFromHost() override { }
};

// An engine whose helper is present and whose website sessions always start.
class StartingEngine final : public engine::windowless::RuntimeEngine {
public:
    bool helperProcessPresent() const override { return true; }
    std::unique_ptr<engine::windowless::WebsiteSession> createWebsiteSession(const engine::windowless::WebsiteProfileRequest&) override
    {
        return std::make_unique<engine::windowless::WebsiteSession>();
    }
};

} // namespace plenix::native::testing
