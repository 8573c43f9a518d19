/*
 * Runs a real BrowserModel against a fake bridge, session and queue, and checks which frame counts
 * as current, which may enter focus, and what a key, mouse press or tab pick leads to. The fixture
 * builds the model, puts frames in the bridge and matching records in the session, and asks the
 * model for presentations. Tests then change that shared state directly and read the answer from
 * the model's return values or from the call log in parts. Most rules sit in tables whose rows
 * change one condition each. The log gathers calls from both fakes, so a test clears it before the
 * step it measures.
 */
#include "app/window/WindowFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plenix::window::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A regular window on plenix 3 with a session whose selected plenix holds the saved records.
class FocusWindow : public ::testing::Test {
public:
    void SetUp() override { make(true); }

    // Builds the model first and then picks up the fakes from parts, which the later steps drive
    // directly. With a session, the selected identity is set before switched(3), so the session
    // already names its plenix when the model hears of the switch.
    void make(bool withSession)
    {
        parts.manualFrames = withSession;
        BrowserModelOptions options;
        options.embeddedPages = &pages;
        options.mainQueue = &queue;
        options.switches = WindowSwitches::read(environmentOf({}));
        model = BrowserModel::create(options, parts).value();
        bridge = parts.bridge;
        session = withSession ? parts.session : nullptr;
        if (session) {
            session->selected = plenix;
            session->switched(3);
        }
        // Drops the calls logged during creation and the switch, so that exact log checks in the
        // tests see just their own calls.
        parts.log.clear();
    }

    // A webpage frame on plenix 3, with its saved record when there is a session.
    std::shared_ptr<FramePresentation> webpage(std::uint64_t frame, std::string address = "https://page.test/")
    {
        // The bridge must know the frame and the session must hold its record before presentation
        // is called. That first call builds the object from both, and later calls return the same
        // object without reading the record again.
        bridge->addFrame({3, frame});
        if (session) {
            library::FrameRecord record;
            record.plenix = plenix;
            record.content = library::FrameContent::webpage(std::move(address));
            session->records[{3, frame}] = record;
        }
        return model->presentation({3, frame});
    }

    // Members are destroyed in reverse order, so the model goes before the queue, pages and parts
    // declared above it. The options give the model plain pointers to pages and queue; moving
    // model up would leave it with dangling ones during teardown.
    FakeParts parts;
    NoPages pages;
    platform::ManualExecutor queue;
    std::shared_ptr<BrowserModel> model;
    // Non-owning pointers taken from parts. The session one is null when the window is made
    // without a session, which is why webpage tests it before saving a record.
    FakeBridge* bridge = nullptr;
    FakeSession* session = nullptr;
    // Tables use a fresh PlenixIdentity {} to mean a different plenix, so they rely on two
    // default-made identities comparing unequal.
    library::PlenixIdentity plenix;
};

// The saved address fills both the state and the draft, and also picks the first load state: a
// non-blank address starts unloaded, an empty one starts empty.
TEST_F(FocusWindow, PresentationIsMadeOnceFromTheBridgeAndTheSavedRecord)
{
    struct Row {
        std::string address;
        LoadState load;
    };
    const Row rows[] = {{"https://saved.test/", LoadState::unloaded()}, {"", LoadState::empty()}};
    std::uint64_t frame = 1;
    for (const Row& row : rows) {
        auto made = webpage(frame, row.address);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->state.peek().address, row.address);
        EXPECT_EQ(made->draft.peek(), row.address);
        EXPECT_EQ(made->state.peek().load, row.load);
        EXPECT_EQ(made->state.peek().placement.artifact, session->records.at({3, frame}).artifact);
        // The read count is taken after the first call. If it stays the same across the second,
        // the presentation came from the model's own store and not from a rebuild that happens to
        // look alike.
        const int reads = session->recordReads;
        EXPECT_EQ(model->presentation({3, frame}), made);
        EXPECT_EQ(session->recordReads, reads);
        ++frame;
    }

    // A frame the bridge does not know.
    EXPECT_EQ(model->presentation({3, 99}), nullptr);
    // Asking for an unknown frame must not leave a null entry behind, since other code looks
    // frames up in this map.
    EXPECT_FALSE(model->frames().contains(FrameTarget {3, 99}));
}

