/*
 * Runs an opening as a chain of asynchronous reads, each started from the answer of the one
 * before, with one shared preparation carrying the frames, the handle and the completion along.
 * The order is claim, room check, frames, one history per frame, connectors, camera, residency,
 * theme. The claim is taken before the first read, and a failure between there and residency goes
 * through a single exit that gives it back. Once the scene is resident, a failed theme read is
 * answered as a failure but takes nothing down.
 */
#include "app/library/session/SceneOpening.h"

#include "app/library/navigation/FrameHistory.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <utility>

namespace plenix::library {

struct SceneOpening::Preparation {
    Identity<PlenixTag> plenix;
    std::function<void(Prepared)> completion;
    // Element i is placed under frame id i + 1, so the order must not change once loadFrames has
    // filled this.
    std::vector<FrameRecord> frames;
    // Ids of the frame rows that did not decode; their connectors are left in the file too.
    std::set<std::string> skippedFrames;
    // Stays 0 until loadFrames binds it; only failures after that may ask for the scene to be
    // discarded.
    std::uint64_t handle = 0;
};

void SceneOpening::prepare(const Identity<PlenixTag>& plenix, std::function<void(Prepared)> completion)
{
    PLENIX_ASSERT_MAIN_THREAD();
    auto preparation = std::make_shared<Preparation>(Preparation {plenix, std::move(completion), {}, {}, 0});
    // Answered directly and not through fail, which would release a claim this opening has not
    // taken.
    if (!m_host.mayOpen(plenix)) {
        preparation->completion(failure(LibraryFailure {LibraryRefusal::plenixInOtherWindow}));
        return;
    }
    m_host.claim(plenix);
    // A resident scene needs no reads of frames or connectors; finish answers its handle and reads
    // the theme only if it is missing.
    if (m_host.resident(plenix)) {
        finish(preparation);
        return;
    }
    // One eviction is tried and the count read again, so the refusal depends on the room there is
    // now.
    if (m_host.residentCount() >= maximumResidentScenes) {
        m_host.evictCleanScene();
        if (m_host.residentCount() >= maximumResidentScenes) {
            fail(preparation, LibraryRefusal::sceneLimit, false);
            return;
        }
    }
    // The callback captures a raw this, so the lifetime check has to come before any use of a
    // member. The same holds for each read below.
    m_host.readFrameCount(plenix,
        [this, alive = m_host.lifetime(), preparation](Expected<std::int64_t, StoreFailure> counted) {
        if (!alive.lock())
            return;
        if (!counted) {
            fail(preparation, counted.error().description(), false);
            return;
        }
        // Clamped before the cast, since a negative count would turn into a huge unsigned one.
        const auto stored = static_cast<std::size_t>(std::max<std::int64_t>(counted.value(), 0));
        // Evicts until the sum fits or nothing more can go. With 30000 records held and 3000
        // stored, 33000 is too many; evicting a scene of 500 leaves 32500, which passes. Exactly
        // 32768 passes too.
        while (stored + m_host.frames().records().size() > maximumFrameRecords) {
            if (!m_host.evictCleanScene()) {
                fail(preparation, LibraryRefusal::tabLimit, false);
                return;
            }
        }
        loadFrames(preparation);
    });
}

void SceneOpening::loadFrames(const Step& preparation)
{
    m_host.readFrames(preparation->plenix,
        [this, alive = m_host.lifetime(), preparation](Expected<TolerantRecords<FrameRecord>, StoreFailure> read) {
        if (!alive.lock())
            return;
        if (!read) {
            fail(preparation, read.error().description(), false);
            return;
        }
        // A frame row that does not decode stays in the file untouched and the scene
        // opens with the others, so one damaged row can neither hide the plenix nor
        // leave a board that saves nothing.
        preparation->frames = std::move(read->records);
        // The keys are copied here because the report below moves the skipped rows away.
        for (const auto& row : read->skipped)
            preparation->skippedFrames.insert(row.key);
        m_host.reportSkippedFrames(preparation->plenix, std::move(read->skipped));
        if (m_host.retired()) {
            fail(preparation, LibraryRefusal::openingCancelled, false);
            return;
        }
        // The binding stays for the session's life, so a retry keeps handle and frame ids.
        const auto bound = m_host.handles().handle(preparation->plenix);
        preparation->handle = bound ? *bound : m_host.handles().bindNext(preparation->plenix);
        // Up to and including this refusal there is no scene to take down, so these failures pass
        // false for undo.
        if (!m_host.bridge().ensurePlenix(preparation->handle)) {
            fail(preparation, LibraryRefusal::sceneRefused, false);
            return;
        }
        // Saved frames take ids 1 to n, so later ones must start above n and above the highest
        // saved stacking. Three frames stacked 4, 9 and 2 reserve 3 and 9; an empty plenix
        // reserves 0 and 0.
        std::uint64_t stacking = 0;
        for (const auto& frame : preparation->frames)
            stacking = std::max(stacking, frame.placement.stacking);
        m_host.bridge().reserveFrameIDs(preparation->frames.size(), stacking, preparation->handle);
        loadHistory(preparation, 0);
    });
}

// Handles one frame per call and calls itself from the history's answer, so frames are placed
// strictly in order and the first failure stops the rest. An empty list goes straight to the
// connectors.
void SceneOpening::loadHistory(const Step& preparation, std::size_t position)
{
    if (position == preparation->frames.size()) {
        restoreConnectors(preparation);
        return;
    }
    if (m_host.retired()) {
        fail(preparation, LibraryRefusal::openingCancelled, true);
        return;
    }
    const auto& record = preparation->frames[position];
    // Ids start at 1 because 0 stands for no frame.
    const FrameTarget target {preparation->handle, position + 1};
    // An archived frame is not drawn, yet it keeps its id and its place in the graph: if the
    // second of three is archived, the board shows ids 1 and 3.
    if (!record.archivedAt && !m_host.bridge().restoreFrame(record, target.frame, target.plenix)) {
        fail(preparation, LibraryRefusal::savedTabUnrestored, true);
        return;
    }
    m_host.frames().place(record, target);
    m_host.updateTidyRoot(record);
    m_host.readHistory(record.id,
        [this, alive = m_host.lifetime(), preparation, position, target](
            Expected<std::vector<HistoryEntry>, StoreFailure> history) {
        if (!alive.lock())
            return;
        if (!history) {
            fail(preparation, history.error().description(), true);
            return;
        }
        const auto& record = preparation->frames[position];
        m_host.keepNavigation(target,
            std::make_shared<FrameNavigationState>(FrameHistory(std::move(history.value()), record.historyEntry)));
        loadHistory(preparation, position + 1);
    });
}

// Runs only after the last frame is placed, because a connector can be drawn only when both its
// ends are known to the graph.
void SceneOpening::restoreConnectors(const Step& preparation)
{
    m_host.readConnectors(preparation->plenix,
        [this, alive = m_host.lifetime(), preparation](Expected<std::vector<FrameConnector>, StoreFailure> read) {
        if (!alive.lock())
            return;
        if (!read) {
            fail(preparation, read.error().description(), true);
            return;
        }
        if (!drawConnectors(preparation, read.value()))
            return;
        // Checked again after the reads, during which the session may have retired or the plenix
        // left the catalogue.
        const auto camera = m_host.camera(preparation->plenix);
        if (m_host.retired() || !camera) {
            fail(preparation, LibraryRefusal::openingCancelled, true);
            return;
        }
        m_host.bridge().restoreCamera(native::BrowserSavedCamera {camera->x, camera->y, camera->scale},
            preparation->handle);
        m_host.installFrames(preparation->frames, preparation->plenix);
        // Comes after the last step that can undo the scene; from here on the claim belongs to the
        // resident scene.
        m_host.makeResident(preparation->plenix);
        finish(preparation);
    });
}

bool SceneOpening::drawConnectors(const Step& preparation, const std::vector<FrameConnector>& connectors)
{
    auto& graph = m_host.frames();
    for (const auto& connector : connectors) {
        // Noted before the skip below, so the graph also learns the orders of connectors that stay
        // in the file undrawn.
        graph.noteOpeningOrder(connector.openingOrder);
        if (preparation->skippedFrames.contains(connector.origin.text())
            || preparation->skippedFrames.contains(connector.child.text()))
            continue;
        const auto origin = graph.frameTargets().find(connector.origin);
        const auto child = graph.frameTargets().find(connector.child);
        // The graph holds frames of other scenes too, so both ends must carry this handle. The end
        // checks come first because the later terms dereference the iterators, and drawing comes
        // last.
        if (origin == graph.frameTargets().end() || child == graph.frameTargets().end()
            || origin->second.plenix != preparation->handle || child->second.plenix != preparation->handle
            || !m_host.connectActiveEndpoints(connector)) {
            fail(preparation, LibraryRefusal::connectorsUnrestored, true);
            return false;
        }
        m_host.retainConnector(connector);
    }
    return true;
}

void SceneOpening::finish(const Step& preparation)
{
    const auto handle = m_host.handles().handle(preparation->plenix);
    if (!handle) {
        preparation->completion(failure(LibraryFailure {LibraryRefusal::plenixUnavailable}));
        return;
    }
    if (m_host.hasTheme(preparation->plenix)) {
        preparation->completion(*handle);
        return;
    }
    m_host.readTheme(preparation->plenix,
        [this, alive = m_host.lifetime(), preparation, value = *handle](
            Expected<themes::StoredThemePreference, StoreFailure> theme) {
        if (!alive.lock())
            return;
        // The scene stays resident and claimed, so a later prepare takes the short path and
        // repeats just the theme read.
        if (!theme) {
            preparation->completion(failure(LibraryFailure {theme.error().description()}));
            return;
        }
        m_host.keepTheme(preparation->plenix, std::move(theme.value()));
        preparation->completion(value);
    });
}

// Discards the scene if asked, then gives up the claim unless the plenix is resident, and answers
// last, so the completion runs after the cleanup.
void SceneOpening::fail(const Step& preparation, LibraryFailure failed, bool undo)
{
    if (undo)
        m_host.discardScene(preparation->handle);
    if (!m_host.resident(preparation->plenix))
        m_host.release(preparation->plenix);
    preparation->completion(failure(std::move(failed)));
}

} // namespace plenix::library
