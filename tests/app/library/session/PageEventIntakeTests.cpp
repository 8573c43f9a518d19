// Sequences of page events as the bridge delivers them, and what the session keeps of each.

#include "tests/app/library/session/NavigationTesting.h"

namespace plenix::library::testing {
namespace {

using Kind = native::BrowserEventKind;

// Every event made here belongs to plenix 3, the one shown. A page or generation left at 0 stands
// for an event that names none.
native::BrowserEvent event(Kind kind, std::uint64_t frame, std::uint64_t page = 0, std::uint64_t generation = 0,
    std::string value = {})
{
    native::BrowserEvent made;
    made.setKind(kind);
    made.plenixID = 3;
    made.frameID = frame;
    made.pageID = page;
    made.generation = generation;
    made.value = std::move(value);
    return made;
}

// A raster of one pixel: width, height, then four bytes per pixel.
std::vector<std::uint8_t> raster(std::uint8_t red = 255)
{
    // Six bytes in all: two for the size and 1 x 1 x 4 for the pixel. Varying red gives rasters
    // that can be told apart.
    return {1, 1, red, 0, 0, 255};
}

class PageEventTest : public ::testing::Test, public NavigatingWindow {
public:
    // The frame has a record but no bound page yet. Tests that need one call bind() first.
    PageEventTest() { page = frame({3, 1}, FrameContent::webpage("https://a.test/"), "A page"); }
    void bind(std::uint64_t frameID, std::uint64_t pageID) { session().receive(event(Kind::created, frameID, pageID)); }
    bool queued(const FrameRecord& record) const
    {
        return window->session->hasPending(window->session->recordKey(record.id.rawValue));
    }
    // Passes verification if page 70 is bound and the bridge reports the same generation for it.
    // The raster is well formed and the address is the one the frame shows.
    native::BrowserEvent favicon(std::uint64_t generation, std::uint64_t selection = 0)
    {
        auto ready = event(Kind::faviconReady, 1, 70, generation, "https://a.test/");
        ready.faviconRaster = raster();
        ready.siteIconSelection = selection;
        return ready;
    }
    FrameRecord page;
};

TEST_F(PageEventTest, SceneStatusMarksChangesPendingWhateverTheFrame)
{
    session().status.set("Saved");
    // Frame 999 has no record and the event is accepted all the same, because the status concerns
    // the whole scene. It marks changes as pending without queueing a record.
    session().receive(event(Kind::sceneStatus, 999, 5));
    EXPECT_TRUE(session().saveQueue().sourceChangesPending());
    EXPECT_EQ(session().status.peek(), "Saving…");
    EXPECT_TRUE(session().saveQueue().pending().empty());
}

TEST_F(PageEventTest, APageIsBoundVisitsCountOnlyForItAndItsReleaseUnbindsIt)
{
    auto& state = session().navigation({3, 1});
    // An engine mapping left by an earlier page. Binding a new page must clear it, as the new
    // engine numbers its entries afresh.
    state.history.engine[1] = Identity<HistoryTag>();
    state.restoring = true;
    bind(1, 70);
    EXPECT_EQ(session().navigationStates().find({3, 1})->page, 70u);
    EXPECT_TRUE(session().navigationStates().find({3, 1})->history.engine.empty());

    session().navigation({3, 1}).webTraversal = WebTraversal {WebTraversal::Kind::requested, Identity<HistoryTag>()};
    session().receive(event(Kind::loadStarted, 1, 71, 1, "https://stale.test/")); // another page
    // The first load of the bound page turns the requested traversal into a committed one. The
    // load of page 71 just before leaves no trace in the log.
    session().receive(event(Kind::loadStarted, 1, 70, 2, "https://a.test/next"));
    // At 600 characters the title is longer than what is kept, so the log must show it cut to 512.
    auto titled = event(Kind::titleReceived, 1, 70, 2, std::string(600, 't'));
    titled.documentAddress = "https://a.test/next";
    // The load alone has made the new address the owner of the frame's icon, before the title
    // arrives.
    EXPECT_EQ(session().iconSelections().owners().at({3, 1}), "https://a.test/next");
    session().receive(titled);
    session().receive(event(Kind::navigationStarted, 1, 70, 3, "https://a.test/third"));
    // Three entries for four events, since the one from page 71 is ignored. A commit is logged
    // with its page and generation, here 70/2.
    EXPECT_EQ(feed().log,
        (std::vector<std::string> {"committed https://a.test/next 70/2",
            "retitle " + std::string(512, 't') + " https://a.test/next", "navigating 70"}));
    EXPECT_EQ(session().navigationStates().find({3, 1})->webTraversal->kind, WebTraversal::Kind::committed);
    // A navigation without a verified icon of its document retires the frame's site address.
    EXPECT_FALSE(session().iconSelections().owners().contains({3, 1}));

    session().navigation({3, 1}).pendingToken = "download";
    // The download is known to the frame work, so cancelling its token succeeds when the page is
    // released.
    work.downloads.insert("download");
    session().receive(event(Kind::pageReleased, 1, 70));
    const auto& released = session().navigationStates().find({3, 1});
    // Page 0 means that none is bound. The flags and the traversal belonged to the page and go
    // with it.
    EXPECT_EQ(released->page, 0u);
    EXPECT_FALSE(released->restoring);
    EXPECT_FALSE(released->webTraversal.has_value());
    EXPECT_FALSE(session().iconSelections().owners().contains({3, 1}));
    EXPECT_EQ(bridge().events.back(), "media cancel 1 [download] []");

    feed().log.clear();
    // After the release the frame has no page, so an event that still names page 70 is as stale as
    // one from a stranger.
    session().receive(event(Kind::loadStarted, 1, 70, 4, "https://a.test/late"));
    EXPECT_TRUE(feed().log.empty());
    EXPECT_TRUE(session().saveQueue().pending().empty()); // none of these save the record
}

TEST_F(PageEventTest, LoadEndingsClearAWebTraversal)
{
    // No page is bound in this test, and the traversal still has to end for each of the four
    // kinds. If it stayed requested, later history messages would be ignored.
    for (const auto kind : {Kind::loadFailed, Kind::stopped, Kind::closeCancelled, Kind::renderProcessTerminated}) {
        session().navigation({3, 1}).webTraversal =
            WebTraversal {WebTraversal::Kind::requested, Identity<HistoryTag>()};
        session().receive(event(kind, 1, 70));
        EXPECT_FALSE(session().navigationStates().find({3, 1})->webTraversal.has_value()) << static_cast<int>(kind);
    }
}

TEST_F(PageEventTest, CaptionsAndNames)
{
    // The rows run in order on one session, so each starts from the caption and name the row
    // before it left. "The same again" saves nothing only because of the first row.
    const struct {
        const char* name;
        std::uint64_t pageID;
        std::optional<std::string> title;
        std::optional<std::string> address;
        std::string frameName;
        bool saved;
        std::optional<SavedPageCaption> caption;
    } rows[] = {
        {"a caption", 70, "Title", "https://a.test/", "A page", true, SavedPageCaption {"https://a.test/", "Title"}},
        {"the same again", 70, "Title", "https://a.test/", "A page", false,
            SavedPageCaption {"https://a.test/", "Title"}},
        {"an empty title keeps the caption", 70, "", "https://a.test/b", "A page", false,
            SavedPageCaption {"https://a.test/", "Title"}},
        {"an empty title with a new name", 70, "", "https://a.test/b", "Renamed", true,
            SavedPageCaption {"https://a.test/", "Title"}},
        {"no page still saves a name", 0, "Other", "https://a.test/c", "Again", true,
            SavedPageCaption {"https://a.test/", "Title"}},
        {"an address too long", 70, "Long",
            "https://a.test/" + std::string(PlenixLibrarySession::maximumAddressBytes, 'x'), "Again", false,
            SavedPageCaption {"https://a.test/", "Title"}},
        {"a long title is cut", 70, std::string(700, 'w'), "https://a.test/d", "Again", true,
            SavedPageCaption {"https://a.test/d", std::string(512, 'w')}},
    };
    std::vector<std::pair<FrameTarget, FrameRecord>> changed;
    session().setRecordChanged(
        [&](const FrameTarget& target, const FrameRecord& record) { changed.emplace_back(target, record); });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Queue and callbacks are cleared for each row, so that what is found afterwards belongs
        // to this row alone.
        withdrawPending(session().saveQueue());
        changed.clear();
        // The event carries no text. The session reads title, address and name from the bridge
        // when the event arrives, so they must be set before it is sent.
        auto& info = bridge().infos[1];
        info.pageTitle = row.title;
        info.captionAddress = row.address;
        info.name = row.frameName;
        session().receive(event(Kind::captionPublished, 1, row.pageID));
        const auto& record = heldFrames(session()).records.at({3, 1});
        EXPECT_EQ(record.webpageCaption, row.caption);
        EXPECT_EQ(record.name, row.frameName);
        EXPECT_EQ(queued(record), row.saved);
        // The change callback and the save go together: one call when the record changed, and none
        // when caption and name stayed the same.
        EXPECT_EQ(changed.size(), row.saved ? 1u : 0u);
    }
    EXPECT_FALSE(window->tabs.updated.empty());
}

TEST_F(PageEventTest, IconChangesObserveTheSelectionOnlyForTheCurrentDocument)
{
    bind(1, 70);
    // The bridge says that page 70 is on document 5. An icon change from document 4 comes too late
    // and must not be observed, while the same event with generation 5 is.
    bridge().generations[70] = 5;
    bridge().infos[1].name = "A page";
    auto changed = event(Kind::iconChanged, 1, 70, 4, "https://a.test/");
    changed.siteIconSelection = 9;
    session().receive(changed);
    EXPECT_FALSE(session().iconSelections().owners().contains({3, 1}));
    changed.generation = 5;
    session().receive(changed);
    EXPECT_EQ(session().iconSelections().addresses().at("https://a.test/").revision, 9u);
}

// Each row spoils one condition of an otherwise acceptable favicon, so a failure points at the
// check that is missing.
TEST_F(PageEventTest, FaviconsAreVerifiedAgainstThePageAndItsDocument)
{
    const struct {
        // Receives both the event and the fixture, because some rows alter what arrives and others
        // what the session already knows.
        const char* name;
        std::function<void(native::BrowserEvent&, PageEventTest&)> change;
        bool verified;
    } rows[] =
        {
            {"the current document", [](native::BrowserEvent&, PageEventTest&) {}, true},
            {"an older document", [](native::BrowserEvent& e, PageEventTest&) { e.generation = 4; }, false},
            {"another page", [](native::BrowserEvent& e, PageEventTest&) { e.pageID = 71; }, false},
            {"no page", [](native::BrowserEvent& e, PageEventTest&) { e.pageID = 0; }, false},
            {"a broken raster",
                [](native::BrowserEvent& e, PageEventTest&) {
        // The size says 2 x 2, which needs 2 + 16 = 18 bytes, but just three are present.
        e.faviconRaster = std::vector<std::uint8_t> {2, 2, 0};
             },
                false},
            {"no raster", [](native::BrowserEvent& e, PageEventTest&) { e.faviconRaster.reset(); }, false},
            {"an address the index does not keep",
                [](native::BrowserEvent& e, PageEventTest&) { e.value = "about:blank"; }, false},
            {"a frame being archived",
                [](native::BrowserEvent&, PageEventTest& t) {
        heldFrames(t.session()).pendingArchives[{3, 1}] = [] {};
             },
                false},
      {"a broken bookmark icon drops both",
          [](native::BrowserEvent& e, PageEventTest&) {
        // The page's own raster is still good here. One malformed image is enough to reject the
        // whole event, so the two icons cannot get out of step.
        e.bookmarkIconResolved = true;
        e.bookmarkRaster = std::vector<std::uint8_t> {0};
       },
          false},
        {"an older site icon selection",
            [](native::BrowserEvent& e, PageEventTest& t) {
        // Selection 8 was seen through frame 2, yet it also outdates selection 7 arriving through
        // frame 1. The order of selections is kept per address, not per frame.
        PlenixLibrarySessionTestAccess::iconSelections(t.session()).observe({3, 2}, "https://a.test/", 8);
        e.siteIconSelection = 7;
         },
            false},
        };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture is abstract because of TestBody, so an empty one lets the test create it
        // directly. Each row thereby gets a session of its own, free of what earlier rows left.
        struct Row : PageEventTest {
            void TestBody() override { }
        } t;
        t.bind(1, 70);
        t.bridge().generations[70] = 5;
        auto ready = t.favicon(5);
        row.change(ready, t);
        t.session().receive(ready);
        EXPECT_EQ(t.session().verifiedFavicons().contains({3, 1}), row.verified);
        // A verified favicon is handed over for saving exactly once, and a rejected one not at
        // all.
        EXPECT_EQ(std::count(t.work.calls.begin(), t.work.calls.end(), "persist favicon 1"), row.verified ? 1 : 0);
    }
}

