/*
 * Builds a BrowserModel over NativeWindowParts and checks that bridge, runtime and window act as
 * one. Services are filled in first, the parts take them over, and BrowserModel::create then works
 * on those parts, so a test keeps the parts beside the model. Two tests show embedded pages
 * through NativeWindow; the other two leave them out, which sends the window to the standalone
 * engine, once without one and once with a starting fake. Work on a ManualExecutor waits until the
 * test pumps it, so results are checked after a pump.
 */
#include "app/window/NativeWindowParts.h"
#include "app/window/BrowserModel.h"
#include "app/window/WindowFakes.h"

#include "native/bridge/BridgeTestAccess.h"
#include "native/bridge/FakeEnginePages.h"
#include "native/bridge/FakeHostView.h"
#include "native/bridge/PageClient.h"
#include "platform/Clock.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace plenix::window::testing {
namespace {

// A window model over the native layer's real runtime and bridge, in the single development page
// configuration (no plenix view), on a fake clock and queues the test pumps.
struct NativeWindow {
    // The environment given here reaches the window switches alone; the bridge settings are read
    // from a fixed one of their own. The callbacks capture this and hand out addresses of members,
    // so the object has to stay where it was built.
    explicit NativeWindow(std::map<std::string, std::string> environment)
    {
        NativeWindowServices services;
        services.bridgeServices = [this] {
            native::BrowserBridgeServices bridge;
            bridge.clock = &clock;
            bridge.mainQueue = &queue;
            bridge.timers = &timers;
            bridge.artifactQueue = &writer;
            bridge.settings = native::BridgeSettings::read(environmentOf({{"PLENIX_RENDERER", "1"}}));
            // Reports 16 GiB, 17,179,869,184 bytes, whatever the test machine has. The cast comes
            // before the shift because 16 << 30 does not fit a 32-bit int.
            bridge.physicalMemory = [] { return std::uint64_t(16) << 30; };
            return bridge;
        };
        services.telemetry = {&clock, &queue, &writer};
        services.terminate = [this] { ++terminated; };
        parts = std::make_unique<NativeWindowParts>(std::move(services));
        BrowserModelOptions options;
        options.embeddedPages = &pages;
        options.mainQueue = &queue;
        options.switches = WindowSwitches::read(environmentOf(std::move(environment)));
        model = BrowserModel::create(options, *parts).value();
    }

    // Dereferences without a check, so it suits a model whose bridge is the native one.
    native::BrowserBridge& bridge() const { return *model->bridge().nativeBridge(); }

    // Runs both queues until neither has work.
    void settle()
    {
        // A task on one queue may post to the other, so rounds repeat until both report no work.
        // The sum runs both queues in each round, where || would skip the writer whenever the main
        // queue had work. The cap of 100 rounds stops two queues that keep feeding each other.
        for (int round = 0; round < 100 && (queue.runUntilIdle() + writer.runUntilIdle()) > 0; ++round) { }
    }

    // Members are destroyed in reverse order: the model goes first, then the parts, while the
    // clock, timers, queues and pages they were given still exist. The clock also has to come
    // before the timers built on it.
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor queue;
    platform::ManualExecutor writer;
    NoPages pages;
    std::unique_ptr<NativeWindowParts> parts;
    std::shared_ptr<BrowserModel> model;
    int terminated = 0;
};

TEST(NativeWindowParts, TheModelHearsTheRealBridgeAndAnswersItsQuestions)
{
    NativeWindow window({});
    EXPECT_FALSE(window.model->bridge().manualFrames());
    EXPECT_EQ(window.model->library(), nullptr);
    EXPECT_TRUE(window.model->runtimeStarted.peek());

    // Events of the bridge reach the model's single-page state.
    window.bridge().emitTargetEvent(native::BrowserEventKind::notice, "No PDF viewer");
    EXPECT_EQ(window.model->state.peek().notice, std::optional<std::string>("No PDF viewer"));

    // The bridge's leave-page question shows the confirmation; the answer goes back.
    ASSERT_TRUE(window.bridge().callbacks().confirmUnload);
    // Stays empty until the reply is called, so a missing answer can be told from an answer of
    // false.
    std::optional<bool> answer;
    window.bridge().callbacks().confirmUnload([&](bool leave) { answer = leave; });
    EXPECT_TRUE(window.model->showsUnloadConfirmation.peek());
    window.model->confirmLeavingPage(true);
    EXPECT_EQ(answer, std::optional(true));

    // A page's new browsing context without a plenix is refused.
    ASSERT_TRUE(window.bridge().callbacks().newContextFrame);
    // Zero is the refusal: no frame id comes back for the new context.
    EXPECT_EQ(window.bridge().callbacks().newContextFrame(1, 2, 3), 0u);
}

TEST(NativeWindowParts, QuitClosesThroughTheBridgeAndWritesTheRecording)
{
    // Declared before the window, so the folder is still there when the window and its recording
    // go away.
    TemporaryFolder folder;
    NativeWindow window({{"PLENIX_TELEMETRY_DIR", folder.path().string()}});
    window.bridge().callbacks().activity(17);
    window.model->quit();
    // quit() leaves work on the queues, so termination and the two files can be checked only once
    // both have drained.
    window.settle();
    EXPECT_TRUE(window.model->quitting());
    // A count rather than a flag, so ending twice would fail as well.
    EXPECT_EQ(window.terminated, 1);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "activity.csv"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "activity-metadata.json"));
}

