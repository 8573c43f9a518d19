#include "app/frames/rail/WindowTabRail.h"

#include "app/bookmarks/BookmarkAddition.h"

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

TabRailWindow::Added BrowserTabRailWindow::addBookmark(const FrameNavigationFixture& tab, const library::Uuid& identity)
{
    using Result = window::WindowBookmarksDock::Addition::Result;
    const auto added = m_model.bookmarks().add(tab, identity, m_model.artwork().bookmarkArtwork(tab));
    m_added = added.outcome;
    switch (added.result) {
    case Result::added:
        return {BookmarkAddition::added, added.message};
    case Result::duplicate:
        return {BookmarkAddition::duplicate, added.message};
    case Result::full:
        return {BookmarkAddition::full, added.message};
    case Result::unavailable:
        return {BookmarkAddition::unavailable, added.message};
    }
    return {BookmarkAddition::unavailable, added.message};
}

void BrowserTabRailWindow::setAdditionRequest(const BookmarkAdditionRequest& request)
{
    bookmarks::BookmarkAdditionPresentation* presentation = m_model.windowFeedback().presentation();
    if (!presentation || !m_added)
        return;
    using Transfer = bookmarks::BookmarkAdditionPresentation::Transfer;
    presentation->presentAddition(*m_added, {request.source.plenix, request.source.tab},
        request.transfer == BookmarkAdditionRequest::Transfer::flight ? Transfer::flight : Transfer::direct);
    m_added.reset();
}

std::optional<RetainedSource> BrowserTabRailWindow::flightSource() const
{
    const bookmarks::BookmarkAdditionPresentation* presentation = m_model.windowFeedback().presentation();
    const auto source = presentation ? presentation->retainedSource() : std::nullopt;
    if (!source)
        return std::nullopt;
    return RetainedSource {source->plenix, source->tab};
}

std::vector<std::string> BrowserTabRailWindow::bookmarkAddresses() const
{
    std::vector<std::string> addresses;
    for (const auto& entry : m_model.bookmarks().entries())
        addresses.push_back(entry.fixture.savedURL);
    return addresses;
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
