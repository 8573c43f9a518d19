/*
 * Asks the bridge for a plan, checks the answer against the session as it stands by then, and
 * applies, saves and makes undoable the moves. A user's tidy enters at tidyBranch and an automatic
 * one at arrangeThen; both pass through arrange, visit and act to applyBranch. Undo and redo come
 * back to applyBranch with the moves reversed. m_undoTargets owns the undo steps while the undo
 * manager knows them by address, so dropping a step means removing it from both. Callbacks hold
 * the session weakly and look it up again when they run.
 */
#include "app/library/session/BranchTidy.h"

#include "app/library/session/FrameTabEntry.h"
#include "app/library/session/PlenixLibrarySession.h"
#include "platform/MainThread.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace plenix::library {

bool BranchTidy::hasBranch(const Identity<FrameTag>& frame) const
{
    auto& s = m_session;
    const auto plenix = s.selected.peek();
    // The count is tested first, so a lone frame is answered without asking the bridge.
    if (s.frameCount.peek() < 2 || !plenix)
        return false;
    const auto target = s.activeTarget(frame, *plenix);
    return target && s.bridge().hasBranch(target->frame, target->plenix);
}

void BranchTidy::tidyBranch(const Identity<FrameTag>& root, const std::shared_ptr<platform::UndoManager>& undo,
    const std::shared_ptr<BranchTidyFeedback>& feedback)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto& s = m_session;
    const auto plenix = s.selected.peek();
    if (!s.canEdit() || s.suspendsBranchEdits() || !plenix || !hasBranch(root) || !s.activeTarget(root, *plenix))
        return;
    (void)arrange(root, *plenix, undo, feedback, std::nullopt, {}); // the user's tidy reveals nothing
}

bool BranchTidy::arrange(const Identity<FrameTag>& root, const Identity<PlenixTag>& plenix,
    const std::shared_ptr<platform::UndoManager>& undo, const std::shared_ptr<BranchTidyFeedback>& feedback,
    const std::optional<FrameTarget>& automaticTarget, std::function<void()> reveal)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto& s = m_session;
    const auto rootTarget = s.frames().frameTargets().find(root);
    if (rootTarget == s.frames().frameTargets().end())
        return false;
    // The root's target is captured as it stands now; visitHolds compares it with the session when
    // the plan arrives, as the root may by then have another target or the window another plenix
    // selected.
    Visit captured {plenix, root, rootTarget->second, automaticTarget, rootTarget->second.plenix, feedback,
        std::move(reveal)};
    // Held weakly, so a plan still under way does not keep a closed window's session or undo
    // manager alive.
    const std::weak_ptr<PlenixLibrarySession> weakSession = s.weak_from_this();
    const std::weak_ptr<platform::UndoManager> weakUndo = undo;
    return s.bridge().planTidyBranch(rootTarget->second.plenix, rootTarget->second.frame, gap,
        automaticTarget.has_value(),
        [weakSession, weakUndo, captured = std::move(captured)](std::uint32_t status,
            std::span<const BranchFrameMove> moves, std::uint64_t blocker) {
        BranchTidy::visit(weakSession, weakUndo, captured, status, moves, blocker);
    });
}

bool BranchTidy::visitHolds(const Visit& v, std::uint32_t status) const
{
    auto& s = m_session;
    if (s.selected.peek() != v.plenix || s.activeTarget(v.root, v.plenix) != v.rootTarget)
        return false;
    // A user's tidy passes here even with a stale status; act then does nothing with it.
    if (!v.automaticTarget)
        return true;
    // An automatic tidy acts only while its root still owns the frame it was asked for.
    if (status == static_cast<std::uint32_t>(BranchPlanStatus::stale) || !s.tidyRoots.peek().contains(v.root)
        || s.bridge().plenixSelectedFrame() != v.automaticTarget->frame)
        return false;
    const auto record = s.frames().records().find(*v.automaticTarget);
    return record != s.frames().records().end() && s.ownerOfOpen(record->second.id, v.plenix) == v.root;
}

void BranchTidy::visit(const std::weak_ptr<PlenixLibrarySession>& weakSession,
    const std::weak_ptr<platform::UndoManager>& weakUndo, const Visit& v, std::uint32_t status,
    std::span<const BranchFrameMove> moves, std::uint64_t blocker)
{
    PLENIX_ASSERT_MAIN_THREAD();
    const auto session = weakSession.lock();
    // With the session gone the reveal is dropped too, whereas a missing undo manager only skips
    // the moves.
    if (!session)
        return;
    auto& self = session->branchTidy();
    const auto undo = weakUndo.lock();
    if (undo && self.visitHolds(v, status))
        self.act(*session, v, undo, status, moves, blocker);
    // The frame an automatic tidy was asked for is shown whatever became of the tidy.
    if (v.reveal)
        v.reveal();
}

