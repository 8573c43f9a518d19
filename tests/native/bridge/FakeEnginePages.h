#pragma once

#include "engine/windowless/PageBrowser.h"
#include "engine/windowless/RuntimeEngine.h"

#include <memory>
#include <string>
#include <vector>

namespace plenix::native::testing {

// A page channel that takes every command and answers only when the test says.
class TakingChannel final : public engine::windowless::DevToolsChannel {
public:
    std::vector<std::string> methods;
    std::vector<std::int32_t> ids;
    std::vector<std::weak_ptr<engine::windowless::DevToolsObserver>> observers;

    bool send(std::int32_t id, std::string_view method, std::string_view) override
    {
        methods.emplace_back(method);
        ids.push_back(id);
        return true;
    }
    std::unique_ptr<engine::windowless::DevToolsRegistration> observe(
        std::weak_ptr<engine::windowless::DevToolsObserver> observer) override
    {
        observers.push_back(std::move(observer));
        return std::make_unique<engine::windowless::DevToolsRegistration>();
    }
    // Answers the last command of `method` to every observer; false when none was sent.
    bool answer(std::string_view method, bool success)
    {
        for (std::size_t index = methods.size(); index-- > 0;) {
            if (methods[index] != method)
                continue;
            for (const auto& weak : observers)
                if (const auto observer = weak.lock())
                    observer->methodResult(ids[index], success, "{}");
            return true;
        }
        return false;
    }
};

// The engine's browser of one page: it writes down what the page asks and shows the last load.
class EngineBrowser final : public engine::windowless::PageBrowser {
public:
    TakingChannel channel;
    std::vector<std::string> loads;
    std::vector<engine::windowless::CloseMode> closes;
    // "reload", "back", "forward" and "stop", in order.
    std::vector<std::string> steps;
    bool accessibility = false;

    engine::windowless::DevToolsChannel& devTools() override { return channel; }
    std::string mainFrameAddress() const override { return loads.empty() ? std::string() : loads.back(); }
    void loadMainFrame(const std::string& address) override { loads.push_back(address); }
    void closeBrowser(engine::windowless::CloseMode mode) override { closes.push_back(mode); }
    void setAccessibilityEnabled(bool enabled) override { accessibility = enabled; }
    void showIn(QWidget&) override { }
    void removeFromHost() override { }
    void reload() override { steps.push_back("reload"); }
    void goBack() override { steps.push_back("back"); }
    void goForward() override { steps.push_back("forward"); }
    void stopLoad() override { steps.push_back("stop"); }
};

// An engine whose helper is present and whose website sessions always start.
class StartingEngine final : public engine::windowless::RuntimeEngine {
public:
    bool helperProcessPresent() const override { return true; }
    std::unique_ptr<engine::windowless::WebsiteSession> createWebsiteSession(
        const engine::windowless::WebsiteProfileRequest&) override
    {
        return std::make_unique<engine::windowless::WebsiteSession>();
    }
};

} // namespace plenix::native::testing
