/*
 * Sends synthetic native browser events through a fake window and checks what the browser model
 * does with them: the values it exposes through peek(), its frame and page maps, and the calls
 * recorded by the fake collaborators. A test arranges frames or session data, drains the setup
 * calls with take(), sends an event, then compares the next take() or the state. Two arrangements
 * are covered: the default window, where page state lives on a presentation per frame, and the
 * single page window, where the model keeps it in pageStates(). The numbers inside recorded
 * strings such as "session.receive 15" are event kinds.
 */
#include "app/window/WindowFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plenix::window::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = native::BrowserEventKind;

// The expected lists are exact and ordered, so an extra call or a swapped order fails a row. Both
// notice kinds end at the feedback calls: with demo on they produce neither a runtime record nor a
// session call. A link notice for plenix 4 is dropped, while a window notice for the same plenix
// is still delivered.
TEST(BrowserModelDispatch, RoutesEachKindToItsListeners)
{
    struct Row {
        const char* name;
        Kind kind;
        std::uint64_t plenix;
        bool demo;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"created reaches the session first", Kind::created, 3, false,
            {"session.receive 0", "artwork.firstPageCreated 9"}},
        {"navigation reaches the frame first", Kind::navigationStarted, 3, false, {"session.receive 1"}},
        {"lifecycle registry records the event", Kind::navigationStarted, 3, true,
            {"runtime.recordPageEvent 1", "session.receive 1"}},
        {"link notice on the shown plenix", Kind::linkNotice, 3, true, {"feedback.linkNotice text"}},
        {"link notice elsewhere", Kind::linkNotice, 4, true, {}},
        {"window notice whatever its plenix", Kind::windowNotice, 4, true, {"feedback.inputNotice text"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestWindow window;
        window.webpage(1);
        // With demo on, a navigation is recorded by the runtime before the session receives it;
        // with demo off the same navigation yields only "session.receive 1".
        window.bridge->demo = row.demo;
        // Making the webpage may record calls of its own; draining them here leaves just the calls
        // caused by the event below.
        window.take();
        // The arguments are kind, frame target, page, value and generation. Page 9 is the number
        // that comes back in "artwork.firstPageCreated 9".
        window.send(TestWindow::event(row.kind, {row.plenix, 1}, 9, "text", 1));
        EXPECT_EQ(window.take(), row.calls);
        // In this arrangement page state belongs to the frame presentations, so the model's own
        // map must stay empty whatever is sent.
        EXPECT_TRUE(window.model->pageStates().empty());
    }
}

// One created event for page 9 has to show up in four places: the placement, the first page, the
// ready flag and the resident page map. A change that updates only some of them leaves the frame
// and the model disagreeing about which page is live.
TEST(BrowserModelDispatch, CreatedPageReachesThePresentationAfterTheSession)
{
    TestWindow window;
    auto frame = window.webpage(1);
    window.send(TestWindow::event(Kind::created, {3, 1}, 9));
    EXPECT_EQ(frame->state.peek().placement.page.rawValue, 9u);
    EXPECT_EQ(frame->firstPage.peek(), std::optional<std::uint64_t>(9));
    EXPECT_TRUE(frame->state.peek().ready);
    EXPECT_EQ(window.model->residentPages().all().at({3, 1}), 9u);
}

// The development configurations keep one page state per frame in the model itself.
struct SinglePageWindow : TestWindow {
    // Both constructor flags are off here; the status test further down passes the same pair to
    // run its rows without plenix mode.
    SinglePageWindow()
        : TestWindow(false, false)
    {
    }
    // The address travels as the event's value and matters for a frame with no stored state. A
    // frame selected again keeps its stored address, so the default can be passed without
    // overwriting anything.
    void select(FrameTarget target, std::string address = "https://start.test/")
    {
        send(event(Kind::selectionChanged, target, 5, std::move(address)));
    }
};

// Rows run one or more events against the selected frame {1, 2} and check the final state. Ready
// is true just after a lone created event: loading or loaded alone does not set it, and closing,
// releasing or discarding after created clears it.
TEST(BrowserModelSinglePage, PageEventsTable)
{
    struct Row {
        const char* name;
        std::vector<native::BrowserEvent> events;
        LoadState load;
        bool ready;
        std::optional<std::string> notice;
        // The events built below all carry canGoBack as true, so false here means the state did
        // not take the flag or reset it later. A notice does not take it, a release resets it, and
        // a discard keeps it.
        bool canGoBack;
    };
    // Target {1, 2} and page 5 match what select() sends, so the events concern the selected
    // frame. Generation 1 is the default; the lifecycle row passes 0, and the row with a
    // navigation after closing passes 2 to show that even a newer document leaves the load state
    // at closing.
    auto make = [](Kind kind, std::string value = {}, std::uint64_t generation = 1) {
        auto made = TestWindow::event(kind, {1, 2}, 5, std::move(value), generation);
        made.canGoBack = true;
        return made;
    };
    const Row rows[] = {
        {"created", {make(Kind::created)}, LoadState::starting(), true, std::nullopt, true},
        {"activated", {make(Kind::loading)}, LoadState::loading(), false, std::nullopt, true},
        {"attached", {make(Kind::loaded)}, LoadState::loaded(), false, std::nullopt, true},
        {"failed", {make(Kind::loadFailed, "offline")}, LoadState::failed("offline"), false, std::nullopt, true},
        {"render process ended", {make(Kind::renderProcessTerminated, "crashed")}, LoadState::failed("crashed"), false,
            std::nullopt, true},
        {"creation failed", {make(Kind::creationFailed, "no memory")}, LoadState::failed("no memory"), false,
            std::nullopt, true},
        {"notice", {make(Kind::notice, "No PDF")}, LoadState::starting(), false, "No PDF", false},
        {"lifecycle word", {make(Kind::lifecycleState, "Paused", 0)}, LoadState::starting(), false, "Paused", false},
        {"closed then navigation", {make(Kind::closed), make(Kind::navigationStarted, "https://x.test/", 2)},
            LoadState::closing(), false, std::nullopt, true},
        {"closing", {make(Kind::closing)}, LoadState::closing(), false, std::nullopt, true},
        {"closed then released", {make(Kind::created), make(Kind::closed), make(Kind::pageReleased)},
            LoadState::unloaded(), false, std::nullopt, false},
        {"waiting", {make(Kind::lifecycleState, "Live"), make(Kind::waiting, "memory")}, LoadState::waiting("memory"),
            false, std::nullopt, false},
        {"close refused", {make(Kind::closed), make(Kind::closeRefused, "Close canceled — page retained")},
            LoadState::loaded(), false, "Close canceled — page retained", true},
        {"discarded keeps history", {make(Kind::created), make(Kind::loaded), make(Kind::discarded)},
            LoadState::unloaded(), false, std::nullopt, true},
        {"kinds beyond the table", {make(static_cast<Kind>(41))}, LoadState::starting(), false, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SinglePageWindow window;
        // Selection comes first because window.model->state follows the selected frame; without it
        // the events would change only the stored entry.
        window.select({1, 2});
        for (const auto& event : row.events)
            window.send(event);
        const BrowserState& state = window.model->state.peek();
        EXPECT_EQ(state.load, row.load);
        EXPECT_EQ(state.ready, row.ready);
        EXPECT_EQ(state.notice, row.notice);
        EXPECT_EQ(state.canGoBack, row.canGoBack);
        const auto stored = window.model->pageStates().find({1, 2});
        // Selecting a frame does not by itself store an entry. Kind 41 changes nothing, so its row
        // finds no entry for {1, 2}, while the first event of the other rows creates one.
        if (row.events.front().kind > 40) {
            EXPECT_EQ(stored, window.model->pageStates().end());
        } else {
            // This must be an ASSERT, since the next line dereferences the iterator.
            ASSERT_NE(stored, window.model->pageStates().end());
            // The selected frame's state exists twice, in the model's state and in the map, and
            // the two must stay equal after every sequence in the table.
            EXPECT_EQ(stored->second, state);
        }
    }
}

// The navigation goes to {1, 7}, which is never selected. Generation 0 replaces the address in
// place and leaves no prior navigation; generation 1 starts a new document, so the old address,
// "about:blank", is kept as the prior one.
TEST(BrowserModelSinglePage, NavigationArtifactFollowsTheGeneration)
{
    for (std::uint64_t generation : {0u, 1u}) {
        SCOPED_TRACE(generation);
        SinglePageWindow window;
        window.send(TestWindow::event(Kind::navigationStarted, {1, 7}, 5, "https://next.test/", generation));
        const BrowserState& stored = window.model->pageStates().at({1, 7});
        EXPECT_EQ(stored.address, "https://next.test/");
        EXPECT_EQ(stored.priorNavigation().has_value(), generation == 1);
        // The prior navigation is an optional that is empty for generation 0, so it is
        // dereferenced only for generation 1.
        if (generation == 1) {
            EXPECT_EQ(stored.priorNavigation()->address, "about:blank");
        }
        // A frame that is not selected leaves the window's state alone, and is recorded.
        EXPECT_EQ(window.model->state.peek().address, "about:blank");
        EXPECT_EQ(window.take(), std::vector<std::string>({"runtime.recordKind 1"}));
    }
}

// Follows one frame through select, load, select away and select back. Its address and load state
// must survive while another frame is shown, and observers must hear about the changes.
TEST(BrowserModelSinglePage, SelectionParksAndRestoresStates)
{
    SinglePageWindow window;
    int notified = 0;
    auto token = window.model->state.subscribe([&] { ++notified; });
    // Set before the selection, after which keepsRunning is expected to be true.
    window.bridge->keeps = true;
    window.select({1, 2}, "https://two.test/");
    EXPECT_EQ(window.model->state.peek().address, "https://two.test/");
    EXPECT_EQ(window.model->state.peek().load, LoadState::starting());
    EXPECT_EQ(window.model->activePlenix.peek(), 1u);
    EXPECT_TRUE(window.model->keepsRunning.peek());
    EXPECT_EQ(window.model->targetKey(), (FrameTarget {1, 2}));
    // Generation 0 on a loaded event is still accepted, and the result is what gets parked when
    // {1, 3} is selected next.
    window.send(TestWindow::event(Kind::loaded, {1, 2}, 5, {}, 0));

    window.select({1, 3}, "https://three.test/");
    EXPECT_EQ(window.model->pageStates().at({1, 2}).load, LoadState::loaded());
    window.select({1, 2});
    EXPECT_EQ(window.model->state.peek().address, "https://two.test/");
    EXPECT_EQ(window.model->state.peek().load, LoadState::loaded());
    // Four events have been sent so far, three selections and one load, and the total is four
    // notifications. Code that writes the state in several steps would raise this count.
    EXPECT_EQ(notified, 4);

    // The selected frame removed: empty and not ready, its address kept, no target.
    window.send(TestWindow::event(Kind::frameRemoved, {1, 2}));
    EXPECT_EQ(window.model->state.peek().load, LoadState::empty());
    EXPECT_FALSE(window.model->state.peek().ready);
    EXPECT_EQ(window.model->state.peek().address, "https://two.test/");
    EXPECT_EQ(window.model->targetKey(), FrameTarget {});
    // Removing the selected frame adds two notifications, from four to six, so an observer may run
    // between the two changes.
    EXPECT_EQ(notified, 6);
    EXPECT_FALSE(window.model->pageStates().contains(FrameTarget {1, 2}));
}

// Rendering status is a plain message, and an empty one clears the error. Scene status is split at
// the bar: "1|Ready" allows page focus and gives the status "Ready", while "0|" and a bare "0"
// both refuse focus and give an empty status, so the bar may be absent.
TEST(BrowserModelStatus, RenderingErrorAndStatusLineInBothConfigurations)
{
    struct Row {
        Kind kind;
        std::string value;
        std::optional<std::string> renderingError;
        bool canFocusPage;
        std::string status;
    };
    const Row rows[] = {
        {Kind::renderingStatus, "OpenGL failed", "OpenGL failed", true, ""},
        {Kind::renderingStatus, "", std::nullopt, true, ""},
        {Kind::sceneStatus, "1|Ready", std::nullopt, true, "Ready"},
        {Kind::sceneStatus, "0|", std::nullopt, false, ""},
        {Kind::sceneStatus, "0", std::nullopt, false, ""},
    };
    // Status events must behave alike in both arrangements, so the whole table runs twice.
    for (bool plenixMode : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.value + (plenixMode ? " plenix" : " single"));
            TestWindow window(plenixMode, plenixMode);
            // Seeding an old error lets the row with an empty value prove that the error is
            // cleared and not merely absent from the start.
            window.model->renderingError.set("earlier");
            window.send(TestWindow::event(row.kind, {3, 1}, 0, row.value));
            // Only the columns belonging to the row's kind are compared; the others are fillers.
            if (row.kind == Kind::renderingStatus) {
                EXPECT_EQ(window.model->renderingError.peek(), row.renderingError);
            } else {
                EXPECT_EQ(window.model->canFocusPage.peek(), row.canFocusPage);
                EXPECT_EQ(window.model->plenixStatus.peek(), row.status);
            }
        }
    }
}

