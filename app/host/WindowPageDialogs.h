#pragma once

// The page questions of a window (alert, confirm, prompt, leave, resend, notifications): at most
// one on screen, a second refused at once, answered once. The model knows no widgets; the
// presenter shows the question on screen as a window-modal dialog. Main thread only.

#include "app/host/RegularWindowParts.h"
#include "app/host/RuntimeHandlers.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace plenix::host {

// What a question's dialog shows besides its title: the fixed message (none: the page's own),
// the text field's label (none: no field), the cancel button (none: no cancel button) and the
// default button, which Return activates unless `returnAccepts` is false.
struct PageDialogLook {
    std::optional<const char*> message;
    std::optional<const char*> field;
    std::optional<const char*> cancel;
    const char* accept;
    bool returnAccepts = true;
};

PageDialogLook pageDialogLook(ChromiumJavaScriptDialogRequest::Kind kind);
// The dialog's title: the requesting origin, or "Webpage message" when it is empty.
std::string pageDialogTitle(const std::string& origin);

class WindowPageDialogs final : public PageDialogs, public std::enable_shared_from_this<WindowPageDialogs> {
public:
    bool showsRequest() const override { return m_request != nullptr; }
    void present(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request) override;
    // Answers the question on screen.
    void finish(bool accept) override;
    void finish(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request, bool accept);

    const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request() const { return m_request; }
    const std::string& reply() const { return m_reply; }
    void setReply(std::string reply) { m_reply = std::move(reply); }
    bool authorizingNotifications() const { return m_authorizing; }

    // Told whenever `request` changes.
    std::function<void()> changed;

private:
    void setRequest(std::shared_ptr<ChromiumJavaScriptDialogRequest> request);
    void authorizeNotifications(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request);

    std::shared_ptr<ChromiumJavaScriptDialogRequest> m_request;
    std::string m_reply;
    bool m_authorizing = false;
};

// Shows the question on screen of `dialogs` over the window that is active when it arrives.
class PageDialogPresenter {
public:
    explicit PageDialogPresenter(std::shared_ptr<WindowPageDialogs> dialogs);
    ~PageDialogPresenter();
    // The dialog on screen, for tests.
    QDialog* shown() const { return m_dialog; }
    // True while the keys go back to `window` after a question over it was answered: a page's
    // next question (an alert then a confirm) comes before the window is active again, and is
    // still its window's. Lasts until another window is active, or `handBackTime` at most.
    bool handsBackTo(const QWidget& window) const;
    static constexpr std::chrono::milliseconds handBackTime {1000};

private:
    void update();

    std::shared_ptr<WindowPageDialogs> m_dialogs;
    std::shared_ptr<ChromiumJavaScriptDialogRequest> m_showing;
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_handingBack;
    std::chrono::steady_clock::time_point m_handBackEnds;
};

} // namespace plenix::host
