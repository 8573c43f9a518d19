// The scene publication alone: its delay from a test's setting and the camera's travel, the
// coalescing of requests into one publication, and what it keeps of the last one, over a host
// that counts what comes due and a fake clock.
#include "native/view/ScenePublication.h"

#include "FakeRenderTime.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace plenix::view {
namespace {

using namespace std::chrono_literals;

struct FakePublicationHost final : ScenePublicationHost {
    testing::FakeRenderTime time;
    std::chrono::nanoseconds testDelay {0};
    bool pacesPages = false;
    int due = 0;

    platform::TimerService& publicationTimers() const override
    {
        // The interface's getters are const but hand out mutable services. The casts rely on the
        // host being a non-const object, as the tests here declare it.
        return const_cast<platform::TimerService&>(time.timers);
    }
    platform::Executor& publicationQueue() const override { return const_cast<platform::ManualExecutor&>(time.queue); }
    std::chrono::nanoseconds publicationTestDelay() const override { return testDelay; }
    bool publicationPacesPages() const override { return pacesPages; }
    // Only counts, and does not call publishing() itself, so a test decides when the publication
    // that came due actually starts.
    void publicationDue() override { ++due; }
};

constexpr std::chrono::nanoseconds interval = 8'333'333ns;

TEST(ScenePublicationAlone, TheDelayFollowsATestsSettingAndTheCameraTravelOverLivePages)
{
    struct Row {
        const char* name;
        std::chrono::nanoseconds testDelay;
        bool pacesPages;
        // The last publication this long ago, then a travel of `travel` from now.
        std::optional<std::chrono::nanoseconds> publishedAgo;
        std::chrono::nanoseconds travel;
        std::chrono::nanoseconds delay;
    };
    // A test delay comes first. The pace applies only while a travel runs over live pages: the
    // interval less the time since the last publication, so 8,333,333 − 3,000,000 = 5,333,333 ns.
    // With 20 ms already gone the result stops at 0 and does not turn negative.
    const Row rows[] = {
        {"one interval by default", 0ns, false, std::nullopt, 0ns, interval},
        {"a test delay", 40ms, false, std::nullopt, 0ns, 40ms},
        {"a test delay wins over the pace", 40ms, true, 3ms, 150ms, 40ms},
        {"a travel without live pages keeps the interval", 0ns, false, 3ms, 150ms, interval},
        {"a travel over live pages keeps pace with the last publication", 0ns, true, 3ms, 150ms, interval - 3ms},
        {"a publication overdue goes at once", 0ns, true, 20ms, 150ms, 0ns},
        {"after the travel the interval again", 0ns, true, 3ms, 0ns, interval},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakePublicationHost host;
        host.testDelay = row.testDelay;
        host.pacesPages = row.pacesPages;
        ScenePublication publication(host);
        if (row.publishedAgo) {
            // Stamps at the current fake time and then moves the clock on, which puts the
            // publication `publishedAgo` in the past.
            publication.stamp();
            host.time.run(*row.publishedAgo);
        }
        // Started after the clock has moved, so the whole travel still lies ahead when the delay
        // is read.
        publication.travelFor(row.travel);
        EXPECT_EQ(publication.travelling(), row.travel > 0ns);
        EXPECT_EQ(publication.delay(), row.delay);
    }
}

TEST(ScenePublicationAlone, RequestsCoalesceIntoOnePublicationPerDelay)
{
    FakePublicationHost host;
    ScenePublication publication(host);
    // Five requests a millisecond apart end at 5 ms, short of the 8.3 ms delay, so nothing is due
    // yet. One more interval brings the clock to about 13.3 ms, past the delay even when counted
    // from the last request at 4 ms.
    for (int i = 0; i < 5; ++i) {
        publication.schedule();
        host.time.run(1ms);
    }
    EXPECT_TRUE(publication.scheduled());
    EXPECT_EQ(host.due, 0);
    host.time.run(interval);
    EXPECT_EQ(host.due, 1);
    // Until the publication starts, requests ride on the one that came due.
    publication.schedule();
    host.time.run(1s);
    EXPECT_EQ(host.due, 1);
    // Ends the wait: from here a request starts a delay of its own instead of joining the earlier
    // one.
    publication.publishing();
    EXPECT_FALSE(publication.scheduled());
    publication.schedule();
    host.time.run(interval);
    EXPECT_EQ(host.due, 2);
}

TEST(ScenePublicationAlone, NothingComesDueOnceCancelledOrGone)
{
    FakePublicationHost host;
    {
        ScenePublication publication(host);
        publication.schedule();
        publication.cancel();
        host.time.run(1s);
        EXPECT_EQ(host.due, 0);
        publication.publishing();
        // Left outstanding as the scope closes, so the run below shows that destroying the
        // publication withdraws its request. The host lives on outside the scope to count anything
        // that still came.
        publication.schedule();
    }
    host.time.run(1s);
    EXPECT_EQ(host.due, 0);
}

TEST(ScenePublicationAlone, KeepsTheLastStatusSummaryAndHeaderRevision)
{
    FakePublicationHost host;
    ScenePublication publication(host);
    PlenixSceneStatus first {};
    first.revision = 4;
    first.frames = 2;
    PlenixSceneStatus second = first;
    second.revision = 5;
    // submitted() keeps the new status and returns the one it replaces: revision 0 from the start,
    // then 4.
    EXPECT_EQ(publication.submitted(first).revision, 0u);
    EXPECT_EQ(publication.submitted(second).revision, 4u);
    EXPECT_EQ(publication.status().revision, 5u);

    PlenixSceneStatus selected = first;
    selected.selected = 1;
    selected.selected_frame = 7;
    // The rows share one publication, so `changed` is judged against the text of the row before,
    // and their order matters.
    const struct {
        PlenixSceneStatus status;
        InputFocus focus;
        PreviewState previews;
        bool changed;
        const char* summary;
    } summaries[] = {
        {first, InputFocus::plenix, PreviewState::none, true, "2 tabs · No selection · Plenix focus"},
        {first, InputFocus::plenix, PreviewState::none, false, "2 tabs · No selection · Plenix focus"},
        {first, InputFocus::page, PreviewState::none, true, "2 tabs · No selection · Page focus"},
        {selected, InputFocus::page, PreviewState::none, true, "2 tabs · Selected tab 7 · Page focus"},
        {selected, InputFocus::page, PreviewState::loading, true,
            "2 tabs · Selected tab 7 · Page focus · Previews loading"},
        {selected, InputFocus::page, PreviewState::loading, false,
            "2 tabs · Selected tab 7 · Page focus · Previews loading"},
    };
    for (const auto& row : summaries) {
        SCOPED_TRACE(row.summary);
        // Set before summarizing because the preview state is part of the text; on its own it
        // makes the summary count as changed.
        publication.setPreviews(row.previews);
        EXPECT_EQ(publication.summarize(row.status, row.focus), row.changed);
        EXPECT_EQ(publication.summary(), row.summary);
    }

    // The anchors' revision is kept apart from the submitted status, which already stands at 5
    // while the anchors are still at 0. Publishing reports true only when the revision is new.
    EXPECT_TRUE(publication.anchorsAt(0));
    EXPECT_TRUE(publication.anchorsPublished(5));
    EXPECT_FALSE(publication.anchorsPublished(5));
    EXPECT_TRUE(publication.anchorsAt(5));
    // After a reset even the revision just published no longer matches, so 5 counts as new once
    // more.
    publication.resetAnchors();
    EXPECT_FALSE(publication.anchorsAt(5));
    EXPECT_TRUE(publication.anchorsPublished(5));
}

} // namespace
} // namespace plenix::view
