/*
 * Carries engine downloads from admission to a settled shelf row. An admitted download becomes an
 * attempt that finds a folder, hands the engine a staged file there, waits for its one outcome,
 * publishes the file on success and removes the staging. A restart has no attempt at first: it is
 * held under a ticket until the engine's new download brings that ticket back to admission.
 * Callbacks hold the controller through `m_alive` and the attempt weakly, so a late answer does
 * nothing once either is gone. Closing asks once, then cancels what is left and waits for the runs
 * to end.
 */
#include "app/downloads/model/RegularDownloads.h"

#include "app/downloads/files/DownloadFiles.h"
#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace plenix::downloads {

namespace {

// Built on first use, so nothing here depends on the order in which statics of other translation
// units are initialised.
const platform::Log& downloadsLog()
{
    static const platform::Log log("local.plenix.browser", "Downloads");
    return log;
}

// Marks a failure text that came from the engine itself; `interruption` replaces such a text with
// a sentence for the user and lets other texts through.
constexpr std::string_view engineFailurePrefix = "Chromium download failed:";

// Several codes share one sentence, since the row shows only the text: 20 and 22 both give
// "Connection lost.". A code without a case, such as 99, falls to the general sentence, so the
// result is never empty.
std::string reasonMessage(std::int32_t code)
{
    switch (code) {
    case 1:
    case 10:
        return "The file could not be written.";
    case 2:
        return "Access to the destination was denied.";
    case 3:
        return "The destination is out of space.";
    case 5:
        return "The filename is too long.";
    case 6:
        return "The file is too large for this destination.";
    case 7:
    case 11:
    case 12:
    case 51:
        return "Chromium blocked the file for your protection.";
    case 13:
    case 14:
    case 33:
    case 38:
        return "The file arrived incomplete.";
    case 20:
    case 22:
    case 23:
    case 37:
        return "Connection lost.";
    case 21:
        return "The connection timed out.";
    case 24:
    case 31:
    case 39:
        return "The server could not fulfill the download request.";
    case 30:
        return "The server stopped the download.";
    case 34:
    case 36:
        return "The server denied access.";
    case 35:
        return "The server\u2019s certificate could not be verified.";
    default:
        return "The download was interrupted.";
    }
}

} // namespace

// Only a count above one gets the plural texts: 3 gives "Cancel Downloads and Close", while 1
// gives the singular ones, as would 0.
DownloadCloseTexts downloadCloseTexts(std::int64_t closingCount)
{
    if (closingCount > 1)
        return {"Downloads are in progress",
            "Closing this window will cancel the downloads and discard their partial files.", "Keep Downloading",
            "Cancel Downloads and Close"};
    return {"A download is in progress", "Closing this window will cancel the download and discard the partial file.",
        "Keep Downloading", "Cancel Download and Close"};
}

// Goes by the error's own code first and looks at `number` only for `posix`. With `posix` and
// ENOSPC the text is about space; with `writeUnknown` the number is ignored, whatever it holds.
std::string describeForUser(const DownloadFileError& error)
{
    switch (error.code) {
    case DownloadFileCode::noSuchFile:
    case DownloadFileCode::readNoSuchFile:
        return "The file or folder no longer exists.";
    case DownloadFileCode::readNoPermission:
        return "The folder can\u2019t be opened.";
    case DownloadFileCode::readUnknown:
        return "The folder couldn\u2019t be read.";
    case DownloadFileCode::writeNoPermission:
        return "You don\u2019t have permission to save in this folder.";
    case DownloadFileCode::writeUnknown:
        return "The download folder couldn\u2019t be recorded.";
    case DownloadFileCode::writeFileExists:
        return "Every name for this file is already taken.";
    case DownloadFileCode::bookmarkUnresolvable:
        return "The chosen download folder can\u2019t be found.";
    case DownloadFileCode::cancelled:
        return "The operation was cancelled.";
    case DownloadFileCode::posix:
        break;
    }
    switch (error.number) {
    case ENOSPC:
    case EDQUOT:
        return "There isn\u2019t enough space to save the file.";
    case EACCES:
    case EPERM:
    case EROFS:
        return "You don\u2019t have permission to save in this folder.";
    case ENOENT:
    case ENOTDIR:
        return "The file or folder no longer exists.";
    case ENAMETOOLONG:
        return "The file name is too long.";
    default: {
        // The text is copied into a string at once because a later `strerror` call may overwrite
        // the buffer it returned.
        std::string text = std::strerror(error.number);
        return text + ".";
    }
    }
}

// One engine download working for one transfer.
class RegularDownloads::Attempt {
public:
    platform::Uuid id = platform::Uuid::random();
    // The row this attempt works for. It outlives the attempt: a restart puts a new attempt on the
    // same transfer.
    DownloadTransferRef transfer;
    std::shared_ptr<EngineDownload> download;
    // Identity of the page the download came from; it is only compared, never dereferenced, so the
    // page may already be gone.
    const void* source = nullptr;
    std::weak_ptr<DownloadWindow> window;
    Feedback feedback;

