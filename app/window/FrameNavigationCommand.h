#pragma once

// The frame and tab commands every window shares: their identifiers, titles and keys, the one
// table the menu bar and the window's key handling both read.

#include <QKeyCombination>
#include <QKeySequence>
#include <QList>

#include <array>
#include <optional>
#include <string_view>

namespace plenix::window {

enum class FrameNavigationCommand {
    blocker,
    newTab,
    newWindow,
    newPrivateWindow,
    editLocation,
    reload,
    back,
    forward,
    archive,
    reopen,
    closeTab,
    closeWindow,
    bookmark,
    saveFile,
    copyURL,
};

inline constexpr std::array<FrameNavigationCommand, 15> allFrameNavigationCommands {
    FrameNavigationCommand::blocker,
    FrameNavigationCommand::newTab,
    FrameNavigationCommand::newWindow,
    FrameNavigationCommand::newPrivateWindow,
    FrameNavigationCommand::editLocation,
    FrameNavigationCommand::reload,
    FrameNavigationCommand::back,
    FrameNavigationCommand::forward,
    FrameNavigationCommand::archive,
    FrameNavigationCommand::reopen,
    FrameNavigationCommand::closeTab,
    FrameNavigationCommand::closeWindow,
    FrameNavigationCommand::bookmark,
    FrameNavigationCommand::saveFile,
    FrameNavigationCommand::copyURL,
};

[[nodiscard]] std::string_view rawValue(FrameNavigationCommand command);
// Exact text only: another letter case or empty text gives none.
[[nodiscard]] std::optional<FrameNavigationCommand> frameNavigationCommand(std::string_view raw);
[[nodiscard]] std::string_view title(FrameNavigationCommand command);
// The command's own key; Reload, Back and Forward also answer the Linux keys of `shortcuts`.
[[nodiscard]] QKeyCombination shortcut(FrameNavigationCommand command);
// Every key of the command, its own first: F5 for Reload, Alt+Left and Alt+Right for Back and
// Forward, as Linux users expect them beside the Ctrl keys.
[[nodiscard]] QList<QKeySequence> shortcuts(FrameNavigationCommand command);

// Keys of the tab switcher and of focus mode, which are no frame commands but live beside them.
inline constexpr QKeyCombination nextVisitedTabShortcut = Qt::CTRL | Qt::Key_Tab;
// Qt reports Shift+Tab as Backtab.
inline constexpr QKeyCombination previousVisitedTabShortcut = Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab;
inline constexpr QKeyCombination returnToPlenixShortcut = Qt::SHIFT | Qt::Key_Escape;

// The modifiers a key event is compared by: Shift, Ctrl, Alt and Meta; keypad and the rest dropped.
[[nodiscard]] Qt::KeyboardModifiers nativeModifiers(QKeyCombination shortcut);
[[nodiscard]] Qt::KeyboardModifiers nativeModifiers(Qt::KeyboardModifiers modifiers);

} // namespace plenix::window