TEST_F(PageEventTest, AVerifiedFaviconLastsWhileItsDocumentDoes)
{
    bind(1, 70);
    bridge().generations[70] = 5;
    auto ready = favicon(5);
    // Resolved but without a raster of its own, which means that the bookmark uses the page's
    // icon.
    ready.bookmarkIconResolved = true;
    session().receive(ready);
    ASSERT_TRUE(session().verifiedFavicons().contains({3, 1}));
    const auto& verified = session().verifiedFavicons().at({3, 1});
    EXPECT_EQ(verified.page, 70u);
    EXPECT_EQ(verified.address, "https://a.test/");
    EXPECT_TRUE(std::holds_alternative<BookmarkIconUpdate::UsePage>(verified.bookmark.value));
    // Queued for saving at once, for the artifact the frame shows.
    EXPECT_EQ(verified.savedArtifact, page.artifact);

    // A move within the document keeps generation 5, and the favicon stays valid. Generation 6
    // with another address is a new document and drops it.
    session().receive(event(Kind::navigationStarted, 1, 70, 5, "https://a.test/#part"));
    EXPECT_TRUE(session().verifiedFavicons().contains({3, 1}));
    session().receive(event(Kind::navigationStarted, 1, 70, 6, "https://b.test/"));
    EXPECT_FALSE(session().verifiedFavicons().contains({3, 1}));

    // The bridge still reports generation 5 for page 70, so the same event passes again and the
    // last check has a favicon to lose.
    session().receive(ready);
    ASSERT_TRUE(session().verifiedFavicons().contains({3, 1}));
    bind(1, 80); // a new page drops it
    EXPECT_FALSE(session().verifiedFavicons().contains({3, 1}));
}

