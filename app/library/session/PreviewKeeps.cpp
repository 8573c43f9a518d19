/*
 * Turns a previewed web page into a lasting frame along two paths that order their steps
 * differently. In a regular window a link preview is placed on the board first and published to
 * the session only after its save succeeds, while a dropped link is committed to the store first
 * and placed afterwards. Private windows skip the writing on both paths. Callbacks that wait for a
 * write hold this object weakly, and the steps after a write check the session and the source
 * again, because both may have changed meanwhile. The live page is handed over after publishing,
 * and a refusal there takes the frame off the board again.
 */
#include "app/library/session/PreviewKeeps.h"

#include "platform/MainThread.h"

namespace plenix::library {

// One dropped keep under way, shared by the callbacks that carry it from step to step. The cancel
// closure holds it only weakly, so a caller that stores the closure does not keep a finished drop
// alive.
struct PreviewKeeps::Drop {
    PlenixLibrarySession::LinkDropPlacement placement;
    FrameRecord record;
    std::function<bool()> valid;
    Transfer transfer;
    std::function<void(DropEnding)> done;
    // Set by the cancel closure and read at the next check; a write already running is not
    // interrupted.
    bool cancelled = false;
    // True once the store holds the record, which tells failDrop that the board is not the only
    // place to undo. It stays false in a private window.
    bool committed = false;
};

std::shared_ptr<PreviewKeeps> PreviewKeeps::make(const std::shared_ptr<PlenixLibrarySession>& session,
    PreviewKeepHost host)
{
    // The constructor is private, so std::make_shared cannot reach it. Shared ownership is
    // required because the callbacks are built from weak_from_this().
    return std::shared_ptr<PreviewKeeps>(new PreviewKeeps(session, std::move(host)));
}

PreviewKeeps::PreviewKeeps(const std::shared_ptr<PlenixLibrarySession>& session, PreviewKeepHost host)
    : m_session(session)
    , m_host(std::move(host))
{
}

// ------------------------------------------------------------------------------ link previews

void PreviewKeeps::keepPreview(const FrameTarget& from, const std::string& address, Transfer transfer, Kept completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    // Refers to `completion` by reference and so serves only while this call runs; the callback
    // that waits for the save takes its own copy.
    const auto fail = [&completion](LibraryFailure failure) {
        if (completion)
            completion(plenix::failure(std::move(failure)));
    };
    const auto session = m_session.lock();
    // One keep waits for its save at a time.
    if (!session || session->saveQueue().awaitsWrite() || (!session->isPrivate() && !session->store()))
        return fail(LibraryFailure(LibraryRefusal::sourcePlenixUnavailable));
    // The source must still have a record and lie on the plenix the window shows.
    const auto found = session->frames().records().find(from);
    if (found == session->frames().records().end() || session->selected.peek() != found->second.plenix)
        return fail(LibraryFailure(LibraryRefusal::sourcePlenixUnavailable));
    // An earlier save error does not refuse the keep. When the library is ready the errors are
    // cleared and a save is started, otherwise the host is asked to reopen it; in both cases
    // control goes on to the checks below.
    if (session->persistenceError.peek()) {
        if (session->ready.peek()) {
            session->persistenceError.set(std::nullopt);
            session->operationError.set(std::nullopt);
            session->save();
        } else if (m_host.reopen) {
            m_host.reopen();
        }
    }
    // Read again after the retry above instead of reusing the earlier check. This value is also
    // handed to previewSaved, which asks for admission to the same plenix.
    const auto shown = session->selected.peek();
    if (!shown)
        return fail(LibraryFailure(LibraryRefusal::sourcePlenixUnavailable));
    // Asked before anything is placed, so a refusal leaves nothing on the board to undo.
    if (const auto refusal = PlenixLibrarySession::admissionRefusal(session->newTabAdmission(*shown)))
        return fail(LibraryFailure(*refusal));
    // Zero means that no opening order was reserved; placeRelatedFrame then takes a fresh one.
    auto related = session->placeRelatedFrame(from, address, 0);
    if (!related)
        return fail(related.error());
    const FrameTarget target {related->info.plenixID, related->info.frameID};
    if (session->isPrivate()) {
        // Published before the transfer, because admittedLink looks the record up by its target
        // and gives up when there is none.
        session->publishRelatedFrame(*related);
        if (transfer && transfer(target)) {
            session->admittedLink(target, false);
            if (completion)
                completion(related->record.id);
            return;
        }
        session->bridge().removeFrame(target.frame, target.plenix);
        return fail(LibraryFailure(LibraryRefusal::previewSourceChanged));
    }
    // The frame stays placed but unknown to the session until its save answers.
    const SaveKey key = SaveKey::record(related->record.id.rawValue, 0);
    const std::weak_ptr<PreviewKeeps> weak = weak_from_this();
    // The wait is registered before the change is queued and saved, so the answer cannot come
    // before anyone listens. The closure copies its values because the arguments and `related` end
    // with this call.
    session->saveQueue().awaitWrite(key,
        [weak, from, related = *related, shown = *shown, transfer, completion](bool written) {
        if (const auto self = weak.lock())
            self->previewSaved(from, related, shown, transfer, completion, written);
        else if (completion)
            completion(plenix::failure(LibraryFailure(LibraryRefusal::sourcePlenixUnavailable)));
    });
    // Record and connector go as one change, under the key the wait was registered with and by
    // which previewSaved can withdraw it.
    session->enqueue(LibraryChange::connectedFrame(related->record, related->connector), key);
    session->save();
}

// Finishes a link preview when its save answers. If nothing was written, the change is withdrawn
// and the frame leaves the board. If it was written and the source still holds, the frame is
// published and transferred; otherwise it is removed from both the board and the library.
void PreviewKeeps::previewSaved(const FrameTarget& from, const PlenixLibrarySession::RelatedFrame& related,
    const Identity<PlenixTag>& shown, const Transfer& transfer, const Kept& completion, bool written)
{
    const auto fail = [&completion](LibraryFailure failure) {
        if (completion)
            completion(plenix::failure(std::move(failure)));
    };
    const auto session = m_session.lock();
    if (!session)
        return fail(LibraryFailure(LibraryRefusal::sourcePlenixUnavailable));
    const FrameTarget target {related.info.plenixID, related.info.frameID};
    const auto& id = related.record.id;
    if (!written) {
        // Copied before persistenceError may be cleared below, so the caller still gets the
        // reason; the fixed sentence serves when none was recorded.
        const std::string text = session->persistenceError.peek().value_or(std::string(unsavedTabText));
        const SaveKey key = SaveKey::record(id.rawValue, 0);
        // Its change is withdrawn wherever the save left it, so it is never written later.
        session->saveQueue().withdraw(key);
        session->bridge().removeFrame(target.frame, target.plenix);
        // The keep's own change was all that stopped the saves: nothing is left unsaved.
        if (session->saveQueue().pending().empty()) {
            // Cleared only when the queue is empty. With other changes pending the error stays,
            // since those are still unsaved.
            session->persistenceError.set(std::nullopt);
            session->status.set(std::string(
                session->saveQueue().sourceChangesPending() ? sessionStatus::saving : sessionStatus::saved));
        }
        return fail(LibraryFailure {text});
    }
    // Finding a record at the target is not enough: it must have the identity the connector was
    // made from.
    const auto source = session->frames().records().find(from);
    const bool sourceHeld =
        source != session->frames().records().end() && source->second.id == related.connector.origin;
    // `shown` is the plenix selected when the keep began. The current selection is not compared
    // here, so showing another plenix during the save is not by itself a reason to undo.
    if (sourceHeld && session->newTabAdmission(shown) == PlenixLibrarySession::NewTabAdmission::admitted) {
        session->publishRelatedFrame(related);
        if (transfer && transfer(target)) {
            session->admittedLink(target, false);
            if (completion)
                completion(id);
            return;
        }
    }
    // Written but not kept: the frame leaves the board and the library.
    session->bridge().removeFrame(target.frame, target.plenix);
    // The record is already written, so withdrawing its change would not undo it; a removal must
    // be queued and saved too. The caller is answered without waiting for that save.
    session->enqueue(LibraryChange::removeFrame(id), session->recordKey(id.rawValue));
    session->save();
    fail(LibraryFailure(LibraryRefusal::previewSourceChangedBeforeSave));
}

// ------------------------------------------------------------------------------ dropped links

std::function<void()> PreviewKeeps::keepDroppedPreview(const PlenixLibrarySession::LinkDropPlacement& placement,
    const std::string& address, const std::string& title, std::function<bool()> valid, Transfer transfer,
    std::function<void(DropEnding)> done)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto drop = std::make_shared<Drop>();
    drop->placement = placement;
    drop->valid = std::move(valid);
    drop->transfer = std::move(transfer);
    drop->done = std::move(done);
    auto& record = drop->record;
    // The identity, plenix and bounds come from the reservation, so the record is the very child
    // that the connector in `placement.edge` points to.
    record.id = placement.child;
    record.plenix = placement.edge.plenix;
    record.name = title;
    record.content = FrameContent::webpage(address);
    record.placement = placement.bounds;
    record.restoration = ViewerRestoration::none();
    const std::weak_ptr<Drop> weakDrop = drop;
    // Only sets the flag. Once the drop has ended and been released, calling it does nothing.
    auto cancel = [weakDrop] {
        if (const auto held = weakDrop.lock())
            held->cancelled = true;
    };
    // This can call `done` before the function returns, so a caller may hear the ending before it
    // holds the cancel closure.
    if (auto ending = validate(*drop)) {
        endDrop(drop, std::move(*ending));
        return cancel;
    }
    const auto session = m_session.lock();
    if (session->isPrivate()) {
        placeDrop(drop);
        return cancel;
    }
    if (!session->store()) {
        endDrop(drop, DropEnding {LibraryFailure(LibraryRefusal::sourceLibraryUnavailable)});
        return cancel;
    }
    // What is pending goes first, so the kept frame never overtakes the edits before it.
    const std::weak_ptr<PreviewKeeps> weak = weak_from_this();
    session->flush([weak, drop](bool saved) {
        const auto self = weak.lock();
        if (!self)
            return;
        // A cancel made during the flush wins over the save error and ends without a sentence.
        if (!saved) {
            if (drop->cancelled)
                return self->endDrop(drop, DropEnding {std::nullopt, true});
            const auto session = self->m_session.lock();
            const auto text = session ? session->persistenceError.peek() : std::nullopt;
            return self->endDrop(drop, DropEnding {LibraryFailure {text.value_or(std::string(unsavedFrameText))}});
        }
        // Checked again because the flush took time. Nothing has been committed yet, so ending
        // here needs no undo.
        if (auto ending = self->validate(*drop))
            return self->endDrop(drop, std::move(*ending));
        self->commitDrop(drop);
    });
    return cancel;
}

