/*
 * Connects one window's downloads control to its shelf, its host callbacks and the application's
 * events. refresh builds the control once a shelf and a theme exist, while place and setEnabled
 * may come earlier because their values are stored and applied afterwards. From then on an event
 * filter on the application turns keys, presses and window changes into calls on the control or
 * changes to the shared presentation phase. Subscriptions to that phase and to the shelf tell the
 * host about openings and write the debug log, which skips repeated button and panel texts.
 */
#include "app/window/content/ContentDownloads.h"

#include "app/commandbar/panel/CommandBarHost.h"
#include "app/downloads/control/DownloadFileFlight.h"
#include "app/downloads/control/DownloadsButton.h"
#include "app/downloads/panel/DownloadShelf.h"
#include "app/downloads/views/DownloadRows.h"
#include "app/uikit/ChromeButton.h"
#include "app/uikit/UtilityPopover.h"
#include "platform/Log.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <cmath>

namespace plenix::window::content {

namespace {

const platform::Log& downloadsLog()
{
    static const platform::Log log("local.plenix.browser", "Host");
    return log;
}

// Writes position, then size: a 36 by 36 square at 16, 700 reads "16,700 36x36".
std::string rectText(const QRect& rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x"
        + std::to_string(rect.height());
}

// The window's focused line edit as Escape may clear it: only the panel's own search field is.
class FocusedField final : public downloads::DownloadsSearchText {
public:
    // The field is dereferenced without a check, so it must not be null. The composing pointer is
    // a reference to the owner's member, so cancelling here also changes what later key presses
    // see.
    FocusedField(QLineEdit* field, QPointer<QWidget>& composing)
        : m_field(field)
        , m_composing(composing)
    {
    }
    bool isSearchField() const override { return m_field->objectName() == QLatin1String("downloads.search"); }
    bool cancelComposition() override
    {
        // A composition in some other widget does not count, and false tells the caller that
        // nothing was cancelled.
        if (m_composing != m_field)
            return false;
        // Cleared before the reset, so the record is already empty whatever input-method events
        // the reset brings about.
        m_composing = nullptr;
        QGuiApplication::inputMethod()->reset();
        return true;
    }
    bool isEmpty() const override { return m_field->text().isEmpty(); }
    void clear() override
    {
        // Selecting everything and deleting it goes through the field's normal editing path, as a
        // user's own deletion would.
        m_field->selectAll();
        m_field->backspace();
    }

private:
    QLineEdit* m_field;
    QPointer<QWidget>& m_composing;
};

// An active modal widget anywhere in the application counts. Failing that, a visible window-modal
// dialog counts if its parent lies in the content's window, so a sheet found by the loop on
// another window does not block this one.
bool modalOver(const QWidget* content)
{
    if (QApplication::activeModalWidget())
        return true;
    // A window-modal dialog is the window's attached sheet.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowModality() == Qt::WindowModal && widget->parentWidget()
            && widget->parentWidget()->window() == content->window())
            return true;
    return false;
}

bool isTextView(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

} // namespace

ContentDownloads::ContentDownloads(QWidget* content)
    : QObject(content)
    , m_content(content)
{
    // Installed on the application because keys and presses go to whichever widget has the focus
    // or lies under the pointer, and no single widget sees them all.
    qApp->installEventFilter(this);
    m_observations.push_back(m_presentation.phase.subscribe([this] {
        const bool open = m_presentation.phase.peek() == downloads::DownloadsPresentation::Phase::open;
        downloadsLog().debug(open ? "The downloads panel opens" : "The downloads panel closes");
        // Forgotten on each phase change, so a panel reopened in the same place with the same rows
        // is logged again.
        m_loggedPanel.clear();
        if (open && m_host.opened)
            m_host.opened();
    }));
}

// The shelf may already be gone with its window model: the control's views go with the content.
ContentDownloads::~ContentDownloads()
{
    // The filter and the subscriptions go first, so neither can call into this object while its
    // views are being deleted. Both views sit in QPointers: if the content has already destroyed
    // them the pointers are null, and deleting null does nothing.
    qApp->removeEventFilter(this);
    m_observations.clear();
    // The control reads the presentation, which goes with this.
    delete m_control.data();
    delete m_announcer.data();
}

// Null until refresh has built the control, and again once the control is destroyed.
downloads::DownloadsButton* ContentDownloads::button() const
{
    return m_control ? m_control->button() : nullptr;
}

downloads::DownloadFileFlight* ContentDownloads::flight() const
{
    return m_control ? m_control->flight() : nullptr;
}

void ContentDownloads::setHost(Host host)
{
    m_host = std::move(host);
}

// Does nothing until both a shelf and a theme are given. The first such call builds the control
// and its subscriptions; while that control lives, later calls pass on just the theme and the
// motion setting, and the shelf of the first call stays in use.
void ContentDownloads::refresh(downloads::DownloadShelf* shelf, const std::optional<themes::ResolvedTheme>& theme,
    bool reduced)
{
    if (!shelf || !theme)
        return;
    if (m_control) {
        m_control->setTheme(*theme);
        m_control->setReduced(reduced);
        return;
    }
    m_shelf = shelf;
    m_announcer = new commandbar::Announcer(m_content);
    m_announcer->setObjectName(QStringLiteral("downloads.announcement"));
    downloads::DownloadsControl::Callbacks callbacks;
    // The host's functions are looked up when a callback runs, not when it is made, so setHost may
    // come after the control is built. A host function left unset is skipped, though the action is
    // still logged.
    callbacks.openFile = [this](const downloads::SavedDownloadFile& file) {
        downloadsLog().debug("The downloads panel opens " + file.url.filename().string());
        if (m_host.openFile)
            m_host.openFile(file);
    };
    callbacks.reveal = [this](const downloads::SavedDownloadFile& file) {
        downloadsLog().debug("The downloads panel reveals " + file.url.filename().string());
        if (m_host.reveal)
            m_host.reveal(file);
    };
    callbacks.notice = [this](const std::string& text) {
        downloadsLog().debug("The downloads control notes \"" + text + "\"");
        if (m_host.notice)
            m_host.notice(text);
    };
    // The announcer belongs to the content's side and may go before the control, hence the check.
    callbacks.announce = [this](const QString& text) {
        if (m_announcer)
            m_announcer->announce(text);
    };
    callbacks.voiceOver = [] { return QAccessible::isActive(); };
    m_control =
        new downloads::DownloadsControl(m_presentation, shelf, *theme, reduced, std::move(callbacks), m_content);
    // setEnabled may have been called before there was a control, so the remembered value is
    // applied now.
    m_control->setEnabled(m_enabled);
    connect(m_control, &downloads::DownloadsControl::placed, this, [this] { logPanel(); });
    connect(m_control, &downloads::DownloadsControl::folderChooserShown, this,
        [] { downloadsLog().debug("The download folder chooser shows"); });
    // Progress changes both the button's value and the text of visible rows, so both are checked.
    // The two log methods drop a text equal to the last one written.
    m_observations.push_back(shelf->bytes.subscribe([this] {
        logValue();
        logPanel();
    }));
    m_observations.push_back(shelf->receipt.subscribe([this] { logReceipt(); }));
    m_observations.push_back(shelf->showingCompletion.subscribe([this] {
        if (m_shelf->showingCompletion.peek())
            downloadsLog().debug("The downloads button shows its completion mark");
    }));
    m_observations.push_back(shelf->folder().locationProperty().subscribe([this] {
        if (const auto& location = m_shelf->folder().location())
            downloadsLog().debug(
                "The download folder is " + location->url().string() + (location->custom() ? " (chosen)" : ""));
    }));
    m_observations.push_back(shelf->folder().listProperty().subscribe([this] { logPanel(); }));
    downloadsLog().debug("The window shows its downloads button");
    // A place call made before the control existed left its rectangle in m_whole. Without this
    // replay the new control would wait for the next layout.
    if (m_whole.isValid())
        place(m_whole, m_onPlenix, m_tabsVisible);
}

// The arguments are stored before the control is looked for, so an early call is kept for refresh
// to repeat.
void ContentDownloads::place(const QRect& whole, bool onPlenix, bool tabsVisible)
{
    m_whole = whole;
    m_onPlenix = onPlenix;
    m_tabsVisible = tabsVisible;
    if (!m_control)
        return;
    m_control->place(whole.size(), onPlenix, tabsVisible);
    const QRect square = m_control->layout().button().toRect();
    // A hidden button is not recorded, so its place is still logged by the first call that finds
    // it visible.
    if (square != m_loggedButton && m_control->visible()) {
        m_loggedButton = square;
        downloadsLog().debug("The downloads button is at " + rectText(square));
    }
}

void ContentDownloads::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_control)
        m_control->setEnabled(enabled);
}