TEST_F(PageEventTest, AVerifiedFaviconIsQueuedOncePerArtifactAndShownOnItsFirstSave)
{
    bind(1, 70);
    bridge().generations[70] = 5;
    auto ready = favicon(5);
    ready.bookmarkIconResolved = true;
    // Red 9 differs from the page icon's 255, so the checks below can tell which of the two icons
    // went to the dock.
    ready.bookmarkRaster = raster(9);
    session().receive(ready);
    // Favicons are queued under their address and not under the frame, so a later favicon for the
    // same address meets the same key.
    const auto key = SaveKey::favicon("https://a.test/");
    ASSERT_TRUE(session().hasPending(key));
    const auto& queued = std::get<LibraryChange::Favicon>(session().saveQueue().pending().at(key).change.value);
    EXPECT_EQ(queued.frame, page.id);
    EXPECT_EQ(queued.artifact, page.artifact);
    EXPECT_EQ(queued.raster, *FaviconRaster::create(raster()));
    // The change names the frame and artifact it was taken for, but no owner.
    EXPECT_EQ(queued.owner, std::nullopt);
    // The first save shows the icon at once and hands the dock the bookmark's own icon.
    const auto& cache = session().favicons();
    EXPECT_EQ(cache->favicon("https://a.test/"), faviconImage(*FaviconRaster::create(raster())));
    ASSERT_EQ(window->dock.bookmarkIcons.size(), 1u);
    EXPECT_EQ(window->dock.bookmarkIcons[0].address, "https://a.test/");
    EXPECT_EQ(window->dock.bookmarkIcons[0].from, page.id);
    EXPECT_EQ(window->dock.bookmarkIcons[0].icon, faviconImage(*FaviconRaster::create(raster(9))));

    // Written; the same favicon for the same artifact is not queued again.
    session().saveQueue().withdraw(key);
    // The artifact is the one already noted when the favicon was first queued, so there is nothing
    // new to write.
    session().persistFavicon(page, {3, 1});
    EXPECT_FALSE(session().hasPending(key));

    // For a new artifact it is queued again, leaving the cache alone.
    cache->install(*FaviconRaster::create(raster(50)), BookmarkIconUpdate::preserve(), "https://a.test/");
    auto moved = page;
    // The new artifact is the only difference from the record passed before, so it alone causes
    // the second save.
    moved.artifact = Identity<ArtifactTag>();
    session().persistFavicon(moved, {3, 1});
    ASSERT_TRUE(session().hasPending(key));
    EXPECT_EQ(std::get<LibraryChange::Favicon>(session().saveQueue().pending().at(key).change.value).artifact,
        moved.artifact);
    EXPECT_EQ(cache->favicon("https://a.test/"), faviconImage(*FaviconRaster::create(raster(50))));
    // The dock was told at the first save and must not be told again.
    EXPECT_EQ(window->dock.bookmarkIcons.size(), 1u);
}

