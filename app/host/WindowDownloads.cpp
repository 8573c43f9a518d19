/*
 * Joins the engine's downloads to the controller that runs a window's download shelf. admit()
 * wraps an engine download in an adapter, describes its source page and window, and hands all of
 * it to the controller, which calls back through the adapter, the folder picker and the flight
 * origin. The close question follows the controller's confirmingClose value: a change opens or
 * withdraws the alert, and the alert's buttons only report an answer to the controller. present()
 * ties that question to a window, and page events are passed on by the page's address, the same
 * identity admit() gave the source.
 */
#include "app/host/WindowDownloads.h"

#include "app/downloads/panel/DownloadShelf.h"
#include "app/host/BlockerPanel.h"
#include "app/host/FileDialogPanel.h"
#include "app/host/HostLog.h"
#include "app/uikit/ChromeClock.h"
#include "app/window/controls/StandardWindowControls.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "sdk/core/ChromiumDownload.h"
#include "sdk/core/ChromiumPage.h"

#include <QFileDialog>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace plenix::host {

namespace {

const char* phaseName(downloads::DownloadPhase::Kind kind)
{
    using Kind = downloads::DownloadPhase::Kind;
    switch (kind) {
    case Kind::saved:
        return "saved";
    case Kind::failed:
        return "failed";
    case Kind::choosing:
        return "choosing";
    case Kind::restarting:
        return "restarting";
    case Kind::receiving:
        return "receiving";
    case Kind::saving:
        return "saving";
    case Kind::cancelled:
        return "cancelled";
    }
    // Reached only by a value outside the listed kinds; with no default branch, a compiler can
    // warn when a new kind has no name here.
    return "unknown";
}

// Stands in front of a recovery record that may be null: without one it is never current, cannot
// restart and refuses every ticket, so its users need no null check of the record.
class ChromiumRecovery final : public downloads::DownloadRecovery {
public:
    explicit ChromiumRecovery(std::shared_ptr<sdk::ChromiumDownloadRecovery> record)
        : m_record(std::move(record))
    {
    }
    bool isCurrent() const override { return m_record && m_record->isCurrent(); }
    bool canRestart() const override { return m_record && m_record->canRestart(); }
    bool restart(std::uint64_t ticket) override { return m_record && m_record->restart(ticket); }

private:
    std::shared_ptr<sdk::ChromiumDownloadRecovery> m_record;
};

// The engine's download as the controller drives it: its callbacks forward to the controller's.
class ChromiumEngineDownload final : public downloads::EngineDownload,
                                     public std::enable_shared_from_this<ChromiumEngineDownload> {
public:
    // Made in two steps because weak_from_this() yields an empty pointer until a shared_ptr owns
    // the object. Connecting inside the constructor would leave every callback with nothing to
    // lock.
    static std::shared_ptr<ChromiumEngineDownload> make(std::shared_ptr<sdk::ChromiumDownload> download)
    {
        std::shared_ptr<ChromiumEngineDownload> made(new ChromiumEngineDownload(std::move(download)));
        made->connect();
        return made;
    }

    std::uint64_t restartTicket() const override { return m_download->restartTicket(); }
    std::string suggestedFilename() const override { return m_download->suggestedFilename(); }
    std::optional<std::string> originalURL() const override { return m_download->originalURL(); }
    std::int64_t receivedBytes() const override { return m_download->receivedBytes(); }
    std::optional<std::int64_t> totalBytes() const override { return m_download->totalBytes(); }
    std::optional<std::int32_t> interruptionReasonCode() const override { return m_download->interruptionReasonCode(); }
    bool canResume() const override { return m_download->canResume(); }
    std::shared_ptr<downloads::DownloadRecovery> recovery() const override { return m_recovery; }
    void setDestination(const std::filesystem::path& stagedFile) override
    {
        m_download->setDestination(QUrl::fromLocalFile(QString::fromStdString(stagedFile.string()))
                                       .toString(QUrl::FullyEncoded)
                                       .toStdString());
    }
    void cancel(std::function<void()> completion) override { m_download->cancel(std::move(completion)); }
    void release() override { m_download->release(); }

private:
    explicit ChromiumEngineDownload(std::shared_ptr<sdk::ChromiumDownload> download)
        : m_download(std::move(download))
        , m_recovery(std::make_shared<ChromiumRecovery>(m_download->recovery()))
    {
    }

    // Each callback holds the adapter weakly. The adapter owns the download and the download
    // stores these callbacks, so a strong capture would form a cycle that keeps both alive. Each
    // also checks that the controller's handler is set, as calling an empty std::function throws.
    void connect()
    {
        const std::weak_ptr<ChromiumEngineDownload> weak = weak_from_this();
        // The engine reports the accepted path; the type comes from its state.
        m_download->onDestinationAccepted = [weak](std::optional<std::string>) {
            if (const auto self = weak.lock(); self && self->onDestinationAccepted)
                self->onDestinationAccepted(self->m_download->mimeType());
        };
        // The byte counts are dropped here; they can be read through receivedBytes() and
        // totalBytes().
        m_download->onProgress = [weak](std::int64_t, std::int64_t) {
            if (const auto self = weak.lock(); self && self->onProgress)
                self->onProgress();
        };
        m_download->onFinish = [weak] {
            if (const auto self = weak.lock(); self && self->onFinish)
                self->onFinish();
        };
        m_download->onFailure = [weak](sdk::ChromiumDownloadFailure failure) {
            const auto self = weak.lock();
            if (!self || !self->onFailure)
                return;
            // The first field tells a cancellation from a real failure. A cancellation carries no
            // text, while an error carries its description.
            if (std::holds_alternative<sdk::CancellationError>(failure))
                self->onFailure({true, {}});
            else
                self->onFailure({false, std::get<sdk::ChromiumError>(failure).description()});
        };
    }

    std::shared_ptr<sdk::ChromiumDownload> m_download;
    std::shared_ptr<ChromiumRecovery> m_recovery;
};

// An open directory dialog over the window.
} // namespace

