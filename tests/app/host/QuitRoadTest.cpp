// The application-wide quit over fake windows: private windows close first, then regular
// ones; the profile closes only after the private retirements and the rules save in flight.

#include "sdk/core/ClientFixture.h"
#include "app/host/MainPlenix.h"
#include "app/host/RuntimeHandlers.h"
#include "HostFakes.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace plenix::host {
namespace {

using qvk_fake::Export;
using testing::FakePrivateWindow;
using testing::Trace;

// Drives the host through quits and window closings with fake rules, windows and sessions, and
// reads the outcome from one shared trace. The fixture starts the runtime, answers the profile's
// open request by hand and then traces the profile's release and the runtime's quit request. Tests
// act on the host or a window, drain mainQueue so that queued steps run, and compare the trace,
// whose order is the point of most checks. Retirements and the rules save are tasks that a test
// completes itself, which lets it stop the quit at each wait.
class QuitRoad : public sdk::testing::SdkClient {
protected:
    void SetUp() override
    {
        SdkClient::SetUp();
        host =
            MainPlenixChromiumHost::create(runtime, std::make_unique<RuntimeObjectHandlers>(*runtime), bundle.bundle());
        host->setNeighbours(
            {rules, desktop, [](const sdk::ChromiumContext&) { return std::filesystem::path("/profile"); }});
        ready();
        EXPECT_EQ(trace, Trace {"window 1 started"}) << "the first window host starts beside no window";
        bool opened = false;
        host->openProfile([&](auto result) { opened = result.has_value(); });
        // The fake only records the open call, so the fixture plays the runtime's answer: element
        // 3 is the callback, element 2 the argument handed back to it, and the null last argument
        // means no error. Without this call the profile would never open.
        const auto& open = qvk_fake::slot<Export::QVKContextOpen>().calls.back();
        std::get<3>(open)(std::get<2>(open), qvk_fake::mint<QVKContext>(), nullptr);
        ASSERT_TRUE(opened);
        EXPECT_EQ(rules->openedFile, std::filesystem::path("/profile/Plenix Capture Permissions.json"));
        host->installed(nullptr);
        traceCalls<Export::QVKContextRelease>("profile closed");
        traceCalls<Export::QVKRequestQuit>("requestQuit");
    }
    void TearDown() override
    {
        // The host was created over the runtime, so the fixture lets go of it before the base
        // class takes its own state down.
        host.reset();
        SdkClient::TearDown();
    }

    // The id must be a valid UUID, since the parsed result is dereferenced unchecked. The window
    // is put in nextPrivate before the host is asked to open one, and the host must return that
    // very window.
    std::shared_ptr<FakePrivateWindow> openPrivate(const char* name, const char* id)
    {
        auto window = std::make_shared<FakePrivateWindow>(trace, name, *sdk::ChromiumUUID::parse(id), host.get());
        desktop->nextPrivate = window;
        EXPECT_EQ(host->openPrivateWindow(), window);
        return window;
    }

