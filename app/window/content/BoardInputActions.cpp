/*
 * Keeps the board's two actions in step with the window snapshot. Each condition is compared with
 * the value last handed over, so the setters run only on a change; an empty optional differs from
 * both true and false, which makes a first refresh hand over both.
 */
#include "app/window/content/BoardInputActions.h"

namespace plenix::window::content {

bool spaceFocusArmed(const WindowSnapshot& s)
{
    return !s.focusedWebpage && canPresentCommandBar(s) && s.view.panel == PanelPhase::hidden;
}

bool pinchReturnArmed(const WindowSnapshot& s)
{
    return s.focusedWebpage.has_value() && canPresentCommandBar(s) && s.view.panel == PanelPhase::hidden;
}

BoardInputActions::BoardInputActions(Board board, Actions actions)
    : m_board(std::move(board))
    , m_actions(std::move(actions))
{
}

void BoardInputActions::refresh(const WindowSnapshot& now)
{
    const bool space = spaceFocusArmed(now);
    if (m_space != space) {
        m_space = space;
        if (m_board.setSpaceFocusAction)
            m_board.setSpaceFocusAction(space ? m_actions.spaceFocus : SpaceFocusAction {});
    }
    const bool pinch = pinchReturnArmed(now);
    if (m_pinch != pinch) {
        m_pinch = pinch;
        if (m_board.setPinchReturnAction)
            m_board.setPinchReturnAction(pinch ? m_actions.pinchReturn : std::function<void()> {});
    }
}

void BoardInputActions::clear()
{
    // The board gets empty functions before the remembered values are dropped, since afterwards
    // nothing here records that it held an action.
    if (m_board.setSpaceFocusAction)
        m_board.setSpaceFocusAction({});
    if (m_board.setPinchReturnAction)
        m_board.setPinchReturnAction({});
    m_space.reset();
    m_pinch.reset();
}

} // namespace plenix::window::content
