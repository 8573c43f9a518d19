// Deleting the selected plenix: everything queued is written first, the plenix that stays
// is prepared, the doomed plenix's pages close and its media work ends, then one batch of
// two changes goes to the store and the caller's wrapper runs the removal from the session.

#include "app/library/session/PlenixLibrarySession.h"
#include "app/library/session/RegularWindowLibrary.h"
#include "platform/MainThread.h"

namespace plenix::library {

struct PlenixLibrarySession::Deletion {
    Identity<PlenixTag> id;
    std::uint64_t doomed = 0;
    std::function<void(const std::function<void()>&)> publish;
    std::function<void(Outcome)> completion;
    // The plenix that stays; `fresh` when it is made for the occasion.
    PlenixRecord remaining;
    bool fresh = false;
    std::uint64_t remainingHandle = 0;
    std::vector<FrameTarget> targets;
    // The page close answers once: its completion or the time limit, whichever comes first.
    bool pagesAnswered = false;
    bool ended = false;
};

bool PlenixLibrarySession::canDeletePlenix() const
{
    return canSelectPlenix() && !persistenceError.get().has_value() && plenixes().get().size() >= 2
        && selected.get().has_value();
}

void PlenixLibrarySession::finishDeletionLanding(const std::optional<Identity<PlenixTag>>& plenix)
{
    if (deletionLanding.peek() == plenix)
        deletionLanding.set(std::nullopt);
}

void PlenixLibrarySession::deletePlenix(const Identity<PlenixTag>& plenix,
    std::function<void(const std::function<void()>&)> publish, std::function<void(Outcome)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto handle = m_handles.handle(plenix);
    if (!canDeletePlenix() || selected.peek() != plenix || !catalogIndex(plenix) || !handle || !m_store
        || !m_saveQueue.store()) {
        completion(failure(LibraryFailure {LibraryRefusal::deletionRefused}));
        return;
    }
    auto deletion = std::make_shared<Deletion>();
    deletion->id = plenix;
    deletion->doomed = *handle;
    deletion->publish = std::move(publish);
    deletion->completion = std::move(completion);

    cancelTabActivation(std::nullopt, false);
    deletingPlenix.set(plenix);
    drainForDeletion(deletion, [this, deletion] { chooseRemaining(deletion); });
}

void PlenixLibrarySession::drainForDeletion(const std::shared_ptr<Deletion>& deletion, std::function<void()> next)
{
    collectGeometry();
    save();
    awaitDrain(deletion, std::move(next));
}

void PlenixLibrarySession::awaitDrain(const std::shared_ptr<Deletion>& deletion, std::function<void()> next)
{
    if (retired.peek())
        return endDeletion(deletion, failure(LibraryFailure {LibraryRefusal::deletionCancelled}));
    if (m_saveQueue.saving()) {
        if (!m_timers)
            return endDeletion(deletion, failure(LibraryFailure {LibraryRefusal::deletionCancelled}));
        after(deletionPoll,
            [this, deletion, next = std::move(next)]() mutable { awaitDrain(deletion, std::move(next)); });
        return;
    }
    if (const auto& error = persistenceError.peek())
        return endDeletion(deletion, failure(LibraryFailure {*error}));
    if (m_saveQueue.pending().empty() && !m_saveQueue.sourceChangesPending()) {
        next();
        return;
    }
    collectGeometry();
    save();
    awaitDrain(deletion, std::move(next));
}

void PlenixLibrarySession::chooseRemaining(const std::shared_ptr<Deletion>& deletion)
{
    const auto position = catalogIndex(deletion->id);
    const auto& catalogue = plenixes().peek();
    if (!position || catalogue.size() < 2)
        return endDeletion(deletion, failure(LibraryFailure {LibraryRefusal::lastPlenix}));
    const auto candidate = *position + 1 < catalogue.size() ? *position + 1 : *position - 1;
    std::optional<PlenixRecord> remaining = catalogue[candidate];
    if (m_windows && m_windows->otherOwner(remaining->id, *this)) {
        remaining.reset();
        for (const auto& record : catalogue) {
            if (record.id != deletion->id && !m_windows->otherOwner(record.id, *this)) {
                remaining = record;
                break;
            }
        }
    }

    if (!remaining) {
        deletion->fresh = true;
        deletion->remaining.name = std::string(untitledName);
        deletion->remaining.open = true;
        deletion->remaining.camera = CameraRecord {0, 0, 1.0};
        deletion->remaining.emoji = std::nullopt;
        if (!m_bridge->ensurePlenix(m_handles.next()))
            return endDeletion(deletion, failure(LibraryFailure {LibraryRefusal::sceneRefused}));
        deletion->remainingHandle = m_handles.take();
        closeDoomedPages(deletion);
        return;
    }
    deletion->remaining = *remaining;
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    prepareSelection(remaining->id, [weak, deletion](Prepared prepared) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!prepared)
            return self->endDeletion(deletion, failure(prepared.error()));
        deletion->remainingHandle = prepared.value();
        self->closeDoomedPages(deletion);
    });
}

