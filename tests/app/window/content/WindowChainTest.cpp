// A window model over its real bridge and plenix view, shown through the window content in a
// window on the test run's display.

#include "app/window/NativeWindowParts.h"
#include "app/window/WindowFakes.h"
#include "app/window/content/BrowserWindowContent.h"
#include "native/view/ViewTestSupport.h"
#include "native/view/FrameOperations.h"

#include <QDir>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <cstring>

namespace plenix::window::content {
namespace {

// Builds the whole chain, from native services through parts and model to the content widget, then
// checks by pointer and parent widget that the content shows the same view the model's bridge
// holds, and that layout and theme values arrived in it.
TEST(WindowChainTest, TheModelsOwnPlenixViewShowsInTheWindowContent)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    // One lookup feeds the bridge settings, the view settings and the window switches, so all
    // three agree on manual frames. Any other name reads as unset, whatever the real environment
    // holds.
    const EnvironmentLookup environment = [](std::string_view name) -> std::optional<std::string> {
        if (name == "PLENIX_MANUAL_FRAMES")
            return "1";
        return std::nullopt;
    };
    NativeWindowServices services;
    services.bridgeServices = [environment] {
        auto bridge = native::BrowserBridgeServices::system();
        bridge.settings = native::BridgeSettings::read(environment);
        // The lookup is captured by value because this factory leaves with the returned services
        // and runs after the enclosing call has ended.
        bridge.makeHostView = [environment](QRectF frame,
                                  bool privateWindow) -> std::unique_ptr<native::PlenixHostViewPort> {
            view::HostViewServices made;
            made.settings = view::ViewSettings::read(environment, true);
            return std::make_unique<view::PlenixHostView>(frame, privateWindow, std::move(made));
        };
        return bridge;
    };
    NativeWindowParts parts(std::move(services));
    window::testing::NoPages pages;
    BrowserModelOptions options;
    // The options take a pointer, so the pages are declared before the model and destroyed after
    // it.
    options.embeddedPages = &pages;
    options.switches = WindowSwitches::read(environment);
    auto model = BrowserModel::create(std::move(options), parts);
    ASSERT_TRUE(model.has_value());

    {
        // The inner scope destroys the window, and with it the content it owns as central widget,
        // while the model still lives.
        QMainWindow window;
        auto* shown = new BrowserWindowContent(**model, nullptr);
        window.setCentralWidget(shown);
        window.resize(1280, 800);
        window.show();
        auto* hostView = dynamic_cast<view::PlenixHostView*>((*model)->bridge().nativeBridge()->plenixView());
        ASSERT_NE(hostView, nullptr);
        EXPECT_EQ(hostView->parentWidget(), shown->content().plenixContent().surface());
        // The theme may not be there right after show(), and the checks below dereference it.
        ASSERT_TRUE(view::testing::waitFor([&] { return shown->content().displayedTheme().has_value(); }));

        // The plenix area's geometry and the theme reached the model's own view.
        const view::FrameOperations* operations = shown->bridge().frameOperations();
        ASSERT_NE(operations, nullptr);
        EXPECT_EQ(operations->cameraFitInsets(), (view::CameraFitInsets {102, 32, 44, 0}));
        ASSERT_TRUE(operations->measuredViewport());
        // The window's menu bar takes its height off the top.
        EXPECT_EQ(operations->measuredViewport()->size,
            (view::ViewSize {1264, 784.0 - ChromiumPlenixMenus::barHeight}));
        EXPECT_EQ(hostView->configuration().theme_revision, shown->content().displayedTheme()->revision);
        QDir().mkpath(QStringLiteral(PLENIX_ARTIFACTS_DIR));
        window.grab().save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/window-content-model-window.png"));
    }
    // The window's content went first; the bridge keeps its view.
    EXPECT_NE((*model)->bridge().nativeBridge()->plenixView(), nullptr);
}

} // namespace
} // namespace plenix::window::content