    // Set once the engine has taken the destination. Until then progress is dropped, closing the
    // page cancels the download, and the close question does not count it unless a restart is
    // pending.
    bool accepted = false;
    // The engine has been asked to discard the download, but its answer, and so the outcome, is
    // still to come.
    bool cancelling = false;
    // The outcome is decided; later calls to `finish` and `cancel` do nothing.
    bool terminal = false;
    std::shared_ptr<DownloadFolderPanel> picker;
    // Present while the attempt queues for the folder panel: true shows the panel now, false
    // leaves the queue and answers with no folder.
    std::function<void(bool)> pickerTurn;
    platform::Timer progress;

    // The one outcome, and the run's wait for it.
    std::optional<Outcome> outcome;
    // Reaches the row only when the outcome is `failed`; the other endings ignore it.
    std::string message;
    // Holds a single waiter, set by `awaitOutcome` when the run gets there before the outcome
    // does.
    std::function<void()> outcomeWaiter;
    // Set once a staging place has been prepared, even if the attempt was stopped meanwhile,
    // because `endRun` cleans up whatever is recorded here.
    std::optional<DownloadDestination> destination;

    // The run has not ended; who waits for its end.
    bool running = false;
    // Called once by `endRun` after the row has settled; `awaitRuns` uses it to hold back a close.
    std::vector<std::function<void()>> runEnded;

    bool stopped() const { return cancelling || terminal; }

    // Decides the outcome; the first call wins. It resumes the run if that is already waiting,
    // otherwise `awaitOutcome` finds the stored outcome later.
    void finish(Outcome ending, std::string text = {})
    {
        if (terminal)
            return;
        terminal = true;
        // A progress sample still due must not reach a row that is about to settle.
        progress.cancel();
        dismissPicker();
        outcome = ending;
        message = std::move(text);
        // The waiter is taken only now because dismissing the picker above may answer the run
        // synchronously, and the run then stores its waiter during this very call. The outcome
        // must be set before it runs, since the waiter dereferences it.
        if (auto waiter = std::exchange(outcomeWaiter, nullptr))
            waiter();
    }

    // Asks the engine to discard the download and finishes with `ending` once it has answered. The
    // first request decides the ending: a cancel after a failure that is still being discarded
    // changes nothing.
    void cancel(Outcome ending, std::string text = {})
    {
        if (terminal || cancelling)
            return;
        // Set before the picker is dismissed. The dismissed panel answers with no folder, which
        // leads `askForFolder` to call `cancel` again; that call must return early or it would
        // replace this ending, for example a failure with its message.
        cancelling = true;
        dismissPicker();
        // The callback holds the attempt weakly because the attempt owns the download that keeps
        // the callback.
        download->cancel([weak = weak(), ending, text = std::move(text)] {
            if (const auto attempt = weak.lock())
                attempt->finish(ending, text);
        });
    }

    // Ends either state of the folder question: a panel that shows, or a place in the queue. Both
    // fields are emptied before the calls, since the answers come back into this attempt.
    void dismissPicker()
    {
        if (const auto panel = std::exchange(picker, nullptr))
            panel->cancel();
        if (auto turn = std::exchange(pickerTurn, nullptr))
            turn(false);
    }

    std::weak_ptr<Attempt> weak() { return self; }
    // Filled by `admit` right after construction. Without it `weak()` would give an empty pointer,
    // and neither the posted run nor the engine's callbacks would find the attempt.
    std::weak_ptr<Attempt> self;
};

// A restart between the old download's end and the arrival of the new one. It takes up a capacity
// slot, and `deadline` fails the row if the engine brings nothing in time.
struct RegularDownloads::Replacement {
    DownloadTransferRef transfer;
    const void* source = nullptr;
    platform::Timer deadline;
};

// The context is copied into both arguments rather than moved into one, because their order of
// evaluation is unspecified.
RegularDownloads::RegularDownloads(DownloadPanelContext context)
    : RegularDownloads(context, std::make_shared<DownloadShelf>(context))
{
}

RegularDownloads::RegularDownloads(DownloadPanelContext context, std::shared_ptr<DownloadShelf> shelf)
    : m_context(std::move(context))
    , m_shelf(std::move(shelf))
{
}

RegularDownloads::~RegularDownloads()
{
    // The engine would otherwise go on writing for a window that is gone.
    for (const auto& [id, attempt] : m_attempts)
        attempt->download->release();
}

// ------------------------------------------------------------------------------ admission