// Runs on every change of the shelf's byte count but logs when the worded value differs from the
// last one. A fraction that moves under the same words therefore goes unlogged.
void ContentDownloads::logValue()
{
    if (!m_control || !m_shelf)
        return;
    const std::string value = downloads::downloadsButtonValue(m_presentation.phase.peek(), m_shelf->status());
    if (value == m_loggedValue)
        return;
    m_loggedValue = value;
    const auto fraction = button()->fraction();
    // The percentage is cut, not rounded: a fraction of 0.666 logs as 66%. No fraction at all logs
    // as "nothing", which differs from 0%.
    downloadsLog().debug("The downloads button reads \"" + value + "\" and fills "
        + (fraction ? std::to_string(int(*fraction * 100)) + "%" : std::string("nothing")));
}

// Builds one line describing the open panel: its bounds, then the visible rows with their texts
// and buttons, then the status block. It is called from placement, byte and folder list changes,
// and leaves early when the panel is not open.
void ContentDownloads::logPanel()
{
    auto* contents = m_control ? m_control->contents() : nullptr;
    if (!contents || m_presentation.phase.peek() != downloads::DownloadsPresentation::Phase::open)
        return;
    std::string text = "The downloads panel is at " + rectText(m_presentation.bounds.panel.toRect());
    if (auto* rows = contents->rows(); rows && m_shelf) {
        for (const auto& row : m_shelf->folder().list().rows) {
            auto* shown = rows->rowWidget(row->id());
            // A listed row may have no widget yet, or one hidden inside the panel. isVisibleTo
            // asks about visibility relative to the content, so the row counts even if the window
            // itself is not showing.
            if (!shown || !shown->isVisibleTo(m_content))
                continue;
            // Row positions are mapped into the content's coordinates, so rows and their buttons
            // can be compared with one another directly.
            text += "; row \"" + row->name.peek() + "\" at "
                + rectText(QRect(shown->mapTo(m_content, QPoint()), shown->size()));
            QStringList status;
            // Empty parts are left out before joining, so a row with just one of the two texts
            // gets no stray space.
            for (const QString& part : {shown->detailText(), shown->trailingText()})
                if (!part.isEmpty())
                    status << part;
            text += " reads \"" + status.join(QStringLiteral(" ")).toStdString() + "\" filled "
                + std::to_string(int(std::lround(shown->shownFillWidth())));
            for (const char* part : {"downloads.row.open", "downloads.row.reveal"})
                if (auto* child = shown->findChild<QWidget*>(QString::fromLatin1(part));
                    child && child->isVisibleTo(shown))
                    text += ", " + std::string(part) + " at "
                        + rectText(QRect(child->mapTo(m_content, QPoint()), child->size()));
        }
    }
    if (auto* status = contents->statusBlock())
        text += "; status " + status->objectName().toStdString();
    // Compared as a whole: a change in any part, such as one row's fill going from 40 to 41, logs
    // the full line again.
    if (text == m_loggedPanel)
        return;
    m_loggedPanel = text;
    downloadsLog().debug(text);
}