TEST_F(PageEventTest, AFaviconIsNotPersistedOnceItsPageOrAddressMovedOn)
{
    const struct {
        const char* name;
        // Alters the session or the record after the favicon was accepted, to show that its
        // validity is tested again at the time of saving.
        std::function<void(PageEventTest&, FrameRecord&)> change;
    } rows[] =
        {
            {"another document generation", [](PageEventTest& t, FrameRecord&) { t.bridge().generations[70] = 6; }},
            {"another address",
                [](PageEventTest&, FrameRecord& r) { r.content = FrameContent::webpage("https://b.test/"); }},
            {"another page",
                [](PageEventTest& t, FrameRecord&) {
        t.session().navigation({3, 1}).page = 71;
             }},
            {"a newer icon selection",
                [](PageEventTest& t, FrameRecord&) {
        // The favicon was sent with selection 0, so an observed selection of 9 for the same
        // address makes it outdated.
        PlenixLibrarySessionTestAccess::iconSelections(t.session()).observe({3, 1}, "https://a.test/", 9);
             }},
      };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        struct Row : PageEventTest {
            void TestBody() override { }
        } t;
        t.bind(1, 70);
        t.bridge().generations[70] = 5;
        t.session().receive(t.favicon(5));
        const auto key = SaveKey::favicon("https://a.test/");
        ASSERT_TRUE(t.session().hasPending(key));
        t.session().saveQueue().withdraw(key);
        auto record = t.page;
        // With a new artifact the favicon would normally be queued again, as the test before
        // shows. So if nothing is queued, the change made by the row is the reason.
        record.artifact = Identity<ArtifactTag>();
        row.change(t, record);
        t.session().persistFavicon(record, {3, 1});
        EXPECT_FALSE(t.session().hasPending(key));
    }
}