bool RegularDownloads::admit(std::shared_ptr<EngineDownload> download, DownloadSource from,
    std::weak_ptr<DownloadWindow> in, Click click, Feedback feedback, std::function<void()> returnToPage)
{
    // The result tells whether the download was dealt with here. A null download or a refused new
    // one gives false; a restart gives true even when it is rejected, since its row has then been
    // settled.
    if (!download)
        return false;
    DownloadTransferRef transfer;
    // Zero marks an ordinary download. Any other ticket must match a waiting replacement; if that
    // has already ended, by its deadline for instance, the row is settled and the late download is
    // only released.
    if (const auto ticket = download->restartTicket(); ticket != 0) {
        const auto found = m_replacements.find(ticket);
        if (found == m_replacements.end()) {
            download->release();
            return true;
        }
        auto replacement = std::move(found->second);
        m_replacements.erase(found);
        replacement->deadline.cancel();
        // A restart must come back from the page it was asked of, and a closing window takes none.
        // Its entry is already erased, so it may have been the last thing a close question was
        // waiting for; hence the idle check below.
        if (replacement->source != from.identity || m_closing) {
            rejectReplacement(replacement->transfer);
            download->release();
            resolveIfIdle();
            return true;
        }
        // The restarted download keeps its old row, which is why nothing is inserted in the shelf;
        // only the name is taken afresh.
        transfer = replacement->transfer;
        transfer->name.set(DownloadFiles::leafName(download->suggestedFilename()));
    } else {
        // Attempts and waiting restarts share the limit. With a capacity of 4, three held entries
        // let a fourth in, and four refuse the next. A restart skips this test because its own
        // entry was counted until a moment ago.
        if (m_closing || m_attempts.size() + m_replacements.size() > capacity - 1) {
            download->release();
            return false;
        }
        transfer = DownloadTransfer::admitted(DownloadFiles::leafName(download->suggestedFilename()), m_context.now());
        m_shelf->insert(transfer);
    }

    auto attempt = std::make_shared<Attempt>();
    attempt->self = attempt;
    attempt->transfer = transfer;
    attempt->download = download;
    attempt->source = from.identity;
    attempt->window = in;
    attempt->feedback = std::move(feedback);
    // On a restart the key is the same as before; `endRun` erased the earlier attempt before the
    // replacement began, so the slot is free.
    m_attempts[transfer->id().text()] = attempt;

    // Read before the new commands replace the old ones, so that a restart goes to the folder used
    // last time instead of asking again.
    const auto remembered = transfer->commands() ? transfer->commands()->folder : std::nullopt;
    auto commands = makeCommands(attempt, download->recovery(), std::move(returnToPage));
    commands->source = from.identity;
    // Evaluated whenever the row asks, not once: the page may become unusable or its recovery
    // outdated later. Either one turns both answers off; otherwise only the restart depends on
    // `canRestart`.
    commands->availability = [usable = std::move(from.usable),
                                 held = download->recovery()]() -> DownloadRowCommands::Availability {
        if (!usable || !usable() || !held || !held->isCurrent())
            return {false, false};
        return {held->canRestart(), true};
    };
    commands->folder = remembered;
    transfer->setCommands(std::move(commands));

    // The engine's handlers must be in place before the run can set a destination and so set off
    // their events.
    install(attempt, std::move(in), std::move(click));
    // Set here and not when the posted run starts, so that a close arriving in between still waits
    // for this attempt.
    attempt->running = true;
    // The run starts from the event loop, as a task would, so that `admit` answers first.
    m_context.main.post([alive = std::weak_ptr(m_alive), weak = attempt->weak()] {
        const auto controller = alive.lock();
        const auto held = weak.lock();
        if (controller && held)
            (*controller)->run(held);
    });
    return true;
}

std::shared_ptr<DownloadRowCommands> RegularDownloads::makeCommands(const std::shared_ptr<Attempt>& attempt,
    std::shared_ptr<DownloadRecovery> recovery, std::function<void()> returnToPage)
{
    // The closure holds the row weakly because the row owns these commands; a strong pointer would
    // keep both alive for good.
    auto commands = std::make_shared<DownloadRowCommands>();
    commands->perform = [alive = std::weak_ptr(m_alive), row = std::weak_ptr(attempt->transfer),
                            recovery = std::move(recovery),
                            returnToPage = std::move(returnToPage)](DownloadRowAction action) {
        if (const auto controller = alive.lock())
            (*controller)->perform(row, recovery, returnToPage, action);
    };
    return commands;
}

void RegularDownloads::perform(const std::weak_ptr<DownloadTransfer>& row,
    const std::shared_ptr<DownloadRecovery>& recovery, const std::function<void()>& returnToPage,
    DownloadRowAction action)
{
    // Clicks are dropped while the window closes or asks about closing, while it takes no
    // interaction, and while an earlier action on the row is pending, so two quick clicks on
    // restart start one.
    const auto transfer = row.lock();
    if (!transfer || m_closing || confirmingClose.peek() || !canInteract || !canInteract()
        || transfer->pendingAction.peek())
        return;
    // The page may have changed since the row was last drawn; the flags are refreshed before the
    // checks below read them.
    transfer->refreshActions();
    switch (action) {
    case DownloadRowAction::returnToPage: {
        const auto kind = transfer->phase.peek().kind;
        if ((kind == DownloadPhase::Kind::failed || kind == DownloadPhase::Kind::cancelled)
            && transfer->originAvailable.peek() && returnToPage)
            returnToPage();
        return;
    }
    case DownloadRowAction::cancel:
    case DownloadRowAction::restart:
        request(action, transfer, recovery);
        return;
    }
}

