#pragma once

// The window's menu bar items for its commands. Every condition is recomputed in one coalesced
// refresh per event-loop turn, never from inside another refresh, and the actions follow it;
// choosing an item performs the command value of the last refresh, which re-checks its own
// guards, so an item chosen before the refresh ran does only what those guards allow.

#include "app/library/session/Observation.h"
#include "app/window/WindowCommands.h"

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <map>
#include <string>

class QAction;
class QMenu;
class QMenuBar;

namespace plenix::window {

class WindowMenus final : public QObject {
public:
    // `snapshot` is read inside an observation scope: a change of any observable it read
    // schedules the next refresh. `isKeyWindow` decides whether the focused values are offered.
    // With `targets`, edit location and reload follow the bridge's location frame while it is
    // watched; without, the location frame read with the snapshot. `targets` outlives the menus.
    WindowMenus(QMenuBar* bar, std::function<WindowSnapshot()> snapshot, const WindowCommands& commands,
        std::function<bool()> isKeyWindow, FocusedValuePublisher* publisher, WebpageTargetCommands* targets = nullptr);
    // The published values act on this window's commands: they are withdrawn with the menus.
    ~WindowMenus() override;

    // Asks for one refresh on the next turn of the event loop; further asks before it runs add nothing.
    void scheduleRefresh();
    std::uint64_t refreshCount() const { return m_refreshes; }
    // The action under its object name ("menu.newTab", ...), or none.
    QAction* action(const std::string& name) const;

private:
    void refresh();
    QAction* add(QMenu* menu, const char* name, const QString& text, const QKeySequence& shortcut = {});
    void apply(const std::string& name, const std::optional<FrameNavigationAction>& value);

    std::function<WindowSnapshot()> m_snapshot;
    const WindowCommands& m_commands;
    std::function<bool()> m_isKeyWindow;
    FocusedValuePublisher* m_publisher;
    WebpageTargetCommands* m_targets;
    std::optional<bool> m_watching;
    std::map<std::string, QAction*> m_actions;
    std::map<std::string, std::function<void()>> m_performs;
    std::optional<BoolBinding> m_keepBranchTidy;
    library::ObservationToken m_observation;
    bool m_scheduled = false;
    bool m_published = false;
    std::uint64_t m_refreshes = 0;
};

} // namespace plenix::window