// Selecting the media frame {3, 1} does not use up the initial selection. Webpage {3, 2} then gets
// one focus request and becomes the explicit frame, and the later selection of {3, 3} changes
// neither.
TEST(BrowserModelManual, SelectionGivesTheFirstWebpageTheKeyboardOnce)
{
    TestWindow window;
    auto media = window.frame(1, library::FrameContent {library::FrameContent::Media {}});
    auto page = window.webpage(2);
    auto other = window.webpage(3);
    window.send(TestWindow::event(Kind::selectionChanged, {3, 1}));
    EXPECT_FALSE(window.model->receivedInitialSelection());
    window.send(TestWindow::event(Kind::selectionChanged, {3, 2}));
    window.send(TestWindow::event(Kind::selectionChanged, {3, 3}));
    EXPECT_EQ(page->focusRequest.peek(), 1u);
    EXPECT_EQ(other->focusRequest.peek(), 0u);
    EXPECT_EQ(window.model->explicitFrame(), (FrameTarget {3, 2}));
}

// Media focus ends when the selected frame differs from the one holding it: {3, 9} against {3, 1}
// reports "none", while selecting {3, 1} when it holds the media itself does not.
TEST(BrowserModelManual, SelectionAwayFromMediaEndsItsFocus)
{
    TestWindow window;
    window.webpage(1);
    window.session->media = FrameTarget {3, 9};
    window.send(TestWindow::event(Kind::selectionChanged, {3, 1}));
    EXPECT_THAT(window.take(), ::testing::Contains("session.userInteracted none"));
    window.session->media = FrameTarget {3, 1};
    window.send(TestWindow::event(Kind::selectionChanged, {3, 1}));
    EXPECT_THAT(window.take(), ::testing::Not(::testing::Contains("session.userInteracted none")));
}

