// The recovery notices decided from the window's state, and where their stack sits over the dock.

#include "app/window/content/RecoveryNotices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plenix::window::content {
namespace {

using Effect = RecoveryEffect;

// The frame target {3, 7} and the 42 stay fixed, so two loads built here differ only in phase,
// generation and message. The rows on delayed loads rely on this: they compare loads that are
// equal except for the generation.
PendingLoad load(PendingLoad::Phase phase, std::uint64_t generation = 1, std::string message = {})
{
    return PendingLoad {FrameTarget {3, 7}, 42, generation, phase, std::move(message)};
}

// Keeps the order of the notices, so one comparison catches a missing, an extra and a misplaced
// entry.
std::vector<std::string> ids(const std::vector<RecoveryNotice>& notices)
{
    std::vector<std::string> result;
    for (const auto& notice : notices)
        result.push_back(notice.id);
    return result;
}

// Three errors and one listed notice make four entries out of one library: "save", "library",
// "cleanup" and the notice's own id, "skipped.frames". Only ready varies between callers, and it
// decides whether the "library" entry offers Retry Library or Dismiss. The link error is left
// unset, so no "link" entry comes from here.
RecoveryInputs::Library failingLibrary(bool ready)
{
    RecoveryInputs::Library library;
    library.ready = ready;
    library.persistenceError = "Could not save: database or disk is full";
    library.operationError = "The library could not be opened.";
    library.cleanupError = "Storage cleanup will retry: disk I/O error";
    library.notices = {{"skipped.frames", "A saved frame could not be read and is not shown."}};
    return library;
}

TEST(RecoveryNotices, EveryConditionHasItsEntryInTheFixedOrder)
{
    RecoveryInputs inputs;
    inputs.runtimeStarted = true;
    inputs.pageFailure = "The page could not load.";
    // A queued load gives "page.waiting", with its message as the text; a navigating one goes
    // under "page.loading" instead.
    inputs.browsingLoad = load(PendingLoad::Phase::queued, 1, "Waiting for another page to open.");
    inputs.recoverable = RecoveryInputs::Frame {"News", "The page failed.", false, false};
    inputs.renderingError = "Rendering failed.";
    inputs.library = failingLibrary(true);
    const auto notices = recoveryNotices(inputs);
    EXPECT_EQ(ids(notices),
        (std::vector<std::string> {"page", "page.waiting", "frame", "Rendering error", "save", "library", "cleanup",
            "skipped.frames"}));
    EXPECT_EQ(notices[1].text, "Waiting for another page to open.");
    EXPECT_EQ(notices[1].action->title, "Cancel");
    // The action carries the load it was made for, so a later press still names that load and not
    // whichever one is current by then.
    EXPECT_EQ(notices[1].action->captured, inputs.browsingLoad);
    EXPECT_EQ(notices[2].text, "News: The page failed.");
    EXPECT_FALSE(notices[3].action.has_value());
    // Compared as a whole, so the empty last field counts too: a retry of the library captures no
    // load.
    EXPECT_EQ(notices[4].action, (RecoveryNotice::Action {"Retry Save", true, Effect::retryLibrary, std::nullopt}));
    EXPECT_EQ(notices[5].action->title, "Dismiss");
    EXPECT_FALSE(notices[6].action.has_value());
    EXPECT_EQ(notices[7].action->effect, Effect::dismissNotice);
}

// Each row starts from the same failing inputs and changes one thing. A row without a title
// expects the entry to be absent, and its enabled value is then not looked at.
TEST(RecoveryNotices, ButtonsFollowTheStateTheyActOn)
{
    const struct {
        const char* name;
        std::function<void(RecoveryInputs&)> change;
        std::string id;
        std::optional<std::string> title; // none: the entry is absent
        bool enabled;
    } rows[] =
        {
            {"an unopened library retries opening", [](RecoveryInputs& in) { in.library = failingLibrary(false); },
                "library", "Retry Library", true},
            {"a ready library dismisses", [](RecoveryInputs& in) { in.library = failingLibrary(true); }, "library",
                "Dismiss", true},
            {"no library: its rows are absent", [](RecoveryInputs& in) { in.library.reset(); }, "save", std::nullopt,
                false},
            {"manual frames show no page failure", [](RecoveryInputs& in) { in.manualFrames = true; }, "page",
                std::nullopt, false},
            {"a closing frame cannot be retried",
                [](RecoveryInputs& in) {
        // The third field marks the frame as closing. The entry stays and keeps its button, which
        // is only disabled.
        in.recoverable = RecoveryInputs::Frame {"News", "Failed.", true, false};
             },
                "frame", "Retry Page", false},
            {"a refused link waits for edits",
                [](RecoveryInputs& in) {
        // Replaces the failing library with a default one, so ready keeps its default and the link
        // error is the only thing set on it.
        in.library = RecoveryInputs::Library {};
        in.library->linkError = "The link could not be opened.";
             },
                "link", "Retry Open", false},
      {"a loading page is told only once delayed",
          [](RecoveryInputs& in) { in.browsingLoad = load(PendingLoad::Phase::navigating); }, "page.loading",
          std::nullopt, false},
      {"the delayed load is the present one",
          [](RecoveryInputs& in) {
        in.browsingLoad = load(PendingLoad::Phase::navigating);
        // Equal to the browsing load in every field, which is what brings up the entry. In the row
        // before, the same load without a delayed one shows nothing.
        in.delayed = in.browsingLoad;
       },
          "page.loading", "Stop", true},
        {"a delay of an older document tells nothing",
            [](RecoveryInputs& in) {
        in.browsingLoad = load(PendingLoad::Phase::navigating, 2);
        // Same frame and phase, but generation 1 against the browsing load's 2. A comparison that
        // left out the generation would show Stop for a delay that belongs to an earlier document.
        in.delayed = load(PendingLoad::Phase::navigating, 1);
         },
            "page.loading", std::nullopt, false},
        };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecoveryInputs inputs;
        inputs.runtimeStarted = true;
        inputs.pageFailure = "The page could not load.";
        inputs.library = failingLibrary(true);
        // Runs after the defaults are filled in, so a row can overwrite them or, as with the
        // library, remove them.
        row.change(inputs);
        const auto notices = recoveryNotices(inputs);
        const auto found = std::find_if(notices.begin(), notices.end(),
            [&](const RecoveryNotice& notice) { return notice.id == row.id; });
        // Has to leave the pass here: for an absent entry found is the end iterator, which the
        // checks below would dereference.
        if (!row.title) {
            EXPECT_EQ(found, notices.end());
            continue;
        }
        ASSERT_NE(found, notices.end());
        ASSERT_TRUE(found->action.has_value());
        EXPECT_EQ(found->action->title, *row.title);
        EXPECT_EQ(found->action->enabled, row.enabled);
    }
}

