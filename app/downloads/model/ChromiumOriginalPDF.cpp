/*
 * Copies a PDF from its source to a path given by the receiver and reports each stage as a named
 * message. A copy is a chain of callbacks: open, then read and write one block in turn, then
 * finish; each step starts the next, so one operation is outstanding at a time. Every step checks
 * the shared copy state for cancellation and goes to the failure path if it is set. The callbacks
 * hold both the object and the copy, so neither can vanish before the chain has ended.
 */
#include "app/downloads/model/ChromiumOriginalPDF.h"

#include "platform/MainThread.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace plenix::downloads {

// ------------------------------------------------------------------------------ the staging file

PDFStagingFile::File::~File()
{
    // Covers a staging file dropped without finish or close; both of those set the descriptor to
    // -1, so it is not closed twice.
    if (descriptor >= 0)
        ::close(descriptor);
}

PDFStagingFile::PDFStagingFile(platform::Executor& replyOn)
    : m_replyOn(replyOn)
    , m_actor("local.plenix.downloads.pdf-staging", std::make_unique<File>())
{
}

void PDFStagingFile::open(std::string path, Done done)
{
    m_actor.async(
        [path = std::move(path)](File& file) -> Result {
            // The library names a path of its own: no file may be there yet, and a link placed
            // there is not followed.
            const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (descriptor < 0)
                return std::unexpected(errno);
            file.descriptor = descriptor;
            return {};
        },
        m_replyOn, std::move(done));
}

void PDFStagingFile::write(PDFBytes bytes, Done done)
{
    // The closure owns the bytes until the queue has run it, so the caller need not keep a buffer
    // alive.
    m_actor.async(
        [bytes = std::move(bytes)](File& file) -> Result {
            if (file.descriptor < 0)
                return std::unexpected(EBADF);
            std::size_t written = 0;
            // A write may take fewer bytes than offered, so the loop continues from the count
            // reached. An interrupted call is repeated; a count of zero is reported as EIO because
            // errno says nothing then.
            while (written < bytes.size()) {
                const ssize_t count = ::write(file.descriptor, bytes.data() + written, bytes.size() - written);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count <= 0)
                    return std::unexpected(count < 0 ? errno : EIO);
                written += static_cast<std::size_t>(count);
            }
            return {};
        },
        m_replyOn, std::move(done));
}

void PDFStagingFile::finish(Done done)
{
    m_actor.async(
        [](File& file) -> Result {
            // The descriptor is given up before the close, whatever its result: after a failed
            // close the number may already belong to another file. With no file open this
            // succeeds.
            const int descriptor = std::exchange(file.descriptor, -1);
            if (descriptor >= 0 && ::close(descriptor) != 0)
                return std::unexpected(errno);
            return {};
        },
        m_replyOn, std::move(done));
}

void PDFStagingFile::close(std::function<void()> done)
{
    m_actor.async(
        [](File& file) {
        if (const int descriptor = std::exchange(file.descriptor, -1); descriptor >= 0)
            (void)::close(descriptor); // the copy has failed already; its close error adds nothing
        },
        m_replyOn, std::move(done));
}

// ------------------------------------------------------------------------------ the candidate

struct ChromiumOriginalPDF::Copy {
    std::unique_ptr<PDFStagingFile> staging;
    platform::Timer watchdog;
    // The block read under way, kept so that a cancel can end it without waiting for the engine.
    std::shared_ptr<ChromiumPDFSource::Reply> pending;
    std::uint32_t copied = 0;
    std::uint64_t reportedTenths = 0;
    bool cancelled = false;
};

std::shared_ptr<ChromiumOriginalPDF> ChromiumOriginalPDF::make(std::string token, std::string original,
    std::shared_ptr<const ChromiumPDFSource> source, Emit emit, Context context)
{
    return std::shared_ptr<ChromiumOriginalPDF>(
        new ChromiumOriginalPDF(std::move(token), std::move(original), std::move(source), std::move(emit), context));
}

ChromiumOriginalPDF::ChromiumOriginalPDF(std::string token, std::string original,
    std::shared_ptr<const ChromiumPDFSource> source, Emit emit, Context context)
    : m_token(std::move(token))
    , m_original(std::move(original))
    , m_source(std::move(source))
    , m_emit(std::move(emit))
    , m_context(context)
{
}

void ChromiumOriginalPDF::send(const std::string& name, nlohmann::json payload)
{
    // The payload must be a JSON object, since the token is added to it by key.
    payload["token"] = m_token;
    if (m_emit)
        m_emit(name, std::move(payload));
}

void ChromiumOriginalPDF::offer()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_offered || !m_source)
        return;
    m_offered = true;
    send("candidate",
        {{"mediaKind", "pdf"}, {"url", m_source->address()}, {"original", m_original},
            {"bytes", static_cast<std::int64_t>(m_source->length())}, {"committedPDF", true}});
}

