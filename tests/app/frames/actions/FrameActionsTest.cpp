// The menus that act on one frame, as a window model of fakes answers: the items, their order
// and titles for each kind of frame, the reasons of disabled items, what each action sends,
// and the inspector form. A replaced frame's menu does nothing.

#include "app/frames/actions/FrameActions.h"
#include "app/frames/actions/FrameInspector.h"

#include "app/window/WindowFakes.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace plenix::frames {
namespace {

using window::LoadState;
using window::testing::TestWindow;

// The menu's items as "title" (a divider as "-"), disabled ones marked "(off)", checked ones "(on)".
std::vector<std::string> items(const QMenu& menu)
{
    std::vector<std::string> shown;
    for (const QAction* action : menu.actions()) {
        // A divider is recorded before its text is looked at, so its place in the order is checked
        // along with the items around it.
        if (action->isSeparator()) {
            shown.push_back("-");
            continue;
        }
        std::string item = action->text().toStdString();
        // The suffixes go on in a fixed order, so an item both disabled and checked would read "X
        // (off) (on)". A checkable item that is unchecked gets no mark, which is why Keep Running
        // appears bare in the expected lists.
        if (!action->isEnabled())
            item += " (off)";
        if (action->isCheckable() && action->isChecked())
            item += " (on)";
        shown.push_back(item);
    }
    return shown;
}

// Finds the first action whose text equals the title exactly, including the single "…" character,
// and gives null when there is none. The "(off)" and "(on)" marks belong to the helper above and
// must not be part of the title passed here.
QAction* item(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// Copies the current state, changes load, readiness and address, and sets the copy back as one
// value, so the remaining fields keep what the fake gave them. Leaving ready at false is what
// keeps Release Page… disabled in the loading row.
void setLoad(window::FramePresentation& frame, LoadState load, bool ready = false)
{
    auto state = frame.state.peek();
    state.load = std::move(load);
    state.ready = ready;
    state.address = "https://page.test/";
    frame.state.set(state);
}

library::FrameContent media(library::MediaKind kind)
{
    library::MediaSource source;
    source.kind = kind;
    source.originalName = "picture";
    return library::FrameContent::media(source);
}

// One row of the table. The frame is built by a function because each row gets its own window, and
// compact chooses which of the two builders fills the menu. includesReload matters in compact rows
// alone, since the other builder does not take it.
struct MenuCase {
    const char* name;
    std::function<std::shared_ptr<window::FramePresentation>(TestWindow&)> frame;
    bool compact = false;
    bool includesReload = true;
    std::vector<std::string> expected;
};

TEST(FrameActions, MenusListTheirItemsInOrderForEachKindOfFrame)
{
    // Readiness decides Release Page…: it is enabled in the two rows that call setLoad with true
    // and disabled in the other web page rows. The image and the blank frame have neither Keep
    // Running nor Release Page….
    const std::vector<MenuCase> cases {
        {"a loaded web page",
            [](TestWindow& w) {
        auto frame = w.webpage(7);
        setLoad(*frame, LoadState::loaded(), true);
        return frame;
         },
            false, true, {"Name and Size…", "Tidy Branch (off)", "Keep Running", "Release Page…", "Remove Tab"}},
        {"a web page in the compact menu",
            [](TestWindow& w) {
        auto frame = w.webpage(7);
        setLoad(*frame, LoadState::loaded(), true);
        return frame;
         },
            true, true,
            {"Back (off)", "Forward (off)", "Reload", "Enter Focus Mode", "Copy URL", "-", "Name and Size…",
                "Tidy Branch (off)", "Keep Running", "Release Page…", "Remove Tab"}},
        {"a loading page without reload keeps Stop",
            [](TestWindow& w) {
        // Here includesReload is false, yet Stop still stands in the slot after Forward. The flag
        // therefore drops Reload but not the means to stop a load; the next row, with the same
        // flag and no load under way, has nothing in that slot.
        auto frame = w.webpage(7);
        setLoad(*frame, LoadState::loading());
        return frame;
         },
            true, false,
            {"Back (off)", "Forward (off)", "Stop", "Enter Focus Mode", "Copy URL", "-", "Name and Size…",
                "Tidy Branch (off)", "Keep Running", "Release Page… (off)", "Remove Tab"}},
        {"a loaded page without reload", [](TestWindow& w) { return w.webpage(7); }, true, false,
            {"Back (off)", "Forward (off)", "Enter Focus Mode", "Copy URL", "-", "Name and Size…", "Tidy Branch (off)",
                "Keep Running", "Release Page… (off)", "Remove Tab"}},
        {"an image", [](TestWindow& w) { return w.frame(7, media(library::MediaKind::image)); }, false, true,
            {"Name and Size…", "Tidy Branch (off)", "Remove Tab"}},
        {"a blank frame", [](TestWindow& w) { return w.frame(7, library::FrameContent::blank()); }, true, true,
            {"Back (off)", "Forward (off)", "Reload (off)", "Enter Focus Mode (off)", "Copy URL (off)", "-",
                "Name and Size…", "Tidy Branch (off)", "Remove Tab"}},
        {"focus mode has no second way in",
            [](TestWindow& w) {
        auto frame = w.webpage(7);
        // The focused page is frame 8 while the menu belongs to frame 7, so Enter Focus Mode
        // disappears whenever some page has focus, not just for the focused one.
        w.model->focusedWebpage.set(w.webpage(8));
        return frame;
         },
            true, true,
            {"Back (off)", "Forward (off)", "Reload", "Copy URL", "-", "Name and Size…", "Tidy Branch (off)",
                "Keep Running", "Release Page… (off)", "Remove Tab"}},
        };
    for (const MenuCase& row : cases) {
        // A new window for each row keeps state such as the focused page of the last row from
        // reaching another row.
        TestWindow window;
        const auto frame = row.frame(window);
        QMenu menu;
        if (row.compact)
            WebFrameMenuActions {*window.model, frame, row.includesReload, [] {}, [] {}, true, {}}.addTo(menu);
        else
            FrameActionItems {true, *window.model, frame, [] {}, {}}.addTo(menu);
        EXPECT_EQ(items(menu), row.expected) << row.name;
        // QMenu hides tooltips by default, and the reasons of disabled items are given in
        // tooltips, so the builders have to switch them on.
        EXPECT_TRUE(menu.toolTipsVisible()) << row.name;
        QAction* remove = item(menu, QStringLiteral("Remove Tab"));
        // The next check dereferences the action, so a missing item has to end the test here.
        ASSERT_NE(remove, nullptr) << row.name;
        // The removing item is marked by a dynamic property on the action, and both builders must
        // set it.
        EXPECT_TRUE(remove->property(destructiveProperty).toBool()) << row.name;
    }
}

TEST(FrameActions, TheSourceLeadsTheItemsOnlyForAStoredFrameWithASource)
{
    TestWindow window;
    library::TabSource source;
    source.title = "Origin page";
    // The source belongs to the session, not to the frame, so it has to be in place before the
    // menu is built.
    window.session->source = source;
    const auto frame = window.webpage(7);
    QMenu menu;
    FrameActionItems {true, *window.model, frame, [] {}, {}}.addTo(menu);
    // The size is asserted first because the lines below index the list directly: the source item
    // at 0 and its divider at 1.
    ASSERT_GE(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text().toStdString(), "Go to Source — Origin page");
    EXPECT_EQ(menu.actions()[0]->objectName().toStdString(), "frame.goToSource");
    EXPECT_TRUE(menu.actions()[1]->isSeparator());

    // A frame the session holds no record of shows none.
    window.bridge->addFrame({3, 9});
    const auto unrecorded = window.model->presentation({3, 9});
    ASSERT_NE(unrecorded, nullptr);
    QMenu bare;
    FrameActionItems {true, *window.model, unrecorded, [] {}, {}}.addTo(bare);
    // The session still has its source at this point, so the missing item comes from the frame
    // having no record. Name and Size… is first, which shows that the divider is gone as well.
    EXPECT_EQ(bare.actions().front()->text().toStdString(), "Name and Size…");
    EXPECT_EQ(item(bare, QStringLiteral("Tidy Branch"))->toolTip().toStdString(),
        "Select one tab to arrange its branch");
}

TEST(FrameActions, TheTidyItemSaysWhyItIsUnavailableInOrderOfPrecedence)
{
    // The branch state is filled by position: the root, then the flag whose absence asks for a
    // selection, then the one for descendants. An empty reason means the item is expected to be
    // enabled.
    struct Row {
        const char* name;
        bool allows;
        window::BranchState branch;
        std::optional<std::string> reason;
    };
    const library::FrameIdentity root = library::FrameIdentity(library::Uuid::random());
    // The rows overlap to fix the precedence. The first has a complete branch and still gives the
    // editing reason; the second lacks both a root and descendants and gives the selection reason,
    // so that one is tested before the descendants.
    const std::vector<Row> rows {
        {"branches not editable", false, {root, true, true, false}, "Return to the plenix to arrange tabs"},
        {"no root", true, {std::nullopt, false, false, false}, "Select one tab to arrange its branch"},
        {"a root without a target", true, {root, false, true, false}, "Select one tab to arrange its branch"},
        {"no descendants", true, {root, true, false, false}, "This tab has no active descendants"},
        {"a branch", true, {root, true, true, false}, std::nullopt},
    };
    for (const Row& row : rows) {
        TestWindow window;
        window.session->branch = row.branch;
        const auto frame = window.webpage(7);
        std::vector<library::FrameIdentity> tidied;
        QMenu menu;
        FrameActionItems {row.allows, *window.model, frame, [] {},
            [&](const library::FrameIdentity& r) { tidied.push_back(r); }}
            .addTo(menu);
        QAction* tidy = item(menu, QStringLiteral("Tidy Branch"));
        ASSERT_NE(tidy, nullptr);
        EXPECT_EQ(tidy->isEnabled(), !row.reason) << row.name;
        // A disabled item says why in its tooltip; an enabled one shows its title.
        EXPECT_EQ(tidy->toolTip().toStdString(), row.reason.value_or(std::string("Tidy Branch"))) << row.name;
        // Triggering a disabled QAction emits nothing, so the same call serves all rows: the list
        // stays empty where a reason is expected and holds one root in the last row.
        tidy->trigger();
        EXPECT_EQ(tidied.size(), row.reason ? 0u : 1u) << row.name;
    }

    // Without a library session there is no root to tidy.
    TestWindow alone(false);
    // The frame is added through the bridge and then looked up by plenix 3 and frame 7, as there
    // is no session to store it in.
    alone.bridge->addFrame({3, 7});
    const auto frame = alone.model->presentation({3, 7});
    ASSERT_NE(frame, nullptr);
    QMenu menu;
    FrameActionItems {true, *alone.model, frame, [] {}, {}}.addTo(menu);
    EXPECT_EQ(item(menu, QStringLiteral("Tidy Branch"))->toolTip().toStdString(),
        "Select one tab to arrange its branch");
}

TEST(FrameActions, KeepRunningOfFrameSevenOnPlenixThreeSendsSixThenSevenAndKeepsTheValue)
{
    TestWindow window;
    const auto frame = window.webpage(7);
    {
        // The scope destroys the first menu before the second is built, so the checked mark seen
        // later must come from the frame's own value and not from an old action.
        QMenu menu;
        // The builder is a temporary that is gone after this statement, while the actions are
        // triggered later. What they need must therefore outlive it.
        FrameActionItems {true, *window.model, frame, [] {}, {}}.addTo(menu);
        QAction* keep = item(menu, QStringLiteral("Keep Running"));
        ASSERT_NE(keep, nullptr);
        EXPECT_EQ(keep->objectName().toStdString(), "webpage.keepRunning.3.7");
        EXPECT_FALSE(keep->isChecked());
        // Taking the log also empties it, so the comparison after the trigger sees that one
        // command and nothing from the setup.
        window.take();
        keep->trigger();
        EXPECT_TRUE(frame->keepsRunning.peek());
        // Turning the item on sends command 6 for frame 3:7; turning it off below sends 7 for the
        // same frame. The exact list also shows that one trigger sends one command.
        EXPECT_EQ(window.take(), (std::vector<std::string> {"bridge.frameCommand 6 3:7 page 0 gen 0 move"}));
    }
    // Opened again, the menu shows it checked; turning it off sends 7.
    QMenu again;
    FrameActionItems {true, *window.model, frame, [] {}, {}}.addTo(again);
    QAction* keep = item(again, QStringLiteral("Keep Running"));
    ASSERT_NE(keep, nullptr);
    EXPECT_TRUE(keep->isChecked());
    keep->trigger();
    EXPECT_FALSE(frame->keepsRunning.peek());
    EXPECT_EQ(window.take(), (std::vector<std::string> {"bridge.frameCommand 7 3:7 page 0 gen 0 move"}));
}

TEST(FrameActions, EachActionSendsWhatItNamesAndAReplacedFramesActionsDoNothing)
{
    TestWindow window;
    const auto frame = window.webpage(7);
    setLoad(*frame, LoadState::loaded(), true);
    int inspected = 0;
    int copied = 0;
    // Both halves of the test build the menu through this one function, so the live and the stale
    // menu differ just in what happens to the frame afterwards.
    const auto menuFor = [&](QMenu& menu) {
        WebFrameMenuActions {*window.model, frame, true, [&] { ++copied; }, [&] { ++inspected; }, true, {}}.addTo(menu);
    };
    {
        QMenu menu;
        menuFor(menu);
        window.take();
        item(menu, QStringLiteral("Reload"))->trigger();
        item(menu, QStringLiteral("Enter Focus Mode"))->trigger();
        item(menu, QStringLiteral("Copy URL"))->trigger();
        item(menu, QStringLiteral("Name and Size…"))->trigger();
        item(menu, QStringLiteral("Release Page…"))->trigger();
        // Editing is switched on first so that the check below can see Remove Tab end it; with
        // false from the start that check would prove nothing.
        frame->editing.set(true);
        item(menu, QStringLiteral("Remove Tab"))->trigger();
        const auto log = window.take();
        // The lines are searched for one by one because six actions share this log, and the test
        // fixes neither their order nor what else they write.
        EXPECT_NE(std::find(log.begin(), log.end(), "bridge.frameCommand 2 3:7 page 0 gen 0 keep"), log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), "bridge.enterFocusFrame 3:7 36"), log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), "bridge.removeFrame 7"), log.end());
        EXPECT_EQ(copied, 1);
        EXPECT_EQ(inspected, 1);
        EXPECT_TRUE(window.model->showsReleaseConfirmation.peek());
        EXPECT_FALSE(frame->editing.peek());
    }

    // The frame is replaced under its target: the old model's menu does nothing.
    window.model->showsReleaseConfirmation.set(false);
    QMenu stale;
    // The menu must be built before the frame is removed, as it has to be bound to the old model.
    // Its items were enabled when built, so triggering them reaches their handlers.
    menuFor(stale);
    window.model->removePresentation({3, 7});
    // Looking up the same identity after the removal gives a new model. The local pointer keeps
    // the old one alive, so the two addresses can be compared.
    const auto replacement = window.model->presentation({3, 7});
    ASSERT_NE(replacement.get(), frame.get());
    // Drops whatever the removal and the new lookup logged, so that the empty log expected below
    // speaks for the triggers.
    window.take();
    for (const char* title :
        {"Reload", "Enter Focus Mode", "Name and Size…", "Keep Running", "Release Page…", "Remove Tab"})
        item(stale, QString::fromUtf8(title))->trigger();
    EXPECT_EQ(window.take(), std::vector<std::string> {});
    // The count is still the 1 from the first half, so the stale Name and Size… did not call its
    // callback.
    EXPECT_EQ(inspected, 1);
    EXPECT_FALSE(frame->keepsRunning.peek());
    EXPECT_FALSE(window.model->showsReleaseConfirmation.peek());
}

