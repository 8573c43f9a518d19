// A bridge page without embedded pages takes the engine road through the development engine: a
// real windowless page over a loopback page, reached and closed through the bridge.

#include "engine/devhost/QuickEngine.h"
#include "engine/devhost/QuickPageMaker.h"
#include "engine/devhost/WindowlessQuickPage.h"
#include "native/bridge/BridgeTestAccess.h"
#include "native/bridge/EnginePage.h"
#include "native/bridge/FakeEmbeddedPage.h"
#include "native/bridge/FakeHostView.h"
#include "native/bridge/PageClient.h"
#include "native/bridge/Runtime.h"
#include "native/bridge/TempFolder.h"
#include "native/bridge/TestEnvironment.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackHttp.h"

#include <gtest/gtest.h>

namespace plenix::engine::devhost::testing {
namespace {

using native::BrowserEventKind;
using plenix::testing::LoopbackHttp;
using plenix::testing::waitFor;

// The one plenix id of this test. The fake host view is built with it, and the selection, the
// pending activation, the load and the page lookup all pass it on, so they have to agree.
constexpr std::uint64_t plenix = 11;

// Compares the one pixel in the middle and masks both sides with 0xffffff, so alpha plays no part:
// qRgb sets it to 0xff whatever the image holds. A null image is simply no match, which lets a
// poll call this before the first frame exists.
bool centreIs(const QImage& image, QRgb colour)
{
    return !image.isNull() && (image.pixel(image.width() / 2, image.height() / 2) & 0xffffff) == (colour & 0xffffff);
}

TEST(EngineRoad, ABridgePageShowsAndClosesAWindowlessPageOfTheDevelopmentEngine)
{
    if (!quickModulesPresent())
        GTEST_SKIP() << "the QML modules QtQuick and QtWebEngine are not installed (qml6-module-qtquick, "
                        "qml6-module-qtwebengine)";
    LoopbackHttp server([](QTcpSocket* socket, const QByteArray&, const QByteArray&) {
        LoopbackHttp::respond(socket, "text/html",
            "<html><head><title>Engine road</title></head><body "
            "style='margin:0;background:#20a040;height:100vh'></body></html>");
    });
    native::testing::TempFolder folder;
    native::testing::TestEnvironment environment;
    // Set before both reads of the environment below, the runtime's switches and the bridge's
    // settings; a value added later would reach neither.
    environment.values["PLENIX_MANUAL_FRAMES"] = "1";
    native::BrowserRuntime runtime(native::TelemetryEnvironment {});
    runtime.setEngine(std::make_unique<QuickEngine>());
    ASSERT_TRUE(runtime.startWithProfilePath(folder.path(), native::ProfileLifetime::persistent,
        native::RuntimeSwitches::read(environment.lookup())));
    runtime.setPageMaker(quickPageMaker());

    auto view = std::make_shared<native::testing::FakeHostView::Record>();
    // Keyed by 3, the frame that is selected and loaded below, and filled in before the view that
    // uses this record is made.
    view->frameSizes[3] = QSizeF(400, 300);
    view->ownsInputFocus = true;
    auto services = native::BrowserBridgeServices::system();
    services.settings = native::BridgeSettings::read(environment.lookup());
    // The bridge gets a view of its own, while the record is shared through the captured pointer,
    // so the test can prepare it before any view exists.
    services.makeHostView = [view](QRectF, bool) {
        return std::make_unique<native::testing::FakeHostView>(view, plenix);
    };
    auto made = native::BrowserBridge::create("about:blank", &runtime, nullptr, false, std::move(services));
    ASSERT_TRUE(made.has_value());
    // The first star opens the result, the second the pointer it holds; the bridge lives only as
    // long as made does.
    native::BrowserBridge& bridge = **made;
    native::testing::RecordingDelegate delegate;
    bridge.setDelegate(&delegate);

    bridge.selectPlenix(plenix, 3);
    native::BrowserBridgeTestAccess::setPendingActivation(bridge, native::frameKey(plenix, 3));
    ASSERT_EQ(pages_load(bridge.registry(), plenix, 3, bridge.lifecycleNow()), PageStatusDone);
    bridge.effects();
    std::shared_ptr<native::BrowserPage> page;
    // The condition assigns page on each poll, so once the wait succeeds page is the bound page
    // that has its browser.
    ASSERT_TRUE(waitFor([&] { return (page = bridge.boundPage(plenix, 3)) && page->hasBrowser(); }, 10000));
    ASSERT_NE(page->enginePage(), nullptr);
    const auto client = page->enginePage()->client();
    ASSERT_TRUE(waitFor(
        [&] {
        // One copy for each poll, so the iterator found and the end it is compared with belong to
        // the same vector.
        const auto events = delegate.kinds();
        return std::ranges::find(events, std::int64_t(BrowserEventKind::created)) != events.end();
        },
        10000));

    page->navigate(server.url("/"));
    // What the bridge's page shows is the engine's own windowless page, drawn into its texture.
    const auto shown = std::dynamic_pointer_cast<WindowlessQuickPage>(client->browser());
    // The cast gives null for a browser of any other class, so this proves which engine made the
    // page.
    ASSERT_NE(shown, nullptr);
    QImage image;
    // The image is assigned inside the condition, so the picture saved next is the very one that
    // matched #20a040.
    ASSERT_TRUE(waitFor([&] { return centreIs(image = shown->grab(), qRgb(0x20, 0xa0, 0x40)); }, 30000));
    image.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/devhost-engine-road.png"));
    EXPECT_EQ(page->currentURL(), server.url("/"));
    // The engine's reports reach the app as the page's events.
    EXPECT_TRUE(waitFor(
        [&] {
        // The page id has to match too; a finished load of some other page does not count.
        for (const auto& event : delegate.events)
            if (event.pageID == page->pageID && event.kind == std::int64_t(BrowserEventKind::loadFinished))
                return true;
        return false;
        },
        20000))
        << ::testing::PrintToString(delegate.kinds());

    // A list and not a flag: a completion that ran twice would give two entries and fail the
    // comparison with a single true.
    std::vector<bool> closes;
    page->closeWithCompletion([&](bool closed) { closes.push_back(closed); });
    ASSERT_TRUE(waitFor([&] { return !closes.empty(); }, 20000));
    EXPECT_EQ(closes, std::vector<bool> {true});
    EXPECT_TRUE(page->closed());
    const auto events = delegate.kinds();
    // The search for closed starts where closing was found, so closed before closing fails.
    // Without any closing event the second search runs over an empty range and fails as well.
    const auto closing = std::ranges::find(events, std::int64_t(BrowserEventKind::closing));
    EXPECT_NE(closing, events.end());
    EXPECT_NE(std::find(closing, events.end(), std::int64_t(BrowserEventKind::closed)), events.end());
    runtime.shutdown();
}

} // namespace
} // namespace plenix::engine::devhost::testing
