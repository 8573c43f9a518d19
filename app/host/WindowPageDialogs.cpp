/*
 * Puts a page's questions to the user one at a time as modal Qt dialogs and carries the answer
 * back to the engine's request. WindowPageDialogs holds the open request and the reply typed so
 * far, and cancels a request that comes while one is open. PageDialogPresenter hears of each
 * change through the `changed` callback and builds or removes the dialog to match. A finished
 * dialog calls finish(), which clears the request before answering it, so the dialog is let go
 * first.
 */
#include "app/host/WindowPageDialogs.h"

#include "app/host/HostLog.h"
#include "platform/Log.h"
#include "platform/qt/MainQueue.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace plenix::host {

using Kind = ChromiumJavaScriptDialogRequest::Kind;

// In order: a fixed message, the label of a text field, the refusing button, the accepting button
// and whether Return accepts. Without a fixed message the request's own text is shown; without a
// refusing button the dialog has one button only.
PageDialogLook pageDialogLook(Kind kind)
{
    switch (kind) {
    case Kind::alert:
        return {std::nullopt, std::nullopt, std::nullopt, "OK"};
    case Kind::confirm:
        return {std::nullopt, std::nullopt, "Cancel", "OK"};
    case Kind::prompt:
        return {std::nullopt, "Response", "Cancel", "OK"};
    case Kind::beforeUnload:
        return {"Changes you made may not be saved.", std::nullopt, "Stay", "Leave"};
    case Kind::formRepost:
        return {"Resend the form data to this webpage?", std::nullopt, "Cancel", "Resend"};
    case Kind::notificationPermission:
        // The false makes "Not Now" the default button, so a Return typed by chance does not grant
        // the right.
        return {"Allow this site to send notifications?", std::nullopt, "Not Now", "Allow", false};
    }
    return {std::nullopt, std::nullopt, std::nullopt, "OK"};
}

std::string pageDialogTitle(const std::string& origin)
{
    return origin.empty() ? "Webpage message" : origin;
}

void WindowPageDialogs::present(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request)
{
    if (!request)
        return;
    // A second question is refused at once, not queued. A notification question is also refused
    // while an earlier grant is still waiting on the main queue.
    if (m_request || (request->kind() == Kind::notificationPermission && m_authorizing)) {
        request->cancel();
        return;
    }
    // A prompt accepted without an edit thus sends its default text.
    m_reply = request->defaultText();
    // The request stores this handler, so a strong pointer to the request would keep it alive
    // through itself.
    const std::weak_ptr<WindowPageDialogs> weakDialogs = weak_from_this();
    const std::weak_ptr<ChromiumJavaScriptDialogRequest> weakRequest = request;
    // The engine withdrew the question: it goes away unanswered.
    request->onCancel = [weakDialogs, weakRequest] {
        const auto dialogs = weakDialogs.lock();
        const auto withdrawn = weakRequest.lock();
        if (!dialogs || !withdrawn || dialogs->m_request != withdrawn)
            return;
        dialogs->m_reply.clear();
        dialogs->setRequest(nullptr);
    };
    setRequest(request);
}

// The local copy matters: the other overload takes a reference and clears m_request before it
// answers, so a reference to the member itself would turn null midway.
void WindowPageDialogs::finish(bool accept)
{
    if (const auto shown = m_request)
        finish(shown, accept);
}

void WindowPageDialogs::finish(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request, bool accept)
{
    // An answer from a dialog whose question has since been withdrawn or replaced is dropped here.
    if (!m_request || m_request != request)
        return;
    // The order counts. The reply is taken before it can be overwritten, the place is freed so
    // that a question raised by the answer can be presented, and the handler is removed so that
    // answering cannot run it.
    const std::string reply = std::exchange(m_reply, {});
    setRequest(nullptr);
    request->onCancel = nullptr;
    if (!accept) {
        request->cancel();
        return;
    }
    bool taken = false;
    switch (request->kind()) {
    case Kind::prompt:
        taken = request->accept(reply);
        break;
    case Kind::notificationPermission:
        authorizeNotifications(request);
        return;
    default:
        taken = request->accept(std::nullopt);
        break;
    }
    // A question is never left unanswered, as when the reply holds a NUL the engine refuses.
    if (!taken && request->isPending())
        request->cancel();
}

void WindowPageDialogs::authorizeNotifications(const std::shared_ptr<ChromiumJavaScriptDialogRequest>& request)
{
    // The desktop asks no one for notification rights, so the status is already decided.
    m_authorizing = true;
    // The request is held strongly, so it gets its answer even if the dialogs are gone by then;
    // only the flag needs them alive.
    const std::weak_ptr<WindowPageDialogs> weak = weak_from_this();
    platform::MainQueue::executor().post([weak, request] {
        // The engine may have withdrawn the request before this runs, hence the first check. The
        // last one cancels a request that refused the acceptance and still waits.
        if (request->isPending() && !request->accept(std::nullopt) && request->isPending())
            request->cancel();
        if (const auto dialogs = weak.lock())
            dialogs->m_authorizing = false;
    });
}

void WindowPageDialogs::setRequest(std::shared_ptr<ChromiumJavaScriptDialogRequest> request)
{
    m_request = std::move(request);
    // Calls a copy, so the callback may replace or clear `changed` while it runs.
    if (const auto tell = changed)
        tell();
}

