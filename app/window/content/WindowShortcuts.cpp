#include "app/window/content/WindowShortcuts.h"

#include "app/window/content/ChromiumPlenixMenus.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace plenix::window::content {
namespace {

using C = FrameNavigationCommand;

bool isCommandEntry(const FrameMenuEntry& entry)
{
    return entry.kind == FrameMenuEntry::Kind::item && frameNavigationCommand(entry.objectName).has_value();
}

const FrameMenuEntry* matching(const FrameMenuSection& entries, const ShortcutKey& key)
{
    for (const FrameMenuEntry& entry : entries) {
        if (entry.kind == FrameMenuEntry::Kind::item && key.matches(entry.shortcuts))
            return &entry;
    }
    return nullptr;
}

bool isCommand(const FrameMenuEntry* entry, std::initializer_list<C> commands)
{
    if (!entry)
        return false;
    const auto command = frameNavigationCommand(entry->objectName);
    return command && std::find(commands.begin(), commands.end(), *command) != commands.end();
}

void run(const FrameMenuEntry& entry)
{
    if (entry.enabled && entry.perform)
        entry.perform();
}

bool escapeSteps(const ShortcutKey& key, const ShortcutScene& scene, ShortcutParts& parts, bool& decided)
{
    decided = true;
    // A tab's sharing popover closes first, wherever the keyboard is.
    if (key.plain() && parts.dismissSharingPopover())
        return true;
    if (parts.feedbackEditing() && key.plain()) {
        if (!key.repeat)
            parts.dismissFeedback();
        return true;
    }
    if (scene.quickLook && key.plain()) {
        if (parts.quickLookKeepsEscape())
            return false;
        if (!key.repeat)
            parts.dismissQuickLook();
        return true;
    }
    decided = false;
    return false;
}

bool returnToPlenix(const ShortcutKey& key, const ShortcutScene& scene, ShortcutParts& parts, bool& decided)
{
    decided = false;
    if (!scene.returnToPlenix || !scene.returnToPlenix->isEnabled)
        return false;
    const bool ownedByPage = scene.pageInputFocused && scene.pageOwnsEscape;
    if (key.plain() && scene.panelHidden && !scene.composing && !ownedByPage && scene.framePreviewVisible) {
        parts.dismissFramePreview();
        decided = true;
        return true;
    }
    const bool returns =
        key.alone(Qt::ShiftModifier) || (key.plain() && scene.panelHidden && !scene.composing && !scene.pageOwnsEscape);
    if (!returns)
        return false;
    if (scene.returnToPlenix->perform)
        scene.returnToPlenix->perform();
    decided = true;
    return true;
}

} // namespace

ShortcutKey ShortcutKey::of(const QKeyEvent& event)
{
    return {event.key(), nativeModifiers(event.modifiers()), event.isAutoRepeat()};
}

bool ShortcutKey::matches(const QKeySequence& shortcut) const
{
    if (shortcut.count() != 1)
        return false;
    const QKeyCombination wanted = shortcut[0];
    int pressed = key;
    // Shift+Tab comes as Backtab; Shift with "=" comes as "+".
    if (pressed == Qt::Key_Backtab && wanted.key() == Qt::Key_Tab)
        pressed = Qt::Key_Tab;
    if (pressed == Qt::Key_Plus && (modifiers & Qt::ShiftModifier) && wanted.key() == Qt::Key_Equal)
        pressed = Qt::Key_Equal;
    return pressed == wanted.key() && modifiers == nativeModifiers(wanted.keyboardModifiers());
}

bool ShortcutKey::matches(const QList<QKeySequence>& shortcuts) const
{
    return std::any_of(shortcuts.begin(), shortcuts.end(), [this](const QKeySequence& s) { return matches(s); });
}

namespace {

// A key that matched one of the window's items: whether the item takes it.
bool consumeEntry(const FrameMenuEntry& entry, const ShortcutKey& key, const ShortcutScene& scene)
{
    // The blocker's key goes on to the page when the blocker cannot be offered for it; held, it
    // opens one popup.
    if (isCommand(&entry, {C::blocker})) {
        if (!entry.enabled)
            return false;
        if (!scene.composing && !key.repeat)
            run(entry);
        return true;
    }
    if (isCommandEntry(entry)) {
        // A matched command is consumed even when disabled, so its key never reaches the page;
        // while text is being composed it does nothing.
        if (!scene.composing && !key.repeat)
            run(entry);
        else if (!scene.composing && key.repeat && !isCommand(&entry, {C::archive, C::closeTab, C::closeWindow}))
            run(entry);
        return true;
    }
    // A zoom key goes to the window's zoom commands while it offers them (the command checks
    // whether it may run); without them it is left to the page.
    if (entry.objectName.starts_with(zoomItemPrefix)) {
        if (!entry.perform || scene.composing)
            return false;
        entry.perform();
        return true;
    }
    // The window's own items besides the commands take their keys only when they can act, so
    // an undo with nothing to undo is left to the focused field or page.
    if (entry.objectName == "view.fullScreen" || entry.objectName == "edit.undo" || entry.objectName == "edit.redo") {
        if (!entry.enabled)
            return false;
        if (!scene.composing && !key.repeat)
            run(entry);
        return true;
    }
    return false;
}

} // namespace