void RegularDownloads::install(const std::shared_ptr<Attempt>& attempt, std::weak_ptr<DownloadWindow> window,
    Click click)
{
    // The handlers stored in the download hold the attempt weakly, since the attempt owns the
    // download and strong pointers would form a cycle.
    auto& download = *attempt->download;
    const auto weak = attempt->weak();
    download.onDestinationAccepted = [alive = std::weak_ptr(m_alive), weak, window = std::move(window),
                                         click = std::move(click)](std::optional<std::string> mime) {
        const auto controller = alive.lock();
        const auto held = weak.lock();
        const auto shown = window.lock();
        if (!controller || !held || !shown || held->stopped())
            return;
        held->accepted = true;
        // Ends the pending mark that `beginReplacement` left on a restarted row; from here the row
        // accepts actions again.
        held->transfer->pendingAction.set(std::nullopt);
        const auto point = click ? click() : std::nullopt;
        const auto origin = shown->flightOrigin(point);
        (*controller)
            ->m_shelf->accept(held->transfer, origin, std::move(mime), held->download->receivedBytes(),
                held->download->totalBytes());
    };
    download.onProgress = [alive = std::weak_ptr(m_alive), weak] {
        const auto controller = alive.lock();
        const auto held = weak.lock();
        // An active timer means a sample is already due, so further reports are dropped until it
        // fires. The timer lives in the attempt so that `finish` can cancel it.
        if (!controller || !held || !held->accepted || held->stopped() || held->progress.isActive())
            return;
        // The counts are read when the sample fires, so a burst gives one update with the latest.
        held->progress =
            (*controller)->m_context.timers.after(progressInterval, (*controller)->m_context.main, [alive, weak] {
                const auto controller = alive.lock();
                const auto held = weak.lock();
                if (!controller || !held || held->stopped())
                    return;
                (*controller)
                    ->m_shelf->progress(held->transfer, held->download->receivedBytes(), held->download->totalBytes());
            });
    };
    download.onFinish = [weak] {
        // Once a cancel is under way a finish is ignored, and the ending given to `cancel` stands.
        if (const auto held = weak.lock(); held && !held->stopped())
            held->finish(Outcome::finished);
    };
    download.onFailure = [weak](DownloadFailure failure) {
        const auto held = weak.lock();
        // Only `cancelling` needs a test here: for a decided outcome both `finish` and `cancel`
        // return by themselves.
        if (!held || held->cancelling)
            return;
        const Outcome outcome = failure.cancelled ? Outcome::cancelled : Outcome::failed;
        std::string message = failure.cancelled ? std::string() : interruption(*held->download, failure);
        // A download the engine keeps open is discarded there first; the row can restart instead.
        if (!held->download->canResume())
            held->finish(outcome, std::move(message));
        else
            held->cancel(outcome, std::move(message));
    };
}

// Picks the failure text for the row. A description without the engine prefix is shown as it is;
// with the prefix, reason code 21 gives "The connection timed out." and a missing code gives the
// general sentence.
std::string RegularDownloads::interruption(const EngineDownload& download, const DownloadFailure& error)
{
    if (!error.description.starts_with(engineFailurePrefix))
        return error.description;
    const auto code = download.interruptionReasonCode();
    return code ? reasonMessage(*code) : "The download was interrupted.";
}

// ------------------------------------------------------------------------------ the run

void RegularDownloads::run(const std::shared_ptr<Attempt>& attempt)
{
    lookForFolder(attempt);
}

void RegularDownloads::lookForFolder(const std::shared_ptr<Attempt>& attempt)
{
    const auto& commands = attempt->transfer->commands();
    // A folder remembered from an earlier attempt on this row is used directly, without looking up
    // the shelf's download folder.
    if (commands && commands->folder) {
        prepareIn(attempt, commands->folder);
        return;
    }
    m_shelf->folder().files().location(
        [alive = std::weak_ptr(m_alive), weak = attempt->weak()](DownloadResult<DownloadFolderLocationRef> location) {
        const auto controller = alive.lock();
        const auto held = weak.lock();
        if (!controller || !held)
            return;
        // An unresolved folder is not shown: the user is asked instead.
        (*controller)->prepareIn(held, location && *location ? std::optional((*location)->url()) : std::nullopt);
    });
}

void RegularDownloads::prepareIn(const std::shared_ptr<Attempt>& attempt, std::optional<std::filesystem::path> folder)
{
    // The attempt may have been stopped while the folder was looked up. It still goes on to
    // `awaitOutcome`, because only `endRun` releases the download, settles the row and wakes those
    // waiting for the run.
    if (attempt->stopped()) {
        awaitOutcome(attempt);
        return;
    }
    if (!folder) {
        askForFolder(attempt);
        return;
    }
    // A failure here is not final: the folder may be missing or closed to writing, so the user is
    // asked for another one.
    m_shelf->folder().files().prepare(*folder, attempt->transfer->name.peek(),
        [alive = std::weak_ptr(m_alive), weak = attempt->weak()](DownloadResult<DownloadDestination> destination) {
        const auto controller = alive.lock();
        const auto held = weak.lock();
        if (!controller || !held)
            return;
        if (destination) {
            held->destination = std::move(*destination);
            (*controller)->handOver(held);
        } else {
            (*controller)->askForFolder(held);
        }
    });
}

