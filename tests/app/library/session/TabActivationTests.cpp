// Tab activation, reveal, fit and destinations over the session tests' fake bridge and clock.

#include "tests/app/library/session/NavigationTesting.h"

#include <Qt>

namespace plenix::library::testing {
namespace {

using Kind = TabInput::Kind;

// Builds a key press with the given code, text and modifiers. The text decides how much of the key
// buffer the press uses up, so tests vary it to fill the buffer by size and not just by count.
TabInput key(int code, std::string text = "a", std::uint32_t modifiers = 0)
{
    return TabInput {Kind::keyPress, code, modifiers, std::move(text), false};
}

// Works on two web frames: `page` sits on plenix 3, the one shown, and `elsewhere` on plenix 4,
// the other one. Tests set how the fake bridge will answer, start an activation, then compare the
// bridge's event log, the session's error and the number of restores.
class TabActivationTest : public ::testing::Test, public NavigatingWindow {
public:
    TabActivationTest()
    {
        page = frame({3, 1}, FrameContent::webpage("https://a.test/"), "A page");
        elsewhere = frame({4, 1}, FrameContent::webpage("https://b.test/"), "B page");
    }
    // Takes its metadata from the record passed in, not from what the session holds at that
    // moment. A test can therefore change the held frame and still ask for the tab as it was
    // before.
    commandbar::VisitedTab visit(const FrameRecord& record) const
    {
        return commandbar::VisitedTab {commandbar::CommandBarFrame::from(savedMetadata(record)), "Work", std::nullopt};
    }
    // Starts an activation whose restore step counts and whose check answers `holds`.
    void activate(const FrameRecord& record, bool openedLink = false)
    {
        // Both callbacks point back into the fixture. `holds` is read when the check runs, so a
        // test changes the answer by setting the field before the call.
        session().activateVisitedTab(
            visit(record), openedLink, false, [this] { return holds; }, [this] { ++restored; });
    }
    // Compares whole event strings, so a suffix such as "deferring" or "reduced" has to be spelled
    // out. The log keeps growing until a test clears it, and an event from an earlier step would
    // also match.
    bool has(const std::string& event) const
    {
        const auto& events = window->bridge.events;
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    FrameRecord page, elsewhere;
    bool holds = true;
    // Counts runs of the restore step. A failed activation that is still on its own plenix adds
    // one, while a commit or a plain cancel adds none.
    int restored = 0;
};
// A window of its own for one row of a table.
struct Fresh : TabActivationTest {
    // googletest declares TestBody pure virtual, so without this empty override a Fresh could not
    // be created as a local variable. The framework does not run such an object, which is why the
    // frames are made in the constructor and not in SetUp.
    void TestBody() override { }
};

TEST_F(TabActivationTest, ALivePageReadyToShowCompletesAtOnceWithoutASwitch)
{
    // Frame 1 already has page 70, so no page has to be made and the activation runs to its end
    // inside the call, without a turn of the main loop.
    bridge().residentPages[1] = 70;
    activate(page);
    EXPECT_FALSE(session().tabActivation().current());
    // The whole log is compared, so both the order and the absence of other calls count: the page
    // is prepared, its readiness asked, the frame committed, and the viewport ended for page 70.
    EXPECT_EQ(bridge().events,
        (std::vector<std::string> {"prepare 1 [https://a.test/]", "readiness 1", "commit 3:1", "endViewport 70"}));
    EXPECT_EQ(session().selected.peek(), shown);
    EXPECT_EQ(window->tabs.selectedTabs, (std::vector<Identity<FrameTag>> {page.id}));
    EXPECT_EQ(feed().focusedFrames, (std::vector<Identity<FrameTag>> {page.id}));
    EXPECT_EQ(feed().focusedDestinations, (std::vector<std::optional<std::string>> {std::nullopt}));
    // The restore step undoes an activation that failed, so it must not run after a commit.
    EXPECT_EQ(restored, 0);
}

TEST_F(TabActivationTest, APageMadeForTheVisitIsRetiredWhenItIsCancelled)
{
    // Readiness 1 keeps the activation waiting for paint, which leaves it open to inspection and
    // to cancelling.
    bridge().readiness = 1;
    activate(page);
    ASSERT_TRUE(session().tabActivation().current());
    // Frame 1 has no resident page here, so the bridge makes page 500 for this visit. The mark
    // matters at the end: a page made for the visit has to be retired if the visit comes to
    // nothing.
    EXPECT_TRUE(session().tabActivation().current()->createdPage);
    EXPECT_EQ(session().tabActivation().current()->page, 500u);
    EXPECT_TRUE(has("prepare 1 [https://a.test/]")); // in the background
    // Cancelling with no message and `false` retires the page but leaves the caller's restore step
    // alone.
    session().cancelTabActivation(std::nullopt, false);
    EXPECT_TRUE(has("retire 500 1"));
    EXPECT_EQ(restored, 0);

    // An empty address with no page shows the blank tab without waiting for paint.
    const auto blank = frame({3, 2}, FrameContent::webpage(""));
    // Drops the prepare and retire events of the first half, since the next check compares the
    // complete log.
    bridge().events.clear();
    activate(blank);
    // Readiness is still 1 at this point, yet the commit goes through: with no page there is
    // nothing to prepare or to ask about, and the viewport ends for page 0.
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"commit 3:2", "endViewport 0"}));
}

