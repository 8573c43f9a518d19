// The quit flow alone, over a host of the test's own and the window fakes: its steps in order,
// how a refused close calls the quit off, and a window gone while a step waits.

#include "app/window/QuitFlow.h"
#include "app/window/WindowFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace plenix::window::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The host the flow works on. Only recordActivity and post write to the log; the plain getters
// stay silent, so how often the flow reads them does not affect the expected step lists.
class QuitHost final : public QuitFlowHost {
public:
    explicit QuitHost(Log& log)
        : log(log)
    {
    }
    // Returns a reference, so it has to name a member. It is null until a test sets a session.
    const std::shared_ptr<WindowLibrarySession>& library() const override { return session; }
    std::vector<FrameTarget> residentThumbnailTargets() const override { return resident; }
    void recordActivity(std::uint32_t kind) override { log.push_back("host.recordActivity " + std::to_string(kind)); }
    std::optional<std::filesystem::path> summaryPath() const override { return summary; }
    // Logs when a task is posted, not when it runs. "host.post" therefore stands before the steps
    // of that task, which wait for the test to pump the queue.
    void post(std::function<void()> task) override
    {
        log.push_back("host.post");
        queue.post(std::move(task));
    }

    Log& log;
    std::shared_ptr<WindowLibrarySession> session;
    std::vector<FrameTarget> resident;
    std::optional<std::filesystem::path> summary;
    platform::ManualExecutor queue;
};

// The flow and its parts, held the way the window model holds them: the flow's handle shares
// the owner's lifetime. The log outlives them.
struct QuitParts {
    explicit QuitParts(Log& log)
        : log(log)
    {
    }
    Log& log;
    // The host and the fakes take the log as they are built, so it has to be declared above them.
    // The flow comes last and is destroyed first, while what it refers to still exists.
    QuitHost host {log};
    FakeRuntime runtime {log};
    FakeBridge bridge {log, true};
    FakeArtwork artwork {log};
    FakeDock dock {log, BookmarkFixtureSet::empty, 10};
    std::unique_ptr<QuitFlow> flow;
};

std::shared_ptr<QuitParts> makeQuit(Log& log, QuitFlowCallbacks callbacks)
{
    auto parts = std::make_shared<QuitParts>(log);
    parts->flow = std::make_unique<QuitFlow>(parts->host,
        QuitFlowParts {parts->bridge, parts->runtime, parts->artwork, parts->dock}, std::move(callbacks));
    // This shared_ptr points at the flow but shares ownership of the whole QuitParts, so locking
    // it keeps host and fakes alive too. The flow may hold it only weakly, or the parts would own
    // themselves and never be freed.
    parts->flow->bind(std::shared_ptr<QuitFlow>(parts, parts->flow.get()));
    // Drops whatever building and binding logged, so the expected lists start at quit().
    log.clear();
    return parts;
}

// Without embedded both page callbacks stay empty, and the flow ends through
// runtime.finishTermination instead of host.finishEmbeddedSession. The log is captured by
// reference and has to outlive the callbacks.
QuitFlowCallbacks loggingCallbacks(Log& log, bool embedded)
{
    QuitFlowCallbacks callbacks;
    callbacks.quitCancelled = [&log] { log.push_back("host.quitCancelled"); };
    if (embedded) {
        callbacks.embeddedPagesClosed = [&log] { log.push_back("host.embeddedPagesClosed"); };
        callbacks.finishEmbeddedSession = [&log] { log.push_back("host.finishEmbeddedSession"); };
    }
    return callbacks;
}

