/*
 * Plans the tidying of a branch off the main thread and animates the result. A request is captured
 * from the scene, solved on a worker, then checked against the scene on the main thread before its
 * completion hears the answer. One request is active and at most one waits behind it; a newer one
 * supersedes the one waiting. `applyBranch` hands accepted moves to the scene and runs a display
 * link that publishes frames until the motion is stopped. Completions may plan again or destroy
 * the object, so state is settled before they run, or `m_alive` is tested after.
 */
#include "native/view/TidyRequests.h"

#include "platform/SerialQueue.h"

#include <algorithm>
#include <cmath>

namespace plenix::view {
namespace {

constexpr double minimumBranchRate = 30;
constexpr double maximumBranchRate = 120;
constexpr double steadyBranchRate = 60;
// How long a branch motion waits for its first frame to be displayed before ticks publish anyway.
constexpr double branchWaitSeconds = 1;

// Counted from the clock's own epoch, so only values from the same clock can be compared.
double seconds(platform::Instant instant)
{
    return std::chrono::duration<double>(instant.time_since_epoch()).count();
}

// Owns the repeating timer, so the ticks last as long as the link is kept.
class TimerDisplayLink final : public BranchDisplayLink {
public:
    explicit TimerDisplayLink(platform::Timer timer)
        : m_timer(std::move(timer))
    {
    }

private:
    platform::Timer m_timer;
};

} // namespace

// The JSON library finds this by argument-dependent lookup, so it has to stay in the namespace of
// `TidyTrial`.
void to_json(nlohmann::json& json, const TidyTrial& trial)
{
    json = nlohmann::json {
        {"command", trial.command},
        {"captureStart", trial.captureStart},
        {"captured", trial.captured},
        {"solveStart", trial.solveStart},
        {"solved", trial.solved},
        {"checkStart", trial.checkStart},
        {"checked", trial.checked},
        {"delivered", trial.delivered},
        {"status", trial.status},
        {"members", trial.members},
        {"visits", trial.visits},
        {"moves", trial.moves},
    };
}

// Only the shown plenix in manual frames, with its window key and no gesture, sheet, overlay or
// focused frame in the way. It is asked again at each stage, since any of these may change during
// a solve.
bool canArrangePlenix(const ArrangeState& state, std::uint64_t plenix)
{
    return state.manualFrames && plenix == state.plenixID && !state.closing && state.focusFrame == 0
        && state.windowIsKey && !state.windowHasSheet && !state.applicationModal && state.overlayInput == 0
        && !state.pointerGesture && !state.chromeGesture && !state.cornerGripCaptured && !state.mouseButtonPressed
        && !state.bodyPress && !state.wheelInProgress;
}

BranchFrameRate branchFrameRate(double screenMaximumFramesPerSecond)
{
    // A screen that reports no usable rate is taken as an ordinary one.
    const double reported =
        std::isfinite(screenMaximumFramesPerSecond) ? screenMaximumFramesPerSecond : steadyBranchRate;
    // A 144 Hz screen is clamped to 120 and gives 60, 120, 120; one of 24 is raised to 30 and
    // gives 30 throughout.
    const double rate = std::clamp(reported, minimumBranchRate, maximumBranchRate);
    return {std::min(rate, steadyBranchRate), rate, rate};
}

BranchDisplayLinkMaker timerDisplayLinks(platform::TimerService& timers, platform::Executor& mainQueue)
{
    // The maker keeps references to the timers and the queue, so both must outlive it and the
    // links it makes.
    return
        [&timers, &mainQueue](BranchFrameRate rate, std::function<void()> tick) -> std::unique_ptr<BranchDisplayLink> {
            // A preferred rate of 120 gives a tick about every 8.33 ms.
            const auto interval =
                std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(1 / rate.preferred));
            return std::make_unique<TimerDisplayLink>(
                timers.every(interval, mainQueue, [tick = std::move(tick)] { tick(); }));
        };
}

// A count rather than a flag: a solve posts its result before it leaves, so the next request may
// enter while the last one is still counted.
void TidyRequests::WorkerGroup::enter()
{
    std::lock_guard lock(mutex);
    ++count;
}

