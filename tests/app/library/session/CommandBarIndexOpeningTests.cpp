// The command bar's index of a regular window opened on a library written by plain SQL, with
// the real store, the real live source and its index on their own queues.

#include "SceneFixtures.h"

#include "app/library/session/LiveCommandBarFeed.h"
#include "tests/app/commandbar/LiveIndexTesting.h"

namespace plenix::library::testing {
namespace {

using commandbar::CommandBarCatalog;
using commandbar::CommandBarResult;
using commandbar::testing::PumpedMain;

// The numbers below depend on this count: writeFiftyFrames splits the frames at 20 and 40 and
// archives index 49, and the second test damages row 50. Change them together.
constexpr int frameCount = 50;

// A regular window whose session feeds the real live source, all replies on one main executor.
struct SearchedLibrary {
    // Order matters here: timers and windows are built from clock and main, so those come first,
    // and window, declared last, is destroyed before everything it uses.
    PumpedMain main;
    platform::FakeClock clock;
    platform::TimerService timers {clock};
    std::filesystem::path root;
    RegularWindowLibrary windows {main};
    std::unique_ptr<Window> window;

    // The library is written in full before the window exists, so the session opens on finished
    // data. The constructor returns only once opening has ended and the index has stopped writing,
    // so tests can query at once.
    explicit SearchedLibrary(const std::function<void(const std::filesystem::path&)>& fill)
        : root(temporaryLibrary("search"))
    {
        fill(root);
        window = std::make_unique<Window>(&windows, nullptr, root, [this](PlenixLibrarySessionParameters& parameters) {
            parameters.makeCommandSearch = liveCommandBarFeeds(main);
        });
        session().open(timers, main);
        EXPECT_TRUE(main.runUntil([&] { return !session().opening(); }));
        settle();
    }
    ~SearchedLibrary()
    {
        // The retired session may leave work queued on main. It runs here, while the window and
        // the other members still exist.
        session().stopMaintenance();
        session().retire();
        main.runQueued();
    }
    PlenixLibrarySession& session() { return *window->session; }
    // The pointer is dereferenced unchecked, which relies on the constructor having installed a
    // feed with a live source.
    commandbar::CommandBarLiveSource& source() { return *session().commandSearch().liveSource(); }
    void settle()
    {
        // Pumps main until the index has no write under way. Call it after any event that changes
        // indexed data, or the next catalogue may still show the old state.
        EXPECT_TRUE(main.runUntil([&] { return !source().writing(); }));
    }
    CommandBarCatalog catalog()
    {
        // Turns the source's callback into a return value by running main until the reply has
        // filled this local. If no reply comes, the expectation fails and an empty catalogue is
        // returned, so the caller's own checks still run.
        std::optional<CommandBarCatalog> answer;
        source().catalog([&](CommandBarCatalog snapshot) { answer = std::move(snapshot); });
        EXPECT_TRUE(main.runUntil([&] { return answer.has_value(); }));
        return answer.value_or(CommandBarCatalog({}, {}, {}, std::nullopt, false));
    }
};

// Filled by writeFiftyFrames and read by frameAt. It is cleared on each fill, so indexes refer to
// the library written last.
std::vector<std::string> frameIds;

// Three plenixes, the first open one holding 20 frames, the others 20 and 10 (the last archived).
void writeFiftyFrames(const std::filesystem::path& root)
{
    FixtureFile file(root);
    file.plenix(plenixA, plenixPayload(plenixA, "Untitled Plenix", true));
    file.plenix(plenixB, plenixPayload(plenixB, "Research", false));
    file.plenix(plenixC, plenixPayload(plenixC, "Later", false));
    frameIds.clear();
    for (int i = 0; i < frameCount; ++i) {
        frameIds.push_back(Uuid::random().text());
        // Index 19 still goes to plenixA, 20 starts plenixB and 40 starts plenixC. The order
        // passed below is i + 1, so it runs from 1 to 50.
        const char* plenix = i < 20 ? plenixA : i < 40 ? plenixB : plenixC;
        file.frame(frameIds.back().c_str(), plenix, framePayload(frameIds.back().c_str(), plenix, i + 1, i == 49));
    }
}

FrameIdentity frameAt(int index)
{
    // Valid only after writeFiftyFrames, with an index from 0 to 49.
    return FrameIdentity(*Uuid::parse(frameIds[index]));
}

TEST(CommandBarIndexOpening, TheCatalogHoldsEveryPlenixAndFrameAndFindsAFrameByItsPagesTitle)
{
    SearchedLibrary opened(writeFiftyFrames);
    ASSERT_TRUE(opened.session().ready.peek());
    auto snapshot = opened.catalog();
    // 3 plenixes and 50 frames make 53 placements.
    ASSERT_EQ(snapshot.placements.size(), 3u + frameCount);
    std::size_t plenixes = 0;
    std::size_t archived = 0;
    for (const auto& entry : snapshot.placements) {
        plenixes += entry.group == CommandBarCatalog::Group::plenixes;
        archived += entry.group == CommandBarCatalog::Group::archives;
    }
    EXPECT_EQ(plenixes, 3u);
    // Only frame 49 was written as archived, and it is grouped apart from the plenixes.
    EXPECT_EQ(archived, 1u);
    // The catalogue's order: plenixes as stored, then frames as stored.
    EXPECT_EQ(snapshot.placements[3].row.id(), (CommandBarResult::ID {CommandBarResult::ID::Placement {frameAt(0)}}));

    // The page of a frame of the shown plenix publishes its title.
    const auto retitled = frameAt(7);
    // Index 7 is below 20, so the frame belongs to the shown plenix and has a target. The lookup
    // throws for a frame that was not loaded.
    const auto target = heldFrames(opened.session()).frameTargets.at(retitled);
    // The event below carries only identifiers, so the title has to be in the bridge's info before
    // the session receives it.
    auto& info = opened.window->bridge.infos[target.frame];
    info.pageTitle = "Quarterly Zebra Report";
    info.captionAddress = "http://127.0.0.1/a";
    info.name = "A page";
    native::BrowserEvent caption;
    caption.setKind(native::BrowserEventKind::captionPublished);
    caption.plenixID = target.plenix;
    caption.frameID = target.frame;
    caption.pageID = 70;
    opened.session().receive(caption);
    opened.settle();

    snapshot = opened.catalog();
    // Still 53: the new title replaced the frame's entry and did not add a second one.
    EXPECT_EQ(snapshot.placements.size(), 3u + frameCount);
    // The lower-case query has to match words inside "Quarterly Zebra Report", whatever their
    // case.
    const auto found = snapshot.results("zebra report", opened.source().recents());
    const auto shown = std::find_if(found.rows.begin(), found.rows.end(), [&](const CommandBarResult& row) {
        const auto* placement = std::get_if<CommandBarResult::Placement>(&row.value);
        return placement && placement->frame.id == retitled;
    });
    ASSERT_NE(shown, found.rows.end());
    EXPECT_EQ(shown->title(), "Quarterly Zebra Report");
    // The owning plenix is stored as "Untitled Plenix", yet the row names it "Home".
    EXPECT_EQ(std::get<CommandBarResult::Placement>(shown->value).owner, "Home");
}

TEST(CommandBarIndexOpening, AFrameThatDoesNotReadFailsTheIndexingWithItsNoticeAndKeepsThePlenixes)
{
    SearchedLibrary opened([](const std::filesystem::path& root) {
        writeFiftyFrames(root);
        FixtureFile file(root, false);
        // The payload stays valid JSON but has a number for its id and no other field. Row 50 is
        // the last frame written, index 49, so the frames before it are intact.
        file.run("UPDATE frames SET payload = CAST('{\"id\":1}' AS BLOB) WHERE rowid = 50");
    });
    const auto error = opened.session().operationError.peek();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->starts_with(PlenixLibrarySession::searchIndexFailurePrefix)) << *error;
    const auto snapshot = opened.catalog();
    // The plenixes are indexed, and so are the frames the shown plenix published.
    EXPECT_GE(snapshot.placements.size(), 3u);
    // At least one frame must be absent, so the count lies between 3 and 52.
    EXPECT_LT(snapshot.placements.size(), 3u + frameCount);
}

} // namespace
} // namespace plenix::library::testing
