/*
 * Saves a PDF to a file the user picks, writing on a background queue while the document is read
 * on the main thread. The panel's answer starts a transfer; its writer asks for each block through
 * a shared control object, blocks until the main thread delivers it, and posts the outcome back.
 * Bytes go first to an unnamed temporary file, then to a staged file beside the destination, and a
 * final rename publishes them, so a partial file does not appear under the chosen name. The source
 * property is set from the opening of the panel to the end of the transfer and so admits one
 * export at a time. Closing, invalidation, the time limit and destruction all stop the writer
 * through the same cancel.
 */
#include "app/downloads/model/PrivatePDFExport.h"

#include "app/downloads/files/DownloadFiles.h"
#include "platform/MainThread.h"

#include <QByteArray>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plenix::downloads {

// ------------------------------------------------------------------------------ the writer's control

void PDFWriteControl::cancel()
{
    {
        // Set under the mutex so that a writer between testing the flag and going to sleep cannot
        // miss the wake-up.
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
    // The engine's read may never answer; the writer has stopped waiting for it already.
    m_main.post([weak = weak_from_this()] {
        // The pending reply is touched on the main thread alone and needs no lock. If this runs
        // before a posted read, there is nothing to cancel, and that read then sees the flag and
        // does not start.
        if (const auto self = weak.lock())
            if (const auto pending = std::exchange(self->m_pending, nullptr))
                pending->cancel();
    });
}

bool PDFWriteControl::cancelled() const
{
    const std::lock_guard lock(m_mutex);
    return m_cancelled;
}

// Called on the writer's thread, which sleeps until the main thread has run the read. Calling it
// on the main thread would block the very thread that has to deliver the block.
ChromiumPDFSource::BlockResult PDFWriteControl::readBlock(const std::shared_ptr<const ChromiumPDFSource>& source,
    std::uint32_t offset)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return std::unexpected(PDFBlockError::cancelled);
        // Moving a block out leaves the optional engaged, so without this reset the next wait
        // would return at once with the emptied previous block.
        m_result.reset();
    }
    m_main.post([weak = weak_from_this(), source, offset] {
        const auto self = weak.lock();
        if (!self || self->cancelled())
            return;
        self->m_pending = source->block(offset, [weak](ChromiumPDFSource::BlockResult block) {
            const auto self = weak.lock();
            if (!self)
                return;
            self->m_pending.reset();
            {
                // The result is stored under the lock and the waiter woken after it is released,
                // so the writer does not wake into a held mutex.
                const std::lock_guard lock(self->m_mutex);
                self->m_result = std::move(block);
            }
            self->m_wake.notify_all();
        });
    });
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_cancelled || m_result.has_value(); });
    // A cancel wins even when a block has arrived as well.
    if (m_cancelled)
        return std::unexpected(PDFBlockError::cancelled);
    return std::move(*m_result);
}

bool PDFWriteControl::pause(platform::Duration duration)
{
    std::unique_lock lock(m_mutex);
    // The wait yields the predicate's value: true on a cancel, false when the time ran out.
    // Negated, the method returns true after a full pause and false when it was cut short.
    return !m_wake.wait_for(lock, duration, [this] { return m_cancelled; });
}

// ------------------------------------------------------------------------------ the write

