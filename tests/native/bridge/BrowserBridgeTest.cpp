/*
 * Runs a whole BrowserBridge on a fake clock, a manual queue and fakes for its host view and
 * pressure sampler, then checks what it tells its view, delegate and registry. A test sets
 * switches in the environment, calls make, and then plays the outside world by calling the
 * callbacks that the bridge left in the view or sampler record. Windows share one page budget when
 * a later make is given an earlier bridge, and the owner's sampler then feeds them all. Many tests
 * follow that budget: joining it, quitting, private windows, and an owner that goes away first.
 */
#include "native/bridge/BrowserBridge.h"

#include "native/bridge/BridgeTestAccess.h"
#include "native/bridge/FakeHostView.h"
#include "native/bridge/TestEnvironment.h"
#include "native/view/WheelInput.h"

#include <gtest/gtest.h>

#include <map>

namespace plenix::native {

namespace {

using testing::FakeHostView;
using testing::FakePressureSampler;
using testing::TestEnvironment;

// Stores a copy of each event in order of arrival, so tests can check the sequence as well as the
// content after the callback has returned.
class RecordingDelegate final : public BrowserBridgeDelegate {
public:
    void received(BrowserBridge&, const BrowserEvent& event) override { events.push_back(event); }
    std::vector<BrowserEvent> events;
};

class BrowserBridgeTest : public ::testing::Test {
protected:
    struct Window {
        std::unique_ptr<BrowserBridge> bridge;
        std::shared_ptr<FakeHostView::Record> view;
    };

    // Builds a bridge on the fixture's fakes. A bridge passed as budget makes the new window join
    // that budget; with none, the window owns a new one and, in registry mode, asks for a sampler.
    // The switches are read during this call, so a test must change the environment before it.
    Window make(BrowserBridge* budget = nullptr, bool privateWindow = false)
    {
        // The fake view and the returned Window share this record, so a test can see what the
        // bridge told its view. If the bridge asks for no view, the record keeps its initial
        // values, which the legacy test relies on.
        auto view = std::make_shared<FakeHostView::Record>();
        BrowserBridgeServices services;
        services.clock = &clock;
        services.settings = BridgeSettings::read(environment.lookup());
        services.physicalMemory = [] { return std::uint64_t(16) << 30; };
        // Counts up before use, so the first window of a test gets 1 and no two windows share a
        // handle.
        const std::uint64_t plenix = ++nextPlenix;
        services.makeHostView = [view, plenix](QRectF frame, bool isPrivate) {
            view->frame = frame;
            view->privateWindow = isPrivate;
            return std::make_unique<FakeHostView>(view, plenix);
        };
        // Keeps the callbacks in a record so that a test can play the sampler by calling them. The
        // list grows by one for each sampler made, so its size also tells how many bridges asked
        // for one.
        services.makePressureSampler = [this](PagePressureCallbacks callbacks) {
            auto record = std::make_shared<FakePressureSampler::Record>();
            record->callbacks = std::move(callbacks);
            samplers.push_back(record);
            return std::make_unique<FakePressureSampler>(record);
        };
        services.mainQueue = &queue;
        services.timers = &timers;
        auto bridge = BrowserBridge::create("about:blank", nullptr, budget, privateWindow, std::move(services));
        EXPECT_TRUE(bridge.has_value());
        return {std::move(*bridge), view};
    }

    // Plays one pressure reading. Index 0 is the sampler of the first budget owner that the test
    // made; at() throws if no such sampler exists.
    void observe(PagePressureLevel level, std::size_t sampler = 0)
    {
        samplers.at(sampler)->callbacks.observation(level);
    }

    // Lifecycle service passes each bridge ran.
    int services_(const BrowserBridge* bridge) const { return static_cast<int>(bridge->maintenanceGeneration()); }

