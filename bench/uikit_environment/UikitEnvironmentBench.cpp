// What a chrome view pays at each paint for reading the environment, and for painting an action
// button, on the offscreen platform.
#include "app/uikit/ChromeActionButtonStyle.h"
#include "app/uikit/ViewEnvironment.h"

#include "app/plenixes/themes/ThemePreset.h"
#include "app/plenixes/themes/ThemeResolver.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace plenix::uikit;

// Makes the one `QApplication` on the first call. Each benchmark calls it before creating a
// widget, since Qt needs the application object first.
QApplication& application()
{
    // Has to be set before the application is constructed, which is when Qt picks its platform. A
    // value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // `QApplication` holds on to `argc` and `argv`, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "bench_uikit_environment";
    static char* argv[] = {name, nullptr};
    // Never deleted, so it is not torn down among the other statics at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

namespace themes = plenix::themes;

// The default plenix theme in light mode, as the theme engine resolves it.
const themes::ResolvedTheme& lightTheme()
{
    // Resolved once and shared, so no benchmark times the theme engine.
    static const themes::ResolvedTheme theme = [] {
        auto resolved = themes::ThemeResolver::resolve(
            themes::ThemePreset::defaultPlenixPreference().input(themes::ThemeMode::light,
                themes::ThemeContrast::normal, themes::ThemeTransparency::standard));
        // Stops the whole run, as every benchmark here needs this theme.
        if (!resolved) {
            std::fprintf(stderr, "the default plenix theme does not resolve\n");
            std::abort();
        }
        return std::move(*resolved);
    }();
    return theme;
}

// A chain of `depth` widgets with the theme set on the root; returns the root and the leaf.
std::pair<std::unique_ptr<QWidget>, QWidget*> chain(int depth)
{
    // Each widget is the child of the one before, so a depth of 8 puts the leaf eight parents
    // below the themed root.
    auto root = std::make_unique<QWidget>();
    setBrowserTheme(root.get(), lightTheme());
    QWidget* leaf = root.get();
    for (int i = 0; i < depth; ++i)
        leaf = new QWidget(leaf);
    // The root owns the chain. The leaf is a plain pointer, valid only while the caller keeps the
    // root.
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

// What the controls read at each rendering: the stored theme, not a copy of it.
void BM_ThemeLookupWithoutCopy(benchmark::State& state)
{
    application();
    auto [root, leaf] = chain(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(&browserThemeRef(leaf));
}
BENCHMARK(BM_ThemeLookupWithoutCopy)->Arg(1)->Arg(8)->Arg(32);

void BM_ReduceMotionLookup(benchmark::State& state)
{
    application();
    auto [root, leaf] = chain(int(state.range(0)));
    // Set on the root only, so the value read at the leaf has to come from its far ancestor.
    setChromeReduceMotion(root.get(), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(chromeReduceMotion(leaf));
}
BENCHMARK(BM_ReduceMotionLookup)->Arg(1)->Arg(8)->Arg(32);

void BM_ThemeChangeReachesSubtree(benchmark::State& state)
{
    application();
    auto root = std::make_unique<QWidget>();
    // Adds a child and a grandchild for each count, so an argument of 10 gives 20 descendants,
    // which is why the item count multiplies by 2.
    for (int i = 0; i < state.range(0); ++i)
        new QWidget(new QWidget(root.get()));
    const themes::ResolvedTheme a = lightTheme();
    themes::ResolvedTheme b = lightTheme();
    // One colour differs, so that every call in the loop brings a theme unequal to the last.
    b.actionButton.primary = themes::SRGB {1, 0, 0, 1};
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
    setBrowserTheme(root.get(), lightTheme());
    // Owned by the root through its parent argument, so it needs no delete.
    auto* button = new ChromeActionButton(QStringLiteral("Import Passwords"),
        {ChromeActionButtonStyle::Variant::primary, {}}, root.get());
    // Sized before the image is made, because the image takes the button's size.
    button->resize(button->sizeHint());
    QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A new painter for each pass, ended at the close of the scope. Its set-up is part of the
        // time.
        QPainter painter(&image);
        button->render(&painter);
    }
}
BENCHMARK(BM_ActionButtonPaint);

} // namespace