void ChromiumOriginalPDF::cancel()
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_canceled)
        return;
    // Set before the copy is stopped, so that the failure path sends "canceled" without a "failed"
    // before it.
    m_canceled = true;
    if (const auto copy = m_copy) {
        // The copy reports its own end once its current step returns.
        copy->cancelled = true;
        // Cancelling runs the block callback before it returns, and that callback resets the
        // copy's pointer. Taking the reply into a local first keeps it alive through its own call.
        if (const auto pending = std::exchange(copy->pending, nullptr))
            pending->cancel();
        return;
    }
    if (m_offered)
        send("canceled");
}

void ChromiumOriginalPDF::accept(const std::string& path)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (m_copy || m_canceled || !m_source || !m_context)
        return;
    // The object holds the copy from here until it ends, which is what makes a second accept
    // return early.
    auto copy = std::make_shared<Copy>();
    copy->staging = std::make_unique<PDFStagingFile>(m_context->main);
    m_copy = copy;
    // The object owns the copy and the copy owns the timer, so a strong reference in the timer's
    // callback would close a cycle.
    const std::weak_ptr<ChromiumOriginalPDF> weak = weak_from_this();
    copy->watchdog = m_context->timers.after(timeLimit, m_context->main, [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        // The specific message goes out before the cancel, which then suppresses the general
        // "failed" text. The receiver sees "failed" with the timeout text, then "canceled".
        self->send("failed", {{"message", tookTooLongText}});
        self->cancel();
    });
    copy->staging->open(path, [self = shared_from_this(), copy](PDFStagingFile::Result opened) {
        if (!opened || copy->cancelled)
            return self->fail(copy);
        // An empty document skips the block loop, whose progress calculation divides by the
        // length.
        if (self->m_source->length() == 0)
            return self->complete(copy);
        self->readNext(copy);
    });
}

void ChromiumOriginalPDF::readNext(const std::shared_ptr<Copy>& copy)
{
    if (copy->cancelled)
        return fail(copy);
    copy->pending =
        m_source->block(copy->copied, [self = shared_from_this(), copy](ChromiumPDFSource::BlockResult block) {
            copy->pending.reset();
            if (!block || copy->cancelled)
                return self->fail(copy);
            self->received(copy, std::move(*block));
        });
}

void ChromiumOriginalPDF::received(const std::shared_ptr<Copy>& copy, PDFBytes bytes)
{
    // Taken before the bytes are moved away; the offset advances by it once the write has
    // succeeded.
    const auto size = static_cast<std::uint32_t>(bytes.size());
    copy->staging->write(std::move(bytes), [self = shared_from_this(), copy, size](PDFStagingFile::Result written) {
        if (!written || copy->cancelled)
            return self->fail(copy);
        const std::uint32_t length = self->m_source->length();
        copy->copied += size;
        // Widened to 64 bits because ten times the count can exceed 32. With a length of 1000000,
        // one block of 65536 gives tenth 0 and no message; two give 131072, tenth 1 and a fraction
        // of about 0.13. Tenths passed over by one large step are not sent separately, and the
        // full length is left to "acquired".
        const std::uint64_t tenths = std::uint64_t(copy->copied) * 10 / length;
        if (copy->reportedTenths < tenths && copy->copied < length) {
            self->send("progress", {{"fraction", double(copy->copied) / double(length)}});
            copy->reportedTenths = tenths;
        }
        if (copy->copied >= length)
            return self->complete(copy);
        self->readNext(copy);
    });
}

void ChromiumOriginalPDF::complete(const std::shared_ptr<Copy>& copy)
{
    // Success is announced after the close, because a close can still report a write error. A
    // cancel that arrives while the file is closing also turns the result into a failure.
    copy->staging->finish([self = shared_from_this(), copy](PDFStagingFile::Result closed) {
        if (!closed || copy->cancelled)
            return self->fail(copy);
        self->send("acquired");
        self->ended(copy);
    });
}

void ChromiumOriginalPDF::fail(const std::shared_ptr<Copy>& copy)
{
    // The bytes written so far stay at the path: the library owns it and clears it.
    copy->staging->close([self = shared_from_this(), copy] {
        if (!self->m_canceled)
            self->send("failed", {{"message", couldNotSaveText}});
        self->send("canceled");
        self->ended(copy);
    });
}

void ChromiumOriginalPDF::ended(const std::shared_ptr<Copy>& copy)
{
    // Stops the timer, which would otherwise report a timeout for a copy that is already over.
    copy->watchdog.cancel();
    if (m_copy == copy)
        m_copy.reset();
}

} // namespace plenix::downloads
