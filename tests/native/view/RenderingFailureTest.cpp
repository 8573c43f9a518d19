/*
 * Checks how several rendering conditions collapse into a single code, which text each code gives,
 * and how a reporter passes a message on just when the code changes. Codes flow from the
 * conditions through the precedence rule to the message; the preview state is worked out
 * separately from counts.
 */
#include "native/view/RenderingFailure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::view {
namespace {

TEST(RenderingFailureTest, conditionsGiveOneCodeInPrecedence)
{
    struct Case {
        RenderingConditions conditions;
        std::uint32_t code;
    };
    // Going down the rows, the leading condition is dropped and the next one shows through: an
    // explicit failure first, then 9, 1, 10 and 11. The order is one of conditions, not of
    // numbers, since 9 wins over 1.
    const Case cases[] = {
        {{}, 0},
        {{.failure = 5, .waitingForPresentation = true, .unavailablePageSizes = true}, 5},
        {{.waitingForPresentation = true, .unavailablePageSizes = true, .resizeStalled = true}, 9},
        {{.unavailablePageSizes = true, .resizeStalled = true, .unavailablePreviews = true}, 1},
        {{.resizeStalled = true, .unavailablePreviews = true}, 10},
        {{.unavailablePreviews = true}, 11},
        {{.failure = 12}, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderingFailureCode(c.conditions), c.code);
}

TEST(RenderingFailureTest, eachCodeHasItsMessage)
{
    EXPECT_EQ(renderingFailureMessage(0), "");
    EXPECT_EQ(renderingFailureMessage(1), "Page image exceeds the rendering budget. Choose a smaller frame size.");
    EXPECT_EQ(renderingFailureMessage(7), "CEF delivered a CPU paint; accelerated rendering is required.");
    EXPECT_EQ(renderingFailureMessage(9), "Plenix drawing is paused. Make the window smaller to resume.");
    EXPECT_EQ(renderingFailureMessage(10), "A webpage resize is waiting for content. Resize again or Reload to retry.");
    EXPECT_EQ(renderingFailureMessage(11), "Some previews are unavailable. Frames remain selectable.");
    // Codes the view does not know name a general failure.
    EXPECT_EQ(renderingFailureMessage(12), "Plenix rendering failed. Quit and relaunch.");
    EXPECT_EQ(renderingFailureMessage(4000), "Plenix rendering failed. Quit and relaunch.");
}

TEST(RenderingFailureTest, messageIsReportedOncePerChangeOfCode)
{
    RenderingStatusReporter reporter;
    std::vector<std::string> reports;
    const auto report = [&](std::string_view message) { reports.emplace_back(message); };
    reporter.update({}, report);
    reporter.update({.unavailablePreviews = true}, report);
    reporter.update({.unavailablePreviews = true}, report);
    reporter.update({.failure = 4, .unavailablePreviews = true}, report);
    reporter.update({}, report);
    reporter.update({}, report);
    // Six updates give three reports. The first matches the initial code 0 and stays silent, 11 is
    // reported once, failure 4 then outranks it, and the return to 0 sends an empty message that
    // clears the text.
    EXPECT_EQ(reports,
        (std::vector<std::string> {"Some previews are unavailable. Frames remain selectable.",
            "Plenix GPU submission failed. Quit and relaunch.", ""}));
    EXPECT_EQ(reporter.lastFailure(), 0u);
}

TEST(RenderingFailureTest, previewStateFollowsMissingAndPendingWork)
{
    // With a first count of 0 the state is none, whatever the other counts say. With 2 there, a
    // single 1 in the last count separates loading from detailLimited.
    EXPECT_EQ(previewStateOf(0, 3, 1, 1), PreviewState::none);
    EXPECT_EQ(previewStateOf(2, 0, 0, 1), PreviewState::loading);
    EXPECT_EQ(previewStateOf(2, 0, 0, 0), PreviewState::detailLimited);
}

} // namespace
} // namespace plenix::view
