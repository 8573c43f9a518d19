#include "app/frames/rail/WindowTabRail.h"

namespace plenix::frames::rail {

std::optional<FrameTarget> BrowserTabRailWindow::focusedWebpage() const
{
    const auto& focused = m_model.focusedWebpage.get();
    return focused ? std::optional<FrameTarget>(focused->id()) : std::nullopt;
}

bool BrowserTabRailWindow::selectFocusedTab(const FrameNavigationFixture& tab, const Identity<PlenixTag>& plenix)
{
    return m_model.selectFocusedTab(tab.savedID, plenix);
}

WindowTabRail::WindowTabRail(window::BrowserModel& model, library::PlenixLibrarySession& session, FrameNavigationSession& tabs)
    : m_model(model), m_session(session.weak_from_this()), m_tabs(tabs), m_window(model), m_library(m_session),
      m_rows(m_session, [&model] { return model.focusedWebpage.peek() != nullptr; }, [] { return false; }),
      m_rail(tabs, model.frameNavigationFixtures(), m_library, m_window, model.undoManager())
{
}

WindowTabRail::~WindowTabRail() = default;

FrameNavigationBar* WindowTabRail::makeBar(QWidget* parent)
{
    FrameNavigationBarInputs inputs;
    inputs.rail = &m_rail;
    inputs.window = &m_window;
    inputs.rows = &m_rows;
    inputs.session = &m_tabs;
    inputs.library = m_session;
    inputs.fixtures = m_model.frameNavigationFixtures();
    inputs.isPrivate = m_model.isPrivate();
    return new FrameNavigationBar(std::move(inputs), parent);
}

} // namespace plenix::frames::rail