void TidyRequests::WorkerGroup::leave()
{
    std::vector<std::pair<platform::Executor*, platform::Task>> resumed;
    {
        std::lock_guard lock(mutex);
        // Only the leave that brings the count to 0 goes on; one without a matching enter changes
        // nothing.
        if (count == 0 || --count != 0)
            return;
        resumed = std::move(waiting);
        waiting.clear();
        idle.notify_all();
    }
    // Posted after the lock is released, so a task that runs at once can use the group without
    // deadlock.
    for (auto& [executor, task] : resumed)
        executor->post(std::move(task));
}

void TidyRequests::WorkerGroup::notify(platform::Executor& executor, platform::Task task)
{
    {
        // Count and list are looked at under one lock; otherwise the last leave could slip in
        // between and the task would never be posted.
        std::lock_guard lock(mutex);
        if (count != 0) {
            waiting.emplace_back(&executor, std::move(task));
            return;
        }
    }
    executor.post(std::move(task));
}

void TidyRequests::WorkerGroup::wait()
{
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return count == 0; });
}

TidyRequests::TidyRequests(TidyRequestsHost host)
    : m_host(std::move(host))
{
    if (m_host.measure) {
        // The trials exist only while measuring, which is what turns their recording on. Reserving
        // the full capacity keeps reallocation out of the measured times.
        m_tidyTrials.emplace();
        m_tidyTrials->reserve(trialCapacity);
    }
    if (!m_host.makeDisplayLink && m_host.timers != nullptr && m_host.mainQueue != nullptr)
        m_host.makeDisplayLink = timerDisplayLinks(*m_host.timers, *m_host.mainQueue);
}

TidyRequests::~TidyRequests()
{
    shutdown();
}

// Without timers every time is 0.
double TidyRequests::now() const
{
    return m_host.timers != nullptr ? seconds(m_host.timers->clock().now()) : 0;
}

bool TidyRequests::canArrangePlenix(std::uint64_t plenix) const
{
    return !m_closed && m_host.arrangeState && plenix::view::canArrangePlenix(m_host.arrangeState(), plenix);
}

void TidyRequests::answer(PlenixTidyRequest& request, PlenixBranchStatusCode status)
{
    // Emptied before the call, so a request is answered at most once even if its completion comes
    // back here.
    TidyCompletion completion = std::exchange(request.completion, {});
    if (completion)
        completion(status, nullptr, 0, 0);
}

// False means the request was refused and `visit` will not be called; true means it was shared,
// queued or started. It may already have been answered by then, when the capture fails.
bool TidyRequests::planTidyBranch(std::uint64_t plenix, std::uint64_t root, double gap, bool automatic,
    TidyCompletion visit)
{
    if (!canArrangePlenix(plenix))
        return false;
    const std::uint64_t epoch = plenix_scene_branch_epoch(scene());
    // The newest request is the one to compare with: the pending one if there is one, else the
    // active one.
    const std::shared_ptr<PlenixTidyRequest> waiting = m_pendingTidy ? m_pendingTidy : m_activeTidy;
    if (waiting && waiting->completion && waiting->plenix == plenix && waiting->epoch == epoch && waiting->root == root
        && waiting->automatic == automatic && waiting->gap == gap) {
        // The waiting request's solve answers for both; the later asker hears once that one has
        // acted, as superseded, so that what it does after its answer (a reveal) still happens.
        ++m_tidyShared;
        // Wrapping nests: if A is waiting and B, then C ask for the same, A gets the real answer
        // and B and C hear superseded, in that order. A's answer may destroy this object, in which
        // case the later ones are not called.
        waiting->completion = [first = std::move(waiting->completion), later = std::move(visit),
                                  alive = std::weak_ptr(m_alive)](PlenixBranchStatusCode status,
                                  const PlenixFrameMove* moves, std::uint64_t count, std::uint64_t blocking) {
            first(status, moves, count, blocking);
            if (!alive.expired())
                later(branchSuperseded, nullptr, 0, 0);
        };
        return true;
    }
    auto request = std::make_shared<PlenixTidyRequest>();
    request->plenix = plenix;
    request->root = root;
    request->epoch = epoch;
    request->automatic = automatic;
    request->gap = gap;
    // Taken when the request is made, so the time it spends pending counts; 0 also tells the
    // worker not to measure.
    request->commandTime = measuring() ? now() : 0;
    request->completion = std::move(visit);
    if (m_activeTidy) {
        // The active request keeps solving; its answer, or the waiting one's, is superseded now.
        if (m_pendingTidy)
            ++m_tidyReplaced;
        TidyCompletion superseded = std::exchange(waiting->completion, {});
        // The new request is in its slot before the old one is answered, and no member is touched
        // after that call, which may plan again or close the view.
        m_pendingTidy = std::move(request);
        if (superseded)
            superseded(branchSuperseded, nullptr, 0, 0);
        return true;
    }
    startTidyRequest(request);
    return true;
}

