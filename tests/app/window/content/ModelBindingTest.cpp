#include "app/window/WindowFakes.h"
#include "app/window/content/ModelBinding.h"

#include <gtest/gtest.h>

namespace plenix::window::content {
namespace {

using window::testing::FakeParts;
using window::testing::NoPages;

struct BoundWindow {
    BoundWindow()
    {
        BrowserModelOptions options;
        options.embeddedPages = &pages;
        options.mainQueue = &queue;
        options.environment = window::testing::environmentOf({});
        model = BrowserModel::create(std::move(options), parts).value();
        binding = std::make_unique<ModelBinding>(*model, nullptr);
        parts.log.clear();
    }

    FakeParts parts;
    platform::ManualExecutor queue;
    NoPages pages;
    std::shared_ptr<BrowserModel> model;
    std::unique_ptr<ModelBinding> binding;
};

TEST(ModelBindingTest, ObservedStateFollowsTheModel)
{
    BoundWindow bound;
    ContentWindow& window = bound.binding->window();
    EXPECT_TRUE(window.runtimeStarted.peek());
    EXPECT_TRUE(window.hasLibrary.peek());
    EXPECT_FALSE(window.isPrivate);

    struct Row {
        const char* name;
        std::function<void()> change;
        std::function<bool()> holds;
    };
    BrowserModel& model = *bound.model;
    const Row rows[] = {
        {"release confirmation", [&] { model.showsReleaseConfirmation.set(true); },
            [&] { return window.showsReleaseConfirmation.peek(); }},
        {"leave confirmation", [&] { model.showsUnloadConfirmation.set(true); },
            [&] { return window.showsUnloadConfirmation.peek(); }},
        {"deletion sheet hosts it", [&] { model.unloadConfirmationHost.set(BrowserModel::UnloadConfirmationHost::plenixDeletion); },
            [&] { return window.unloadConfirmationHost.peek() == UnloadConfirmationHost::plenixDeletion; }},
        {"load state", [&] { model.state.mutate([](BrowserState& state) { state.load = LoadState::unloaded(); }); },
            [&] { return window.load.peek() == LoadState::unloaded(); }},
        {"runtime gone", [&] { model.runtimeStarted.set(false); }, [&] { return !window.runtimeStarted.peek(); }},
    };
    for (const Row& row : rows) {
        row.change();
        EXPECT_TRUE(row.holds()) << row.name;
    }
}

TEST(ModelBindingTest, CommandsReachTheModelAndItsSession)
{
    BoundWindow bound;
    ContentCommands& commands = bound.binding->commands();
    bound.model->showsReleaseConfirmation.set(true);
    commands.setShowsReleaseConfirmation(false);
    EXPECT_FALSE(bound.model->showsReleaseConfirmation.peek());
    commands.cancelPendingBookmark();
    commands.cancelTabActivation();
    EXPECT_EQ(bound.parts.log, (std::vector<std::string> {"session.cancelPendingBookmark", "session.cancelTabActivation"}));
}

} // namespace
} // namespace plenix::window::content