// Reads m_shelf unchecked, which holds because refresh sets it before subscribing this method.
// Receipts other than a flight or a catch are passed over silently.
void ContentDownloads::logReceipt()
{
    const auto& receipt = m_shelf->receipt.peek().value;
    if (const auto* flight = std::get_if<downloads::DownloadReceipt::Flight>(&receipt)) {
        const QPoint target = m_control ? m_control->layout().button().center().toPoint() : QPoint();
        downloadsLog().debug("A downloaded file flies from "
            + (flight->origin ? std::to_string(int(std::lround(flight->origin->x))) + ","
                        + std::to_string(int(std::lround(flight->origin->y)))
                              : std::string("nowhere"))
            + " into the downloads button at " + std::to_string(target.x()) + "," + std::to_string(target.y()));
    } else if (std::holds_alternative<downloads::DownloadReceipt::CatchArrow>(receipt)) {
        downloadsLog().debug("The downloads button catches the file");
    }
}

// Returns true just for keys that routeKey has used, which stops them there. For the other events
// it takes note or changes the phase and returns false, so the widget still gets them.
bool ContentDownloads::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the application passes here: the cheap test first.
    const QEvent::Type type = event->type();
    if (type != QEvent::InputMethod && type != QEvent::KeyPress && type != QEvent::MouseButtonPress
        && type != QEvent::WindowDeactivate && type != QEvent::WindowActivate && type != QEvent::Move
        && type != QEvent::Resize && type != QEvent::WindowStateChange)
        return false;
    // The cast below relies on this check, since an application filter also receives events for
    // objects that are not widgets.
    if (!watched->isWidgetType())
        return false;
    QWidget* window = m_content->window();
    // Dialogs and other top-level widgets are their own window, so their events are dropped here
    // even when they belong to this content.
    if (static_cast<QWidget*>(watched)->window() != window)
        return false;
    using Phase = downloads::DownloadsPresentation::Phase;
    switch (type) {
    case QEvent::InputMethod: {
        const auto* input = static_cast<QInputMethodEvent*>(event);
        // A non-empty preedit text marks the widget as composing. An empty one arrives when the
        // text is committed or cancelled and clears the mark.
        m_composing = input->preeditString().isEmpty() ? nullptr : static_cast<QWidget*>(watched);
        return false;
    }
    case QEvent::KeyPress:
        // Every widget of the window sees the press on its way up: the focused one answers.
        if (watched != QApplication::focusWidget() && QApplication::focusWidget())
            return false;
        return routeKey(*static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress: {
        // A press that no widget takes travels up through its parents: it is tested once.
        auto* press = static_cast<QMouseEvent*>(event);
        if (m_presentation.phase.peek() != Phase::open || press->timestamp() == m_lastPress)
            return false;
        // The timestamp identifies the press: as it climbs from a child to its parent the value
        // stays the same, and the second sighting is ignored.
        m_lastPress = press->timestamp();
        if (m_presentation.bounds.isOutside(*press, m_content))
            m_presentation.phase.set(Phase::closed);
        return false;
    }
    case QEvent::WindowDeactivate:
        // Tests for anything but closed, so phases other than open are ended too, whereas a press
        // outside closes just an open panel.
        if (watched == window && m_presentation.phase.peek() != Phase::closed)
            m_presentation.phase.set(Phase::closed);
        return false;
    case QEvent::WindowActivate:
        if (watched == window && m_control)
            m_control->becameKey();
        return false;
    case QEvent::Move:
    case QEvent::Resize:
        // Only this window's own moves and resizes drop a flight under way.
        if (watched == window && m_control)
            m_control->windowChanged();
        return false;
    case QEvent::WindowStateChange:
        // Other state changes are ignored here; one that alters the window's size arrives as a
        // resize above.
        if (watched == window && m_control && (window->windowState() & Qt::WindowMinimized))
            m_control->windowChanged();
        return false;
    default:
        return false;
    }
}