TEST_F(TabActivationTest, RefusalsAndFailuresEndWithTheirSentences)
{
    // The first four rows fail at successive stages, namely preparing, an empty result, readiness
    // and commit. The last two change the frame so that it no longer qualifies as a web tab.
    const struct {
        const char* name;
        std::function<void(Fresh&)> arrange;
        std::optional<std::string> error;
    } rows[] =
        {
            {"the bridge refuses the page", [](Fresh& t) { t.bridge().prepareRefusal = 3; }, "refused 3"},
            {"no page was prepared", [](Fresh& t) { t.bridge().preparedPage = 0; }, "The page could not be prepared."},
            {"an unusable readiness", [](Fresh& t) { t.bridge().readiness = 4; }, "The page could not be activated."},
            {"the commit is refused", [](Fresh& t) { t.bridge().commits = false; },
                "This tab cannot be activated right now."},
            {"an address the index refuses",
                [](Fresh& t) {
        t.frame({3, 1}, FrameContent::webpage("javascript:alert(1)"));
             },
                "This tab is no longer available."},
            {"not a web page",
                [](Fresh& t) {
        // Here too the visit still describes a web page while the held frame has become an image.
        t.frame({3, 1}, imageContent());
             },
                "This tab is no longer available."},
      };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new window for each row keeps one row's refusal setting, error text and restore count
        // from reaching the next.
        Fresh t;
        row.arrange(t);
        auto tab = t.visit(t.page);
        t.session().activateVisitedTab(
            tab, false, false, [] { return true; }, [&t] { ++t.restored; });
        // These checks follow the call directly, so each failure has to be reported before it
        // returns, with exactly one restore.
        EXPECT_FALSE(t.session().tabActivation().current());
        EXPECT_EQ(t.session().operationError.peek(), row.error);
        EXPECT_EQ(t.restored, 1);
    }

    // Refused before anything starts: the caller's restore runs, nothing is asked.
    holds = false;
    // The check answers false, so the session stops before it touches the bridge. The empty log
    // shows that no page was prepared for nothing.
    activate(page);
    EXPECT_EQ(restored, 1);
    EXPECT_TRUE(bridge().events.empty());
    holds = true;
    // With the check passing again, the refusal now comes from the catalog: the plenix of
    // `elsewhere` is no longer listed. The restore count goes from 1 to 2.
    session().removeFromCatalog(other);
    activate(elsewhere);
    EXPECT_EQ(restored, 2);
}

