// The live source between a library session and its index: what it records, hands over and
// publishes to the switcher, with the index on its real queue and a pumped main executor.

#include "LiveIndexTesting.h"

#include "app/commandbar/CommandBarLiveSource.h"

#include <gtest/gtest.h>

namespace plenix::commandbar::testing {
namespace {

using ID = CommandBarResult::ID;

// Sets the name and leaves the rest at its defaults. Tests tie frames to the plenix through the id
// the record already has.
library::PlenixRecord plenixRecord(const std::string& name)
{
    library::PlenixRecord record;
    record.name = name;
    return record;
}

class LiveSource : public ::testing::Test {
protected:
    // Each test begins with a source that feeds the index. A test that wants the other mode calls
    // make again, which replaces this one.
    void SetUp() override { make(SwitcherOnly::no); }

    void make(SwitcherOnly mode)
    {
        CommandBarLiveSource::Services services;
        services.main = &main;
        // The clock moves on by one at every reading, so no two recorded moments are equal and the
        // order never depends on how fast the test runs.
        services.now = [this] { return library::Date {clock += 1}; };
        source = CommandBarLiveSource::create(mode, unread, std::move(services));
        // Counts the notices, so tests can check both that a change was announced and that an
        // ignored call stayed silent.
        source->didChange = [this] { ++changes; };
    }

    // Starts the index over the plenixes and frames, and waits until everything is handed over.
    void start(const std::vector<library::PlenixRecord>& plenixes, std::vector<library::SavedFrameMetadata> frames = {})
    {
        // The reader answers at once on the calling thread with its own copy of the frames.
        // Failures are ignored here because this read cannot fail.
        source->start(
            plenixes, [frames](auto answer) { answer(frames); }, [](const library::LibraryFailure&) {});
        settle();
    }
    void settle()
    {
        // A source that was not started also reports that it is not writing, even with changes
        // waiting. Settling therefore says something about the index only after start.
        EXPECT_TRUE(main.runUntil([&] { return !source->writing(); }));
    }
    CommandBarCatalog catalog()
    {
        std::optional<CommandBarCatalog> answer;
        source->catalog([&](CommandBarCatalog snapshot) { answer = std::move(snapshot); });
        EXPECT_TRUE(main.runUntil([&] { return answer.has_value(); }));
        return answer.value_or(CommandBarCatalog({}, {}, {}, std::nullopt, false));
    }
    std::vector<library::FrameIdentity> candidates() const
    {
        std::vector<library::FrameIdentity> frames;
        for (const auto& tab : source->switcher().candidates().peek())
            frames.push_back(tab.id());
        return frames;
    }

