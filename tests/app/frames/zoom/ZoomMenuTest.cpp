// The View menu's plenix items built from the key window's values, and the zoom keys routed to
// the window's zoom commands.

#include "app/window/content/ChromiumPlenixMenus.h"
#include "app/window/content/WindowShortcuts.h"

#include "app/window/WindowFakes.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace plenix::window::content {
namespace {

using testing::FakeBridge;
using testing::Log;

// Checks the View menu section that plenixViewMenuItems builds from a window's command values, and
// the way from a key press to a bridge command. rowsOf flattens a section into Row values, which
// compare as a whole and print on one line when a test fails. ZoomWindow holds a log, a fake
// bridge that writes to it and the zoom state, and values() packs bridge and state into command
// values. ZoomKeys sends a ShortcutOverride event through consumeWindowShortcut over items built
// from those values, and the tests then read the log.
struct Row {
    std::string title;
    std::string keys;
    std::string name;
    bool enabled;
    friend bool operator==(const Row&, const Row&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Row& row)
    {
        return out << row.title << "|" << row.keys << "|" << row.name << "|" << (row.enabled ? "on" : "off");
    }
};

// A divider becomes the row "-" with empty keys and name, and off. Several shortcuts are joined by
// a space in their own order, so the two of Zoom In read "Ctrl++ Ctrl+Shift+=".
std::vector<Row> rowsOf(const FrameMenuSection& section)
{
    std::vector<Row> rows;
    for (const FrameMenuEntry& entry : section) {
        if (entry.kind == FrameMenuEntry::Kind::divider) {
            rows.push_back({"-", "", "", false});
            continue;
        }
        QStringList keys;
        for (const QKeySequence& key : entry.shortcuts)
            keys.push_back(key.toString());
        rows.push_back({entry.title, keys.join(' ').toStdString(), entry.objectName, entry.enabled});
    }
    return rows;
}

struct ZoomWindow {
    // Must stay declared before bridge, whose initialiser uses it; members are initialised in
    // declaration order.
    Log log;
    std::shared_ptr<FakeBridge> bridge = std::make_shared<FakeBridge>(log, true);
    std::shared_ptr<frames::zoom::PlenixZoomPresentation> state =
        std::make_shared<frames::zoom::PlenixZoomPresentation>();
    // The values are made anew on each call but share the same state and bridge, so a change to
    // the state shows in the next menu built.
    FocusedCommandValues values() const
    {
        FocusedCommandValues out;
        out.plenixZoomActions = PlenixZoomActions {state, bridge, false};
        return out;
    }
    std::size_t sent() const
    {
        // Counts bridge commands alone, so other lines in the log do not disturb a test that
        // expects no zoom.
        return std::size_t(std::count_if(log.begin(), log.end(),
            [](const std::string& line) { return line.starts_with("bridge.plenixCommand"); }));
    }
};

TEST(PlenixViewMenuItems, WithoutValuesEveryItemIsOffAndDownloadsAreMissing)
{
    const std::vector<Row> expected {
        {"Tidy Branch", "", "view.tidyBranch", false},
        {"Keep Branch Tidy", "", "view.keepBranchTidy", false},
        {"-", "", "", false},
        {"Zoom In", "Ctrl++ Ctrl+Shift+=", "view.zoom.in", false},
        {"Zoom Out", "Ctrl+-", "view.zoom.out", false},
        {"Zoom to Fit", "Ctrl+1", "view.zoom.fit", false},
        {"Zoom to Selection", "Ctrl+2", "view.zoom.selection", false},
        {"Zoom to 50%", "", "view.zoom.half", false},
        {"Zoom to 100%", "Ctrl+0", "view.zoom.actual", false},
        {"Zoom to 200%", "", "view.zoom.double", false},
    };
    const FrameMenuSection section = plenixViewMenuItems({});
    EXPECT_EQ(rowsOf(section), expected);
    // Row carries no check mark, so the one of Keep Branch Tidy, the second entry, is tested
    // apart. It must be present and false, not absent.
    EXPECT_EQ(section[1].checked, std::optional(false));
}

TEST(PlenixViewMenuItems, TheFixedScalesAreOnWheneverZoomIsOfferedAndDownloadsComeLast)
{
    ZoomWindow window;
    FocusedCommandValues values = window.values();
    values.showDownloads = FrameNavigationAction {true, [] {}};
    const std::vector<Row> rows = rowsOf(plenixViewMenuItems(values));
    // A missing name also gives false, so each EXPECT_TRUE proves both that the item is there and
    // that it is on.
    const auto enabled = [&](const std::string& name) {
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.name == name; });
        return found != rows.end() && found->enabled;
    };
    EXPECT_TRUE(enabled("view.zoom.in"));
    EXPECT_TRUE(enabled("view.zoom.out"));
    EXPECT_FALSE(enabled("view.zoom.fit")) << "an empty plenix";
    EXPECT_FALSE(enabled("view.zoom.selection")) << "nothing selected";
    EXPECT_TRUE(enabled("view.zoom.half"));
    EXPECT_TRUE(enabled("view.zoom.actual"));
    EXPECT_TRUE(enabled("view.zoom.double"));
    // Stops the test on a shorter list, where the unsigned size() - 2 would wrap round to a huge
    // index.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2].title, "-");
    EXPECT_EQ(rows.back(), (Row {"Show Downloads", "", "view.showDownloads", true}));
}