    testing::TemporaryBundle bundle {"<key>CFBundleIdentifier</key><string>local.plenix.test</string>"};
    std::shared_ptr<testing::FakeRules> rules = std::make_shared<testing::FakeRules>();
    std::shared_ptr<testing::FakeDesktop> desktop = std::make_shared<testing::FakeDesktop>(trace);
    std::shared_ptr<MainPlenixChromiumHost> host;
};

TEST_F(QuitRoad, LastWindowThenRetirementsThenRulesSaveThenProfileThenRuntimeQuit)
{
    const auto first = openPrivate("private A", "00000000-0000-4000-8000-00000000000A");
    const auto second = openPrivate("private B", "00000000-0000-4000-8000-00000000000B");
    host->newRegularWindow();
    // Set before the quit begins, so that the save is already in flight when the last window goes.
    rules->pendingSave = std::make_shared<HostTask>();
    trace.clear();

    runtime->onQuitRequested(false);
    // Repeated both before the queue runs and after the windows have closed, to cover a request
    // that arrives at either stage.
    runtime->onQuitRequested(false);
    mainQueue.runUntilIdle();
    runtime->onQuitRequested(false);
    mainQueue.runUntilIdle();
    const Trace closes {"private A asked to close", "private A closed", "private A retires", "private B asked to close",
        "private B closed", "private B retires", "window 1 closed", "window 2 closed"};
    EXPECT_EQ(trace, closes) << "a second quit request acts not again";
    EXPECT_TRUE(host->finishing());

    // Retirements are awaited in order, whichever ends first.
    second->retirement->complete();
    // The second retirement is done but the first is still pending, so the trace must not grow.
    mainQueue.runUntilIdle();
    EXPECT_EQ(trace, closes);
    first->retirement->complete();
    mainQueue.runUntilIdle();
    EXPECT_EQ(trace, closes) << "the rules save in flight is awaited";
    rules->pendingSave->complete();
    mainQueue.runUntilIdle();
    Trace finished = closes;
    finished.push_back("profile closed");
    finished.push_back("requestQuit");
    EXPECT_EQ(trace, finished);
    EXPECT_EQ(host->profile(), nullptr);
}

TEST_F(QuitRoad, ARefusedPrivateCloseAbandonsTheQuit)
{
    const auto window = openPrivate("private A", "00000000-0000-4000-8000-00000000000A");
    window->mayClose = false;
    trace.clear();
    runtime->onQuitRequested(false);
    mainQueue.runUntilIdle();
    EXPECT_EQ(trace, Trace {"private A asked to close"});
    // The flag has to fall back, or the next request would be taken for a repeat and ignored. The
    // regular window is still there because private windows are asked first.
    EXPECT_FALSE(host->quittingAll());
    EXPECT_FALSE(host->finishing());
    EXPECT_EQ(host->privateWindows().size(), 1u);
    EXPECT_EQ(host->regular().size(), 1u);
    // The next quit asks again.
    window->mayClose = true;
    runtime->onQuitRequested(false);
    mainQueue.runUntilIdle();
    window->retirement->complete();
    mainQueue.runUntilIdle();
    EXPECT_EQ(trace.back(), "requestQuit");
}

TEST_F(QuitRoad, ClosingTheLastWindowWithoutAQuitFinishes)
{
    const auto window = openPrivate("private A", "00000000-0000-4000-8000-00000000000A");
    trace.clear();
    // A private window closing beside a regular one finishes nothing.
    window->close();
    window->retirement->complete();
    mainQueue.runUntilIdle();
    EXPECT_EQ(trace, (Trace {"private A closed", "private A retires"}));
    EXPECT_FALSE(host->finishing());
    // Its finished retirement is not waited for again.
    host->regular().begin()->second->closeRegularWindow();
    mainQueue.runUntilIdle();
    EXPECT_EQ(trace,
        (Trace {"private A closed", "private A retires", "window 1 closed", "profile closed", "requestQuit"}));
    // Once finishing, no window opens and a new quit does nothing.
    host->newRegularWindow();
    EXPECT_TRUE(host->regular().empty());
    runtime->onQuitRequested(false);
    mainQueue.runUntilIdle();
    // The one call comes from closing the last window; the later request adds none.
    EXPECT_EQ(qvk_fake::callCount<Export::QVKRequestQuit>(), 1u);
}

TEST_F(QuitRoad, PrivateWindowsShareASessionUntilTheLastOneCloses)
{
    trace.clear();
    const auto first = openPrivate("private A", "00000000-0000-4000-8000-00000000000A");
    const auto second = openPrivate("private B", "00000000-0000-4000-8000-00000000000B");
    EXPECT_EQ(trace, Trace {"private session over \"\" with rules"});
    ASSERT_NE(host->privateSession(), nullptr);
    EXPECT_EQ(first->session(), second->session());
    // Borrowed from the host's current session, so it is read here, before the closings below make
    // the host drop it.
    const auto& session = static_cast<testing::FakeSession&>(*host->privateSession());
    EXPECT_EQ(session.members, (std::vector<sdk::ChromiumUUID> {first->id, second->id}));
    EXPECT_EQ(session.acquired, 2);

    // A private window's own close is refused and handed to the window, once.
    EXPECT_FALSE(host->privateWindowShouldClose(*first));
    // Both calls answer false, but only the first starts the window's own close, as the count
    // below shows.
    EXPECT_FALSE(host->privateWindowShouldClose(*first));
    EXPECT_EQ(trace.back(), "private A starts its close");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "private A starts its close"), 1);

    first->close();
    EXPECT_NE(host->privateSession(), nullptr) << "another private window still uses it";
    second->close();
    EXPECT_EQ(host->privateSession(), nullptr);
    // The private capture rules go together with the session.
    EXPECT_EQ(host->privateCaptureRules(), nullptr);
    EXPECT_FALSE(host->finishing()) << "the regular window stays";

    trace.clear();
    const auto third = openPrivate("private C", "00000000-0000-4000-8000-00000000000C");
    EXPECT_EQ(trace, Trace {"private session over \"\" with rules"}) << "the next private window makes a new session";
    // A session tearing down is not reused.
    static_cast<testing::FakeSession&>(*host->privateSession()).tearingDown = true;
    trace.clear();
    // Private C is still open, so the new session is due to the teardown flag and not to the last
    // window having closed.
    openPrivate("private D", "00000000-0000-4000-8000-00000000000D");
    EXPECT_EQ(trace, Trace {"private session over \"\" with rules"});
}

TEST_F(QuitRoad, AMissingProfileFolderIsTheUnavailableError)
{
    host.reset();
    host = MainPlenixChromiumHost::create(runtime, std::make_unique<RuntimeObjectHandlers>(*runtime), bundle.bundle());
    host->setNeighbours({rules, desktop, [](const sdk::ChromiumContext&) { return std::nullopt; }});
    // Stays empty if the callback never runs or reports success, so the comparison below fails in
    // those cases as well.
    std::string error;
    host->openProfile([&](auto result) {
        if (!result)
            error = std::get<sdk::ChromiumError>(result.error()).description();
    });
    // SetUp already made one open call, so the last one belongs to the new host. It is answered
    // with a valid context and no error, which leaves the absent folder as the cause of the
    // failure.
    const auto& open = qvk_fake::slot<Export::QVKContextOpen>().calls.back();
    std::get<3>(open)(std::get<2>(open), qvk_fake::mint<QVKContext>(), nullptr);
    EXPECT_EQ(error, "Chromium is unavailable: Couldn’t locate this browser profile.");
    EXPECT_EQ(host->profile(), nullptr);
}

} // namespace
} // namespace plenix::host
