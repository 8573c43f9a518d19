#include "app/window/NativeWindowParts.h"
#include "app/window/BrowserModel.h"
#include "app/window/WindowFakes.h"

#include "platform/Clock.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace plenix::window::testing {
namespace {

// A window model over the native layer's real runtime and bridge, in the single development page
// configuration (no plenix view), on a fake clock and queues the test pumps.
struct NativeWindow {
    explicit NativeWindow(std::map<std::string, std::string> environment)
    {
        NativeWindowServices services;
        services.bridgeServices = [this] {
            native::BrowserBridgeServices bridge;
            bridge.clock = &clock;
            bridge.mainQueue = &queue;
            bridge.timers = &timers;
            bridge.artifactQueue = &writer;
            bridge.environment = environmentOf({{"PLENIX_RENDERER", "1"}});
            bridge.physicalMemory = [] { return std::uint64_t(16) << 30; };
            return bridge;
        };
        services.telemetry = {&clock, &queue, &writer};
        services.terminate = [this] { ++terminated; };
        parts = std::make_unique<NativeWindowParts>(std::move(services));
        BrowserModelOptions options;
        options.embeddedPages = &pages;
        options.mainQueue = &queue;
        options.environment = environmentOf(std::move(environment));
        model = BrowserModel::create(options, *parts).value();
    }

    native::BrowserBridge& bridge() const { return *model->bridge().nativeBridge(); }

    // Runs both queues until neither has work.
    void settle()
    {
        for (int round = 0; round < 100 && (queue.runUntilIdle() + writer.runUntilIdle()) > 0; ++round) { }
    }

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
    std::optional<bool> answer;
    window.bridge().callbacks().confirmUnload([&](bool leave) { answer = leave; });
    EXPECT_TRUE(window.model->showsUnloadConfirmation.peek());
    window.model->confirmLeavingPage(true);
    EXPECT_EQ(answer, std::optional(true));

    // A page's new browsing context without a plenix is refused.
    ASSERT_TRUE(window.bridge().callbacks().newContextFrame);
    EXPECT_EQ(window.bridge().callbacks().newContextFrame(1, 2, 3), 0u);
}

TEST(NativeWindowParts, QuitClosesThroughTheBridgeAndWritesTheRecording)
{
    TemporaryFolder folder;
    NativeWindow window({{"PLENIX_TELEMETRY_DIR", folder.path().string()}});
    window.bridge().callbacks().activity(17);
    window.model->quit();
    window.settle();
    EXPECT_TRUE(window.model->quitting());
    EXPECT_EQ(window.terminated, 1);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "activity.csv"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "activity-metadata.json"));
}

TEST(NativeWindowParts, WithoutTheStandaloneEngineTheWindowSaysSo)
{
    TemporaryFolder folder;
    NativeWindowServices services;
    services.bridgeServices = [] {
        auto bridge = native::BrowserBridgeServices::system();
        bridge.environment = environmentOf({{"PLENIX_RENDERER", "1"}});
        return bridge;
    };
    services.temporaryDirectory = folder.path();
    NativeWindowParts parts(std::move(services));
    platform::ManualExecutor queue;
    BrowserModelOptions options;
    options.mainQueue = &queue;
    options.environment = environmentOf({});
    auto model = BrowserModel::create(options, parts).value();
    EXPECT_FALSE(model->runtimeStarted.peek());
    EXPECT_EQ(model->state.peek().load, LoadState::failed(std::string(native::describe(native::RuntimeError::engineMissing))));
}

} // namespace
} // namespace plenix::window::testing
