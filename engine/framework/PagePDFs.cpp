/*
 * Watches a page for a main document whose type is PDF, downloads its address a second time into a
 * temporary folder and passes the bytes on as an open descriptor. Signals drive each step: a
 * finished load asks the document for its type, a match starts the download, the profile's
 * download signal claims it, and its finish opens the file, removes the folder and hands the
 * descriptor over. m_document and m_fetching tie these late answers to the load they began with,
 * so after a new load nothing of the old one is reported.
 */
#include "engine/framework/PagePDFs.h"

#include "engine/framework/PagePickups.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace plenix::engine {

namespace {

constexpr const char* fetchedName = "document.pdf";
constexpr const char* loadedSignature = "plenixLoadedPDF(QString,int,quint32)";

// A folder only this user can enter, for one fetch.
QString makeFetchFolder()
{
    // mkdtemp overwrites the six X's in this buffer with the name it made, so the pattern has to
    // be a writable copy and is read again after the call. An empty result means that no folder
    // was made.
    QByteArray pattern = QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("plenix-pdf-XXXXXX")));
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return QFile::decodeName(pattern);
}

} // namespace

void EnginePageView::plenixReportPDFs()
{
    if (!page() || m_reportingPDFs)
        return;
    m_reportingPDFs = true;
    new PDFReports(this, page());
}

PDFReports::PDFReports(EnginePageView* view, QWebEnginePage* page)
    : QObject(page)
    , m_view(view)
    , m_page(page)
{
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        ++m_document;
        m_fetching.clear();
    });
    connect(page, &QWebEnginePage::loadFinished, this, &PDFReports::loaded);
    // The profile announces the downloads of every page that shares it, so take() has to pick its
    // own out.
    connect(page->profile(), &QWebEngineProfile::downloadRequested, this, &PDFReports::take);
}

void PDFReports::loaded(bool ok)
{
    if (!ok || !m_page)
        return;
    const QUrl address = m_page->url();
    const std::uint64_t document = m_document;
    // The engine's PDF viewer shows the document itself as the main frame's document, with the
    // document's type.
    m_page->runJavaScript(QStringLiteral("document.contentType"), QWebEngineScript::ApplicationWorld,
        [self = QPointer(this), address, document](const QVariant& type) {
        if (!self || !self->m_page || self->m_document != document || self->m_page->url() != address)
            return;
        if (type.toString() == QLatin1String(pdfType))
            self->fetch(address);
    });
}

void PDFReports::fetch(const QUrl& address)
{
    if (m_fetching == address)
        return;
    m_fetching = address;
    // Set before download(), so that the mark is already there when the profile announces the
    // request.
    m_page->setProperty(fetchProperty, address);
    m_page->download(address, QLatin1String(fetchedName));
}

void PDFReports::take(QWebEngineDownloadRequest* request)
{
    if (!request || !m_page || request->page() != m_page || m_fetching.isEmpty() || request->url() != m_fetching
        || request->state() != QWebEngineDownloadRequest::DownloadRequested
        || m_page->property(fetchProperty).toUrl() != m_fetching)
        return;
    // The mark serves one request; a later download of the same address by the user is then an
    // ordinary one.
    m_page->setProperty(fetchProperty, QVariant());
    const QString folder = makeFetchFolder();
    if (folder.isEmpty()) {
        request->cancel();
        return;
    }
    request->setDownloadDirectory(folder);
    request->setDownloadFileName(QLatin1String(fetchedName));
    const std::uint64_t document = m_document;
    m_request = request;
    m_folder = folder;
    // The request is the context, so the folder goes even when this page went first.
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, request,
        [self = QPointer(this), request, folder, document] {
        if (self)
            self->fetched(request, folder, document);
        else if (request->isFinished())
            QDir(folder).removeRecursively();
    });
    request->accept();
}

PDFReports::~PDFReports()
{
    if (m_request && !m_request->isFinished())
        m_request->cancel();
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

void PDFReports::fetched(QWebEngineDownloadRequest* request, const QString& folder, std::uint64_t document)
{
    if (!request->isFinished())
        return;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QLatin1String(fetchedName)));
    const int descriptor = request->state() == QWebEngineDownloadRequest::DownloadCompleted
        ? ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)
        : -1;
    // The receiver keeps the open file; its name goes at once.
    QDir(folder).removeRecursively();
    // m_folder may already name the folder of a later fetch, which the destructor still has to
    // remove.
    if (m_folder == folder) {
        m_folder.clear();
        m_request.clear();
    }
    if (descriptor < 0)
        return;
    struct stat status { };
    QObject* receiver = m_view ? answering(m_view, loadedSignature) : nullptr;
    // The length travels as 32 bits: 4294967295 bytes still pass, 4294967296 do not.
    if (::fstat(descriptor, &status) != 0 || status.st_size < 0
        || std::uint64_t(status.st_size) > std::numeric_limits<std::uint32_t>::max() || !receiver || !m_page
        || m_document != document) {
        ::close(descriptor);
        return;
    }
    const auto length = static_cast<quint32>(status.st_size);
    // A false result means that no call took place, so the descriptor is still ours to close.
    if (!QMetaObject::invokeMethod(receiver, "plenixLoadedPDF", Qt::DirectConnection,
            Q_ARG(QString, request->url().toString(QUrl::FullyEncoded)), Q_ARG(int, descriptor),
            Q_ARG(quint32, length)))
        ::close(descriptor);
}

} // namespace plenix::engine
