// The preview items follow the actions the key window publishes.

#include "app/commandbar/panel/DevelopmentPreviewMenuItems.h"

#include <gtest/gtest.h>

namespace plenix::commandbar {
namespace {

TEST(DevelopmentPreviewMenuItems, EachItemIsEnabledExactlyWhenTheKeyWindowPublishesItsAction)
{
    DevelopmentPreviewMenuItems items;
    const auto labels = [&] {
        QStringList texts;
        for (auto* action : items.actions())
            texts << action->text();
        return texts;
    };
    EXPECT_EQ(labels(), (QStringList {"Preview Command Bar", "Preview Quick Look", "Preview TabSwitcher"}));
    for (auto* action : items.actions())
        EXPECT_TRUE(action->shortcuts().isEmpty()) << action->text().toStdString();

    int opened = 0, looked = 0, switched = 0;
    // Each returned closure holds its counter by reference, so the counters must outlive the
    // items' use of it.
    const auto run = [](int& count) { return [&count] { ++count; }; };
    // The fields of `actions` run command bar, switcher, quick look, while the expected flags run
    // command bar, quick look, switcher. The private row fills only the third action, so only its
    // middle flag is true.
    const struct {
        const char* window;
        DevelopmentPreviewActions actions;
        bool commandBar, quickLook, switcher;
    } cases[] = {
        {"none key", {}, false, false, false},
        {"private", {nullptr, nullptr, run(looked)}, false, true, false},
        {"regular", {run(opened), run(switched), run(looked)}, true, true, true},
    };
    // One set of items goes through all the cases, so each update must also undo the last. The
    // regular case stays last because the triggers below need its three enabled actions: a
    // disabled QAction ignores trigger().
    for (const auto& c : cases) {
        items.update(c.actions);
        EXPECT_EQ(items.commandBar()->isEnabled(), c.commandBar) << c.window;
        EXPECT_EQ(items.quickLook()->isEnabled(), c.quickLook) << c.window;
        EXPECT_EQ(items.switcher()->isEnabled(), c.switcher) << c.window;
    }
    items.commandBar()->trigger();
    items.quickLook()->trigger();
    items.switcher()->trigger();
    EXPECT_EQ(std::tuple(opened, looked, switched), std::tuple(1, 1, 1));

    // The preview open: the window still publishes its action, which only refocuses the panel,
    // and the menus rebuild the items while it runs.
    int refocused = 0;
    // The first trigger raises `refocused` to 1 and swaps in the inner action while the outer one
    // is still running. The second trigger runs the replacement, which makes 2.
    items.update({[&] {
        ++refocused;
        items.update({[&] { ++refocused; }, nullptr, nullptr});
                  },
        nullptr, nullptr});
    items.commandBar()->trigger();
    EXPECT_TRUE(items.commandBar()->isEnabled());
    items.commandBar()->trigger();
    EXPECT_EQ(refocused, 2);
}

} // namespace
} // namespace plenix::commandbar
