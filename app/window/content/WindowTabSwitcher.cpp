/*
 * Runs the tab switcher of one window: a session holds the gesture and its highlighted tab, and
 * the window's panel shows the cards. The session is brought in step with the library's live
 * source before events are routed and before a menu command uses it. A tab chosen by either way
 * goes through one activation path, which closes the panel before the library switches. Callbacks
 * handed out hold a weak pointer to `m_alive`, so they do nothing after destruction.
 */
#include "app/window/content/WindowTabSwitcher.h"

#include "app/commandbar/panel/BrowserPanelPresentation.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "app/window/switcher/TabSwitcherViews.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

namespace plenix::window::content {
namespace {

const platform::Log& hostLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// The first match wins, in this order; a gesture that is none of the three counts as idle.
SwitcherPhase phaseOf(const switcher::Gesture& gesture)
{
    if (gesture.waiting())
        return SwitcherPhase::waiting;
    if (gesture.browsing())
        return SwitcherPhase::browsing;
    if (gesture.previewing())
        return SwitcherPhase::preview;
    return SwitcherPhase::idle;
}

} // namespace

WindowTabSwitcher::WindowTabSwitcher(Window window, switcher::TabSwitcherSession::Time time)
    : m_window(std::move(window))
    , m_session(std::move(time))
{
    if (m_window.artwork)
        m_covers = std::make_unique<Covers>(*m_window.artwork);
    // The phase is not compared with the last one told, so a gesture change that stays within a
    // phase, such as moving the highlight, may report that phase again.
    m_phaseWatch = m_session.gesture().subscribe([this] {
        if (m_window.phaseChanged)
            m_window.phaseChanged(phaseOf(m_session.gesture().peek()));
    });
    followLiveSource();
}

WindowTabSwitcher::~WindowTabSwitcher()
{
    // The subscription goes first, so ending the gesture below does not call `phaseChanged` on a
    // window being torn down.
    m_phaseWatch = {};
    (void)m_session.finish(nullptr);
    // The view reads the session: it goes now, not on a later turn.
    delete m_panelView.data();
}

// Returns shared ownership, so a caller's copy keeps the source alive while it works with it.
std::shared_ptr<commandbar::CommandBarLiveSource> WindowTabSwitcher::liveSource() const
{
    if (!m_window.library)
        return nullptr;
    commandbar::CommandBarLiveSource* live = m_window.library->commandSearch().liveSource();
    return live ? live->shared_from_this() : nullptr;
}

void WindowTabSwitcher::followLiveSource()
{
    const auto live = liveSource();
    // An unchanged source costs only this comparison, which is why it can run before each routed
    // event.
    if (live == m_session.source())
        return;
    // A gesture under way was started on the old source, so it ends with nothing chosen and its
    // panel is dismissed before the source is replaced.
    if (!m_session.gesture().peek().idle()) {
        (void)m_session.finish(nullptr);
        if (m_window.dismissCommandBar)
            m_window.dismissCommandBar();
    }
    m_session.setSource(live);
}

std::size_t WindowTabSwitcher::candidateCount() const
{
    const auto live = liveSource();
    return live ? live->switcher().candidates().peek().size() : 0;
}

// Tells what the panel was last opened for, not whether it is up; callers that care about that
// also test the phase.
bool WindowTabSwitcher::panelHostsSwitcher() const
{
    return m_window.panel
        && std::holds_alternative<commandbar::BrowserPanelPresentation::TabSwitcherPreview>(
            m_window.panel->invocation());
}

bool WindowTabSwitcher::route(const QEvent& event)
{
    followLiveSource();
    return m_routing.route(event);
}

void WindowTabSwitcher::windowResignedKey()
{
    // The key release that would end the gesture may go to another window, so the routing starts
    // over and the gesture ends with nothing chosen.
    m_routing.reset();
    (void)m_session.finish(nullptr);
}

void WindowTabSwitcher::cancel()
{
    (void)m_session.finish(nullptr);
}

std::optional<library::FrameIdentity> WindowTabSwitcher::currentTabID() const
{
    if (!m_window.library || !m_window.snapshot)
        return std::nullopt;
    const WindowSnapshot now = m_window.snapshot();
    // The focus-mode frame comes first. A target the library has no record of is skipped, so the
    // current page can still answer when the focused one is unknown.
    for (const auto& target : {now.focusedWebpage, now.currentWebpageTarget}) {
        if (!target)
            continue;
        if (const auto record = m_window.library->record(*target))
            return record->id;
    }
    return std::nullopt;
}

bool WindowTabSwitcher::tabShortcutAvailable() const
{
    // One candidate leaves nothing to switch to, so two are needed here, while
    // `switcherPreviewCommand` is content with one.
    if (!m_window.library || !m_window.snapshot || !m_window.panel || candidateCount() < 2)
        return false;
    const WindowSnapshot now = m_window.snapshot();
    if (!windowAcceptsCommands(now))
        return false;
    // Refused only when both fail: visited entries still being hydrated keep the shortcut
    // available even if selection is not possible yet.
    if (!m_window.library->canSelectPlenix() && !m_window.library->hydratingVisitedPlenix.peek())
        return false;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return false;
    // The switcher's own panel is excepted, or a further press would be refused while the tray is
    // up.
    if (m_window.panel->blocksSourceInput() && !panelHostsSwitcher())
        return false;
    return now.windowFree && !now.compositionPending && !pageHasMarkedText();
}

SwitcherPhase WindowTabSwitcher::phase() const
{
    return phaseOf(m_session.gesture().peek());
}

bool WindowTabSwitcher::pageHasMarkedText() const
{
    return m_window.pageHasMarkedText && m_window.pageHasMarkedText();
}

bool WindowTabSwitcher::trayShown() const
{
    using Phase = commandbar::BrowserPanelPresentation::Phase;
    // A closing panel does not count, although it may still be hosting the switcher.
    return panelHostsSwitcher()
        && (m_window.panel->phase() == Phase::opening || m_window.panel->phase() == Phase::visible);
}

bool WindowTabSwitcher::trayContains(QPoint point) const
{
    // The point must be in the coordinates `trayBounds` is kept in. Points on the edge count as
    // inside, and an empty rectangle contains none.
    return m_session.trayBounds.contains(QPointF(point));
}

void WindowTabSwitcher::dismissCommandBar()
{
    if (m_window.dismissCommandBar)
        m_window.dismissCommandBar();
}

void WindowTabSwitcher::cancelTabActivation()
{
    if (m_window.cancelTabActivation)
        m_window.cancelTabActivation();
}

bool WindowTabSwitcher::press(TabSwitchDirection direction, std::uint64_t)
{
    using Phase = commandbar::BrowserPanelPresentation::Phase;
    // The deadline runs from the key's arrival on the steady clock; the event's own stamp is
    // the X server's and is not comparable with it.
    const switcher::Deadline arrived = m_session.time().now();
    // A panel that is still closing counts as visible here, unlike in `trayShown`.
    const bool alreadyVisible = panelHostsSwitcher() && m_window.panel->phase() != Phase::hidden;
    const std::weak_ptr<int> alive = m_alive;
    const bool taken = m_session.press(
        direction, currentTabID(), arrived, alreadyVisible,
        [this, alive] {
        if (!alive.expired())
            dismissCommandBar();
        },
        [this, alive] {
        if (alive.expired())
            return;
        // Asked again because the window may have changed between the press and the moment the
        // session wants its tray. A refusal dismisses the command bar, so the gesture is not left
        // without a panel.
        if (tabShortcutAvailable()) {
            showTabTray();
            return;
        }
        hostLog().debug("The tab switcher cannot show its panel now");
        dismissCommandBar();
    });
    // The level is tested first so the text is not built for nothing. The index counts from zero:
    // index 0 of 5 tabs is logged as "1 of 5".
    if (taken && hostLog().isEnabled(platform::LogLevel::debug)) {
        const auto* highlighted = m_session.gesture().peek().highlighted();
        hostLog().debug("The tab switcher highlights \"" + (highlighted ? highlighted->frame.title : std::string())
            + "\" (" + std::to_string(m_session.gesture().peek().index + 1) + " of "
            + std::to_string(m_session.gesture().peek().snapshot.size()) + ")");
    }
    return taken;
}

bool WindowTabSwitcher::finish(bool choosing)
{
    // Without choosing, the session gets no source and the gesture is simply dropped. The shared
    // pointer keeps the source alive until this call returns.
    const auto live = choosing ? liveSource() : nullptr;
    const auto chosen = m_session.finish(live.get());
    if (!chosen)
        return false;
    activateTab(*chosen);
    return true;
}

void WindowTabSwitcher::showTabTray()
{
    commandbar::PanelBridge* bridge = m_window.bridge ? m_window.bridge() : nullptr;
    if (!bridge || !m_window.panel || !m_window.snapshot)
        return;
    const WindowSnapshot now = m_window.snapshot();
    // The empty `TabSwitcherPreview` only marks the panel as the switcher's, which
    // `panelHostsSwitcher` looks for; the cards themselves come from the session.
    m_window.panel->open(commandbar::BrowserPanelPresentation::TabSwitcherPreview {}, std::string(), nullptr, false,
        now.library ? now.library->selected : std::nullopt, *bridge, reducedMotion(now));
}

void WindowTabSwitcher::activateTab(const switcher::VisitedTab& tab)
{
    if (!m_window.library || !m_window.panel || !m_window.snapshot)
        return;
    // Taken before the panel closes, so the selection and the motion setting are those from before
    // the switch.
    const WindowSnapshot now = m_window.snapshot();
    if (hostLog().isEnabled(platform::LogLevel::debug))
        hostLog().debug("The tab switcher chose \"" + tab.frame.title + "\"");
    // The panel closes ahead of the switch; its opener takes the focus back if the tab is not shown.
    std::function<void()> restore;
    // Without a bridge the panel is not dismissed and `restore` stays empty, but the tab is still
    // activated.
    if (commandbar::PanelBridge* bridge = m_window.bridge ? m_window.bridge() : nullptr)
        restore = m_window.panel->dismissForTabSwitch(*bridge, now.library ? now.library->selected : std::nullopt);
    m_window.library->activateVisitedTab(
        tab, false, reducedMotion(now), [] { return true; }, std::move(restore));
}

TabSwitcherActions WindowTabSwitcher::tabSwitcherCommands()
{
    TabSwitcherActions actions;
    // This is the state when the actions are made, so `choose` tests the same conditions again
    // when it runs. Any open panel refuses it, the switcher's own included, which
    // `tabShortcutAvailable` alone would let through.
    actions.enabled = tabShortcutAvailable() && !(m_window.panel && m_window.panel->isOpen());
    const std::weak_ptr<int> alive = m_alive;
    actions.choose = [this, alive](TabSwitchDirection direction) {
        if (alive.expired() || !tabShortcutAvailable() || (m_window.panel && m_window.panel->isOpen()))
            return;
        followLiveSource();
        const auto live = liveSource();
        // Picks and activates in one step, without showing the tray.
        if (const auto chosen = m_session.choose(direction, currentTabID(), live.get()))
            activateTab(*chosen);
    };
    return actions;
}

std::optional<FrameNavigationAction> WindowTabSwitcher::switcherPreviewCommand()
{
    if (!m_window.library || !m_window.snapshot || !m_window.panel || candidateCount() < 1)
        return std::nullopt;
    if (!canPresentCommandBar(m_window.snapshot()) || (m_window.panel->blocksSourceInput() && !panelHostsSwitcher()))
        return std::nullopt;
    const std::weak_ptr<int> alive = m_alive;
    return FrameNavigationAction {true, [this, alive] {
                                      // The command may run well after it was made, so a gesture
                                      // begun in the meantime is left undisturbed.
                                      if (alive.expired() || m_session.gesture().peek().engaged())
                                          return;
                                      followLiveSource();
                                      // The tray opens only if the session accepted the preview;
                                      // the callback passed here serves just to dismiss it.
                                      if (m_session.preview([this, alive] {
                                              if (!alive.expired())
                                                  dismissCommandBar();
                                          }))
                                          showTabTray();
                                  }};
}

void WindowTabSwitcher::mountPanel(const themes::ResolvedTheme& theme, bool reduced)
{
    if (m_panelView || m_mounting || !m_window.content || !m_window.panel)
        return;
    // The view reveals the panel as it is made, which asks for the mount again.
    m_mounting = true;
    const std::weak_ptr<int> alive = m_alive;
    // The content widget is the parent and so owns the view. The view also uses the session and
    // the covers, which is why the destructor deletes it at once; the covers are null when the
    // window has no artwork.
    auto* view = new switcher::TabSwitcherPreview(
        *m_window.panel, theme, reduced,
        [this, alive] {
        if (!alive.expired())
            dismissCommandBar();
        },
        m_session, m_covers.get(), m_window.content);
    view->setGeometry(m_window.content->rect());
    view->show();
    view->raise();
    m_panelView = view;
    m_mounting = false;
    if (hostLog().isEnabled(platform::LogLevel::debug)) {
        hostLog().debug(
            "The tab switcher panel shows " + std::to_string(m_session.gesture().peek().snapshot.size()) + " cards");
        // Where the tray stands once it is laid out and shown, for the bundle's tests.
        QTimer::singleShot(0, view, [view] {
            // With the view as the timer's context, this does not run if the view is deleted
            // before the next turn.
            const QWidget* tray = view->tray();
            const QRect at(tray->mapTo(view->window(), QPoint(0, 0)), tray->size());
            hostLog().debug("The tab switcher tray " + tray->objectName().toStdString() + " stands at "
                + std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(at.width()) + "x"
                + std::to_string(at.height()) + (tray->isVisible() ? ", shown" : ", hidden") + " over "
                + std::to_string(view->width()) + "x" + std::to_string(view->height()));
        });
    }
}

void WindowTabSwitcher::unmountPanel()
{
    if (!m_panelView)
        return;
    m_panelView->hide();
    // Deleted on a later turn because the request may come from the view's own code. The pointer
    // is cleared at once, so `mountPanel` can make a new view before the old one is gone.
    m_panelView->deleteLater();
    m_panelView = nullptr;
}

} // namespace plenix::window::content
