#pragma once

// A development page's DevTools channel that replays recorded traffic: every command an observer
// sends is kept in order; a recording (a small JSON file of steps) checks each command as it is
// sent and answers it, and delivers the engine's events between them.

#include "engine/windowless/DevToolsChannel.h"

#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace plenix::native::testing {

struct SentCommand {
    std::int32_t id = 0;
    std::string method;
    nlohmann::json parameters;
};

class ScriptedDevTools final : public engine::windowless::WindowlessBrowser,
                               public engine::windowless::DevToolsChannel {
public:
    std::vector<SentCommand> sent;
    // Methods the channel refuses to send.
    std::set<std::string> refused;
    std::string mainFrame = "about:blank";
    std::vector<std::string> loads;
    // Commands a replay has already matched.
    std::size_t consumed = 0;

    engine::windowless::DevToolsChannel& devTools() override { return *this; }
    std::string mainFrameAddress() const override { return mainFrame; }
    void loadMainFrame(const std::string& address) override { loads.push_back(address); }

    bool send(std::int32_t id, std::string_view method, std::string_view parameters) override
    {
        if (refused.contains(std::string(method)))
            return false;
        sent.push_back({id, std::string(method), nlohmann::json::parse(parameters)});
        return true;
    }

    std::unique_ptr<engine::windowless::DevToolsRegistration> observe(
        std::weak_ptr<engine::windowless::DevToolsObserver> observer) override
    {
        m_observers.push_back(observer);
        return std::make_unique<Registration>(this, observer);
    }

    std::size_t observerCount() const { return m_observers.size(); }

    void result(std::int32_t id, bool success, std::string_view text)
    {
        for (auto& observer : snapshot())
            observer->methodResult(id, success, text);
    }
    void answer(const SentCommand& command, const nlohmann::json& body, bool success = true)
    {
        result(command.id, success, body.dump());
    }
    void event(std::string_view method, std::string_view parameters)
    {
        for (auto& observer : snapshot())
            observer->event(method, parameters);
    }
    void event(std::string_view method, const nlohmann::json& parameters)
    {
        event(method, std::string_view(parameters.dump()));
    }
    void detach()
    {
        for (auto& observer : snapshot())
            observer->agentDetached();
    }

    // Methods sent so far, in order.
    std::vector<std::string> methods() const
    {
        std::vector<std::string> names;
        for (const auto& command : sent)
            names.push_back(command.method);
        return names;
    }
    std::size_t count(std::string_view method) const
    {
        return static_cast<std::size_t>(
            std::ranges::count_if(sent, [&](const SentCommand& command) { return command.method == method; }));
    }
    const SentCommand* last(std::string_view method) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->method == method)
                return &*it;
        return nullptr;
    }

    // Waits until the next command not yet matched has been sent and checks it is `method`.
    const SentCommand* next(std::string_view method)
    {
        if (!plenix::testing::waitFor([&] { return sent.size() > consumed; }, 10000)) {
            ADD_FAILURE() << "no command was sent; expected " << method;
            return nullptr;
        }
        const SentCommand& command = sent[consumed++];
        EXPECT_EQ(command.method, method);
        return command.method == method ? &command : nullptr;
    }

    // Replays the steps of tests/native/bridge/recordings/<name>.json: {"sent": method,
    // "params": subset, "answer": result, "success": bool, "answerText": raw} checks the next
    // command and answers it; {"event": method, "params": parameters} delivers an event.
    void replay(const std::string& name)
    {
        std::ifstream file(std::string(PLENIX_SOURCE_DIR) + "/tests/native/bridge/recordings/" + name + ".json");
        ASSERT_TRUE(file) << name;
        const nlohmann::json steps = nlohmann::json::parse(file);
        for (const nlohmann::json& step : steps) {
            if (step.contains("event")) {
                event(step["event"].get<std::string>(), step.value("params", nlohmann::json::object()));
                continue;
            }
            const SentCommand* command = next(step["sent"].get<std::string>());
            ASSERT_NE(command, nullptr) << name << ": " << step.dump();
            if (step.contains("params")) {
                for (const auto& [key, value] : step["params"].items())
                    EXPECT_EQ(command->parameters.value(key, nlohmann::json()), value) << name << ": " << key;
            }
            if (step.contains("answerText"))
                result(command->id, step.value("success", true), step["answerText"].get<std::string>());
            else if (step.contains("answer"))
                answer(*command, step["answer"], step.value("success", true));
        }
    }

private:
    struct Registration final : engine::windowless::DevToolsRegistration {
        Registration(ScriptedDevTools* channel, std::weak_ptr<engine::windowless::DevToolsObserver> observer)
            : channel(channel)
            , observer(std::move(observer))
        {
        }
        ~Registration() override
        {
            std::erase_if(channel->m_observers,
                [&](const auto& held) { return !held.owner_before(observer) && !observer.owner_before(held); });
        }
        ScriptedDevTools* channel;
        std::weak_ptr<engine::windowless::DevToolsObserver> observer;
    };

    std::vector<std::shared_ptr<engine::windowless::DevToolsObserver>> snapshot() const
    {
        std::vector<std::shared_ptr<engine::windowless::DevToolsObserver>> live;
        for (const auto& observer : m_observers)
            if (auto held = observer.lock())
                live.push_back(held);
        return live;
    }

    std::vector<std::weak_ptr<engine::windowless::DevToolsObserver>> m_observers;
};

// Lets queued main-queue work run for a moment: commands are sent in later turns.
inline void settle()
{
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace plenix::native::testing
