#pragma once

// The development menu's three preview items: the command bar over its built-in fixtures, the
// quick-look preview and the tab switcher's preview. What each does comes from the key window,
// which publishes one action per item; an item whose action is absent is disabled. The menus
// hand a new set of actions on every update. Main thread only.

#include <QAction>
#include <QList>
#include <QObject>

#include <functional>

namespace plenix::commandbar {

struct DevelopmentPreviewActions {
    std::function<void()> open;          // the command bar's preview
    std::function<void()> openSwitcher;  // the tab switcher's preview
    std::function<void()> openQuickLook; // the quick-look preview
};

class DevelopmentPreviewMenuItems final : public QObject {
public:
    explicit DevelopmentPreviewMenuItems(QObject* parent = nullptr);

    // The key window's actions; none at all when no browser window is key.
    void update(DevelopmentPreviewActions actions);

    // In menu order: "Preview Command Bar", "Preview Quick Look", "Preview TabSwitcher".
    QList<QAction*> actions() const { return {m_commandBar, m_quickLook, m_switcher}; }
    QAction* commandBar() const { return m_commandBar; }
    QAction* quickLook() const { return m_quickLook; }
    QAction* switcher() const { return m_switcher; }

private:
    QAction* item(const QString& label, std::function<void()> DevelopmentPreviewActions::*action);

    DevelopmentPreviewActions m_actions;
    QAction* m_commandBar;
    QAction* m_quickLook;
    QAction* m_switcher;
};

} // namespace plenix::commandbar