TEST_F(PageEventTest, ACommittingDownloadIsCancelledWhenTheFrameGoesElsewhere)
{
    bind(1, 70);
    session().navigation({3, 1}).pendingToken = "fetch";
    // The placeholder address ends in the pending token, so the frame is still going where its
    // download expects it. The next address has nothing to do with "fetch", and the download is
    // cancelled.
    session().receive(event(Kind::navigationStarted, 1, 70, 1, "about:blank#plenix-media-fetch"));
    EXPECT_TRUE(work.calls.empty());
    session().receive(event(Kind::navigationStarted, 1, 70, 1, "https://b.test/"));
    // The request is limited to a committing download, which the fake marks with the last word.
    EXPECT_EQ(work.calls, (std::vector<std::string> {"cancel download fetch committing"}));
}

TEST_F(PageEventTest, ARemovedFrameIsArchivedWhenAnArchiveWaitsAndDeletedOtherwise)
{
    // A second window on the same library, there to show that a deletion is announced to the other
    // windows too.
    Window peer(&windows);
    windows.attach(window->session, session().plenixes().peek());
    windows.attach(peer.session, {});
    const auto second = frame({3, 2}, FrameContent::webpage("https://b.test/"));
    // The frame() helper adds records without counting them, so the count is set by hand.
    session().frameCount.set(2);
    // Asking for a navigation state creates it. Both frames get one, so that its absence after the
    // removal means something.
    session().navigation({3, 1});
    session().navigation({3, 2});
    // The connector, the unread mark and the failed link all refer to the first frame. They are
    // set up so that its deletion has something to clean away.
    session().retainConnector(FrameConnector {shown, page.id, second.id, 3});
    session().unreadTabs().admit(page);
    ASSERT_TRUE(session().unreadTabs()[page.id]);
    session().failedLink.set(PlenixLibrarySession::FailedLink {page.id, WebLinkIntent {"https://x.test/"}});
    session().setCalendar([] { return Date {12345.0}; });
    int archived = 0;
    heldFrames(session()).pendingArchives[{3, 2}] = [&] { ++archived; };

    session().receive(event(Kind::frameRemoved, 2));
    // The waiting callback runs once and is taken out of the map. The record stays, stamped with
    // the calendar's time, and so does the navigation state, while the frame no longer counts as
    // open.
    EXPECT_EQ(archived, 1);
    EXPECT_FALSE(heldFrames(session()).pendingArchives.contains({3, 2}));
    EXPECT_EQ(heldFrames(session()).records.at({3, 2}).archivedAt, Date {12345.0});
    EXPECT_TRUE(session().navigationStates().holds({3, 2}));
    EXPECT_TRUE(queued(second));
    EXPECT_EQ(session().frameCount.peek(), 1);

    session().receive(event(Kind::frameRemoved, 1));
    // No archive waits for this frame, so everything that refers to it has to go: both map
    // entries, the navigation state, the connector, the unread mark and the failed link.
    EXPECT_FALSE(heldFrames(session()).records.contains({3, 1}));
    EXPECT_FALSE(heldFrames(session()).frameTargets.contains(page.id));
    EXPECT_FALSE(session().navigationStates().holds({3, 1}));
    EXPECT_TRUE(heldFrames(session()).connectors.empty());
    EXPECT_FALSE(session().unreadTabs()[page.id]);
    EXPECT_EQ(session().failedLink.peek(), std::nullopt);
    EXPECT_EQ(window->tabs.removed, (std::vector<Identity<FrameTag>> {page.id}));
    EXPECT_EQ(feed().removedFrames, (std::vector<Identity<FrameTag>> {page.id}));
    EXPECT_EQ(peer.feed->removedFrames, (std::vector<Identity<FrameTag>> {page.id}));
    // The removal is queued under the key of the deleted record, where a save of that record would
    // also have been queued.
    const auto& removal = session().saveQueue().pending().at(session().recordKey(page.id.rawValue)).change;
    EXPECT_TRUE(std::holds_alternative<LibraryChange::RemoveFrame>(removal.value));
    EXPECT_EQ(session().frameCount.peek(), 0);
    // Work is stopped in both cases, archived or deleted, in the order of the events.
    EXPECT_EQ(work.stopped, (std::vector<FrameTarget> {{3, 2}, {3, 1}}));

    // Counting never goes below zero.
    frame({3, 5}, FrameContent::webpage("https://e.test/"));
    session().receive(event(Kind::frameRemoved, 5));
    EXPECT_EQ(session().frameCount.peek(), 0);
}