    // Members are built in this order and destroyed in reverse, so the clock must stand before the
    // timer service that uses it. Windows are locals of a test body and are gone before any of
    // these.
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor queue;
    TestEnvironment environment;
    std::vector<std::shared_ptr<FakePressureSampler::Record>> samplers;
    std::uint64_t nextPlenix = 0;
};

TEST_F(BrowserBridgeTest, ShippedConstruction)
{
    Window window = make();
    BrowserBridge& bridge = *window.bridge;
    EXPECT_TRUE(bridge.lifecycleDemo());
    EXPECT_NE(bridge.registry(), nullptr);
    EXPECT_TRUE(bridge.manualFrames());
    EXPECT_TRUE(bridge.usesPlenix());
    EXPECT_EQ(window.view->frame, QRectF(0, 0, 1280, 800));
    EXPECT_FALSE(window.view->privateWindow);
    EXPECT_EQ(bridge.plenixVisit(), 1u);
    EXPECT_EQ(bridge.graceMs(), 30'000u);
    EXPECT_EQ(bridge.backgroundIdleMs(), 300'000u);
    EXPECT_EQ(bridge.physicalBytes(), std::uint64_t(16) << 30);
    EXPECT_EQ(bridge.initialURL(), "about:blank");

    // The owner starts with no observation, so the view shows pressure until one arrives.
    EXPECT_TRUE(bridge.ownsPageBudget());
    EXPECT_FALSE(bridge.sharesPageBudget());
    EXPECT_EQ(bridge.pressureLevel(), PagePressureLevel::unknown);
    EXPECT_EQ(window.view->pressureOutputs, std::vector<bool> {true});
    ASSERT_EQ(samplers.size(), 1u);
    EXPECT_TRUE(window.view->callbacks.attachBrowser != nullptr);
    EXPECT_TRUE(window.view->activity != nullptr);

    // Lifecycle time is whole milliseconds of the clock.
    const std::uint64_t before = bridge.lifecycleNow();
    clock.advance(std::chrono::microseconds(1999));
    // 1999 microseconds are 1.999 milliseconds and must count as 1: the remainder is dropped, not
    // rounded up.
    EXPECT_EQ(bridge.lifecycleNow(), before + 1);
}

TEST_F(BrowserBridgeTest, LegacyModeHasNoRegistryAndNoView)
{
    // Two ways into legacy mode: the lifecycle set to 0, and a renderer named with no lifecycle
    // beside it.
    for (const auto& values : {std::map<std::string, std::string> {{"PLENIX_LIFECYCLE", "0"}},
             std::map<std::string, std::string> {{"PLENIX_RENDERER", "gl"}}}) {
        environment.values = values;
        Window window = make();
        EXPECT_EQ(window.bridge->registry(), nullptr);
        EXPECT_FALSE(window.bridge->lifecycleDemo());
        EXPECT_FALSE(window.bridge->usesPlenix());
        EXPECT_EQ(window.bridge->plenixView(), nullptr);
        EXPECT_EQ(window.bridge->hostView(), nullptr);
        EXPECT_FALSE(window.bridge->manualFrames());
        EXPECT_EQ(window.view->frame, QRectF()); // no view was asked for
        EXPECT_TRUE(samplers.empty());
    }
}

TEST_F(BrowserBridgeTest, RegistryModeWithoutAViewFails)
{
    BrowserBridgeServices services;
    services.clock = &clock;
    services.settings = BridgeSettings::read(environment.lookup());
    // No factory at all and a factory that returns null must end in the same error. The services
    // are passed without a move, so the same object can be completed and used for the second call.
    EXPECT_EQ(BrowserBridge::create("about:blank", nullptr, nullptr, false, services).error(),
        BrowserBridgeError::hostViewUnavailable);
    services.makeHostView = [](QRectF, bool) { return std::unique_ptr<PlenixHostViewPort>(); };
    EXPECT_EQ(BrowserBridge::create("about:blank", nullptr, nullptr, false, services).error(),
        BrowserBridgeError::hostViewUnavailable);
}

TEST_F(BrowserBridgeTest, SecondWindowJoinsTheOwnersBudgetLevel)
{
    Window first = make();
    observe(PagePressureLevel::warning);
    EXPECT_EQ(first.bridge->pressureLevel(), PagePressureLevel::warning);

    Window second = make(first.bridge.get());
    // The window joined while the level was warning, so it starts at that level and its view shows
    // pressure at once, without waiting for a new observation.
    EXPECT_EQ(second.bridge->pressureLevel(), PagePressureLevel::warning);
    EXPECT_EQ(second.view->pressureOutputs, std::vector<bool> {true});
    EXPECT_FALSE(second.bridge->ownsPageBudget());
    EXPECT_TRUE(first.bridge->sharesPageBudget());
    EXPECT_TRUE(second.bridge->sharesBudgetWith(*first.bridge));
    EXPECT_EQ(samplers.size(), 1u); // only the owner samples

    // At normal pressure a joining window's view shows no pressure.
    observe(PagePressureLevel::normal);
    // The third window is private and still joins the budget of a regular owner.
    Window third = make(first.bridge.get(), true);
    EXPECT_EQ(third.bridge->pressureLevel(), PagePressureLevel::normal);
    EXPECT_TRUE(third.view->pressureOutputs.empty());
    EXPECT_TRUE(third.view->privateWindow);

    // Every window of the budget hears the owner's observations.
    observe(PagePressureLevel::critical);
    for (const Window* window : {&first, &second, &third})
        EXPECT_EQ(window->bridge->pressureLevel(), PagePressureLevel::critical);
    // Both windows stamp the time of the observation. The fake clock has not moved since, so each
    // stamp equals the present lifecycle time.
    EXPECT_EQ(first.bridge->lastObservation(), first.bridge->lifecycleNow());
    EXPECT_EQ(second.bridge->lastObservation(), first.bridge->lifecycleNow());
}

TEST_F(BrowserBridgeTest, UnchangedObservationStillServicesWindowsThatAreNotQuitting)
{
    Window first = make();
    Window second = make(first.bridge.get());
    Window quitting = make(first.bridge.get());
    std::vector<bool> changes;
    // The flag tells whether pressure is above normal: a normal level gives false and a critical
    // one gives true.
    first.bridge->setMemoryPressureChanged([&](bool above) { changes.push_back(above); });

    observe(PagePressureLevel::normal);
    // Going from unknown to normal is a change as well, so the very first observation is reported.
    EXPECT_EQ(changes, std::vector<bool> {false});
    BrowserBridgeTestAccess::setQuitting(*quitting.bridge);
    observe(PagePressureLevel::normal);
    observe(PagePressureLevel::normal);

    EXPECT_EQ(changes, std::vector<bool> {false}); // told only of the change
    // Three observations have come, and each ran one pass although the last two left the level as
    // it was. The quitting window stays at 1, the pass from before it began to quit.
    EXPECT_EQ(services_(first.bridge.get()), 3);
    EXPECT_EQ(services_(second.bridge.get()), 3);
    EXPECT_EQ(services_(quitting.bridge.get()), 1);
    // A quitting window still stores the level but does nothing else.
    observe(PagePressureLevel::critical);
    EXPECT_EQ(quitting.bridge->pressureLevel(), PagePressureLevel::critical);
    EXPECT_EQ(quitting.view->pressureOutputs, (std::vector<bool> {true, false}));
    // One entry per change: true at creation, false at normal, true at critical. The repeated
    // normal readings add nothing, and the quitting window's view never hears of the critical one.
    EXPECT_EQ(first.view->pressureOutputs, (std::vector<bool> {true, false, true}));
    EXPECT_EQ(changes, (std::vector<bool> {false, true}));
}

TEST_F(BrowserBridgeTest, NormalPressureClearsPolicySuppression)
{
    Window window = make();
    observe(PagePressureLevel::critical);
    // The key is in the form frameKey gives, plenix 1 and frame 2. The entry has to outlast the
    // drop from critical to warning and go only at normal.
    BrowserBridgeTestAccess::suppressForPolicy(*window.bridge, "1:2");
    observe(PagePressureLevel::warning);
    EXPECT_EQ(window.bridge->policySuppressed().size(), 1u);
    observe(PagePressureLevel::normal);
    EXPECT_TRUE(window.bridge->policySuppressed().empty());
}

TEST_F(BrowserBridgeTest, FootprintSamplesReachTheOwner)
{
    Window first = make();
    Window second = make(first.bridge.get());
    auto& sample = samplers.at(0)->callbacks.sample;
    sample(500, true);
    clock.advance(std::chrono::seconds(1));
    sample(300, false);
    // The latest sample replaces the current figure even when it is incomplete, so 300 follows
    // 500, while the peak keeps the larger value. The complete flag describes the latest sample,
    // but the two counters add up over time.
    EXPECT_EQ(first.bridge->sampledBytes(), 300u);
    EXPECT_EQ(first.bridge->peakFootprint(), 500u);
    EXPECT_FALSE(first.bridge->pressureComplete());
    EXPECT_EQ(first.bridge->completeSamples(), 1u);
    EXPECT_EQ(first.bridge->incompleteSamples(), 1u);
    EXPECT_EQ(first.bridge->lastSample(), first.bridge->lifecycleNow());
    // A joined window hears pressure levels but gets no footprint figures, so its count stays at
    // 0.
    EXPECT_EQ(second.bridge->sampledBytes(), 0u);
}

TEST_F(BrowserBridgeTest, BudgetOutlivesItsOwnerWhileWindowsRemain)
{
    Window first = make();
    Window second = make(first.bridge.get());
    first.bridge.reset();
    // Destroying the owner must leave the sampler running, because the second window still depends
    // on its observations.
    EXPECT_EQ(samplers.at(0)->stops, 0);
    observe(PagePressureLevel::warning);
    EXPECT_EQ(second.bridge->pressureLevel(), PagePressureLevel::warning);
    EXPECT_EQ(services_(second.bridge.get()), 1);
    samplers.at(0)->callbacks.sample(10, true); // the owner kept the footprint; it is gone, so is the sample
    EXPECT_EQ(second.bridge->sampledBytes(), 0u);

    // The sampler stops with the budget's last window.
    second.bridge.reset();
    EXPECT_EQ(samplers.at(0)->stops, 1);
    EXPECT_TRUE(samplers.at(0)->destroyed);
}

TEST_F(BrowserBridgeTest, PrivateOwnerNeverTakesTheTelemetryDirectory)
{
    environment.values["PLENIX_TELEMETRY_DIR"] = "/tmp/telemetry";
    Window regular = make();
    EXPECT_EQ(regular.bridge->diagnosticsDirectory(), "/tmp/telemetry");
    EXPECT_TRUE(regular.bridge->keepsPageTimeline());

    // Its switches name the directory, as every window's do.
    Window privateOwner = make(nullptr, true);
    // No budget is passed, so this window owns one just as the regular window does. Being private
    // is the only difference between the two calls.
    EXPECT_EQ(privateOwner.bridge->diagnosticsDirectory(), "");
    EXPECT_FALSE(privateOwner.bridge->keepsPageTimeline());

    // A window that joins a budget keeps no diagnosis of its own either.
    Window joined = make(regular.bridge.get());
    EXPECT_EQ(joined.bridge->diagnosticsDirectory(), "");
}

TEST_F(BrowserBridgeTest, ViewCallbacksBecomeEvents)
{
    Window window = make();
    RecordingDelegate delegate;
    window.bridge->setDelegate(&delegate);
    const PlenixHostViewCallbacks& view = window.view->callbacks;

    view.plenixFocused();
    view.inputNotice("Typing paused");
    view.renderingStatus("ok");
    view.sceneStatus("drawn", true);
    view.sceneStatus("idle", false);
    view.frameResizeEnded(4, 9);

    struct Expected {
        std::int64_t kind;
        std::string value;
    };
    // The numbers are raw event kinds. A scene status packs its flag and text into one string, so
    // true with drawn becomes 1|drawn and false with idle becomes 0|idle. The end of a resize
    // carries no text, and its two ids are checked after the loop.
    const Expected expected[] = {{29, "plenix"}, {37, "Typing paused"}, {11, "ok"}, {12, "1|drawn"}, {12, "0|idle"},
        {22, ""}};
    // This must be fatal, since the loop below indexes the events by position.
    ASSERT_EQ(delegate.events.size(), std::size(expected));
    for (std::size_t index = 0; index < std::size(expected); ++index) {
        EXPECT_EQ(delegate.events[index].kind, expected[index].kind) << index;
        EXPECT_EQ(delegate.events[index].value, expected[index].value) << index;
    }
    EXPECT_EQ(delegate.events.back().plenixID, 4u);
    EXPECT_EQ(delegate.events.back().frameID, 9u);

    // Forwarders stay quiet while unset and pass through once set.
    view.headerPointerChanged(1, 2);
    view::WheelRecord derivedEnd;
    derivedEnd.phase = view::phaseEnded;
    derivedEnd.derived = true;
    // The view gets the listener's answer back. With no listener the answer is false; the one set
    // next returns the derived flag, which is true in this record.
    EXPECT_FALSE(view.chromeScroll(derivedEnd));
    window.bridge->setChromeScroll([](const view::WheelRecord& wheel) { return wheel.derived; });
    EXPECT_TRUE(view.chromeScroll(derivedEnd));
    std::vector<std::uint32_t> activity;
    window.bridge->setActivity([&](std::uint32_t code) { activity.push_back(code); });
    window.view->activity(107);
    EXPECT_EQ(activity, std::vector<std::uint32_t> {107});

    view.attachBrowser();
    // The request comes from the view and returns to it as exactly one renderer start.
    EXPECT_EQ(window.view->rendererStarts, 1);
    view.userScroll(12);
    // A scroll by the user enters the number it carries, 12, in the set of cancelled restores.
    EXPECT_EQ(window.bridge->restoreCanceled().count(12), 1u);
}

// A click on a frame's header band selects it on the board alone; the window's commands (Close
// Tab, Back) act on the bridge's target, so the selection has to move it there.
TEST_F(BrowserBridgeTest, AForegroundSelectionMakesTheClickedFrameTheTarget)
{
    Window window = make();
    RecordingDelegate delegate;
    window.bridge->setDelegate(&delegate);
    const std::uint64_t plenix = window.bridge->plenixView()->plenixHandle();
    struct Row {
        const char* what;
        std::uint64_t frame;
        std::vector<std::int64_t> kinds; // selection changed 14, focus changed 35
    };
    // The rows build on each other. The third one clicks the frame that the second already made
    // the target, so the selection event is absent and only the focus event comes. Reordering the
    // rows would change what they expect.
    const Row rows[] = {
        {"another frame", 7, {14, 35}},
        {"the next one", 9, {14, 35}},
        {"the target again", 9, {35}},
    };
    for (const Row& row : rows) {
        // Clearing first makes the list hold only the events of this row's click.
        delegate.events.clear();
        window.view->callbacks.foregroundSelection(plenix, row.frame);
        EXPECT_EQ(window.bridge->selectedFrame().frameID, row.frame) << row.what;
        EXPECT_EQ(window.bridge->selectedFrame().plenixID, plenix) << row.what;
        std::vector<std::int64_t> kinds;
        for (const BrowserEvent& event : delegate.events) {
            kinds.push_back(event.kind);
            EXPECT_EQ(event.frameID, row.frame) << row.what;
        }
        // The order matters too: the selection event has to come before the focus event.
        EXPECT_EQ(kinds, row.kinds) << row.what;
        ASSERT_FALSE(delegate.events.empty()) << row.what;
        EXPECT_EQ(delegate.events.back().value, "") << row.what;
    }
}

TEST_F(BrowserBridgeTest, AnchorsAreBuiltOnlyForAListener)
{
    Window window = make();
    // The braces zero both headers, so they carry no regions, and the frame ids are enough to tell
    // the anchors apart.
    PlenixFrameHeader headers[2] {};
    headers[0].frame = 3;
    headers[1].frame = 4;
    window.view->callbacks.anchorsChanged(headers); // nobody listens: nothing happens

    std::vector<BrowserFrameAnchor> anchors;
    int projections = 0;
    window.bridge->setAnchorsChanged([&](const std::vector<BrowserFrameAnchor>& list) { anchors = list; });
    window.bridge->setDropProjectionChanged([&] { ++projections; });
    // Sends the same headers again, now with listeners in place. The earlier unheard call must not
    // make this one count as already delivered.
    window.view->callbacks.anchorsChanged(headers);
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[1].frameID, 4u);
    EXPECT_EQ(anchors[0].plenixID, window.bridge->plenixView()->plenixHandle());
    // One batch of headers gives one projection call, not one for each of the two anchors.
    EXPECT_EQ(projections, 1);
}

TEST_F(BrowserBridgeTest, FactoryTellsTheViewItHostsEmbeddedPages)
{
    // The test looks only at the flag the view receives, so makePage has no page to offer.
    struct Factory final : PlenixEmbeddedPageFactory {
        std::unique_ptr<PlenixEmbeddedPage> makePage() override { return nullptr; }
    } factory;
    Window window = make();
    window.bridge->setEmbeddedPages(&factory);
    // Passing null takes the factory away, which the view must hear as false. The factory is
    // declared before the window, so it outlives the bridge that was given its address.
    window.bridge->setEmbeddedPages(nullptr);
    EXPECT_EQ(window.view->hostsEmbeddedPages, (std::vector<bool> {true, false}));
}

TEST_F(BrowserBridgeTest, ProtectionsReachTheRegistry)
{
    Window window = make();
    PageRegistry* registry = window.bridge->registry();
    // Admits frame 5 of plenix 1 directly in the registry, without a page object, just to get a
    // page id that can be protected.
    const PageReservation admitted = pages_admit_frame(registry, 1, 5, false, window.bridge->lifecycleNow());
    ASSERT_NE(admitted.page, 0u);
    // Takes out and drops the effects left by the admission until the registry reports none.
    while (pages_next_effect(registry).kind != PageEffectNone) { }
    window.view->callbacks.protection(admitted.page, 2, true);
    // Reason 2 is bit 2, mask 4. Testing that bit alone leaves room for protections that the
    // admission may have set by itself.
    EXPECT_NE(pages_status(registry, 1, 5).protections & (1u << 2), 0u);
    window.view->callbacks.protection(admitted.page, 2, false);
    EXPECT_EQ(pages_status(registry, 1, 5).protections & (1u << 2), 0u);
}

} // namespace
} // namespace plenix::native