void RegularDownloads::askForFolder(const std::shared_ptr<Attempt>& attempt)
{
    if (attempt->stopped()) {
        awaitOutcome(attempt);
        return;
    }
    // The user's choice is recorded as the shelf's folder first and then prepared. Unlike in
    // `prepareIn`, an error now fails the download instead of asking again, so a bad folder cannot
    // bring up the panel endlessly.
    chooseFolder(attempt,
        [alive = std::weak_ptr(m_alive), weak = attempt->weak()](std::optional<std::filesystem::path> chosen) {
        const auto controller = alive.lock();
        const auto held = weak.lock();
        if (!controller || !held)
            return;
        auto* self = *controller;
        // No folder also stands for a panel that could not be shown or was dismissed by a stop. In
        // the last case `cancel` does nothing and the earlier ending is kept.
        if (!chosen) {
            held->cancel(Outcome::cancelled);
            self->awaitOutcome(held);
            return;
        }
        // Shared by both steps below. The engine has to discard its download before the run can
        // end, so the failure goes through `cancel` and then waits for the outcome.
        const auto failed = [alive, weak](const DownloadFileError& error) {
            const auto controller = alive.lock();
            const auto held = weak.lock();
            if (!controller || !held)
                return;
            held->cancel(Outcome::failed, describeForUser(error));
            (*controller)->awaitOutcome(held);
        };
        self->m_shelf->folder().selected(*chosen,
            [alive, weak, folder = *chosen, failed](DownloadResult<void> selected) {
            const auto controller = alive.lock();
            const auto held = weak.lock();
            if (!controller || !held)
                return;
            if (!selected) {
                failed(selected.error());
                return;
            }
            // Recording the folder took time. A stopped attempt prepares nothing, so no staging is
            // left to clean up.
            if (held->stopped()) {
                (*controller)->awaitOutcome(held);
                return;
            }
            (*controller)
                ->m_shelf->folder()
                .files()
                .prepare(folder, held->transfer->name.peek(),
                    [alive, weak, failed](DownloadResult<DownloadDestination> destination) {
                const auto controller = alive.lock();
                const auto held = weak.lock();
                if (!controller || !held)
                    return;
                if (!destination) {
                    failed(destination.error());
                    return;
                }
                held->destination = std::move(*destination);
                (*controller)->handOver(held);
                });
        });
    });
}

void RegularDownloads::handOver(const std::shared_ptr<Attempt>& attempt)
{
    // A destination prepared for an attempt stopped in the meantime is not given to the engine; it
    // stays recorded so that `endRun` removes it.
    if (attempt->destination && !attempt->stopped()) {
        if (const auto& commands = attempt->transfer->commands())
            commands->folder = attempt->destination->folder;
        // Only the staged file is handed over. The final name is given in `publish`, after the
        // engine has finished.
        attempt->download->setDestination(attempt->destination->stagedFile);
    }
    awaitOutcome(attempt);
}

void RegularDownloads::awaitOutcome(const std::shared_ptr<Attempt>& attempt)
{
    // Runs at once when the outcome is already known, otherwise from `finish`, which sets the
    // outcome first. That order is what permits the unchecked dereference below.
    const auto proceed = [alive = std::weak_ptr(m_alive), weak = attempt->weak()] {
        const auto controller = alive.lock();
        const auto held = weak.lock();
        if (!controller || !held)
            return;
        auto* self = *controller;
        switch (*held->outcome) {
        case Outcome::finished:
            self->publish(held);
            return;
        case Outcome::failed:
            self->endRun(held, DownloadPhase::failed(held->message), false);
            return;
        case Outcome::cancelled:
            self->endRun(held, DownloadPhase::of(DownloadPhase::Kind::cancelled), false);
            return;
        }
    };
    if (attempt->outcome)
        proceed();
    else
        attempt->outcomeWaiter = proceed;
}

void RegularDownloads::publish(const std::shared_ptr<Attempt>& attempt)
{
    const auto& transfer = attempt->transfer;
    // The row may still show receiving when the engine reports the end. An unknown total is
    // replaced by the bytes received: with 500 received and no total, saving starts with 500 and
    // an empty total.
    if (transfer->phase.peek().kind == DownloadPhase::Kind::receiving) {
        const auto total = attempt->download->totalBytes();
        m_shelf->beginSaving(transfer, total.value_or(attempt->download->receivedBytes()), total);
    }
    if (!attempt->destination) {
        endRun(attempt, DownloadPhase::of(DownloadPhase::Kind::cancelled), false);
        return;
    }
    // Runs within an asynchronous publish, so it holds the row weakly and does nothing if that is
    // gone.
    const auto willPlace = [row = std::weak_ptr(transfer)](const DownloadFileIdentity& identity) {
        if (const auto placing = row.lock())
            placing->placingFile = identity;
    };
    m_shelf->folder().files().publish(*attempt->destination, attempt->download->originalURL(), willPlace,
        [alive = std::weak_ptr(m_alive), weak = attempt->weak()](DownloadResult<SavedDownloadFile> saved) {
        const auto controller = alive.lock();
        const auto held = weak.lock();
        if (!controller || !held)
            return;
        if (saved) {
            // The row takes the name the file really got, which can differ from the suggested one.
            held->transfer->name.set(saved->url.filename().string());
            (*controller)->endRun(held, DownloadPhase::saved(*saved), false);
            return;
        }
        // The bytes are whole: they stay where they are, and the row says where.
        const std::string kept =
            describeForUser(saved.error()) + " The file was kept at " + held->destination->stagedFile.string() + ".";
        (*controller)->endRun(held, DownloadPhase::failed(kept), true);
    });
}