// A missing engine does not make create() fail. The model is still made, and the reason appears as
// the page's failed load state, where the window can show it.
TEST(NativeWindowParts, WithoutTheStandaloneEngineTheWindowSaysSo)
{
    TemporaryFolder folder;
    NativeWindowServices services;
    services.bridgeServices = [] {
        auto bridge = native::BrowserBridgeServices::system();
        bridge.settings = native::BridgeSettings::read(environmentOf({{"PLENIX_RENDERER", "1"}}));
        return bridge;
    };
    services.temporaryDirectory = folder.path();
    NativeWindowParts parts(std::move(services));
    platform::ManualExecutor queue;
    // embeddedPages stays unset, as does makeEngine in the services, so there is neither a page
    // source nor an engine to start.
    BrowserModelOptions options;
    options.mainQueue = &queue;
    options.switches = WindowSwitches::read(environmentOf({}));
    auto model = BrowserModel::create(options, parts).value();
    EXPECT_FALSE(model->runtimeStarted.peek());
    EXPECT_EQ(model->state.peek().load,
        LoadState::failed(std::string(native::describe(native::RuntimeError::engineMissing))));
}

TEST(NativeWindowParts, WithTheStandaloneEngineTheWindowStartsItsRuntimeAndItsPagesGetEngineBrowsers)
{
    TemporaryFolder folder;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor queue;
    auto view = std::make_shared<native::testing::FakeHostView::Record>();
    // The ids have to agree: 3 here, 11 in the FakeHostView below, and the pair 11, 3 in the later
    // bridge calls.
    view->frameSizes[3] = QSizeF(800, 600);
    std::vector<std::string> made;
    std::shared_ptr<native::testing::EngineBrowser> browser;

    NativeWindowServices services;
    services.bridgeServices = [&] {
        native::BrowserBridgeServices bridge;
        bridge.clock = &clock;
        bridge.mainQueue = &queue;
        bridge.timers = &timers;
        // Main and artifact work share one queue here, so a single runUntilIdle drains both.
        bridge.artifactQueue = &queue;
        bridge.settings = native::BridgeSettings::read(environmentOf({{"PLENIX_MANUAL_FRAMES", "1"}}));
        bridge.makeHostView = [view](QRectF, bool) {
            return std::make_unique<native::testing::FakeHostView>(view, 11);
        };
        return bridge;
    };
    services.temporaryDirectory = folder.path();
    int terminated = 0;
    services.terminate = [&] { ++terminated; };
    services.makeEngine = [] { return std::make_unique<native::testing::StartingEngine>(); };
    services.pageMaker = [&](engine::windowless::WebsiteSession&, const std::shared_ptr<native::devhost::PageClient>&,
                             const std::string& address,
                             std::string&) -> std::shared_ptr<engine::windowless::PageBrowser> {
        made.push_back(address);
        // The assignment keeps the same browser in the local variable and returns it, so the test
        // can later read the loads of the very object the page uses.
        return browser = std::make_shared<native::testing::EngineBrowser>();
    };
    NativeWindowParts parts(std::move(services));
    BrowserModelOptions options;
    options.mainQueue = &queue;
    options.switches = WindowSwitches::read(environmentOf({{"PLENIX_MANUAL_FRAMES", "1"}}));
    auto model = BrowserModel::create(options, parts).value();
    ASSERT_TRUE(model->runtimeStarted.peek());
    ASSERT_TRUE(model->standaloneProfile());
    // Compares the parent folder alone, because the last path component is the profile's own name.
    EXPECT_EQ(model->standaloneProfile()->parent_path(), folder.path() / "PlenixBrowserDevProfiles");
    EXPECT_TRUE(std::filesystem::is_directory(*model->standaloneProfile()));

    // The window's bridge has no embedded pages: its page's browser comes from the engine.
    native::BrowserBridge& bridge = *model->bridge().nativeBridge();
    // The page gets its browser in steps: the frame is selected, its activation marked pending,
    // its load reported to the registry, and then effects() and a queue run carry the result out.
    // boundPage() is asked after that.
    bridge.selectPlenix(11, 3);
    native::BrowserBridgeTestAccess::setPendingActivation(bridge, native::frameKey(11, 3));
    ASSERT_EQ(pages_load(bridge.registry(), 11, 3, bridge.lifecycleNow()), PageStatusDone);
    bridge.effects();
    queue.runUntilIdle();
    const auto page = bridge.boundPage(11, 3);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->hasBrowser());
    ASSERT_EQ(made.size(), 1u);
    page->navigate("https://a.test/");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->loads, std::vector<std::string> {"https://a.test/"});

    // The disposable profile goes with the runtime.
    const auto profile = *model->standaloneProfile();
    // Ends the runtime directly, without a quit. The profile path was copied beforehand, so the
    // folder's removal can still be checked.
    model->runtime().finishTermination();
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(std::filesystem::exists(profile));
}

} // namespace
} // namespace plenix::window::testing
