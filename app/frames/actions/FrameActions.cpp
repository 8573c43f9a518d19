/*
 * Builds the list of actions for one frame as plain item values, then turns that list either into
 * QActions on a QMenu or into entries of a data-made menu section. The longer list puts
 * navigation, focus mode and copying first and appends the shorter list after a divider. Enabled
 * states, titles and check marks are settled when the list is built, while the actions that depend
 * on the frame's state test it again when they run. The closures hold the model weakly and the
 * frame strongly, so an open menu does not keep the model alive.
 */
#include "app/frames/actions/FrameActions.h"

#include <QAction>
#include <QMenu>

#include "platform/Log.h"

#include <cstdint>

namespace plenix::frames {

namespace {

using window::WebNavigationAction;

// Frame commands of the window model beside the navigation actions' raw values.
constexpr std::uint32_t keepRunningCommand = 6;
// Both numbers go through the same command call as the cast WebNavigationAction values, so neither
// may equal one of those.
constexpr std::uint32_t stopKeepingRunningCommand = 7;

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// An action whose trigger runs `perform`; the action lives with the menu.
QAction* addItem(QMenu& menu, const QString& title, bool enabled, std::function<void()> perform)
{
    QAction* action = menu.addAction(title);
    action->setEnabled(enabled);
    // With the menu as context object, the connection ends when the menu is destroyed. An item
    // without a function still gets an action, and triggering it does nothing.
    QObject::connect(action, &QAction::triggered, &menu, [perform = std::move(perform)] {
        if (perform)
            perform();
    });
    return action;
}

// What the menu lists and which item is highlighted, for whoever reads the host's log.
void reportMenu(QMenu& menu, const FrameTarget& target)
{
    static const platform::Log log("local.plenix.browser", "Host");
    // The level is tested once per menu, before the listing text is built. A menu filled while
    // debug logging is off gets no hover connection, even if logging is turned on while it is
    // open.
    if (!log.isEnabled(platform::LogLevel::debug))
        return;
    log.debug("The frame menu of " + std::to_string(target.plenix) + "." + std::to_string(target.frame) + " lists "
        + menuListing(menu));
    QObject::connect(&menu, &QMenu::hovered, &menu,
        [](QAction* action) { log.debug("The frame menu highlights \"" + action->text().toStdString() + "\""); });
}

} // namespace

// The separator depends on whether text has been written yet, so skipped dividers leave no stray
// comma. A disabled Tidy Branch followed by a checked Keep Running gives "Tidy Branch" (off),
// "Keep Running" (on). An unchecked toggle carries no mark.
std::string menuListing(const QMenu& menu)
{
    std::string text;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        text += (text.empty() ? "\"" : ", \"") + action->text().toStdString() + "\""
            + (action->isCheckable() && action->isChecked() ? " (on)" : "") + (action->isEnabled() ? "" : " (off)");
    }
    return text;
}

QString keepRunningIdentifier(const FrameTarget& target)
{
    // Plenix 3 and frame 12 give webpage.keepRunning.3.12.
    return QStringLiteral("webpage.keepRunning.%1.%2").arg(target.plenix).arg(target.frame);
}

window::TidyBranchCommand frameTidyBranchCommand(BrowserModel& model, const FramePresentation& frame,
    bool allowsBranchEditing, std::function<void(const library::FrameIdentity& root)> tidyBranch)
{
    window::TidyBranchCommand command;
    const auto& library = model.library();
    const std::optional<window::BranchState> branch =
        library ? std::optional(library->branchState(frame.id())) : std::nullopt;
    // The first matching reason wins: the mode, then a missing library, root or target, then a
    // root with nothing under it. Testing for the root before hasBranch also guarantees that the
    // dereference of the root further down has a value.
    if (!allowsBranchEditing)
        command.disabledReason = std::string(window::tidyReason::returnToPlenix);
    else if (!branch || !branch->root || !branch->rootHasTarget)
        command.disabledReason = std::string(window::tidyReason::selectOne);
    else if (!branch->hasBranch)
        command.disabledReason = std::string(window::tidyReason::noDescendants);
    if (command.disabledReason || !tidyBranch)
        return command;
    // Checked again when it runs: the frame may have lost its record or its branch meanwhile.
    const library::FrameIdentity root = *branch->root;
    const FrameTarget target = frame.id();
    const std::weak_ptr<BrowserModel> owner = model.weak_from_this();
    command.perform = [owner, root, target, tidyBranch = std::move(tidyBranch)] {
        const auto model = owner.lock();
        if (!model || !model->library())
            return;
        const window::BranchState now = model->library()->branchState(target);
        // Comparing with the captured root stops the action when the frame now belongs under a
        // different root, even if that one has a branch too.
        if (now.root == root && now.rootHasTarget && now.hasBranch)
            tidyBranch(root);
    };
    return command;
}