// The last step of a run. It removes the staging unless told to keep it, and only then settles the
// row and gives up the slot, so the attempt counts against the capacity until the clean-up has
// answered.
void RegularDownloads::endRun(const std::shared_ptr<Attempt>& attempt, DownloadPhase result, bool keepStaging)
{
    if (result.kind == DownloadPhase::Kind::saved && attempt->feedback && result.file)
        attempt->feedback(attempt->transfer->id(), *result.file);
    const auto settle = [alive = std::weak_ptr(m_alive), weak = attempt->weak(), result] {
        const auto controller = alive.lock();
        const auto held = weak.lock();
        if (!controller || !held)
            return;
        auto* self = *controller;
        held->download->release();
        const auto& transfer = held->transfer;
        const auto found = self->m_attempts.find(transfer->id().text());
        // The slot is given up only if it still belongs to this attempt; otherwise the row is
        // another attempt's and is left alone.
        if (found != self->m_attempts.end() && found->second == held) {
            self->m_attempts.erase(found);
            self->m_shelf->settle(transfer, result);
            // A saved row needs no restart or return to its page, so its commands go. Failed and
            // cancelled rows keep theirs for a later restart.
            if (result.kind == DownloadPhase::Kind::saved)
                transfer->setCommands(nullptr);
            // Completes a restart asked for while receiving: `request` marked the row and
            // cancelled the download, and the replacement can begin now that the old attempt is
            // out of the map. If the download ended in any other way, the mark is cleared instead.
            if (held->accepted && transfer->pendingAction.peek() == DownloadRowAction::restart && !self->m_closing
                && result.kind == DownloadPhase::Kind::cancelled) {
                self->beginReplacement(transfer, held->download->recovery());
            } else {
                transfer->pendingAction.set(std::nullopt);
                transfer->refreshActions();
            }
        }
        // Comes after a replacement may have begun, so that a restarting row still counts as work
        // and does not answer a close question.
        self->resolveIfIdle();
        held->running = false;
        // The list is emptied before its callbacks run, so none of them is called twice.
        for (auto& waiter : std::exchange(held->runEnded, {}))
            waiter();
    };
    // `keepStaging` is set only when publishing failed: the staged file is then the user's only
    // copy, and the row's message names its path.
    if (!attempt->destination || keepStaging) {
        settle();
        return;
    }
    m_shelf->folder().files().cleanUp(*attempt->destination, [settle](DownloadResult<void> cleaned) {
        // A failed clean-up is only logged. The run must settle all the same, or the row would
        // stay busy and a close would wait for it.
        if (!cleaned)
            downloadsLog().error("Could not remove the download staging directory: " + describe(cleaned.error()));
        settle();
    });
}

// ------------------------------------------------------------------------------ the folder picker

void RegularDownloads::chooseFolder(const std::shared_ptr<Attempt>& attempt, DownloadWindow::PanelDone done)
{
    // One panel shows at a time. With three downloads in need of a folder, the first shows its
    // panel and the other two queue in order of asking.
    if (m_choosingFolder) {
        attempt->pickerTurn = [alive = std::weak_ptr(m_alive), weak = attempt->weak(), done](bool turn) {
            const auto controller = alive.lock();
            const auto held = weak.lock();
            if (!controller || !held)
                return;
            if (!turn) {
                // A stopped attempt leaves the queue itself, so the panel's turn does not come to
                // it later.
                auto& queue = (*controller)->m_pickerQueue;
                std::erase_if(queue, [&](const std::weak_ptr<Attempt>& entry) { return entry.lock() == held; });
                done(std::nullopt);
                return;
            }
            (*controller)->showPanel(held, done);
        };
        m_pickerQueue.push_back(attempt);
        return;
    }
    m_choosingFolder = true;
    showPanel(attempt, std::move(done));
}

void RegularDownloads::showPanel(const std::shared_ptr<Attempt>& attempt, DownloadWindow::PanelDone done)
{
    const auto window = attempt->window.lock();
    // The turn is already held here, so giving up has to pass it on; otherwise `m_choosingFolder`
    // would stay set and the queue would never move. No folder then cancels the download in
    // `askForFolder`.
    if (attempt->stopped() || !window || window->hasAttachedSheet()) {
        passPickerTurn();
        done(std::nullopt);
        return;
    }
    // Shared with the panel's callback, which may run before `presentFolderPanel` returns or again
    // when the panel is cancelled. Only the first answer counts.
    auto answered = std::make_shared<bool>(false);
    auto panel = window->presentFolderPanel([alive = std::weak_ptr(m_alive), weak = attempt->weak(), done, answered](
                                                std::optional<std::filesystem::path> folder) {
        if (std::exchange(*answered, true))
            return;
        const auto controller = alive.lock();
        if (const auto held = weak.lock())
            held->picker = nullptr;
        if (controller)
            (*controller)->passPickerTurn();
        done(std::move(folder));
    });
    // If the answer came during the call, the panel is over and must not be stored, as the
    // callback has already cleared `picker`.
    if (!*answered)
        attempt->picker = std::move(panel);
}

