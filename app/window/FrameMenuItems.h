#pragma once

// The frame commands the key window publishes for the menu bar, and the three menu sections made
// of them. A section is plain data: the menu bar turns each entry into a QAction, whose enabled
// state is the entry's, since a disabled QAction also never fires its shortcut.

#include "app/library/records/Uuid.h"
#include "app/window/FrameNavigationCommand.h"
#include "app/window/PageState.h"
#include "app/window/WindowCommands.h"

#include <QKeySequence>
#include <QList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace plenix::window {

class BrowserModel;

enum class TabSwitchDirection { forward, backward };

struct TabSwitcherActions {
    bool enabled = false;
    std::function<void(TabSwitchDirection)> choose;
};

struct FrameMenuEntry {
    enum class Kind { item, divider, text };
    Kind kind = Kind::item;
    std::string title;
    QList<QKeySequence> shortcuts;
    // The item's object name: the command's raw value, or its own identifier.
    std::string objectName;
    bool enabled = false;
    // Runs the action only when it is still there and enabled.
    std::function<void()> perform;
    std::optional<bool> checked;

    static FrameMenuEntry divider() { return {Kind::divider, {}, {}, {}, false, {}, {}}; }
    static FrameMenuEntry text(std::string line) { return {Kind::text, std::move(line), {}, {}, false, {}, {}}; }
};

using FrameMenuSection = std::vector<FrameMenuEntry>;

// What the window's content publishes for its pages: the copy-address step and the page group.
struct WebFrameCommandContext {
    // The address to copy for a frame, none when it has none to give.
    std::function<std::optional<std::string>(const FrameTarget&)> copyAddress;
    // The frame the copy shortcut acts on.
    std::function<std::optional<FrameTarget>()> copyTarget;
    // The frame shown in focus mode, else the selected page.
    std::function<std::optional<FrameTarget>()> pageTarget;
    // The window the commands belong to.
    std::function<QWidget*()> window;
    // Shows the window's URL-copied notice with its identifier.
    std::function<void(const library::Uuid&)> copiedURL;
    std::function<void(const FrameTarget&)> inspect;
    // The frame's own menu actions, built with its copy and inspect steps; none: an empty group.
    std::function<FrameMenuSection(const FrameTarget&, std::function<void()> copy, std::function<void()> inspect)>
        menuActions;

    // Writes the frame's address to the clipboard and shows the notice: true once the clipboard
    // reads the address back.
    bool copyURL(const FrameTarget& target) const;
    // Copies the current target, only from the key window with no sheet over it.
    FrameNavigationAction copyURLShortcut() const;
};

// The context of a window model; `window` names the window it is shown in.
WebFrameCommandContext webFrameCommandContext(BrowserModel& model, std::function<QWidget*()> window);

// Whether the widget is the active window and no window-modal dialog sits on it.
bool isKeyWindowWithoutSheet(const QWidget* window);

// The values the key window publishes, one per key; a window that is not key publishes none.
struct FocusedFrameValues {
    std::optional<TabSwitcherActions> tabSwitcherCommands;
    std::optional<FrameNavigationAction> showTabsCommand;
    std::optional<FrameNavigationAction> returnToPlenixCommand;
    std::optional<FrameNavigationAction> reloadCommand;
    std::optional<FrameNavigationAction> editLocationCommand;
    std::optional<FrameNavigationAction> newTabCommand;
    std::optional<FrameNavigationCommands> frameNavigation;
    std::optional<FrameNavigationAction> browserWindowClosing;
    std::optional<WebFrameCommandContext> webFrameCommands;
};

struct FrameMenuItems {
    std::optional<TabSwitcherActions> switcher;
    std::optional<FrameNavigationAction> showTabs;
    std::optional<FrameNavigationAction> returnToPlenix;
    std::optional<FrameNavigationAction> reload;
    std::optional<FrameNavigationAction> editLocation;
    std::optional<FrameNavigationAction> newTab;
    std::optional<FrameNavigationCommands> actions;
    std::optional<FrameNavigationAction> closeWindow;
    std::optional<WebFrameCommandContext> webpage;
    bool privateWindow = false;

    FrameMenuSection creation() const;
    FrameMenuSection filing() const;
    FrameMenuSection tabs() const;

    static FrameMenuEntry command(FrameNavigationCommand command, const std::optional<FrameNavigationAction>& action,
        bool privateWindow);
};

// Reads the key window's values into menu items; none published reads as all absent.
class FocusedFrameMenu {
public:
    explicit FocusedFrameMenu(std::function<const FocusedFrameValues*()> keyWindowValues)
        : m_values(std::move(keyWindowValues))
    {
    }
    FrameMenuItems items(bool privateWindow = false) const;

private:
    std::function<const FocusedFrameValues*()> m_values;
};

namespace frameMenuText {
inline constexpr std::string_view selectWebpage = "Select a webpage";
inline constexpr std::string_view privateBookmark = "Bookmark for This Window";
inline constexpr std::string_view nextVisitedTab = "Next Visited Tab";
inline constexpr std::string_view previousVisitedTab = "Previous Visited Tab";
inline constexpr std::string_view showTabBar = "Show Tab Bar";
inline constexpr std::string_view returnToPlenix = "Return to Plenix";
} // namespace frameMenuText

} // namespace plenix::window
