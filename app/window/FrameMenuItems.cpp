/*
 * Builds the menu bar's frame sections as plain data from the values the key window publishes, and
 * carries out the copying of a page's address. The published values are copied into a set of menu
 * items, from which each section is made; a command with no action stays in its section but is
 * disabled. The closures in the entries hold copies of what they need, so they can run after the
 * items are gone. Copying depends on callbacks bound to a window model, which has to outlive them.
 */
#include "app/window/FrameMenuItems.h"

#include "app/window/BrowserModel.h"
#include "app/window/FramePresentation.h"

#include <QApplication>
#include <QClipboard>
#include <QWidget>

namespace plenix::window {
namespace {

FrameMenuEntry actionEntry(std::string title, QList<QKeySequence> keys, std::string objectName,
    const std::optional<FrameNavigationAction>& action)
{
    FrameMenuEntry entry;
    entry.title = std::move(title);
    entry.shortcuts = std::move(keys);
    entry.objectName = std::move(objectName);
    // An absent action gives a disabled entry that keeps its title and shortcuts. Because enabled
    // implies that the action exists, the next test can dereference it.
    entry.enabled = action && action->isEnabled;
    if (entry.enabled && action->perform)
        entry.perform = action->perform;
    return entry;
}

// Taking a pointer to the field lets one helper serve bookmark, archive and reopen, with absent
// commands reading as an absent action.
std::optional<FrameNavigationAction> member(const std::optional<FrameNavigationCommands>& actions,
    FrameNavigationAction FrameNavigationCommands::*field)
{
    if (!actions)
        return std::nullopt;
    return (*actions).*field;
}

FrameMenuEntry switcherEntry(const std::optional<TabSwitcherActions>& switcher, TabSwitchDirection direction)
{
    const bool forward = direction == TabSwitchDirection::forward;
    FrameMenuEntry entry;
    entry.title = std::string(forward ? frameMenuText::nextVisitedTab : frameMenuText::previousVisitedTab);
    entry.shortcuts = {QKeySequence(forward ? nextVisitedTabShortcut : previousVisitedTabShortcut)};
    entry.objectName = forward ? "tabSwitcher.next" : "tabSwitcher.previous";
    entry.enabled = switcher && switcher->enabled && switcher->choose;
    // Captures a copy of the chooser, not the switcher, so the entry does not depend on the items
    // it was built from.
    if (entry.enabled)
        entry.perform = [choose = switcher->choose, direction] { choose(direction); };
    return entry;
}

} // namespace

FrameMenuEntry FrameMenuItems::command(FrameNavigationCommand command,
    const std::optional<FrameNavigationAction>& action, bool privateWindow)
{
    // A private window changes only the bookmark's title; the shortcuts and the object name stay
    // those of the command.
    std::string shown(title(command));
    if (privateWindow && command == FrameNavigationCommand::bookmark)
        shown = std::string(frameMenuText::privateBookmark);
    return actionEntry(std::move(shown), shortcuts(command), std::string(rawValue(command)), action);
}

FrameMenuSection FrameMenuItems::creation() const
{
    return {
        command(FrameNavigationCommand::newTab, newTab, privateWindow),
        command(FrameNavigationCommand::editLocation, editLocation, privateWindow),
    };
}

FrameMenuSection FrameMenuItems::filing() const
{
    return {
        command(FrameNavigationCommand::bookmark, member(actions, &FrameNavigationCommands::bookmark), privateWindow),
        FrameMenuEntry::divider(),
        command(FrameNavigationCommand::archive, member(actions, &FrameNavigationCommands::archive), privateWindow),
        command(FrameNavigationCommand::reopen, member(actions, &FrameNavigationCommands::reopen), privateWindow),
        FrameMenuEntry::divider(),
        command(FrameNavigationCommand::closeWindow, closeWindow, privateWindow),
    };
}

FrameMenuSection FrameMenuItems::tabs() const
{
    FrameMenuSection section {
        switcherEntry(switcher, TabSwitchDirection::forward),
        switcherEntry(switcher, TabSwitchDirection::backward),
        FrameMenuEntry::divider(),
        command(FrameNavigationCommand::reload, reload, privateWindow),
    };
    // None when there is no context, no way to ask for a target, or no page to act on.
    const std::optional<FrameTarget> target = webpage && webpage->pageTarget ? webpage->pageTarget() : std::nullopt;
    if (target) {
        if (webpage->menuActions) {
            // The closures outlive this call, so they take the whole context and the target by
            // value.
            const WebFrameCommandContext context = *webpage;
            auto copy = [context, frame = *target] { (void)context.copyURL(frame); };
            auto inspect = [context, frame = *target] {
                if (context.inspect)
                    context.inspect(frame);
            };
            for (FrameMenuEntry& entry : webpage->menuActions(*target, copy, inspect))
                section.push_back(std::move(entry));
        }
    } else if (!returnToPlenix) {
        section.push_back(FrameMenuEntry::text(std::string(frameMenuText::selectWebpage)));
    }
    // Unlike the fixed commands above, the tab bar and return entries are left out altogether when
    // their action is not published.
    if (showTabs)
        section.push_back(actionEntry(std::string(frameMenuText::showTabBar), {}, "frame.showTabs", showTabs));
    if (returnToPlenix) {
        section.push_back(actionEntry(std::string(frameMenuText::returnToPlenix),
            {QKeySequence(returnToPlenixShortcut)}, "focus.returnToPlenix", returnToPlenix));
    }
    return section;
}

FrameMenuItems FocusedFrameMenu::items(bool privateWindow) const
{
    FrameMenuItems items;
    items.privateWindow = privateWindow;
    // Both a missing query and a window that publishes nothing lead to the same result: items that
    // are all absent but still know whether the window is private.
    const FocusedFrameValues* values = m_values ? m_values() : nullptr;
    if (!values)
        return items;
    items.switcher = values->tabSwitcherCommands;
    items.showTabs = values->showTabsCommand;
    items.returnToPlenix = values->returnToPlenixCommand;
    items.reload = values->reloadCommand;
    items.editLocation = values->editLocationCommand;
    items.newTab = values->newTabCommand;
    items.actions = values->frameNavigation;
    items.closeWindow = values->browserWindowClosing;
    items.webpage = values->webFrameCommands;
    return items;
}

// Each failure returns before the notice, so the reader is never told of a copy that did not
// happen.
bool WebFrameCommandContext::copyURL(const FrameTarget& target) const
{
    const std::optional<std::string> address = copyAddress ? copyAddress(target) : std::nullopt;
    if (!address)
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    const QString text = QString::fromStdString(*address);
    clipboard->setText(text);
    // Another client may own the selection or refuse it: the write counts only when it reads back.
    if (clipboard->text() != text)
        return false;
    if (copiedURL)
        copiedURL(library::Uuid::random());
    return true;
}

// The enabled state is fixed when the action is built, but the window and the target are asked for
// again when it runs, so it copies the page that is current at that moment.
FrameNavigationAction WebFrameCommandContext::copyURLShortcut() const
{
    FrameNavigationAction action;
    action.isEnabled = copyTarget && copyTarget().has_value();
    action.perform = [context = *this] {
        if (!context.window || !isKeyWindowWithoutSheet(context.window()))
            return;
        if (const auto target = context.copyTarget ? context.copyTarget() : std::nullopt)
            (void)context.copyURL(*target);
    };
    return action;
}

bool isKeyWindowWithoutSheet(const QWidget* window)
{
    if (!window || QApplication::activeWindow() != window->window())
        return false;
    // A modal widget elsewhere in the application blocks the window too. The window may itself be
    // the modal one, which does not count against it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window->window())
        return false;
    for (const QObject* child : window->window()->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        // Looks for a visible modal window parented to this one. Ordinary child widgets fail
        // isWindow(), and non-modal tool windows do not count as sheets.
        if (widget && widget->isWindow() && widget->isVisible() && widget->windowModality() != Qt::NonModal)
            return false;
    }
    return true;
}

// The callbacks hold a plain pointer to the model, so it must outlive the context and its copies.
// The inspect and menuActions callbacks are not set here; while menuActions is empty, tabs() adds
// no page group.
WebFrameCommandContext webFrameCommandContext(BrowserModel& model, std::function<QWidget*()> window)
{
    WebFrameCommandContext context;
    BrowserModel* owner = &model;
    context.copyAddress = [owner](const FrameTarget& target) { return owner->copyAddress(target); };
    context.copyTarget = [owner] { return owner->copyURLShortcutTarget(); };
    context.pageTarget = [owner]() -> std::optional<FrameTarget> {
        if (const auto focused = owner->focusedWebpage.peek())
            return focused->id();
        if (const auto selected = owner->selectedWebpage())
            return selected->id();
        return std::nullopt;
    };
    context.window = std::move(window);
    context.copiedURL = [owner](const library::Uuid& id) { owner->windowFeedback().copiedURL(id); };
    return context;
}

} // namespace plenix::window