// The hover is set before either frame exists, so the flag can reach the presentation only while
// it is being made. Frame 2 matches the hovered target and frame 1 does not.
TEST_F(FocusWindow, PresentationTakesTheHoveredHeader)
{
    model->hoveredHeader.set(FrameTarget {3, 2});
    EXPECT_FALSE(webpage(1)->headerHovered.peek());
    EXPECT_TRUE(webpage(2)->headerHovered.peek());
}

// A frame is current when the model's own object for it is live, its plenix is the active one, and
// the session still holds an unarchived record on the selected plenix. Waiting and failed loads
// still count; a closing load does not.
TEST_F(FocusWindow, IsCurrentTable)
{
    struct Row {
        const char* name;
        // Takes the shared pointer by reference so that a row can swap the object itself, as the
        // stale row does, and not just alter its contents.
        std::function<void(FocusWindow&, std::shared_ptr<FramePresentation>&)> change;
        bool current;
    };
    const Row rows[] =
        {
            {"live frame", [](FocusWindow&, auto&) {}, true},
            {"waiting frame",
                [](FocusWindow&,
                    auto& p) { p->state.mutate([&](BrowserState& s) { s.load = LoadState::waiting("memory"); }); },
                true},
            {"failed frame",
                [](FocusWindow&,
                    auto& p) { p->state.mutate([&](BrowserState& s) { s.load = LoadState::failed("gone"); }); },
                true},
            {"other plenix", [](FocusWindow& w, auto&) { w.model->activePlenix.set(4); }, false},
            {"stale object",
                [](FocusWindow& w, auto& p) {
        // Same id and same bridge info as the stored presentation, but a different object. The row
        // shows that isCurrent compares the object and not just the id.
        auto stale = std::make_shared<FramePresentation>(p->id(), w.bridge->infos.at(p->id()));
        p = stale;
             },
                false},
            {"removed", [](FocusWindow&, auto& p) { p->removed.set(true); }, false},
            {"closing", [](FocusWindow&, auto& p) { p->closing.set(true); }, false},
            {"closing load",
                [](FocusWindow&, auto& p) { p->state.mutate([&](BrowserState& s) { s.load = LoadState::closing(); }); },
                false},
            {"no record", [](FocusWindow& w, auto& p) { w.session->records.erase(p->id()); }, false},
            {"archived", [](FocusWindow& w, auto& p) { w.session->records.at(p->id()).archivedAt = library::Date {}; },
                false},
            {"another selected plenix", [](FocusWindow& w, auto&) { w.session->selected = library::PlenixIdentity {}; },
                false},
            {"no selected plenix", [](FocusWindow& w, auto&) { w.session->selected.reset(); }, false},
    };
    std::uint64_t frame = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The active and selected plenix belong to the whole window, so a row's change to them
        // would leak into the next. Changes to a presentation or its record need no undoing,
        // because each row gets a new frame number.
        model->activePlenix.set(3);
        session->selected = plenix;
        auto presentation = webpage(frame++);
        row.change(*this, presentation);
        EXPECT_EQ(model->isCurrent(*presentation), row.current);
    }
}

// With no session there are no records or selected plenix to consult, so the answer turns on the
// live flags. The frame is on plenix 1 because nothing has switched this window to 3 as the
// fixture does.
TEST(FocusWindowWithoutSession, IsCurrentRestsOnTheLiveStateAlone)
{
    FakeParts parts;
    parts.manualFrames = false;
    NoPages pages;
    platform::ManualExecutor queue;
    BrowserModelOptions options;
    options.embeddedPages = &pages;
    options.mainQueue = &queue;
    options.switches = WindowSwitches::read(environmentOf({}));
    auto model = BrowserModel::create(options, parts).value();
    parts.bridge->addFrame({1, 5});
    auto presentation = model->presentation({1, 5});
    ASSERT_NE(presentation, nullptr);
    EXPECT_TRUE(model->isCurrent(*presentation));
    presentation->closing.set(true);
    EXPECT_FALSE(model->isCurrent(*presentation));
}