namespace {

using Failure = PDFWriteFailure;
using Kind = PDFWriteFailure::Kind;

std::unexpected<Failure> failure(Kind kind, int error = 0)
{
    return std::unexpected(Failure {kind, error});
}

// On a failed write the cause is left in errno, so callers read it before making any other call.
bool writeAll(int descriptor, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = ::write(descriptor, bytes, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// Everything the write made, undone however it ends.
struct WriteScratch {
    std::FILE* temporary = nullptr;
    std::string folder;
    std::string staged;
    int stagedDescriptor = -1;
    ~WriteScratch()
    {
        // The order matters: the staged file has to go before its folder, since rmdir removes only
        // an empty one. Empty strings and a descriptor of -1 mark what was not made yet.
        if (stagedDescriptor >= 0)
            (void)::close(stagedDescriptor); // the write has failed already
        if (!staged.empty())
            (void)::unlink(staged.c_str()); // gone already after a rename
        if (!folder.empty())
            (void)::rmdir(folder.c_str());
        if (temporary)
            std::fclose(temporary);
    }
};

// Fills the staged file from the temporary one: a clone where the volume shares extents,
// else a copy in 64 KiB chunks; synced either way, so the rename never publishes a file whose
// bytes a crash could still take back.
std::expected<void, Failure> fillStaged(WriteScratch& scratch, PDFWriteControl& control)
{
    const int from = ::fileno(scratch.temporary);
    // Any failure of the clone leads to the copy, for example when the temporary file lies on
    // another file system. The blocks were written through the descriptor, not the stream, so no
    // buffered bytes are waiting to be flushed.
    if (::ioctl(scratch.stagedDescriptor, FICLONE, from) != 0) {
        // Writing the blocks left the file offset at the end, where a read would find nothing.
        if (::lseek(from, 0, SEEK_SET) != 0)
            return failure(Kind::staging, errno);
        std::vector<std::uint8_t> chunk(ChromiumPDFSource::largestBlock);
        for (;;) {
            const ssize_t count = ::read(from, chunk.data(), chunk.size());
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return failure(Kind::staging, errno);
            if (count == 0)
                break;
            if (control.cancelled())
                return failure(Kind::cancelled);
            if (!writeAll(scratch.stagedDescriptor, chunk.data(), static_cast<std::size_t>(count)))
                return failure(Kind::staging, errno);
        }
    }
    if (::fsync(scratch.stagedDescriptor) != 0)
        return failure(Kind::staging, errno);
    // Taken out of the scratch first, so its destructor does not close the same number again.
    const int descriptor = std::exchange(scratch.stagedDescriptor, -1);
    if (::close(descriptor) != 0)
        return failure(Kind::staging, errno);
    return {};
}

// Moves the staged file to the destination in one step. A destination that existed when
// the write began is replaced; one that appeared since is not.
std::expected<void, Failure> publish(const std::string& staged, const std::string& destination, bool replace)
{
    // Without replacement the kernel checks for an existing name and renames in one operation, so
    // a file created in between makes the call fail instead of being overwritten.
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, destination.c_str(), replace ? 0 : RENAME_NOREPLACE) == 0)
        return {};
    // EINVAL on the exclusive rename leads to the hard link below; every other error, and any
    // error of a plain rename, is final.
    if (replace || errno != EINVAL)
        return failure(Kind::rename, errno);
    // A file system without the exclusive rename: a hard link fails on an existing name too.
    if (::link(staged.c_str(), destination.c_str()) != 0)
        return failure(Kind::rename, errno);
    (void)::unlink(staged.c_str()); // the destination holds the file now; the folder goes next
    return {};
}

} // namespace

