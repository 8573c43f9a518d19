/*
 * Replays short histories of camera publications and presented frames through CameraRest and notes
 * after which steps it reports a rest. A report needs a travel, then a still publication, then a
 * frame of the same plenix showing that revision or a later one. Each travel is reported at most
 * once.
 */
#include "native/view/CameraRest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::view {
namespace {

// One step of the board as the view lives it: a publication, or a frame on screen.
struct Step {
    enum Kind { publish, present } kind;
    bool travelling = false;
    std::uint64_t revision = 0;
    std::optional<std::uint64_t> shownRevision;
    std::uint64_t plenix = 7;
};

Step moving(std::uint64_t revision)
{
    return {Step::publish, true, revision};
}
Step still(std::uint64_t revision)
{
    return {Step::publish, false, revision};
}
// A presented frame that names its plenix and revision; the 0 before them is the publication's
// revision, which a present step does not use.
Step shows(std::uint64_t revision, std::uint64_t plenix = 7)
{
    return {Step::present, false, 0, revision, plenix};
}
// A presented frame with no shownRevision, which reaches CameraRest as an empty optional.
Step shown()
{
    return {Step::present};
}

TEST(CameraRestTest, TellsOnceWhenAFrameOnScreenShowsTheCameraATravelLanded)
{
    // Told indexes count from 0 over all steps. In the new travel case, shows(3) at index 3 is
    // silent because moving(3) cancelled the pending rest, and the line comes at index 5.
    const struct {
        const char* name;
        std::vector<Step> steps;
        // The steps after which the line comes.
        std::vector<std::size_t> told;
    } cases[] = {
        {"no travel, no rest", {still(1), shows(1), still(2), shows(2)}, {}},
        {"the landing frame on screen", {moving(1), shows(1), moving(2), still(3), shows(3), shows(4)}, {4}},
        {"a frame of the travel painted before the landing", {moving(1), still(2), shows(1), shows(2)}, {3}},
        {"a later revision shows the rest too", {moving(1), still(2), still(3), shows(3)}, {3}},
        {"a new travel before the rest showed", {moving(1), still(2), moving(3), shows(3), still(4), shows(4)}, {5}},
        {"another plenix's frame", {moving(1), still(2), shows(5, 8), shows(2)}, {3}},
        {"a frame that names nothing shows the latest", {moving(1), still(2), shown(), shown()}, {2}},
        {"one line per travel", {moving(1), still(2), shows(2), moving(3), still(4), shows(4)}, {2, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraRest rest;
        std::vector<std::size_t> told;
        for (std::size_t index = 0; index < c.steps.size(); ++index) {
            const Step& step = c.steps[index];
            if (step.kind == Step::publish) {
                // Every publication carries the same camera, so one expected line serves all
                // cases.
                rest.published(step.travelling, {step.plenix, step.revision}, {10, 20, 0.5});
                continue;
            }
            std::optional<CameraRest::Shown> what;
            if (step.shownRevision)
                what = CameraRest::Shown {step.plenix, *step.shownRevision};
            if (const auto line = rest.presented(what)) {
                told.push_back(index);
                EXPECT_EQ(*line, "The board's camera came to rest at 10.0,20.0, scale 0.500");
            }
        }
        EXPECT_EQ(told, c.told);
    }
}

} // namespace
} // namespace plenix::view