// Answers the ending a drop must take now, or nothing when it may go on. It runs at the start,
// after the flush and just before placing. Cancellation and a missing session are tested first, so
// they end without a sentence whatever else has changed. The callers use the session unchecked
// after an empty answer.
std::optional<PreviewKeeps::DropEnding> PreviewKeeps::validate(const Drop& drop) const
{
    const auto session = m_session.lock();
    if (drop.cancelled || !session)
        return DropEnding {std::nullopt, true};
    const auto changed = DropEnding {LibraryFailure(LibraryRefusal::previewSourceChanged)};
    // An empty `valid` counts as a pickup that is no longer current.
    if (!drop.valid || !drop.valid() || !session->ready.peek())
        return changed;
    const auto& origin = drop.placement.origin;
    const auto found = session->frames().records().find(origin);
    if (found == session->frames().records().end() || found->second.id != drop.placement.edge.origin
        || found->second.archivedAt || session->bridge().frameInfo(origin.frame, origin.plenix).closing)
        return changed;
    // Admission is asked for the connector's plenix, not for whichever one is selected now.
    if (const auto refusal =
            PlenixLibrarySession::admissionRefusal(session->newTabAdmission(drop.placement.edge.plenix)))
        return DropEnding {LibraryFailure(*refusal)};
    return std::nullopt;
}

