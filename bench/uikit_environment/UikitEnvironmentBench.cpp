// What a chrome view pays at each paint for reading the environment, and for painting an action
// button, on the offscreen platform.
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ViewEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace plenix::uikit;

QApplication& application()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_uikit_environment";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A chain of `depth` widgets with the theme set on the root; returns the root and the leaf.
std::pair<std::unique_ptr<QWidget>, QWidget*> chain(int depth)
{
    auto root = std::make_unique<QWidget>();
    setBrowserTheme(root.get(), ResolvedTheme{});
    QWidget* leaf = root.get();
    for (int i = 0; i < depth; ++i)
        leaf = new QWidget(leaf);
    return {std::move(root), leaf};
}

void BM_ThemeLookup(benchmark::State& state)
{
    application();
    auto [root, leaf] = chain(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(browserTheme(leaf));
}
BENCHMARK(BM_ThemeLookup)->Arg(1)->Arg(8)->Arg(32);

void BM_ReduceMotionLookup(benchmark::State& state)
{
    application();
    auto [root, leaf] = chain(int(state.range(0)));
    setChromeReduceMotion(root.get(), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(chromeReduceMotion(leaf));
}
BENCHMARK(BM_ReduceMotionLookup)->Arg(1)->Arg(8)->Arg(32);

void BM_ThemeChangeReachesSubtree(benchmark::State& state)
{
    application();
    auto root = std::make_unique<QWidget>();
    for (int i = 0; i < state.range(0); ++i)
        new QWidget(new QWidget(root.get()));
    ResolvedTheme a;
    ResolvedTheme b;
    b.actionButton.primary = SRGB{1, 0, 0, 1};
    bool flip = false;
    for (auto _ : state) {
        setBrowserTheme(root.get(), flip ? a : b);
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_ThemeChangeReachesSubtree)->Arg(10)->Arg(100);

void BM_ActionButtonPaint(benchmark::State& state)
{
    application();
    auto root = std::make_unique<QWidget>();
    setBrowserTheme(root.get(), ResolvedTheme{});
    auto* button = new ChromeActionButton(QStringLiteral("Import Passwords"),
                                          {ChromeActionButtonStyle::Variant::primary, {}}, root.get());
    button->resize(button->sizeHint());
    QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        button->render(&painter);
    }
}
BENCHMARK(BM_ActionButtonPaint);

} // namespace