void TidyRequests::startTidyRequest(const std::shared_ptr<PlenixTidyRequest>& request)
{
    PlenixScene* current = scene();
    // A request may have waited behind another solve. If the scene's epoch has moved since it was
    // made, its root and gap belong to an older arrangement, so it is answered without a capture.
    if (!canArrangePlenix(request->plenix) || plenix_scene_branch_epoch(current) != request->epoch) {
        answer(*request, branchSuperseded);
        return;
    }
    if (measuring())
        request->captureStart = now();
    if (PlenixBranchJob* job = plenix_scene_capture_branch(current, request->root, request->automatic, request->gap))
        request->job = BranchJobHandle(job, plenix_branch_release);
    if (measuring())
        request->captureEnd = now();
    if (!request->job) {
        answer(*request, branchNotCaptured);
        return;
    }

    // From here the request holds the active slot until `finishTidyRequest` clears it, and later
    // requests queue behind it.
    m_activeTidy = request;
    ++m_tidySolves;
    if (!m_tidyWorkers)
        m_tidyWorkers = std::make_shared<WorkerGroup>();
    m_tidyWorkers->enter();
    auto solve = std::make_shared<Solve>();
    m_activeSolve = solve;

    // Copied out so that the worker reads no member of this object; `this` is used only on the
    // main queue, after `alive` is tested.
    platform::Executor* mainQueue = m_host.mainQueue;
    const platform::Clock* clock = m_host.timers != nullptr ? &m_host.timers->clock() : nullptr;
    // The worker holds the job alive but never the request, whose completion belongs to the main thread.
    auto work = [this, job = request->job, solve, group = m_tidyWorkers, weakRequest = std::weak_ptr(request),
                    alive = std::weak_ptr(m_alive), measured = request->commandTime != 0, mainQueue, clock] {
        // Worker and `shutdown` both try to claim the solve. Whoever comes first owes the group
        // its one leave; the other does nothing.
        if (solve->claimed.exchange(true))
            return;
        const double solveStart = measured && clock != nullptr ? seconds(clock->now()) : 0;
        plenix_branch_solve(job.get());
        const double solveEnd = measured && clock != nullptr ? seconds(clock->now()) : 0;
        if (mainQueue != nullptr)
            mainQueue->post([this, weakRequest, alive, solveStart, solveEnd] {
                // Shutdown waits for the solve, not for this task, so the object may be gone when
                // it runs.
                if (alive.expired())
                    return;
                if (std::shared_ptr<PlenixTidyRequest> finished = weakRequest.lock())
                    finishTidyRequest(finished, solveStart, solveEnd);
            });
        // Left once the solve has ended, so shutdown waiting on the main thread never waits for
        // the main thread itself.
        group->leave();
    };

    platform::Executor* workers = m_host.workers;
    if (workers == nullptr) {
        // Made on first use and kept for later solves when the host lends no workers.
        if (!m_ownWorkers)
            m_ownWorkers = std::make_unique<platform::SerialQueue>("local.plenix.tidy");
        workers = m_ownWorkers.get();
    }
    if (m_host.testTidyDelay > 0 && m_host.timers != nullptr)
        m_solveDelay = m_host.timers->after(std::chrono::duration_cast<platform::Duration>(
                                                std::chrono::duration<double>(m_host.testTidyDelay)),
            *workers, std::move(work));
    else
        workers->post(std::move(work));
}