// Entering focus needs a current webpage frame with something to show, no other frame in focus and
// no confirmation open. Something to show means a real address, saved or reported by the document,
// or a live page behind the placeholder address.
TEST_F(FocusWindow, CanEnterFocusTable)
{
    struct Row {
        const char* name;
        std::string address;
        std::function<void(FocusWindow&, FramePresentation&)> change;
        bool allowed;
    };
    const Row rows[] =
        {
            {"saved address", "https://page.test/", [](FocusWindow&, FramePresentation&) {}, true},
            {"another frame in focus", "https://page.test/",
                [](FocusWindow& w, FramePresentation&) {
        // Frame 90 lies well clear of the numbers 1 to 12 that the rows use, so it cannot collide
        // with a later row's frame.
        w.bridge->addFrame({3, 90});
        w.model->focusedWebpage.set(w.model->presentation({3, 90}));
             },
                false},
            {"not current", "https://page.test/", [](FocusWindow&, FramePresentation& p) { p.removed.set(true); },
                false},
            {"media frame", "https://page.test/", [](FocusWindow&, FramePresentation& p) { p.webpage.set(false); },
                false},
            {"placeholder without page", "about:blank#plenix-new", [](FocusWindow&, FramePresentation&) {}, false},
            {"placeholder with live page", "about:blank#plenix-new",
                [](FocusWindow&, FramePresentation& p) {
        // Giving the placeholder a page instance is the sole difference from the row above, and it
        // turns the answer from refused to allowed.
        p.state.mutate([](BrowserState& s) { s.placement.page = PageInstanceID {8}; });
             },
                true},
              {"blank without page", "about:blank", [](FocusWindow&, FramePresentation&) {}, false},
              {"error page", "chrome-error://chromewebdata/", [](FocusWindow&, FramePresentation&) {}, false},
              {"empty address", "", [](FocusWindow&, FramePresentation&) {}, false},
              {"document address", "",
                  [](FocusWindow&, FramePresentation& p) { p.documentAddress.set("https://live.test/"); }, true},
              {"release confirmation", "https://page.test/",
                  [](FocusWindow& w, FramePresentation&) { w.model->showsReleaseConfirmation.set(true); }, false},
              {"leave confirmation", "https://page.test/",
                  [](FocusWindow& w, FramePresentation&) { w.model->showsUnloadConfirmation.set(true); }, false},
              };
    std::uint64_t frame = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Focus and the two confirmations are window-wide and survive from row to row. Without
        // these resets, the row that focuses frame 90 would make later allowed rows fail.
        model->focusedWebpage.set(nullptr);
        model->showsReleaseConfirmation.set(false);
        model->showsUnloadConfirmation.set(false);
        auto presentation = webpage(frame++, row.address);
        row.change(*this, *presentation);
        EXPECT_EQ(model->canEnterFocus(*presentation), row.allowed);
    }
}

// The conditions are checked twice: once when the action is asked for, giving an empty one if
// focus is not possible, and again when it runs, because the window may have changed in between.
TEST_F(FocusWindow, SpaceActionReChecksWhenItRuns)
{
    auto presentation = webpage(1);
    EXPECT_FALSE(model->spaceFocusAction(3, 77)); // no such frame
    auto action = model->spaceFocusAction(3, 1);
    ASSERT_TRUE(action);
    action();
    EXPECT_THAT(parts.log, ElementsAre("bridge.enterFocusFrame 3:1 36"));

    parts.log.clear();
    auto second = model->spaceFocusAction(3, 1);
    ASSERT_TRUE(second);
    // Frame 2 takes the focus after the second action was handed out. Running it must log nothing,
    // and a new request for frame 1 now yields no action at all.
    bridge->addFrame({3, 2});
    model->focusedWebpage.set(model->presentation({3, 2}));
    second();
    EXPECT_THAT(parts.log, IsEmpty());
    EXPECT_FALSE(model->spaceFocusAction(3, 1));

    // Focus is cleared first, because the model hands out no action while frame 2 has it, and the
    // call after the reset needs a real action to run.
    auto held = [&] {
        model->focusedWebpage.set(nullptr);
        return model->spaceFocusAction(3, 1);
    }();
    // Releases the fixture's pointer while the action is still held, so the action must cope with
    // outliving the model.
    model.reset();
    held(); // the model is gone: nothing
    EXPECT_THAT(parts.log, IsEmpty());
}