void BranchTidy::act(PlenixLibrarySession& session, const Visit& v, const std::shared_ptr<platform::UndoManager>& undo,
    std::uint32_t status, std::span<const BranchFrameMove> moves, std::uint64_t blocker)
{
    switch (static_cast<BranchPlanStatus>(status)) {
    case BranchPlanStatus::unverified:
        if (v.feedback)
            v.feedback->inputNotice(Uuid::random(), std::string(branchText::unverified));
        return;
    case BranchPlanStatus::blocked:
        if (v.feedback)
            presentBlocker(FrameTarget {v.handle, blocker}, v.plenix, *v.feedback);
        return;
    case BranchPlanStatus::solved: {
        // An empty plan counts as a finished tidy, so the root's deferred work is consumed just as
        // it is after moves that were applied.
        if (moves.empty()) {
            session.consumeDeferred(v.root, std::nullopt);
            if (v.feedback)
                v.feedback->inputNotice(Uuid::random(), std::string(branchText::alreadyTidy));
            return;
        }
        // The plan names frames by number within the handle. They become record ids here so that
        // applyBranch can look up the current target of each, even when the moves are undone much
        // later.
        std::vector<BranchMove> branch;
        branch.reserve(moves.size());
        for (const auto& move : moves) {
            const auto record = session.frames().records().find(FrameTarget {v.handle, move.frame});
            if (record == session.frames().records().end())
                return; // the plan names a frame the session no longer knows
            branch.push_back(BranchMove {record->second.id, move.fromX, move.fromY, move.toX, move.toY});
        }
        // A refusal leaves the deferred work unconsumed.
        if (applyBranch(branch, v.plenix, undo, v.feedback))
            session.consumeDeferred(v.root, std::nullopt);
        return;
    }
    case BranchPlanStatus::none:
    case BranchPlanStatus::stale:
        return;
    }
}

// Counts graphemes rather than bytes or UTF-16 units, so the cut does not split a character made
// of several code points.
std::string BranchTidy::shortenedName(const std::string& name)
{
    const QString text = QString::fromStdString(name);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    std::vector<qsizetype> ends;
    while (graphemes.toNextBoundary() != -1) {
        ends.push_back(graphemes.position());
        // The 49th boundary already proves the name too long, so the rest of a very long name is
        // not scanned.
        if (ends.size() > blockerNameLimit)
            break;
    }
    if (ends.size() <= blockerNameLimit)
        return name;
    // ends[46] is the offset just after the 47th grapheme: a name of 60 keeps 47, and the ellipsis
    // makes 48.
    return text.left(ends[blockerNameLimit - 2]).toStdString() + "\u2026";
}

void BranchTidy::presentBlocker(const FrameTarget& target, const Identity<PlenixTag>& plenix,
    BranchTidyFeedback& feedback)
{
    auto& s = m_session;
    const auto record = s.frames().records().find(target);
    // The blocker may have closed, or stopped being the active target of its id, since the plan
    // was made; then no notice appears.
    if (record == s.frames().records().end() || s.activeTarget(record->second.id, plenix) != target)
        return;
    const auto& frame = record->second;
    std::string name;
    if (std::holds_alternative<FrameContent::Webpage>(frame.content.value))
        name = FrameNavigationFixture::previewName(frame).value_or(std::string(branchText::anotherTab));
    else
        name = frame.name.empty() ? std::string(branchText::anotherFrame) : frame.name;
    feedback.branchBlocked(Uuid::random(), frame.id, shortenedName(name), s.bridge().branchEpoch());
}

