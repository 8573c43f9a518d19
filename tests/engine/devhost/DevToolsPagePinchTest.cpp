// A pinch over a windowless page, first on a scripted channel that answers as the engine did,
// then on a real page whose visual viewport grows.

#include "engine/devhost/DevToolsPagePinch.h"
#include "platform/qt/MainQueue.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace plenix::engine::devhost::testing {
namespace {

using nlohmann::json;
using plenix::testing::waitFor;

struct Sent {
    std::int32_t id;
    std::string method;
    json parameters;
};

// A page whose channel keeps what was sent; the test answers for the engine.
class ScriptedPage final : public windowless::WindowlessBrowser, public windowless::DevToolsChannel {
public:
    std::vector<Sent> sent;
    bool refuses = false;

    windowless::DevToolsChannel& devTools() override { return *this; }
    std::string mainFrameAddress() const override { return "http://127.0.0.1/"; }
    void loadMainFrame(const std::string&) override { }
    bool send(std::int32_t id, std::string_view method, std::string_view parameters) override
    {
        if (refuses)
            return false;
        sent.push_back({id, std::string(method), json::parse(parameters)});
        return true;
    }
    std::unique_ptr<windowless::DevToolsRegistration> observe(std::weak_ptr<windowless::DevToolsObserver>) override
    {
        return std::make_unique<windowless::DevToolsRegistration>();
    }
};

json metrics(double scale, double pageX, double pageY)
{
    return {{"cssVisualViewport",
                {{"pageX", pageX}, {"pageY", pageY}, {"clientWidth", 400 / scale}, {"clientHeight", 300 / scale},
                    {"scale", scale}, {"zoom", 1}}},
        {"visualViewport", {{"clientWidth", 400 / scale}}}, {"cssLayoutViewport", {{"pageX", 0}, {"pageY", 0}}}};
}

class ScriptedPinch : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedPage> page = std::make_shared<ScriptedPage>();
    std::shared_ptr<windowless::DevToolsSequence> sequence = std::make_shared<windowless::DevToolsSequence>();
    std::shared_ptr<DevToolsPagePinch> pinch = DevToolsPagePinch::create(sequence, platform::MainQueue::executor());
    int completions = 0;

    void begin()
    {
        pinch->begin(page, QPointF(100, 50), [this] { ++completions; });
    }
    // Answers the last command for the engine; the pinch takes it on a later turn of the main queue.
    void answer(const json& result, bool success = true)
    {
        ASSERT_FALSE(page->sent.empty());
        const std::size_t before = page->sent.size();
        pinch->methodResult(page->sent.back().id, success, result.dump());
        waitFor([&] { return page->sent.size() > before || pinch->pendingId() == 0; }, 5000);
    }
    std::string last() const { return page->sent.empty() ? std::string() : page->sent.back().method; }
};

TEST_F(ScriptedPinch, AStepScalesThePageAndScrollsItsAnchorBackUnderTheFingers)
{
    pinch->update(1.0, false);
    EXPECT_TRUE(page->sent.empty()) << "an update before any pinch began";
    begin();
    ASSERT_EQ(last(), "Page.getLayoutMetrics");
    EXPECT_EQ(page->sent.back().id, 1);
    answer(metrics(1, 0, 0));
    EXPECT_EQ(page->sent.size(), 1u) << "no magnification yet: nothing more to send";

    pinch->update(std::nan(""), false);
    pinch->update(INFINITY, false);
    EXPECT_EQ(page->sent.size(), 1u);
    pinch->update(1.0, false);
    ASSERT_EQ(last(), "Runtime.evaluate");
    EXPECT_EQ(page->sent.back().parameters,
        (json {{"objectGroup", "PlenixFocusPinch-1"}, {"expression", "document"}, {"silent", true},
            {"throwOnSideEffect", true}}));
    // Updates while a command is in flight only gather.
    pinch->update(0.0, false);
    EXPECT_EQ(page->sent.size(), 2u);
    answer({{"result", {{"objectId", "document-1"}}}});
    ASSERT_EQ(last(), "Emulation.setPageScaleFactor");
    EXPECT_NEAR(page->sent.back().parameters["pageScaleFactor"].get<double>(), 2.0, 1e-9);
    answer(json::object());
    ASSERT_EQ(last(), "Page.getLayoutMetrics");
    // Scaled about the origin: the anchor (100, 50) drifted to (50, 25) and is scrolled back.
    answer(metrics(2, 0, 0));
    ASSERT_EQ(last(), "DOM.scrollIntoViewIfNeeded");
    EXPECT_EQ(page->sent.back().parameters,
        (json {{"objectId", "document-1"}, {"rect", {{"x", 50.0}, {"y", 25.0}, {"width", 200.0}, {"height", 150.0}}}}));
    answer(json::object());
    ASSERT_EQ(last(), "Page.getLayoutMetrics");
    answer(metrics(2, 50, 25));
    EXPECT_EQ(pinch->scale(), 2.0);
    EXPECT_TRUE(pinch->active());

    // The gesture's end settles the pinch once; its document's object group is let go.
    const std::size_t before = page->sent.size();
    pinch->update(0.0, true);
    EXPECT_FALSE(pinch->active());
    ASSERT_TRUE(waitFor([&] { return page->sent.size() == before + 1; }, 5000));
    EXPECT_EQ(last(), "Runtime.releaseObjectGroup");
    EXPECT_EQ(page->sent.back().parameters, (json {{"objectGroup", "PlenixFocusPinch-1"}}));
    pinch->update(0.5, true);
    EXPECT_EQ(page->sent.size(), before + 1);
    // Every command took its own id from the page's one counter.
    for (std::size_t i = 0; i < page->sent.size(); ++i)
        EXPECT_EQ(page->sent[i].id, std::int32_t(i + 1));
}

TEST_F(ScriptedPinch, PinchingOutAtTheUnzoomedScaleCompletesAndAStaleResultOnlyResumes)
{
    begin();
    answer(metrics(1, 0, 0));
    pinch->update(-0.1, false);
    EXPECT_EQ(completions, 0) << "an undershoot below 0.2 waits";
    pinch->update(-0.15, false);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(pinch->active());

    // A pinch cancelled while its metrics were asked for: the late answer starts the next one's.
    begin();
    const std::int32_t old = page->sent.back().id;
    pinch->cancel();
    begin();
    EXPECT_EQ(page->sent.back().id, old) << "one command in flight at a time";
    answer(metrics(3, 0, 0));
    ASSERT_EQ(last(), "Page.getLayoutMetrics");
    EXPECT_NE(page->sent.back().id, old);
    EXPECT_EQ(pinch->scale(), 0.0) << "the stale metrics were not taken";
    answer(metrics(1, 0, 0));
    EXPECT_EQ(pinch->scale(), 1.0);
}

TEST_F(ScriptedPinch, ARefusedCommandAFailedOrOversizedResultEndThePinch)
{
    page->refuses = true;
    begin();
    EXPECT_FALSE(pinch->active());
    page->refuses = false;

    begin();
    answer(json::object(), false);
    EXPECT_FALSE(pinch->active());

    begin();
    json large = metrics(1, 0, 0);
    large["padding"] = std::string(DevToolsPagePinch::maximumResultBytes, 'x');
    answer(large);
    EXPECT_FALSE(pinch->active());

    begin();
    answer(metrics(0, 0, 0));
    EXPECT_FALSE(pinch->active()) << "a scale of 0";
}

} // namespace
} // namespace plenix::engine::devhost::testing
