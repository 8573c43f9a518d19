// Exports of tidy layout: capturing a branch, solving it on any thread, checking and applying it.
#include "renderer/capi/SceneHandle.h"

#include <vector>

using plenix::capi::guarded;
using plenix::scene::BranchJob;
using plenix::scene::BranchPlacement;

// A captured job and, once solved, its placements in the interface's own records, which the
// check hands out and which stay readable until the job is released.
struct PlenixBranchJob {
    explicit PlenixBranchJob(BranchJob captured)
        : job(std::move(captured))
    {
    }
    BranchJob job;
    // Empty until the job is solved. The check hands out a pointer into this array, so it must not
    // be resized once a caller may hold that pointer.
    std::vector<PlenixBranchPlacement> placements;
};

extern "C" {

PLENIX_EXPORT double plenix_branch_gap(void)
{
    return plenix::scene::kBranchGap;
}

// Begins the sequence of capture, solve, check, apply and release. The caller owns the returned
// job and ends it with plenix_branch_release; null means that nothing was captured.
PLENIX_EXPORT PlenixBranchJob* plenix_scene_capture_branch(PlenixScene* scene, uint64_t root, bool automatic,
    double gap)
{
    if (!scene)
        return nullptr;
    return guarded<PlenixBranchJob*>(nullptr, [&]() -> PlenixBranchJob* {
        std::optional<BranchJob> job =
            automatic ? scene->scene.capture_branch_from(root, gap) : scene->scene.capture_manual_branch(root, gap);
        return job ? new PlenixBranchJob(std::move(*job)) : nullptr;
    });
}

PLENIX_EXPORT PlenixBranchJob* plenix_branch_solve(PlenixBranchJob* job)
{
    if (!job)
        return nullptr;
    guarded([&] {
        // A job that has left the ready state is not solved again. Otherwise a repeat call would
        // append the placements a second time and could move the array that the check has handed
        // out.
        if (job->job.state() != BranchJob::State::ready)
            return;
        job->job.solve();
        job->placements.reserve(job->job.placements().size());
        for (const BranchPlacement& p : job->job.placements())
            job->placements.push_back({p.frame, p.from_x, p.from_y, p.to_x, p.to_y});
    });
    // This is the same handle, not a second one, so it is released once. It comes back even if
    // solving failed; the check tells the outcome.
    return job;
}

PLENIX_EXPORT PlenixBranchCheck plenix_scene_check_branch(const PlenixScene* scene, const PlenixBranchJob* job)
{
    PlenixBranchCheck record {};
    if (!scene || !job)
        return record;
    // guarded takes its own copy of the still empty record, so an exception partway returns zeros
    // and not a half-filled result.
    return guarded(record, [&] {
        const plenix::scene::BranchCheck check = job->job.validate_detailed(scene->scene);
        record.status = static_cast<uint32_t>(check.status);
        record.members = job->job.nodes().size();
        record.visits = check.visits;
        record.blocking = check.blocking.value_or(0);
        // For any other status, placements stays null and moves stays 0, while members, visits and
        // blocking are still reported.
        if (check.status == plenix::scene::BranchStatus::solved) {
            // A branch that is solved but has nothing to move gives null with 0 moves.
            record.placements = job->placements.empty() ? nullptr : job->placements.data();
            record.moves = job->placements.size();
        }
        return record;
    });
}

PLENIX_EXPORT bool plenix_scene_apply_branch(PlenixScene* scene, const PlenixBranchPlacement* placements,
    uint64_t count, bool reduced_motion)
{
    // The count is limited before it reaches reserve, so an oversized value cannot cause a huge
    // allocation.
    if (!scene || !placements || count == 0 || count > plenix::scene::kMaxBranchPlacements)
        return false;
    return guarded(false, [&] {
        std::vector<BranchPlacement> moves;
        moves.reserve(count);
        for (uint64_t i = 0; i < count; ++i) {
            const PlenixBranchPlacement& p = placements[i];
            moves.push_back({p.frame, p.from_x, p.from_y, p.to_x, p.to_y});
        }
        // The flag is inverted here: the caller states reduced motion, and the scene takes whether
        // to animate.
        return scene->scene.apply_branch_with_motion(moves, !reduced_motion);
    });
}

PLENIX_EXPORT void plenix_branch_release(PlenixBranchJob* job)
{
    delete job;
}

PLENIX_EXPORT bool plenix_scene_has_branch(const PlenixScene* scene, uint64_t frame)
{
    return scene && scene->scene.has_branch(frame);
}

PLENIX_EXPORT uint64_t plenix_scene_branch_epoch(const PlenixScene* scene)
{
    return scene ? scene->scene.branch_epoch() : 0;
}

} // extern "C"
