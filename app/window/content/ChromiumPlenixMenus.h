#pragma once

// The menu bar of one browser window. Linux has no application-wide bar, so each window's bar
// serves its own window: its items read that window's command values, made afresh whenever a
// menu opens and whenever a key that one of its items carries is about to be matched, so an
// enabled state never lags the window (a disabled QAction also never fires its key).

#include "app/frames/zoom/model/PlenixZoomCommand.h"
#include "app/window/FrameMenuItems.h"
#include "app/window/WindowCommands.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace plenix::bookmarks {
struct BookmarkCommandContext;
}

namespace plenix::platform {
class UndoManager;
}

namespace plenix::window::content {

// A private window's own File menu actions: its tabs close rather than archive, and its page's
// history and PDF save sit in the File menu.
struct PrivateFileActions {
    FrameNavigationAction closeTab;
    FrameNavigationAction saveFile;
    FrameNavigationAction back;
    FrameNavigationAction forward;
};

// Where the window's menu values come from; each is asked when a menu is made.
struct MenuSources {
    std::function<FrameMenuItems()> frameItems;
    std::function<FocusedCommandValues()> windowValues;
    std::function<FrameNavigationAction()> newWindow;
    std::function<FrameNavigationAction()> newPrivateWindow;
    std::function<FrameNavigationAction()> quit;
    std::function<FrameNavigationAction()> settings;
    std::function<FrameNavigationAction()> about;
    // "Check for Updates…" after "About Plenix"; none, as in builds without updates, lists no item.
    std::function<std::optional<FrameNavigationAction>()> checkForUpdates;
    std::function<FrameNavigationAction()> undo;
    std::function<FrameNavigationAction()> redo;
    // "Undo Archive Tab": the undo manager's name for the step, empty for the plain title.
    std::function<std::string()> undoName;
    std::function<std::string()> redoName;
    std::function<FrameNavigationAction(const char* slot)> edit;
    std::function<FrameNavigationAction()> copyURL;
    std::function<FrameNavigationAction()> back;
    std::function<FrameNavigationAction()> forward;
    std::function<bool()> fullScreen;
    std::function<void(bool)> setFullScreen;
    // The command context of the dock tile holding keyboard focus; none leaves its items disabled.
    std::function<std::shared_ptr<bookmarks::BookmarkCommandContext>()> bookmarkActions;
    // The development menu's "Preview Quick Look"; none leaves it disabled.
    std::function<std::optional<FrameNavigationAction>()> previewQuickLook;
    std::function<std::optional<FrameNavigationAction>()> previewCommandBar;
    // The development menu's "Preview TabSwitcher"; none leaves it disabled.
    std::function<std::optional<FrameNavigationAction>()> previewSwitcher;
    // Set in a private window: its File menu's own actions.
    std::function<PrivateFileActions()> privateFile;
};

// The application's commands that a window's menus offer: none leaves the item disabled.
struct WindowHostCommands {
    std::function<void()> newWindow;
    std::function<void()> newPrivateWindow;
    std::function<void()> quit;
    std::function<void()> settings;
    std::function<void()> about;
    // The updates command and whether it may run now; none where the build has no updates.
    std::function<std::optional<FrameNavigationAction>()> checkForUpdates;
    // The content blocker's entries for a web frame's menus, first of the frame's own items;
    // `available` says whether the window lets the blocker be offered now. None: no entries.
    std::function<FrameMenuSection(bool available, const library::FrameTarget& frame)> blockerEntries;
    // A private window's File menu actions; none in a regular window.
    std::function<PrivateFileActions()> privateFile;
    // A private window's undo manager for its own steps, when Undo and Redo may use it now;
    // none in a regular window, which uses its model's.
    std::function<std::shared_ptr<platform::UndoManager>()> chromeUndo;
};

namespace menuText {
inline constexpr std::string_view quit = "Quit Plenix";
inline constexpr std::string_view settings = "Settings\u2026";
inline constexpr std::string_view enterFullScreen = "Enter Full Screen";
inline constexpr std::string_view exitFullScreen = "Exit Full Screen";
inline constexpr std::string_view about = "About Plenix";
inline constexpr std::string_view checkForUpdates = "Check for Updates\u2026";
} // namespace menuText

// The View menu's plenix items from the key window's values: Tidy Branch, Keep Branch Tidy, a
// divider, the seven zoom commands, and Show Downloads behind a divider when the window offers it.
// An absent value leaves its items disabled.
FrameMenuSection plenixViewMenuItems(const FocusedCommandValues& values);
// The zoom items' object names: the prefix and the command's raw value.
inline constexpr std::string_view zoomItemPrefix = "view.zoom.";
std::string zoomItemName(frames::zoom::PlenixZoomCommand command);

class ChromiumPlenixMenus final : public QObject {
public:
    // The bar's height, the same under every style and font, so the content below it has a
    // known place.
    static constexpr int barHeight = 24;

    ChromiumPlenixMenus(QMainWindow& window, MenuSources sources);
    ~ChromiumPlenixMenus() override;

    QMenuBar* bar() const { return m_bar; }
    QMenu* menu(const std::string& objectName) const;
    // Every menu's entries as they stand now, menu by menu.
    std::vector<std::pair<std::string, FrameMenuSection>> entries() const;
    // The window's commands that have keys but no menu item of their own (Back and Forward
    // live in the page's own menus).
    FrameMenuSection keyOnlyEntries() const;
    // Makes every menu again from the current values.
    void refresh();
    // The item under its object name in the bar, or none.
    QAction* action(const std::string& objectName) const;

private:
    struct Hosted {
        QMenu* menu;
        std::function<FrameMenuSection()> make;
    };
    void host(const char* objectName, const char* title, std::function<FrameMenuSection()> make);
    void fill(const Hosted& hosted);
    FrameMenuSection fileMenu() const;
    FrameMenuSection editMenu() const;
    FrameMenuSection viewMenu() const;
    FrameMenuSection bookmarksMenu() const;
    FrameMenuSection developmentMenu() const;
    FrameMenuSection helpMenu() const;

    QMainWindow& m_window;
    MenuSources m_sources;
    QMenuBar* m_bar;
    std::vector<Hosted> m_menus;
};

} // namespace plenix::window::content
