#pragma once

// The window's own keys: for one key event of the application, whether the window handles it
// and swallows it. Decided on Qt's ShortcutOverride, which comes before any QAction or page
// shortcut is matched: a consumed key is accepted there, so neither fires, and the key press Qt
// then sends is swallowed too, so it reaches no page. Each key event is acted on once.

#include "app/window/FrameMenuItems.h"

#include <QKeyCombination>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QEvent;
class QKeyEvent;
class QObject;

namespace plenix::window::content {

// The key as the rules read it: Shift, Ctrl, Alt and Meta only, the key by its code.
struct ShortcutKey {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    bool repeat = false;

    static ShortcutKey of(const QKeyEvent& event);
    // Equal to a command's key; Qt reports Shift+= as Plus with Shift, which matches Ctrl+Shift+=
    // and so also the Ctrl++ of a command, while Ctrl+= alone does not.
    bool matches(const QKeySequence& shortcut) const;
    bool matches(const QList<QKeySequence>& shortcuts) const;
    bool alone(Qt::KeyboardModifier modifier) const { return modifiers == Qt::KeyboardModifiers(modifier); }
    bool plain() const { return modifiers == Qt::NoModifier; }
};

// What the window is doing, read when the key comes.
struct ShortcutScene {
    bool keyWindow = false;
    // The key was sent to a widget of another window.
    bool otherWindow = false;
    bool sheet = false;
    bool modalWindow = false;
    // A page or one of our fields holds uncommitted input method text.
    bool composing = false;
    bool panelHidden = true;
    bool pageInputFocused = false;
    bool pageOwnsEscape = false;
    bool quickLook = false;
    bool framePreviewVisible = false;
    std::optional<FrameNavigationAction> returnToPlenix;
};

// The parts of the window that are asked for their keys before the commands: each answers for
// itself, and one that the window does not have yet takes nothing.
class ShortcutParts {
public:
    virtual ~ShortcutParts() = default;
    // The feedback popover while it is editing.
    virtual bool feedbackEditing() const { return false; }
    virtual void dismissFeedback() { }
    // Ctrl+V while it edits: true when the clipboard's image was taken as a screenshot.
    virtual bool pasteFeedbackImage() { return false; }
    // The capture prompt, present and expanded; whether its page holds keyboard focus.
    virtual bool capturePromptExpanded() const { return false; }
    virtual bool capturePageHasFocus() const { return false; }
    virtual void dismissCapturePrompt() { }
    // The page inside a quick look keeps the Escape it asks for.
    virtual bool quickLookKeepsEscape() const { return false; }
    virtual void dismissQuickLook() { }
    virtual void dismissFramePreview() { }
    // Takes an input notice off the feedback island; false when none shows.
    virtual bool dismissInputNotice() { return false; }
    // Closes a tab's sharing popover; false when none is open.
    virtual bool dismissSharingPopover() { return false; }
    // The recent-tab switcher's routing; true when it took the key.
    virtual bool routeTabSwitch(const QKeyEvent&) { return false; }
};

// The window's commands for its keys, made afresh for each key.
struct ShortcutCommands {
    std::function<FrameMenuSection()> entries;
};

// The decision. Consuming a command key performs the command when it is enabled.
bool consumeWindowShortcut(const QKeyEvent& event, const ShortcutScene& scene, ShortcutParts& parts,
    const ShortcutCommands& commands);

} // namespace plenix::window::content

namespace plenix::window::content {

// Takes the key events of one window from the application's event filter and answers them by
// `consumeWindowShortcut`, once per key event: the decision is made on ShortcutOverride and the
// key press that follows a consumed one is swallowed without a second decision.
class WindowShortcutMonitor {
public:
    // `window` is the window whose keys are decided; `beforeMatch` runs when a key goes on to
    // Qt's shortcut matching, so the menu items it may match are current.
    WindowShortcutMonitor(std::function<QWidget*()> window, std::function<ShortcutScene()> scene, ShortcutParts& parts,
        ShortcutCommands commands, std::function<void()> beforeMatch = {});
    // True when the event was taken. Input method events are watched, never taken.
    bool handle(QObject* receiver, QEvent* event);
    // A field of the window holds uncommitted input method text and still has the focus.
    bool composing() const;

private:
    bool inWindow(QObject* receiver) const;
    ShortcutScene scene() const;

    std::function<QWidget*()> m_window;
    std::function<ShortcutScene()> m_scene;
    ShortcutParts& m_parts;
    ShortcutCommands m_commands;
    std::function<void()> m_beforeMatch;
    struct Taken {
        bool consumed = false;
        int key = 0;
        std::uint64_t timestamp = 0;
    };
    std::optional<Taken> m_taken;
    QPointer<QWidget> m_preedit;
};

} // namespace plenix::window::content