TEST_F(FocusWindow, FrameMenuInputIsRememberedOnlyForALeftPressOutsideFocus)
{
    using Event = BrowserModel::InputEvent;
    // The page and its generation are remembered as a pair, so 41 and 6 come back together.
    bridge->keyboard = 41;
    bridge->keyboardGeneration = 6;
    model->rememberFrameMenuInput(Event::leftMouseDown);
    EXPECT_EQ(model->frameMenuInput(), std::optional(BrowserModel::FrameMenuInput {41, 6}));

    for (Event event : {Event::rightMouseDown, Event::otherMouseDown, Event::keyDown}) {
        // A left press first stores a value on each pass. Otherwise the check after the other
        // event would pass simply because there was nothing to drop.
        model->rememberFrameMenuInput(Event::leftMouseDown);
        model->rememberFrameMenuInput(event);
        EXPECT_FALSE(model->frameMenuInput().has_value());
    }

    bridge->addFrame({3, 2});
    model->focusedWebpage.set(model->presentation({3, 2}));
    model->rememberFrameMenuInput(Event::leftMouseDown);
    EXPECT_FALSE(model->frameMenuInput().has_value());

    model->focusedWebpage.set(nullptr);
    // With keyboard at 0 there is no page to give the keyboard back to, so even a left press
    // outside focus stores nothing.
    bridge->keyboard = 0;
    model->rememberFrameMenuInput(Event::leftMouseDown);
    EXPECT_FALSE(model->frameMenuInput().has_value());
}