// The checks come first and return false before the session's records or save queue change. Once
// the bridge has taken the moves, the records, the queue and the undo step follow with no further
// refusal. Callers rely on this: on false, act leaves the deferred work alone and the undo handler
// puts its step back.
bool BranchTidy::applyBranch(const std::vector<BranchMove>& moves, const Identity<PlenixTag>& plenix,
    const std::shared_ptr<platform::UndoManager>& undo, const std::shared_ptr<BranchTidyFeedback>& feedback)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto& s = m_session;
    const auto handleOf = s.plenixHandles().handle(plenix);
    if (!undo || !s.canEdit() || s.suspendsBranchEdits() || s.selected.peek() != plenix || !handleOf)
        return false;
    const auto handle = *handleOf;
    // A user's tidy stays out of another undoable edit; the undo handler and automatic tidies run inside them.
    if (feedback
        && (!undo->isUndoRegistrationEnabled() || undo->groupingLevel() != 0 || undo->isUndoing() || undo->isRedoing()))
        return false;
    // With 65,500 moves pending, a tidy of 36 still fits and one of 37 is refused.
    if (s.saveQueue().pendingBranchMoves() + static_cast<std::int64_t>(moves.size()) > maximumQueuedMoves)
        return false;

    std::vector<BranchFrameMove> frameMoves;
    frameMoves.reserve(moves.size());
    for (const auto& move : moves) {
        // All targets are found before the bridge is called, so one frame without an active target
        // refuses the whole tidy instead of moving part of a branch.
        const auto target = s.activeTarget(move.id, plenix);
        if (!target)
            return false;
        frameMoves.push_back(BranchFrameMove {target->frame, move.fromX, move.fromY, move.toX, move.toY});
    }

    // Geometry the scene has not handed over yet is saved before the positions, so the records
    // keep the sizes and stacking the board shows.
    const auto unsaved = unsavedGeometry(frameMoves, handle);
    if (!unsaved)
        return false;
    const auto& geometry = *unsaved;
    // Starts at one for the positions entry, which gets its own key; a geometry record adds a key
    // only if it is not pending already. With 3,837 keys pending and three records, one of them
    // pending, the sum is 3,837 + 1 + 2 = 3,840 and passes; one more key would reach 3,841 and be
    // refused.
    std::size_t newKeys = 1;
    for (const auto& [target, record] : geometry)
        newKeys += s.hasPending(s.recordKey(record.id.rawValue)) ? 0 : 1;
    if (s.saveQueue().pending().size() + newKeys >= refusedPendingKeys)
        return false;
    // The board moves before the records because this is the last call that can refuse; records
    // changed earlier would have to be put back.
    if (!s.bridge().applyBranch(frameMoves, handle))
        return false;

    // Committed: everything below completes.
    for (const auto& [target, record] : geometry) {
        s.frames().setRecord(target, record);
        s.enqueue(LibraryChange::frame(record), s.recordKey(record.id.rawValue));
    }
    // A private window saves nothing, so nothing it moves waits for a commit.
    if (!s.isPrivate())
        s.saveQueue().holdBranchMoves(static_cast<std::int64_t>(moves.size()));
    // Read after the geometry is queued and before the positions are, because it stands for the
    // positions entry in both its key and the moved records' epochs. Another enqueue placed in
    // between could make it out of date.
    const std::uint64_t number = s.saveQueue().sequence() + 1;
    std::vector<FramePosition> positions;
    positions.reserve(moves.size());
    for (std::size_t index = 0; index < moves.size(); ++index) {
        const auto& move = moves[index];
        if (const auto record = s.frames().records().find(FrameTarget {handle, frameMoves[index].frame});
            record != s.frames().records().end()) {
            // Only x and y change, so width, height and stacking keep what the record holds,
            // including scene values stored just above.
            auto placement = record->second.placement;
            placement.x = move.toX;
            placement.y = move.toY;
            s.frames().setPlacement(record->first, placement);
        }
        if (!s.isPrivate())
            s.saveQueue().moveRecordEpoch(move.id.rawValue, number);
        positions.push_back(FramePosition {move.id, move.toX, move.toY});
    }
    s.enqueue(LibraryChange::branchPositions(plenix, std::move(positions)), SaveKey::branch(number));

    offerUndo(moves, plenix, undo, feedback);
    return true;
}

std::optional<std::vector<std::pair<FrameTarget, FrameRecord>>>
BranchTidy::unsavedGeometry(const std::vector<BranchFrameMove>& frameMoves, std::uint64_t handle) const
{
    auto& s = m_session;
    std::vector<std::pair<FrameTarget, FrameRecord>> geometry;
    // An empty list lets the tidy go on with nothing extra to save, while nullopt stops it.
    if (frameMoves.empty() || !s.bridge().hasFrameChanges(handle))
        return geometry;
    for (const auto& move : frameMoves) {
        const auto saved = s.bridge().savedFrame(move.frame, handle);
        const FrameTarget target {handle, move.frame};
        const auto record = s.frames().records().find(target);
        // An answer carrying a different frame id is treated as the frame being gone.
        if (saved.frameID != move.frame || record == s.frames().records().end())
            return std::nullopt;
        const Placement scene {saved.x, saved.y, saved.width, saved.height, saved.stacking};
        if (record->second.placement != scene) {
            auto updated = record->second;
            updated.placement = scene;
            geometry.emplace_back(target, std::move(updated));
        }
    }
    return geometry;
}

