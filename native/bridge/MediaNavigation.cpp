/*
 * Diverts a main-frame PDF, image or video response into a local file over a browser's DevTools
 * channel, and reports the page's history. attach() sets up interception; a fitting paused
 * response becomes the single current operation and is announced under a token. The caller answers
 * with accept() or decline(). After accept(), reads are requested on the main queue and written on
 * the operation's own queue, in turn, until "acquired", and commit() then moves the page to a
 * placeholder address. Tokens, the navigation generation and isCurrent() keep late answers from
 * touching a newer operation.
 */
#include "native/bridge/MediaNavigation.h"

#include "native/bridge/DevToolsJson.h"
#include "platform/SerialQueue.h"
#include "platform/Uuid.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace plenix::native {

using nlohmann::json;

namespace {

// Used for two limits in send(): posts waiting on the main queue, and those posts plus unanswered
// callbacks.
constexpr std::size_t maximumOutstanding = 32;
constexpr std::size_t maximumQueuedPauses = 8;
// A full 65,536-byte read takes 87,384 characters in base64, so a chunk's answer fits well inside
// this.
constexpr std::size_t maximumResultBytes = 2'097'152;
constexpr std::size_t maximumEventBytes = 262'144;
constexpr std::size_t maximumAddressBytes = 16'384;
constexpr std::size_t maximumSameDocumentCharacters = 16'384;
constexpr std::int64_t maximumPdfBytes = 67'108'864;
constexpr std::int64_t maximumMediaBytes = 134'217'728;
// Both the size asked of IO.read and the largest decoded chunk accepted. A PDF at its limit of
// 67,108,864 bytes takes at least 1,024 reads.
constexpr std::int64_t chunkBytes = 65'536;
constexpr std::size_t maximumRestoreEntries = 128;
// Counted from the offer and not renewed by progress, so it spans the wait for accept(), the
// transfer and the wait for commit().
constexpr auto deadlineDelay = std::chrono::seconds(60);
constexpr auto progressInterval = std::chrono::milliseconds(100);
// The restore script spells this prefix out again, and history reports recognise such entries
// because it begins with syntheticPrefix; change the three together.
constexpr std::string_view mediaEntryPrefix = "about:blank#plenix-media-";
constexpr std::string_view syntheticPrefix = "about:blank#plenix-";

constexpr const char* inspectionLimit =
    "This page exceeded the media inspection limit. Ordinary browsing remains available.";
constexpr const char* inspectionUnavailable =
    "Native media inspection is unavailable. Ordinary browsing remains available; reopen the page to retry.";
constexpr const char* traversalUnavailable = "The browser could not traverse this history entry. Retry its address.";
constexpr const char* timedOut = "Resource acquisition timed out. Retry the address.";
constexpr const char* noStream = "The browser could not acquire this response.";
constexpr const char* noFile = "Cannot create the resource cache file.";
constexpr const char* interrupted = "The resource transfer was interrupted.";
constexpr const char* incomplete = "The resource is incomplete or could not be saved.";
constexpr const char* entryChanged = "The history entry changed during reload. Retry the address.";

// Changes ASCII letters alone, whatever the locale: 'A' (65) becomes 'a' (97), and bytes of a
// multi-byte character pass through.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The whole text must be a number once outer spaces and tabs are gone: " 1024 " gives 1024, while
// "10, 10", an empty text or an overflowing value gives nothing. A negative number does parse, so
// the caller has to check the sign.
std::optional<std::int64_t> contentLength(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<std::string> mediaKindOf(const std::string& type)
{
    if (type == "application/pdf")
        return "pdf";
    if (type == "image/png" || type == "image/jpeg" || type == "image/webp" || type == "image/svg+xml")
        return "image";
    if (type == "video/mp4" || type == "video/quicktime")
        return "video";
    return std::nullopt;
}

// Counts UTF-8 characters, not bytes: "é" is C3 A9, where A9 masked with C0 gives 80 and is
// skipped, so the result is 1.
std::size_t characterCount(std::string_view text)
{
    // Continuation bytes do not start a character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Continues after a partial write from where it stopped and retries when a signal interrupts. Size
// zero succeeds without a system call, which lets an empty final read pass.
bool writeAll(int descriptor, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

// Outside test mode the variable is not even read, so the forced failures cannot reach ordinary
// use. The lookup itself is tested for being empty before it is called.
MediaSetupFailure mediaSetupFailureFromEnvironment(const EnvironmentLookup& environment)
{
    if (!environment || !testModeOn(environment))
        return MediaSetupFailure::none;
    const auto value = environment("PLENIX_MEDIA_SETUP_FAILURE");
    if (value == "fetch")
        return MediaSetupFailure::fetch;
    if (value == "1")
        return MediaSetupFailure::target;
    return MediaSetupFailure::none;
}

// The destination file: touched only on the acquisition's own queue.
struct MediaNavigation::FileWork {
    int descriptor = -1;
    // Only a file this acquisition made is removed: an existing one at the path is not ours.
    bool created = false;

    // Resetting the descriptor makes a second call harmless; otherwise it could close an unrelated
    // file that had been given the same number.
    void closeFile()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
    }
};

// State of one acquisition, owned by the main queue apart from `file`. Asynchronous steps compare
// its pointer with m_operation to learn whether they are still wanted.
struct MediaNavigation::Operation {
    std::string token;
    std::string requestId;
    std::string address;
    std::string original;
    std::string mediaKind;
    // Empty until accept(), which is how accept() and decline() tell an undecided offer from a
    // running transfer.
    std::string path;
    // The browser's stream handle; while it is empty, cancel() has no stream to close.
    std::string stream;
    std::uint64_t generation = 0;
    std::int64_t expectedBytes = 0;
    std::int64_t receivedBytes = 0;
    // Set once the full body is on disk and the browser's request is being aborted. commit()
    // requires it, and cancel() uses it to avoid failing the request twice.
    bool settled = false;
    // Empty at first, so the first chunk that does not end the transfer reports progress at once.
    std::optional<platform::Instant> lastProgress;
    // Shared with the queued work, so the work can finish or clean up the file after the operation
    // has been dropped.
    std::shared_ptr<FileWork> file = std::make_shared<FileWork>();
    // Last member: destroying the operation first runs what its queue still holds.
    std::unique_ptr<platform::SerialQueue> queue = std::make_unique<platform::SerialQueue>("browser.media-acquisition");
};

// What one read did on the acquisition's queue.
struct MediaNavigation::Chunk {
    bool written = false;
    bool ended = false;
    // Bytes received including this read, which becomes receivedBytes once the write has
    // succeeded.
    std::int64_t total = 0;
};

// Instances must be held by a shared_ptr, because callbacks capture shared_from_this() or
// weak_from_this(). Observation starts in attach() for the same reason: neither works inside the
// constructor.
std::shared_ptr<MediaNavigation> MediaNavigation::create(std::shared_ptr<engine::windowless::DevToolsSequence> sequence,
    Emitter emitter, Services services)
{
    return std::shared_ptr<MediaNavigation>(new MediaNavigation(std::move(sequence), std::move(emitter), services));
}

MediaNavigation::MediaNavigation(std::shared_ptr<engine::windowless::DevToolsSequence> sequence, Emitter emitter,
    Services services)
    : m_sequence(std::move(sequence))
    , m_emitter(std::move(emitter))
    , m_services(services)
{
}

MediaNavigation::~MediaNavigation() = default;

void MediaNavigation::announce(const std::string& name, json payload)
{
    if (m_closed || !m_emitter)
        return;
    m_emitter(name, payload);
}

// Usually posts the command to the main queue; an immediate one, or one that finds 32 posts
// waiting, is transmitted in the same call. A completion can therefore run before send() returns,
// with failure. When the object is closed or has no browser, the command is dropped and its
// completion does not run.
void MediaNavigation::send(const std::string& method, const json& parameters, Completion completion, bool immediate)
{
    if (m_closed || !m_browser)
        return;
    // Posted commands without a completion count here too: 30 unanswered callbacks and 2 waiting
    // posts make 32, so the next command that wants an answer is refused.
    if (completion && m_pendingCallbacks.size() + static_cast<std::size_t>(m_deferredCount) >= maximumOutstanding) {
        completion(false, json::object());
        return;
    }
    std::string text = devtools::jsonText(parameters);
    if (!immediate && m_deferredCount < static_cast<std::int32_t>(maximumOutstanding)) {
        ++m_deferredCount;
        m_services.main.post(
            [self = shared_from_this(), method, text = std::move(text), completion = std::move(completion)]() mutable {
            // Lowered before transmitting, since a refused command runs its completion right there
            // and that may call send() again.
            --self->m_deferredCount;
            self->transmit(method, text, std::move(completion));
        });
        return;
    }
    transmit(method, text, std::move(completion));
}

// Checks the state again because close() may have run while the command waited on the queue.
void MediaNavigation::transmit(const std::string& method, const std::string& parameters, Completion completion)
{
    if (m_closed || !m_browser)
        return;
    const std::int32_t id = m_sequence->take();
    // Registered before sending so that an answer finds its completion however early it comes. The
    // map gets a copy, which leaves the local one usable if the send is refused.
    if (completion)
        m_pendingCallbacks.emplace(id, completion);
    if (m_browser->devTools().send(id, method, parameters))
        return;
    if (completion) {
        m_pendingCallbacks.erase(id);
        completion(false, json::object());
    }
}

// Ids that are not in the map are ignored, which covers commands sent without a completion. A
// result that cannot be parsed within the limit counts as a failure even if the browser reported
// success.
void MediaNavigation::methodResult(std::int32_t id, bool success, std::string_view result)
{
    const auto found = m_pendingCallbacks.find(id);
    if (found == m_pendingCallbacks.end())
        return;
    // Taken out of the map before the call, because the completion may send further commands and
    // so change the map.
    Completion completion = std::move(found->second);
    m_pendingCallbacks.erase(found);
    const std::optional<json> object = devtools::parseObject(result, maximumResultBytes);
    if (object)
        completion(success, *object);
    else
        completion(false, json::object());
}

void MediaNavigation::event(std::string_view method, std::string_view parameters)
{
    if (m_closed)
        return;
    const std::optional<json> object = devtools::parseObject(parameters, maximumEventBytes);
    if (method == "Fetch.requestPaused") {
        if (object) {
            paused(*object);
            return;
        }
        // An unreadable pause yields no request id to continue, so interception is given up as a
        // whole. The cancel comes first because its Fetch.failRequest needs the Fetch domain still
        // enabled.
        cancel(std::nullopt);
        send("Fetch.disable", json::object());
        announce("unavailable", {{"message", inspectionLimit}});
        return;
    }
    if (object)
        pageEvent(method, *object);
}

// Observes before enabling anything, so early events are not missed, and sends the first commands
// immediately instead of posting them. Set-up then runs in two steps, interception and the main
// frame's id, and finishSetup() ends it.
void MediaNavigation::attach(std::shared_ptr<engine::windowless::WindowlessBrowser> browser)
{
    if (m_closed || !browser)
        return;
    m_browser = std::move(browser);
    m_registration = m_browser->devTools().observe(weak_from_this());
    send("Page.enable", json::object(), nullptr, true);
    // Two pauses per document: the request stage notes which request belongs to the main frame,
    // and the response stage has the headers that decide on a diversion.
    const json patterns = {{"patterns",
        json::array({{{"requestStage", "Request"}, {"resourceType", "Document"}},
            {{"requestStage", "Response"}, {"resourceType", "Document"}}})}};
    // A forced failure swaps in a method name the browser does not know, so the ordinary error
    // path runs.
    const bool fetchFails = m_services.setupFailure == MediaSetupFailure::fetch;
    const std::string target =
        m_services.setupFailure == MediaSetupFailure::target ? "Plenix.unsupported" : "Target.getTargetInfo";
    send(
        fetchFails ? "Plenix.unsupported" : "Fetch.enable", patterns,
        [this, self = shared_from_this(), target](bool success, const json&) {
        // A set-up that already ended (too many early pauses) needs no target.
        if (m_setUp)
            return;
        if (!success) {
            // Posted because a refused send runs this completion while attach() is still on the
            // stack.
            m_services.main.post([self] { self->finishSetup(false); });
            return;
        }
        send(target, json::object(), [this, self](bool found, const json& result) {
            // Used as the main frame's id: pauses and page events are matched against it, so an
            // empty one fails the set-up.
            m_targetId = devtools::text(devtools::member(result, "targetInfo"), "targetId");
            finishSetup(found && !m_targetId.empty());
        });
        },
        true);
}

// Ends the set-up once; later calls return at the first check. After success the early pauses are
// replayed in order of arrival, so that a request is noted before its response is judged.
void MediaNavigation::finishSetup(bool success)
{
    if (m_setUp || m_closed)
        return;
    // Must be set before the replay, or paused() would put the same pauses back in the queue.
    m_setUp = true;
    std::deque<json> queued;
    queued.swap(m_queuedPauses);
    if (success) {
        for (const json& pause : queued)
            paused(pause);
    } else {
        send("Fetch.disable", json::object());
    }
    announce("ready", {{"success", success}});
    if (!success)
        announce("unavailable", {{"message", inspectionUnavailable}});
}

void MediaNavigation::paused(const json& parameters)
{
    // Until the target id is known a main-frame pause cannot be told from a subframe's. Eight
    // pauses are kept; a ninth fails the set-up rather than hold more requests.
    if (!m_setUp) {
        if (m_queuedPauses.size() >= maximumQueuedPauses)
            finishSetup(false);
        else
            m_queuedPauses.push_back(parameters);
        return;
    }
    const std::string requestId = devtools::text(parameters, "requestId");
    const bool mainFrame = devtools::text(parameters, "frameId") == m_targetId;
    // Either field marks the response stage; a pause with neither is still at the request stage.
    if (parameters.contains("responseStatusCode") || parameters.contains("responseErrorReason")) {
        pausedResponse(parameters, requestId, mainFrame);
        return;
    }
    // A new main-frame request supersedes the acquisition in progress. The first address seen
    // since navigating() is kept, so a redirect from A to B is later offered with B as its url and
    // A as its original.
    if (mainFrame && !requestId.empty() && requestId != m_documentRequestId) {
        cancel(std::nullopt);
        m_documentRequestId = requestId;
        if (m_originalAddress.empty())
            m_originalAddress = devtools::text(devtools::member(parameters, "request"), "url");
    }
    continueRequest(requestId);
}

// Decides whether a response is diverted or continues as an ordinary load. Where a header is
// repeated, the last one counts.
void MediaNavigation::pausedResponse(const json& parameters, const std::string& requestId, bool mainFrame)
{
    std::string type;
    std::optional<std::int64_t> length;
    std::string disposition;
    std::optional<std::string> encoding;
    const json& headers = devtools::member(parameters, "responseHeaders");
    if (headers.is_array()) {
        for (const json& header : headers) {
            const std::string name = lowered(devtools::text(header, "name"));
            const std::string value = devtools::text(header, "value");
            if (name == "content-type")
                type = lowered(value.substr(0, value.find(';')));
            else if (name == "content-length")
                length = contentLength(value);
            else if (name == "content-disposition")
                disposition = lowered(value);
            else if (name == "content-encoding")
                encoding = lowered(value);
        }
    }
    const std::optional<std::string> kind = mediaKindOf(type);
    const json& request = devtools::member(parameters, "request");
    const std::string url = devtools::text(request, "url");
    const json& status = devtools::member(parameters, "responseStatusCode");
    const std::int64_t bytes = length.value_or(0);
    // The size must be known beforehand, since the transfer is checked against it; a missing or
    // malformed length becomes 0 and is refused. Encoded bodies are refused because their
    // Content-Length need not match the bytes written. Limits are inclusive: a PDF of 67,108,864
    // bytes qualifies and one byte more loads normally, while a video may reach 134,217,728.
    const bool candidate = mainFrame && requestId == m_documentRequestId && !m_operation && kind
        && status.is_number_integer() && status.get<std::int64_t>() == 200 && devtools::text(request, "method") == "GET"
        && (url.starts_with("http://") || url.starts_with("https://")) && url.size() <= maximumAddressBytes
        && m_originalAddress.size() <= maximumAddressBytes && !disposition.starts_with("attachment")
        && (!encoding || *encoding == "identity") && bytes > 0
        && bytes <= (*kind == "pdf" ? maximumPdfBytes : maximumMediaBytes);
    if (!candidate) {
        continueRequest(requestId);
        return;
    }
    offer(parameters, requestId, url, *kind, bytes);
}

// Leaves the response paused in the browser until accept(), decline(), a cancel or the deadline
// settles it.
void MediaNavigation::offer(const json&, const std::string& requestId, const std::string& url,
    const std::string& mediaKind, std::int64_t length)
{
    auto operation = std::make_shared<Operation>();
    operation->token = platform::Uuid::random().text();
    operation->requestId = requestId;
    operation->address = url;
    operation->original = m_originalAddress.empty() ? url : m_originalAddress;
    operation->mediaKind = mediaKind;
    operation->generation = m_generation;
    operation->expectedBytes = length;
    // Stored, with the deadline started, before the announcement, so a listener may accept or
    // decline from inside the emitter.
    m_operation = operation;
    m_deadline = m_services.timers.after(deadlineDelay, m_services.main,
        [weak = weak_from_this(), current = std::weak_ptr<Operation>(operation)] {
        const auto self = weak.lock();
        const auto operation = current.lock();
        if (self && operation && self->isCurrent(operation))
            self->fail(operation, timedOut);
    });
    announce("candidate",
        {{"token", operation->token}, {"url", operation->address}, {"original", operation->original},
            {"mediaKind", operation->mediaKind}, {"bytes", operation->expectedBytes},
            {"generation", operation->generation}});
}

// Serves both stages; a paused request stays blocked until it is continued or failed.
void MediaNavigation::continueRequest(const std::string& requestId)
{
    send("Fetch.continueRequest", {{"requestId", requestId}});
}

// Compares identity, not tokens: after forget(), a newer offer or close(), work begun for the old
// operation finds itself stale here.
bool MediaNavigation::isCurrent(const std::shared_ptr<Operation>& operation) const
{
    return operation && operation == m_operation && !m_closed;
}

// Takes effect once per offer, and just for the generation it was made in. Setting the path before
// the command goes out makes a second accept() or a late decline() a no-op.
void MediaNavigation::accept(const std::string& token, const std::string& path)
{
    const std::shared_ptr<Operation> operation = m_operation;
    if (!operation || operation->token != token || !operation->path.empty() || operation->generation != m_generation
        || path.empty())
        return;
    operation->path = path;
    send("Fetch.takeResponseBodyAsStream", {{"requestId", operation->requestId}},
        [this, self = shared_from_this(), operation](bool success, const json& result) {
        streamOpened(operation, success, result);
    });
}

void MediaNavigation::streamOpened(const std::shared_ptr<Operation>& operation, bool success, const json& result)
{
    const json& stream = devtools::member(result, "stream");
    // The operation ended while the stream was being opened, so cancel() had no handle yet; the
    // stream is closed here or it would stay open in the browser.
    if (!isCurrent(operation)) {
        if (stream.is_string())
            send("IO.close", {{"handle", stream}});
        return;
    }
    if (!success || !stream.is_string()) {
        fail(operation, noStream);
        return;
    }
    operation->stream = stream.get<std::string>();
    // The work shares the file but refers weakly to the operation, which owns this queue. `main`
    // is captured by reference and must outlive the queued work.
    operation->queue->post([file = operation->file, path = operation->path, weak = weak_from_this(),
                               current = std::weak_ptr<Operation>(operation), &main = m_services.main] {
        // O_EXCL makes an existing path fail, so `created` is true solely for a file made here and
        // cancel() cannot delete another one. Mode 0600 limits access to the owner.
        file->descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        file->created = file->descriptor >= 0;
        const bool opened = file->created;
        main.post([weak, current, opened] {
            const auto self = weak.lock();
            const auto operation = current.lock();
            if (!self || !operation || !self->isCurrent(operation))
                return;
            if (opened)
                self->readChunk(operation);
            else
                self->fail(operation, noFile);
        });
    });
}

// One read is outstanding at a time: chunkWritten() asks for the next after the previous one is on
// disk, which bounds the memory held.
void MediaNavigation::readChunk(const std::shared_ptr<Operation>& operation)
{
    send("IO.read", {{"handle", operation->stream}, {"size", chunkBytes}},
        [this, self = shared_from_this(), operation](bool success, const json& result) {
        chunkRead(operation, success, result);
    });
}

void MediaNavigation::chunkRead(const std::shared_ptr<Operation>& operation, bool success, const json& result)
{
    if (!isCurrent(operation))
        return;
    const json& data = devtools::member(result, "data");
    if (!success || !data.is_string()) {
        fail(operation, interrupted);
        return;
    }
    const json& base64 = devtools::member(result, "base64Encoded");
    const json& eof = devtools::member(result, "eof");
    // The byte counts are copied in because the queue must not read the operation, which belongs
    // to the main queue. A missing flag counts as false.
    operation->queue->post(
        [file = operation->file, text = data.get<std::string>(), encoded = base64.is_boolean() && base64.get<bool>(),
            ended = eof.is_boolean() && eof.get<bool>(), received = operation->receivedBytes,
            expected = operation->expectedBytes, weak = weak_from_this(), current = std::weak_ptr<Operation>(operation),
            &main = m_services.main] {
        QByteArray bytes = QByteArray::fromStdString(text);
        bool decoded = true;
        if (encoded) {
            // Decoding stops at a bad character; the default mode would skip it and yield altered
            // bytes.
            auto result = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
            decoded = result.decodingStatus == QByteArray::Base64DecodingStatus::Ok;
            bytes = std::move(result.decoded);
        }
        Chunk chunk;
        chunk.ended = ended;
        chunk.total = received + bytes.size();
        // Checked before writing, so the file cannot outgrow the promised length. With 100,000
        // bytes expected and 65,536 received, a read of 34,464 fits exactly and one of 34,465
        // writes nothing and fails.
        chunk.written = decoded && bytes.size() <= chunkBytes && chunk.total <= expected && file->descriptor >= 0
            && writeAll(file->descriptor, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        if (ended && chunk.written) {
            // Synced before "acquired" can be announced. close() stands first in its condition so
            // that it runs even when the sync failed, and its own error counts as well.
            chunk.written = ::fsync(file->descriptor) == 0;
            chunk.written = ::close(file->descriptor) == 0 && chunk.written;
            file->descriptor = -1;
        }
        main.post([weak, current, chunk] {
            const auto self = weak.lock();
            const auto operation = current.lock();
            if (self && operation && self->isCurrent(operation))
                self->chunkWritten(operation, chunk);
        });
    });
}

void MediaNavigation::chunkWritten(const std::shared_ptr<Operation>& operation, const Chunk& chunk)
{
    // A body that ends early fails here; one that runs too long was already refused on the queue.
    if (!chunk.written || (chunk.ended && chunk.total != operation->expectedBytes)) {
        fail(operation, incomplete);
        return;
    }
    operation->receivedBytes = chunk.total;
    if (chunk.ended) {
        // The operation stays current after this, so that commit() can find it and a cancel can
        // still remove the file. The browser's own request is aborted because its body now lives
        // on disk.
        operation->settled = true;
        send("IO.close", {{"handle", operation->stream}});
        send("Fetch.failRequest", {{"requestId", operation->requestId}, {"errorReason", "Aborted"}});
        announce("acquired",
            {{"token", operation->token}, {"path", operation->path}, {"generation", operation->generation}});
        return;
    }
    const platform::Instant now = m_services.timers.clock().now();
    // Limits progress to one report per 100 ms. With 65,536 of 262,144 bytes the fraction is 0.25;
    // the divisor is above zero because pausedResponse() required it. The final chunk reports
    // "acquired" instead.
    if (!operation->lastProgress || now - *operation->lastProgress >= progressInterval) {
        operation->lastProgress = now;
        announce("progress",
            {{"token", operation->token},
                {"fraction",
                    static_cast<double>(operation->receivedBytes) / static_cast<double>(operation->expectedBytes)}});
    }
    readChunk(operation);
}

// Listeners hear "failed" first and then, once the file has been cleaned up, "canceled" for the
// same token.
void MediaNavigation::fail(const std::shared_ptr<Operation>& operation, const char* message)
{
    if (!isCurrent(operation))
        return;
    announce("failed", {{"token", operation->token}, {"message", message}});
    cancel(std::nullopt);
}

// Sends nothing to the browser and leaves the file alone, so the caller must settle a request that
// is still paused.
void MediaNavigation::forget()
{
    m_operation.reset();
    m_deadline.cancel();
}

// Possible until accept(): once the body has been taken as a stream, the browser can no longer
// continue the response.
void MediaNavigation::decline(const std::string& token)
{
    const std::shared_ptr<Operation> operation = m_operation;
    if (!operation || operation->token != token || !operation->path.empty())
        return;
    continueRequest(operation->requestId);
    forget();
}

// Without a token it ends whatever is current; with one, a cancel meant for an earlier operation
// is ignored.
void MediaNavigation::cancel(const std::optional<std::string>& token)
{
    const std::shared_ptr<Operation> operation = m_operation;
    if (!operation || (token && *token != operation->token))
        return;
    forget();
    if (!operation->stream.empty())
        send("IO.close", {{"handle", operation->stream}});
    if (!operation->settled)
        send("Fetch.failRequest", {{"requestId", operation->requestId}, {"errorReason", "Aborted"}});
    // The queue is serial, so this runs after an open or write already posted and cannot miss a
    // file about to be created. "canceled" goes out after the removal.
    operation->queue->post([file = operation->file, path = operation->path, token = operation->token,
                               weak = weak_from_this(), &main = m_services.main] {
        file->closeFile();
        if (file->created && !path.empty())
            ::unlink(path.c_str());
        file->created = false;
        main.post([weak, token] {
            if (const auto self = weak.lock())
                self->announce("canceled", {{"token", token}});
        });
    });
}

// Hands a finished file over: once forget() has run, no cancel can delete it. That has to precede
// loadMainFrame(), because the navigation it starts would otherwise cancel the operation through
// navigating().
void MediaNavigation::commit(const std::string& token, const std::string& entryId, bool existing)
{
    const std::shared_ptr<Operation> operation = m_operation;
    if (!operation || operation->token != token || !operation->settled || operation->generation != m_generation
        || !m_browser || m_closed)
        return;
    const std::string address = std::string(mediaEntryPrefix) + entryId;
    if (!existing) {
        forget();
        m_browser->loadMainFrame(address);
        return;
    }
    // For an existing entry the page must already be at its placeholder, compared without regard
    // to case. Otherwise the operation fails and its file is removed.
    if (lowered(m_browser->mainFrameAddress()) == lowered(address)) {
        forget();
        history();
        return;
    }
    fail(operation, entryChanged);
}

// Must come before the new document's request is paused: clearing the request id afterwards would
// keep that response from qualifying. Repeating the current generation changes nothing.
void MediaNavigation::navigating(std::uint64_t generation)
{
    if (generation == m_generation)
        return;
    cancel(std::nullopt);
    m_generation = generation;
    m_documentRequestId.clear();
    m_originalAddress.clear();
}

void MediaNavigation::close()
{
    // Runs before m_closed is set, while the browser is still held. The file's removal is queued
    // and goes ahead, but its "canceled" report is silenced.
    cancel(std::nullopt);
    m_deadline.cancel();
    m_restoreState.reset();
    m_queuedPauses.clear();
    m_closed = true;
    m_registration.reset();
    m_browser.reset();
    // The stored completions hold shared references to this object; dropping them, without running
    // them, breaks that cycle.
    m_pendingCallbacks.clear();
}

// History.

void MediaNavigation::committed()
{
    m_committedMethod = m_navigationMethod;
    // Ties the method to its generation, so history() leaves it out once another navigation has
    // begun.
    m_committedGeneration = static_cast<std::int64_t>(m_generation);
    history();
}

void MediaNavigation::history()
{
    // Without a browser no answer would ever clear the report in flight.
    if (m_restoreState || m_closed || !m_browser)
        return;
    // Calls made during a report collapse into one more: three of them while an answer is awaited
    // cause a single further request.
    if (m_historyInFlight) {
        m_historyDirty = true;
        return;
    }
    m_historyInFlight = true;
    std::optional<std::string> method;
    if (m_committedGeneration == static_cast<std::int64_t>(m_generation))
        method = m_committedMethod;
    send("Page.getNavigationHistory", json::object(),
        [this, self = shared_from_this(), generation = m_generation, method](bool success, const json& result) {
        historyAnswered(success, result, generation, method);
    });
}

void MediaNavigation::historyAnswered(bool success, const json& result, std::uint64_t generation,
    const std::optional<std::string>& method)
{
    m_historyInFlight = false;
    // An answer for an earlier generation, or one that arrives during a restore, describes a
    // history that no longer applies.
    if (success && generation == m_generation && !m_restoreState) {
        json payload = result;
        std::string current;
        const json& index = devtools::member(result, "currentIndex");
        const json& entries = devtools::member(result, "entries");
        if (index.is_number_integer() && entries.is_array()) {
            const auto at = index.get<std::int64_t>();
            if (at >= 0 && static_cast<std::size_t>(at) < entries.size())
                current = devtools::text(entries[static_cast<std::size_t>(at)], "url");
        }
        // The replacement id waits while the current entry is still a placeholder, and goes out
        // once with the first report that shows another address.
        if (!m_pendingReplacementEntry.empty() && !current.starts_with(syntheticPrefix)) {
            payload["replacementEntry"] = m_pendingReplacementEntry;
            m_pendingReplacementEntry.clear();
        }
        if (method)
            payload["reloadable"] = *method == "GET";
        announce("history", payload);
    }
    // Checked after failed and stale answers too, so a change noted in the meantime is still
    // reported.
    if (m_historyDirty) {
        m_historyDirty = false;
        history();
    }
}

void MediaNavigation::pageEvent(std::string_view method, const json& parameters)
{
    if (method == "Page.frameNavigated") {
        const json& frame = devtools::member(parameters, "frame");
        // A frame without a parent is the main one, which supplies the id when set-up did not.
        if (m_targetId.empty() && frame.is_object() && !frame.contains("parentId"))
            m_targetId = devtools::text(frame, "id");
        if (!m_targetId.empty() && devtools::text(frame, "id") == m_targetId)
            history();
    } else if (method == "Page.navigatedWithinDocument") {
        // During a restore, the script's own history calls can reveal the main frame's id.
        if (m_targetId.empty() && m_restoreState)
            m_targetId = devtools::text(parameters, "frameId");
        if (m_targetId.empty() || devtools::text(parameters, "frameId") != m_targetId)
            return;
        const std::string url = devtools::text(parameters, "url");
        if (!m_restoreState) {
            if (!url.empty() && characterCount(url) <= maximumSameDocumentCharacters)
                announce("sameDocumentAddress", {{"address", url}});
            history();
        } else if (m_restoreBuilt && url == m_restoreAddress) {
            endRestore();
            history();
        } else {
            history();
        }
    } else if (method == "Page.loadEventFired") {
        if (m_restoreState && m_restoreAddress.empty())
            runRestoreScript();
    }
}

void MediaNavigation::traverse(std::int32_t entryId)
{
    send("Page.navigateToHistoryEntry", {{"entryId", entryId}},
        [this, self = shared_from_this()](bool success, const json&) {
        if (!success)
            announce("unavailable", {{"message", traversalUnavailable}});
        history();
    });
}

// Checks the whole request before changing any state, so a bad index or id leaves the current
// acquisition and history untouched.
void MediaNavigation::restore(const json& request)
{
    if (!m_browser || m_closed || !request.is_object())
        return;
    const json& entries = devtools::member(request, "entries");
    const json& index = devtools::member(request, "index");
    if (!entries.is_array() || entries.empty() || entries.size() > maximumRestoreEntries || !index.is_number_integer())
        return;
    const auto at = index.get<std::int64_t>();
    if (at < 0 || static_cast<std::size_t>(at) >= entries.size())
        return;
    for (const json& entry : entries) {
        if (!entry.is_string() || !platform::Uuid::parse(entry.get<std::string>()))
            return;
    }
    cancel(std::nullopt);
    m_restoreState = json {{"entries", entries}, {"index", at}};
    m_restoreAddress.clear();
    m_restoreBuilt = false;
    runRestoreScript();
}

void MediaNavigation::runRestoreScript()
{
    if (!m_restoreState || !m_restoreAddress.empty())
        return;
    const json& entries = (*m_restoreState)["entries"];
    const auto index = (*m_restoreState)["index"].get<std::size_t>();
    // Doubles as the mark that the script has been sent; a later call returns while it is set.
    m_restoreAddress = std::string(mediaEntryPrefix) + entries[index].get<std::string>();
    // The entries enter the script only as JSON text.
    const std::string expression = "(()=>{const ids=" + devtools::jsonText(entries)
        + ";ids.forEach((id,i)=>history[i?'pushState':'replaceState'](null,'','about:blank#plenix-media-'+id));"
          "return true})()";
    send("Runtime.evaluate", {{"expression", expression}},
        [this, self = shared_from_this()](bool success, const json& result) { restoreEvaluated(success, result); });
}

void MediaNavigation::restoreEvaluated(bool success, const json& result)
{
    if (!m_restoreState)
        return;
    if (!success || result.contains("exceptionDetails")) {
        endRestore();
        announce("restoreFailed", json::object());
        return;
    }
    m_restoreBuilt = true;
    const auto count = static_cast<long>((*m_restoreState)["entries"].size());
    // The page stands on the last entry: with 5 entries and index 1 the step is 1 - 4 = -3. A step
    // of 0 causes no navigation event, so the restore ends right here.
    const long delta = (*m_restoreState)["index"].get<long>() - (count - 1);
    if (delta == 0) {
        endRestore();
        history();
        return;
    }
    send("Runtime.evaluate", {{"expression", "history.go(" + std::to_string(delta) + ")"}});
}

// Lets history() report again. m_restoreBuilt may keep its value, because it is read during a
// restore and restore() resets it.
void MediaNavigation::endRestore()
{
    m_restoreState.reset();
    m_restoreAddress.clear();
}

void MediaNavigation::replace(const std::string& address, const std::string& entryId)
{
    if (!m_browser || m_closed || !platform::Uuid::parse(entryId))
        return;
    // Set before the script runs, so the history report that follows the replacement can carry it.
    m_pendingReplacementEntry = entryId;
    // The address enters the script only as JSON text.
    send("Runtime.evaluate",
        {{"expression", "location.replace((" + devtools::jsonText(json::array({address})) + ")[0])"}});
}

void MediaNavigation::openLink(const std::string& url, const std::string& referrer)
{
    send("Page.navigate", {{"url", url}, {"referrer", referrer}, {"transitionType", "link"}});
}

} // namespace plenix::native