std::expected<void, PDFWriteFailure> PrivatePDFExport::write(const std::shared_ptr<const ChromiumPDFSource>& document,
    const std::filesystem::path& destination, PDFWriteControl& control, std::optional<platform::Duration> hold)
{
    const std::string target = destination.string();
    struct stat status { };
    // Looked up before the first block, since the write may take a while. A symbolic link counts
    // as existing without being followed, and the rename replaces the link, not its target. A
    // lookup that fails for any reason selects the exclusive rename.
    const bool existed = ::lstat(target.c_str(), &status) == 0;

    WriteScratch scratch;
    // No name in the file system: nothing is left behind if the process dies mid-write.
    scratch.temporary = std::tmpfile();
    if (!scratch.temporary)
        return failure(Kind::noTemporaryFile, ENOSPC);
    const int temporary = ::fileno(scratch.temporary);

    // The source accepts a block only at the exact size asked for, so each pass advances. A length
    // of 150000 is read at offsets 0, 65536 and 131072, the last block having 18928 bytes. A
    // length of zero skips the loop and publishes an empty file.
    for (std::uint32_t copied = 0; copied < document->length();) {
        auto block = control.readBlock(document, copied);
        if (!block)
            return failure(block.error() == PDFBlockError::cancelled ? Kind::cancelled : Kind::unreadable);
        if (!writeAll(temporary, block->data(), block->size()))
            return failure(Kind::noTemporaryFile, errno);
        if (copied == 0 && hold && !control.pause(*hold))
            return failure(Kind::cancelled);
        copied += static_cast<std::uint32_t>(block->size());
    }
    if (control.cancelled())
        return failure(Kind::cancelled);

    // Beside the destination, so that publishing is a rename within one volume.
    std::string folder = (destination.parent_path() / ".plenix-export-XXXXXX").string();
    // The call rewrites the X characters in place. The scratch learns the name only after success,
    // so a failure does not make it remove a folder it did not create.
    if (::mkdtemp(folder.data()) == nullptr)
        return failure(Kind::staging, errno);
    scratch.folder = folder;
    scratch.staged = folder + "/export";
    // The mode stays with the file through the rename, so the saved document is readable and
    // writable by its owner alone.
    scratch.stagedDescriptor =
        ::open(scratch.staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (scratch.stagedDescriptor < 0)
        return failure(Kind::staging, errno);
    if (auto filled = fillStaged(scratch, control); !filled)
        return filled;
    // The last point at which a cancel counts. One that comes later does not stop the rename, and
    // the outcome is then a success.
    if (control.cancelled())
        return failure(Kind::cancelled);
    return publish(scratch.staged, target, existed);
}

// ------------------------------------------------------------------------------ the name

std::string PrivatePDFExport::suggestedName(std::string_view address)
{
    constexpr std::string_view fallback = "Document";
    // Text that does not parse strictly, or has no scheme, leaves the component empty and gives
    // "Document.pdf"; so does an address whose path ends in a slash.
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
    std::string component;
    if (url.isValid() && !url.scheme().isEmpty()) {
        // The last segment as the address writes it, decoded only then: an escaped slash stays
        // inside the name, where the leaf-name rule drops everything before it.
        const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
        const auto slash = path.lastIndexOf('/');
        component = QByteArray::fromPercentEncoding(slash < 0 ? path : path.mid(slash + 1)).toStdString();
    }
    // Drops the last extension, since ".pdf" is added below: "report.html" becomes "report.pdf"
    // and "report.v2.pdf" becomes "report.v2.pdf" again. A full stop at the start or end is left
    // to the leaf-name rule.
    if (const auto dot = component.rfind('.'); dot != std::string::npos && dot > 0 && dot + 1 < component.size())
        component.erase(dot);
    const std::string stem = component.empty() ? std::string(fallback) : DownloadFiles::leafName(component);
    return stem + ".pdf";
}

// ------------------------------------------------------------------------------ the export

namespace {
constexpr int writerNiceness = 10;
} // namespace

struct PrivatePDFExport::Transfer {
    explicit Transfer(platform::Executor& main)
        : control(std::make_shared<PDFWriteControl>(main))
    {
    }
    std::shared_ptr<PDFWriteControl> control;
    platform::Timer watchdog;
    // Given by the lease when the transfer starts and run once the transfer has ended, even if the
    // export object is gone by then.
    std::function<void()> release;
    Notify notify;
    // Cancelled because the user chose to close: it ends without a notice.
    bool cancelled = false;
};

PrivatePDFExport::PrivatePDFExport() = default;

PrivatePDFExport::PrivatePDFExport(Context context)
    : m_context(context)
{
}

PrivatePDFExport::~PrivatePDFExport()
{
    // The cancel has to come before the writer is destroyed; otherwise the join could wait for a
    // block that this blocked thread would have to deliver.
    if (m_transfer)
        m_transfer->control->cancel();
    // Joins the writer, which a cancel wakes wherever it waits.
    m_writer.reset();
}

void PrivatePDFExport::choose(std::shared_ptr<ChromiumPDFSource> document, std::shared_ptr<PDFSaveWindow> window,
    Lease lease, Notify notify)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!m_context || !document || !window || source.peek() || !window->isKey() || window->hasAttachedSheet())
        return;
    // Set before the panel is shown, so a second call made meanwhile is turned away by the check
    // above.
    source.set(document);
    // The completion finds out whether this panel is still the one shown.
    auto shown = std::make_shared<std::shared_ptr<PDFSavePanel>>();
    const std::weak_ptr<PrivatePDFExport> weak = weak_from_this();
    // The callback needs the panel this call returns, so it gets a shared slot filled afterwards.
    // If it runs during the call, the slot is still empty and its answer is ignored.
    auto made = window->presentSavePanel(suggestedName(document->address()), panelMessage,
        [weak, shown, document, lease, notify](std::optional<std::filesystem::path> file) {
        if (const auto self = weak.lock())
            self->panelDone(*shown, document, std::move(file), lease, notify);
    });
    *shown = made;
    if (!made) {
        // The window could not show it (or it ended at once): nothing is chosen.
        if (source.peek() == document && !panel.peek() && !m_transfer)
            source.set(nullptr);
        return;
    }
    panel.set(made);
}

void PrivatePDFExport::panelDone(const std::shared_ptr<PDFSavePanel>& shown,
    const std::shared_ptr<ChromiumPDFSource>& document, std::optional<std::filesystem::path> file, const Lease& lease,
    const Notify& notify)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Drops the answer of a panel that was dismissed or replaced, so it cannot start a write or
    // clear the source of a newer export.
    if (!shown || panel.peek() != shown)
        return;
    panel.set(nullptr);
    // The source stays set when the write starts, which keeps the document marked as exporting;
    // without a chosen file it is cleared.
    if (file && source.peek() == document) {
        start(document, std::move(*file), lease, notify);
        return;
    }
    source.set(nullptr);
}