TEST_F(PageEventTest, ARefusedCloseAbandonsTheArchive)
{
    // With no archive waiting, a refused close has nothing to undo.
    session().receive(event(Kind::closeRefused, 1));
    EXPECT_TRUE(work.calls.empty());
    bool called = false;
    heldFrames(session()).pendingArchives[{3, 1}] = [&] { called = true; };
    // The number of updates so far, since earlier steps may have sent some and one more is
    // expected.
    const auto updates = feed().frames.size();
    session().receive(event(Kind::closeRefused, 1));
    // The callback is thrown away without being run, since the frame was not closed. Running it
    // would report an archive that did not happen.
    EXPECT_FALSE(called);
    EXPECT_FALSE(heldFrames(session()).pendingArchives.contains({3, 1}));
    EXPECT_EQ(work.calls, (std::vector<std::string> {"abandon artwork"}));
    EXPECT_EQ(feed().frames.size(), updates + 1);
}

TEST_F(PageEventTest, AnEmptyRelatedFrameLearnsItsAddress)
{
    const struct {
        const char* name;
        bool related;
        std::string reported;
        bool stored;
    } rows[] = {
        {"a normal address", true, "https://b.test/", true},
        {"not opened from another frame", false, "https://b.test/", false},
        {"an address normalising would change", true, "https://b.test", false},
        {"not an address", true, "b test", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        struct Row : PageEventTest {
            void TestBody() override { }
        } t;
        // The empty address is what makes the frame ready to learn one. The frame that opened it
        // is noted in its navigation state, and just for the related row.
        const auto empty = t.frame({3, 2}, FrameContent::webpage(""));
        t.bind(2, 90);
        if (row.related)
            t.session().navigation({3, 2}).sourceFrame = t.page.id;
        t.session().receive(event(Kind::addressRequested, 2, 90, 1, row.reported));
        EXPECT_EQ(heldFrames(t.session()).records.at({3, 2}).content,
            FrameContent::webpage(row.stored ? row.reported : std::string()));
        EXPECT_EQ(t.queued(empty), row.stored);
    }
}

TEST_F(PageEventTest, SelectionFocusAndNavigationMessages)
{
    session().receive(event(Kind::selectionChanged, 1));
    EXPECT_EQ(window->tabs.selectedTabs, (std::vector<Identity<FrameTag>> {page.id}));
    session().receive(event(Kind::focusChanged, 1, 70));
    // Focus is reported to the feed with the frame's id, and the page counts as navigating for the
    // log.
    EXPECT_EQ(feed().focusedFrames.back(), page.id);
    EXPECT_EQ(feed().log.back(), "navigating 70");

    // A canceled download reaches the navigation intake even without a record.
    session().receive(event(Kind::pageMessage, 44, 1, 1, R"({"kind":"canceled","token":"t"})"));
    EXPECT_EQ(work.calls, (std::vector<std::string> {"acquisition canceled 44"}));
    session().receive(event(Kind::notice, 1, 70));
    // Neither this kind nor the notice before it calls the frame work, so the cancel stays the one
    // recorded call.
    session().receive(event(static_cast<Kind>(41), 1, 70));
    EXPECT_EQ(work.calls.size(), 1u);
}

TEST_F(PageEventTest, AVisitedTabActivationEndsOrIsCheckedOnceAtATime)
{
    // An activation of frame 1 waiting for its page to paint.
    const auto pending = [&](std::uint64_t pageID) {
        auto activation = std::make_shared<PlenixLibrarySession::TabActivation>();
        activation->origin = shown;
        activation->tab.frame.id = this->page.id;
        activation->tab.frame.plenix = shown;
        // The activation counts as valid throughout, so it can end through the events alone.
        activation->valid = [] { return true; };
        activation->target = FrameTarget {3, 1};
        activation->page = pageID;
        // Starting an activation replaces the one before it. The test does so several times to
        // return to a waiting state.
        PlenixLibrarySessionTestAccess::tabActivation(session()).start(activation);
        return activation;
    };
    bridge().residentPages[1] = 70;
    bridge().readiness = 1;
    // Page 0 means that the activation does not know its page yet. A failed load of page 70 can
    // then not be matched to it, and the activation goes on.
    pending(0);
    session().receive(event(Kind::loadFailed, 1, 70)); // its page is not known yet
    EXPECT_TRUE(session().tabActivation().current());
    pending(70);
    // Two events in a row ask for a check of the same activation. The flag stays set until the
    // executor runs, which is what folds them into one check.
    session().receive(event(Kind::lifecycleState, 1, 70));
    session().receive(event(Kind::documentAvailable, 1, 70));
    EXPECT_TRUE(session().tabActivation().current()->checking);
    main.runUntilIdle();
    EXPECT_FALSE(session().tabActivation().current()->checking);
    // Checked once: the page is still preparing.
    EXPECT_EQ(std::count(bridge().events.begin(), bridge().events.end(), "readiness 1"), 1);

    // The activation now knows page 70, so losing its process ends it with the message that the
    // destination is unavailable.
    session().receive(event(Kind::renderProcessTerminated, 1, 70));
    EXPECT_FALSE(session().tabActivation().current());
    EXPECT_EQ(session().operationError.peek(), PlenixLibrarySession::destinationUnavailableText);
    session().operationError.set(std::nullopt);
    // Removing the frame ends the activation even while its page is unknown, because the frame
    // itself is the target.
    pending(0);
    session().receive(event(Kind::frameRemoved, 1));
    EXPECT_FALSE(session().tabActivation().current());
    EXPECT_EQ(session().operationError.peek(), PlenixLibrarySession::destinationUnavailableText);

    // A check whose activation ended meanwhile does nothing.
    auto ended = pending(70);
    session().receive(event(Kind::preview, 1, 70));
    PlenixLibrarySessionTestAccess::tabActivation(session()).clear();
    // Gives up the test's own reference as well, so that nothing here keeps the activation alive
    // when the queued check runs.
    ended.reset();
    main.runUntilIdle();
    // The count is still 1 from the first check, which shows that the bridge was not asked again.
    EXPECT_EQ(std::count(bridge().events.begin(), bridge().events.end(), "readiness 1"), 1);
}

TEST_F(PageEventTest, APendingBookmarkCompletesOrFails)
{
    // A frame made for the bookmark is removed again on failure, whereas a frame that existed
    // before is kept. If the new frame is removed by itself, there is nothing to take back and no
    // message.
    const struct {
        Kind kind;
        bool newFrame;
        std::vector<std::string> undone; // what the bridge was asked to take back
        bool released;
        bool message;
    } rows[] = {
        {Kind::created, false, {}, false, false},
        {Kind::creationFailed, false, {}, true, true},
        {Kind::creationFailed, true, {"removeFrame 1"}, false, true},
        {Kind::pageReleased, false, {}, false, true},
        {Kind::pageReleased, true, {"removeFrame 1"}, false, true},
        {Kind::frameRemoved, true, {}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.kind));
        struct Row : PageEventTest {
            void TestBody() override { }
        } t;
        // Says that a bookmark is opening in frame 1, and whether that frame was made for it.
        // Whatever the event, the pending bookmark is gone afterwards.
        PlenixLibrarySessionTestAccess::setPendingBookmark(t.session(),
            PlenixLibrarySession::PendingBookmark {{3, 1}, row.newFrame});
        t.session().receive(event(row.kind, 1, 70, 2));
        const auto& events = t.bridge().events;
        std::vector<std::string> undone;
        // Keeps the events that take something back and leaves out the rest, so a row need not
        // list everything else the bridge was told.
        std::copy_if(events.begin(), events.end(), std::back_inserter(undone),
            [](const std::string& e) { return e.starts_with("removeFrame") || e.starts_with("retire"); });
        EXPECT_EQ(undone, row.undone);
        EXPECT_FALSE(t.session().pendingBookmark().has_value());
        // The command repeats page 70 and generation 2 from the event. It is expected when
        // creation fails in an existing frame, and not when that frame's page is released.
        EXPECT_EQ(std::find(events.begin(), events.end(), "frameCommand 5 1 70 2 preserving") != events.end(),
            row.released);
        EXPECT_EQ(t.session().operationError.peek().has_value(), row.message);
        if (row.message) {
            EXPECT_EQ(t.session().operationError.peek(), PlenixLibrarySession::bookmarkPageFailedText);
        }
    }
}

