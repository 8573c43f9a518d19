/*
 * Connects the tab rail's logic to a live browser window: it answers the rail from the window
 * model, passes bookmark additions to the window's feedback and builds the bar that shows the
 * rail. Presenting a bookmark takes addBookmark and then setAdditionRequest, with the outcome kept
 * between them. The sharing callbacks live in one struct that is read at call time, so they may be
 * empty at first and replaced later.
 */
#include "app/frames/rail/WindowTabRail.h"

#include "app/bookmarks/BookmarkAddition.h"

#include <QMetaObject>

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
    // Kept for setAdditionRequest, which needs the outcome but is handed only the request. Each
    // attempt overwrites the last one's.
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
    // Reached only for a value outside the cases above.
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
    // An outcome is presented once; another request without a new addBookmark does nothing.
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

// m_rail keeps references to the window and library adapters, so both are declared ahead of it in
// the class.
WindowTabRail::WindowTabRail(window::BrowserModel& model, library::PlenixLibrarySession& session,
    FrameNavigationSession& tabs)
    : m_model(model)
    , m_session(session.weak_from_this())
    , m_tabs(tabs)
    , m_window(model)
    , m_library(m_session)
    , m_rows(
          m_session, [&model] { return model.focusedWebpage.peek() != nullptr; }, [] { return false; })
    , m_rail(tabs, model.frameNavigationFixtures(), m_library, m_window, model.undoManager())
{
    // The struct's address stays the same when setSharing assigns new callbacks, so one call is
    // enough.
    m_window.setSharing(&m_sharing);
    m_rows.frameSharing = [this](const FrameTarget& target) { return m_sharing.frame && m_sharing.frame(target); };
    m_rows.focusRequest = [this](const FocusTabControl& control) { focusControl(control); };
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
    // The badges come once the window's registry does.
    inputs.captureControls =
        [this](const FrameTarget& target, const QString& identifier, const ID& tab, QWidget* parent) {
        return m_sharing.controls ? m_sharing.controls(target, identifier, tab, parent) : nullptr;
    };
    m_bar = new FrameNavigationBar(std::move(inputs), parent);
    // A refresh queued on an earlier bar is dropped if that bar is destroyed first, which would
    // leave the flag set and block every later refresh. A new bar therefore starts with it clear.
    m_refreshing = false;
    return m_bar;
}

void WindowTabRail::setSharing(RailSharing sharing)
{
    m_sharing = std::move(sharing);
    sharingChanged();
}

void WindowTabRail::sharingChanged()
{
    // Changes before the queued call runs share one refresh: three in a row lead to a single
    // refreshNow.
    if (!m_bar || m_refreshing)
        return;
    m_refreshing = true;
    QMetaObject::invokeMethod(
        m_bar,
        [this, bar = m_bar] {
        // Cleared before the refresh, so a change reported during it can queue another.
        m_refreshing = false;
        if (bar)
            bar->refreshNow();
        },
        Qt::QueuedConnection);
}

void WindowTabRail::focusControl(const FocusTabControl& control)
{
    FrameNavigationList* list = m_bar ? m_bar->selectedList() : nullptr;
    QWidget* widget = nullptr;
    if (control.kind == FocusTabControl::Kind::create)
        widget = m_bar ? m_bar->createButton() : nullptr;
    else if (list && control.id)
        widget =
            control.kind == FocusTabControl::Kind::sharing ? list->captureControl(*control.id) : list->row(*control.id);
    // A focus proxy is the widget that really takes the keyboard, so the checks, the name and the
    // focus below all concern it.
    if (widget && widget->focusProxy())
        widget = widget->focusProxy();
    // Refused before the hold is requested, so a move that cannot happen never holds the bar.
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        return;
    // The bar's request holds it while the keyboard leaves one of its controls for another.
    const std::string name = widget->objectName().toStdString();
    if (m_sharing.hold)
        m_sharing.hold(name);
    widget->setFocus(control.kind == FocusTabControl::Kind::tab ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    if (m_sharing.release)
        m_sharing.release(name);
}

} // namespace plenix::frames::rail