bool consumeWindowShortcut(const QKeyEvent& event, const ShortcutScene& scene, ShortcutParts& parts,
    const ShortcutCommands& commands)
{
    if (!scene.keyWindow || scene.otherWindow)
        return false;
    // A sheet or a modal dialog routes its keys as Qt does.
    if (scene.sheet || scene.modalWindow)
        return false;
    const ShortcutKey key = ShortcutKey::of(event);
    const bool press = event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride;

    if (press && key.key == Qt::Key_Escape) {
        bool decided = false;
        const bool consumed = escapeSteps(key, scene, parts, decided);
        if (decided)
            return consumed;
    }
    // An image on the clipboard becomes a screenshot of the feedback report; text pastes as usual.
    if (press && key.key == Qt::Key_V && key.alone(Qt::ControlModifier) && !scene.composing && parts.feedbackEditing()
        && parts.pasteFeedbackImage())
        return true;
    if (parts.capturePromptExpanded()) {
        if (!press || !key.plain())
            return false;
        if (key.key == Qt::Key_Escape) {
            parts.dismissCapturePrompt();
            return true;
        }
        if (key.key == Qt::Key_Return || key.key == Qt::Key_Space || key.key == Qt::Key_Enter)
            return parts.capturePageHasFocus();
        return false;
    }

    const FrameMenuSection entries = commands.entries ? commands.entries() : FrameMenuSection {};
    const FrameMenuEntry* entry = press ? matching(entries, key) : nullptr;
    if (scene.quickLook) {
        // Keys that would act on the window behind the quick look are swallowed.
        return isCommand(entry,
            {C::newTab, C::editLocation, C::reload, C::archive, C::reopen, C::bookmark, C::blocker, C::copyURL, C::back,
                C::forward});
    }
    if (parts.routeTabSwitch(event))
        return true;
    if (!press)
        return false;
    if (key.key == Qt::Key_Escape) {
        bool decided = false;
        const bool consumed = returnToPlenix(key, scene, parts, decided);
        if (decided)
            return consumed;
    }
    // An Escape nothing else claims takes an input notice away.
    if (!entry && key.key == Qt::Key_Escape && key.plain() && !scene.composing && !scene.pageInputFocused)
        return parts.dismissInputNotice();
    if (!entry)
        return false;
    return consumeEntry(*entry, key, scene);
}

WindowShortcutMonitor::WindowShortcutMonitor(std::function<QWidget*()> window, std::function<ShortcutScene()> scene,
    ShortcutParts& parts, ShortcutCommands commands, std::function<void()> beforeMatch)
    : m_window(std::move(window))
    , m_scene(std::move(scene))
    , m_parts(parts)
    , m_commands(std::move(commands))
    , m_beforeMatch(std::move(beforeMatch))
{
}

bool WindowShortcutMonitor::inWindow(QObject* receiver) const
{
    QWidget* window = m_window ? m_window() : nullptr;
    if (!window || !receiver)
        return false;
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return widget->window() == window;
    if (auto* handle = qobject_cast<QWindow*>(receiver))
        return handle == window->windowHandle();
    return false;
}

bool WindowShortcutMonitor::composing() const
{
    return m_preedit && m_preedit->hasFocus();
}

ShortcutScene WindowShortcutMonitor::scene() const
{
    ShortcutScene made = m_scene();
    made.composing = made.composing || composing();
    return made;
}

bool WindowShortcutMonitor::handle(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::InputMethod && inWindow(receiver)) {
        // The preedit is the text still being composed; a commit or an empty preedit ends it.
        const auto* input = static_cast<const QInputMethodEvent*>(event);
        if (!input->preeditString().isEmpty())
            m_preedit = qobject_cast<QWidget*>(receiver);
        else if (m_preedit == receiver)
            m_preedit.clear();
        return false;
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    if (!inWindow(receiver))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyRelease) {
        m_taken.reset();
        (void)consumeWindowShortcut(*key, scene(), m_parts, m_commands);
        return false;
    }
    // A press reaches the window and then its widgets, after its override: decided once.
    if (m_taken && m_taken->key == key->key() && m_taken->timestamp == key->timestamp()) {
        if (m_taken->consumed)
            event->accept();
        return m_taken->consumed;
    }
    const bool consumed = consumeWindowShortcut(*key, scene(), m_parts, m_commands);
    m_taken = Taken {consumed, key->key(), key->timestamp()};
    if (consumed) {
        event->accept();
        return true;
    }
    if (type == QEvent::ShortcutOverride && m_beforeMatch)
        m_beforeMatch();
    return false;
}

} // namespace plenix::window::content
