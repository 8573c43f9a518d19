/*
 * Finds out that a page's main document is a PDF, fetches it again and gives the clip a reader
 * over the fetched bytes. A finished load asks the page for its content type, fetch starts the
 * download, take claims the matching request, and fetched opens the file, removes its folder and
 * reports it. These steps run apart in time and share m_document and m_fetching: a new load raises
 * the one and clears the other, which makes answers for the earlier document stale.
 */
#include "app/host/PagePDFReport.h"

#include "app/host/HostLog.h"
#include "app/host/PageEdge.h"
#include "app/host/PlenixChromiumPage.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace plenix::host {

namespace {

// A fixed name in a fresh folder for each fetch: fetched can build the path again from the folder
// alone, and two fetches cannot collide.
constexpr const char* fetchedName = "document.pdf";

// The fetched document, open and nameless; closed with the last reader.
struct FetchedPDF {
    explicit FetchedPDF(int descriptor) : descriptor(descriptor) { }
    ~FetchedPDF() { ::close(descriptor); }
    // Each object closes its descriptor, so a copy would close the same number twice.
    FetchedPDF(const FetchedPDF&) = delete;
    FetchedPDF& operator=(const FetchedPDF&) = delete;
    const int descriptor;
};

// Gives exactly `count` bytes or none. pread may return fewer than asked, hence the loop, and a
// range past the end fails as a whole: 20 bytes from offset 90 of a 100 byte file reads 10, then
// 0, and answers nullopt. pread leaves the file position alone, so readers can share one
// descriptor.
std::optional<std::vector<std::uint8_t>> readRange(const FetchedPDF& file, std::uint32_t offset, std::uint32_t count)
{
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t read = ::pread(file.descriptor, bytes.data() + done, count - done, off_t(offset) + off_t(done));
        // A signal interrupted the call before it read anything; the same range is asked for
        // again.
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(read);
    }
    return bytes;
}

// A folder only this user can enter, for one fetch.
QString makeFetchFolder()
{
    // mkdtemp writes the final name over the X's in place, so the pattern has to be a writable
    // buffer of its own.
    QByteArray pattern = QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("plenix-pdf-XXXXXX")));
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return QFile::decodeName(pattern);
}

} // namespace

bool PagePDFReport::install(PlenixChromiumPage& adapter)
{
    // The engine's page is a child of the view it hands out.
    QWidget* view = adapter.nativeView();
    auto* page = adapter.clip() && view && adapter.clip()->isAncestorOf(view)
        ? view->findChild<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly)
        : nullptr;
    if (!page)
        return false;
    // The page owns the report as its QObject child, so no pointer is kept here.
    new PagePDFReport(adapter.clip(), page);
    return true;
}

PagePDFReport::PagePDFReport(ChromiumViewportClip* clip, QWebEnginePage* page)
    : QObject(page), m_clip(clip), m_page(page)
{
    // Counted when a load starts, not when it ends, so that answers for the old document are
    // already refused while the next one loads.
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        ++m_document;
        m_fetching.clear();
    });
    connect(page, &QWebEnginePage::loadFinished, this, &PagePDFReport::loaded);
    // The profile announces the downloads of all its pages, so take has to pick out its own.
    connect(page->profile(), &QWebEngineProfile::downloadRequested, this, &PagePDFReport::take);
}

void PagePDFReport::loaded(bool ok)
{
    if (!ok || !m_page)
        return;
    const QUrl address = m_page->url();
    const std::uint64_t document = m_document;
    // The engine's PDF viewer shows the document itself as the main frame's document, with the
    // document's type.
    m_page->runJavaScript(QStringLiteral("document.contentType"), QWebEngineScript::ApplicationWorld,
        [self = QPointer(this), address, document](const QVariant& type) {
            // The script answers later. The number catches a reload of the same address, the
            // address a page that moved on without raising the number.
            if (!self || !self->m_page || self->m_document != document || self->m_page->url() != address)
                return;
            if (type.toString() == QLatin1String(pdfType))
                self->fetch(address);
        });
}

void PagePDFReport::fetch(const QUrl& address)
{
    // A second finish for the same load starts no second download.
    if (m_fetching == address)
        return;
    m_fetching = address;
    // Set before the download is asked for, because take turns away a request whose address the
    // property does not hold.
    m_page->setProperty(fetchProperty, address);
    m_page->download(address, QLatin1String(fetchedName));
}

void PagePDFReport::take(QWebEngineDownloadRequest* request)
{
    // A request that fails one of these tests is neither accepted nor cancelled, and so stays open
    // to the profile's other listeners.
    if (!request || !m_page || request->page() != m_page || m_fetching.isEmpty() || request->url() != m_fetching
        || request->state() != QWebEngineDownloadRequest::DownloadRequested
        || m_page->property(fetchProperty).toUrl() != m_fetching)
        return;
    // Good for one request: m_fetching keeps its address, so without this a later ordinary
    // download of the same PDF would be claimed too.
    m_page->setProperty(fetchProperty, QVariant());
    const QString folder = makeFetchFolder();
    if (folder.isEmpty()) {
        request->cancel();
        return;
    }
    request->setDownloadDirectory(folder);
    request->setDownloadFileName(QLatin1String(fetchedName));
    const std::uint64_t document = m_document;
    // Connected before accept, so that the finish cannot be missed.
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [this, request, folder, document] { fetched(request, folder, document); });
    request->accept();
}

void PagePDFReport::fetched(QWebEngineDownloadRequest* request, const QString& folder, std::uint64_t document)
{
    if (!request->isFinished())
        return;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QLatin1String(fetchedName)));
    // A failed or cancelled download gives -1, and its folder is still removed below. O_NOFOLLOW
    // refuses a symbolic link in the file's place.
    const int descriptor = request->state() == QWebEngineDownloadRequest::DownloadCompleted
        ? ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)
        : -1;
    // The reader keeps the open file; its name goes at once.
    QDir(folder).removeRecursively();
    if (descriptor < 0)
        return;
    // From here the descriptor belongs to `file`, so the early returns below close it.
    auto file = std::make_shared<FetchedPDF>(descriptor);
    struct stat status {};
    // Measured through the descriptor, since the name is already gone. The reader counts in 32
    // bits, so 4294967295 bytes still pass and one more does not.
    if (::fstat(descriptor, &status) != 0 || status.st_size < 0
        || std::uint64_t(status.st_size) > std::numeric_limits<std::uint32_t>::max())
        return;
    if (!m_clip || !m_page || m_document != document || !m_clip->loadedPDF)
        return;
    const auto length = static_cast<std::uint32_t>(status.st_size);
    const std::string address = request->url().toString(QUrl::FullyEncoded).toStdString();
    hostLog().debug("The page shows a PDF of " + std::to_string(length) + " bytes");
    // The reader and its queued reads each hold a share of the file, which keeps it open until the
    // last of them goes.
    m_clip->loadedPDF(address, address, length,
        [file](std::uint32_t offset, std::uint32_t count, std::function<void(std::optional<std::vector<std::uint8_t>>)> done) {
            // Answered from the event loop, as the engine answers its reads.
            QMetaObject::invokeMethod(QCoreApplication::instance(),
                [file, offset, count, done = std::move(done)] { done(readRange(*file, offset, count)); },
                Qt::QueuedConnection);
        });
}

} // namespace plenix::host
