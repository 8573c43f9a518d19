// Data read out of pages: navigation history, find text, viewport image,
// DOM, MHTML archive, connection details, and opening local files.

#include "engine/framework/EnginePage.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <nlohmann/json.hpp>

#include <map>

namespace plenix::engine {

namespace {

using json = nlohmann::json;

// The longest title the history document carries, in UTF-8 bytes.
constexpr qsizetype maximumTitleBytes = 4096;
// Must stay below 1024, because an entry's one-based place has to fit the low 10 bits of its id;
// the static_assert below holds the two together.
constexpr int maximumHistoryEntries = 512;
// A save that has not finished by then is reported failed.
constexpr int archiveTimeoutMilliseconds = 60000;

// Null when there is no live handle, the handle is marked closed, or its page object is gone.
// Callers answer all three with replyClosed.
EnginePage* readablePage(QVKPage* page)
{
    auto* handle = livePage(page);
    return handle && !handle->closed && handle->page ? handle->page.data() : nullptr;
}

// A null `error` means success, so a successful reply may carry zero bytes. `user_data` has to
// stay valid until the posted call has run.
void replyLater(void* user_data, QVKBytesReply reply, QByteArray bytes, QByteArray error)
{
    // Captures by value, so the posted call owns its bytes after the caller returns. The pointer
    // given to `reply` dies with that call; a receiver that needs the data longer must copy it.
    postToMain([=] {
        if (!error.isNull())
            reply(user_data, nullptr, 0, error.constData());
        else
            reply(user_data, reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(), nullptr);
    });
}

void replyClosed(void* user_data, QVKBytesReply reply)
{
    replyLater(user_data, reply, {}, QByteArrayLiteral("This Chromium page is closed."));
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
QByteArray cutUtf8(QByteArray text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // `end` is the first byte to drop. While it is a continuation byte, the cut would fall inside
    // a character, so it moves back. With limit 4 and "abcé" (5 bytes), byte 4 continues é, byte 3
    // starts it, and "abc" remains. A split character would make the JSON dump() throw.
    qsizetype end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.truncate(end);
    return text;
}

constexpr int historyPlaceBits = 10;
static_assert(maximumHistoryEntries < (1 << historyPlaceBits));

// FNV-1a over the items' addresses, cut so that tag and place fit a positive 32-bit id.
uint32_t historyListTag(const QList<QWebEngineHistoryItem>& items)
{
    uint32_t hash = 2166136261u;
    auto mix = [&hash](const QByteArray& bytes) {
        for (const char c : bytes)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        // Ends each address with a byte that encoded URLs, being ASCII, never contain, so "ab","c"
        // and "a","bc" feed different bytes to the hash.
        hash = (hash ^ 0xFFu) * 16777619u;
    };
    for (const auto& item : items)
        mix(item.url().toEncoded());
    // Keeps 21 bits: 21 for the tag and 10 for the place leave the sign bit clear.
    return hash & ((1u << (31 - historyPlaceBits)) - 1);
}

std::string historyDocument(const QWebEngineHistory& history)
{
    // The tag covers the full list, even past the 512 entries written out, because historyEntry
    // hashes the full list too.
    const auto items = history.items();
    const uint32_t tag = historyListTag(items);
    json entries = json::array();
    const int count = std::min<int>(static_cast<int>(items.size()), maximumHistoryEntries);
    for (int i = 0; i < count; ++i) {
        const auto& item = items[i];
        QUrl url = item.url();
        if (url.scheme().isEmpty())
            url = QUrl(QStringLiteral("about:blank"));
        // With tag 5, the third entry gets 5 * 1024 + 3 = 5123. Counting places from one keeps the
        // id positive even when the tag is 0.
        entries.push_back({
            {"id", static_cast<int32_t>(tag << historyPlaceBits | static_cast<uint32_t>(i + 1))},
            {"url", url.toString(QUrl::FullyEncoded).toStdString()},
            {"title", cutUtf8(item.title().toUtf8(), maximumTitleBytes).toStdString()},
            {"canNavigate", item.isValid()},
        });
    }
    // An index outside the entries written out becomes -1, for instance 599 in a history of 600.
    const int current = history.currentItemIndex();
    return json {
        {"schemaVersion", 1},
        {"currentIndex", current >= 0 && current < count ? current : -1},
        {"entries", std::move(entries)},
    }
        .dump();
}

// Judges the connection by the address scheme alone. The certificate and mixed content fields are
// constants that keep the document's shape the same for every page.
std::string connectionDocument(const QUrl& url)
{
    const QString scheme = url.scheme();
    std::string connection = "empty";
    if (scheme == QLatin1String("https"))
        connection = "secure";
    else if (scheme == QLatin1String("http"))
        connection = "insecure";
    // QtWebEngine exposes no certificate of a loaded page, so none is reported.
    const bool available = scheme == QLatin1String("https") || scheme == QLatin1String("http");
    return json {
        {"schemaVersion", 1},
        {"available", available},
        {"url", url.isEmpty() ? std::string("about:blank") : url.toString(QUrl::FullyEncoded).toStdString()},
        {"connection", connection},
        {"certificate", nullptr},
        {"certificateChain", json::array()},
        {"certificateChainTruncated", false},
        {"certificateErrorCodes", json::array()},
        {"mixedContent",
            {{"displayed", false}, {"ran", false}, {"containedForm", false}, {"displayedWithCertificateErrors", false},
                {"ranWithCertificateErrors", false}}},
    }
        .dump();
}

struct ArchiveRequest {
    void* userData = nullptr;
    QVKBytesReply reply = nullptr;
    bool answered = false;
};

// Requests awaiting their file, keyed by its full path. There is no lock, so every user has to run
// on the same thread.
std::map<QString, std::shared_ptr<ArchiveRequest>>& archiveRequests()
{
    static std::map<QString, std::shared_ptr<ArchiveRequest>> all;
    return all;
}

// Completion, failure and timeout all end here. The first to arrive removes the request and
// answers it; later calls find nothing and return, so `reply` is called once per request.
void finishArchive(const QString& path, QByteArray error)
{
    auto found = archiveRequests().find(path);
    if (found == archiveRequests().end())
        return;
    auto request = found->second;
    archiveRequests().erase(found);
    QByteArray bytes;
    // A finished download still counts as failed if its file can't be opened or is empty.
    if (error.isNull()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        if (bytes.isEmpty())
            error = QByteArrayLiteral("The web archive could not be written.");
    }
    // The contents are in memory by now and the file is closed, so it is removed whatever the
    // outcome.
    QFile::remove(path);
    replyLater(request->userData, request->reply, bytes, error);
}

} // namespace

// Resolves an id from historyDocument against the present list. If the addresses have changed
// since, the tag no longer matches and the id is refused rather than pointing at another entry.
std::optional<QWebEngineHistoryItem> historyEntry(const QWebEngineHistory& history, int32_t id)
{
    if (id < 1)
        return std::nullopt;
    const auto items = history.items();
    // Undoes the packing: 5123 gives place 3 and tag 5.
    const auto place = static_cast<uint32_t>(id) & ((1u << historyPlaceBits) - 1);
    const auto tag = static_cast<uint32_t>(id) >> historyPlaceBits;
    if (place < 1 || place > static_cast<uint32_t>(std::min<qsizetype>(items.size(), maximumHistoryEntries))
        || tag != historyListTag(items))
        return std::nullopt;
    const auto& item = items[place - 1];
    return item.isValid() ? std::optional(item) : std::nullopt;
}

// Claims only saves begun by page_create_mhtml_archive, recognised by their path; any other
// download is left untouched.
void takeSavePageDownload(QWebEngineDownloadRequest* download)
{
    if (!download || !download->isSavePageDownload())
        return;
    const QString path = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    if (!archiveRequests().contains(path))
        return;
    const auto settle = [download, path] {
        if (!download->isFinished())
            return;
        if (download->state() == QWebEngineDownloadRequest::DownloadCompleted)
            finishArchive(path, {});
        else
            finishArchive(path, QByteArrayLiteral("The web archive could not be written."));
    };
    // Connected before accept(), so a finish during that call is noticed. With `download` as
    // context, the connection ends when it is destroyed.
    QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged, download, settle);
    if (download->state() == QWebEngineDownloadRequest::DownloadRequested)
        download->accept();
    // Covers a download that had already finished when it was handed over; otherwise this returns
    // at once and the signal does the work.
    settle();
}

void page_copy_navigation_history_json(QVKPage* page, void* user_data, QVKBytesReply reply)
{
    if (!reply)
        return;
    auto* engine = readablePage(page);
    if (!engine)
        return replyClosed(user_data, reply);
    replyLater(user_data, reply, QByteArray::fromStdString(historyDocument(*engine->history())), {});
}

void page_copy_initial_find_text(QVKPage* page, void* user_data, QVKBytesReply reply)
{
    if (!reply)
        return;
    auto* engine = readablePage(page);
    if (!engine)
        return replyClosed(user_data, reply);
    // With nothing selected this is a success of zero bytes, not an error.
    replyLater(user_data, reply, engine->selectedText().toUtf8(), {});
}

void page_capture_viewport_png(QVKPage* page, void* user_data, QVKBytesReply reply)
{
    captureViewportPNG(page, user_data, reply, std::nullopt);
}

void captureViewportPNG(QVKPage* page, void* user_data, QVKBytesReply reply, std::optional<int> largestSide)
{
    if (!reply)
        return;
    auto* handle = livePage(page);
    if (!handle || handle->closed || !handle->view || !handle->page)
        return replyClosed(user_data, reply);
    // Before its document painted, or while hidden, the view shows its clear colour or the previous
    // document: that is no picture of the page.
    const QPointer<EnginePage> engine = handle->page;
    // The callback may run after the page or view is destroyed. These pointers then turn null,
    // which is why everything is checked again inside it.
    const QPointer<QWebEngineView> view = handle->view;
    engine->pixels().whenPainted([engine, view, user_data, reply, largestSide](bool painted) {
        if (!engine || !view || !engine->handle() || engine->handle()->closed)
            return replyClosed(user_data, reply);
        std::optional<QImage> image = painted ? engine->pixels().capture(*view) : std::nullopt;
        // Only shrinks, keeping proportions: with a limit of 800, 1600x900 becomes 800x450, while
        // 640x480 stays as it is.
        if (image && largestSide && (image->width() > *largestSide || image->height() > *largestSide))
            image = image->scaled(*largestSide, *largestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image || image->isNull() || !image->save(&buffer, "PNG"))
            return replyLater(user_data, reply, {}, QByteArrayLiteral("The viewport could not be captured."));
        replyLater(user_data, reply, bytes, {});
    });
}

void page_current_dom(QVKPage* page, void* user_data, QVKBytesReply reply)
{
    if (!reply)
        return;
    auto* engine = readablePage(page);
    if (!engine)
        return replyClosed(user_data, reply);
    // toHtml answers later, so the callback holds only the receiver's values and doesn't touch the
    // page.
    engine->toHtml([user_data, reply](const QString& html) { replyLater(user_data, reply, html.toUtf8(), {}); });
}

void page_create_mhtml_archive(QVKPage* page, void* user_data, QVKBytesReply reply)
{
    if (!reply)
        return;
    auto* engine = readablePage(page);
    if (!engine)
        return replyClosed(user_data, reply);
    // Archives are written into a folder only this user can enter, so no
    // one else can place or read a file under the name the engine writes.
    static QTemporaryDir archives(QDir(QDir::tempPath()).filePath(QStringLiteral("qvk-archives-XXXXXX")));
    // The folder is made once, on the first request, and shared by all later ones.
    if (!archives.isValid())
        return replyLater(user_data, reply, {}, QByteArrayLiteral("The web archive could not be written."));
    const QString path =
        QDir(archives.path())
            .filePath(QStringLiteral("%1.mhtml").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // Registered before save(), since takeSavePageDownload ignores paths it doesn't find here.
    archiveRequests()[path] = std::make_shared<ArchiveRequest>(ArchiveRequest {user_data, reply});
    // The timer is not cancelled when the archive finishes; it then finds no request and does
    // nothing.
    QTimer::singleShot(archiveTimeoutMilliseconds, qApp,
        [path] { finishArchive(path, QByteArrayLiteral("The web archive could not be written.")); });
    engine->save(path, QWebEngineDownloadRequest::MimeHtmlSaveFormat);
}

void page_copy_connection_details_json(QVKPage* page, void* user_data, QVKBytesReply reply)
{
    if (!reply)
        return;
    auto* engine = readablePage(page);
    if (!engine)
        return replyClosed(user_data, reply);
    replyLater(user_data, reply, QByteArray::fromStdString(connectionDocument(engine->url())), {});
}

void page_open_local_file(QVKPage* page, const char* file_url_utf8, void* user_data, QVKBytesReply reply)
{
    if (!reply)
        return;
    auto* engine = readablePage(page);
    if (!engine)
        return replyClosed(user_data, reply);
    const QUrl url = file_url_utf8 ? QUrl(QString::fromUtf8(file_url_utf8)) : QUrl();
    // A null argument becomes an empty URL and fails here, as do web addresses, folders and
    // missing files.
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile())
        return replyLater(user_data, reply, {}, QByteArrayLiteral("The file could not be opened."));
    engine->load(url);
    // Empty success means the load was started, not that the document has loaded.
    replyLater(user_data, reply, {}, {});
}

} // namespace plenix::engine