// Finds a start point in the coordinates of the window's content: the click if there is one, else
// the screen's centre, else none. With the central widget at (0, 40) in the window, a click at
// (100, 90) becomes (100, 50). A main window without a central widget gives no point.
std::optional<QPointF> DownloadFlightOrigin::resolve(std::optional<QPointF> click, std::optional<QRectF> screen,
    const QWidget* window)
{
    if (!window)
        return std::nullopt;
    const auto* main = qobject_cast<const QMainWindow*>(window);
    const QWidget* content = main ? main->centralWidget() : window;
    if (!content)
        return std::nullopt;
    if (click)
        return QPointF(content->mapFrom(window, *click));
    if (screen)
        return QPointF(content->mapFromGlobal(screen->center()));
    return std::nullopt;
}

// ------------------------------------------------------------------------------ the window

class WindowDownloads::Window final : public downloads::DownloadWindow {
public:
    explicit Window(QWidget* window)
        : m_window(window)
    {
    }

    bool hasAttachedSheet() const override { return window::controls::hasAttachedSheet(m_window); }

    std::shared_ptr<downloads::DownloadFolderPanel> presentFolderPanel(PanelDone done) override
    {
        // The answer is given even when the window is already gone: done runs before this returns,
        // with no folder, and no panel comes back.
        if (!m_window) {
            done(std::nullopt);
            return nullptr;
        }
        auto* dialog = new QFileDialog(m_window, QStringLiteral("Choose a folder for this download."));
        dialog->setObjectName(QStringLiteral("downloads.folderPicker"));
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose Folder"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Both outcomes end in one call of done, and accepting with nothing selected counts as a
        // cancel. The selection is read here because the dialog deletes itself once closed.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
            const QStringList chosen = dialog->selectedFiles();
            if (result == QDialog::Accepted && !chosen.isEmpty())
                done(std::filesystem::path(chosen.front().toStdString()));
            else
                done(std::nullopt);
        });
        // open() returns at once and the answer arrives later through finished. Window modality
        // blocks this window but leaves others usable.
        dialog->open();
        hostLog().debug("The download folder picker shows");
        return std::make_shared<FileDialogPanel<downloads::DownloadFolderPanel>>(dialog);
    }

    std::optional<downloads::DownloadPoint> flightOrigin(std::optional<downloads::DownloadPoint> click) const override
    {
        if (!m_window)
            return std::nullopt;
        const QScreen* screen = m_window->screen();
        const auto origin =
            DownloadFlightOrigin::resolve(click ? std::optional(QPointF(click->x, click->y)) : std::nullopt,
                screen ? std::optional(QRectF(screen->geometry())) : std::nullopt, m_window);
        if (!origin)
            return std::nullopt;
        return downloads::DownloadPoint {origin->x(), origin->y()};
    }

