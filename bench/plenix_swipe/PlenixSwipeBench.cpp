// The swipe presentation runs `move` for every scroll event of a swipe: constant-time arithmetic
// and at most one observed write, with an observer attached as the selection dot is.

#include "app/plenixes/island/PlenixSwipePresentation.h"

#include <benchmark/benchmark.h>

namespace {

using namespace plenix::island;

class StillAnimator final : public PlenixSwipeAnimator {
public:
    void run(const PlenixSwipeSettle&, std::function<void()>, std::function<void()>) override { }
    void stop() override { }
};

void swipeStep(benchmark::State& state)
{
    StillAnimator animator;
    PlenixSwipePresentation swipe(animator, [] { return 0.0; });
    std::int64_t redraws = 0;
    const auto observed = swipe.position.subscribe([&] { ++redraws; });
    swipe.begin(5, 10, 0);
    double now = 0;
    double direction = -1;
    for (auto _ : state) {
        now += 0.008;
        // Back and forth inside the gesture's reach, as a hesitant hand does.
        if (swipe.position.peek().value_or(5) > 5.9 || swipe.position.peek().value_or(5) < 4.1)
            direction = -direction;
        swipe.move(direction * 2, 100, now);
    }
    benchmark::DoNotOptimize(redraws);
}
BENCHMARK(swipeStep);

// A whole gesture: begin, twenty steps, release and the library's answer.
void swipeGesture(benchmark::State& state)
{
    StillAnimator animator;
    PlenixSwipePresentation swipe(animator, [] { return 0.0; });
    double now = 0;
    for (auto _ : state) {
        swipe.begin(3, 10, now);
        for (int step = 0; step < 20; ++step)
            swipe.move(-3, 100, now += 0.008);
        swipe.end(false, false, now += 0.008,
            [](std::int64_t, std::function<void(bool)> completion) { completion(true); });
        swipe.reset();
    }
}
BENCHMARK(swipeGesture);

} // namespace
