// The end of a window's session content before the window closes.

#include "tests/app/library/session/NavigationTesting.h"

namespace plenix::library::testing {
namespace {

// A regular window that joined the shared library.
struct JoinedWindow : NavigatingWindow {
    // Attaching puts the session among the live sessions, which is what retirement has to undo.
    JoinedWindow() { windows.attach(window->session, {}); }
    // Asks for exactly one entry, so a session listed twice does not count as joined.
    bool joined() { return std::ranges::count(windows.liveSessions(), window->session) == 1; }
    int finished = 0;
    void finish()
    {
        // Counts calls instead of setting a flag, so a completion that ran twice would show.
        session().finishContent([this] { ++finished; });
    }
};

class ContentRetirementTest : public ::testing::Test, public JoinedWindow { };

TEST_F(ContentRetirementTest, AnIdleSessionRetiresAtOnceAndLeavesTheSharedLibrary)
{
    ASSERT_TRUE(joined());
    finish();
    // Neither the clock nor main has moved, so with nothing to wait for the completion runs inside
    // finishContent itself.
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(session().retired.peek());
    EXPECT_FALSE(session().ready.peek());
    EXPECT_FALSE(session().canEdit());
    EXPECT_FALSE(joined());
}

TEST_F(ContentRetirementTest, ViewersTearingDownAndTheLibraryOpeningAreAwaitedEvery20Milliseconds)
{
    // Two separate reasons to wait are set up, a held viewer and a library still opening. They end
    // one after the other, to show that each blocks by itself.
    const auto viewer = std::make_shared<MediaRuntime>();
    session().retiring().hold(viewer);
    PlenixLibrarySessionTestAccess::setOpening(session(), true);
    finish();
    EXPECT_EQ(finished, 0);
    clock.advance(std::chrono::milliseconds(20));
    main.runUntilIdle();
    EXPECT_EQ(finished, 0);
    // The opening ends on its own; nothing cancelled it.
    PlenixLibrarySessionTestAccess::setOpening(session(), false);
    clock.advance(std::chrono::milliseconds(20));
    main.runUntilIdle();
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(joined());
    // Releasing the viewer does not complete anything directly; the next check notices it. Checks
    // fell at 20 and 40 milliseconds, so at 59 nothing has happened and at 60 the session
    // finishes.
    session().retiring().finished(viewer);
    clock.advance(std::chrono::milliseconds(19));
    main.runUntilIdle();
    EXPECT_EQ(finished, 0);
    clock.advance(std::chrono::milliseconds(1));
    main.runUntilIdle();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(joined());
}

TEST_F(ContentRetirementTest, RunningViewersAreUnloadedAndACommittingCreationKeepsItsDraft)
{
    auto running = session().media.peek();
    // This viewer is running and not yet held for teardown, so finishing has to unload it through
    // the work queue and does not wait for it.
    running[{3, 1}] = std::make_shared<MediaRuntime>();
    session().media.set(running);
    finish();
    EXPECT_EQ(finished, 1);
    EXPECT_NE(std::ranges::find(work.calls, std::string("unload media 1")), work.calls.end());

    // The draft of "Other", begun from "Work", goes unless it is being committed.
    for (const bool committing : {true, false}) {
        // Retirement ends a session for good, so each case gets its own window.
        JoinedWindow t;
        const PlenixCreation draft {t.other, "Other", "",
            themes::StoredThemePreference {themes::StoredThemePreference::Missing {}}.preference()};
        t.session().temporaryPlenix.set(TemporaryPlenix {t.shown, draft});
        t.session().selected.set(t.other);
        t.session().creating.set(committing);
        t.finish();
        EXPECT_EQ(t.finished, 1);
        // With committing true the draft must remain, and with false it must be gone, so the flag
        // itself is the expected value.
        EXPECT_EQ(t.session().temporaryPlenix.peek().has_value(), committing) << committing;
    }
}

} // namespace
} // namespace plenix::library::testing