// The keyboard goes back to the remembered page only if the window is present, key, and free of
// sheets and modals, and neither a text view nor a page input is taking the typing. Having a first
// responder does not by itself prevent it.
TEST_F(FocusWindow, FrameMenuInputReturnsToThePageUnlessSomethingHoldsTheKeyboard)
{
    struct Row {
        const char* name;
        std::function<void(FakeBridge&)> change;
        bool restored;
    };
    const Row rows[] =
        {
            {"plain", [](FakeBridge&) {}, true},
            {"no first responder", [](FakeBridge& b) { b.window.hasFirstResponder = false; }, true},
            {"other first responder", [](FakeBridge& b) { b.window.hasFirstResponder = true; }, true},
            {"text view typing",
                [](FakeBridge& b) {
        // Compared with the value the loop resets to, just the last two fields differ, and
        // together they block the return.
        b.window = {true, true, false, false, true, true};
             },
                false},
            {"page input focused", [](FakeBridge& b) { b.inputFocused = true; }, false},
            {"not key", [](FakeBridge& b) { b.window.isKey = false; }, false},
            {"sheet", [](FakeBridge& b) { b.window.hasSheet = true; }, false},
            {"modal", [](FakeBridge& b) { b.window.applicationModal = true; }, false},
            {"no window", [](FakeBridge& b) { b.window.hasWindow = false; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bridge->window = {true, true, false, false, false, false};
        bridge->inputFocused = false;
        bridge->keyboard = 41;
        bridge->keyboardGeneration = 6;
        model->rememberFrameMenuInput(BrowserModel::InputEvent::leftMouseDown);
        // The change comes after the press was remembered, so the conditions are those at the time
        // of restoring, not at the time of the press.
        row.change(*bridge);
        parts.log.clear();
        model->restoreFrameMenuInput();
        if (row.restored)
            EXPECT_THAT(parts.log, ElementsAre("bridge.restoreKeyboardPage 41 6"));
        else
            EXPECT_THAT(parts.log, IsEmpty());
        // The remembered input is used up whether or not it was restored, so a later restore
        // cannot act on an old press.
        EXPECT_FALSE(model->frameMenuInput().has_value());
    }
}

// A pick in focus mode first cancels the pending bookmark, then switches focus to the picked
// webpage. When that cannot be done it goes back to the focused frame 3:1. A media tab instead
// leaves focus and returns false, so the caller still has the selection to carry out.
TEST_F(FocusWindow, TabPickInFocusMode)
{
    auto focused = webpage(1);
    auto other = webpage(2);
    // Frame 3 is set up by hand because the webpage helper would save it with webpage content.
    bridge->addFrame({3, 3});
    library::FrameRecord media;
    media.plenix = plenix;
    media.content = library::FrameContent {library::FrameContent::Media {}};
    session->records[{3, 3}] = media;
    const auto webpageID = session->records.at({3, 2}).id;
    const auto mediaID = session->records.at({3, 3}).id;

    // Outside focus mode nothing is handled.
    EXPECT_FALSE(model->selectFocusedTab(webpageID, plenix));
    EXPECT_THAT(parts.log, IsEmpty());

    // Set once for all rows. The rows after the media tab still expect 3:1, so they depend on the
    // fake bridge logging its calls without changing the focused frame.
    model->focusedWebpage.set(focused);
    struct Row {
        const char* name;
        std::optional<library::FrameIdentity> saved;
        bool otherPlenix;
        bool switchAnswer;
        bool handled;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"webpage tab", webpageID, false, true, true, {"session.cancelPendingBookmark", "bridge.switchFocusFrame 3:2"}},
        {"refused switch", webpageID, false, false, true,
            {"session.cancelPendingBookmark", "bridge.switchFocusFrame 3:2", "bridge.switchFocusFrame 3:1"}},
        {"media tab", mediaID, false, true, false, {"session.cancelPendingBookmark", "bridge.returnToPlenix nofit"}},
        {"another plenix", webpageID, true, true, true,
            {"session.cancelPendingBookmark", "bridge.switchFocusFrame 3:1"}},
        {"no saved frame", std::nullopt, false, true, true,
            {"session.cancelPendingBookmark", "bridge.switchFocusFrame 3:1"}},
        {"unknown frame", library::FrameIdentity {}, false, true, true,
            {"session.cancelPendingBookmark", "bridge.switchFocusFrame 3:1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The answer holds for both attempts in a row. In the refused row the switch to 3:2 fails,
        // 3:1 is tried next, and the pick still counts as handled.
        bridge->switchAnswer = row.switchAnswer;
        parts.log.clear();
        EXPECT_EQ(model->selectFocusedTab(row.saved, row.otherPlenix ? library::PlenixIdentity {} : plenix),
            row.handled);
        EXPECT_EQ(parts.log, row.calls);
    }
}

// Repeated values are passed on and not filtered out: two assignments of true give two bridge
// calls.
TEST_F(FocusWindow, HandToolReachesTheBridgeOnEveryAssignment)
{
    model->setHandTool(false);
    model->setHandTool(true);
    model->setHandTool(true);
    EXPECT_THAT(parts.log, ElementsAre("bridge.setHandTool off", "bridge.setHandTool on", "bridge.setHandTool on"));
    EXPECT_TRUE(model->handTool());
}

TEST_F(FocusWindow, SelectedWebpageIsTheCurrentSelectedWebpageFrame)
{
    auto page = webpage(1);
    model->selection.set(FrameSelection {{3, 1}, true, false, "Page", 400, 300});
    EXPECT_EQ(model->selectedWebpage(), page);
    model->selection.set(FrameSelection {{3, 1}, false, false, "Page", 400, 300});
    EXPECT_EQ(model->selectedWebpage(), nullptr);
    // Restores the selection that worked before, so that the removed flag alone accounts for the
    // null result. A selection can therefore name a frame that is no longer current.
    model->selection.set(FrameSelection {{3, 1}, true, false, "Page", 400, 300});
    page->removed.set(true);
    EXPECT_EQ(model->selectedWebpage(), nullptr);
}

} // namespace
} // namespace plenix::window::testing