// A frame has one resident page entry, and the latest created page wins: after 10 and then 11, the
// entry is 11. Removal depends on the page number, so a late release of page 10 must not erase the
// entry for 11, whereas the failure of 11 does.
TEST(BrowserModelManual, ResidentPagesAndThumbnails)
{
    TestWindow window;
    window.webpage(1);
    window.send(TestWindow::event(Kind::created, {3, 1}, 10));
    window.send(TestWindow::event(Kind::created, {3, 1}, 11));
    EXPECT_EQ(window.model->residentPages().all().at({3, 1}), 11u);
    window.take();

    // The earlier page's release leaves the entry, but still queues a thumbnail.
    window.send(TestWindow::event(Kind::pageReleased, {3, 1}, 10));
    EXPECT_EQ(window.model->residentPages().all().at({3, 1}), 11u);
    EXPECT_THAT(window.take(), ElementsAre("artwork.queueThumbnail 3:1", "session.receive 15"));

    window.send(TestWindow::event(Kind::creationFailed, {3, 1}, 11));
    EXPECT_FALSE(window.model->residentPages().all().contains(FrameTarget {3, 1}));
    EXPECT_THAT(window.take(), ElementsAre("session.receive 21"));

    // The value is matched whole: "preview" queues a thumbnail and "previews" does not. Both
    // events still reach the session, hence one queue call and two receive calls.
    auto preview = TestWindow::event(Kind::preview, {3, 1}, 11, "preview");
    preview.success = true;
    window.send(preview);
    preview.value = "previews";
    window.send(preview);
    EXPECT_THAT(window.take(), ElementsAre("artwork.queueThumbnail 3:1", "session.receive 28", "session.receive 28"));
    EXPECT_TRUE(window.model->frames().at({3, 1})->previewReady.peek());
}

