#pragma once

// What the render-loop tests run the loop on: a fake clock, its timers, a render queue pumped
// by hand, and an environment given as a table.

#include "native/view/ViewSettings.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <chrono>
#include <map>
#include <string>

namespace plenix::view::testing {

inline EnvironmentLookup environment(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        const auto found = values.find(std::string(name));
        return found == values.end() ? std::nullopt : std::optional(found->second);
    };
}

struct FakeRenderTime {
    // Lets the render queue take its wakes and the clock run for `by`.
    void run(std::chrono::nanoseconds by)
    {
        queue.runUntilIdle();
        clock.advance(std::chrono::nanoseconds {0});
        clock.advance(by);
        queue.runUntilIdle();
    }

    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor queue;
};

} // namespace plenix::view::testing
