/*
 * Keeps the identifier, title and main key of each frame command in a single switch, which the
 * lookups below read. Going from a command to its data evaluates one row; going back from an
 * identifier walks the list of commands and compares rows. `shortcuts` adds extra keys after the
 * main one, and the modifier helpers reduce a shortcut or a set of modifiers to the same four
 * bits.
 */
#include "app/window/FrameNavigationCommand.h"

namespace plenix::window {
namespace {

struct CommandRow {
    std::string_view raw;
    std::string_view title;
    QKeyCombination key;
};

// The views point at string literals, so they outlive the returned row. Archive and closeTab share
// Ctrl+W, so a key alone does not tell which command is meant.
CommandRow row(FrameNavigationCommand command)
{
    using C = FrameNavigationCommand;
    switch (command) {
    case C::blocker:
        return {"webpage.blocker", "Plenix Filters", Qt::CTRL | Qt::SHIFT | Qt::Key_E};
    case C::newTab:
        return {"frame.create", "New Tab", Qt::CTRL | Qt::Key_T};
    case C::newWindow:
        return {"window.new", "New Window", Qt::CTRL | Qt::Key_N};
    case C::newPrivateWindow:
        return {"window.newPrivate", "New Private Window", Qt::CTRL | Qt::SHIFT | Qt::Key_N};
    case C::editLocation:
        return {"webpage.editLocation", "Open Location\u2026", Qt::CTRL | Qt::Key_L};
    case C::reload:
        return {"webpage.reload", "Reload", Qt::CTRL | Qt::Key_R};
    case C::back:
        return {"webpage.back", "Back", Qt::CTRL | Qt::Key_BracketLeft};
    case C::forward:
        return {"webpage.forward", "Forward", Qt::CTRL | Qt::Key_BracketRight};
    case C::archive:
        return {"frame.archive", "Archive Tab", Qt::CTRL | Qt::Key_W};
    case C::reopen:
        return {"frame.reopen", "Reopen Archived Tab", Qt::CTRL | Qt::SHIFT | Qt::Key_T};
    case C::closeTab:
        return {"frame.close", "Close Tab", Qt::CTRL | Qt::Key_W};
    case C::closeWindow:
        return {"window.close", "Close Window", Qt::CTRL | Qt::SHIFT | Qt::Key_W};
    case C::bookmark:
        return {"bookmark.add", "Bookmark Page", Qt::CTRL | Qt::Key_D};
    case C::saveFile:
        return {"webpage.saveFile", "Save File\u2026", Qt::CTRL | Qt::Key_S};
    case C::copyURL:
        return {"webpage.copyURL", "Copy URL", Qt::CTRL | Qt::SHIFT | Qt::Key_C};
    }
    // Reached for a value outside the enumerators: both texts are empty.
    return {};
}

} // namespace

std::string_view rawValue(FrameNavigationCommand command)
{
    return row(command).raw;
}

std::optional<FrameNavigationCommand> frameNavigationCommand(std::string_view raw)
{
    // A command must be in this array as well as in the switch to be found; the first match wins,
    // so identifiers must stay distinct. "frame.create" gives newTab.
    for (const FrameNavigationCommand command : allFrameNavigationCommands) {
        if (row(command).raw == raw)
            return command;
    }
    return std::nullopt;
}

std::string_view title(FrameNavigationCommand command)
{
    return row(command).title;
}

QKeyCombination shortcut(FrameNavigationCommand command)
{
    return row(command).key;
}

QList<QKeySequence> shortcuts(FrameNavigationCommand command)
{
    // The main key goes in first: reload gives Ctrl+R, F5, while newTab gives Ctrl+T alone.
    QList<QKeySequence> keys {QKeySequence(shortcut(command))};
    switch (command) {
    case FrameNavigationCommand::reload:
        keys.append(QKeySequence(Qt::Key_F5));
        break;
    case FrameNavigationCommand::back:
        keys.append(QKeySequence(Qt::ALT | Qt::Key_Left));
        break;
    case FrameNavigationCommand::forward:
        keys.append(QKeySequence(Qt::ALT | Qt::Key_Right));
        break;
    default:
        break;
    }
    return keys;
}

Qt::KeyboardModifiers nativeModifiers(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

Qt::KeyboardModifiers nativeModifiers(QKeyCombination shortcut)
{
    return nativeModifiers(shortcut.keyboardModifiers());
}

} // namespace plenix::window