TEST(FrameActions, TheTabMenusSectionHoldsTheSameItemsAndTheyActAlike)
{
    TestWindow window;
    const auto frame = window.webpage(7);
    // One set of actions feeds both forms, the QMenu and the section, so they can be compared item
    // by item.
    const WebFrameMenuActions actions {*window.model, frame, true, [] {}, [] {}, true, {}};
    QMenu menu;
    actions.addTo(menu);
    const window::FrameMenuSection section = menuSection(actions.items());
    std::vector<std::string> titles;
    // Writes the entries in the notation of the items helper. The "(on)" mark can be left out
    // because Keep Running starts unchecked.
    for (const auto& entry : section)
        titles.push_back(
            entry.kind == window::FrameMenuEntry::Kind::divider ? "-" : entry.title + (entry.enabled ? "" : " (off)"));
    EXPECT_EQ(titles, items(menu));
    const auto keep =
        std::find_if(section.begin(), section.end(), [](const auto& entry) { return entry.title == "Keep Running"; });
    ASSERT_NE(keep, section.end());
    EXPECT_EQ(keep->objectName, "webpage.keepRunning.3.7");
    // The value is an optional holding false, not an empty one, so an unchecked item stays
    // distinct from one that cannot be checked.
    EXPECT_EQ(keep->checked, std::optional(false));
    window.take();
    // Performing the entry directly has to change the frame and send command 6, just as triggering
    // the QAction does.
    keep->perform();
    EXPECT_TRUE(frame->keepsRunning.peek());
    EXPECT_EQ(window.take(), (std::vector<std::string> {"bridge.frameCommand 6 3:7 page 0 gen 0 move"}));
}

