// Tidying a branch of 10, 100 and 1,000 frames: each node opened up to three children, the frames
// scattered where they were opened, on a board that also holds 1,000 frames outside the branch
// (below it, clear of the tidied layout), so the check searches the frame index.
#include "renderer/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using plenix::scene::BranchJob;
using plenix::scene::BranchStatus;
using plenix::scene::Frame;
using plenix::scene::FrameKind;
using plenix::scene::Scene;

// Ids above the branch's member count belong to these, so a board of 10 members holds frames 1 to
// 1010.
constexpr std::size_t kOthers = 1000;

// Builds the same board for the same `members`, because the count also seeds the generator.
Scene board(std::size_t members)
{
    // Declared outside the loop so that its state carries over and each member draws a new
    // position.
    std::mt19937_64 random(members);
    std::uniform_real_distribution<double> scatter(0, 200000);
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < members + kOthers; ++i) {
        Frame frame;
        frame.id = i + 1;
        frame.stacking = i + 1;
        frame.kind = FrameKind::Webpage;
        frame.header_height = 36;
        // The branch root sits at the origin. Members scatter within 0 to 200,000, while the
        // others form a grid of 40 columns from y = 10,000,000 down.
        if (i == 0)
            frame.bounds = {0, 0, 800, 636};
        else if (i < members)
            frame.bounds = {scatter(random), scatter(random), 800, 636};
        else
            frame.bounds = {double(i % 40) * 1000, 10e6 + double(i / 40) * 1000, 800, 636};
        frames.push_back(frame);
    }
    Scene scene = *Scene::create(1, std::move(frames));
    // Ids count from 1, so the parent is (child - 2) / 3 + 1: children 2, 3 and 4 hang on frame 1,
    // and 5, 6 and 7 on frame 2.
    for (std::size_t child = 2; child <= members; ++child)
        (void)scene.connect((child - 2) / 3 + 1, child, child);
    // Repeats until no connector work is reported, which keeps that work out of the timed loops.
    while (scene.prepare_connectors()) { }
    return scene;
}

void CaptureSolveCheck(benchmark::State& state)
{
    const auto members = static_cast<std::size_t>(state.range(0));
    const Scene scene = board(members);
    // Overwritten in each iteration, so the counters report the last pass, not a sum.
    std::uint64_t moves = 0;
    std::uint64_t visits = 0;
    for (auto _ : state) {
        std::optional<BranchJob> job = scene.capture_manual_branch(1, plenix::scene::kBranchGap);
        job->solve();
        const plenix::scene::BranchCheck check = job->validate_detailed(scene);
        if (check.status != BranchStatus::solved)
            state.SkipWithError("the branch did not check as solved");
        moves = check.placements.size();
        visits = check.visits;
    }
    state.counters["moves"] = double(moves);
    state.counters["index_visits"] = double(visits);
}
BENCHMARK(CaptureSolveCheck)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void SolveOnly(benchmark::State& state)
{
    const Scene scene = board(static_cast<std::size_t>(state.range(0)));
    const std::optional<BranchJob> captured = scene.capture_manual_branch(1, plenix::scene::kBranchGap);
    for (auto _ : state) {
        // Solving changes the job, so each iteration starts from a fresh copy. The time of that
        // copy is part of the result.
        BranchJob job = *captured;
        job.solve();
        benchmark::DoNotOptimize(job.placements().data());
    }
}
BENCHMARK(SolveOnly)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
