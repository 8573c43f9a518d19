/*
 * Answers a web page's file request with a Qt dialog, one request at a time. present() admits or
 * cancels a request, show() builds the dialog, and completed() turns its result into selected
 * URLs, a second dialog or a cancellation. The current request and panel are the shared state:
 * dismiss() clears both before it closes the dialog, so late signals find nothing that matches.
 * Meanwhile AttachmentLifetime keeps asking whether the window still owns the page, and withdraws
 * the request when it does not.
 */
#include "app/host/WebAttachmentPicker.h"

#include "app/host/HostLog.h"
#include "app/library/attachments/WebAttachmentTypes.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace plenix::host {

namespace {

// Browsers write an opaque origin, such as that of a sandboxed frame, as the word "null", which
// would mean nothing to a user.
std::string siteOf(const std::string& origin)
{
    return origin.empty() || origin == "null" ? "the requesting webpage" : origin;
}

// Types often share patterns; the first occurrence keeps its place and later ones are dropped.
void appendPatterns(QStringList& patterns, const QStringList& more)
{
    for (const QString& pattern : more)
        if (!patterns.contains(pattern))
            patterns.push_back(pattern);
}

} // namespace

AttachmentPanelText attachmentPanelText(const ChromiumFileChooserRequest& request, bool tooManyFiles)
{
    const bool folder = request.mode() == ChromiumFileChooserRequest::Mode::uploadFolder;
    const std::string site = siteOf(request.requestingOrigin());
    AttachmentPanelText text;
    text.accept = folder ? "Upload Folder" : "Open";
    text.message = folder ? "Choosing a folder gives " + site + " access to the files inside it, including subfolders."
                          : "Choose files for " + site + ".";
    // When the form sits in a frame of another origin, both sites are named, since the address the
    // user sees is not the one that gets the files.
    if (request.requestingOrigin() != request.topLevelOrigin())
        text.message += " This form is embedded in " + siteOf(request.topLevelOrigin()) + ".";
    if (tooManyFiles)
        text.message += " Select at most 1,024 files at a time.";
    return text;
}

QStringList attachmentPatterns(const std::vector<std::string>& acceptedTypes)
{
    QStringList patterns;
    const QMimeDatabase database;
    for (const library::ContentType& type : library::WebAttachmentTypes::contentTypes(acceptedTypes)) {
        if (type.origin != library::ContentType::Origin::family) {
            for (const std::string& pattern : type.patterns)
                appendPatterns(patterns, {QString::fromStdString(pattern)});
            continue;
        }
        // "image/*" and its kin: every declared type of the family.
        const QString family = QString::fromStdString(type.identifier).chopped(1);
        for (const QMimeType& declared : database.allMimeTypes())
            if (declared.name().startsWith(family))
                appendPatterns(patterns, declared.globPatterns());
    }
    return patterns;
}

WebAttachmentPicker::WebAttachmentPicker() = default;

WebAttachmentPicker::~WebAttachmentPicker()
{
    *m_alive = false;
    // dismiss() has already removed the request's callback, so cancelling here does not call back
    // into the picker being destroyed.
    if (const auto pending = dismiss(); pending && pending->isPending())
        pending->cancel();
}

QFileDialog* WebAttachmentPicker::panel() const
{
    return m_panel;
}

void WebAttachmentPicker::present(const std::shared_ptr<ChromiumFileChooserRequest>& request, QWidget* window,
    OwnsPage owns)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!request)
        return;
    using Mode = ChromiumFileChooserRequest::Mode;
    // A request that arrives while another is open is cancelled, not queued, and the open one
    // stays. The empty callback is ruled out before it is called.
    if (m_request || !request->isPending() || !window || !owns || !owns(request->page())
        || request->mode() == Mode::openDirectory || request->mode() == Mode::save) {
        request->cancel();
        return;
    }
    m_request = request;
    // The request stores this callback, so a strong pointer in it would make the request keep
    // itself alive.
    const std::weak_ptr<ChromiumFileChooserRequest> weak = request;
    // Comparing with the current request keeps an older one from closing a newer one's dialog. The
    // result of dismiss() is ignored because the request is already being cancelled.
    request->onCancel = [this, alive = std::weak_ptr<bool>(m_alive), weak] {
        const auto withdrawn = weak.lock();
        if (!alive.expired() && withdrawn && m_request == withdrawn)
            dismiss();
    };
    endLifetime();
    m_lifetime = std::make_unique<AttachmentLifetime>(*this, owns);
    show(request, window, owns, false);
}

