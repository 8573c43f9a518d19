#include "app/host/ActiveFrameBlocker.h"

#include "app/host/FrameBlockerAnchor.h"
#include "app/host/PlenixChromiumPage.h"
#include "app/host/RegularWindowParts.h"
#include "app/window/BrowserModel.h"
#include "app/window/FrameNavigationCommand.h"
#include "app/window/FramePresentation.h"
#include "platform/MainThread.h"
#include "sdk/core/ChromiumPage.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace plenix::host {

namespace {

bool textInputFocused()
{
    QWidget* focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
        || qobject_cast<QAbstractSpinBox*>(focus);
}

// The anchor of the frame's page: a strip along the top of the page's view, which sits right
// below the frame's header, made when first asked for and gone with the view.
QWidget* anchorFor(window::FramePresentation& frame, PlenixChromiumPage& page, const std::weak_ptr<Blocker>& blocker,
    bool focused)
{
    QPointer<QWidget>& place = focused ? frame.focusedBlockerAnchor : frame.overviewBlockerAnchor;
    QWidget* view = page.presentationView();
    if (place && place->parentWidget() == view)
        return place.data();
    if (!view)
        return nullptr;
    auto* anchor = new FrameBlockerAnchor(std::weak_ptr<ContentBlocker>(blocker.lock()), view);
    anchor->setObjectName(QStringLiteral("frame.blockerAnchor"));
    place = anchor;
    anchor->setGeometry(0, 0, view->width(), 1);
    anchor->show();
    return anchor;
}

} // namespace

std::shared_ptr<window::FramePresentation> ActiveFrameBlockerCommand::activeFrame() const
{
    if (auto focused = m_model.focusedWebpage.peek())
        return focused;
    return m_model.selectedWebpage();
}

std::optional<ActiveFrameBlockerDestination> ActiveFrameBlockerCommand::destination(
    const window::FramePresentation& frame) const
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto blocker = m_blocker.lock();
    if (!m_available || !blocker || blocker->working() || blocker->showsPanel())
        return std::nullopt;
    if (!frame.state.peek().ready)
        return std::nullopt;
    const auto active = activeFrame();
    if (active.get() != &frame)
        return std::nullopt;
    const auto& id = frame.id();
    auto page = m_pages.activePage(std::to_string(id.plenix) + ":" + std::to_string(id.frame));
    if (!page || !page->page())
        return std::nullopt;
    const auto& engine = *page->page();
    if (engine.isClosing() || engine.isClosed() || engine.isLoading() || engine.isCrashed())
        return std::nullopt;
    // The anchor is made only when the blocker is invoked, so building a menu changes no view:
    // until then the page's view, which the anchor tops, stands for it.
    QWidget* view = page->presentationView();
    const bool focused = m_model.focusedWebpage.peek() != nullptr;
    const QPointer<QWidget>& place = focused ? active->focusedBlockerAnchor : active->overviewBlockerAnchor;
    QWidget* anchor = place && place->parentWidget() == view ? place.data() : view;
    if (!anchor)
        return std::nullopt;
    QWidget* window = anchor->window();
    if (!window || !window->isActiveWindow() || QApplication::activeModalWidget())
        return std::nullopt;
    if (!view || view->window() != window)
        return std::nullopt;
    // Some of the page shows in the window (the page's own view covers the clip view whole, so
    // the clip's visible region alone says nothing).
    if (!view->isVisible() || !QRect(view->mapTo(window, QPoint()), view->size()).intersects(window->rect()))
        return std::nullopt;
    if (m_model.bridge().pageHasMarkedText() || textInputFocused())
        return std::nullopt;
    return ActiveFrameBlockerDestination {std::move(page), anchor};
}

bool ActiveFrameBlockerCommand::perform(const window::FramePresentation& frame, Blocker::Action action) const
{
    const auto found = destination(frame);
    const auto blocker = m_blocker.lock();
    if (!found || !blocker)
        return false;
    const bool focused = m_model.focusedWebpage.peek() != nullptr;
    auto* mutableFrame = activeFrame().get();
    QWidget* anchor = mutableFrame ? anchorFor(*mutableFrame, *found->page, m_blocker, focused) : nullptr;
    if (!anchor)
        return false;
    // Keeps the strip as wide as the page it tops.
    if (QWidget* view = found->page->presentationView())
        anchor->setGeometry(0, 0, view->width(), 1);
    found->page->focus();
    blocker->invoke(action, found->page->page(), anchor);
    return true;
}

window::FrameMenuSection ActiveFrameBlockerCommand::entries(
    const std::shared_ptr<window::FramePresentation>& frame) const
{
    const bool enabled = frame && destination(*frame).has_value();
    const std::weak_ptr<window::FramePresentation> weak = frame;
    const auto action = [this, weak, enabled](Blocker::Action act) -> std::optional<window::FrameNavigationAction> {
        // The command is copied into the action: the window's content rebuilds it for each menu.
        return window::FrameNavigationAction {enabled, [command = *this, weak, act] {
                                                  if (const auto now = weak.lock())
                                                      (void)command.perform(*now, act);
                                              }};
    };
    using C = window::FrameNavigationCommand;
    return {
        window::FrameMenuEntry::item(std::string(window::title(C::blocker)), window::shortcuts(C::blocker),
            std::string(window::rawValue(C::blocker)), action(Blocker::Action::openPopup)),
        window::FrameMenuEntry::item(std::string(activeFrameBlockerText::manage), {}, "webpage.blocker.manage",
            action(Blocker::Action::manageExtension)),
    };
}

} // namespace plenix::host