std::vector<FrameActionItem> FrameActionItems::items() const
{
    std::vector<FrameActionItem> items;
    // The closures capture local copies instead of the struct, because the struct may be a
    // temporary that is gone long before an item is clicked.
    const std::shared_ptr<FramePresentation> frame = this->frame;
    const std::weak_ptr<BrowserModel> owner = model.weak_from_this();
    // Every action finds the model again and asks whether this frame model is still current.
    const auto current = [owner, frame]() -> std::shared_ptr<BrowserModel> {
        auto model = owner.lock();
        return model && model->isCurrent(*frame) ? model : nullptr;
    };

    if (const auto& library = model.library()) {
        if (const auto record = library->record(frame->id())) {
            if (const auto source = library->tabSource(record->id)) {
                // The source is copied into the closure, so the click goes to the tab named in the
                // title. The divider is added only along with this item, so the list never starts
                // with one.
                FrameActionItem go {"Go to Source — " + source->title, true, [owner, source = *source] {
                                        if (const auto model = owner.lock())
                                            model->goToSource(source, false);
                                    }};
                go.objectName = "frame.goToSource";
                items.push_back(std::move(go));
                items.push_back(FrameActionItem::divider());
            }
        }
    }

    items.push_back({"Name and Size…", true, [current, inspect = inspect] {
                         if (current() && inspect)
                             inspect();
                     }});

    const window::TidyBranchCommand tidy = frameTidyBranchCommand(model, *frame, allowsBranchEditing, tidyBranch);
    FrameActionItem tidyItem {"Tidy Branch", tidy.enabled(), tidy.perform};
    tidyItem.reason = tidy.disabledReason;
    items.push_back(std::move(tidyItem));

    if (frame->webpage.peek()) {
        // This is the value a click will set, fixed when the list is built. For a frame not kept
        // running, it is true: the item shows unchecked, and a click sends command 6 and stores
        // true. The click thus does what the menu showed, even if the state changed while it was
        // open.
        const bool on = !frame->keepsRunning.peek();
        FrameActionItem keep {"Keep Running", true, [current, frame, on] {
                                  const auto model = current();
                                  if (!model)
                                      return;
                                  model->command(on ? keepRunningCommand : stopKeepingRunningCommand, *frame, false);
                                  frame->keepsRunning.set(on);
                              }};
        keep.checked = !on;
        keep.objectName = keepRunningIdentifier(frame->id()).toStdString();
        items.push_back(std::move(keep));

        // Readiness is read once to enable the item and again on the click, since the page can
        // stop being ready in between.
        items.push_back({"Release Page…", frame->state.peek().ready, [current, frame] {
                             const auto model = current();
                             if (model && frame->state.peek().ready)
                                 model->requestRelease(*frame);
                         }});
    }

    FrameActionItem remove {"Remove Tab", true, [current, frame] {
                                const auto model = current();
                                if (!model)
                                    return;
                                // Editing is ended before the bridge is asked to remove the frame.
                                frame->editing.set(false);
                                model->bridge().removeFrame(frame->id().frame, frame->id().plenix);
                            }};
    remove.destructive = true;
    items.push_back(std::move(remove));
    return items;
}