PageDialogPresenter::PageDialogPresenter(std::shared_ptr<WindowPageDialogs> dialogs)
    : m_dialogs(std::move(dialogs))
{
    // There is a single `changed` callback, so a later presenter on the same dialogs would
    // displace this one. It holds a bare `this`, which is why the destructor clears it.
    m_dialogs->changed = [this] { update(); };
}

PageDialogPresenter::~PageDialogPresenter()
{
    m_dialogs->changed = nullptr;
    if (m_dialog) {
        // The finished handler uses this presenter, so it must be cut off before the deferred
        // deletion.
        m_dialog->disconnect();
        m_dialog->deleteLater();
    }
}

// True for a short time after a dialog over this window finishes, as long as no other window has
// become active. No active window at all counts as still on the way back.
bool PageDialogPresenter::handsBackTo(const QWidget& window) const
{
    if (m_handingBack != &window || std::chrono::steady_clock::now() >= m_handBackEnds)
        return false;
    const QWidget* active = QApplication::activeWindow();
    return !active || active == &window;
}

void PageDialogPresenter::update()
{
    const auto& request = m_dialogs->request();
    if (request == m_showing)
        return;
    if (m_dialog) {
        // Answered or withdrawn: the dialog goes without answering again.
        m_dialog->disconnect();
        m_dialog->close();
        m_dialog->deleteLater();
    }
    m_showing = request;
    if (!request)
        return;
    const PageDialogLook look = pageDialogLook(request->kind());
    const QString title = QString::fromStdString(pageDialogTitle(request->requestingOrigin()));
    const QString message =
        look.message ? QString::fromUtf8(*look.message) : QString::fromStdString(request->message());
    // Null when no window of the application is active; the dialog then has no parent and blocks
    // the whole application.
    QWidget* window = QApplication::activeWindow();
    const std::weak_ptr<WindowPageDialogs> weakDialogs = m_dialogs;
    const std::weak_ptr<ChromiumJavaScriptDialogRequest> weakRequest = request;
    // Names the request it was built for, so a late answer cannot reach the question that follows.
    const auto answer = [weakDialogs, weakRequest](bool accept) {
        const auto dialogs = weakDialogs.lock();
        const auto asked = weakRequest.lock();
        if (dialogs && asked)
            dialogs->finish(asked, accept);
    };
    if (look.field) {
        auto* input = new QInputDialog(window);
        input->setInputMode(QInputDialog::TextInput);
        input->setLabelText(message + QStringLiteral("\n") + QString::fromUtf8(*look.field));
        input->setTextValue(QString::fromStdString(m_dialogs->reply()));
        input->setOkButtonText(QString::fromUtf8(look.accept));
        input->setCancelButtonText(QString::fromUtf8(*look.cancel));
        // Each edit goes to the model, because finish() sends the stored reply and never reads the
        // dialog.
        QObject::connect(input, &QInputDialog::textValueChanged, input, [weakDialogs](const QString& text) {
            if (const auto dialogs = weakDialogs.lock())
                dialogs->setReply(text.toStdString());
        });
        m_dialog = input;
    } else {
        auto* box = new QMessageBox(window);
        box->setText(message);
        // The text comes from the page; by default Qt would render markup in it.
        box->setTextFormat(Qt::PlainText);
        QPushButton* cancel =
            look.cancel ? box->addButton(QString::fromUtf8(*look.cancel), QMessageBox::RejectRole) : nullptr;
        QPushButton* accept = box->addButton(QString::fromUtf8(look.accept), QMessageBox::AcceptRole);
        if (look.returnAccepts)
            box->setDefaultButton(accept);
        else if (cancel)
            box->setDefaultButton(cancel);
        // An alert has no refusing button; Qt then takes its only button for Escape, which counts
        // as accepting.
        if (cancel)
            box->setEscapeButton(cancel);
        m_dialog = box;
    }
    m_dialog->setWindowTitle(title);
    m_dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(m_dialog, &QDialog::finished, m_dialog,
        [this, answer, box = m_dialog.data(), over = QPointer<QWidget>(window)](int result) {
        // The keys go back to the window, which a page's next question needs.
        if (over) {
            over->activateWindow();
            // Starts the period in which handsBackTo() answers true for this window.
            m_handingBack = over;
            m_handBackEnds = std::chrono::steady_clock::now() + handBackTime;
        }
        // A message box reports its chosen button's role, an input dialog Accepted or Rejected.
        const auto* message = qobject_cast<QMessageBox*>(box);
        // With custom buttons the result code does not tell acceptance, so the role decides. No
        // clicked button gives an invalid role and counts as a refusal.
        const bool accepted = message ? message->buttonRole(message->clickedButton()) == QMessageBox::AcceptRole
                                      : result == QDialog::Accepted;
        answer(accepted);
    });
    // Returns at once, without a nested event loop; the answer comes later through the finished
    // signal.
    m_dialog->open();
    // The question takes the keys, so Return answers it.
    m_dialog->activateWindow();
    if (hostLog().isEnabled(platform::LogLevel::debug))
        hostLog().debug(
            "A page asks \"" + message.toStdString() + "\" in a dialog titled \"" + title.toStdString() + "\"");
}

} // namespace plenix::host
