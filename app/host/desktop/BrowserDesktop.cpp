/*
 * Answers which window is active and which dialogs block it by asking Qt anew at each call, with
 * no record of windows kept here. Notices go to the feedback of a window's content, when it has a
 * presentation to show them. Hosts, rules and private windows come from the functions in
 * `m_makers`, and an empty function gives null.
 */
#include "app/host/desktop/BrowserDesktop.h"

#include "app/host/RegularWindowHost.h"
#include "app/uikit/ChromeDialog.h"
#include "app/window/content/BrowserWindowContent.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace plenix::host {

namespace {

// A visible window-modal dialog over `window`, or a sheet inside it: the sheet of that window.
bool hasSheet(const QWidget* window)
{
    if (uikit::ChromeSheet::isAttached(window))
        return true;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const auto* dialog = qobject_cast<const QDialog*>(top);
        // The dialog's parent may be any widget inside the window, so the parent's window is
        // compared.
        if (dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal && dialog->parentWidget()
            && dialog->parentWidget()->window() == window)
            return true;
    }
    return false;
}

} // namespace

bool BrowserDesktop::isBrowserWindow(const QWidget* window)
{
    // A widget inside a window is refused even if it holds the content; only the window itself
    // counts.
    return window && window->isWindow()
        && (dynamic_cast<const host::PlenixChromiumWindow*>(window)
            || window->findChild<const window::content::BrowserWindowContent*>());
}

QWidget* BrowserDesktop::keyWindow() const
{
    return QApplication::activeWindow();
}

namespace {

window::WindowFeedback* islandFeedbackOf(const QWidget* window)
{
    const auto* content = window ? window->findChild<const window::content::BrowserWindowContent*>() : nullptr;
    if (!content || !content->windowFeedback().presentation())
        return nullptr;
    return &content->windowFeedback();
}

} // namespace

host::WindowFeedback* BrowserDesktop::keyWindowFeedback() const
{
    // Returns the forwarder, not the window's own feedback. It finds the active window again at
    // each notice, so a caller that keeps the pointer reaches the window active at that time.
    return islandFeedbackOf(keyWindow()) ? &m_keyNotices : nullptr;
}

void BrowserDesktop::windowNotice(QWidget* window, const std::string& text)
{
    if (window::WindowFeedback* feedback = islandFeedbackOf(window))
        feedback->inputNotice(text, platform::Uuid::random());
}

void BrowserDesktop::KeyWindowNotices::inputNotice(sdk::ChromiumUUID id, const std::string& text)
{
    if (window::WindowFeedback* feedback = islandFeedbackOf(m_desktop.keyWindow()))
        feedback->inputNotice(text, id);
}

bool BrowserDesktop::hasModalWindow() const
{
    const QWidget* modal = QApplication::activeModalWidget();
    // Qt reports window-modal dialogs here too; those block only their own window and do not
    // count.
    return modal && modal->windowModality() == Qt::ApplicationModal;
}

bool BrowserDesktop::keyWindowHasSheet() const
{
    const QWidget* key = keyWindow();
    return key && hasSheet(key);
}

// With a window-modal dialog active, the dialog is the key window: this is true, while
// `keyWindowHasSheet` looks for a sheet over the dialog itself.
bool BrowserDesktop::keyWindowIsSheet() const
{
    const auto* dialog = qobject_cast<const QDialog*>(keyWindow());
    return dialog && dialog->windowModality() == Qt::WindowModal;
}

std::vector<QWidget*> BrowserDesktop::visibleBrowserWindows() const
{
    std::vector<QWidget*> windows;
    // The key window first; Qt keeps no stacking order of its own windows beyond that.
    if (QWidget* key = keyWindow(); key && key->isVisible() && isBrowserWindow(key))
        windows.push_back(key);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The key window is skipped because it was added above. Qt calls minimised windows
        // visible, so they are listed too.
        if (top->isVisible() && isBrowserWindow(top) && top != keyWindow())
            windows.push_back(top);
    }
    return windows;
}

bool BrowserDesktop::keyWindowIsBrowserWindow() const
{
    return isBrowserWindow(keyWindow());
}

std::shared_ptr<host::RegularPlenixHost> BrowserDesktop::makeRegularHost(host::MainPlenixChromiumHost& owner)
{
    return m_makers.regularHost ? m_makers.regularHost(owner) : nullptr;
}

std::shared_ptr<host::CaptureSiteRules> BrowserDesktop::makeCaptureRules()
{
    return m_makers.captureRules ? m_makers.captureRules() : nullptr;
}

std::shared_ptr<host::IncognitoSession> BrowserDesktop::makePrivateSession(const std::string& profileKey,
    std::shared_ptr<host::CaptureSiteRules> rules)
{
    // `rules` is moved only when there is a function to take it.
    return m_makers.privateSession ? m_makers.privateSession(profileKey, std::move(rules)) : nullptr;
}

std::shared_ptr<host::IncognitoWindow> BrowserDesktop::makePrivateWindow(host::MainPlenixChromiumHost& owner,
    const std::shared_ptr<host::IncognitoSession>& session, const std::shared_ptr<host::CaptureSiteRules>& rules,
    QWidget* beside)
{
    return m_makers.privateWindow ? m_makers.privateWindow(owner, session, rules, beside) : nullptr;
}

} // namespace plenix::host