void PrivatePDFExport::start(const std::shared_ptr<ChromiumPDFSource>& document, std::filesystem::path file,
    const Lease& lease, Notify notify)
{
    auto transfer = std::make_shared<Transfer>(m_context->main);
    transfer->release = lease ? lease() : nullptr;
    transfer->notify = std::move(notify);
    m_transfer = transfer;
    writing.set(true);
    // The transfer owns this timer, so the callback holds it weakly. A timeout does not set the
    // transfer's own cancelled flag and therefore ends with the failure notice.
    transfer->watchdog = m_context->timers.after(timeLimit, m_context->main, [weak = std::weak_ptr(transfer)] {
        if (const auto live = weak.lock())
            live->control->cancel();
    });
    if (!m_writer)
        m_writer = std::make_unique<platform::SerialQueue>("local.plenix.downloads.pdf-export");
    // The writer's closure gets a weak reference and copies of what it needs, and does not touch
    // the object from the other thread. The executor is captured by reference and must outlive the
    // write.
    const std::weak_ptr<PrivatePDFExport> weak = weak_from_this();
    platform::Executor& main = m_context->main;
    const auto hold = m_context->holdAfterFirstBlock;
    m_writer->post([weak, transfer, document, file = std::move(file), &main, hold] {
        // A background write: it yields to the window's own work (a thread's nice value).
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), writerNiceness); // best effort
        auto outcome = write(document, file, *transfer->control, hold);
        main.post([weak, transfer, outcome = std::move(outcome)]() mutable {
            // The object may have been destroyed while the write ran; the release still has to
            // happen then, though no notice is given.
            if (const auto self = weak.lock())
                self->transferEnded(transfer, std::move(outcome));
            else if (transfer->release)
                transfer->release();
        });
    });
}

void PrivatePDFExport::transferEnded(const std::shared_ptr<Transfer>& transfer,
    std::expected<void, PDFWriteFailure> outcome)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (transfer->notify) {
        // The outcome decides first: a file published despite a late request to close is still
        // reported as saved.
        if (outcome)
            transfer->notify(savedNotice);
        else if (!transfer->cancelled)
            transfer->notify(failedNotice);
    }
    transfer->watchdog.cancel();
    // Cleared before the close question is answered, so the stored reply finds no transfer and
    // confirms at once instead of queuing for an end that has already come.
    if (m_transfer == transfer)
        m_transfer.reset();
    writing.set(false);
    source.set(nullptr);
    answerClose(true);
    // The list is emptied before the callbacks run, so one that asks to close again does not
    // change the list being walked.
    for (auto& waiting : std::exchange(m_afterTransfer, {}))
        waiting(true);
    if (transfer->release)
        transfer->release();
}

void PrivatePDFExport::dismissPanel()
{
    if (const auto shown = panel.peek()) {
        // Cleared before the cancel, so that if the panel's completion runs in response, it no
        // longer matches and is ignored.
        panel.set(nullptr);
        source.set(nullptr);
        shown->cancel();
    }
}

void PrivatePDFExport::invalidated(const std::shared_ptr<ChromiumPDFSource>& document)
{
    PLENIX_ASSERT_MAIN_THREAD();
    if (!document || source.peek() != document)
        return;
    dismissPanel();
    // The writer stops at its next check, and the export stays marked as running until its outcome
    // is back on the main thread.
    if (m_transfer)
        m_transfer->control->cancel();
}

bool PrivatePDFExport::exporting(const std::shared_ptr<ChromiumPDFSource>& document) const
{
    return document && source.peek() == document;
}

void PrivatePDFExport::confirmClose(std::function<void(bool)> done)
{
    PLENIX_ASSERT_MAIN_THREAD();
    dismissPanel();
    if (!m_transfer)
        return done(true);
    // One question at a time: a second request while the first is unanswered is refused.
    if (m_closeReply)
        return done(false);
    m_closeReply = [this, done = std::move(done)](bool close) mutable {
        if (!close)
            return done(false);
        // The write may have ended while the question was open, and then nothing is left to wait
        // for.
        if (!m_transfer)
            return done(true);
        m_transfer->cancelled = true;
        m_transfer->control->cancel();
        // The answer is held back until the writer has stopped and removed its scratch files.
        m_afterTransfer.push_back(std::move(done));
    };
    asking.set(true);
}

void PrivatePDFExport::answerClose(bool close)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Taken out before it is called, so the reply runs once and a new close request made from
    // inside it can store its own. With no question open this just clears the asking state.
    auto reply = std::exchange(m_closeReply, nullptr);
    asking.set(false);
    if (reply)
        reply(close);
}

} // namespace plenix::downloads
