/*
 * Takes a snapshot of a window's focused widget, text selection, selected frame and keyboard page,
 * and later weighs it against the live window to decide where focus goes. The constructor reads
 * live state, so the snapshot has to be made before focus moves; restoring only reads it. Between
 * the two, an event filter on the application can pass key presses back to the same object, which
 * may consume an Escape. The bridge is handed in for each step and not kept.
 */
#include "app/commandbar/panel/CommandBarFocusOrigin.h"

#include "app/uikit/ChromeFieldComposition.h"
#include "native/bridge/BrowserBridge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace plenix::commandbar {

namespace {

class BridgeFocus final : public CommandBarFocusBridge {
public:
    explicit BridgeFocus(native::BrowserBridge& bridge)
        : m_bridge(bridge)
    {
    }
    QWidget* hostView() const override { return m_bridge.hostView(); }
    std::uint64_t selectedFrame() const override { return m_bridge.selectedFrame().frameID; }
    std::uint64_t keyboardPage() const override { return m_bridge.keyboardPage(); }
    std::uint64_t documentGenerationForPage(std::uint64_t page) const override
    {
        return m_bridge.documentGenerationForPage(page);
    }
    void restoreKeyboardPage(std::uint64_t page, std::uint64_t generation) override
    {
        m_bridge.restoreKeyboardPage(page, generation);
    }
    bool pageInputFocused() const override { return m_bridge.pageInputFocused(); }
    void focusPlenix() override { m_bridge.focusPlenix(); }

private:
    native::BrowserBridge& m_bridge;
};

// The selection of a text widget, in QString units; none for any other widget.
std::optional<CommandBarFocusOrigin::Selection> selectionOf(const QWidget* widget)
{
    // A null widget fails each cast in turn and so yields no selection.
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
        if (field->hasSelectedText())
            return CommandBarFocusOrigin::Selection {field->selectionStart(), field->selectionLength()};
        // A bare caret is kept as an empty selection: a caret after the fourth unit becomes {4,
        // 0}.
        return CommandBarFocusOrigin::Selection {field->cursorPosition(), 0};
    }
    QTextCursor cursor;
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        cursor = edit->textCursor();
    else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        cursor = plain->textCursor();
    else
        return std::nullopt;
    return CommandBarFocusOrigin::Selection {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// Puts the selection back, clamped to the text as it is now: location first, then length.
bool applySelection(QWidget* widget, CommandBarFocusOrigin::Selection selection)
{
    // A recorded {8, 5} becomes {8, 2} when the text now has 10 units, and {5, 0} when it has 5.
    // Clamping the location first keeps the upper bound for the length from going negative.
    const auto clamp = [&](int size) {
        const int location = std::clamp(selection.location, 0, size);
        return std::pair {location, std::clamp(selection.length, 0, size - location)};
    };
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        const auto [location, length] = clamp(static_cast<int>(field->text().size()));
        if (length == 0)
            field->setCursorPosition(location);
        else
            field->setSelection(location, length);
        return true;
    }
    const auto select = [&](auto* edit, int size) {
        const auto [location, length] = clamp(size);
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(location);
        // The anchor stays at `location`, so the caret lands at the end of the selection even if
        // it was first made backwards.
        cursor.setPosition(location + length, QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the widget changes only once that copy is set back.
        edit->setTextCursor(cursor);
        return true;
    };
    // A document counts one more position than its characters: the final paragraph end.
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        return select(edit, edit->document()->characterCount() - 1);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return select(plain, plain->document()->characterCount() - 1);
    return false;
}

} // namespace

std::unique_ptr<CommandBarFocusBridge> focusBridge(native::BrowserBridge& bridge)
{
    return std::make_unique<BridgeFocus>(bridge);
}

// Sees every key press of the application while the command bar edits; holds the origin weakly.
class CommandBarFocusOrigin::CompositionWatch final : public QObject {
public:
    explicit CompositionWatch(std::weak_ptr<const CommandBarFocusOrigin> origin)
        : m_origin(std::move(origin))
    {
        // A filter on the application object sees a key before its receiver does, which is what
        // lets the origin act first.
        qApp->installEventFilter(this);
    }
    ~CompositionWatch() override
    {
        // The application object may already be gone when this is destroyed during shutdown.
        if (qApp != nullptr)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        // The lock keeps the origin alive for the length of the call; if it has gone, the key
        // travels on untouched.
        const auto origin = m_origin.lock();
        return origin && origin->swallows(receiver, event);
    }

private:
    // The origin owns this watch, so a strong pointer here would form a cycle and neither would be
    // freed.
    std::weak_ptr<const CommandBarFocusOrigin> m_origin;
};

std::shared_ptr<CommandBarFocusOrigin> CommandBarFocusOrigin::create(QWidget* window,
    std::optional<library::PlenixIdentity> plenix, const CommandBarFocusBridge& bridge)
{
    // The constructor is private, which rules out make_shared. Shared ownership is needed because
    // observeComposition() takes a weak pointer to the object.
    return std::shared_ptr<CommandBarFocusOrigin>(new CommandBarFocusOrigin(window, std::move(plenix), bridge));
}

CommandBarFocusOrigin::CommandBarFocusOrigin(QWidget* window, std::optional<library::PlenixIdentity> plenix,
    const CommandBarFocusBridge& bridge)
    : m_window(window)
    , m_plenix(std::move(plenix))
    , m_frame(bridge.selectedFrame())
{
    if (const auto page = bridge.keyboardPage(); page != 0)
        m_document = Document {page, bridge.documentGenerationForPage(page)};
    // Without a window the frame and page are still recorded, but restore() then returns at once.
    if (window == nullptr)
        return;
    // Asking the top-level window gives its focus widget even while that window is not the active
    // one. It may be null.
    QWidget* responder = window->window()->focusWidget();
    m_target = responder;
    m_selection = selectionOf(responder);
}

CommandBarFocusOrigin::~CommandBarFocusOrigin() = default;

bool CommandBarFocusOrigin::hasMarkedText() const
{
    return !m_window.isNull() && uikit::fieldComposing(m_window);
}

void CommandBarFocusOrigin::observeComposition()
{
    // A repeated call replaces the earlier watch, whose destructor removes its filter.
    m_compositionMonitor = std::make_unique<CompositionWatch>(weak_from_this());
}

void CommandBarFocusOrigin::endEditing()
{
    m_compositionMonitor.reset();
}

bool CommandBarFocusOrigin::swallows(QObject* receiver, const QEvent* event) const
{
    if (m_window.isNull() || !m_window->isActiveWindow())
        return false;
    // A receiver that is not a widget, such as a QWindow, gets past this test, so for it only the
    // active-window check above applies.
    if (const auto* widget = qobject_cast<const QWidget*>(receiver);
        widget != nullptr && widget->window() != m_window->window())
        return false;
    // The cast holds because the filter forwards nothing but key presses.
    const auto* key = static_cast<const QKeyEvent*>(event);
    // The keypad flag is not in this mask, so it does not count as a held modifier.
    constexpr auto held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key->key() != Qt::Key_Escape || (key->modifiers() & held) != Qt::NoModifier)
        return false;
    // True makes the filter consume the key; false lets the same Escape go on to its receiver.
    return uikit::cancelFieldComposition(m_window, false);
}

