#pragma once

#include "native/bridge/BridgeTestAccess.h"
#include "native/bridge/BrowserBridge.h"
#include "native/bridge/BrowserPage.h"
#include "native/bridge/FakeEmbeddedPage.h"
#include "native/bridge/FakeHostView.h"
#include "native/bridge/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace plenix::native::testing {

inline constexpr std::uint64_t windowPlenix = 11;

// A window's bridge with manual frames over the real registry, app-made pages that answer scroll
// reads at once, a recording view, a pressure sampler the test drives, and diagnosis files written
// on a queue the test pumps.
class WindowBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.advance(std::chrono::seconds(100));
        factory.scrollAnswer = QPointF();
        environment.values["PLENIX_MANUAL_FRAMES"] = "1";
        for (std::uint64_t frame = 3; frame <= 6; ++frame)
            view->frameSizes[frame] = QSizeF(800, 600);
    }

    BrowserBridge& bridge()
    {
        if (!m_bridge) {
            BrowserBridgeServices services;
            services.clock = &clock;
            services.mainQueue = &queue;
            services.timers = &timers;
            services.artifactQueue = &writer;
            services.settings = BridgeSettings::read(environment.lookup());
            services.makeHostView = [view = view](QRectF, bool) {
                return std::make_unique<FakeHostView>(view, windowPlenix);
            };
            services.makePressureSampler = [this](PagePressureCallbacks callbacks) {
                sampler->callbacks = std::move(callbacks);
                return std::make_unique<FakePressureSampler>(sampler);
            };
            auto made = BrowserBridge::create("about:blank", runtime, nullptr, privateWindow, std::move(services));
            EXPECT_TRUE(made.has_value());
            m_bridge = std::move(*made);
            m_bridge->setDelegate(&delegate);
            m_bridge->setEmbeddedPages(embeddedPages ? &factory : nullptr);
            m_bridge->setPagesDidClose([this] { ++pagesClosed; });
        }
        return *m_bridge;
    }

    // A live target page of the frame, made by the registry and supplied by the app's factory.
    std::shared_ptr<BrowserPage> livePage(std::uint64_t frame = 3)
    {
        view->ownsInputFocus = true;
        bridge().selectPlenix(windowPlenix, frame);
        BrowserBridgeTestAccess::setPendingActivation(bridge(), frameKey(windowPlenix, frame));
        EXPECT_EQ(pages_load(bridge().registry(), windowPlenix, frame, bridge().lifecycleNow()), PageStatusDone);
        bridge().effects();
        queue.runUntilIdle();
        auto page = bridge().boundPage(windowPlenix, frame);
        EXPECT_NE(page, nullptr);
        if (page)
            view->focusCallbacks.surface(page->pageID);
        queue.runUntilIdle();
        delegate.events.clear();
        return page;
    }

    // The app's page bound to `page`.
    FakeEmbeddedPage::Record& embedded(const std::shared_ptr<BrowserPage>& page)
    {
        for (const auto& record : factory.pages) {
            if (record->boundPage == page->pageID)
                return *record;
        }
        ADD_FAILURE() << "no app page for page " << page->pageID;
        static FakeEmbeddedPage::Record none;
        return none;
    }

    void observe(PagePressureLevel level)
    {
        bridge();
        sampler->callbacks.observation(level);
        queue.runUntilIdle();
    }

    // Drops the bridge; the next bridge() makes a new one with the settings of that moment.
    void resetBridge() { m_bridge.reset(); }

    // Runs the main queue and the diagnosis writer until both are idle.
    void settle()
    {
        while (queue.runUntilIdle() + writer.runUntilIdle() != 0) { }
    }

    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor queue;
    platform::ManualExecutor writer;
    TestEnvironment environment;
    std::shared_ptr<FakeHostView::Record> view = std::make_shared<FakeHostView::Record>();
    std::shared_ptr<FakePressureSampler::Record> sampler = std::make_shared<FakePressureSampler::Record>();
    FakeFactory factory;
    RecordingDelegate delegate;
    int pagesClosed = 0;
    bool privateWindow = false;
    // Without embedded pages the bridge's pages take the engine road through `runtime`.
    bool embeddedPages = true;
    BrowserRuntime* runtime = nullptr;

private:
    std::unique_ptr<BrowserBridge> m_bridge;
};

} // namespace plenix::native::testing