private:
    QPointer<QWidget> m_window;
};

// ------------------------------------------------------------------------------ the close question

DownloadCloseConfirmation::DownloadCloseConfirmation(downloads::RegularDownloads& downloads, QWidget* window)
    : m_downloads(downloads)
    , m_window(window)
{
    // Subscribes first, then looks at the current value, so a question that was already open
    // before this object existed is shown too. The check for an existing alert in show() keeps
    // that from making two.
    follow();
    if (m_downloads.confirmingClose.peek())
        show();
}

DownloadCloseConfirmation::~DownloadCloseConfirmation()
{
    // The alert belongs to the window and could outlive this object, while its handlers capture
    // this; closing it here prevents a late click from reaching a destroyed object.
    withdraw();
}

void DownloadCloseConfirmation::follow()
{
    m_token = m_downloads.confirmingClose.subscribe([this] {
        if (m_downloads.confirmingClose.peek())
            show();
        else
            withdraw();
    });
}

void DownloadCloseConfirmation::show()
{
    // At most one alert exists at a time. m_alert empties by itself when the alert is deleted, so
    // a later question can open a new one.
    if (m_alert || !m_window)
        return;
    const auto texts = downloads::downloadCloseTexts(m_downloads.closingCount.peek());
    auto* alert = new QMessageBox(QMessageBox::Warning, QString::fromStdString(texts.title),
        QString::fromStdString(texts.title), QMessageBox::NoButton, m_window);
    alert->setObjectName(QStringLiteral("downloads.closeConfirmation"));
    alert->setInformativeText(QString::fromStdString(texts.message));
    auto* keep = alert->addButton(QString::fromStdString(texts.keep), QMessageBox::RejectRole);
    auto* discard = alert->addButton(QString::fromStdString(texts.discard), QMessageBox::DestructiveRole);
    // Keeping the downloads is both the default and the escape answer, so neither Enter nor Escape
    // discards anything unless the user moves to the other button.
    alert->setDefaultButton(keep);
    alert->setEscapeButton(keep);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Only the controller ends the question: each button answers it, and its answer closes the alert.
    QObject::connect(keep, &QPushButton::clicked, alert, [this] { m_downloads.resolveClose(false); });
    QObject::connect(discard, &QPushButton::clicked, alert, [this] { m_downloads.resolveClose(true); });
    // Handles an alert dismissed without a button's answer as keeping the downloads. The check
    // skips a question that is already settled, so it is not answered twice.
    QObject::connect(alert, &QDialog::rejected, alert, [this] {
        if (m_downloads.confirmingClose.peek())
            m_downloads.resolveClose(false);
    });
    m_alert = alert;
    alert->open();
    // Applies the layout now, since the log line below reads where the buttons are.
    alert->layout()->activate();
    hostLog().debug("The download close question reads \"" + texts.title + "\", \"" + texts.message
        + "\"; its buttons \"" + texts.keep + "\" at " + screenPlace(*keep) + ", \"" + texts.discard + "\" at "
        + screenPlace(*discard));
}

void DownloadCloseConfirmation::withdraw()
{
    // The member is emptied first, so a nested call finds nothing to close. Disconnecting before
    // close() matters as well: closing rejects the dialog, and the rejected handler could
    // otherwise answer a question that is merely being taken down.
    if (const QPointer<QMessageBox> alert = std::exchange(m_alert, nullptr)) {
        alert->disconnect();
        alert->close();
    }
}

// ------------------------------------------------------------------------------ the host's side

WindowDownloads::WindowDownloads()
{
    const auto clock = uikit::ChromeClock::system();
    m_controller =
        std::make_unique<downloads::RegularDownloads>(downloads::DownloadPanelContext {*clock.timers, *clock.executor});
    // Both hooks look at the public callbacks when called, not now, so they can be assigned after
    // construction. An unset canInteract counts as yes, and an unset capacityNotice is ignored.
    m_controller->canInteract = [this] { return !canInteract || canInteract(); };
    m_controller->capacityNotice = [this] {
        if (capacityNotice)
            capacityNotice();
    };
}