void BranchTidy::offerUndo(const std::vector<BranchMove>& moves, const Identity<PlenixTag>& plenix,
    const std::shared_ptr<platform::UndoManager>& undo, const std::shared_ptr<BranchTidyFeedback>& feedback)
{
    auto& s = m_session;
    // Room is made before the new target is pushed; afterwards, a tidy larger than
    // maximumHeldMoves would evict its own step.
    makeUndoRoom(moves.size());
    auto target = std::make_shared<BranchUndoTarget>(
        BranchUndoTarget {plenix, undo, static_cast<std::int64_t>(moves.size()), nullptr});
    m_undoTargets.push_back(target);
    if (feedback && makeOffer) {
        const std::weak_ptr<PlenixLibrarySession> weakSession = s.weak_from_this();
        // The target owns the offer, so a strong reference kept in the offer's callback could form
        // a cycle.
        const std::weak_ptr<BranchUndoTarget> weakTarget = target;
        target->offer =
            makeOffer(undo, feedback, [weakSession, weakTarget, moves, plenix, weakUndo = std::weak_ptr(undo)] {
                const auto session = weakSession.lock();
                const auto owner = weakTarget.lock();
                const auto manager = weakUndo.lock();
                if (session && owner && manager)
                    session->branchTidy().registerUndo(owner, moves, plenix, manager);
            });
    } else {
        registerUndo(target, moves, plenix, undo);
        if (feedback)
            feedback->branchTidied(Uuid::random());
    }
}

void BranchTidy::makeUndoRoom(std::size_t adding)
{
    auto& targets = m_undoTargets;
    std::int64_t total = static_cast<std::int64_t>(adding);
    for (const auto& target : targets)
        total += target->count;
    // Drops the oldest steps until the moves fit and fewer than 64 targets remain, leaving a place
    // for the new one. With 30,000 moves held and 4,000 to add, 34,000 is over 32,768; dropping an
    // oldest step of 2,000 gives 32,000 and ends the loop. A single tidy over the limit empties
    // the list and is still added.
    while (!targets.empty() && (total > maximumHeldMoves || targets.size() >= maximumUndoTargets)) {
        // This copy keeps the target alive past the erase, so its address still names the step
        // when the manager removes its actions.
        const auto oldest = targets.front();
        targets.erase(targets.begin());
        if (const auto manager = oldest->manager.lock())
            manager->removeAllActions(oldest.get());
        total -= oldest->count;
    }
}

void BranchTidy::registerUndo(const std::shared_ptr<BranchUndoTarget>& target, const std::vector<BranchMove>& moves,
    const Identity<PlenixTag>& plenix, const std::shared_ptr<platform::UndoManager>& undo)
{
    const std::weak_ptr<PlenixLibrarySession> weakSession = m_session.weak_from_this();
    const std::weak_ptr<platform::UndoManager> weakUndo = undo;
    // The handler only compares this address with the targets held and does not dereference it,
    // since the target may be gone by then.
    const BranchUndoTarget* identity = target.get();
    undo->registerUndo(identity, [weakSession, weakUndo, identity, moves, plenix] {
        PLENIX_ASSERT_MAIN_THREAD();
        const auto session = weakSession.lock();
        const auto manager = weakUndo.lock();
        if (!session || !manager)
            return;
        auto& tidy = session->branchTidy();
        auto& targets = tidy.m_undoTargets;
        const auto held =
            std::ranges::find_if(targets, [identity](const auto& target) { return target.get() == identity; });
        // The list decides whether a step still counts: one evicted or retired does nothing here.
        if (held == targets.end())
            return;
        // The step leaves the list before applyBranch runs, because that call pushes the opposite
        // step as a new target and may evict others. This reference keeps it in case it has to go
        // back.
        const auto kept = *held;
        // Remembered so that a refused step returns to its place among its neighbours, clamped to
        // the end if the list is shorter by then.
        const auto position = held - targets.begin();
        targets.erase(held);
        // A frame of the branch that has gone can never be moved back: the step goes.
        if (!tidy.holdsFrames(moves, plenix))
            return;
        std::vector<BranchMove> inverse;
        inverse.reserve(moves.size());
        // A move from x 10 to 50 becomes one from 50 to 10; the step registered for that is
        // reversed in the same way, so redo moves from 10 to 50 again.
        for (const auto& move : moves)
            inverse.push_back(BranchMove {move.id, move.toX, move.toY, move.fromX, move.fromY});
        // Run while the manager undoes (or redoes), this registers the opposite step.
        if (tidy.applyBranch(inverse, plenix, manager, nullptr))
            return;
        // Refused for now (another plenix shown, edits paused): the step stays for a later undo.
        targets.insert(targets.begin() + std::min<std::ptrdiff_t>(position, std::ssize(targets)), kept);
        tidy.registerAgain(kept, moves, plenix, manager);
    });
    undo->setActionName(std::string(branchText::actionName));
}