TEST_F(PageEventTest, AnyOrderOfEventsKeepsTheFramesConsistent)
{
    // A fixed pseudo-random run over every kind, a few frames and pages, and kinds out of range.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    // An xorshift step followed by a remainder, giving numbers from 0 to bound - 1. The seed must
    // not be zero, since zero would stay zero for good.
    const auto next = [&seed](std::uint64_t bound) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed % bound;
    };
    // Frames 2 and 3 are pages without an address and frame 4 is an image. With frame 1 from the
    // fixture that makes the four counted below.
    for (std::uint64_t frameID = 2; frameID <= 4; ++frameID)
        frame({3, frameID}, frameID == 4 ? imageContent() : FrameContent::webpage(""));
    session().frameCount.set(4);
    // Page 69 gets no generation although the events below use it, so some events name a page the
    // bridge does not know.
    bridge().generations = {{70, 1}, {71, 2}};
    std::size_t verified = 0;
    for (int step = 0; step < 20000; ++step) {
        // Kinds run from -2 to 42, frames from 1 to 5, pages from 69 to 71 and generations from 0
        // to 2. Frame 5 has no record at the start. The narrow ranges make matching combinations
        // frequent enough to matter.
        auto made = event(static_cast<Kind>(static_cast<std::int64_t>(next(45)) - 2), 1 + next(5), 69 + next(3),
            next(3), next(2) ? "https://a.test/" : "about:blank");
        made.faviconRaster = next(2) ? std::optional(raster()) : std::nullopt;
        made.siteIconSelection = next(3);
        made.bookmarkIconResolved = next(2);
        // Rare on purpose: about one step in 300 leaves an archive waiting, so removals mostly
        // delete and sometimes archive.
        if (next(300) == 0)
            heldFrames(session()).pendingArchives[{3, 1 + next(5)}] = [] {};
        if (next(8) == 0)
            session().navigation({3, 1 + next(5)}).sourceFrame = page.id;
        // Removed frames come back, so the run keeps meeting recorded frames.
        if (const FrameTarget back {3, made.frameID}; !heldFrames(session()).records.contains(back) && next(3) == 0)
            frame(back, FrameContent::webpage(""));
        session().receive(made);
        // Adds up the favicons held after each step. A total above zero at the end shows that the
        // loop over them did not just pass on an empty map.
        verified += session().verifiedFavicons().size();

        EXPECT_GE(session().frameCount.peek(), 0);
        // A verified favicon may not outlive its frame's record or the page it came from. This is
        // tested after each event, so the first event that breaks it is the one that fails.
        for (const auto& [target, favicon] : session().verifiedFavicons()) {
            ASSERT_TRUE(heldFrames(session()).records.contains(target));
            EXPECT_EQ(session().navigationStates().find(target)->page, favicon.page);
        }
        // Each id must lead to a target whose record carries the same id. A missing record makes
        // at() throw, which fails the test too.
        for (const auto& [id, target] : heldFrames(session()).frameTargets)
            ASSERT_EQ(heldFrames(session()).records.at(target).id, id);
    }
    // The opposite direction, from record to target, checked once at the end. Together the two
    // loops show that the maps are still inverse to each other.
    for (const auto& [target, record] : heldFrames(session()).records)
        EXPECT_EQ(heldFrames(session()).frameTargets.at(record.id), target);
    EXPECT_GT(verified, 0u); // the run reached the favicon path
    EXPECT_FALSE(session().saveQueue().pending().empty());
}

