#pragma once

// Tidy branch requests of the plenix view. A request captures a branch of the scene as a job,
// the job is solved off the main thread, the solution is checked against the scene as it is
// when the solve ends, and the moves go to the app, which sends them back to be applied and
// animated on a display link. At most one request solves and at most one waits behind it:
// identical requests share one solve and a newer request answers the waiting one at once.
// Main thread only, apart from the solve itself.

#include "renderer/capi/plenix.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace plenix::view {

// What the completion of a request reports: 0 no branch could be captured, 1 the moves are
// valid, 2 superseded or the plenix cannot be arranged now; other values are refusals of the
// scene's check.
using PlenixBranchStatusCode = std::uint32_t;
inline constexpr PlenixBranchStatusCode branchNotCaptured = 0;
inline constexpr PlenixBranchStatusCode branchValid = 1;
inline constexpr PlenixBranchStatusCode branchSuperseded = 2;

using PlenixFrameMove = PlenixBranchPlacement;

// The app's answer callback: status, the moves (valid only during the call) and their count,
// and the frame the check reported (0 for none).
using TidyCompletion = std::function<void(PlenixBranchStatusCode status, const PlenixFrameMove* moves,
    std::uint64_t count, std::uint64_t frame)>;

// The captured branch; the last holder releases it.
using BranchJobHandle = std::shared_ptr<PlenixBranchJob>;

struct PlenixTidyRequest {
    BranchJobHandle job;
    std::uint64_t plenix = 0;
    std::uint64_t root = 0;
    std::uint64_t epoch = 0;
    bool automatic = false;
    double gap = 0;
    // Media clock seconds; 0 when timings are not measured.
    double commandTime = 0;
    double captureStart = 0;
    double captureEnd = 0;
    double solveStart = 0;
    double solveEnd = 0;
    // Taken (left empty) once called or retired.
    TidyCompletion completion;
};

// The timings of one finished request, kept while measuring.
struct TidyTrial {
    double command = 0;
    double captureStart = 0;
    double captured = 0;
    double solveStart = 0;
    double solved = 0;
    double checkStart = 0;
    double checked = 0;
    double delivered = 0;
    std::uint32_t status = 0;
    std::uint64_t members = 0;
    std::uint64_t visits = 0;
    std::uint64_t moves = 0;
};
void to_json(nlohmann::json& json, const TidyTrial& trial);

// Whether a tidy may run or be applied now, from the view's state.
struct ArrangeState {
    bool manualFrames = false;
    std::uint64_t plenixID = 0;
    bool closing = false;
    std::uint64_t focusFrame = 0;
    bool windowIsKey = false;
    bool windowHasSheet = false;
    bool applicationModal = false;
    std::uint32_t overlayInput = 0;
    bool pointerGesture = false;
    bool chromeGesture = false;
    bool cornerGripCaptured = false;
    bool mouseButtonPressed = false;
    bool bodyPress = false;
    bool wheelInProgress = false;
};
bool canArrangePlenix(const ArrangeState& state, std::uint64_t plenix);

// The frame-rate range of the branch motion's display link, from the screen's maximum rate.
struct BranchFrameRate {
    double minimum = 0;
    double maximum = 0;
    double preferred = 0;
    bool operator==(const BranchFrameRate&) const = default;
};
BranchFrameRate branchFrameRate(double screenMaximumFramesPerSecond);

// A display link that ticks until it is destroyed.
class BranchDisplayLink {
public:
    virtual ~BranchDisplayLink() = default;
};
using BranchDisplayLinkMaker =
    std::function<std::unique_ptr<BranchDisplayLink>(BranchFrameRate rate, std::function<void()> tick)>;
// Ticks at the preferred rate on `timers`, delivered to `mainQueue`.
BranchDisplayLinkMaker timerDisplayLinks(platform::TimerService& timers, platform::Executor& mainQueue);

struct TidyRequestsHost {
    std::function<ArrangeState()> arrangeState;
    std::function<PlenixScene*()> scene;
    std::function<std::uint64_t()> plenixID;
    // The view's reduced-motion setting for resizes and moves.
    std::function<bool()> resizeReduced;
    // The window is visible (not occluded, not minimised).
    std::function<bool()> windowVisible;
    std::function<bool()> hostsEmbeddedPages;
    std::function<double()> screenMaximumFramesPerSecond;
    std::function<void()> scheduleScene;
    std::function<void()> scheduleScenePublication;
    std::function<void()> publishScene;
    // A header-priority change is waiting for publication.
    std::function<bool()> headerPriorityChanged;
    // The revision of the status the view published last.
    std::function<std::uint64_t()> publishedRevision;

    platform::TimerService* timers = nullptr;
    platform::Executor* mainQueue = nullptr;
    // Where solves run; none: a queue of the requests' own.
    platform::Executor* workers = nullptr;
    // None: display links over `timers`.
    BranchDisplayLinkMaker makeDisplayLink;

    // Seconds before a solve starts (test mode only).
    double testTidyDelay = 0;
    // Timings of finished requests are kept.
    bool measure = false;
};

