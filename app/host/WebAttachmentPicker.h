#pragma once

// The file chooser of a window: a page's request for files answered with a window-modal file
// dialog, at most one at a time, each request answered once (files or a cancel) unless the engine
// withdraws it first. `AttachmentLifetime` dismisses an open chooser once its page may no longer
// own a prompt. Main thread only.

#include "app/host/RegularWindowParts.h"
#include "app/host/RuntimeHandlers.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QTimer;
class QWidget;

namespace plenix::host {

// What the dialog says for a request: its accept button and its message.
struct AttachmentPanelText {
    std::string accept;
    std::string message;
};

AttachmentPanelText attachmentPanelText(const ChromiumFileChooserRequest& request, bool tooManyFiles);
// The dialog's file-name patterns for a file input's accept list; none lets every file be chosen.
QStringList attachmentPatterns(const std::vector<std::string>& acceptedTypes);

class AttachmentLifetime;

class WebAttachmentPicker final : public QObject, public AttachmentPicker {
public:
    using OwnsPage = std::function<bool(const PagePointer&)>;
    static constexpr std::size_t maximumFiles = 1024;

    WebAttachmentPicker();
    ~WebAttachmentPicker() override;

    bool holdsRequest() const override { return m_request != nullptr; }
    const std::shared_ptr<ChromiumFileChooserRequest>& request() const { return m_request; }
    // The dialog on screen for `request`, for tests.
    QFileDialog* panel() const;

    void present(const std::shared_ptr<ChromiumFileChooserRequest>& request, QWidget* window, OwnsPage owns) override;
    // Forgets the request and closes its dialog without answering; answers the forgotten request.
    std::shared_ptr<ChromiumFileChooserRequest> dismiss() override;

private:
    void show(const std::shared_ptr<ChromiumFileChooserRequest>& request, QWidget* window, const OwnsPage& owns,
        bool tooManyFiles);
    void completed(QFileDialog* panel, const std::weak_ptr<ChromiumFileChooserRequest>& weak, QPointer<QWidget> window,
        const OwnsPage& owns, int response);
    void endLifetime();

    std::shared_ptr<ChromiumFileChooserRequest> m_request;
    QPointer<QFileDialog> m_panel;
    std::unique_ptr<AttachmentLifetime> m_lifetime;
    // Whether the picker still exists, for the withdrawal handlers it hands out.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Keeps the open chooser tied to its page: once `ownsPage` answers false for the request's page
// (another frame became current, the page closed, a settings section opened...), the chooser is
// dismissed and the request cancelled. The window holds no observable state for this, so the
// owner is asked again on focus changes and every quarter second while a chooser is open.
class AttachmentLifetime final : public QObject {
public:
    AttachmentLifetime(WebAttachmentPicker& picker, WebAttachmentPicker::OwnsPage ownsPage);
    ~AttachmentLifetime() override;
    void evaluate();
    // Asks no more; the picker lets go of it.
    void stop();

private:
    WebAttachmentPicker& m_picker;
    WebAttachmentPicker::OwnsPage m_ownsPage;
    QTimer* m_timer;
    bool m_stopped = false;
};

} // namespace plenix::host