void PreviewKeeps::commitDrop(const std::shared_ptr<Drop>& drop)
{
    const auto session = m_session.lock();
    const std::weak_ptr<PreviewKeeps> weak = weak_from_this();
    // The change is built here and moved into the closure, so the work on the store reads nothing
    // from `drop`. The reply comes back on `m_host.main`, which must therefore be set.
    session->store()->async([change = LibraryChange::connectedFrame(drop->record, drop->placement.edge)](
                                LibraryStore& library) { return library.commit({change}); },
        *m_host.main,
        [weak, drop](Expected<std::int64_t, StoreFailure> committed) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!committed)
            return self->endDrop(drop, DropEnding {LibraryFailure {committed.error().description()}});
        // Set before placing, since each failure in placeDrop goes through failDrop, which decides
        // by this flag.
        drop->committed = true;
        self->placeDrop(drop);
    });
}

// Restores the frame at its reserved bounds, connects it, publishes it and transfers the page, in
// that order. A failure after the restore first removes the frame from the board, then failDrop
// deals with the store.
void PreviewKeeps::placeDrop(const std::shared_ptr<Drop>& drop)
{
    // A cancel or a change of source during the commit is noticed here, and the committed record
    // is then taken out again.
    if (auto ending = validate(*drop))
        return failDrop(drop, std::move(*ending));
    const auto session = m_session.lock();
    auto& bridge = session->bridge();
    const auto& placement = drop->placement;
    const FrameTarget& target = placement.target;
    if (!session->restorePlacement(drop->record, target))
        return failDrop(drop, DropEnding {LibraryFailure(LibraryRefusal::webpageUnplaced)});
    if (!bridge.connectOrigin(placement.origin.frame, target.frame, placement.origin.plenix,
            static_cast<std::uint64_t>(placement.edge.openingOrder))) {
        bridge.removeFrame(target.frame, target.plenix);
        return failDrop(drop, DropEnding {LibraryFailure(LibraryRefusal::webpageUnconnected)});
    }
    auto info = bridge.frameInfo(target.frame, target.plenix);
    // publishRelatedFrame builds its target from these two fields, so they are set to the reserved
    // target.
    info.frameID = target.frame;
    info.plenixID = target.plenix;
    session->publishRelatedFrame(PlenixLibrarySession::RelatedFrame {info, drop->record, placement.edge});
    if (!drop->transfer || !drop->transfer(target)) {
        bridge.removeFrame(target.frame, target.plenix);
        return failDrop(drop, DropEnding {LibraryFailure(LibraryRefusal::previewNotKept)});
    }
    if (session->callbacks().recordChanged) {
        // Looked up again so that listeners get the session's current record; the drop's own copy
        // serves only if the session has none.
        const auto held = session->frames().records().find(target);
        session->callbacks().recordChanged(target,
            held == session->frames().records().end() ? drop->record : held->second);
    }
    endDrop(drop, DropEnding {});
}

