// Downloads a page starts. QtWebEngine wants a download accepted while it is
// announced, long before the client has chosen where it goes, so every one is
// written to a file of fixed name in a folder of its own and moved to the
// client's destination once complete. The web's suggested name is only
// reported: it never takes part in a path, and a failed or cancelled
// download leaves nothing under the final name.

#include "engine/framework/EnginePage.h"
#include "engine/framework/PagePDFs.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QSaveFile>
#include <QWebEngineDownloadRequest>
#include <QWebEngineView>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>
#include <sys/stat.h>

// The framework's download handle, live from its announcement until the
// client releases it.
struct QVKDownload {
    QPointer<QWebEngineDownloadRequest> request;
    // Receives the request's signals, so a release cuts them all at once.
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
    QString stagingFolder;
    QString stagingPath;
    std::optional<QString> destination;
    bool destinationResolved = false;
    // The engine finished writing the staging file.
    bool written = false;
    // A state past which nothing more is reported: complete, cancelled, failed.
    bool ended = false;
    std::string suggestedName;
};

namespace plenix::engine {

namespace {

constexpr const char* stagingFileName = "download";
// The page's own fetch of a PDF it shows marks the page with the address; that download is the
// PDF report's alone and never reaches the client's downloads.
constexpr const char* pdfFetchProperty = PDFReports::fetchProperty;

std::set<QVKDownload*>& liveDownloads()
{
    static std::set<QVKDownload*> downloads;
    return downloads;
}

QVKDownload* liveDownload(QVKDownload* download)
{
    return liveDownloads().contains(download) ? download : nullptr;
}

// A new folder only this user can enter, under the profile root (or the
// system's temporary folder without one); empty when none can be made.
QString makeStagingFolder()
{
    QString root = userDataDirectory();
    root = root.isEmpty() ? QDir::tempPath() : QDir(root).filePath(QStringLiteral("Download Staging"));
    const QByteArray rootPath = QFile::encodeName(root);
    if (::mkdir(rootPath.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    QByteArray pattern = rootPath + "/plenix-download-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return QFile::decodeName(pattern);
}

// Removes the folder now and sweeps it again a little later: a download cancelled
// as it finishes is reported finished while the engine's file thread may still
// write, and even recreate, its file.
void sweepStagingFolderLater(const QString& folder)
{
    if (!QCoreApplication::instance())
        return;
    for (const int delay : {500, 2000, 10000})
        QTimer::singleShot(delay, QCoreApplication::instance(), [folder] { QDir(folder).removeRecursively(); });
}

void removeStagingFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    sweepStagingFolderLater(folder);
}

// The engine may still write into the folder until the request has finished,
// so the folder goes only then.
void removeStaging(QVKDownload& download)
{
    const QString folder = std::exchange(download.stagingFolder, QString());
    if (folder.isEmpty())
        return;
    auto* request = download.request.data();
    if (!request || request->isFinished()) {
        removeStagingFolder(folder);
        return;
    }
    QObject::connect(request, &QWebEngineDownloadRequest::isFinishedChanged, request,
        [folder] { removeStagingFolder(folder); });
    QObject::connect(request, &QObject::destroyed, [folder] { removeStagingFolder(folder); });
    // A request whose engine side has already ended may never report finishing.
    sweepStagingFolderLater(folder);
}

// Reports the download's state; the texts live for the call only.
void report(QVKDownload& download, QVKDownloadStatus status, const QString& error = {})
{
    const auto* table = client();
    if (!table || !table->download_state_changed)
        return;
    QVKDownloadStateV2 state {};
    state.struct_size = sizeof state;
    state.status = status;
    QByteArray url, mime;
    const QByteArray errorText = error.toUtf8();
    if (auto* request = download.request.data()) {
        state.received_bytes = request->receivedBytes();
        state.total_bytes = request->totalBytes();
        url = request->url().toEncoded();
        mime = request->mimeType().toUtf8();
        if (request->state() == QWebEngineDownloadRequest::DownloadInterrupted)
            state.interrupt_reason = static_cast<int32_t>(request->interruptReason());
    }
    state.original_url_utf8 = url.constData();
    state.current_url_utf8 = url.constData();
    state.mime_type_utf8 = mime.constData();
    state.error_utf8 = error.isEmpty() ? nullptr : errorText.constData();
    table->download_state_changed(table->user_data, &download, &state);
}

void end(QVKDownload& download, QVKDownloadStatus status, const QString& error = {})
{
    if (download.ended)
        return;
    download.ended = true;
    removeStaging(download);
    report(download, status, error);
}

// Puts the written file exactly at its destination: renamed within one file
// system, else copied through a temporary file that only replaces the
// destination once whole.
bool moveToDestination(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), error);
    if (!error)
        return true;
    if (error != std::errc::cross_device_link)
        return false;
    QFile source(from);
    QSaveFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    return target.commit();
}

// Once both the file is written and its destination known, the download ends.
void settle(QVKDownload& download)
{
    if (download.ended || !download.written || !download.destinationResolved)
        return;
    if (!download.destination) {
        end(download, QVKDownloadStatusCancelled);
        return;
    }
    if (!moveToDestination(download.stagingPath, *download.destination)) {
        // The bytes are whole: they stay where they were written, and the message says where.
        download.stagingFolder.clear();
        end(download, QVKDownloadStatusInterrupted,
            QStringLiteral("The download could not be saved at its destination. The file was kept at %1.")
                .arg(download.stagingPath));
        return;
    }
    end(download, QVKDownloadStatusComplete);
}

void onRequestState(QVKDownload& download)
{
    auto* request = download.request.data();
    if (!request || download.ended)
        return;
    switch (request->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted:
        download.written = true;
        // Until the client has chosen a destination it hears the whole file as progress.
        if (!download.destinationResolved)
            report(download, QVKDownloadStatusInProgress);
        settle(download);
        return;
    case QWebEngineDownloadRequest::DownloadCancelled:
        end(download, QVKDownloadStatusCancelled);
        return;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        // The client reads the reason code behind this prefix; QtWebEngine's reasons are the engine's numbers.
        end(download, QVKDownloadStatusInterrupted,
            QStringLiteral("Chromium download failed: ") + request->interruptReasonString());
        return;
    default:
        report(download, QVKDownloadStatusInProgress);
        return;
    }
}

// The recovery record's state: the page the download came from, the address it came from and
// the page's address then. A restart downloads that address again from the same page, while
// the page still shows what it showed.
struct Recovery {
    QPointer<EnginePage> page;
    QUrl address;
    QUrl pageAddress;
};

uint8_t recoveryIsCurrent(void* data)
{
    const auto* recovery = static_cast<Recovery*>(data);
    return recovery->page && !recovery->page->isCrashed() && recovery->page->url() == recovery->pageAddress ? 1 : 0;
}

uint8_t recoveryRestart(void* data, uint64_t ticket)
{
    auto* recovery = static_cast<Recovery*>(data);
    if (ticket == 0 || recoveryIsCurrent(data) == 0 || !recovery->address.isValid())
        return 0;
    recovery->page->restartTicket = ticket;
    recovery->page->download(recovery->address);
    return 1;
}

void recoveryRelease(void* data)
{
    delete static_cast<Recovery*>(data);
}

// Remembers, for each page's view, the time of the last left press or release it was given,
// in the seconds the client's windows record their clicks in.
class DownloadInputWatch final : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const auto type = event->type();
        if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) || !receiver->isWidgetType())
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        for (auto* widget = static_cast<QWidget*>(receiver); widget; widget = widget->parentWidget()) {
            if (auto* view = qobject_cast<QWebEngineView*>(widget)) {
                if (auto* page = dynamic_cast<EnginePage*>(view->page()))
                    page->lastInputTime = double(mouse->timestamp()) / 1000.0;
                break;
            }
        }
        return false;
    }
};

} // namespace