// Returns true when the key was used. Tab is handled before the phase is tested because it moves
// the focus to and from the button while the panel is closed; the arrows and Escape need an open
// panel.
bool ContentDownloads::routeKey(QKeyEvent& key)
{
    using Phase = downloads::DownloadsPresentation::Phase;
    if (!m_control)
        return false;
    if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab)
        return routeTab(key);
    if (m_presentation.phase.peek() != Phase::open)
        return false;
    // Arrow keys can carry the keypad modifier, which would make the comparison with NoModifier
    // fail, so it is removed first.
    const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    if ((key.key() == Qt::Key_Down || key.key() == Qt::Key_Up) && held == Qt::NoModifier && !modalOver(m_content)
        && !m_composing) {
        // Down moves by 1 and Up by -1. The key counts as used only if a navigator is set and
        // reports that it moved, and it is left alone during a composition, where arrows may pick
        // a candidate.
        return m_presentation.navigateResult && m_presentation.navigateResult(key.key() == Qt::Key_Down ? 1 : -1);
    }
    if (key.key() != Qt::Key_Escape)
        return false;
    downloads::DownloadsEscapeKey escape;
    escape.shift = held & Qt::ShiftModifier;
    escape.control = held & Qt::ControlModifier;
    escape.alt = held & Qt::AltModifier;
    escape.meta = held & Qt::MetaModifier;
    escape.autoRepeat = key.isAutoRepeat();
    // Unlike the arrows, Escape is not dropped under a modal: the fact is handed over and
    // handleEscape decides.
    escape.modal = modalOver(m_content);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // The adapter lives on the stack, so the pointer passed below is good for the length of that
    // call and must not be kept.
    std::optional<FocusedField> focused;
    if (field)
        focused.emplace(field, m_composing);
    const bool searchFocused = field && field->objectName() == QLatin1String("downloads.search");
    return m_presentation.handleEscape(escape, focused ? &*focused : nullptr, searchFocused);
}