// Shutdown's account of the requests.
struct TidySummary {
    std::uint64_t solves = 0;
    std::uint64_t shared = 0;
    std::uint64_t replaced = 0;
    bool active = false;
    bool pending = false;
    std::optional<std::vector<TidyTrial>> trials;
    std::uint64_t trialDrops = 0;
};
// The summary's "tidy" object: "solves", "shared", "replaced", "active", "pending".
nlohmann::json tidySummaryObject(const TidySummary& summary);

class TidyRequests {
public:
    static constexpr std::size_t trialCapacity = 512;

    explicit TidyRequests(TidyRequestsHost host);
    // Retires every request and waits for a solve in flight.
    ~TidyRequests();

    bool canArrangePlenix(std::uint64_t plenix) const;
    // False when the plenix cannot be arranged; the completion is then neither kept nor called.
    bool planTidyBranch(std::uint64_t plenix, std::uint64_t root, double gap, bool automatic, TidyCompletion visit);
    void retireTidyRequests();
    void retireAutomaticTidy(std::uint64_t root, std::uint64_t plenix);
    bool hasBranch(std::uint64_t frame, std::uint64_t plenix) const;
    std::uint64_t branchEpoch() const;
    bool applyBranch(const PlenixFrameMove* moves, std::uint64_t count, std::uint64_t plenix);

    // Branch presentation; publication reports what the display showed.
    bool presentingBranch() const { return m_branchDisplayLink != nullptr; }
    void finishBranchPresentation();
    void stopBranchDisplayLink();
    std::uint64_t branchWaitRevision() const { return m_branchWaitRevision; }
    bool branchWaitSubmitted() const { return m_branchWaitSubmitted; }
    void setBranchWaitSubmitted(bool submitted) { m_branchWaitSubmitted = submitted; }
    bool branchLanding() const { return m_branchLanding; }
    void setBranchLanding(bool landing) { m_branchLanding = landing; }
    double branchWaitDeadline() const { return m_branchWaitDeadline; }

    // Retires every request, stops the presentation and waits for a solve in flight; nothing is
    // planned or applied afterwards.
    void shutdown();
    // Runs `resume` on the main queue once no solve is in flight, after the answer of the last
    // one: shutdown goes on from there instead of blocking the main thread.
    void whenWorkersFinish(platform::Task resume);
    TidySummary summary() const;

    const std::shared_ptr<PlenixTidyRequest>& activeTidy() const { return m_activeTidy; }
    const std::shared_ptr<PlenixTidyRequest>& pendingTidy() const { return m_pendingTidy; }
    std::uint64_t tidySolves() const { return m_tidySolves; }
    std::uint64_t tidyShared() const { return m_tidyShared; }
    std::uint64_t tidyReplaced() const { return m_tidyReplaced; }
    std::uint64_t tidyTrialDrops() const { return m_tidyTrialDrops; }
    const std::optional<std::vector<TidyTrial>>& tidyTrials() const { return m_tidyTrials; }

private:
    // Counts solves in flight so shutdown can wait for them.
    struct WorkerGroup {
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t count = 0;
        std::vector<std::pair<platform::Executor*, platform::Task>> waiting;
        void enter();
        void notify(platform::Executor& executor, platform::Task task);
        void leave();
        void wait();
    };
    // A solve that has not begun can be called off once; whoever claims it leaves the group.
    struct Solve {
        std::atomic<bool> claimed = false;
    };

    double now() const;
    bool measuring() const { return m_tidyTrials.has_value(); }
    PlenixScene* scene() const { return m_host.scene ? m_host.scene() : nullptr; }
    void startTidyRequest(const std::shared_ptr<PlenixTidyRequest>& request);
    void finishTidyRequest(const std::shared_ptr<PlenixTidyRequest>& request, double solveStart, double solveEnd);
    void presentBranchTick(std::uint64_t link);
    static void answer(PlenixTidyRequest& request, PlenixBranchStatusCode status);

    TidyRequestsHost m_host;
    std::unique_ptr<platform::Executor> m_ownWorkers;
    std::shared_ptr<PlenixTidyRequest> m_activeTidy;
    std::shared_ptr<PlenixTidyRequest> m_pendingTidy;
    std::shared_ptr<Solve> m_activeSolve;
    platform::Timer m_solveDelay;
    std::uint64_t m_tidyTrialDrops = 0;
    std::uint64_t m_tidySolves = 0;
    std::uint64_t m_tidyShared = 0;
    std::uint64_t m_tidyReplaced = 0;
    std::optional<std::vector<TidyTrial>> m_tidyTrials;
    std::shared_ptr<WorkerGroup> m_tidyWorkers;

    std::unique_ptr<BranchDisplayLink> m_branchDisplayLink;
    std::uint64_t m_branchLinkSequence = 0;
    std::uint64_t m_branchWaitRevision = 0;
    bool m_branchWaitSubmitted = false;
    bool m_branchLanding = false;
    double m_branchWaitDeadline = 0;

    // Set by shutdown: nothing is planned or applied after it.
    bool m_closed = false;
    // Work posted back to the main thread checks this before it touches the requests.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace plenix::view
