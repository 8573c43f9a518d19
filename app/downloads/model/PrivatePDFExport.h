#pragma once

// The private window's PDF saving. A page of a private window keeps the source of the PDF it
// shows in its `PrivatePDFDocument`; the window's one `PrivatePDFExport` shows a save panel over
// the window, writes the chosen file off the main thread (through an anonymous temporary file
// and a staging file beside the destination, moved into place by one rename, so a failed write
// leaves nothing named behind and never a half-written destination), reports the outcome as a
// notice and answers the window's close question while a write runs. Main thread only, except
// the writer.

#include "app/downloads/model/ChromiumPDFSource.h"
#include "app/library/observation/Observation.h"
#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/SerialQueue.h"
#include "platform/Timers.h"

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenix::downloads {

// The PDF of one page of a private window, while it shows one.
class PrivatePDFDocument {
public:
    library::Observable<std::shared_ptr<ChromiumPDFSource>> source;
};

// The save panel while it shows; `cancel` dismisses it as the user's cancel would.
class PDFSavePanel {
public:
    virtual ~PDFSavePanel() = default;
    virtual void cancel() = 0;
};

// The window a save panel shows over.
class PDFSaveWindow {
public:
    using PanelDone = std::function<void(std::optional<std::filesystem::path>)>;
    virtual ~PDFSaveWindow() = default;
    virtual bool isKey() const = 0;
    // A window-modal dialog already shows over the window.
    virtual bool hasAttachedSheet() const = 0;
    // Shows the panel for a PDF named `suggestedName`; `done` runs once, with the file or none.
    virtual std::shared_ptr<PDFSavePanel> presentSavePanel(const std::string& suggestedName, const std::string& message,
        PanelDone done) = 0;
};

// Why a write did not reach its destination.
struct PDFWriteFailure {
    enum class Kind {
        cancelled,
        noTemporaryFile,
        // A block came short or not at all.
        unreadable,
        staging,
        rename,
    };
    Kind kind = Kind::cancelled;
    int error = 0; // errno where the system gave one
};

// The writer's link to the main thread and to whoever may stop it: block reads run on the main
// thread, and a cancel wakes the writer wherever it waits. Always held by a shared pointer: a
// late answer of the engine finds it gone harmlessly.
class PDFWriteControl : public std::enable_shared_from_this<PDFWriteControl> {
public:
    explicit PDFWriteControl(platform::Executor& main)
        : m_main(main)
    {
    }

    // Any thread.
    void cancel();
    bool cancelled() const;
    // Writer thread: the block at `offset`, read on the main thread; a cancel ends the wait.
    ChromiumPDFSource::BlockResult readBlock(const std::shared_ptr<const ChromiumPDFSource>& source,
        std::uint32_t offset);
    // Writer thread: waits `duration` unless cancelled first; false when cancelled.
    bool pause(platform::Duration duration);

private:
    platform::Executor& m_main;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::optional<ChromiumPDFSource::BlockResult> m_result;
    // Main thread only.
    std::shared_ptr<ChromiumPDFSource::Reply> m_pending;
};

class PrivatePDFExport : public std::enable_shared_from_this<PrivatePDFExport> {
public:
    static constexpr const char* panelMessage =
        "This file will stay on this computer after you close the private window.";
    static constexpr const char* savedNotice = "File saved";
    static constexpr const char* failedNotice = "The PDF could not be saved.";
    static constexpr std::chrono::seconds timeLimit {60};
    static constexpr std::chrono::seconds testHold {12};

    // Takes a lease on the private session and returns its release.
    using Lease = std::function<std::function<void()>()>;
    using Notify = std::function<void(const std::string&)>;

    struct Context {
        platform::TimerService& timers;
        platform::Executor& main;
        // The writer waits this long after the first block (the test switch); none waits not.
        std::optional<platform::Duration> holdAfterFirstBlock;
    };

    explicit PrivatePDFExport(Context context);
    virtual ~PrivatePDFExport();
    PrivatePDFExport(const PrivatePDFExport&) = delete;
    PrivatePDFExport& operator=(const PrivatePDFExport&) = delete;

    // Set from the panel's opening until it is dismissed without a write or the write ends:
    // while set, the export is busy.
    library::Observable<std::shared_ptr<ChromiumPDFSource>> source;
    library::Observable<std::shared_ptr<PDFSavePanel>> panel;
    library::Observable<bool> writing {false};
    // A close question waits for its answer: the close prompt shows while this is set.
    library::Observable<bool> asking {false};

    // The file name the panel suggests for a PDF at `address`.
    [[nodiscard]] static std::string suggestedName(std::string_view address);

    void choose(std::shared_ptr<ChromiumPDFSource> document, std::shared_ptr<PDFSaveWindow> window, Lease lease,
        Notify notify);
    // The page's PDF went away.
    virtual void invalidated(const std::shared_ptr<ChromiumPDFSource>& document);
    // Whether this page's PDF is the one being exported.
    virtual bool exporting(const std::shared_ptr<ChromiumPDFSource>& document) const;
    // `done(true)` when the window may close now; may ask first.
    virtual void confirmClose(std::function<void(bool)> done);
    void answerClose(bool close);

    // Writes the document to `destination`; on the calling thread, which must not be the main one.
    [[nodiscard]] static std::expected<void, PDFWriteFailure>
    write(const std::shared_ptr<const ChromiumPDFSource>& document, const std::filesystem::path& destination,
        PDFWriteControl& control, std::optional<platform::Duration> holdAfterFirstBlock = std::nullopt);

protected:
    // For stand-ins in tests of the export's callers.
    PrivatePDFExport();

private:
    struct Transfer;
    void panelDone(const std::shared_ptr<PDFSavePanel>& shown, const std::shared_ptr<ChromiumPDFSource>& document,
        std::optional<std::filesystem::path> file, const Lease& lease, const Notify& notify);
    void start(const std::shared_ptr<ChromiumPDFSource>& document, std::filesystem::path file, const Lease& lease,
        Notify notify);
    void transferEnded(const std::shared_ptr<Transfer>& transfer, std::expected<void, PDFWriteFailure> outcome);
    void dismissPanel();

    std::optional<Context> m_context;
    std::shared_ptr<Transfer> m_transfer;
    std::function<void(bool)> m_closeReply;
    // Closes waiting until the cancelled transfer has ended.
    std::vector<std::function<void(bool)>> m_afterTransfer;
    std::unique_ptr<platform::SerialQueue> m_writer;
};

} // namespace plenix::downloads