// Gives the panel to the next attempt still waiting and skips entries that are gone or have no
// turn left. `m_choosingFolder` stays set while the turn is handed on and is cleared only when the
// queue is empty.
void RegularDownloads::passPickerTurn()
{
    while (true) {
        if (m_pickerQueue.empty()) {
            m_choosingFolder = false;
            return;
        }
        const auto next = m_pickerQueue.front().lock();
        m_pickerQueue.erase(m_pickerQueue.begin());
        if (next && next->pickerTurn) {
            // Taken out of the attempt first, so that a stop while its panel shows dismisses the
            // panel and does not also answer the turn.
            auto turn = std::exchange(next->pickerTurn, nullptr);
            turn(true);
            return;
        }
    }
}

// ------------------------------------------------------------------------------ cancel and restart

void RegularDownloads::request(DownloadRowAction action, const DownloadTransferRef& transfer,
    const std::shared_ptr<DownloadRecovery>& recovery)
{
    if (action == DownloadRowAction::restart && !transfer->repeatable.peek())
        return;
    // A running attempt is only marked and cancelled here. Outside the receiving phase, such as
    // while saving, the request is dropped.
    if (const auto found = m_attempts.find(transfer->id().text()); found != m_attempts.end()) {
        const auto& attempt = found->second;
        if (transfer->phase.peek().kind == DownloadPhase::Kind::receiving && !attempt->stopped()) {
            // Set before the cancel, because `endRun` reads it to tell a restart from a plain
            // cancel.
            transfer->pendingAction.set(action);
            attempt->cancel(Outcome::cancelled);
        }
        return;
    }
    const auto kind = transfer->phase.peek().kind;
    // Without an attempt there is nothing to cancel; only a failed or cancelled row can start
    // again.
    if (action != DownloadRowAction::restart
        || (kind != DownloadPhase::Kind::failed && kind != DownloadPhase::Kind::cancelled))
        return;
    // A settled row holds no slot, so its restart has to find a free one. A restart begun from
    // `endRun` needs no such test, as it takes over the slot just given up.
    if (m_attempts.size() + m_replacements.size() > capacity - 1) {
        if (capacityNotice)
            capacityNotice();
        return;
    }
    beginReplacement(transfer, recovery);
}

void RegularDownloads::beginReplacement(const DownloadTransferRef& transfer,
    const std::shared_ptr<DownloadRecovery>& recovery)
{
    const auto& commands = transfer->commands();
    // The page may no longer offer a restart by now; the row then keeps its settled state and
    // becomes usable again.
    if (!commands || !recovery || !recovery->canRestart()) {
        transfer->pendingAction.set(std::nullopt);
        transfer->refreshActions();
        return;
    }
    // The ticket goes out with `restart` and comes back as the new download's `restartTicket`,
    // which is how `admit` finds this row.
    const std::uint64_t ticket = ++m_nextTicket;
    auto replacement = std::make_unique<Replacement>();
    replacement->transfer = transfer;
    replacement->source = commands->source;
    // Refers to the heap object, so it stays valid when the owning pointer moves into the map. It
    // is not used after `restart`, which may end the replacement.
    auto& held = *replacement;
    m_replacements[ticket] = std::move(replacement);
    m_shelf->prepareReplacement(transfer);
    transfer->pendingAction.set(DownloadRowAction::restart);
    held.deadline = m_context.timers.after(restartDeadline, m_context.main, [alive = std::weak_ptr(m_alive), ticket] {
        if (const auto controller = alive.lock())
            (*controller)->endReplacement(ticket);
    });
    // The entry is in the map before this call, so a download that arrives during it finds its
    // ticket.
    if (!recovery->restart(ticket))
        endReplacement(ticket);
}

void RegularDownloads::endReplacement(std::uint64_t ticket)
{
    // The deadline, a refused restart and a vanished page can each end the same ticket; whoever
    // comes after the first finds nothing and returns.
    const auto found = m_replacements.find(ticket);
    if (found == m_replacements.end())
        return;
    auto replacement = std::move(found->second);
    m_replacements.erase(found);
    replacement->deadline.cancel();
    rejectReplacement(replacement->transfer);
    resolveIfIdle();
}

void RegularDownloads::rejectReplacement(const DownloadTransferRef& transfer)
{
    // Settles the row as failed, not cancelled, and clears the pending mark, so the user can try
    // again while the page still allows it.
    m_shelf->settle(transfer, DownloadPhase::failed(restartFailedText));
    transfer->pendingAction.set(std::nullopt);
    transfer->refreshActions();
}

// ------------------------------------------------------------------------------ pages

void RegularDownloads::sourceChanged(const void* source)
{
    // Rows are refreshed first because the loop below reads the availability this brings up to
    // date.
    for (const auto& row : m_shelf->list().rows) {
        if (row->commands() && row->commands()->source == source)
            row->refreshActions();
    }
    // Tickets are collected before they are ended, since `endReplacement` erases from the map
    // being walked.
    std::vector<std::uint64_t> ended;
    for (const auto& [ticket, replacement] : m_replacements) {
        if (replacement->source == source && !replacement->transfer->originAvailable.peek())
            ended.push_back(ticket);
    }
    for (const auto ticket : ended)
        endReplacement(ticket);
}

