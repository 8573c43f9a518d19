#pragma once

// The board's two window actions that depend on the window's state: Space entering focus mode on
// the frame under it, and a pinch out of a focused page returning to the plenix. Each is handed to
// the board while its condition holds and taken back as soon as it stops holding, so a panel or a
// sheet over the board never lets either through. Main thread only.

#include "app/window/WindowCommands.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace plenix::window::content {

// Given a plenix handle and a frame id: the action that enters that frame's focus mode, or none.
using SpaceFocusAction = std::function<std::function<void()>(std::uint64_t plenix, std::uint64_t frame)>;

// Space may enter focus mode: nothing is focused, the command bar could show and no panel is up.
bool spaceFocusArmed(const WindowSnapshot& s);
// A pinch may return to the plenix: a frame is focused, the command bar could show and no panel is up.
bool pinchReturnArmed(const WindowSnapshot& s);

class BoardInputActions {
public:
    struct Board {
        std::function<void(SpaceFocusAction)> setSpaceFocusAction;
        std::function<void(std::function<void()>)> setPinchReturnAction;
    };
    struct Actions {
        SpaceFocusAction spaceFocus;
        std::function<void()> pinchReturn;
    };
    BoardInputActions(Board board, Actions actions);

    // Hands the board each action whose condition changed, and both the first time.
    void refresh(const WindowSnapshot& now);
    // The board is going: it holds neither action any more, and the next refresh hands both again.
    void clear();

private:
    Board m_board;
    Actions m_actions;
    std::optional<bool> m_space;
    std::optional<bool> m_pinch;
};

} // namespace plenix::window::content
