/*
 * Runs a plenix deletion as a chain of asynchronous steps that share one Deletion record, kept
 * alive by the callbacks that capture it. start drains the save queue, chooseRemaining picks or
 * makes the plenix that stays, closeDoomedPages and awaitFrameWork bring the doomed one to rest,
 * and after a second drain commit writes the batch. Success and failure alike finish through end,
 * which answers the caller once. When the session's lifetime expires, the callbacks stop without
 * answering.
 */
#include "app/library/session/PlenixDeletion.h"

#include "app/library/session/PlenixCreationSession.h"

#include "platform/MainThread.h"

#include <algorithm>
#include <utility>

namespace plenix::library {

struct PlenixDeletion::Deletion : DeletedPlenix {
    Publish publish;
    std::function<void(Outcome)> completion;
    // The page close answers once: its completion or the time limit, whichever comes first.
    bool pagesAnswered = false;
    // Set by end; callbacks that arrive later, such as the page close timer, test it and do
    // nothing.
    bool ended = false;
};

namespace {

PlenixDeletion::Outcome refused(LibraryFailure failed)
{
    return failure(std::move(failed));
}

} // namespace

void PlenixDeletion::start(const Identity<PlenixTag>& plenix, std::uint64_t doomed, Publish publish,
    std::function<void(Outcome)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto deletion = std::make_shared<Deletion>();
    deletion->id = plenix;
    deletion->doomed = doomed;
    deletion->publish = std::move(publish);
    deletion->completion = std::move(completion);
    m_host.showDeleting(plenix);
    // The first drain comes before anything is chosen or closed, so a store that cannot save ends
    // the deletion while the doomed pages are still untouched.
    drain(deletion, [this, deletion] { chooseRemaining(deletion); });
}

void PlenixDeletion::drain(const Step& deletion, std::function<void()> next)
{
    m_host.collectAndSave();
    awaitDrain(deletion, std::move(next));
}

// Polls every 20 ms while a save runs. The error is looked at only once saving has ended, and
// before drained, because changes still queued after a failed save would otherwise start another
// save instead of ending the deletion.
void PlenixDeletion::awaitDrain(const Step& deletion, std::function<void()> next)
{
    if (m_host.retired())
        return end(deletion, refused(LibraryRefusal::deletionCancelled));
    if (m_host.saving()) {
        if (!m_host.after(poll, [this, deletion, next]() mutable { awaitDrain(deletion, std::move(next)); }))
            return end(deletion, refused(LibraryRefusal::deletionCancelled));
        return;
    }
    if (const auto& error = m_host.persistenceError())
        return end(deletion, refused(LibraryFailure {*error}));
    if (m_host.drained()) {
        next();
        return;
    }
    // Changes are still outstanding after the save, so collecting and saving starts again until a
    // pass ends with nothing left.
    drain(deletion, std::move(next));
}

void PlenixDeletion::chooseRemaining(const Step& deletion)
{
    const auto& catalogue = m_host.catalogue();
    const auto position = std::ranges::find(catalogue, deletion->id, &PlenixRecord::id);
    if (position == catalogue.end() || catalogue.size() < 2)
        return end(deletion, refused(LibraryRefusal::lastPlenix));
    const auto index = static_cast<std::size_t>(position - catalogue.begin());
    // Prefers the following plenix, else the one before: of three, deleting index 0 gives
    // candidate 1, and deleting index 2 gives candidate 1 too. With at least two records, index -
    // 1 cannot wrap below zero.
    const auto candidate = index + 1 < catalogue.size() ? index + 1 : index - 1;
    std::optional<PlenixRecord> remaining = catalogue[candidate];
    if (m_host.ownedElsewhere(remaining->id)) {
        // When another window owns the neighbour, the first record that is neither doomed nor
        // owned elsewhere takes its place; if there is none, a fresh plenix is made.
        remaining.reset();
        for (const auto& record : catalogue) {
            if (record.id != deletion->id && !m_host.ownedElsewhere(record.id)) {
                remaining = record;
                break;
            }
        }
    }

    if (!remaining) {
        deletion->fresh = true;
        deletion->remaining = freshPlenix(std::string(untitledPlenixName));
        if (!m_host.bridge().ensurePlenix(m_host.handles().next()))
            return end(deletion, refused(LibraryRefusal::sceneRefused));
        // The scene was requested under the number that next merely shows; taking it only now
        // means a refusal spends no handle and leaves remainingHandle at 0, so end has nothing to
        // discard.
        deletion->remainingHandle = m_host.handles().take();
        closeDoomedPages(deletion);
        return;
    }
    deletion->remaining = *remaining;
    m_host.prepare(remaining->id,
        [this, alive = m_host.lifetime(), deletion](Expected<std::uint64_t, LibraryFailure> prepared) {
        if (!alive.lock())
            return;
        if (!prepared)
            return end(deletion, failure(prepared.error()));
        deletion->remainingHandle = prepared.value();
        closeDoomedPages(deletion);
    });
}

void PlenixDeletion::closeDoomedPages(const Step& deletion)
{
    // Shared by the bridge's answer and the timer: the second to arrive finds pagesAnswered set
    // and leaves, so a late yes cannot restart a deletion that has ended.
    auto answered = [this, alive = m_host.lifetime(), deletion](bool closed) {
        if (!alive.lock() || deletion->pagesAnswered || deletion->ended)
            return;
        deletion->pagesAnswered = true;
        if (!closed)
            return end(deletion, refused(LibraryRefusal::pagesKept));
        // Imports, downloads and media of the doomed frames stop now.
        deletion->targets = m_host.framesOn(deletion->doomed);
        if (auto* work = m_host.frameWork()) {
            for (const auto& target : deletion->targets)
                work->stop(target);
        }
        awaitFrameWork(deletion);
    };
    // A page that never answers its close ends the deletion like one that refused.
    (void)m_host.after(pageCloseLimit, [answered] { answered(false); });
    m_host.bridge().preparePlenixDeletion(deletion->doomed, answered);
}

void PlenixDeletion::awaitFrameWork(const Step& deletion)
{
    if (deletion->ended)
        return;
    if (m_host.retired())
        return end(deletion, refused(LibraryRefusal::deletionCancelled));
    if (auto* work = m_host.frameWork(); work && work->running(deletion->doomed)) {
        if (!m_host.after(poll, [this, deletion] { awaitFrameWork(deletion); }))
            return end(deletion, refused(LibraryRefusal::deletionCancelled));
        return;
    }
    // Closing pages and stopping work may have changed frames, so the queue is emptied again
    // before the batch is written.
    drain(deletion, [this, deletion] { commit(deletion); });
}

void PlenixDeletion::commit(const Step& deletion)
{
    // The remaining record may have changed while the deletion waited.
    if (!deletion->fresh) {
        const auto& catalogue = m_host.catalogue();
        if (const auto held = std::ranges::find(catalogue, deletion->remaining.id, &PlenixRecord::id);
            held != catalogue.end())
            deletion->remaining = *held;
    }
    deletion->remaining.open = true;
    const auto remembered = m_host.acknowledgedRevision();
    m_committing = true;
    m_host.saveStore()->commit({LibraryChange::plenix(deletion->remaining), LibraryChange::removePlenix(deletion->id)},
        {}, std::nullopt, [this, alive = m_host.lifetime(), deletion, remembered](SaveQueueStore::CommitResult result) {
            const auto held = alive.lock();
            if (!held)
                return;
            m_committing = false;
            if (!result)
                return end(deletion, refused(LibraryFailure {result.error().description()}));
            // Never falls below the revision remembered before the commit: with 12 remembered and
            // 10 returned, 12 stays.
            m_host.setAcknowledgedRevision(std::max(remembered, *result));
            m_host.retireBranchUndo(deletion->id);
            // Runs once, however often the wrapper calls it.
            const std::function<void()> removal = [this, alive, deletion, removed = std::make_shared<bool>(false)] {
                if (!alive.lock() || *removed)
                    return;
                *removed = true;
                m_host.removeDeleted(*deletion);
            };
            if (deletion->publish)
                deletion->publish(removal);
            else
                removal();
            // A failed clean-up of unused assets leaves the deletion done.
            m_host.saveStore()->cleanAssets(16, [this, alive, deletion](SaveQueueStore::CleanResult) {
                if (alive.lock())
                    end(deletion, {});
            });
        });
}

void PlenixDeletion::end(const Step& deletion, Outcome outcome)
{
    if (deletion->ended)
        return;
    // Set before anything is called, so a call back into end from the bridge or the completion
    // returns at once.
    deletion->ended = true;
    // A scene made for a fresh plenix that never became resident goes again.
    if (deletion->fresh && deletion->remainingHandle != 0 && !m_host.resident(deletion->remaining.id))
        m_host.bridge().discardPlenix(deletion->remainingHandle);
    m_host.bridge().endPlenixDeletion(deletion->doomed);
    m_host.showDeleting(std::nullopt);
    // Moved out so the callback's captures are released when end returns, even while a timer still
    // holds the Deletion.
    auto completion = std::move(deletion->completion);
    if (completion)
        completion(std::move(outcome));
}

} // namespace plenix::library