TEST_F(TabActivationTest, AnUnloadedPlenixIsLoadedFirstAndItsFailureIsKept)
{
    // Forgetting the stored themes of the other plenix makes the session treat it as not loaded,
    // so the activation has to load it before it can go on.
    PlenixLibrarySessionTestAccess::storedThemes(session()).forget(other);
    std::vector<bool> seen;
    // Records each change of the hydrating flag. The flag is false again once the call returns, so
    // its final value alone could not show that a load was ever started.
    const auto token = trackObservation([&] { (void)session().hydratingVisitedPlenix.get(); },
        [&] { seen.push_back(session().hydratingVisitedPlenix.peek()); });
    activate(elsewhere);
    // This window has no library store, so the load fails; its message stays.
    ASSERT_FALSE(seen.empty());
    // The first recorded change has to be to true, meaning that the load began; the next check
    // shows that the failure lowered the flag again.
    EXPECT_TRUE(seen.front());
    EXPECT_FALSE(session().hydratingVisitedPlenix.peek());
    EXPECT_FALSE(session().loading.peek());
    EXPECT_FALSE(session().tabActivation().current());
    EXPECT_TRUE(session().operationError.peek().has_value());
    EXPECT_EQ(restored, 1);
    // A failed load must leave the user on the plenix they were looking at.
    EXPECT_EQ(session().selected.peek(), shown);
}

TEST_F(TabActivationTest, KeysTypedMeanwhileAreKeptInOrderAndDeliveredAfterTheCommit)
{
    bridge().readiness = 1;
    activate(page);
    // A modifier pressed by itself is left to the window and does not end the wait, so Shift can
    // be held down for a letter that is then kept.
    EXPECT_FALSE(session().routePendingTabInput(TabInput {Kind::modifiers, Qt::Key_Shift, 0, "", false}));
    // 64 keys is the most the buffer takes. The texts run through the alphabet, so index 26 is "a"
    // again and index 27 is "b", which lets the order be checked beyond the first round.
    for (int index = 0; index < 64; ++index)
        ASSERT_TRUE(
            session().routePendingTabInput(key(Qt::Key_A + index % 26, std::string(1, char('a' + index % 26)))));
    // Each one-letter key is charged 130, so 64 of them come to 8,320, far below the size limit.
    // It is the count that is full here, not the size.
    EXPECT_EQ(session().tabActivation().current()->inputBytes, 64 * 130);
    // The page becomes ready first and the paint callback is called second, because that callback
    // is what makes the session go on. The main loop then runs the work that was posted.
    bridge().readiness = 2;
    ASSERT_TRUE(bridge().painted);
    bridge().painted();
    main.runUntilIdle();
    EXPECT_FALSE(session().tabActivation().current());
    // This is an assertion that stops the test, since the lines below index into the list.
    ASSERT_EQ(bridge().delivered.size(), 64u);
    EXPECT_EQ(bridge().delivered[0].text, "a");
    EXPECT_EQ(bridge().delivered[27].text, "b");
    // The keys go to the page in one batch of 64, not one call per key.
    EXPECT_TRUE(has("deliver 64 to 500"));
    EXPECT_EQ(session().operationError.peek(), std::nullopt);

    // A refused delivery after the commit only tells the user.
    bridge().deliversKeys = false;
    bridge().readiness = 1;
    activate(page);
    EXPECT_TRUE(session().routePendingTabInput(key(Qt::Key_B, "b")));
    bridge().readiness = 2;
    bridge().painted();
    main.runUntilIdle();
    EXPECT_EQ(session().operationError.peek(), PlenixLibrarySession::inputUndeliveredText);
}