WindowDownloads::~WindowDownloads() = default;

bool WindowDownloads::admit(const std::shared_ptr<sdk::ChromiumDownload>& download, const PagePointer& from,
    QWidget* in, std::optional<ClickReader> click, SavedFeedback feedback, std::function<void()> returnToPage)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!download)
        return false;
    // The window adapter is reused while downloads come in for the same widget and replaced when
    // the widget changes.
    if (!m_window || in != m_windowWidget) {
        m_window = std::make_shared<Window>(in);
        m_windowWidget = in;
    }
    downloads::DownloadSource source;
    // The address serves only as an identity, which sourceChanged() and sourceClosed() pass again
    // to name the same page. The usable check holds the page weakly, so a download does not keep
    // it alive; a page that is gone, closing or crashed is not usable.
    source.identity = from.get();
    source.usable = [page = std::weak_ptr(from)] {
        const auto live = page.lock();
        return live && !live->isClosed() && !live->isClosing() && !live->isCrashed();
    };
    // Stays an empty function when no click reader was given. Otherwise the reader runs only when
    // the point is asked for, and an empty reader or one without a position gives no point.
    downloads::RegularDownloads::Click point;
    if (click) {
        point = [reader = std::move(*click)]() -> std::optional<downloads::DownloadPoint> {
            const auto at = reader ? reader() : std::nullopt;
            return at ? std::optional(downloads::DownloadPoint {at->x(), at->y()}) : std::nullopt;
        };
    }
    const std::string name = download->suggestedFilename();
    const bool taken = m_controller->admit(ChromiumEngineDownload::make(download), std::move(source), m_window,
        std::move(point), std::move(feedback), std::move(returnToPage));
    hostLog().debug("The download of \"" + name + "\" was " + (taken ? "admitted" : "refused"));
    // Only an admitted download with ticket 0 gets a new row subscription; one with a restart
    // ticket adds none. Failed and cancelled rows stay followed, as the cleanup below drops just
    // saved and vanished ones.
    if (taken && download->restartTicket() == 0) {
        // Rows that went or settled for good are no longer followed.
        std::erase_if(m_rowTokens, [](const auto& followed) {
            const auto row = followed.first.lock();
            return !row || row->phase.peek().kind == downloads::DownloadPhase::Kind::saved;
        });
        const auto& rows = m_controller->shelf()->list().rows;
        if (!rows.empty()) {
            // Takes the front row as the one just admitted, so this depends on the shelf listing
            // the newest first. The row is held weakly because the subscription sits on the row's
            // own phase, and a strong capture would keep the row alive through itself.
            const std::weak_ptr<downloads::DownloadTransfer> row = rows.front();
            m_rowTokens.emplace_back(row, rows.front()->phase.subscribe([row] {
                const auto transfer = row.lock();
                if (!transfer)
                    return;
                const auto& phase = transfer->phase.peek();
                // Path and message are added only when present, giving for example: The download
                // "a.zip" is saved at /home/a.zip.
                std::string line = "The download \"" + transfer->name.peek() + "\" is " + phaseName(phase.kind);
                if (phase.file)
                    line += " at " + phase.file->url.string();
                if (!phase.message.empty())
                    line += ": " + phase.message;
                hostLog().debug(line);
            }));
        }
    }
    return taken;
}

void WindowDownloads::prepareToClose(std::function<void(bool)> done)
{
    m_controller->prepareToClose(std::move(done));
}

void WindowDownloads::retireSession()
{
    m_controller->retireSession();
}

void WindowDownloads::sourceChanged(const PagePointer& page)
{
    m_controller->sourceChanged(page.get());
}

void WindowDownloads::sourceClosed(const PagePointer& page)
{
    m_controller->sourceClosed(page.get());
}

void WindowDownloads::present(QWidget* window)
{
    if (!m_window || m_windowWidget != window) {
        m_window = std::make_shared<Window>(window);
        m_windowWidget = window;
    }
    // The new question object is built before the old one is destroyed. The old one withdraws its
    // alert without answering, so a question that is still open carries on over the new window.
    m_confirmation = std::make_unique<DownloadCloseConfirmation>(*m_controller, window);
}

} // namespace plenix::host
