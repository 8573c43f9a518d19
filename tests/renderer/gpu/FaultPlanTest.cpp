/*
 * Checks how a fault plan is picked from an optional name and how a pressure plan behaves over a
 * run of draws. Names are matched exactly, including case and trailing spaces. The pressure test
 * feeds the plan's own answers back into the frame count it is asked about next.
 */
#include "renderer/gpu/FaultPlan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace plenix::renderer {
namespace {

TEST(FaultPlanTest, NamesGiveTheirFaultAndAnythingElseNone)
{
    const struct {
        std::optional<std::string_view> name;
        FaultPlan::Kind kind;
        bool failsStorage;
    } cases[] = {
        {std::nullopt, FaultPlan::Kind::None, false},
        {"", FaultPlan::Kind::None, false},
        {"pressure", FaultPlan::Kind::Pressure, false},
        {"allocation", FaultPlan::Kind::Allocation, true},
        {"Allocation", FaultPlan::Kind::None, false},
        {"allocation ", FaultPlan::Kind::None, false},
        {"preview-upload", FaultPlan::Kind::None, false},
    };
    for (const auto& c : cases) {
        FaultPlan plan = FaultPlan::named(c.name);
        EXPECT_EQ(plan.kind(), c.kind) << c.name.value_or("(none)");
        EXPECT_EQ(plan.failsPageStorage(), c.failsStorage) << c.name.value_or("(none)");
        // Skipped for pressure by the short circuit; the other kinds must hold nothing even at
        // 1000 rendered frames.
        EXPECT_FALSE(plan.kind() != FaultPlan::Kind::Pressure && plan.holdsFinishedWork(1000));
    }
}

TEST(FaultPlanTest, PressureHoldsFinishedWorkForSixtyDrawsOnceThirtyFramesAreOut)
{
    FaultPlan plan(FaultPlan::Kind::Pressure);
    std::uint64_t rendered = 0;
    int held = 0;
    int firstHeldAt = -1;
    for (int draw = 0; draw < 400; ++draw) {
        // While work is held, rendered stays at 30, so the plan has to count its calls. Draws 30
        // to 89 are held.
        if (plan.holdsFinishedWork(rendered)) {
            if (firstHeldAt < 0)
                firstHeldAt = draw;
            ++held;
        } else {
            // Only a draw that retires its work renders a frame in this model.
            ++rendered;
        }
    }
    EXPECT_EQ(firstHeldAt, 30);
    EXPECT_EQ(held, 60);
}

} // namespace
} // namespace plenix::renderer