TEST_F(TabActivationTest, TheKeyBufferIsBounded)
{
    // The first row breaks the count limit with cheap keys, the second the size limit with two
    // keys. The charges fit 128 plus 2 for each ASCII character: 131,008 characters cost 262,016 +
    // 128 = 262,144, exactly the limit, so that key is still taken and the small one after it goes
    // over.
    const struct {
        const char* name;
        std::vector<TabInput> keys; // the last one overflows
    } rows[] = {
        {"the 65th key", std::vector<TabInput>(65, key(Qt::Key_A))},
        {"a charge over 262,144", {key(Qt::Key_A, std::string(131008, 'x')), key(Qt::Key_A, "xx")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh t;
        t.bridge().readiness = 1;
        t.activate(t.page);
        // Sends all keys but the last, and each must be accepted. The activation is then checked
        // to be still pending, so that the overflow is known to come from the last key alone.
        for (std::size_t index = 0; index + 1 < row.keys.size(); ++index)
            ASSERT_TRUE(t.session().routePendingTabInput(row.keys[index]));
        ASSERT_TRUE(t.session().tabActivation().current());
        // The key that overflows still counts as taken, so it does not reach the window as
        // ordinary input. The activation ends with the overflow message and one restore.
        EXPECT_TRUE(t.session().routePendingTabInput(row.keys.back()));
        EXPECT_FALSE(t.session().tabActivation().current());
        EXPECT_EQ(t.session().operationError.peek(), PlenixLibrarySession::inputOverflowText);
        EXPECT_EQ(t.restored, 1);
    }
}

TEST_F(TabActivationTest, EscapeShortcutsAndOtherInputEndTheWait)
{
    // `taken` says whether the session swallowed the input, and `restored` whether the caller's
    // view was put back. Escape does both, while shortcuts and clicks end the wait and go on to
    // the window, which acts on them itself.
    const struct {
        const char* name;
        TabInput input;
        bool taken;
        int restored;
    } rows[] = {
        {"Escape restores", key(Qt::Key_Escape, "\x1b"), true, 1},
        {"a Ctrl shortcut passes", key(Qt::Key_T, "t", Qt::ControlModifier), false, 0},
        {"a Meta shortcut passes", key(Qt::Key_T, "t", Qt::MetaModifier), false, 0},
        {"a click", TabInput {}, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh t;
        t.bridge().readiness = 1;
        t.activate(t.page);
        EXPECT_EQ(t.session().routePendingTabInput(row.input), row.taken);
        EXPECT_FALSE(t.session().tabActivation().current());
        EXPECT_EQ(t.restored, row.restored);
        // Ending the wait by one's own input is a choice and not a failure, so no message appears.
        EXPECT_EQ(t.session().operationError.peek(), std::nullopt);
    }
    EXPECT_FALSE(session().routePendingTabInput(key(Qt::Key_A))); // nothing pending
}

TEST_F(TabActivationTest, ASwitchMeanwhileOrThirtySecondsWithoutPaintEndTheActivation)
{
    bridge().readiness = 1;
    activate(page);
    // The user moves to the other plenix while the page is still waiting for paint.
    session().selected.set(other);
    // The switch has ended the activation: the input is left to the window.
    EXPECT_FALSE(session().routePendingTabInput(TabInput {Kind::modifiers, Qt::Key_Shift, 0, "", false}));
    // The paint callback arrives late, after the switch. It must not commit the tab; the
    // activation ends with the message that the tab is unavailable.
    bridge().painted();
    main.runUntilIdle();
    EXPECT_FALSE(session().tabActivation().current());
    EXPECT_EQ(session().operationError.peek(), PlenixLibrarySession::tabUnavailableText);
    EXPECT_EQ(restored, 0); // no longer on the plenix it began on

    // Goes back to the first plenix and clears the old message, so that the text checked at the
    // end can only come from the timeout.
    session().selected.set(shown);
    session().operationError.set(std::nullopt);
    activate(page);
    // The fake clock stands still until moved, which lets the limit be tested to the second: at 29
    // the activation is still waiting, and one more second reaches 30 and ends it.
    clock.advance(std::chrono::seconds(29));
    main.runUntilIdle();
    EXPECT_TRUE(session().tabActivation().current());
    clock.advance(std::chrono::seconds(1));
    main.runUntilIdle();
    EXPECT_FALSE(session().tabActivation().current());
    EXPECT_EQ(session().operationError.peek(), PlenixLibrarySession::pageNotReadyText);
    // A timeout on the plenix where the activation began does restore, unlike the switch above,
    // which left the count at 0.
    EXPECT_EQ(restored, 1);
}

TEST_F(TabActivationTest, AnOpenedTabIsActivatedOnlyWhenItCanBe)
{
    bridge().readiness = 1;
    // True means that the activation was started, not that the tab is showing: with readiness 1 it
    // is still waiting. The third argument comes back below as `reduced`.
    EXPECT_TRUE(session().activateOpenedTab(page.id, shown, true, [] { return true; }, {}));
    ASSERT_TRUE(session().tabActivation().current());
    EXPECT_TRUE(session().tabActivation().current()->openedLink);
    EXPECT_TRUE(session().tabActivation().current()->reduced);
    // Clears the pending activation so that the refusals below start from none.
    session().cancelTabActivation(std::nullopt, false);

    // Three separate refusals follow: a plenix that is not selected, a check that answers false,
    // and a frame the board reports as closing. Each returns false and leaves no activation
    // behind.
    EXPECT_FALSE(session().activateOpenedTab(elsewhere.id, other, false, [] { return true; }, {}));
    EXPECT_FALSE(session().activateOpenedTab(page.id, shown, false, [] { return false; }, {}));
    bridge().infos[1].closing = true;
    bridge().infos[1].frameID = 1;
    EXPECT_FALSE(session().activateOpenedTab(page.id, shown, false, [] { return true; }, {}));
    EXPECT_FALSE(session().tabActivation().current());

    // In the overview an opened tab is revealed by its link after the commit.
    bridge().infos.clear();
    bridge().readiness = 2;
    bridge().residentPages[1] = 70;
    bridge().events.clear();
    EXPECT_TRUE(session().activateOpenedTab(page.id, shown, false, [] { return true; }, {}));
    // The commit of an opened tab carries the word "deferring", which the ordinary activation in
    // the first test does not have.
    EXPECT_TRUE(has("commit 3:1 deferring"));
    EXPECT_TRUE(has("revealOpened 1"));
}

TEST_F(TabActivationTest, TabSourcesAndTheirReopening)
{
    auto source = page;
    const auto child = frame({3, 2}, FrameContent::webpage("https://c.test/"), "Child");
    // The connector is put straight into the held frames. It runs from the page to the child, so
    // the child's source is the page.
    heldFrames(session()).connectors[child.id] = FrameConnector {shown, source.id, child.id, 3};
    // The source is tied to this session by its serial and carries the connector itself and the
    // source tab's name.
    const auto expected =
        TabSource {session().serial, heldFrames(session()).connectors[child.id], "A page", std::nullopt};
    const struct {
        const char* name;
        // Takes the running test itself and not a Fresh, so the rows share one window and whatever
        // a row changes has to be undone at the end of the loop.
        std::function<void(TabActivationTest&)> change;
        bool found;
    } rows[] =
        {
            {"a live source", [](TabActivationTest&) {}, true},
            {"another plenix selected", [](TabActivationTest& t) { t.session().selected.set(t.other); }, false},
            {"a source waiting to be archived",
                [](TabActivationTest& t) {
        // An entry with a completion that does nothing is enough to mark the source frame as being
        // archived.
        heldFrames(t.session()).pendingArchives[FrameTarget {3, 1}] = [] {};
             },
                false},
            {"a source without a name",
                [](TabActivationTest& t) {
        t.frame({3, 1}, FrameContent::webpage("about:blank"), "");
             },
                false},
      };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change(*this);
        const auto found = session().tabSource(child.id);
        EXPECT_EQ(found.has_value(), row.found);
        if (found) {
            EXPECT_EQ(*found, expected);
            // Not archived: nothing to reopen.
            EXPECT_FALSE(session().reopenSource(*found));
        }
        // Undoes all three kinds of change, whichever row made them: the selection, the pending
        // archive and the content and name of the source frame. A new row that changes something
        // else needs its own undo here.
        session().selected.set(shown);
        heldFrames(session()).pendingArchives.clear();
        frame({3, 1}, FrameContent::webpage("https://a.test/"), "A page");
    }
    EXPECT_EQ(session().tabSource(source.id), std::nullopt); // no edge into it
}

TEST_F(TabActivationTest, RevealingATab)
{
    auto archived = frame({3, 3}, FrameContent::webpage("https://d.test/"));
    // A default Date still counts as a value, so the frame is archived whatever the time is.
    archived.archivedAt = Date {};
    heldFrames(session()).records.insert_or_assign({3, 3}, archived);
    // An archived tab, a tab on a plenix that is not selected and an unknown identity are all
    // refused, and the empty log shows that the bridge was not asked in any of these cases.
    EXPECT_FALSE(session().revealTab(archived.id, shown, false));
    EXPECT_FALSE(session().revealTab(elsewhere.id, other, false)); // not the selected plenix
    EXPECT_FALSE(session().revealTab(Identity<FrameTag> {}, shown, false));
    EXPECT_TRUE(bridge().events.empty());

    EXPECT_TRUE(session().revealTab(page.id, shown, true));
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"revealTab 1 reduced"}));

    // A tab opened in the background below a tidy branch: selected, arranged, then fitted.
    const auto child = frame({3, 2}, FrameContent::webpage("https://c.test/"));
    session().retainConnector(FrameConnector {shown, page.id, child.id, 3});
    session().tidyRoots.set({page.id});
    // Marks the child as waiting to be arranged, with the page as the root of its branch. Together
    // with the connector and the tidy root it gives the deferred arrangement asserted next.
    heldFrames(session()).deferredRoots[child.id] = page.id;
    ASSERT_TRUE(session().deferredArrangement(child));
    bridge().events.clear();
    EXPECT_TRUE(session().revealTab(child.id, shown, false));
    // The tab is selected before the fit because "fitSelected" works on the selection; there is no
    // plain reveal in this case.
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"selectForReveal 2", "fitSelected 2"}));
    // In focus mode only the plain reveal is asked for.
    bridge().overview = false;
    bridge().events.clear();
    EXPECT_TRUE(session().revealTab(child.id, shown, false));
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"revealTab 2"}));
    // Visiting the branch's frame consumes its wait.
    session().consumeDeferred(page.id);
    EXPECT_TRUE(heldFrames(session()).deferredRoots.empty());
}