    PumpedMain main;
    UnreadTabs unread;
    double clock = 1000;
    int changes = 0;
    // Declared last and so released first, while the executor, the clock and the counter used by
    // its callbacks still exist.
    std::shared_ptr<CommandBarLiveSource> source;
};

TEST_F(LiveSource, RenamingUntitledToHomeHandsTheChangeOverWithoutRepublishing)
{
    auto plenix = plenixRecord("Untitled Plenix");
    start({plenix});
    const auto page = webRecord(plenix.id, "https://a.test/");
    source->update(plenix);
    source->focused(page, std::nullopt);
    settle();
    ASSERT_EQ(candidates(), (std::vector {page.id}));
    // The switcher is given the shown name. For an untitled plenix that is already "Home", so the
    // rename below changes nothing it displays.
    EXPECT_EQ(source->switcher().candidates().peek()[0].plenixName, "Home");
    int published = 0;
    // Observed only after the setup has settled, so the counter sees nothing but what the rename
    // publishes.
    source->observeSwitch({}, [&] { ++published; });

    plenix.name = "Home";
    source->update(plenix);
    EXPECT_EQ(published, 0);
    // The index still has to hear of the rename, since the stored name supplies search words. The
    // switcher stays quiet while a batch is on its way.
    EXPECT_TRUE(source->writing());
    settle();
    const auto snapshot = catalog();
    const auto plenixEntry = std::find_if(snapshot.placements.begin(), snapshot.placements.end(),
        [&](const auto& entry) { return entry.row.id() == ID {ID::Plenix {plenix.id}}; });
    ASSERT_NE(plenixEntry, snapshot.placements.end());
    // Proves that the batch arrived: with a real name, even one equal to the shown "Home", the
    // untitled alias is gone.
    EXPECT_FALSE(searchable(*plenixEntry, "untitled plenix"));
}

TEST_F(LiveSource, FocusChangesNothingForArchivedAndNonWebFramesAndOnlyTheMarkForIneligiblePages)
{
    const auto plenix = plenixRecord("Research");
    start({plenix});
    auto archived = webRecord(plenix.id, "https://a.test/");
    archived.archivedAt = library::Date {1};
    auto blank = webRecord(plenix.id, "");
    blank.content = library::FrameContent {library::FrameContent::Blank {}};
    const auto ineligible = webRecord(plenix.id, "file:///etc/hosts");
    for (const library::FrameRecord* record :
        std::initializer_list<const library::FrameRecord*> {&archived, &blank, &ineligible}) {
        // The mark is admitted for an unarchived copy with the same id, so all three frames start
        // out unread and the checks below can tell which focus cleared a mark.
        library::FrameRecord marked = *record;
        marked.archivedAt.reset();
        unread.admit(marked);
    }
    source->focused(archived, std::nullopt);
    source->focused(blank, std::nullopt);
    EXPECT_TRUE(unread[archived.id]);
    EXPECT_TRUE(unread[blank.id]);
    source->focused(ineligible, std::nullopt);
    // A page whose address does not qualify has still been looked at, so its mark goes, but it
    // does not become a recent tab and no change is announced.
    EXPECT_FALSE(unread[ineligible.id]);
    EXPECT_TRUE(source->activity().tabs.empty());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(source->writing());

    // A destination decides over the page's address, and an empty address is a new tab.
    source->focused(ineligible, std::string("https://b.test/"));
    const auto fresh = webRecord(plenix.id, "");
    source->focused(fresh, std::nullopt);
    // Newest focus first. The file: page got in because its destination qualifies, and the page
    // with an empty address because it counts as a new tab, unlike the blank frame above.
    EXPECT_EQ(source->activity().tabs, (std::vector {fresh.id, ineligible.id}));
}

TEST_F(LiveSource, AThirtyThirdTabEvictsTheOldestMemberUnlessItIsPinned)
{
    const auto plenix = plenixRecord("Research");
    start({plenix});
    source->update(plenix);
    // Both rounds use one source. The 32 tabs of the second round push out those left from the
    // first, so each round starts from a full list of its own.
    for (const bool pin : {false, true}) {
        std::vector<library::FrameRecord> tabs;
        for (int i = 0; i < 32; ++i) {
            tabs.push_back(webRecord(plenix.id, "https://tab" + std::to_string(i) + ".test/"));
            source->focused(tabs.back(), std::nullopt);
        }
        const auto oldest = tabs.front().id;
        ASSERT_TRUE(source->switcher().member(oldest).has_value());
        // Pins the oldest tab in the second round only. It has to happen before the next focus,
        // which is the one that evicts.
        source->observeSwitch(pin ? std::vector {oldest} : std::vector<library::FrameIdentity> {}, {});
        source->focused(webRecord(plenix.id, "https://tab32.test/"), std::nullopt);
        // Pinning does not raise the limit of recent tabs. The list stays at 32 either way, and
        // the pinned tab is kept by the switcher alone, beside those 32.
        EXPECT_EQ(source->activity().tabs.size(), 32u);
        EXPECT_EQ(source->switcher().member(oldest).has_value(), pin) << (pin ? "pinned" : "not pinned");
        // Closing the switcher drops what it pinned that is no longer a recent tab.
        source->observeSwitch({}, {});
        EXPECT_FALSE(source->switcher().member(oldest).has_value());
    }
}

TEST_F(LiveSource, ASwitcherOnlySourceFeedsNoIndexButKeepsTabsVisitsAndMarks)
{
    make(SwitcherOnly::yes);
    const auto plenix = plenixRecord("Private Window");
    const auto page = webRecord(plenix.id, "https://a.test/");
    const CommandBarVisit::Document document {page.id, 7, 1};

    // The calls that only matter to an index. Each is checked by itself, and its name goes into
    // the failure message to show which one started a write.
    struct Ignored {
        const char* name;
        std::function<void()> call;
    };
    const Ignored ignored[] =
        {
            {"start",
                [&] {
        source->start({plenix}, [](auto answer) { answer(std::vector<library::SavedFrameMetadata> {}); }, {});
             }},
            {"bookmarks",
                [&] {
        source->updateBookmarks({{"b", "Docs", "https://docs.test/"}});
             }},
                  {"search", [&] { source->submittedSearch("cats"); }},
                  {"commit", [&] { source->committed("https://a.test/", document); }},
                  {"retitle", [&] { source->retitle("A", "https://a.test/", document); }},
                  {"theme", [&] { source->updateCanChangeTheme(true); }},
                  {"feedback", [&] { source->updateCanSendFeedback(true); }},
                  };
    for (const auto& call : ignored) {
        call.call();
        EXPECT_FALSE(source->writing()) << call.name;
    }
    // The calls are not merely held back from the index: the commit and the search above left
    // nothing in the recorded activity either.
    EXPECT_TRUE(source->activity().visits.empty());
    EXPECT_TRUE(source->activity().searches.empty());

    // From here on comes what this mode still does: clear the mark, list the tab, and follow the
    // page's document and address.
    unread.admit(page);
    source->update(plenix);
    source->focused(page, std::nullopt);
    EXPECT_FALSE(unread[page.id]);
    EXPECT_EQ(candidates(), (std::vector {page.id}));
    source->navigating(document);
    EXPECT_EQ(source->switcher().member(page.id)->document, document);
    auto renamed = page;
    renamed.content = library::FrameContent::webpage("https://b.test/");
    source->update(renamed);
    // The changed record has the same id, so the update reaches the member already in the switcher
    // instead of adding another.
    EXPECT_EQ(source->switcher().member(page.id)->frame.address, "https://b.test/");
    source->remove(page.id, plenix.id);
    EXPECT_TRUE(source->activity().tabs.empty()); // a private window forgets a removed tab
    EXPECT_TRUE(candidates().empty());
    // The page is focused again so that removing the whole plenix has a tab to take away.
    source->focused(page, std::nullopt);
    source->remove(plenix.id);
    EXPECT_TRUE(candidates().empty());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(source->writing());
    // Batches are handed over from the main queue, so it is run once more. Otherwise a batch still
    // queued would be missed by the count below.
    main.runQueued();
    EXPECT_EQ(source->batchesHandedOver(), 0u);
}

TEST_F(LiveSource, TwentyChangesDuringOneApplyGiveTwentyCallsAndOneMoreBatch)
{
    const auto plenix = plenixRecord("Research");
    start({plenix});
    // Starting may hand batches over and announce changes of its own, so both counts are taken
    // anew before the changes under test.
    const auto batches = source->batchesHandedOver();
    changes = 0;
    source->update(webRecord(plenix.id, "https://first.test/"));
    main.runQueued(); // the writer hands the first batch over
    for (int i = 0; i < 20; ++i)
        source->update(webRecord(plenix.id, "https://p" + std::to_string(i) + ".test/"));
    // Every update is announced at once, the first one and the twenty after it, whether or not a
    // batch is being applied.
    EXPECT_EQ(changes, 21);
    settle();
    // The main executor was not pumped during the loop, so the twenty updates gathered behind the
    // first batch and went out together: one batch for the first update and one for the rest.
    EXPECT_EQ(source->batchesHandedOver(), batches + 2);
    // The plenix, the first page and the twenty later ones: gathering changes into one batch loses
    // none of them.
    EXPECT_EQ(catalog().placements.size(), 22u);
}

TEST_F(LiveSource, ContainsAVisitOnlyForTheSameDocument)
{
    const auto plenix = plenixRecord("Research");
    start({plenix});
    const auto page = webRecord(plenix.id, "https://a.test/");
    source->committed("https://a.test/", {page.id, 7, 1});
    ASSERT_EQ(source->activity().visits.size(), 1u);
    // A copy, so the edits below do not touch the recorded visit, which is still the only one in
    // the history at the end.
    auto visit = source->activity().visits.begin()->second;
    EXPECT_TRUE(source->contains(visit));
    visit.document.generation = 2;
    EXPECT_FALSE(source->contains(visit));
    visit.id = platform::Uuid::random();
    // The generation is put back so that only the id differs. Both the id and the document have to
    // match.
    visit.document.generation = 1;
    EXPECT_FALSE(source->contains(visit));
    settle();
    EXPECT_EQ(catalog().history.size(), 1u);
}

TEST_F(LiveSource, ChangesRecordedBeforeStartAreIndexedAfterTheInstall)
{
    const auto plenix = plenixRecord("Research");
    const auto early = webRecord(plenix.id, "https://early.test/", "Early");
    source->update(early); // its plenix is not indexed yet
    source->submittedSearch("cats");
    EXPECT_EQ(changes, 2);
    main.runQueued();
    EXPECT_FALSE(source->writing());
    // Before start there is nothing to write to, so the changes wait without a batch. Sent ahead
    // of the install, the frame would reach the index before its plenix and be dropped for good.
    EXPECT_EQ(source->batchesHandedOver(), 0u);

    std::vector<std::string> order;
    source->whenWritten([&] { order.push_back("idle before start"); });
    start({plenix});
    source->whenWritten([&] { order.push_back("written"); });
    // Checked without pumping in between, so on an idle source the callback runs within the call.
    // The one given before start did not wait for the pending changes either.
    EXPECT_EQ(order, (std::vector<std::string> {"idle before start", "written"}));
    const auto snapshot = catalog();
    // The plenix from the install and the early frame, which found its plenix in place because it
    // was folded afterwards.
    EXPECT_EQ(snapshot.placements.size(), 2u);
    EXPECT_EQ(tabRows(source->recents()).size(), 1u);
    EXPECT_EQ(source->recents().sections.back().title, "Recent searches");
}

TEST_F(LiveSource, AFailedReadIsToldOnceAndThePlenixesAreStillInstalled)
{
    const auto plenix = plenixRecord("Research");
    std::vector<std::string> failures;
    // Calls start directly, since the fixture's helper always reads successfully and discards
    // failures.
    source->start(
        {plenix},
        [](auto answer) {
        // The store answers from its own thread.
        std::thread([answer] { answer(failure(library::LibraryFailure {"disk gone"})); }).join();
        },
        [&](const library::LibraryFailure& failed) { failures.push_back(failed.message); });
    settle();
    // Exactly one message. The failed read costs only the stored frames: the plenix is indexed,
    // and the source goes on taking updates.
    EXPECT_EQ(failures, (std::vector<std::string> {"disk gone"}));
    EXPECT_EQ(catalog().placements.size(), 1u);
    source->update(webRecord(plenix.id, "https://later.test/"));
    settle();
    // The later page is accepted because its plenix was installed in spite of the failure; without
    // it the frame would have been dropped.
    EXPECT_EQ(catalog().placements.size(), 2u);
}

} // namespace
} // namespace plenix::commandbar::testing
