/*
 * Turns one window's current command values into the menus and key-carrying actions of its menu
 * bar. Each hosted menu pairs a QMenu with a maker, which asks the window's sources and returns
 * plain entries; a fill step then brings the menu's QActions into line with them. Fills run at
 * construction, on a refresh and just before a menu opens, so state is pulled from the window and
 * not pushed into the bar. The object name is an entry's identity from one fill to the next: it
 * decides whether actions are reused, and lookups go by it.
 */
#include "app/window/content/ChromiumPlenixMenus.h"

#include "app/bookmarks/dock/BookmarkCommands.h"

#include "app/frames/actions/FrameActions.h"

#include "platform/Log.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "platform/Log.h"

namespace plenix::window::content {
namespace {

// An unset source becomes an absent action here, because calling an empty std::function would
// throw.
std::optional<FrameNavigationAction> ask(const std::function<FrameNavigationAction()>& source)
{
    if (!source)
        return std::nullopt;
    return source();
}

// `from` is taken by value so that its entries can be moved out; a temporary passed in is not
// copied.
void append(FrameMenuSection& to, FrameMenuSection from)
{
    for (FrameMenuEntry& entry : from)
        to.push_back(std::move(entry));
}

QKeySequence key(QKeyCombination combination)
{
    return QKeySequence(combination);
}

const platform::Log& hostLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// What a menu of the bar lists as it opens, for whoever reads the host's log.
void reportMenu(const QMenu& menu)
{
    // Checked first so that the listing is not built when debug logging is off.
    if (!hostLog().isEnabled(platform::LogLevel::debug))
        return;
    hostLog().debug("The menu \"" + menu.title().toStdString() + "\" lists " + frames::menuListing(menu));
}

} // namespace

ChromiumPlenixMenus::ChromiumPlenixMenus(QMainWindow& window, MenuSources sources)
    : QObject(&window)
    , m_window(window)
    , m_sources(std::move(sources))
    , m_bar(new QMenuBar(&window))
{
    m_bar->setObjectName(QStringLiteral("window.menuBar"));
    // The bar is drawn in the window; no desktop-wide bar takes it away.
    m_bar->setNativeMenuBar(false);
    m_bar->setFixedHeight(barHeight);
    host("menu.file", "File", [this] { return fileMenu(); });
    host("menu.edit", "Edit", [this] { return editMenu(); });
    host("menu.view", "View", [this] { return viewMenu(); });
    host("menu.tab", "Tab",
        [this] { return m_sources.frameItems ? m_sources.frameItems().tabs() : FrameMenuItems {}.tabs(); });
    host("menu.bookmarks", "Bookmarks", [this] { return bookmarksMenu(); });
    host("menu.development", "Development", [this] { return developmentMenu(); });
    host("menu.help", "Help", [this] { return helpMenu(); });
    window.setMenuBar(m_bar);
    // Gives the actions their keys and states at once; until a first fill the menus hold no
    // actions, so no shortcut could match before its menu had been opened.
    refresh();
}

ChromiumPlenixMenus::~ChromiumPlenixMenus() = default;

// The order of calls is the order of the menus in the bar. The maker is not run here, only stored
// for later fills.
void ChromiumPlenixMenus::host(const char* objectName, const char* title, std::function<FrameMenuSection()> make)
{
    QMenu* menu = m_bar->addMenu(QString::fromUtf8(title));
    menu->setObjectName(QString::fromLatin1(objectName));
    m_menus.push_back({menu, std::move(make)});
    // A copy, not a reference: a later call pushes to m_menus, which may reallocate and leave a
    // captured reference dangling.
    const Hosted hosted = m_menus.back();
    connect(menu, &QMenu::aboutToShow, this, [this, hosted] {
        // The fill comes before the report so that the log shows what the user is about to see.
        fill(hosted);
        reportMenu(*hosted.menu);
    });
    connect(menu, &QMenu::hovered, this, [menu](QAction* action) {
        hostLog().debug(
            "The menu \"" + menu->title().toStdString() + "\" highlights \"" + action->text().toStdString() + "\"");
    });
}

// Works in two passes: the first makes sure the menu has one action per entry in the same order,
// the second writes each entry's values to the action at its index. For example, when Show
// Downloads becomes available the View section grows by two entries, a divider and the item, so
// the sizes differ and the menu is rebuilt. A change of title, tick or enabled state alone keeps
// the existing actions.
void ChromiumPlenixMenus::fill(const Hosted& hosted)
{
    const FrameMenuSection section = hosted.make();
    const QList<QAction*> existing = hosted.menu->actions();
    // The same items as before are updated in place, so that a key being matched meets the
    // actions Qt already knows; another shape makes the menu again.
    bool sameShape = existing.size() == qsizetype(section.size());
    // The size check keeps the index into `section` in range, and the loop stops at the first
    // mismatch. Names are compared for separators too; those made here are unnamed, so a divider
    // entry must have an empty name to match.
    for (qsizetype i = 0; sameShape && i < existing.size(); ++i) {
        const FrameMenuEntry& entry = section[std::size_t(i)];
        sameShape = existing[i]->isSeparator() == (entry.kind == FrameMenuEntry::Kind::divider)
            && existing[i]->objectName() == QString::fromStdString(entry.objectName);
    }
    if (!sameShape) {
        // This deletes the actions the menu owns, so a QAction pointer obtained earlier must not
        // be kept across a fill.
        hosted.menu->clear();
        for (const FrameMenuEntry& entry : section) {
            if (entry.kind == FrameMenuEntry::Kind::divider) {
                hosted.menu->addSeparator();
                continue;
            }
            // Made blank on purpose: the second pass sets text, keys and state for new and reused
            // actions alike.
            QAction* made = hosted.menu->addAction(QString());
            made->setObjectName(QString::fromStdString(entry.objectName));
            // Several windows can each carry the same keys in their own bars; window context
            // limits a key to the active window's action.
            made->setShortcutContext(Qt::WindowShortcut);
        }
    }
    // Read again because after a rebuild `existing` holds pointers to deleted actions.
    const QList<QAction*> actions = hosted.menu->actions();
    for (std::size_t i = 0; i < section.size(); ++i) {
        const FrameMenuEntry& entry = section[i];
        QAction* action = actions[qsizetype(i)];
        if (entry.kind == FrameMenuEntry::Kind::divider)
            continue;
        action->setText(QString::fromStdString(entry.title));
        if (action->shortcuts() != entry.shortcuts)
            action->setShortcuts(entry.shortcuts);
        // Being enabled is not enough: an entry of another kind stays disabled whatever its flag
        // says.
        action->setEnabled(entry.kind == FrameMenuEntry::Kind::item && entry.enabled);
        // An entry without a `checked` value cannot be ticked at all, while one holding false is
        // checkable and shown unticked.
        action->setCheckable(entry.checked.has_value());
        if (entry.checked) {
            // Copying the window's value into the action is not a user's toggle, so its signals
            // are held back. Qt flips a checkable action itself on a click; the next fill puts the
            // window's value back.
            const QSignalBlocker quiet(action);
            action->setChecked(*entry.checked);
        }
        // Drops the handler of the previous fill. Without this a reused action would gather one
        // handler per fill, and a single click would run the command several times. It also clears
        // the handler when the new entry has nothing to perform.
        disconnect(action, &QAction::triggered, this, nullptr);
        if (entry.perform)
            connect(action, &QAction::triggered, this, [perform = entry.perform, name = entry.objectName] {
                hostLog().debug("The menu item \"" + name + "\" runs");
                perform();
            });
    }
}

void ChromiumPlenixMenus::refresh()
{
    for (const Hosted& hosted : m_menus)
        fill(hosted);
}

QMenu* ChromiumPlenixMenus::menu(const std::string& objectName) const
{
    for (const Hosted& hosted : m_menus) {
        if (hosted.menu->objectName() == QString::fromStdString(objectName))
            return hosted.menu;
    }
    return nullptr;
}

// Looks only at the actions directly in the bar's menus, and the first match wins. The pointer is
// good only until that menu is next rebuilt.
QAction* ChromiumPlenixMenus::action(const std::string& objectName) const
{
    for (const Hosted& hosted : m_menus) {
        for (QAction* action : hosted.menu->actions()) {
            if (action->objectName() == QString::fromStdString(objectName))
                return action;
        }
    }
    return nullptr;
}

// Runs the makers afresh and leaves the QActions alone, so the result can be newer than what the
// bar holds until the next fill.
std::vector<std::pair<std::string, FrameMenuSection>> ChromiumPlenixMenus::entries() const
{
    std::vector<std::pair<std::string, FrameMenuSection>> out;
    for (const Hosted& hosted : m_menus)
        out.emplace_back(hosted.menu->title().toStdString(), hosted.make());
    return out;
}

// These entries are not put in the bar by this method, so the caller has to match their keys
// itself.
FrameMenuSection ChromiumPlenixMenus::keyOnlyEntries() const
{
    return {
        FrameMenuItems::command(FrameNavigationCommand::back, ask(m_sources.back), false),
        FrameMenuItems::command(FrameNavigationCommand::forward, ask(m_sources.forward), false),
    };
}

// Regular and private windows share the opening items and Quit; only the middle part differs.
FrameMenuSection ChromiumPlenixMenus::fileMenu() const
{
    const FrameMenuItems items = m_sources.frameItems ? m_sources.frameItems() : FrameMenuItems {};
    FrameMenuSection section {
        FrameMenuItems::command(FrameNavigationCommand::newWindow, ask(m_sources.newWindow), false)};
    append(section, items.creation());
    section.push_back(
        FrameMenuItems::command(FrameNavigationCommand::newPrivateWindow, ask(m_sources.newPrivateWindow), false));
    section.push_back(FrameMenuEntry::divider());
    if (m_sources.privateFile) {
        // A private window: its tabs close, and its page's history and save come here.
        const PrivateFileActions actions = m_sources.privateFile();
        // The private menu takes just the first filing item, and the emptiness check matters
        // because front() on an empty section is undefined.
        const auto filing = items.filing();
        if (!filing.empty())
            section.push_back(filing.front());
        section.push_back(FrameMenuItems::command(FrameNavigationCommand::saveFile, actions.saveFile, true));
        section.push_back(FrameMenuEntry::divider());
        section.push_back(FrameMenuItems::command(FrameNavigationCommand::back, actions.back, true));
        section.push_back(FrameMenuItems::command(FrameNavigationCommand::forward, actions.forward, true));
        section.push_back(FrameMenuEntry::divider());
        section.push_back(FrameMenuItems::command(FrameNavigationCommand::closeTab, actions.closeTab, true));
        section.push_back(FrameMenuItems::command(FrameNavigationCommand::closeWindow, items.closeWindow, true));
    } else {
        append(section, items.filing());
    }
    section.push_back(FrameMenuEntry::divider());
    section.push_back(FrameMenuEntry::item(std::string(menuText::quit), {key(Qt::CTRL | Qt::Key_Q)}, "app.quit",
        ask(m_sources.quit)));
    return section;
}

FrameMenuSection ChromiumPlenixMenus::editMenu() const
{
    // Joins the plain title and the step's name: "Undo" with "Archive Tab" reads "Undo Archive
    // Tab", and a missing source or empty name leaves "Undo".
    const auto titled = [](const char* plain, const std::function<std::string()>& name) {
        const std::string step = name ? name() : std::string();
        return step.empty() ? std::string(plain) : std::string(plain) + " " + step;
    };
    // Does the work of `ask` for a source that needs the slot's name as an argument.
    const auto edit = [this](const char* slot) -> std::optional<FrameNavigationAction> {
        if (!m_sources.edit)
            return std::nullopt;
        return m_sources.edit(slot);
    };
    return {
        FrameMenuEntry::item(titled("Undo", m_sources.undoName), {QKeySequence::Undo}, "edit.undo",
            ask(m_sources.undo)),
        FrameMenuEntry::item(titled("Redo", m_sources.redoName), {key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, "edit.redo",
            ask(m_sources.redo)),
        FrameMenuEntry::divider(),
        FrameMenuEntry::item("Cut", {QKeySequence::Cut}, "edit.cut", edit("cut")),
        FrameMenuEntry::item("Copy", {QKeySequence::Copy}, "edit.copy", edit("copy")),
        FrameMenuEntry::item("Paste", {QKeySequence::Paste}, "edit.paste", edit("paste")),
        FrameMenuEntry::item("Select All", {QKeySequence::SelectAll}, "edit.selectAll", edit("selectAll")),
        FrameMenuEntry::divider(),
        FrameMenuItems::command(FrameNavigationCommand::copyURL, ask(m_sources.copyURL), false),
        FrameMenuEntry::divider(),
        FrameMenuEntry::item(std::string(menuText::settings), {key(Qt::CTRL | Qt::Key_Comma)}, "app.settings",
            ask(m_sources.settings)),
    };
}

namespace {

// A command without a combination gets an empty list. One bound to Ctrl and Plus gets two keys,
// Ctrl++ and Ctrl+Shift+=.
QList<QKeySequence> zoomShortcuts(frames::zoom::PlenixZoomCommand command)
{
    const auto combination = frames::zoom::shortcut(command);
    if (!combination)
        return {};
    QList<QKeySequence> keys {QKeySequence(*combination)};
    // Plus is Shift with "=" on most layouts.
    if (combination->key() == Qt::Key_Plus)
        keys.push_back(QKeySequence(combination->keyboardModifiers() | Qt::ShiftModifier | Qt::Key_Equal));
    return keys;
}

} // namespace

std::string zoomItemName(frames::zoom::PlenixZoomCommand command)
{
    return std::string(zoomItemPrefix) + std::string(frames::zoom::rawValue(command));
}

// Depends on the passed values alone, apart from logging, so it can be used without a menu bar. A
// value that is absent still yields its entry, except for Show Downloads, which is left out with
// its divider.
FrameMenuSection plenixViewMenuItems(const FocusedCommandValues& values)
{
    FrameMenuSection section;
    std::optional<FrameNavigationAction> tidy;
    if (values.tidyBranch) {
        tidy = FrameNavigationAction {values.tidyBranch->enabled(), values.tidyBranch->perform};
        // Why the item is off, for whoever reads the host's log; the items are built for every
        // key, so only a change is told.
        static std::string told;
        // `told` is static and so shared by every window; a differing reason from another window
        // also counts as a change.
        const std::string reads = values.tidyBranch->disabledReason.value_or("enabled");
        if (reads != told) {
            told = reads;
            hostLog().debug("The Tidy Branch item reads \"" + reads + "\"");
        }
    }
    section.push_back(FrameMenuEntry::item("Tidy Branch", {}, "view.tidyBranch", tidy));
    std::optional<FrameNavigationAction> keep;
    if (values.keepBranchTidy) {
        // The binding is copied because the click comes after `values` is gone. The click sets the
        // opposite of the value read when the entry was made: true then means false is set.
        const BoolBinding binding = *values.keepBranchTidy;
        keep = FrameNavigationAction {true, [binding] {
                                          if (binding.set)
                                              binding.set(!binding.value);
                                      }};
    }
    FrameMenuEntry keepEntry = FrameMenuEntry::item("Keep Branch Tidy", {}, "view.keepBranchTidy", keep);
    // This is always a definite true or false, so the item stays checkable, and unticked, even
    // when the window offers no binding.
    keepEntry.checked = values.keepBranchTidy && values.keepBranchTidy->value;
    section.push_back(std::move(keepEntry));
    section.push_back(FrameMenuEntry::divider());
    for (const frames::zoom::PlenixZoomCommand command : frames::zoom::allZoomCommands) {
        FrameMenuEntry entry = FrameMenuEntry::item(std::string(frames::zoom::title(command)), zoomShortcuts(command),
            zoomItemName(command), std::nullopt);
        if (values.plenixZoomActions) {
            entry.enabled = values.plenixZoomActions->enabled(command);
            // The performer checks again whether the command may run, so a key matched while the
            // item reads disabled still does nothing.
            entry.perform = [actions = *values.plenixZoomActions, command] { actions.perform(command); };
        }
        section.push_back(std::move(entry));
    }
    if (values.showDownloads) {
        section.push_back(FrameMenuEntry::divider());
        section.push_back(FrameMenuEntry::item("Show Downloads", {}, "view.showDownloads", values.showDownloads));
    }
    return section;
}

FrameMenuSection ChromiumPlenixMenus::viewMenu() const
{
    const FocusedCommandValues values = m_sources.windowValues ? m_sources.windowValues() : FocusedCommandValues {};
    FrameMenuSection section = plenixViewMenuItems(values);
    section.push_back(FrameMenuEntry::divider());
    // Read once so that title and action agree: in full screen the item reads "Exit Full Screen"
    // and sets false. Without a reader the window counts as not full screen.
    const bool full = m_sources.fullScreen && m_sources.fullScreen();
    std::optional<FrameNavigationAction> toggle;
    if (m_sources.setFullScreen)
        toggle = FrameNavigationAction {true, [set = m_sources.setFullScreen, full] { set(!full); }};
    section.push_back(FrameMenuEntry::item(std::string(full ? menuText::exitFullScreen : menuText::enterFullScreen),
        {key(Qt::Key_F11), key(Qt::CTRL | Qt::META | Qt::Key_F)}, "view.fullScreen", toggle));
    return section;
}

FrameMenuSection ChromiumPlenixMenus::bookmarksMenu() const
{
    const FocusedCommandValues values = m_sources.windowValues ? m_sources.windowValues() : FocusedCommandValues {};
    return bookmarks::BookmarkMenuItems {values.showBookmarksCommand,
        m_sources.bookmarkActions ? m_sources.bookmarkActions() : nullptr}
        .section();
}

// These sources return an optional themselves, so they do not go through `ask`; an unset source
// and an empty answer give the same entry.
FrameMenuSection ChromiumPlenixMenus::developmentMenu() const
{
    return {
        FrameMenuEntry::item("Preview Command Bar", {}, "development.previewCommandBar",
            m_sources.previewCommandBar ? m_sources.previewCommandBar() : std::nullopt),
        FrameMenuEntry::item("Preview Quick Look", {}, "development.previewQuickLook",
            m_sources.previewQuickLook ? m_sources.previewQuickLook() : std::nullopt),
        FrameMenuEntry::item("Preview TabSwitcher", {}, "development.previewSwitcher",
            m_sources.previewSwitcher ? m_sources.previewSwitcher() : std::nullopt),
    };
}

FrameMenuSection ChromiumPlenixMenus::helpMenu() const
{
    FrameMenuSection section {
        FrameMenuEntry::item(std::string(menuText::about), {}, "help.about", ask(m_sources.about))};
    // Directly after the menu's first item.
    if (m_sources.checkForUpdates) {
        // Unlike most commands, this one is left out when absent instead of being listed as
        // disabled. The insert position is valid because the About entry is always there.
        if (const auto updates = m_sources.checkForUpdates())
            section.insert(section.begin() + 1,
                FrameMenuEntry::item(std::string(menuText::checkForUpdates), {}, "app.checkForUpdates", updates));
    }
    return section;
}

} // namespace plenix::window::content
