/*
 * Builds a window's menu bar and keeps its actions in step with the window's state. refresh takes
 * a snapshot under observation, turns it into command values and stores each perform closure under
 * its action's name, where a later trigger finds it. A change in what was observed, or in the
 * focus window, queues the next refresh through scheduleRefresh. The values also go to the
 * publisher, if there is one, depending on whether this window is key.
 */
#include "app/window/WindowMenus.h"

#include <QAction>
#include <QGuiApplication>
#include <QWindow>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace plenix::window {

// The bar becomes the QObject parent and deletes this object with itself. The commands are kept by
// reference and must live at least as long.
WindowMenus::WindowMenus(QMenuBar* bar, std::function<WindowSnapshot()> snapshot, const WindowCommands& commands,
    std::function<bool()> isKeyWindow, FocusedValuePublisher* publisher, WebpageTargetCommands* targets)
    : QObject(bar)
    , m_snapshot(std::move(snapshot))
    , m_commands(commands)
    , m_isKeyWindow(std::move(isKeyWindow))
    , m_publisher(publisher)
    , m_targets(targets)
{
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    add(file, "menu.newTab", QStringLiteral("New Tab"), QKeySequence(Qt::CTRL | Qt::Key_T));
    add(file, "menu.editLocation", QStringLiteral("Edit Location"), QKeySequence(Qt::CTRL | Qt::Key_L));
    QMenu* view = bar->addMenu(QStringLiteral("View"));
    add(view, "menu.reload", QStringLiteral("Reload Page"), QKeySequence(Qt::Key_F5));
    add(view, "menu.returnToPlenix", QStringLiteral("Return to Plenix"));
    view->addSeparator();
    add(view, "menu.tidyBranch", QStringLiteral("Tidy Branch"));
    QAction* keep = add(view, "menu.keepBranchTidy", QStringLiteral("Keep Branch Tidy"));
    keep->setCheckable(true);
    view->addSeparator();
    add(view, "menu.showDownloads", QStringLiteral("Show Downloads"));
    QMenu* bookmarks = bar->addMenu(QStringLiteral("Bookmarks"));
    add(bookmarks, "menu.showBookmarks", QStringLiteral("Show Bookmarks Dock"));

    // triggered fires for the user's choice but not for setChecked, so refresh cannot write its
    // own value back through the setter.
    connect(keep, &QAction::triggered, this, [this](bool checked) {
        if (m_keepBranchTidy && m_keepBranchTidy->set)
            m_keepBranchTidy->set(checked);
    });
    // Whether this window is key is no model value: a change of the focus window asks again.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { scheduleRefresh(); });
    // Comes last because refresh looks actions up with at(), which throws for a name not added
    // yet.
    refresh();
}

QAction* WindowMenus::add(QMenu* menu, const char* name, const QString& text, const QKeySequence& shortcut)
{
    QAction* made = menu->addAction(text);
    made->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        made->setShortcut(shortcut);
    // Stays disabled until a refresh supplies a value.
    made->setEnabled(false);
    m_actions[name] = made;
    // The checkable item needs the checked state, so the constructor connects it separately.
    if (std::string(name) != "menu.keepBranchTidy") {
        connect(made, &QAction::triggered, this, [this, key = std::string(name)] {
            // The value of the last refresh: its own guards decide what it still does.
            if (auto found = m_performs.find(key); found != m_performs.end() && found->second)
                found->second();
        });
    }
    return made;
}

QAction* WindowMenus::action(const std::string& name) const
{
    const auto found = m_actions.find(name);
    return found == m_actions.end() ? nullptr : found->second;
}

void WindowMenus::scheduleRefresh()
{
    // Several changes before the event loop runs lead to a single refresh.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refresh, so a change that arrives during it can queue another one.
            m_scheduled = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void WindowMenus::apply(const std::string& name, const std::optional<FrameNavigationAction>& value)
{
    QAction* target = m_actions.at(name);
    target->setEnabled(value && value->isEnabled);
    // Without a value the old closure is dropped, not just disabled.
    m_performs[name] = value ? value->perform : std::function<void()>();
}

void WindowMenus::refresh()
{
    ++m_refreshes;
    WindowSnapshot snapshot;
    // Each refresh replaces the observation. The target is read inside the tracked function so
    // that a new location frame also asks for a refresh.
    m_observation = library::trackObservation(
        [&] {
            snapshot = m_snapshot();
            if (m_targets)
                m_targets->target().get();
        },
        [this] { scheduleRefresh(); });
    if (m_targets) {
        // Done before the commands are built: when watching stops, the target is cleared before
        // they read it. The comparison keeps an unchanged refresh from registering the handler
        // again.
        const bool watches = watchLocationTarget(snapshot);
        if (m_watching != watches) {
            m_watching = watches;
            m_targets->setWatchesTarget(watches);
        }
    }

    // The window's own menu bar shows its commands; only the key window offers them to the
    // application's menus.
    const FocusedCommandValues values = focusedCommandValues(snapshot, m_commands, true);
    apply("menu.newTab", values.newTabCommand);
    apply("menu.editLocation", m_targets ? m_targets->editLocation(snapshot)
                                         : m_commands.editLocationCommand(snapshot, snapshot.currentWebpageTarget));
    apply("menu.reload", m_targets ? m_targets->reload(snapshot)
                                   : m_commands.reloadCommand(snapshot, snapshot.currentWebpageTarget));
    apply("menu.returnToPlenix", values.returnToPlenixCommand);
    apply("menu.showDownloads", values.showDownloads);
    apply("menu.showBookmarks", values.showBookmarksCommand);

    QAction* tidy = m_actions.at("menu.tidyBranch");
    tidy->setEnabled(values.tidyBranch && values.tidyBranch->enabled());
    // Shows why tidying is unavailable, and clears an old reason once it is available.
    tidy->setStatusTip(values.tidyBranch && values.tidyBranch->disabledReason
            ? QString::fromStdString(*values.tidyBranch->disabledReason)
            : QString());
    m_performs["menu.tidyBranch"] = values.tidyBranch ? values.tidyBranch->perform : std::function<void()>();

    QAction* keep = m_actions.at("menu.keepBranchTidy");
    m_keepBranchTidy = values.keepBranchTidy;
    // Silences the action's signals until refresh returns, since the checked state set below
    // mirrors the model and is no user choice.
    const QSignalBlocker quiet(keep);
    keep->setEnabled(m_keepBranchTidy.has_value());
    keep->setChecked(m_keepBranchTidy && m_keepBranchTidy->value);

    if (m_publisher) {
        // Built a second time with the real key state, because the values above assume a key
        // window. Without a key-window test the window counts as not key.
        m_publisher->publish(focusedCommandValues(snapshot, m_commands, m_isKeyWindow && m_isKeyWindow()));
        m_published = true;
    }
}

WindowMenus::~WindowMenus()
{
    // Withdraws the published closures, which refer to this window's commands and must not be
    // called once those are gone.
    if (m_publisher && m_published)
        m_publisher->publish(FocusedCommandValues {});
}

} // namespace plenix::window
