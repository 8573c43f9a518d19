/*
 * Judges when the focus-mode frame may show a link preview, and runs that preview together with
 * the window's panel. Inputs are gathered afresh for each question, so an answer holds only for
 * the moment it was asked. Opening goes through the panel first and the host's preview second.
 * When the preview ends by itself, its callback dismisses the panel, and the panel's completion
 * then deals with a kept tab. Callbacks that may run late hold a weak pointer to `m_lifetime` and
 * do nothing once it has expired.
 */
#include "app/window/content/WindowQuickLook.h"

#include "platform/Log.h"

namespace plenix::window::content {

namespace {

using Panel = commandbar::BrowserPanelPresentation;

const platform::Log& quickLookLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// With no default label a compiler can warn when a phase is added; a value outside the four counts
// as hidden.
PanelPhase phaseOf(Panel::Phase phase)
{
    switch (phase) {
    case Panel::Phase::hidden:
        return PanelPhase::hidden;
    case Panel::Phase::opening:
        return PanelPhase::opening;
    case Panel::Phase::visible:
        return PanelPhase::visible;
    case Panel::Phase::closing:
        return PanelPhase::closing;
    }
    return PanelPhase::hidden;
}

std::optional<FrameTarget> targetOf(const std::optional<Panel::QuickLook>& look)
{
    if (!look)
        return std::nullopt;
    return FrameTarget {look->plenix, look->frame};
}

} // namespace

std::optional<FrameTarget> quickLookSource(const QuickLookSourceInputs& in)
{
    if (in.quickLookHasPage || !in.focusedWebpage || !in.canPresentCommandBar)
        return std::nullopt;
    // The switcher's preview phase passes here, so the panel's own state decides that case below.
    if (in.switcher == SwitcherPhase::waiting || in.switcher == SwitcherPhase::browsing)
        return std::nullopt;
    if (in.panel == PanelPhase::hidden)
        return in.focusedWebpage;
    // Only this frame's quick look on its way out may be opened again at once.
    if (in.panel == PanelPhase::closing && in.panelQuickLook == in.focusedWebpage)
        return in.focusedWebpage;
    // An opening or visible panel ends here, and so does a closing one that held another frame:
    // quick look of A closing while B is focused gives none.
    return std::nullopt;
}

std::optional<FrameTarget> linkShortcutSource(const QuickLookSourceInputs& in)
{
    // Stricter than the rule below: a panel still closing is refused here, so the menu can reopen
    // that frame's quick look at once while a held link has to wait.
    if (in.panel != PanelPhase::hidden || in.edgeBarHeld)
        return std::nullopt;
    return quickLookSource(in);
}

WindowQuickLook::WindowQuickLook(Window window)
    : m_window(std::move(window))
{
}

WindowQuickLook::~WindowQuickLook()
{
    // The preview is not owned, so it must still be alive here or have been detached with
    // `attach(nullptr)` first.
    if (m_quickLook)
        m_quickLook->watch(std::nullopt, nullptr);
}

void WindowQuickLook::attach(ContentQuickLook* quickLook)
{
    if (m_quickLook && m_quickLook != quickLook)
        m_quickLook->watch(std::nullopt, nullptr);
    m_quickLook = quickLook;
    // An empty outer value means nothing was handed over yet, which is not the same as having
    // handed over none. The next rearm therefore arms the new preview even when there is no
    // source.
    m_watched.reset();
    m_focused = m_window.snapshot().focusedWebpage;
}

QuickLookSourceInputs WindowQuickLook::inputs() const
{
    // One snapshot serves the focus, switcher and edge bar values, so they agree with each other.
    // `snapshot` and `panel` are used without a test and must be set.
    const WindowSnapshot now = m_window.snapshot();
    QuickLookSourceInputs in;
    in.quickLookHasPage = m_quickLook && m_quickLook->hasPage();
    in.focusedWebpage = now.focusedWebpage;
    in.canPresentCommandBar = canPresentCommandBar(now);
    in.switcher = now.view.switcher;
    in.panel = phaseOf(m_window.panel->phase());
    in.panelQuickLook = targetOf(m_window.panel->quickLookSource());
    in.edgeBarHeld = now.view.focusTabsHeld;
    return in;
}

bool WindowQuickLook::reduced() const
{
    return reducedMotion(m_window.snapshot());
}

std::optional<library::PlenixIdentity> WindowQuickLook::selected() const
{
    const WindowSnapshot now = m_window.snapshot();
    return now.library ? now.library->selected : std::nullopt;
}

std::optional<FrameTarget> WindowQuickLook::quickLookSource() const
{
    // The qualified name is needed: unqualified, it would find this member and not the free rule.
    return m_quickLook ? content::quickLookSource(inputs()) : std::nullopt;
}

std::optional<FrameTarget> WindowQuickLook::linkShortcutSource() const
{
    return m_quickLook ? content::linkShortcutSource(inputs()) : std::nullopt;
}

void WindowQuickLook::openQuickLook(const FrameTarget& target, const std::optional<QRectF>& origin)
{
    // An empty source is unequal to any target, so this also covers having no source at all.
    if (quickLookSource() != target)
        return;
    commandbar::PanelBridge* bridge = m_window.bridge();
    if (!bridge)
        return;
    if (m_window.resetEdgeBars)
        m_window.resetEdgeBars();
    // The frame hover preview has no window part yet, so there is none to cancel.
    auto& panel = *m_window.panel;
    const bool reducedNow = reduced();
    panel.open(Panel::QuickLook {target.plenix, target.frame}, std::string(), nullptr, false, selected(), *bridge,
        reducedNow);
    // Whether the panel took the quick look is read back from its state, so no preview starts
    // while the panel shows something else or stayed closed.
    if (targetOf(panel.quickLookSource()) != target || !panel.isOpen())
        return;
    quickLookLog().debug("The window panel opens a quick look (opening " + std::to_string(panel.generation()) + ")");
    if (!m_quickLook->hasPage()) {
        std::weak_ptr<const int> alive = m_lifetime;
        m_quickLook->open(target, origin, [this, alive, target](const std::optional<ContentQuickLook::KeptTab>& kept) {
            if (!alive.expired())
                dismissed(target, kept);
        });
    }
    // The host's preview view is up at once, so the panel takes its shown phase now.
    if (panel.phase() == Panel::Phase::opening)
        panel.reveal(reducedNow);
}

void WindowQuickLook::dismissed(const FrameTarget& target, const std::optional<ContentQuickLook::KeptTab>& kept)
{
    auto& panel = *m_window.panel;
    // The panel may by now hold another quick look or none, and a late end must not close that.
    if (targetOf(panel.quickLookSource()) != target)
        return;
    commandbar::PanelBridge* bridge = m_window.bridge();
    if (!bridge)
        return;
    // After a full-screen keep the panel does not give focus back, because `followUp` moves focus
    // itself.
    const bool fullScreen = kept && kept->disposition == ContentQuickLook::KeepDisposition::fullScreen;
    std::weak_ptr<const int> alive = m_lifetime;
    panel.dismiss(*bridge, selected(), !fullScreen, false, reduced(), [this, alive, target, kept] {
        if (!alive.expired())
            followUp(target, kept);
    });
}

void WindowQuickLook::followUp(const FrameTarget& target, const std::optional<ContentQuickLook::KeptTab>& kept)
{
    const WindowSnapshot now = m_window.snapshot();
    // Focus mode left, or moved on, while the panel closed: the kept tab asks nothing more.
    if (!kept || now.focusedWebpage != target)
        return;
    // If focus mode cannot move to the kept frame, this falls through to the announcement that a
    // background keep gets. The checks on the way use the snapshot taken before that attempt.
    if (kept->disposition == ContentQuickLook::KeepDisposition::fullScreen) {
        if (m_window.focusKeptFrame && m_window.focusKeptFrame(kept->id, target)) {
            quickLookLog().debug("Focus mode moves to the kept frame");
            return;
        }
        if (!windowAcceptsCommands(now))
            return;
        if (now.focusedWebpage && m_window.switchFocusFrame)
            m_window.switchFocusFrame(*now.focusedWebpage);
    }
    quickLookLog().debug("The window tells of the kept tab");
    if (m_window.presentOpenedTab)
        m_window.presentOpenedTab(kept->id);
}

void WindowQuickLook::watchLinkShortcut(bool active)
{
    if (!m_quickLook)
        return;
    // An unset `windowFree` counts as not free, so the watcher is then handed none.
    const bool free = m_window.windowFree && m_window.windowFree();
    const std::optional<FrameTarget> source = active && free ? linkShortcutSource() : std::nullopt;
    m_watched = source;
    std::weak_ptr<const int> alive = m_lifetime;
    m_quickLook->watch(source, [this, alive, source](QRectF origin) {
        // Opening may hand the watcher a new action, which ends this one: work from copies.
        WindowQuickLook* const self = this;
        const auto lifetime = alive;
        const auto from = source;
        // The source moved on since the watcher was armed: that link opens nothing.
        if (lifetime.expired() || !from || self->linkShortcutSource() != from)
            return;
        quickLookLog().debug("The link shortcut asks for a quick look");
        self->openQuickLook(*from, origin);
    });
}

void WindowQuickLook::rearm()
{
    if (!m_quickLook || m_rearmPosted || !m_window.post)
        return;
    // Several changes in one turn share a single post. The flag is cleared before the re-arming,
    // so a change made during it can post again.
    m_rearmPosted = true;
    std::weak_ptr<const int> alive = m_lifetime;
    m_window.post([this, alive] {
        if (alive.expired())
            return;
        m_rearmPosted = false;
        if (!m_quickLook)
            return;
        // This source ignores `windowFree`. If none was handed over because the window was busy
        // while A was the source, none differs from A here, so each rearm tries again until the
        // window is free.
        const auto source = linkShortcutSource();
        if (!m_watched || *m_watched != source)
            watchLinkShortcut(true);
    });
}

void WindowQuickLook::focusChanged()
{
    const auto focused = m_window.snapshot().focusedWebpage;
    if (focused == m_focused)
        return;
    m_focused = focused;
    auto& panel = *m_window.panel;
    const auto shown = targetOf(panel.quickLookSource());
    // With a quick look of A up, focus moving to B or to nothing ends it, while focus arriving at
    // A leaves it alone.
    if (m_quickLook && shown && (!focused || *focused != *shown)) {
        quickLookLog().debug("Focus left the quick look's frame: the quick look ends");
        // `retire` does not call the dismiss handler, so `dismissed` never runs and the panel has
        // to be dismissed here, with no follow-up.
        m_quickLook->retire();
        if (commandbar::PanelBridge* bridge = m_window.bridge())
            panel.dismiss(*bridge, selected(), false, false, reduced(), {});
    }
}

void WindowQuickLook::close()
{
    if (m_quickLook && m_window.panel->quickLookSource())
        m_quickLook->close();
}

std::optional<FrameNavigationAction> WindowQuickLook::quickLookPreview()
{
    if (!m_quickLook)
        return std::nullopt;
    // The source is fixed when the action is made, and `openQuickLook` refuses it if it is no
    // longer the source by then. Without a source the action is returned disabled; only a missing
    // preview gives none.
    const auto source = quickLookSource();
    std::weak_ptr<const int> alive = m_lifetime;
    return FrameNavigationAction {source.has_value(), [this, alive, source] {
                                      if (!alive.expired() && source)
                                          openQuickLook(*source, std::nullopt);
                                  }};
}

} // namespace plenix::window::content