// The third expected value is the first plus 16 in every row. Without reduced motion the first is
// the dock height itself: 29 gives 29 and 45. With it, the first jumps from 0 to 58 at the middle,
// 29, and the second fades out and in around that point: 14.5 is halfway to the middle and gives
// 0.5, 29 gives 0, 58 gives 1. A negative or NaN height counts as 0.
TEST(RecoveryNotices, TheStackFollowsTheDockOrFadesAcrossItsMiddleWithReducedMotion)
{
    const struct {
        double dockHeight;
        bool reduced;
        RecoveryDockPosition expected;
    } rows[] = {
        {14.5, true, {0, 0.5, 16}},
        {29, true, {58, 0, 74}},
        {58, true, {58, 1, 74}},
        {-4, true, {0, 1, 16}},
        {std::numeric_limits<double>::quiet_NaN(), true, {0, 1, 16}},
        {0, false, {0, 1, 16}},
        {29, false, {29, 1, 45}},
        {58, false, {58, 1, 74}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.dockHeight << (row.reduced ? " reduced" : ""));
        // An exact comparison, so a NaN that leaked into the result would fail the row, as NaN
        // equals nothing.
        EXPECT_EQ(recoveryDockPosition(row.dockHeight, row.reduced), row.expected);
    }
}

} // namespace
} // namespace plenix::window::content