TEST(PrivatePageEvents, FaviconsStayInMemoryAndTheLastFrameEmptiesThePlenix)
{
    // Passing false leaves out the shared windows library and the store, which makes this a
    // private window.
    NavigatingWindow window(false);
    auto& session = window.session();
    const auto first = window.frame({3, 1}, FrameContent::webpage("https://a.test/"));
    const auto second = window.frame({3, 2}, FrameContent::webpage("https://b.test/"));
    // Set by hand, since frame() does not count what it adds.
    session.frameCount.set(2);
    session.receive(event(Kind::created, 1, 70));
    window.bridge().generations[70] = 5;
    auto ready = event(Kind::faviconReady, 1, 70, 5, "https://a.test/");
    ready.faviconRaster = raster();
    session.receive(ready);
    // A private window does not keep the favicon for a later save. It goes straight to the frame
    // work, which is the single call expected.
    EXPECT_TRUE(session.verifiedFavicons().empty());
    EXPECT_EQ(window.work.calls, (std::vector<std::string> {"install favicon https://a.test/"}));
    // Shown from memory; a private window never reads the store.
    EXPECT_EQ(session.favicons()->favicon("https://a.test/"), faviconImage(*FaviconRaster::create(raster())));
    bool prepared = false;
    session.favicons()->prepare({"https://b.test/"}, [&prepared] { prepared = true; });
    // The callback has to run before prepare() returns, since there is no store to wait for. The
    // address stays uncached because no page has supplied its icon.
    EXPECT_TRUE(prepared);
    EXPECT_FALSE(session.favicons()->cached("https://b.test/"));
    EXPECT_TRUE(session.saveQueue().pending().empty());

    int emptied = 0;
    session.setPrivatePlenixEmptied([&] { ++emptied; });
    // The second tab is selected when the first is removed, so the bridge must be asked to reveal
    // tab 2. Clearing the events first keeps earlier ones out of the count.
    window.window->tabs.selection = second.id;
    window.bridge().events.clear();
    session.receive(event(Kind::frameRemoved, 1));
    const auto& events = window.bridge().events;
    EXPECT_EQ(std::count(events.begin(), events.end(), "revealTab 2 reduced"), 1);
    // One frame is left, so the plenix is not empty yet.
    EXPECT_EQ(emptied, 0);
    window.window->tabs.selection.reset();
    session.receive(event(Kind::frameRemoved, 2));
    // Called once in all, by the removal of the last frame and not by the one before it.
    EXPECT_EQ(emptied, 1);
    EXPECT_TRUE(heldFrames(session).records.empty());
    EXPECT_TRUE(session.saveQueue().pending().empty()); // a private window queues nothing
    (void)first;
}

} // namespace
} // namespace plenix::library::testing