void PreviewKeeps::failDrop(const std::shared_ptr<Drop>& drop, DropEnding ending)
{
    if (!drop->committed)
        return endDrop(drop, std::move(ending));
    // The frame already in the library is taken out again: at once through the store, else by
    // the save queue.
    const auto session = m_session.lock();
    if (!session || !session->store())
        return endDrop(drop, std::move(ending));
    const std::weak_ptr<PreviewKeeps> weak = weak_from_this();
    const std::weak_ptr<PlenixLibrarySession> weakSession = session;
    session->store()->async([change = LibraryChange::removeFrame(drop->record.id)](
                                LibraryStore& library) { return library.commit({change}); },
        *m_host.main,
        [weak, weakSession, drop, ending = std::move(ending)](Expected<std::int64_t, StoreFailure> removed) {
        const auto session = weakSession.lock();
        // When the direct removal fails, the same removal is handed to the session's save queue.
        if (!removed && session) {
            session->enqueue(LibraryChange::removeFrame(drop->record.id), session->recordKey(drop->record.id.rawValue));
            session->save();
        }
        if (const auto self = weak.lock())
            self->endDrop(drop, ending);
        else if (auto done = std::exchange(drop->done, {}))
            done(ending);
    });
}

void PreviewKeeps::endDrop(const std::shared_ptr<Drop>& drop, DropEnding ending)
{
    // `done` is emptied before it is called, so a second ending, even one started from inside
    // `done`, finds nothing to run.
    if (auto done = std::exchange(drop->done, {}))
        done(std::move(ending));
}

} // namespace plenix::library