void TidyRequests::finishTidyRequest(const std::shared_ptr<PlenixTidyRequest>& request, double solveStart,
    double solveEnd)
{
    // A result that is no longer the active request's is ignored.
    if (request != m_activeTidy)
        return;
    request->solveStart = solveStart;
    request->solveEnd = solveEnd;
    PlenixBranchCheck check {};
    double checkStart = 0;
    double checked = 0;
    // A retired request has no completion left: its check is skipped, but it still has to free the
    // slot below so the pending one can start.
    if (request->completion) {
        checkStart = measuring() ? now() : 0;
        // The view may have become busy during the solve; then the result counts as superseded and
        // the scene is not asked.
        if (canArrangePlenix(request->plenix))
            check = plenix_scene_check_branch(scene(), request->job.get());
        else
            check.status = branchSuperseded;
        checked = measuring() ? now() : 0;
        TidyCompletion completion = std::exchange(request->completion, {});
        // The app may close the view from its answer.
        const std::weak_ptr<int> alive = m_alive;
        completion(check.status, check.placements, check.moves, check.blocking);
        if (alive.expired())
            return;
    }
    if (measuring()) {
        const double delivered = now();
        // A full list keeps its first trials and only counts the later ones.
        if (m_tidyTrials->size() >= trialCapacity) {
            ++m_tidyTrialDrops;
        } else {
            m_tidyTrials->push_back(TidyTrial {request->commandTime, request->captureStart, request->captureEnd,
                request->solveStart, request->solveEnd, checkStart, checked, delivered, check.status, check.members,
                check.visits, check.moves});
        }
    }
    // The completion may have planned again, making a new pending request; the active slot is
    // still this request's until here.
    if (m_activeTidy == request) {
        m_activeTidy.reset();
        m_activeSolve.reset();
    }
    if (!m_activeTidy && m_pendingTidy) {
        // Moved out before starting, since the start may answer at once and that answer may plan
        // into the pending slot.
        std::shared_ptr<PlenixTidyRequest> next = std::move(m_pendingTidy);
        m_pendingTidy.reset();
        startTidyRequest(next);
    }
}

// Drops the completions without answering them. An active solve runs on, but its result reaches
// nobody.
void TidyRequests::retireTidyRequests()
{
    if (m_activeTidy)
        m_activeTidy->completion = {};
    m_pendingTidy.reset();
}

void TidyRequests::retireAutomaticTidy(std::uint64_t root, std::uint64_t plenix)
{
    if (root == 0)
        return;
    const auto matches = [&](const std::shared_ptr<PlenixTidyRequest>& request) {
        return request && request->automatic && request->plenix == plenix && request->root == root;
    };
    // Their visits still show the frames they were asked for: each is answered that nothing was planned.
    std::vector<TidyCompletion> retired;
    // The active request keeps its slot, as its solve cannot be taken back; only its completion is
    // taken. All are collected before the first is called, so a completion that plans anew is not
    // retired with them.
    if (matches(m_activeTidy) && m_activeTidy->completion)
        retired.push_back(std::exchange(m_activeTidy->completion, {}));
    if (matches(m_pendingTidy)) {
        if (m_pendingTidy->completion)
            retired.push_back(std::exchange(m_pendingTidy->completion, {}));
        m_pendingTidy.reset();
    }
    const std::weak_ptr<int> alive = m_alive;
    for (auto& completion : retired) {
        completion(branchNotCaptured, nullptr, 0, 0);
        if (alive.expired())
            return;
    }
}

bool TidyRequests::hasBranch(std::uint64_t frame, std::uint64_t plenix) const
{
    // `scene()` is the shown plenix's scene, so any other plenix is answered no.
    if (!m_host.plenixID || plenix != m_host.plenixID())
        return false;
    return plenix_scene_has_branch(scene(), frame);
}

std::uint64_t TidyRequests::branchEpoch() const
{
    return plenix_scene_branch_epoch(scene());
}

