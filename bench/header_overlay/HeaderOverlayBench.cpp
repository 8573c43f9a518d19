// The header overlay's work for one anchor report of 64 mounted headers that only moved: each
// header follows its frame and the overlay's mask follows once; no header state, caption or
// skin goes to the renderer. A window model over fake collaborators reports the anchors; the
// overlay sends through a real bridge to a view that counts what arrives.

#include "app/frames/header/FrameHeaders.h"
#include "app/plenixes/themes/ThemeRecipe.h"
#include "app/window/WindowFakes.h"
#include "native/bridge/BrowserBridge.h"
#include "native/bridge/FakeHostView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace plenix;

std::vector<native::BrowserFrameAnchor> anchors(std::uint64_t count, double offset)
{
    std::vector<native::BrowserFrameAnchor> made;
    made.reserve(count);
    for (std::uint64_t frame = 1; frame <= count; ++frame) {
        native::BrowserFrameAnchor anchor;
        anchor.plenixID = 3;
        anchor.frameID = frame;
        // An 8 × 8 grid filling a window of 1280 × 800.
        const double x = offset + double((frame - 1) % 8) * 160;
        const double y = double((frame - 1) / 8) * 100 + 30;
        anchor.bounds = QRectF(x, y, 150, 66);
        anchor.headerBounds = QRectF(x, y - 28, 150, 28);
        anchor.contentRegions = {QRectF(0, -28, 150, 94)};
        anchor.inset = 28;
        anchor.zoom = 0.5;
        anchor.stacking = frame;
        anchor.exposed = true;
        made.push_back(std::move(anchor));
    }
    return made;
}

void BM_OnlyMovedHeaders(benchmark::State& state)
{
    const auto count = static_cast<std::uint64_t>(state.range(0));
    window::testing::TestWindow window;
    for (std::uint64_t frame = 1; frame <= count; ++frame)
        window.bridge->addFrame({3, frame});

    auto record = std::make_shared<native::testing::FakeHostView::Record>();
    auto services = native::BrowserBridgeServices::system();
    services.makeHostView = [record](QRectF, bool) {
        return std::make_unique<native::testing::FakeHostView>(record, 3);
    };
    auto bridge = native::BrowserBridge::create("about:blank", nullptr, nullptr, false, std::move(services));
    if (!bridge) {
        state.SkipWithError("no bridge");
        return;
    }
    QWidget host;
    host.resize(1280, 800);
    frames::WebFrameHeaders overlay(*window.model, **bridge, {}, &host);
    overlay.setSystemReducesMotion([] { return false; });
    overlay.resize(host.size());
    overlay.setTheme(themes::ThemeResolver::resolve(
        themes::ThemeInput(themes::ThemeResolver::neutralSeed(), themes::ThemeMode::light,
            themes::ThemeContrast::normal, themes::ThemeTransparency::standard, themes::ThemeBackground::solid, 1,
            std::nullopt))
                         .value());
    overlay.setAcceptsInput(true);
    host.show();

    const auto left = anchors(count, 0);
    const auto right = anchors(count, 1);
    window.bridge->anchorsChanged(left);
    // Showing settles over a few turns (first appearance, skin, deferred refreshes).
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    if (overlay.headers().size() != count) {
        state.SkipWithError("the headers did not mount");
        return;
    }
    const int skins = record->headerSkins, captions = record->captionImages, states = record->headerStates;
    bool flip = false;
    for (auto _ : state) {
        window.bridge->anchorsChanged(flip ? left : right);
        // The mask follows once the report has been taken.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        flip = !flip;
        window.parts.log.clear();
    }
    if (record->headerSkins != skins || record->captionImages != captions || record->headerStates != states)
        state.SkipWithError((
            "a moved header sent a state, a caption or the skin: " + std::to_string(record->headerSkins - skins) + " "
            + std::to_string(record->captionImages - captions) + " " + std::to_string(record->headerStates - states))
                                .c_str());
    state.counters["sent"] =
        double(record->headerSkins - skins + record->captionImages - captions + record->headerStates - states);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OnlyMovedHeaders)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