TEST(QuitFlowAlone, RunsItsStepsInOrderAndARefusedCloseCallsTheQuitOff)
{
    struct Row {
        const char* name;
        bool closes;
        bool embedded;
        std::vector<std::string> rest;
        bool quittingAfter;
    };
    // The part common to all rows, up to the close request. Dock edits stop first, and thumbnails
    // are queued before the writer is awaited, so the wait covers them.
    const std::vector<std::string> start {"dock.editsSuspended true", "host.post", "artwork.queueThumbnail 3:1",
        "artwork.queueThumbnail 3:2", "artwork.awaitThumbnailWriter", "dock.finishCoverReads",
        "host.recordActivity 110", "bridge.closeWithCompletion"};
    const Row rows[] = {
        {"closed: the runtime ends", true, false, {"host.post", "runtime.finishRecording", "runtime.finishTermination"},
            true},
        {"closed: the embedded session ends", true, true,
            {"host.embeddedPagesClosed", "host.post", "runtime.finishRecording", "host.finishEmbeddedSession"}, true},
        {"close refused: the quit is off", false, false, {"dock.editsSuspended false", "host.quitCancelled"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Log log;
        auto parts = makeQuit(log, loggingCallbacks(log, row.embedded));
        parts->host.resident = {{3, 1}, {3, 2}};
        // Decides what the fake bridge answers to the close, so it is set before the flow gets
        // that far.
        parts->bridge.closeAnswer = row.closes;

        parts->flow->quit();
        EXPECT_TRUE(parts->flow->quitting());
        // A second quit while one runs starts nothing.
        parts->flow->quit();
        // Until here the flow has only suspended edits and posted a task. The rest runs now, and
        // since the list is compared exactly, any step repeated by the second quit would show.
        parts->host.queue.runUntilIdle();
        auto expected = start;
        expected.insert(expected.end(), row.rest.begin(), row.rest.end());
        EXPECT_THAT(log, ElementsAreArray(expected));
        // After a successful close quitting stays true and the dock stays suspended; only the
        // refused close sets both back.
        EXPECT_EQ(parts->flow->quitting(), row.quittingAfter);
        EXPECT_EQ(parts->dock.suspended, row.quittingAfter);
    }
}

TEST(QuitFlowAlone, AWindowGoneWhileAStepWaitsEndsTheFlowQuietly)
{
    struct Row {
        const char* name;
        bool closes;
    };
    for (const Row& row : {Row {"the close answers closed", true}, Row {"the close answers refused", false}}) {
        SCOPED_TRACE(row.name);
        Log log;
        auto parts = makeQuit(log, loggingCallbacks(log, true));
        // With no answer set, the bridge keeps the completion in pendingClose, which leaves the
        // flow waiting.
        parts->bridge.closeAnswer.reset();
        parts->flow->quit();
        parts->host.queue.runUntilIdle();
        ASSERT_TRUE(parts->bridge.pendingClose);

        // The engine's reply outlives the window.
        auto close = std::move(parts->bridge.pendingClose);
        std::weak_ptr<QuitParts> window = parts;
        parts.reset();
        // Proves that neither the flow nor the waiting completion keeps the window alive.
        ASSERT_TRUE(window.expired());
        log.clear();
        // Both answers are tried because they lead to different steps, ending the runtime or
        // calling the quit off, and neither may touch the destroyed parts.
        close(row.closes);
        EXPECT_THAT(log, IsEmpty());
    }
}

TEST(QuitFlowAlone, TheSummaryIsWrittenOnlyWithALibraryAndAPath)
{
    struct Row {
        const char* name;
        bool library;
        bool path;
        bool writes;
    };
    const Row rows[] = {
        {"library and path", true, true, true},
        {"library without a path", true, false, false},
        {"path without a library", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Log log;
        TemporaryFolder folder;
        auto parts = makeQuit(log, {});
        // Kept under its own type as well, because the host's pointer to the base session does not
        // offer diagnosticsFile.
        std::shared_ptr<FakeSession> session;
        if (row.library) {
            session = std::make_shared<FakeSession>(log, WindowSessionRequest {});
            parts->host.session = session;
        }
        if (row.path)
            parts->host.summary = folder.path() / "library-summary.json";
        // Clears entries that building the session may have added.
        log.clear();
        parts->flow->quit();
        parts->host.queue.runUntilIdle();
        const bool wrote = std::find(log.begin(), log.end(), "session.writeDiagnostics") != log.end();
        EXPECT_EQ(wrote, row.writes);
        EXPECT_EQ(std::filesystem::exists(folder.path() / "library-summary.json"), row.writes);
        if (row.writes) {
            EXPECT_EQ(session->diagnosticsFile, *parts->host.summary);
        }
        // Guards log.back(), which is undefined on an empty log.
        ASSERT_FALSE(log.empty());
        // Leaving out the summary does not stop the quit: it reaches its end in all three rows.
        EXPECT_EQ(log.back(), "runtime.finishTermination");
    }
}

} // namespace
} // namespace plenix::window::testing