// The window's keys over its View menu's items.
struct ZoomKeys : ::testing::Test {
    // Tells whether the window took the key. The menu is built inside the callback, so a change to
    // offered or to the window's state counts from the next press.
    bool press(QKeyCombination key, Qt::KeyboardModifiers extra = {})
    {
        QKeyEvent event(QEvent::ShortcutOverride, key.key(), key.keyboardModifiers() | extra);
        ShortcutCommands commands {
            [this] { return plenixViewMenuItems(offered ? window.values() : FocusedCommandValues {}); }};
        return consumeWindowShortcut(event, scene, parts, commands);
    }
    ZoomWindow window;
    bool offered = true;
    ShortcutScene scene {.keyWindow = true};
    ShortcutParts parts;
};

TEST_F(ZoomKeys, ZoomKeysGoToTheZoomCommandsWhileTheWindowOffersThem)
{
    const struct {
        const char* name;
        QKeyCombination key;
        const char* sent;
    } rows[] = {
        {"Ctrl++", Qt::CTRL | Qt::Key_Plus, "bridge.plenixCommand 0"},
        {"Ctrl+Shift+= reads as Ctrl++", Qt::CTRL | Qt::SHIFT | Qt::Key_Plus, "bridge.plenixCommand 0"},
        {"Ctrl+-", Qt::CTRL | Qt::Key_Minus, "bridge.plenixCommand 1"},
        {"Ctrl+0", Qt::CTRL | Qt::Key_0, "bridge.plenixCommand 10"},
        {"Ctrl+1", Qt::CTRL | Qt::Key_1, "bridge.plenixCommand 12"},
        {"Ctrl+2", Qt::CTRL | Qt::Key_2, "bridge.plenixCommand 13"},
    };
    // With all three flags set, fit and selection can run too; on a fresh ZoomWindow those two
    // items are off.
    window.state->update(1, true, true, true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The whole log is compared after each press, so lines from the update or the row before
        // must go first.
        window.log.clear();
        EXPECT_TRUE(press(row.key));
        EXPECT_EQ(window.log, (Log {row.sent}));
    }
}

TEST_F(ZoomKeys, AKeyForACommandThatCannotRunIsTakenAndDoesNothing)
{
    window.state->update(8.0, true, false, false);
    window.log.clear();
    // The item is off, yet the press is still taken: an unavailable zoom command does not let its
    // key pass on.
    EXPECT_TRUE(press(Qt::CTRL | Qt::Key_Plus));
    EXPECT_EQ(window.sent(), 0u);
    // Zoom to 100% needs neither a selection nor room to zoom in, so the sheet alone accounts for
    // the missing command.
    window.bridge->window.hasSheet = true;
    EXPECT_TRUE(press(Qt::CTRL | Qt::Key_0));
    EXPECT_EQ(window.sent(), 0u) << "no zoom under a sheet";
}

TEST_F(ZoomKeys, WithoutZoomOrWhileComposingTheKeysPassOn)
{
    // Empty command values hold no zoom actions at all. Unlike a zoom command that is merely off,
    // this leaves the key to others.
    offered = false;
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_0));
    // Offered again, so that composing is the one reason left for Ctrl+0 to pass on.
    offered = true;
    scene.composing = true;
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_0));
    EXPECT_FALSE(press(Qt::CTRL | Qt::Key_Equal)) << "Ctrl+= alone is no zoom key";
    EXPECT_EQ(window.sent(), 0u);
}

} // namespace
} // namespace plenix::window::content