void WebAttachmentPicker::show(const std::shared_ptr<ChromiumFileChooserRequest>& request, QWidget* window,
    const OwnsPage& owns, bool tooManyFiles)
{
    using Mode = ChromiumFileChooserRequest::Mode;
    const bool folder = request->mode() == Mode::uploadFolder;
    const AttachmentPanelText text = attachmentPanelText(*request, tooManyFiles);

    auto* panel = new QFileDialog(window);
    panel->setObjectName(QStringLiteral("attachments.panel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The message label is added to the dialog's own layout, which a native dialog would not show.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(folder                       ? QFileDialog::Directory
            : request->mode() == Mode::openMultiple ? QFileDialog::ExistingFiles
                                                    : QFileDialog::ExistingFile);
    if (folder)
        panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setLabelText(QFileDialog::Accept, QString::fromStdString(text.accept));
    // The dialog has no message field of its own: the message goes under its controls.
    auto* message = new QLabel(QString::fromStdString(text.message), panel);
    message->setObjectName(QStringLiteral("attachments.message"));
    message->setWordWrap(true);
    // Rows count from 0, so with 4 rows the label goes to row 4, a new one below the rest, across
    // all columns.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    else if (panel->layout())
        panel->layout()->addWidget(message);
    if (!folder) {
        // "*.png" and "*.jpg" give "Accepted files (*.png *.jpg)". An empty list sets no filter,
        // so all files stay selectable.
        const QStringList patterns = attachmentPatterns(request->acceptedTypes());
        if (!patterns.isEmpty())
            panel->setNameFilter(QStringLiteral("Accepted files (%1)").arg(patterns.join(QLatin1Char(' '))));
    }

    // Set before the dialog opens, because completed() compares against it.
    m_panel = panel;
    const std::weak_ptr<ChromiumFileChooserRequest> weak = request;
    const QPointer<QWidget> weakWindow = window;
    connect(panel, &QDialog::finished, this,
        [this, panel, weak, weakWindow, owns](int response) { completed(panel, weak, weakWindow, owns, response); });
    panel->open();
    if (hostLog().isEnabled(platform::LogLevel::debug)) {
        hostLog().debug("The window chooses files: \"" + text.message + "\" with \"" + text.accept + "\"");
        // Where its message is: the dialog is laid out and placed over its window as it opens.
        const QRect r(message->mapToGlobal(QPoint(0, 0)), message->size());
        hostLog().debug("The file chooser's message is at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " "
            + std::to_string(r.width()) + "x" + std::to_string(r.height()));
    }
    // Without a window manager nothing hands the dialog the keyboard.
    panel->activateWindow();
    panel->raise();
}

void WebAttachmentPicker::completed(QFileDialog* panel, const std::weak_ptr<ChromiumFileChooserRequest>& weak,
    QPointer<QWidget> window, const OwnsPage& owns, int response)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto request = weak.lock();
    // Closing the dialog from dismiss() also ends up here, but the members are cleared by then, so
    // this returns and leaves the request to the caller of dismiss().
    if (!request || m_request != request || m_panel != panel)
        return;
    m_panel = nullptr;
    if (window)
        window->activateWindow();
    // Ownership is asked again, since the page may have changed hands while the dialog was open.
    if (response == QDialog::Accepted && request->isPending() && window && owns(request->page())) {
        const QList<QUrl> chosen = panel->selectedUrls();
        // Too many files bring up a new dialog with the limit in its message. The request stays
        // pending and current, so its callback and lifetime watch remain in force.
        if (static_cast<std::size_t>(chosen.size()) > maximumFiles) {
            show(request, window, owns, true);
            return;
        }
        std::vector<std::string> urls;
        for (const QUrl& url : chosen)
            urls.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        // The picker lets go of the request before answering it, so whatever select() sets off
        // finds the picker free. A refused selection that is still pending is cancelled, so the
        // page is not left waiting.
        request->onCancel = nullptr;
        m_request = nullptr;
        endLifetime();
        if (!request->select(urls) && request->isPending())
            request->cancel();
        return;
    }
    if (m_request)
        dismiss();
    if (request->isPending())
        request->cancel();
}

// Hands the request back without cancelling it; the caller decides. Members are emptied before
// reject(), which emits the finished signal during the call and so enters completed().
std::shared_ptr<ChromiumFileChooserRequest> WebAttachmentPicker::dismiss()
{
    const QPointer<QFileDialog> panel = m_panel;
    auto request = std::exchange(m_request, nullptr);
    if (request)
        request->onCancel = nullptr;
    m_panel = nullptr;
    endLifetime();
    if (panel)
        panel->reject();
    return request;
}

void WebAttachmentPicker::endLifetime()
{
    // It may be the one asking: it goes from the event loop.
    if (auto* lifetime = m_lifetime.release()) {
        // Deletion waits for the event loop, so the watch is stopped first to keep it from acting
        // in between.
        lifetime->stop();
        lifetime->deleteLater();
    }
}

AttachmentLifetime::AttachmentLifetime(WebAttachmentPicker& picker, WebAttachmentPicker::OwnsPage ownsPage)
    : m_picker(picker)
    , m_ownsPage(std::move(ownsPage))
    , m_timer(new QTimer(this))
{
    // Four checks a second catch a page that changes owner without any change of focus.
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &AttachmentLifetime::evaluate);
    connect(qApp, &QApplication::focusChanged, this, [this] {
        // After the focus change has settled: the owner reads the window's new state.
        QTimer::singleShot(0, this, &AttachmentLifetime::evaluate);
    });
    m_timer->start();
}

AttachmentLifetime::~AttachmentLifetime() = default;

void AttachmentLifetime::stop()
{
    // Stopping the timer does not recall a check already queued by a focus change; the flag turns
    // that one into a no-op.
    m_stopped = true;
    m_timer->stop();
}

void AttachmentLifetime::evaluate()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_stopped)
        return;
    const auto request = m_picker.request();
    if (!request || m_ownsPage(request->page()))
        return;
    // This stops the watch itself, but its deletion is deferred, so the object still exists for
    // the lines below.
    const auto orphan = m_picker.dismiss();
    if (orphan && orphan->isPending())
        orphan->cancel();
}

} // namespace plenix::host