void PlenixLibrarySession::closeDoomedPages(const std::shared_ptr<Deletion>& deletion)
{
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    auto answered = [weak, deletion](bool closed) {
        auto self = weak.lock();
        if (!self || deletion->pagesAnswered || deletion->ended)
            return;
        deletion->pagesAnswered = true;
        if (!closed)
            return self->endDeletion(deletion, failure(LibraryFailure {LibraryRefusal::pagesKept}));
        // Imports, downloads and media of the doomed frames stop now.
        for (const auto& [target, record] : self->frames().records()) {
            if (target.plenix == deletion->doomed)
                deletion->targets.push_back(target);
        }
        if (self->frameWork()) {
            for (const auto& target : deletion->targets)
                self->frameWork()->stop(target);
        }
        self->awaitFrameWork(deletion);
    };
    // A page that never answers its close ends the deletion like one that refused.
    if (m_timers)
        after(pageCloseLimit, [answered] { answered(false); });
    m_bridge->preparePlenixDeletion(deletion->doomed, answered);
}

void PlenixLibrarySession::awaitFrameWork(const std::shared_ptr<Deletion>& deletion)
{
    if (deletion->ended)
        return;
    if (retired.peek())
        return endDeletion(deletion, failure(LibraryFailure {LibraryRefusal::deletionCancelled}));
    if (m_frameWork && m_frameWork->running(deletion->doomed)) {
        if (!m_timers)
            return endDeletion(deletion, failure(LibraryFailure {LibraryRefusal::deletionCancelled}));
        after(deletionPoll, [this, deletion] { awaitFrameWork(deletion); });
        return;
    }
    drainForDeletion(deletion, [this, deletion] { commitDeletion(deletion); });
}

void PlenixLibrarySession::commitDeletion(const std::shared_ptr<Deletion>& deletion)
{
    // The remaining record may have changed while the deletion waited.
    if (!deletion->fresh) {
        if (const auto position = catalogIndex(deletion->remaining.id))
            deletion->remaining = plenixes().peek()[*position];
    }
    deletion->remaining.open = true;
    const auto remembered = m_saveQueue.acknowledgedRevision();
    m_committingDeletion = true;
    std::weak_ptr<PlenixLibrarySession> weak = weak_from_this();
    m_saveQueue.store()->commit({LibraryChange::plenix(deletion->remaining), LibraryChange::removePlenix(deletion->id)},
        {}, std::nullopt, [weak, deletion, remembered](SaveQueueStore::CommitResult result) {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_committingDeletion = false;
            if (!result)
                return self->endDeletion(deletion, failure(LibraryFailure {result.error().description()}));
            self->m_saveQueue.setAcknowledgedRevision(std::max(remembered, *result));
            self->retireBranchUndo(deletion->id);
            // Runs once, however often the wrapper calls it.
            const std::function<void()> removal = [weak, deletion, removed = std::make_shared<bool>(false)] {
                auto self = weak.lock();
                if (!self || *removed)
                    return;
                *removed = true;
                self->removeDeletedPlenix(*deletion);
            };
            if (deletion->publish)
                deletion->publish(removal);
            else
                removal();
            // A failed clean-up of unused assets leaves the deletion done.
            std::weak_ptr<PlenixLibrarySession> again = self;
            self->m_saveQueue.store()->cleanAssets(16, [again, deletion](SaveQueueStore::CleanResult) {
                if (auto self = again.lock())
                    self->endDeletion(deletion, {});
            });
        });
}

void PlenixLibrarySession::removeDeletedPlenix(const Deletion& deletion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto& remaining = deletion.remaining;
    const auto handle = deletion.remainingHandle;
    if (deletion.fresh) {
        claimIfUnowned(remaining.id);
        m_handles.bind(remaining.id, handle);
        m_resident.admit(remaining.id);
        m_storedThemes.keep(remaining.id, themes::StoredThemePreference {themes::StoredThemePreference::Missing {}});
        if (m_tabs)
            m_tabs->install({}, remaining.id, m_tabFixtures);
    }
    updateCatalog(remaining);
    selected.set(remaining.id);
    selectedTheme.set(m_storedThemes.themeOf(remaining.id));
    activeMedia.set(std::nullopt);
    failedLink.set(std::nullopt);
    m_bridge->switchPlenix(handle);
    if (m_callbacks.switched)
        m_callbacks.switched(handle);
    const auto count = m_bridge->savedFrameCount(handle);
    if (count != frameCount.peek())
        frameCount.set(count);

    if (m_frameWork) {
        for (const auto& target : deletion.targets)
            m_frameWork->forget(target);
        m_frameWork->forgetArtwork(deletion.id);
    }
    forgetSceneFrames(deletion.doomed);

    publishPlenix(remaining);
    removeFromCatalog(deletion.id);
    if (m_windows) {
        m_windows->peers(*this, [&](PlenixLibrarySession& peer) { peer.removeFromCatalog(deletion.id); });
        m_windows->release(deletion.id, *this);
    }
    m_resident.release(deletion.id);
    m_storedThemes.forget(deletion.id);
    m_handles.unbind(deletion.id);
    m_bridge->discardPlenix(deletion.doomed);
    if (m_callbacks.evicted)
        m_callbacks.evicted(deletion.doomed);
    operationError.set(std::nullopt);
}

void PlenixLibrarySession::endDeletion(const std::shared_ptr<Deletion>& deletion, Outcome outcome)
{
    if (deletion->ended)
        return;
    deletion->ended = true;
    // A scene made for a fresh plenix that never became resident goes again.
    if (deletion->fresh && deletion->remainingHandle != 0 && !m_resident.holds(deletion->remaining.id))
        m_bridge->discardPlenix(deletion->remainingHandle);
    m_bridge->endPlenixDeletion(deletion->doomed);
    deletingPlenix.set(std::nullopt);
    auto completion = std::move(deletion->completion);
    if (completion)
        completion(std::move(outcome));
}

} // namespace plenix::library