void watchDownloadInput()
{
    static DownloadInputWatch* watch = nullptr;
    if (watch || !QCoreApplication::instance())
        return;
    watch = new DownloadInputWatch;
    watch->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

void takeDownload(QWebEngineDownloadRequest* request)
{
    if (!request || request->isSavePageDownload() || request->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    if (const auto* page = request->page(); page && page->property(pdfFetchProperty).toUrl() == request->url())
        return;
    const auto* table = client();
    const QString folder = makeStagingFolder();
    if (!table || !table->download_created_with_recovery || folder.isEmpty()) {
        request->cancel();
        return;
    }
    auto* download = new QVKDownload;
    download->request = request;
    download->stagingFolder = folder;
    download->stagingPath = QDir(folder).filePath(QLatin1String(stagingFileName));
    download->suggestedName = request->suggestedFileName().toStdString();
    liveDownloads().insert(download);
    request->setDownloadDirectory(folder);
    request->setDownloadFileName(QLatin1String(stagingFileName));
    const auto changed = [download] { onRequestState(*download); };
    QObject::connect(request, &QWebEngineDownloadRequest::stateChanged, download->receiver.get(), changed);
    QObject::connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, download->receiver.get(), changed);
    QObject::connect(request, &QWebEngineDownloadRequest::isPausedChanged, download->receiver.get(), changed);
    request->accept();

    auto* page = dynamic_cast<EnginePage*>(request->page());
    QVKPage* pageHandle = page ? livePage(page->handle()) : nullptr;
    // A new download carries no ticket; the page's next download after a restart carries its ticket.
    const std::uint64_t restartTicket = page ? std::exchange(page->restartTicket, 0) : 0;
    const double inputTime = page ? page->lastInputTime : 0;
    const QVKDownloadRecovery recovery {new Recovery {page, request->url(), page ? page->url() : QUrl()},
        &recoveryIsCurrent, &recoveryRestart, &recoveryRelease};
    const std::string name = download->suggestedName;
    table->download_created_with_recovery(table->user_data, pageHandle, download, name.empty() ? nullptr : name.c_str(),
        inputTime, restartTicket, recovery);
}

void destroyDownloads()
{
    for (QVKDownload* download : liveDownloads()) {
        if (download->request && !download->request->isFinished())
            download->request->cancel();
        removeStaging(*download);
        delete download;
    }
    liveDownloads().clear();
}

void download_set_destination(QVKDownload* handle, const char* path_utf8)
{
    auto* download = liveDownload(handle);
    if (!download || download->destinationResolved || download->ended)
        return;
    download->destinationResolved = true;
    const QString path = path_utf8 ? QString::fromUtf8(path_utf8) : QString();
    // Only an absolute path names a place; anything else means no destination.
    if (!path.isEmpty() && QDir::isAbsolutePath(path))
        download->destination = QDir::cleanPath(path);
    if (!download->destination && download->request && !download->request->isFinished())
        download->request->cancel();
    const auto accepted = download->destination ? std::optional(download->destination->toStdString()) : std::nullopt;
    // The client hears the accepted destination before the download can end.
    postToMain([handle, accepted] {
        const auto* table = client();
        if (!liveDownload(handle))
            return;
        if (table && table->download_destination_accepted)
            table->download_destination_accepted(table->user_data, handle, accepted ? accepted->c_str() : nullptr);
        if (liveDownload(handle))
            settle(*handle);
    });
}

void download_cancel(QVKDownload* handle, void* user_data, QVKDoneReply reply)
{
    if (auto* download = liveDownload(handle); download && !download->ended) {
        if (download->request && !download->request->isFinished())
            download->request->cancel();
        // A written file still waiting for its destination is cancelled here.
        end(*download, QVKDownloadStatusCancelled);
    }
    if (reply)
        postToMain([=] { reply(user_data); });
}

uint32_t download_get_control_state(QVKDownload* handle)
{
    auto* download = liveDownload(handle);
    auto* request = download && !download->ended ? download->request.data() : nullptr;
    if (!request || request->state() != QWebEngineDownloadRequest::DownloadInProgress)
        return 0;
    return request->isPaused() ? QVKDownloadCanResume | QVKDownloadIsPaused : QVKDownloadCanPause;
}

uint8_t download_set_paused(QVKDownload* handle, uint8_t paused)
{
    const uint32_t control = download_get_control_state(handle);
    auto* request = control != 0 ? handle->request.data() : nullptr;
    if (paused == 1 && (control & QVKDownloadCanPause)) {
        request->pause();
        return 1;
    }
    if (paused == 0 && (control & QVKDownloadCanResume)) {
        request->resume();
        return 1;
    }
    return 0;
}

void download_release(QVKDownload* handle)
{
    auto* download = liveDownload(handle);
    if (!download)
        return;
    liveDownloads().erase(download);
    if (download->request) {
        QObject::disconnect(download->request, nullptr, download->receiver.get(), nullptr);
        if (!download->request->isFinished())
            download->request->cancel();
    }
    removeStaging(*download);
    // Freed from the event loop: the release may come inside one of its own signals.
    postToMain([download] { delete download; });
}

} // namespace plenix::engine