bool BranchTidy::holdsFrames(const std::vector<BranchMove>& moves, const Identity<PlenixTag>& plenix) const
{
    // Frames are looked up by id, so one that has been given another target since the tidy still
    // counts as held.
    return std::ranges::all_of(moves, [&](const BranchMove& move) {
        return m_session.frames().frameTargets().contains(move.id);
    }) && m_session.plenixHandles().contains(plenix);
}

void BranchTidy::registerAgain(const std::shared_ptr<BranchUndoTarget>& target, const std::vector<BranchMove>& moves,
    const Identity<PlenixTag>& plenix, const std::shared_ptr<platform::UndoManager>& undo)
{
    // What a handler registers while undoing becomes the redo, so the step goes back on the
    // undo stack once the undo has run. A redo refused for now has nowhere to go back to.
    if (!undo->isUndoing())
        return;
    const std::weak_ptr<PlenixLibrarySession> weakSession = m_session.weak_from_this();
    const std::weak_ptr<BranchUndoTarget> weakTarget = target;
    const std::weak_ptr<platform::UndoManager> weakUndo = undo;
    // The observer's id is known only once addObserver returns, so the callback shares this cell,
    // which is filled in then and read when an event arrives.
    auto observation = std::make_shared<std::uint64_t>(0);
    *observation =
        undo->addObserver([weakSession, weakTarget, weakUndo, observation, moves, plenix](platform::UndoEvent event) {
            if (event != platform::UndoEvent::didUndo)
                return;
            const auto manager = weakUndo.lock();
            if (!manager)
                return;
            // Removed at the first finished undo, so that later ones do not register the step
            // again.
            manager->removeObserver(*observation);
            const auto session = weakSession.lock();
            const auto owner = weakTarget.lock();
            // The step may have been evicted or retired since the refusal, so it is registered
            // only if the list still holds it.
            if (session && owner
                && std::ranges::find(session->branchTidy().undoTargets(), owner)
                    != session->branchTidy().undoTargets().end())
                session->branchTidy().registerUndo(owner, moves, plenix, manager);
        });
}

void BranchTidy::undoBranch(const Uuid& offer, const std::shared_ptr<platform::UndoManager>& undo)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto& s = m_session;
    if (!undo || !s.canEdit() || s.suspendsBranchEdits() || !s.bridge().undoWindowFree())
        return;
    const auto& targets = m_undoTargets;
    if (targets.empty())
        return;
    // The manager's undo takes no target, so the offer must belong to the newest step, for the
    // plenix shown and on a matching manager. A notice from an older tidy therefore undoes
    // nothing.
    const auto& newest = targets.back();
    if (newest->plenix != s.selected.peek() || !newest->offer || newest->offer->id() != offer
        || !newest->offer->matches(*undo))
        return;
    undo->undo();
}

void BranchTidy::retireBranchUndo(const std::optional<Identity<PlenixTag>>& plenix)
{
    // Keeps the targets alive until their actions are removed, and the list is already settled
    // when the managers are called.
    std::vector<std::shared_ptr<BranchUndoTarget>> removed;
    std::erase_if(m_undoTargets, [&](const std::shared_ptr<BranchUndoTarget>& target) {
        // Without a plenix every step is retired.
        if (plenix && target->plenix != *plenix)
            return false;
        removed.push_back(target);
        return true;
    });
    for (const auto& target : removed) {
        if (const auto manager = target->manager.lock())
            manager->removeAllActions(target.get());
    }
}

void BranchTidy::arrangeThen(const Identity<FrameTag>& root, const Identity<PlenixTag>& plenix,
    const FrameTarget& opened, std::function<void()> then)
{
    const auto undo = windowUndo.lock();
    // arrange gets its own copy of then, so it can still be called here after a refusal; once
    // arrange accepts, running it is left to visit.
    if (!undo || !arrange(root, plenix, undo, nullptr, opened, then))
        then();
}

} // namespace plenix::library
