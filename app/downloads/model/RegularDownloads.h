#pragma once

// The downloads controller of one regular window. Every download the engine starts in a page of
// the window enters through `admit`: the controller takes it or refuses it (at most eight run at
// once), puts its row on the window's shelf, finds a folder (the download folder, else one the
// user picks, one download at a time), hands the engine a staged path, samples progress into the
// shelf, publishes the finished file under a free name and settles the row. It also restarts
// rows, follows the pages downloads came from and asks before the window closes while downloads
// run. Main thread only; the file steps run on the shelf's download files actor.

#include "app/downloads/files/DownloadFileValues.h"
#include "app/downloads/panel/DownloadPanelContext.h"
#include "app/downloads/panel/DownloadShelf.h"
#include "app/downloads/panel/DownloadTransfer.h"
#include "app/library/observation/Observation.h"
#include "platform/Timers.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::downloads {

// The engine's way back to a download: whether it still names the page's current state and
// whether it can start the download again.
class DownloadRecovery {
public:
    virtual ~DownloadRecovery() = default;
    virtual bool isCurrent() const = 0;
    virtual bool canRestart() const = 0;
    // The new download arrives through `admit` carrying `ticket`; false when refused.
    virtual bool restart(std::uint64_t ticket) = 0;
};

// How the engine ended a download it did not finish: cancelled, or an error with its text.
struct DownloadFailure {
    bool cancelled = false;
    std::string description;
};

// One engine download as the controller drives it. The callbacks are installed by the
// controller and called by the engine's side on the main thread.
class EngineDownload {
public:
    virtual ~EngineDownload() = default;
    virtual std::uint64_t restartTicket() const = 0; // 0 for a new download
    virtual std::string suggestedFilename() const = 0;
    virtual std::optional<std::string> originalURL() const = 0;
    virtual std::int64_t receivedBytes() const = 0;
    virtual std::optional<std::int64_t> totalBytes() const = 0;
    virtual std::optional<std::int32_t> interruptionReasonCode() const = 0;
    virtual bool canResume() const = 0;
    virtual std::shared_ptr<DownloadRecovery> recovery() const = 0;
    virtual void setDestination(const std::filesystem::path& stagedFile) = 0;
    virtual void cancel(std::function<void()> completion) = 0;
    virtual void release() = 0;

    std::function<void(std::optional<std::string> mime)> onDestinationAccepted;
    std::function<void()> onProgress;
    std::function<void()> onFinish;
    std::function<void(DownloadFailure)> onFailure;
};

// The page a download came from: its identity, only ever compared, and whether it can still
// take the user back (not gone, closed, closing or crashed).
struct DownloadSource {
    const void* identity = nullptr;
    std::function<bool()> usable;
};

// An open folder picker; `cancel` ends it as the user's cancel would.
class DownloadFolderPanel {
public:
    virtual ~DownloadFolderPanel() = default;
    virtual void cancel() = 0;
};

// What the controller needs of the window a download belongs to.
class DownloadWindow {
public:
    using PanelDone = std::function<void(std::optional<std::filesystem::path>)>;
    virtual ~DownloadWindow() = default;
    // A modal dialog is already open on the window, so no picker can be shown.
    virtual bool hasAttachedSheet() const = 0;
    // Shows the folder picker; `done` is called once, with the folder or none.
    virtual std::shared_ptr<DownloadFolderPanel> presentFolderPanel(PanelDone done) = 0;
    // Where a tile flies from: the click (window coordinates) or the centre of the window's
    // screen, in the content's coordinates; none without either.
    virtual std::optional<DownloadPoint> flightOrigin(std::optional<DownloadPoint> click) const = 0;
};

// The texts of the question asked before a window with running downloads closes.
struct DownloadCloseTexts {
    std::string title;
    std::string message;
    std::string keep;    // the cancel role
    std::string discard; // the destructive role
};
[[nodiscard]] DownloadCloseTexts downloadCloseTexts(std::int64_t closingCount);

// The user's sentence for a failed file step.
[[nodiscard]] std::string describeForUser(const DownloadFileError& error);

class RegularDownloads {
public:
    static constexpr std::size_t capacity = 8;
    static constexpr std::chrono::milliseconds progressInterval {90};
    static constexpr std::chrono::seconds restartDeadline {30};
    static constexpr const char* capacityText = "Up to 8 downloads can run at once. Try again when one finishes.";
    static constexpr const char* restartFailedText = "The new download could not start.";

    using Click = std::function<std::optional<DownloadPoint>()>;
    using Feedback = std::function<void(const platform::Uuid& transfer, const SavedDownloadFile& file)>;