std::vector<FrameActionItem> WebFrameMenuActions::items() const
{
    std::vector<FrameActionItem> items;
    const std::shared_ptr<FramePresentation> frame = this->frame;
    const std::weak_ptr<BrowserModel> owner = model.weak_from_this();

    for (const WebNavigationAction action :
        {WebNavigationAction::back, WebNavigationAction::forward, frame->loadAction()}) {
        // Only reload is dropped here. When loadAction() returns another action, it stays in the
        // list even with includesReload off.
        if (action == WebNavigationAction::reload && !includesReload)
            continue;
        items.push_back(
            {navigationTitle(action).toStdString(), frame->supports(action), [owner, frame, action] {
                 const auto model = owner.lock();
                 // The detached header and the support for the action can both change while the
                 // menu is open, so they are tested again before the link reveal is cancelled and
                 // the command sent.
                 if (!model || !model->isCurrent(*frame) || !frame->hasDetachedHeader() || !frame->supports(action))
                     return;
                 model->cancelLinkReveal();
                 model->command(static_cast<std::uint32_t>(action), *frame, true);
             }});
    }

    // In focus mode the menu offers no second way in.
    if (!model.focusedWebpage.peek()) {
        items.push_back({"Enter Focus Mode", model.canEnterFocus(*frame), [owner, frame] {
                             const auto model = owner.lock();
                             if (model && model->canEnterFocus(*frame))
                                 (void)model->bridge().enterFocusFrame(frame->id().frame, frame->id().plenix,
                                     BrowserModel::focusHeaderHeight);
                         }});
    }

    items.push_back({"Copy URL", frame->copyAddress().has_value(), copy});
    items.push_back(FrameActionItem::divider());
    // The braces fill FrameActionItems in the order its members are declared, so reordering those
    // members must be matched here.
    for (FrameActionItem& item : FrameActionItems {allowsBranchEditing, model, frame, inspect, tidyBranch}.items())
        items.push_back(std::move(item));
    return items;
}

void addFrameActions(QMenu& menu, const std::vector<FrameActionItem>& items, const FrameTarget& frame)
{
    // QMenu does not show its actions' tooltips by default, so without this the reasons set below
    // would stay hidden.
    menu.setToolTipsVisible(true);
    for (const FrameActionItem& item : items) {
        if (item.title.empty()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = addItem(menu, fromUtf8(item.title), item.enabled, item.perform);
        // An absent value makes a plain item, while a present false makes an unchecked toggle. Qt
        // flips the mark itself on a click; the item's function uses its own captured value
        // instead.
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(*item.checked);
        }
        if (!item.objectName.empty())
            action->setObjectName(fromUtf8(item.objectName));
        if (item.reason)
            action->setToolTip(fromUtf8(*item.reason));
        if (item.destructive)
            action->setProperty(destructiveProperty, true);
    }
    // Runs after the loop so that the listing holds the finished states. It lists the whole menu,
    // including items added before this call.
    reportMenu(menu, frame);
}

void FrameActionItems::addTo(QMenu& menu) const
{
    addFrameActions(menu, items(), frame->id());
}

void WebFrameMenuActions::addTo(QMenu& menu) const
{
    addFrameActions(menu, items(), frame->id());
}

window::FrameMenuSection menuSection(const std::vector<FrameActionItem>& items)
{
    window::FrameMenuSection section;
    for (const FrameActionItem& item : items) {
        if (item.title.empty()) {
            section.push_back(window::FrameMenuEntry::divider());
            continue;
        }
        window::FrameMenuEntry entry;
        entry.title = item.title;
        entry.objectName = item.objectName;
        entry.enabled = item.enabled;
        // A disabled entry gets an empty function, so it has nothing to run whatever the menu does
        // with it. The reason and the destructive flag are not carried over.
        entry.perform = item.enabled ? item.perform : std::function<void()>();
        entry.checked = item.checked;
        section.push_back(std::move(entry));
    }
    return section;
}

} // namespace plenix::frames