bool TidyRequests::applyBranch(const PlenixFrameMove* moves, std::uint64_t count, std::uint64_t plenix)
{
    if (!canArrangePlenix(plenix))
        return false;
    PlenixScene* current = scene();
    const bool reduced = m_host.resizeReduced && m_host.resizeReduced();
    if (!plenix_scene_apply_branch(current, moves, count, reduced))
        return false;
    // The scene has accepted the new moves, so a link still running for an earlier motion is
    // dropped with its waiting state. Refused moves return above and leave that link running.
    stopBranchDisplayLink();
    const bool visible = m_host.windowVisible && m_host.windowVisible();
    if (!reduced && visible && m_host.makeDisplayLink) {
        const bool embedded = m_host.hostsEmbeddedPages && m_host.hostsEmbeddedPages();
        // Only with embedded pages is the scene's revision kept to wait for; 0 stands for no wait.
        m_branchWaitRevision = embedded ? plenix_scene_status(current).revision : 0;
        m_branchWaitDeadline = now() + branchWaitSeconds;
        const double screen =
            m_host.screenMaximumFramesPerSecond ? m_host.screenMaximumFramesPerSecond() : steadyBranchRate;
        // Each link carries its own number, so a tick already queued by a replaced link is
        // recognised as stale.
        const std::uint64_t link = ++m_branchLinkSequence;
        m_branchDisplayLink =
            m_host.makeDisplayLink(branchFrameRate(screen), [this, link, alive = std::weak_ptr(m_alive)] {
                if (!alive.expired())
                    presentBranchTick(link);
            });
    }
    // Needed with reduced motion or a hidden window too, where no link ticks to bring the moves to
    // the screen.
    if (m_host.scheduleScene)
        m_host.scheduleScene();
    return true;
}

void TidyRequests::presentBranchTick(std::uint64_t link)
{
    if (!m_branchDisplayLink || link != m_branchLinkSequence)
        return;
    const bool priorityWaiting = m_host.headerPriorityChanged && m_host.headerPriorityChanged();
    const std::uint64_t published = m_host.publishedRevision ? m_host.publishedRevision() : 0;
    // A tick holds back only while the awaited frame is submitted, the deadline lies ahead, no
    // header priority changed and the published revision is still the scene's. For moves applied
    // at 10.0 s, ticks publish from 11.0 s whatever else holds.
    if (m_branchWaitSubmitted && now() < m_branchWaitDeadline && !priorityWaiting
        && published == plenix_scene_status(scene()).revision)
        return;
    if (m_host.publishScene)
        m_host.publishScene();
}

void TidyRequests::finishBranchPresentation()
{
    // Stopped first; the publication scheduled next shows the final state without further ticks.
    stopBranchDisplayLink();
    if (m_host.scheduleScenePublication)
        m_host.scheduleScenePublication();
}

void TidyRequests::stopBranchDisplayLink()
{
    m_branchDisplayLink.reset();
    m_branchWaitRevision = 0;
    m_branchWaitSubmitted = false;
    m_branchLanding = false;
}

// Closing comes first, so nothing new is planned while the rest winds down. Completions are
// dropped, not answered. Calling it again does no harm, as the destructor does after an explicit
// call: the solve is claimed by then and the group is not left twice.
void TidyRequests::shutdown()
{
    m_closed = true;
    retireTidyRequests();
    stopBranchDisplayLink();
    if (m_activeTidy && m_tidyWorkers) {
        // A solve that has not begun is called off here; one that has is waited for.
        m_solveDelay.cancel();
        // Claiming here means the work will return at once if it still runs, so its leave is made
        // in its place; without it the wait would not end.
        if (m_activeSolve && !m_activeSolve->claimed.exchange(true))
            m_tidyWorkers->leave();
        m_tidyWorkers->wait();
    }
    // Let go only after the wait, when no solve is running on it.
    m_ownWorkers.reset();
}

// Runs `resume` on the main queue once no solve is counted, without blocking, unlike `shutdown`.
// Without a main queue it is dropped.
void TidyRequests::whenWorkersFinish(platform::Task resume)
{
    if (m_host.mainQueue == nullptr)
        return;
    if (!m_tidyWorkers) {
        m_host.mainQueue->post(std::move(resume));
        return;
    }
    m_tidyWorkers->notify(*m_host.mainQueue, std::move(resume));
}

// The trials and their drop count are left out of this object.
nlohmann::json tidySummaryObject(const TidySummary& summary)
{
    return {{"solves", summary.solves}, {"shared", summary.shared}, {"replaced", summary.replaced},
        {"active", summary.active}, {"pending", summary.pending}};
}

// Copies the trials, so the result stays as it is while later solves add more.
TidySummary TidyRequests::summary() const
{
    return {m_tidySolves, m_tidyShared, m_tidyReplaced, m_activeTidy != nullptr, m_pendingTidy != nullptr, m_tidyTrials,
        m_tidyTrialDrops};
}

} // namespace plenix::view