TEST(FrameActions, TheInspectorNamesTheFrameReadsItsSizeAndSendsWhatItParses)
{
    TestWindow window;
    const auto frame = window.webpage(7);
    // The sizes are set before the inspector is built and have fractions on purpose: 400.7 must
    // show as 400, where rounding would give 401.
    frame->width.set(400.7);
    frame->height.set(300.2);
    frame->name.set("Reading");
    FrameInspector inspector(*window.model, frame);
    inspector.show();
    EXPECT_EQ(inspector.headline()->text().toStdString(), "Frame 7");
    EXPECT_EQ(inspector.nameField()->objectName().toStdString(), "Frame name");
    EXPECT_EQ(inspector.widthField()->objectName().toStdString(), "Frame width");
    EXPECT_EQ(inspector.heightField()->objectName().toStdString(), "Frame height");
    EXPECT_EQ(inspector.nameField()->text().toStdString(), "Reading");
    EXPECT_EQ(inspector.widthField()->text().toStdString(), "400");
    EXPECT_EQ(inspector.heightField()->text().toStdString(), "300");

    window.take();
    inspector.nameField()->setText("Notes");
    inspector.rename();
    inspector.widthField()->setText("640");
    inspector.heightField()->setText("480");
    // The size goes through the button's click while the name was sent by calling rename directly.
    // The log then holds two lines, so filling in the fields sends nothing by itself.
    inspector.resizeButton()->click();
    EXPECT_EQ(window.take(), (std::vector<std::string> {"bridge.renameFrame 3:7 Notes", "bridge.resizeFrame 3:7"}));
    EXPECT_EQ(frame->width.peek(), 640);

    // Text that does not parse goes as not-a-number, which the native side refuses.
    inspector.widthField()->setText("abc");
    inspector.resize();
    // Not-a-number is unequal to itself, so an equality check could not pass here. The fake bridge
    // stores the width it was sent, which makes the value readable.
    EXPECT_TRUE(std::isnan(window.bridge->infos.at({3, 7}).width));
    // Empty text must not become 0. Spaces around a number are accepted and its fraction is kept,
    // so " 12.5 " gives 12.5.
    EXPECT_TRUE(std::isnan(FrameInspector::parsedSize(QStringLiteral(""))));
    EXPECT_EQ(FrameInspector::parsedSize(QStringLiteral(" 12.5 ")), 12.5);
}

} // namespace
} // namespace plenix::frames