// Covers a single step of the focus chain, between the rail and the downloads button. In other
// cases it returns false and the usual Tab order applies.
bool ContentDownloads::routeTab(QKeyEvent& key)
{
    using Phase = downloads::DownloadsPresentation::Phase;
    const Qt::KeyboardModifiers held = key.modifiers() & ~Qt::KeypadModifier;
    QWidget* rail = m_host.rail ? m_host.rail() : nullptr;
    QWidget* focus = QApplication::focusWidget();
    // Shift with Tab may arrive as Backtab or as Tab with Shift held, and both mean going back.
    if (key.key() == Qt::Key_Backtab || held == Qt::ShiftModifier) {
        // Back from the button to the rail's tab control.
        if (!m_presentation.buttonFocused.peek() || !rail || !rail->isVisible()
            || focus != m_control->button()->button())
            return false;
        rail->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    // Tab is left alone while the panel is open, so it can travel among the panel's own widgets.
    if (held != Qt::NoModifier || !m_enabled || m_presentation.phase.peek() == Phase::open)
        return false;
    // Moving forward applies just while a page holds the window's focus, and Tab in a text field
    // stays with the field.
    if (!m_host.pageFocused || !m_host.pageFocused() || isTextView(focus))
        return false;
    // From the rail, or from the window itself, onto the button.
    const bool fromRail = rail && focus && (focus == rail || rail->isAncestorOf(focus));
    // No focus widget, the window and the content itself all count as the window. A focused child
    // elsewhere in the content does not, and keeps its own Tab.
    const bool fromWindow = !focus || focus == m_content->window() || focus == m_content;
    if (!fromRail && !fromWindow)
        return false;
    m_presentation.focusButton();
    return true;
}

void ContentDownloads::focusButton()
{
    m_presentation.focusButton();
}

void ContentDownloads::close()
{
    // Goes through the phase, like closing by a press or by losing activation, so the same
    // subscribers hear of it.
    m_presentation.phase.set(downloads::DownloadsPresentation::Phase::closed);
}

} // namespace plenix::window::content
