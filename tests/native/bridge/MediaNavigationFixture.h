/*
 * Attaches a MediaNavigation to a scripted page and records, in order, the events it reports.
 * Tests run setUp() or candidate() first, then feed paused requests and responses and look at the
 * commands sent and the events recorded. Since events can arrive later through the main queue,
 * tests wait for one with waitFor and call settle() before checking that nothing came.
 */
#pragma once

// One page's media navigation over a scripted DevTools channel, with a fake clock for its deadline.

#include "native/bridge/MediaNavigation.h"

#include "ScriptedDevTools.h"
#include "TempFolder.h"

#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/qt/MainQueue.h"

#include <gtest/gtest.h>

namespace plenix::native::testing {

using nlohmann::json;
using plenix::testing::waitFor;

inline constexpr const char* mainFrameId = "4A1E0C2F9B";
inline constexpr const char* documentUrl = "http://127.0.0.1:8080/report.pdf";

class MediaNavigationFixture : public ::testing::Test {
protected:
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    std::shared_ptr<engine::windowless::DevToolsSequence> sequence =
        std::make_shared<engine::windowless::DevToolsSequence>();
    std::shared_ptr<ScriptedDevTools> page = std::make_shared<ScriptedDevTools>();
    std::vector<std::pair<std::string, json>> events;
    // Declared after timers, sequence and events because make() uses the first two and its
    // callback fills the third.
    std::shared_ptr<MediaNavigation> media = make();
    TempFolder folder;

    std::shared_ptr<MediaNavigation> make(MediaSetupFailure failure = MediaSetupFailure::none)
    {
        return MediaNavigation::create(sequence,
            [this](const std::string& name, const json& payload) { events.emplace_back(name, payload); },
            {platform::MainQueue::executor(), timers, failure});
    }

    // A new page and its media navigation, for the next case of a table.
    void fresh(MediaSetupFailure failure = MediaSetupFailure::none)
    {
        // The sequence, clock and folder are kept, so command ids run on and cases need different
        // file names.
        events.clear();
        page = std::make_shared<ScriptedDevTools>();
        media->close();
        media = make(failure);
    }

    void TearDown() override
    {
        // The callback captures the fixture, so the navigation is closed and settled while the
        // members still exist.
        media->close();
        settle();
    }

    void setUp()
    {
        // Not GoogleTest's SetUp: it runs only when called, which lets tests of the set-up itself
        // attach by hand.
        media->attach(page);
        page->replay("media-setup");
        ASSERT_TRUE(waitFor([&] { return found("ready"); }));
        ASSERT_EQ(found("ready")->value("success", false), true);
    }

    const json* found(std::string_view name) const
    {
        // Searches from the newest event. The pointer goes stale when another event is appended or
        // the list is cleared.
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->first == name)
                return &it->second;
        return nullptr;
    }
    std::size_t countOf(std::string_view name) const
    {
        return static_cast<std::size_t>(std::ranges::count_if(events, [&](const auto& e) { return e.first == name; }));
    }

    static json requestPause(const std::string& requestId, const std::string& url, const std::string& method = "GET")
    {
        return {{"requestId", requestId}, {"frameId", mainFrameId}, {"resourceType", "Document"},
            {"request", {{"url", url}, {"method", method}, {"headers", json::object()}}}};
    }
    static json responsePause(const std::string& requestId, const std::string& url, int status, const json& headers,
        const std::string& method = "GET")
    {
        json pause = requestPause(requestId, url, method);
        // A status code is what marks a pause as one at the response stage.
        pause["responseStatusCode"] = status;
        pause["responseHeaders"] = headers;
        return pause;
    }

    // A main-frame document request, continued to the network.
    void request(const std::string& requestId, const std::string& url, const std::string& method = "GET")
    {
        page->event("Fetch.requestPaused", requestPause(requestId, url, method));
        const SentCommand* continued = page->next("Fetch.continueRequest");
        ASSERT_NE(continued, nullptr);
        EXPECT_EQ(continued->parameters["requestId"], requestId);
    }

    // Set up, then the recorded PDF document of 12 bytes is held as a candidate.
    std::string candidate()
    {
        setUp();
        page->replay("media-document");
        // On a timeout the token is empty, which no assertion here reports.
        if (!waitFor([&] { return found("candidate"); }, 10000))
            return {};
        return found("candidate")->value("token", "");
    }
};

} // namespace plenix::native::testing