    // Makes the window's shelf (with its folder browser and download files actor).
    explicit RegularDownloads(DownloadPanelContext context);
    // Over a given shelf, for tests that stand in for the folder.
    RegularDownloads(DownloadPanelContext context, std::shared_ptr<DownloadShelf> shelf);
    ~RegularDownloads();

    RegularDownloads(const RegularDownloads&) = delete;
    RegularDownloads& operator=(const RegularDownloads&) = delete;

    const std::shared_ptr<DownloadShelf>& shelf() const { return m_shelf; }

    // True when the download was taken, or consumed as the new start of a restart.
    [[nodiscard]] bool admit(std::shared_ptr<EngineDownload> download, DownloadSource from,
        std::weak_ptr<DownloadWindow> in, Click click, Feedback feedback, std::function<void()> returnToPage);
    // The rows lose their commands: the window's session is over.
    void retireSession();
    void sourceChanged(const void* source);
    void sourceClosed(const void* source);

    // The message a failed download shows.
    [[nodiscard]] static std::string interruption(const EngineDownload& download, const DownloadFailure& error);

    // Answers through `done` whether the window may close now, asking first while downloads
    // run and ending every download before a yes. A second call while asking gets the same answer.
    void prepareToClose(std::function<void(bool)> done);
    void resolveClose(bool close);
    library::Observable<bool> confirmingClose;
    library::Observable<std::int64_t> closingCount;

    std::function<bool()> canInteract = [] { return true; };
    std::function<void()> capacityNotice;

    // For tests and the host's log: downloads held now, and restarts waiting for their download.
    std::size_t attemptCount() const { return m_attempts.size(); }
    std::size_t replacementCount() const { return m_replacements.size(); }

private:
    class Attempt;
    struct Replacement;
    enum class Outcome { finished, failed, cancelled };

    std::shared_ptr<DownloadRowCommands> makeCommands(const std::shared_ptr<Attempt>& attempt,
        std::shared_ptr<DownloadRecovery> recovery, std::function<void()> returnToPage);
    void install(const std::shared_ptr<Attempt>& attempt, std::weak_ptr<DownloadWindow> window, Click click);
    void perform(const std::weak_ptr<DownloadTransfer>& row, const std::shared_ptr<DownloadRecovery>& recovery,
        const std::function<void()>& returnToPage, DownloadRowAction action);

    // The run of one attempt, in its phases.
    void run(const std::shared_ptr<Attempt>& attempt);
    void lookForFolder(const std::shared_ptr<Attempt>& attempt);
    void prepareIn(const std::shared_ptr<Attempt>& attempt, std::optional<std::filesystem::path> folder);
    void askForFolder(const std::shared_ptr<Attempt>& attempt);
    void handOver(const std::shared_ptr<Attempt>& attempt);
    void awaitOutcome(const std::shared_ptr<Attempt>& attempt);
    void publish(const std::shared_ptr<Attempt>& attempt);
    void endRun(const std::shared_ptr<Attempt>& attempt, DownloadPhase result, bool keepStaging);

    void chooseFolder(const std::shared_ptr<Attempt>& attempt, DownloadWindow::PanelDone done);
    void showPanel(const std::shared_ptr<Attempt>& attempt, DownloadWindow::PanelDone done);
    void passPickerTurn();

    void request(DownloadRowAction action, const DownloadTransferRef& transfer,
        const std::shared_ptr<DownloadRecovery>& recovery);
    void beginReplacement(const DownloadTransferRef& transfer, const std::shared_ptr<DownloadRecovery>& recovery);
    void endReplacement(std::uint64_t ticket);
    void rejectReplacement(const DownloadTransferRef& transfer);
    void dropReplacement(std::uint64_t ticket);
    void resolveIfIdle();
    void tearDown(std::function<void(bool)> done);
    void awaitRuns(std::vector<std::weak_ptr<Attempt>> attempts, std::size_t next, std::function<void()> done);

    DownloadPanelContext m_context;
    std::shared_ptr<DownloadShelf> m_shelf;
    // Keyed by the transfer's id.
    std::map<std::string, std::shared_ptr<Attempt>> m_attempts;
    bool m_choosingFolder = false;
    std::vector<std::weak_ptr<Attempt>> m_pickerQueue;
    std::uint64_t m_nextTicket = 0;
    std::map<std::uint64_t, std::unique_ptr<Replacement>> m_replacements;
    bool m_closing = false;
    // Every close request waiting for the one question's answer.
    std::vector<std::function<void(bool)>> m_closeDecision;
    // Callbacks and tasks find out through this that the controller went.
    std::shared_ptr<RegularDownloads*> m_alive = std::make_shared<RegularDownloads*>(this);
};

} // namespace plenix::downloads