TEST_F(TabActivationTest, FittingRailTabsAndSendingTheirSlots)
{
    const EdgeInsets insets {102, 32, 200, 0};
    // A live web page goes through an activation.
    bridge().residentPages[1] = 70;
    // The insets given here must come out at the bridge unchanged, even though the tab takes the
    // way through an activation.
    session().fitTab(FrameNavigationFixture(page), shown, insets, false);
    EXPECT_TRUE(has("commit 3:1"));
    EXPECT_EQ(bridge().fitInsets, (std::vector<EdgeInsets> {insets}));

    // Without a live page: any pending activation ends, the tab is revealed and selected.
    const auto image = frame({3, 2}, imageContent());
    // Readiness 1 and no resident page leave the activation of `page` waiting, so there is
    // something for the next fit to end.
    bridge().readiness = 1;
    bridge().residentPages.erase(1);
    activate(page);
    ASSERT_TRUE(session().tabActivation().current());
    bridge().events.clear();
    // Forgets the tabs selected so far, so that the image must have been selected by the fit
    // below.
    window->tabs.selectedTabs.clear();
    session().fitTab(FrameNavigationFixture(image), shown, insets, true);
    EXPECT_FALSE(session().tabActivation().current());
    // The fit replaces the pending activation, and putting the old view back would work against
    // it, so the restore step stays unrun.
    EXPECT_EQ(restored, 0);
    EXPECT_TRUE(has("revealTab 2 reduced"));
    EXPECT_EQ(window->tabs.selectedTabs, (std::vector<Identity<FrameTag>> {image.id}));

    // Test entries fit by their slot, or not at all.
    bridge().events.clear();
    // Has spatial slot 7, while `bare` below has none. Of the three fits that follow, just the
    // slotted one on the shown plenix leaves an event.
    FrameNavigationFixture slotted({"chat"}, "Chat", "", 7u, std::nullopt, {}, std::nullopt);
    session().fitTab(slotted, shown, insets, false);
    FrameNavigationFixture bare({"none"}, "None", "", std::nullopt, std::nullopt, {}, std::nullopt);
    session().fitTab(bare, shown, insets, false);
    session().fitTab(slotted, other, insets, false); // not the selected plenix
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"fitTab slot 7 of 3"}));

    // Slots go in order with duplicates; none sends an empty list; another plenix sends nothing.
    auto again = slotted;
    again.spatialSlot = 2;
    // The entry without a slot is skipped and the repeated one is sent twice, so the list is 7, 2,
    // 7.
    session().setTabDestinations({slotted, bare, again, slotted}, shown);
    // Neither entry has a slot, yet an empty list is still sent, unlike the call for the other
    // plenix, which sends none. Two lists therefore come from three calls.
    session().setTabDestinations({bare, FrameNavigationFixture(page)}, shown);
    session().setTabDestinations({slotted}, other);
    EXPECT_EQ(bridge().slotLists, (std::vector<std::vector<std::uint32_t>> {{7, 2, 7}, {}}));
}

} // namespace
} // namespace plenix::library::testing