// Any of these three kinds ends focus mode when it concerns the focused frame. Contains is used
// because the events may cause other calls as well, which vary with the kind.
TEST(BrowserModelManual, ReleaseOrFailureOfTheFocusedFrameLeavesFocusMode)
{
    for (Kind kind : {Kind::pageReleased, Kind::creationFailed, Kind::frameRemoved}) {
        TestWindow window;
        window.model->focusedWebpage.set(window.webpage(1));
        window.take();
        window.send(TestWindow::event(kind, {3, 1}, 10));
        EXPECT_THAT(window.take(), ::testing::Contains("bridge.returnToPlenix nofit"));
    }
}

// The frame's state stands at generation 3. A failure with page 0 and generation 0 is applied, one
// for page 10 at generation 2 is dropped as stale, and one at generation 3 is applied. In all
// three rows the state's generation stays 3, so an event without one must not reset it.
TEST(BrowserModelManual, FramePageStateTakesEventsWithoutAPageAtItsOwnGeneration)
{
    // The bridge reports a page it could not open or must queue without a page or a generation.
    struct Row {
        const char* name;
        Kind kind;
        std::uint64_t page;
        std::uint64_t generation;
        LoadState load;
    };
    const std::string refused = "Plenix could not allocate this page. Choose Load to try again.";
    const Row rows[] = {
        {"a page that could not be made", Kind::creationFailed, 0, 0, LoadState::failed(refused)},
        {"a failure of an older document of a page", Kind::loadFailed, 10, 2, LoadState::unloaded()},
        {"a failure of the page's own document", Kind::loadFailed, 10, 3, LoadState::failed(refused)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestWindow window;
        auto frame = window.webpage(1);
        frame->state.mutate([&](BrowserState& s) { s.generation = 3; });
        // Starting from unloaded makes a dropped event visible: the stale row still reads unloaded
        // afterwards.
        frame->state.mutate([&](BrowserState& s) { s.load = LoadState::unloaded(); });
        window.send(TestWindow::event(row.kind, {3, 1}, row.page, refused, row.generation));
        EXPECT_EQ(frame->state.peek().load, row.load);
        EXPECT_EQ(frame->state.peek().generation, 3u);
    }

    // A frame that has left the plenix takes nothing more.
    TestWindow window;
    auto frame = window.webpage(1);
    frame->removed.set(true);
    const LoadState before = frame->state.peek().load;
    // Calls the presentation directly, without the model's routing, so the removed flag alone has
    // to stop the event. Generation 3 is not taken over either, and the state stays at 0.
    frame->receive(TestWindow::event(Kind::loadFailed, {3, 1}, 10, refused, 3));
    EXPECT_EQ(frame->state.peek().load, before);
    EXPECT_EQ(frame->state.peek().generation, 0u);
}

// A page event must notify the frame's observer exactly once, even when it changes several fields.
// An event for {3, 2} must not reach the observer of {3, 1}.
TEST(BrowserModelManual, PageEventsOfAFrameReachItsObservers)
{
    TestWindow window;
    auto frame = window.webpage(1);
    // The bridge knows this frame, but adding it there makes no presentation in the model.
    window.bridge->addFrame({3, 2});
    int changes = 0;
    const auto token = window.model->observeFrame({3, 1}, [&] { ++changes; });
    struct Row {
        const char* name;
        native::BrowserEvent event;
        int changes;
    };
    const Row rows[] = {
        {"loading", TestWindow::event(Kind::loading, {3, 1}, 10, {}, 1), 1},
        {"address", TestWindow::event(Kind::addressChanged, {3, 1}, 10, "https://moved.test/", 1), 1},
        {"failure", TestWindow::event(Kind::loadFailed, {3, 1}, 10, "offline", 1), 1},
        {"release", TestWindow::event(Kind::pageReleased, {3, 1}, 10, {}, 1), 1},
        {"another frame", TestWindow::event(Kind::loading, {3, 2}, 11, {}, 1), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The window is shared by the rows, so the counter restarts for each one while the frame's
        // state carries on; that is why the frame ends unloaded after the release row.
        changes = 0;
        window.send(row.event);
        EXPECT_EQ(changes, row.changes);
    }
    EXPECT_EQ(frame->state.peek().load, LoadState::unloaded());
}

// A loading event for a frame known only to the bridge makes no presentation, but an address
// change makes one and gives it the new address.
TEST(BrowserModelManual, PageEventsWithoutPresentationCreateNone)
{
    TestWindow window;
    window.bridge->addFrame({3, 4});
    window.send(TestWindow::event(Kind::loading, {3, 4}, 10));
    EXPECT_FALSE(window.model->frames().contains(FrameTarget {3, 4}));
    window.send(TestWindow::event(Kind::addressChanged, {3, 4}, 10, "https://moved.test/", 0));
    // Stops the test here if the presentation is missing, because at() on the next line would
    // throw.
    ASSERT_TRUE(window.model->frames().contains(FrameTarget {3, 4}));
    EXPECT_EQ(window.model->frames().at({3, 4})->state.peek().address, "https://moved.test/");
}

// Five references to the frame are set up or implied: its presentation, resident page, explicit
// frame, header context and removed flag. Removal has to settle them all, and the opened tab
// notice is dismissed before the session hears of it.
TEST(BrowserModelManual, FrameRemovalClearsEveryTraceOfTheFrame)
{
    TestWindow window;
    // Holding the frame here lets its removed flag be read after the model has dropped it from the
    // map.
    auto frame = window.webpage(1);
    window.model->residentPages().note({3, 1}, 10);
    window.model->setExplicitFrame(FrameTarget {3, 1});
    window.model->headers.context.set(frame);
    window.take();
    window.send(TestWindow::event(Kind::frameRemoved, {3, 1}));
    EXPECT_TRUE(frame->removed.peek());
    EXPECT_FALSE(window.model->frames().contains(FrameTarget {3, 1}));
    EXPECT_FALSE(window.model->residentPages().all().contains(FrameTarget {3, 1}));
    EXPECT_FALSE(window.model->explicitFrame().has_value());
    EXPECT_EQ(window.model->headers.context.peek(), nullptr);
    EXPECT_THAT(window.take(), ElementsAre("feedback.dismissOpenedTab", "session.receive 23"));
}

// The value decides the outcome: "page" makes the event's frame explicit and reports an
// interaction with it, while "plenix" clears the explicit frame and reports none. Either way the
// focus revision goes up by one, and active media is set before the interaction is reported.
TEST(BrowserModelManual, FocusTargetSetsTheExplicitFrameAndMediaFocus)
{
    struct Row {
        std::string value;
        std::optional<FrameTarget> explicitFrame;
        std::string interaction;
    };
    const Row rows[] = {{"page", FrameTarget {3, 1}, "session.userInteracted 1"},
        {"plenix", std::nullopt, "session.userInteracted none"}};
    for (const Row& row : rows) {
        TestWindow window;
        // An explicit frame other than the event's is set first, so both replacing it and clearing
        // it can be seen.
        window.model->setExplicitFrame(FrameTarget {3, 8});
        window.send(TestWindow::event(Kind::focusTarget, {3, 1}, 0, row.value));
        EXPECT_EQ(window.model->explicitFrame(), row.explicitFrame);
        EXPECT_EQ(window.model->headers.plenixFocusRevision.peek(), 1u);
        EXPECT_THAT(window.take(), ElementsAre("session.setActiveMedia", row.interaction, "session.receive 29"));
    }
}

// The value must be a JSON object with url and referrer, and all its values must be strings. A
// missing media key becomes an empty string, but a missing referrer, a number under an unrelated
// key, an array or broken JSON yields no link at all.
TEST(BrowserModelManual, ContextMenuLinksTable)
{
    struct Row {
        const char* name;
        std::string value;
        std::optional<WebLinkIntent> link;
    };
    const Row rows[] = {
        {"link with media", R"({"url":"https://a.test/","referrer":"https://r.test/","media":"https://m.test/i.png"})",
            WebLinkIntent {"https://a.test/", "https://r.test/", "https://m.test/i.png", 10, 4, true}},
        {"link without media", R"({"url":"https://a.test/","referrer":""})",
            WebLinkIntent {"https://a.test/", "", "", 10, 4, true}},
        {"a number among the values", R"({"url":"https://a.test/","referrer":"","x":1})", std::nullopt},
        {"no referrer", R"({"url":"https://a.test/"})", std::nullopt},
        {"not an object", R"(["https://a.test/"])", std::nullopt},
        {"not JSON", "{url", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestWindow window;
        auto frame = window.webpage(1);
        // Keyboard is set to the event's page, 10, before sending. The links expected above carry
        // that page and the event's generation, 4.
        window.bridge->keyboard = 10;
        window.send(TestWindow::event(Kind::contextMenu, {3, 1}, 10, row.value, 4));
        EXPECT_EQ(frame->link.peek(), row.link);
    }
    // No presentation: nothing is made for the link.
    TestWindow window;
    window.bridge->addFrame({3, 2});
    // The link itself is well formed here, so the absent presentation is the reason nothing is
    // made.
    window.send(TestWindow::event(Kind::contextMenu, {3, 2}, 10, R"({"url":"u","referrer":"r"})"));
    EXPECT_FALSE(window.model->frames().contains(FrameTarget {3, 2}));
}

// The new name comes from the bridge's info, not from the event, which carries no text. For a
// frame without a presentation, a caption with page 0 makes none, while the event of kind 32 with
// page 11 does.
TEST(BrowserModelManual, CaptionsUpdateOrMakePresentations)
{
    TestWindow window;
    auto frame = window.webpage(1);
    window.bridge->infos[{3, 1}].name = "Renamed";
    window.send(TestWindow::event(Kind::captionPublished, {3, 1}, 10));
    EXPECT_EQ(frame->name.peek(), "Renamed");

    window.bridge->addFrame({3, 2});
    window.send(TestWindow::event(Kind::captionPublished, {3, 2}, 0));
    EXPECT_FALSE(window.model->frames().contains(FrameTarget {3, 2}));
    window.send(TestWindow::event(static_cast<Kind>(32), {3, 2}, 11));
    EXPECT_TRUE(window.model->frames().contains(FrameTarget {3, 2}));
}

// The opened tab is shown only while the frame's plenix is the selected one. The session receives
// the event in both cases, after the feedback call in the first.
TEST(BrowserModelManual, AdoptedPagesOfTheSelectedPlenixShowTheOpenedTab)
{
    TestWindow window;
    window.webpage(1);
    window.take();
    window.send(TestWindow::event(Kind::embeddedPageAdopted, {3, 1}, 10));
    EXPECT_THAT(window.take(), ElementsAre("feedback.openedTab 4", "session.receive 19"));
    // Replaces the selected identity with a default one, so the frame's plenix no longer matches
    // and the same event gives no feedback.
    window.session->selected = library::PlenixIdentity {};
    window.send(TestWindow::event(Kind::embeddedPageAdopted, {3, 1}, 10));
    EXPECT_THAT(window.take(), ElementsAre("session.receive 19"));
}

// The bookmark is found by the frame it came from, not by address alone: "Elsewhere" has the same
// address but another source. "First" and "Second" share the source, and the earlier of them must
// be refreshed.
TEST(BrowserModelManual, AddressCaptionAndPreviewRefreshTheFramesBookmark)
{
    TestWindow window;
    auto frame = window.webpage(1, "https://saved.test/");
    // This is the identity the session has recorded for the frame; it links the bookmarks below to
    // {3, 1}.
    const auto source = window.session->records.at({3, 1}).id;
    window.parts.dock->bookmarks = {
        {{"A", "Elsewhere", "https://saved.test/"}, library::FrameIdentity {}, true, true, {}},
        {{"B", "First", "https://saved.test/"}, source, true, true, {}},
        {{"C", "Second", "https://saved.test/"}, source, true, true, {}},
    };
    auto preview = TestWindow::event(Kind::preview, {3, 1}, 10, "preview");
    preview.success = true;
    for (const auto& event : {TestWindow::event(Kind::addressChanged, {3, 1}, 10, "https://saved.test/"),
             TestWindow::event(Kind::captionPublished, {3, 1}, 10), preview}) {
        // Draining before each event means every one of the three kinds must cause a refresh
        // itself, and an earlier one cannot satisfy the check.
        window.take();
        window.send(event);
        EXPECT_THAT(window.take(), ::testing::Contains("artwork.refreshBookmarkArtwork First"));
    }
}

} // namespace
} // namespace plenix::window::testing