void RegularDownloads::sourceClosed(const void* source)
{
    sourceChanged(source);
    // Unlike in `sourceChanged`, the page is gone for good, so its waiting restarts end whatever
    // their rows still report as available.
    std::vector<std::uint64_t> pending;
    for (const auto& [ticket, replacement] : m_replacements) {
        if (replacement->source == source)
            pending.push_back(ticket);
    }
    for (const auto ticket : pending)
        endReplacement(ticket);
    // Copied out of the map with shared pointers, because a cancel answered at once can end a run
    // and erase its entry.
    std::vector<std::shared_ptr<Attempt>> waiting;
    for (const auto& [id, attempt] : m_attempts) {
        if (attempt->source == source && !attempt->accepted && !attempt->stopped())
            waiting.push_back(attempt);
    }
    // A download still waiting for its folder ends with its page; one being received goes on.
    for (const auto& attempt : waiting)
        attempt->cancel(Outcome::cancelled);
}

void RegularDownloads::retireSession()
{
    // Works on a copy of the rows. Without commands they stay listed but can no longer reach the
    // pages they came from.
    const auto rows = m_shelf->list().rows;
    for (const auto& row : rows)
        row->setCommands(nullptr);
}

// ------------------------------------------------------------------------------ closing

void RegularDownloads::prepareToClose(std::function<void(bool)> done)
{
    if (!done)
        return;
    // One question: a second request while it shows waits for the same answer.
    if (confirmingClose.peek()) {
        m_closeDecision.push_back(std::move(done));
        return;
    }
    // Counts downloads being received and rows with a restart pending, even if not yet accepted.
    // Those still waiting for a folder do not ask. Two received downloads and one waiting
    // replacement give a `closingCount` of 3.
    std::int64_t asking = 0;
    for (const auto& [id, attempt] : m_attempts) {
        if (attempt->transfer->pendingAction.peek() == DownloadRowAction::restart
            || (attempt->accepted && !attempt->stopped()))
            ++asking;
    }
    if (asking > 0 || !m_replacements.empty()) {
        closingCount.set(asking + static_cast<std::int64_t>(m_replacements.size()));
        m_closeDecision.push_back(std::move(done));
        confirmingClose.set(true);
        return;
    }
    // Nothing worth a question is left, but attempts waiting for a folder or saving may remain;
    // these are still cancelled or waited for.
    tearDown(std::move(done));
}

void RegularDownloads::resolveClose(bool close)
{
    // The flag and the list are cleared before anyone is answered, so a callback that asks to
    // close again starts a new question. With nobody waiting, the call only clears the flag.
    confirmingClose.set(false);
    auto waiting = std::exchange(m_closeDecision, {});
    if (waiting.empty())
        return;
    if (!close) {
        for (auto& done : waiting)
            done(false);
        return;
    }
    // One teardown answers all the waiting requests together.
    tearDown([waiting = std::move(waiting)](bool closed) mutable {
        for (auto& done : waiting)
            done(closed);
    });
}

// When the last work ends while the close question shows, there is nothing left to lose, so the
// question is answered with yes. Without a question this has no effect.
void RegularDownloads::resolveIfIdle()
{
    if (m_attempts.empty() && m_replacements.empty())
        resolveClose(true);
}

void RegularDownloads::tearDown(std::function<void(bool)> done)
{
    // Refuses new downloads and row actions and keeps `endRun` from starting a replacement while
    // the runs wind down.
    m_closing = true;
    while (!m_replacements.empty()) {
        auto replacement = std::move(m_replacements.begin()->second);
        m_replacements.erase(m_replacements.begin());
        replacement->deadline.cancel();
        rejectReplacement(replacement->transfer);
    }
    // Copied because a cancel may end a run at once and change the map.
    std::vector<std::shared_ptr<Attempt>> attempts;
    for (const auto& [id, attempt] : m_attempts)
        attempts.push_back(attempt);
    // An attempt already stopped ignores this. One whose file is being published therefore
    // completes, and the wait below covers it.
    for (const auto& attempt : attempts)
        attempt->cancel(Outcome::cancelled);
    // Closing ends before the answer is given, so a controller that lives on admits downloads
    // again. The answer comes even if the controller is gone by then.
    awaitRuns({attempts.begin(), attempts.end()}, 0, [alive = std::weak_ptr(m_alive), done = std::move(done)] {
        if (const auto controller = alive.lock())
            (*controller)->m_closing = false;
        done(true);
    });
}

void RegularDownloads::awaitRuns(std::vector<std::weak_ptr<Attempt>> attempts, std::size_t next,
    std::function<void()> done)
{
    // Waits for the runs one after another; the order does not matter, as all of them must end.
    // With three attempts of which the second has ended, it waits for the first, skips the second
    // and waits for the third.
    std::shared_ptr<Attempt> attempt;
    for (; next < attempts.size(); ++next) {
        attempt = attempts[next].lock();
        if (attempt && attempt->running)
            break;
    }
    if (next == attempts.size()) {
        done();
        return;
    }
    // Resumes at the following entry, and the weak pointers in the list keep no ended attempt
    // alive while the others are waited for.
    attempt->runEnded.push_back([alive = std::weak_ptr(m_alive), attempts, next, done]() mutable {
        if (const auto controller = alive.lock())
            (*controller)->awaitRuns(std::move(attempts), next + 1, std::move(done));
        else
            done();
    });
}

} // namespace plenix::downloads
