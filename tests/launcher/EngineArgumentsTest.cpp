/*
 * Checks how the launcher rewrites its own argument vector into the one the engine is started
 * with. Each case pairs an input with the complete expected output, and a single parameterised
 * test compares the two. Since whole vectors are compared, the position of each added switch and
 * the order of names inside a feature list count as much as their presence.
 */
#include "launcher/EngineArguments.h"

#include <gtest/gtest.h>

namespace plenix::launcher {
namespace {

using Args = std::vector<std::string>;

// The list as it looks when the input has no enabled features of its own. The names must stay in
// the order in which engineArguments appends them.
const std::string allEnabled = "--enable-features=ExtensionInstallSiteAccessOptions,fill-on-account-select,"
                               "OstrelHostedResizeGutter,PlenixPointerLinkStatus,WebContentsDiscard";

struct Case {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold just
    // letters, digits and underscores.
    const char* name;
    Args input;
    Args expected;
};

// Keeps test names stable: gtest would otherwise print the case's raw bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class EngineArgumentsTest : public ::testing::TestWithParam<Case> { };

TEST_P(EngineArgumentsTest, BuildsTheEngineVector)
{
    EXPECT_EQ(engineArguments(GetParam().input), GetParam().expected);
}

// Missing switches go in before "--", or at the end without one, in the order no-startup-window,
// disable list, enable list. A list that is already there is extended where it stands, with the
// names it lacks: "A,WebContentsDiscard" gains four, not five. With two enable switches the last
// one, "Y", grows and "X" stays as it was. Comparison is by whole name and case, so "fedcm" still
// gets "FedCm" added, while ",,FedCm," already has it and keeps its stray commas. What follows
// "--" is neither read nor changed.
INSTANTIATE_TEST_SUITE_P(Cases, EngineArgumentsTest,
    ::testing::Values(Case {"argument0Alone", {"/a/PlenixChromium"},
                          {"/a/PlenixChromium", "--no-startup-window", "--disable-features=FedCm", allEnabled}},
        Case {"existingEnableListIsExtended", {"p", "--enable-features=A,WebContentsDiscard"},
            {"p",
                "--enable-features=A,WebContentsDiscard,ExtensionInstallSiteAccessOptions,fill-on-account-select,"
                "OstrelHostedResizeGutter,PlenixPointerLinkStatus",
                "--no-startup-window", "--disable-features=FedCm"}},
        Case {"bareEnableSwitchGetsNoLeadingComma", {"p", "--enable-features="},
            {"p", allEnabled, "--no-startup-window", "--disable-features=FedCm"}},
        Case {"onlyTheLastEnableSwitchIsExtended", {"p", "--enable-features=X", "--enable-features=Y"},
            {"p", "--enable-features=X",
                "--enable-features=Y,ExtensionInstallSiteAccessOptions,fill-on-account-select,"
                "OstrelHostedResizeGutter,PlenixPointerLinkStatus,WebContentsDiscard",
                "--no-startup-window", "--disable-features=FedCm"}},
        Case {"userNoStartupWindowIsNotRepeated", {"p", "--no-startup-window"},
            {"p", "--no-startup-window", "--disable-features=FedCm", allEnabled}},
        Case {"noStartupWindowAfterSeparatorDoesNotCount", {"p", "--", "--no-startup-window"},
            {"p", "--no-startup-window", "--disable-features=FedCm", allEnabled, "--", "--no-startup-window"}},
        Case {"tailPassesUnchanged", {"p", "--x", "--", "--enable-features=Z", "http://a"},
            {"p", "--x", "--no-startup-window", "--disable-features=FedCm", allEnabled, "--", "--enable-features=Z",
                "http://a"}},
        Case {"separatorFirstAfterArgument0", {"p", "--"},
            {"p", "--no-startup-window", "--disable-features=FedCm", allEnabled, "--"}},
        Case {"conflictBetweenListsIsNotResolved", {"p", "--disable-features=WebContentsDiscard"},
            {"p", "--disable-features=WebContentsDiscard,FedCm", "--no-startup-window", allEnabled}},
        Case {"emptyPiecesAreIgnoredWhenComparing", {"p", "--disable-features=,,FedCm,"},
            {"p", "--disable-features=,,FedCm,", "--no-startup-window", allEnabled}},
        Case {"featureNamesCompareExactly", {"p", "--disable-features=fedcm"},
            {"p", "--disable-features=fedcm,FedCm", "--no-startup-window", allEnabled}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace plenix::launcher
