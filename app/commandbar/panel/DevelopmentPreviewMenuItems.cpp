/*
 * Builds three menu actions whose effect and enabled state both come from one stored set of
 * callbacks. Each action looks up its callback when triggered, so update() can swap the set
 * without reconnecting anything.
 */
#include "app/commandbar/panel/DevelopmentPreviewMenuItems.h"

namespace plenix::commandbar {

DevelopmentPreviewMenuItems::DevelopmentPreviewMenuItems(QObject* parent)
    : QObject(parent)
    , m_commandBar(item(QStringLiteral("Preview Command Bar"), &DevelopmentPreviewActions::open))
    , m_quickLook(item(QStringLiteral("Preview Quick Look"), &DevelopmentPreviewActions::openQuickLook))
    , m_switcher(item(QStringLiteral("Preview TabSwitcher"), &DevelopmentPreviewActions::openSwitcher))
{
    // Keeps all three disabled until the first real set arrives.
    update({});
}

// `action` names a slot of m_actions, so the connection outlasts whichever callback fills that
// slot.
QAction* DevelopmentPreviewMenuItems::item(const QString& label,
    std::function<void()> DevelopmentPreviewActions::*action)
{
    auto* made = new QAction(label, this);
    made->setShortcuts({});
    connect(made, &QAction::triggered, this, [this, action] {
        // Copied first: the action may reopen the panel, which updates the menus.
        if (auto run = m_actions.*action)
            run();
    });
    return made;
}

void DevelopmentPreviewMenuItems::update(DevelopmentPreviewActions actions)
{
    m_actions = std::move(actions);
    m_commandBar->setEnabled(static_cast<bool>(m_actions.open));
    m_quickLook->setEnabled(static_cast<bool>(m_actions.openQuickLook));
    m_switcher->setEnabled(static_cast<bool>(m_actions.openSwitcher));
}

} // namespace plenix::commandbar