void CommandBarFocusOrigin::restore(const std::optional<library::PlenixIdentity>& plenix, CommandBarFocusBridge& bridge)
{
    QWidget* host = bridge.hostView();
    // In these cases focus is left alone altogether, without falling back to the plenix.
    if (m_window.isNull() || !m_window->isActiveWindow() || QApplication::activeModalWidget() != nullptr
        || host == nullptr || host->window() != m_window->window())
        return;
    QWidget* target = m_target;
    // A page laid over the plenix held the keyboard: only that page may take it back.
    if (m_document && target != nullptr && target != host && host->isAncestorOf(target)) {
        // If the plenix has changed, nothing takes focus here; the branch returns either way.
        if (plenix == m_plenix)
            bridge.restoreKeyboardPage(m_document->page, m_document->generation);
        return;
    }
    if (plenix != m_plenix) {
        bridge.focusPlenix();
        return;
    }
    // The frame matters only when the host view itself held focus; another widget in the window,
    // such as a text field, stays usable after the selected frame changes. A target destroyed
    // since the snapshot reads as null and fails the first test.
    const bool usable = target != nullptr && target->window() == m_window->window() && target->isVisible()
        && (target != host || bridge.selectedFrame() == m_frame) && target->isEnabled()
        && target->focusPolicy() != Qt::NoFocus;
    if (!usable) {
        bridge.focusPlenix();
        return;
    }
    target->setFocus(Qt::OtherFocusReason);
    // Focus on the host view does not by itself mean that page input has it, so the page is
    // restored separately when the bridge says it is not focused.
    if (m_document && target == host && !bridge.pageInputFocused())
        bridge.restoreKeyboardPage(m_document->page, m_document->generation);
    if (!m_selection)
        return;
    // setFocus() may not have left focus on the target, so that is checked before the selection is
    // touched. If either step fails, the plenix takes focus.
    if (m_window->window()->focusWidget() == target && applySelection(target, *m_selection))
        return;
    bridge.focusPlenix();
}

} // namespace plenix::commandbar
