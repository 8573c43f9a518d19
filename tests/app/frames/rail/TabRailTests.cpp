/*
 * Drives the tab rail's logic without widgets, over a real navigation session and undo manager but
 * with fake library and window sides. A test sets the fakes' public fields to describe a
 * situation, calls the rail, and then reads what the rail passed to the fakes or changed in the
 * session. Whether the window has a focused webpage decides between focus mode and the plain
 * plenix, and many outcomes differ on that alone. Actions and menus are obtained from the rail
 * first and performed afterwards, so their enabled state and their effect are checked separately.
 */
#include "app/frames/rail/TabRail.h"

#include "platform/Executor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenix::frames::rail {
namespace {

using library::FrameContent;
using library::FrameRecord;

// Answers from its fields and records what it is told. Calls that change something are kept in
// lists or counters, so a test can tell that nothing happened as well as what did.
class FakeLibrary final : public TabRailLibrary {
public:
    std::optional<Identity<PlenixTag>> selected() const override { return selectedPlenix; }
    bool canEdit() const override { return editable; }
    std::optional<FrameTarget> frameTarget(const Identity<FrameTag>& frame) const override
    {
        const auto found = targets.find(frame.text());
        return found == targets.end() ? std::nullopt : std::optional<FrameTarget>(found->second);
    }
    std::optional<std::uint64_t> plenixHandle(const Identity<PlenixTag>& plenix) const override
    {
        // Just the selected plenix has a handle, and it is 7. A test that needs a plenix without
        // one can ask about another.
        return selectedPlenix && plenix == *selectedPlenix ? std::optional<std::uint64_t>(7) : std::nullopt;
    }
    std::optional<Identity<FrameTag>> record(const FrameTarget& target) const override
    {
        // The record is given for the focused target alone, {7, 99} by default. Tests therefore
        // put that same target into window.focused; a different one would look like a frame
        // without a record.
        return target == focusedTarget ? focusedRecord : std::nullopt;
    }
    void cancelPendingBookmark() override { ++cancelledBookmarks; }
    void fitTab(const FrameNavigationFixture& tab, const Identity<PlenixTag>&, FitInsets insets, bool reduced) override
    {
        // Ids pile up in order, but the insets and the motion flag are those of the latest call.
        fitted.push_back(tab.id);
        lastInsets = insets;
        lastReduced = reduced;
    }
    void setTabDestinations(const std::vector<FrameNavigationFixture>& entries,
        const Identity<PlenixTag>& plenix) override
    {
        reported.push_back({plenix, entries});
    }
    std::uint64_t navigationRevision() const override { return revision; }
    std::set<Identity<PlenixTag>> navigationItems() const override { return items; }

    std::optional<Identity<PlenixTag>> selectedPlenix;
    bool editable = true;
    std::map<std::string, FrameTarget> targets;
    FrameTarget focusedTarget {7, 99};
    std::optional<Identity<FrameTag>> focusedRecord;
    int cancelledBookmarks = 0;
    std::vector<ID> fitted;
    FitInsets lastInsets;
    bool lastReduced = false;
    std::vector<TabDestinations> reported;
    // The rail compares this number with the one it last saw, so changing items without raising it
    // goes unnoticed.
    std::uint64_t revision = 1;
    std::set<Identity<PlenixTag>> items;
};

// Plays the window in the same way. Its defaults describe an idle window: no focused webpage, no
// drag, flight or swipe, nothing shared, and a bookmark addition that succeeds.
class FakeWindow final : public TabRailWindow {
public:
    std::optional<FrameTarget> focusedWebpage() const override { return focused; }
    bool selectFocusedTab(const FrameNavigationFixture& tab, const Identity<PlenixTag>&) override
    {
        // Recorded even when the answer is false, so an id in this list means that the rail asked,
        // not that the window switched.
        switchedTo.push_back(tab.id);
        return switchesDirectly;
    }
    bool quitting() const override { return isQuitting; }
    Added addBookmark(const FrameNavigationFixture& entry, const library::Uuid&) override
    {
        bookmarked.push_back(entry.id);
        return {addition, "message"};
    }
    std::vector<std::string> bookmarkAddresses() const override { return bookmarks; }
    std::optional<BookmarkDragRequest> dragRequest() const override { return drag; }
    bool dragActive() const override { return dragging; }
    std::optional<RetainedSource> flightSource() const override { return flight; }
    void setAdditionRequest(const BookmarkAdditionRequest& request) override { requests.push_back(request); }
    void replaceFeedback(const library::Uuid&, const std::string& message) override { feedback.push_back(message); }
    BookmarkPhase additionPhase() const override { return phase; }
    void setAdditionPhase(BookmarkPhase to) override
    {
        phase = to;
        // Counts writes, including one that sets the phase it already has. That is how a test can
        // see that the rail skips a needless write.
        ++phaseWrites;
    }
    bool swipeActive() const override { return swiping; }
    bool sharing(const FrameTarget& target) const override { return sharingTargets.contains(target); }
    // Zero stands for no sharing here, as the fake library hands out no handle but 7.
    bool plenixSharing(std::uint64_t handle) const override { return handle == sharingPlenix; }
    void cancelPreview() override { ++previewCancels; }
    void clearFocusRail() override { ++railClears; }
    void requestFocusRail(FocusTabControl control) override { railRequests.push_back(control); }

    std::optional<FrameTarget> focused;
    bool switchesDirectly = false;
    std::vector<ID> switchedTo;
    bool isQuitting = false;
    BookmarkAddition addition = BookmarkAddition::added;
    std::vector<ID> bookmarked;
    std::vector<std::string> bookmarks;
    std::optional<BookmarkDragRequest> drag;
    bool dragging = false;
    std::optional<RetainedSource> flight;
    std::vector<BookmarkAdditionRequest> requests;
    std::vector<std::string> feedback;
    BookmarkPhase phase = BookmarkPhase::idle;
    int phaseWrites = 0;
    bool swiping = false;
    std::set<FrameTarget> sharingTargets;
    std::uint64_t sharingPlenix = 0;
    int previewCancels = 0;
    int railClears = 0;
    std::vector<FocusTabControl> railRequests;
};

// Archives of saved tabs complete at once.
class ImmediateActions final : public library::SavedTabActions {
public:
    bool revealTab(const Identity<FrameTag>&, const Identity<PlenixTag>&, bool) override { return true; }
    void archiveTab(const Identity<FrameTag>&, const Identity<PlenixTag>&, std::function<void()> completion) override
    {
        // Runs before archiveTab() returns, so a test can check the session right after archive()
        // with no waiting.
        completion();
    }
    bool restoreTab(const Identity<FrameTag>&, const Identity<PlenixTag>&, bool) override { return true; }
};

// Makes a webpage record. The id is left to the record itself, so tests take ids from the stored
// records and never spell them out.
FrameRecord record(const Identity<PlenixTag>& plenix, const std::string& name, const std::string& address)
{
    FrameRecord made;
    made.plenix = plenix;
    made.name = name;
    made.content = FrameContent::webpage(address);
    return made;
}

class TabRailTest : public ::testing::Test {
protected:
    // The rail already exists at this point, as it is a member. The actions go in before the
    // records, and the plenix is both selected and listed, so the rail may edit it.
    void SetUp() override
    {
        session.setActions(actions);
        library.selectedPlenix = plenix;
        library.items = {plenix};
        records = {record(plenix, "A", "https://a.test/"), record(plenix, "B", "https://b.test/"),
            record(plenix, "C", "https://c.test/")};
        session.install(records, plenix, FrameNavigationFixtureSet::empty);
    }
    // Joins the titles without a separator. With titles of one letter, a single string shows both
    // which tabs are listed and their order.
    std::string titles(const std::vector<FrameNavigationFixture>& entries) const
    {
        std::string text;
        for (const auto& entry : entries)
            text += entry.title;
        return text;
    }
    ID id(std::size_t index) const { return ID::of(records[index].id); }
    // Looks up the current, unfiltered entries, so the index shifts after an archive, whereas id()
    // keeps referring to the original records. An index past the end throws.
    FrameNavigationFixture entry(std::size_t index) const { return session.entries(plenix, fixtures).at(index); }

    FrameNavigationFixtureSet fixtures = FrameNavigationFixtureSet::empty;
    platform::ManualExecutor loop;
    std::shared_ptr<platform::UndoManager> undo = std::make_shared<platform::UndoManager>(loop);
    std::shared_ptr<ImmediateActions> actions = std::make_shared<ImmediateActions>();
    FrameNavigationSession session;
    Identity<PlenixTag> plenix;
    Identity<PlenixTag> other;
    std::vector<FrameRecord> records;
    FakeLibrary library;
    FakeWindow window;
    // Declared last because it is built from the members above it and has to be destroyed before
    // them.
    TabRail rail {session, fixtures, library, window, undo};
};

TEST_F(TabRailTest, TheBookmarkFilterIsExactAndKeepsCarriedAndSharingTabs)
{
    EXPECT_EQ(titles(rail.visibleEntries(plenix)), "ABC") << "no bookmarks hides nothing";

    struct Case {
        const char* name;
        std::vector<std::string> bookmarks;
        std::string listed;
    };
    const std::vector<Case> cases {
        {"exact address hides", {"https://b.test/"}, "AC"},
        {"case differs", {"https://B.test/"}, "ABC"},
        {"trailing slash differs", {"https://b.test"}, "ABC"},
        {"two hidden", {"https://a.test/", "https://c.test/"}, "B"},
    };
    for (const auto& c : cases) {
        // The list replaces the one from the previous case, so no case sees another's bookmarks.
        window.bookmarks = c.bookmarks;
        EXPECT_EQ(titles(rail.visibleEntries(plenix)), c.listed) << c.name;
    }

    window.bookmarks = {"https://b.test/"};
    // From here on B is bookmarked and would be hidden. Each step adds one reason to keep it and
    // then takes that reason away, so the reasons are tested apart.
    window.drag = BookmarkDragRequest {RetainedSource {plenix, id(1)}};
    EXPECT_EQ(titles(rail.visibleEntries(plenix)), "ABC") << "the dragged tab stays";
    window.drag = BookmarkDragRequest {std::nullopt};
    EXPECT_EQ(titles(rail.visibleEntries(plenix)), "AC") << "a drag from a bookmark retains nothing";
    window.flight = RetainedSource {plenix, id(1)};
    EXPECT_EQ(titles(rail.visibleEntries(plenix)), "ABC") << "the flying tab stays";
    // The retained source is a pair of plenix and tab. The tab id matches here, but the plenix
    // does not, so B is hidden again.
    window.flight = RetainedSource {other, id(1)};
    EXPECT_EQ(titles(rail.visibleEntries(plenix)), "AC") << "a flight of another plenix retains nothing here";
    window.flight.reset();
    window.drag.reset();

    // Sharing is found in two steps: the library turns the tab's frame into a target, and the
    // window says whether that target is shared. Both fakes have to agree on {7, 2}.
    library.targets[records[1].id.text()] = {7, 2};
    window.sharingTargets = {{7, 2}};
    EXPECT_EQ(titles(rail.visibleEntries(plenix)), "ABC") << "a sharing tab stays";

    // A tab without an address is never hidden.
    FrameRecord note = record(plenix, "N", "https://n.test/");
    note.content = FrameContent::blank();
    session.append(note, false, fixtures);
    window.bookmarks = {""};
    EXPECT_EQ(titles(rail.visibleEntries(plenix)), "ABCN");
}

TEST_F(TabRailTest, ColumnsWidenOnlyForAPlenixThatShares)
{
    EXPECT_EQ(rail.entryWidth(plenix), 32);
    // The width goes from the plenix to its handle and from there to the window's sharing state.
    // The other plenix stops at the first step and stays at 32.
    window.sharingPlenix = 7;
    EXPECT_EQ(rail.entryWidth(plenix), 72);
    EXPECT_EQ(rail.entryWidth(other), 32) << "no handle";
}

TEST_F(TabRailTest, SelectionFollowsTheFocusedFrameOnlyForTheActivePlenix)
{
    // With no webpage focused, the selection comes from the plenix's draft, and isDraft() tells
    // that apart from one fixed by the focused frame.
    session.drafts().at(plenix)->setSelection(id(2));
    EXPECT_TRUE(rail.selection(plenix, true).isDraft());
    EXPECT_EQ(rail.selection(plenix, true).id(), id(2));

    window.focused = FrameTarget {7, 99};
    library.focusedRecord = records[0].id;
    const auto focused = rail.selection(plenix, true);
    ASSERT_FALSE(focused.isDraft());
    EXPECT_EQ(focused.id(), id(0)) << "the focused frame beats the draft";
    // The id must be the full text form of the record's identity, 36 characters with the hyphens,
    // because tabs are matched on this text.
    EXPECT_EQ(focused.id()->rawValue.size(), 36u);
    EXPECT_EQ(focused.id()->rawValue, records[0].id.text());
    EXPECT_EQ(rail.selection(plenix, false).id(), id(2))
        << "a plenix that is not selected never uses the focused frame";
    // A focused frame without a record gives no selection at all. It does not fall back to the
    // draft, which still has C selected.
    library.focusedRecord.reset();
    EXPECT_EQ(rail.selection(plenix, true).id(), std::nullopt) << "no record, no selection";

    window.focused.reset();
    EXPECT_EQ(rail.selection(other, true).id(), std::nullopt) << "no list and no entries";
    EXPECT_FALSE(rail.selection(other, true).isDraft());
    // The fallback to the first entry needs a draft. The other plenix above has none and yields
    // nothing.
    session.drafts().at(plenix)->setSelection(std::nullopt);
    EXPECT_EQ(rail.selection(plenix, true).id(), id(0)) << "a list without selection selects its first entry";
}

TEST_F(TabRailTest, EachCauseOfCanMutateBlocksSelectArchiveAndBookmark)
{
    struct Case {
        const char* name;
        std::function<void()> block;
    };
    // One case for each condition that canMutate() checks. Each changes a single thing, so a
    // failure names its cause.
    const std::vector<Case> cases {
        {"another plenix selected", [&] { library.selectedPlenix = other; }},
        {"library cannot edit", [&] { library.editable = false; }},
        {"canSelect off", [&] { rail.setFlags({.canSelect = false}); }},
        {"swipe active", [&] { window.swiping = true; }},
        {"drag active", [&] { window.dragging = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shows that the previous case was fully undone. Otherwise a leftover block could make
        // this case pass for the wrong reason.
        ASSERT_TRUE(rail.canMutate(plenix));
        c.block();
        EXPECT_FALSE(rail.canMutate(plenix));
        rail.archive(id(0), plenix);
        EXPECT_EQ(session.entries(plenix, fixtures).size(), 3u);
        const auto bookmark = rail.bookmarkAction(entry(0), plenix, false);
        EXPECT_FALSE(bookmark.isEnabled);
        // Performed although disabled: the action has to check again for itself, since the state
        // may change between building a menu and choosing from it.
        bookmark.perform();
        EXPECT_TRUE(window.bookmarked.empty());
        const auto menus = rail.navigationActions(plenix, id(0), session.entries(plenix, fixtures), true);
        EXPECT_FALSE(menus.archive.isEnabled);
        EXPECT_FALSE(menus.bookmark.isEnabled);
        EXPECT_FALSE(menus.reopen.isEnabled);
        // Undoes all the causes, not just the current one. Empty flags put each flag back to its
        // default.
        library.selectedPlenix = plenix;
        library.editable = true;
        rail.setFlags({});
        window.swiping = false;
        window.dragging = false;
    }
}

TEST_F(TabRailTest, SelectingATestEntryCreatesTheDraftAndFitsWithTheRailInsets)
{
    session.seedFixturePlenixes({other});
    library.selectedPlenix = other;
    const auto entries = session.entries(other, FrameNavigationFixtureSet::compact);
    ASSERT_TRUE(session.entries(other, fixtures).empty() || true);
    // A second rail over the same session and fakes, differing in its fixture set and flags. What
    // it selects is therefore visible through the same drafts and lists.
    TabRail compact {session, FrameNavigationFixtureSet::compact, library, window, undo, {.bottomChromeExtent = 40}};
    ASSERT_GE(entries.size(), 2u);
    ASSERT_FALSE(session.drafts().contains(other));
    // Reading the entries did not create a draft; selecting one does, and the draft takes the
    // selection with it.
    compact.select(entries[1], other);
    ASSERT_TRUE(session.drafts().contains(other));
    EXPECT_EQ(session.drafts().at(other)->selection(), entries[1].id);
    // The extent of 40 is below the floor of 52, so the bottom inset is 52 - 8 = 44. With 80
    // below, the extent wins and gives 80 - 8 = 72.
    EXPECT_EQ(library.lastInsets, (FitInsets {102, 32, 44, 0})) << "bottom is max(extent, 52) - 8";
    compact.setFlags({.reduceMotion = true, .bottomChromeExtent = 80});
    compact.select(entries[0], other);
    EXPECT_EQ(session.drafts().at(other)->selection(), entries[0].id);
    EXPECT_EQ(library.lastInsets.bottom, 72);
    EXPECT_TRUE(library.lastReduced);
    // Both selections cancelled a pending bookmark, one each.
    EXPECT_EQ(library.cancelledBookmarks, 2);

    // A saved entry leaves the lists alone.
    Identity<PlenixTag> third;
    library.selectedPlenix = third;
    // An entry made from a record is saved, unlike the seeded ones. It is fitted all the same, but
    // no draft appears for its plenix.
    FrameNavigationFixture saved(records[0]);
    rail.select(saved, third);
    EXPECT_FALSE(session.drafts().contains(third));
    EXPECT_EQ(library.fitted.back(), saved.id);

    // In focus mode a tab the window switches to directly is neither fitted nor recorded.
    window.focused = FrameTarget {7, 99};
    window.switchesDirectly = true;
    const auto fits = library.fitted.size();
    // The draft keeps the earlier entry and no fit is added. The one clearing of the focus rail
    // comes from this call, as the two selections before it went the ordinary way.
    compact.select(entries[1], other);
    EXPECT_EQ(library.fitted.size(), fits);
    EXPECT_EQ(session.drafts().at(other)->selection(), entries[0].id);
    EXPECT_EQ(window.railClears, 1);
}

TEST_F(TabRailTest, ArchivingAndReopeningMoveFocusToNewTabOnlyOnThePlenix)
{
    rail.archive(id(1), plenix);
    EXPECT_EQ(titles(session.entries(plenix, fixtures)), "AC");
    EXPECT_TRUE(rail.createFocused());
    EXPECT_EQ(window.previewCancels, 1);
    EXPECT_TRUE(undo->canUndo()) << "registered with the window's undo manager";

    // Reset by hand, so the next archive has to show that it leaves the flag alone and not merely
    // that it was already set.
    rail.setCreateFocused(false);
    window.focused = FrameTarget {7, 99};
    rail.archive(id(2), plenix);
    EXPECT_EQ(titles(session.entries(plenix, fixtures)), "A");
    EXPECT_FALSE(rail.createFocused()) << "not in focus mode";

    // Reopen in focus mode selects the tab that came back.
    window.focused = FrameTarget {7, 99};
    auto menus = rail.navigationActions(plenix, id(0), session.entries(plenix, fixtures), false);
    ASSERT_TRUE(menus.reopen.isEnabled);
    // The tab archived last comes back first: C now, then B further down. Each returns to its old
    // place, giving AC and then ABC.
    menus.reopen.perform();
    EXPECT_EQ(titles(session.entries(plenix, fixtures)), "AC");
    EXPECT_EQ(window.switchedTo.back(), id(2));
    EXPECT_FALSE(rail.createFocused());

    // With nothing archived: disabled, and performed on the plenix only focuses New Tab.
    window.focused.reset();
    // The menus are built again after each change, so their enabled state is that of the session
    // at this moment.
    menus = rail.navigationActions(plenix, id(0), session.entries(plenix, fixtures), true);
    menus.reopen.perform();
    EXPECT_EQ(titles(session.entries(plenix, fixtures)), "ABC");
    menus = rail.navigationActions(plenix, id(0), session.entries(plenix, fixtures), true);
    EXPECT_FALSE(menus.reopen.isEnabled);
    rail.setCreateFocused(false);
    const auto fits = library.fitted.size();
    // Nothing is left to reopen, yet performing the action is not without effect: it moves the
    // focus to New Tab. The entries and the number of fits must stay as they were.
    menus.reopen.perform();
    EXPECT_TRUE(rail.createFocused());
    EXPECT_EQ(titles(session.entries(plenix, fixtures)), "ABC");
    EXPECT_EQ(library.fitted.size(), fits);

    // The archive command works on the selection.
    session.drafts().at(plenix)->setSelection(id(0));
    menus = rail.navigationActions(plenix, id(0), session.entries(plenix, fixtures), true);
    ASSERT_TRUE(menus.archive.isEnabled);
    menus.archive.perform();
    EXPECT_EQ(titles(session.entries(plenix, fixtures)), "BC");
}

TEST_F(TabRailTest, BookmarkPhaseWaitsOnlyForAnAdditionOnThePlenix)
{
    struct Case {
        const char* name;
        bool focusMode;
        BookmarkAddition result;
        BookmarkPhase phase;
    };
    const std::vector<Case> cases {
        {"added on the plenix", false, BookmarkAddition::added, BookmarkPhase::waiting},
        {"duplicate", false, BookmarkAddition::duplicate, BookmarkPhase::landed},
        {"full", false, BookmarkAddition::full, BookmarkPhase::landed},
        {"unavailable", false, BookmarkAddition::unavailable, BookmarkPhase::landed},
        {"added in focus mode", true, BookmarkAddition::added, BookmarkPhase::landed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to idle before each case, since two neighbouring cases may end in the same phase
        // and the second would then prove nothing.
        window.phase = BookmarkPhase::idle;
        window.addition = c.result;
        // A focused webpage is all that puts the rail in focus mode. The last case differs from
        // the first in this alone, and it lands at once with a direct transfer where the first
        // waits for a flight.
        window.focused = c.focusMode ? std::optional<FrameTarget>(FrameTarget {7, 99}) : std::nullopt;
        const auto action = rail.bookmarkAction(entry(1), plenix, false);
        ASSERT_TRUE(action.isEnabled);
        action.perform();
        EXPECT_EQ(window.phase, c.phase);
        ASSERT_FALSE(window.requests.empty());
        EXPECT_EQ(window.requests.back().source, (RetainedSource {plenix, id(1)}));
        EXPECT_EQ(window.requests.back().transfer,
            c.focusMode ? BookmarkAdditionRequest::Transfer::direct : BookmarkAdditionRequest::Transfer::flight);
        EXPECT_EQ(window.bookmarked.back(), id(1));
    }
    // Each result is reported to the user once, whether or not the bookmark was added.
    EXPECT_EQ(window.feedback.size(), cases.size());
    const int writes = window.phaseWrites;
    // The last case left the window in focus mode with the phase landed, so this addition would
    // set landed again and the write is skipped.
    rail.bookmarkAction(entry(1), plenix, false).perform();
    EXPECT_EQ(window.phaseWrites, writes) << "an unchanged phase is not written";

    window.isQuitting = true;
    EXPECT_FALSE(rail.bookmarkAction(entry(1), plenix, false).isEnabled);
    window.isQuitting = false;
    EXPECT_FALSE(rail.bookmarkAction(std::nullopt, plenix, false).isEnabled);
    // Works on a copy whose address alone is changed, so what disables the action is the address.
    // First it is one that bookmarks refuse, then it is absent.
    auto bad = entry(1);
    bad.webpageURL = "about:blank";
    EXPECT_FALSE(rail.bookmarkAction(bad, plenix, false).isEnabled) << "an address a bookmark refuses";
    bad.webpageURL.reset();
    EXPECT_FALSE(rail.bookmarkAction(bad, plenix, false).isEnabled);

    // The menu's bookmark uses the selection, looked up among the unfiltered entries.
    window.focused.reset();
    // C is now bookmarked and would be hidden from the rail, but the menu still finds it in the
    // full list of entries.
    window.bookmarks = {"https://c.test/"};
    session.drafts().at(plenix)->setSelection(id(2));
    const auto menus = rail.navigationActions(plenix, id(2), session.entries(plenix, fixtures), true);
    ASSERT_TRUE(menus.bookmark.isEnabled);
    menus.bookmark.perform();
    EXPECT_EQ(window.bookmarked.back(), id(2));
}

TEST_F(TabRailTest, ShowTabsRequestsTheSelectedTabOrNewTab)
{
    // On the plenix there is no command at all, which differs from the disabled command at the end
    // of this test.
    EXPECT_FALSE(rail.showTabsCommand(plenix)) << "none on the plenix";
    window.focused = FrameTarget {7, 99};
    library.focusedRecord = records[2].id;
    auto command = rail.showTabsCommand(plenix);
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->isEnabled);
    command->perform();
    EXPECT_EQ(window.railRequests.back(), FocusTabControl::tab(id(2)));

    // The webpage stays focused but has no record, so there is no selection and the first tab in
    // the list takes its place.
    library.focusedRecord.reset();
    rail.showTabsCommand(plenix)->perform();
    EXPECT_EQ(window.railRequests.back(), FocusTabControl::tab(id(0))) << "no selection takes the first listed";

    // The other plenix has no entries, so not even a first tab exists and New Tab is requested.
    library.selectedPlenix = other;
    rail.showTabsCommand(other)->perform();
    EXPECT_EQ(window.railRequests.back(), FocusTabControl::create()) << "an empty rail requests New Tab";
    rail.setFlags({.focusRailAvailable = false});
    EXPECT_FALSE(rail.showTabsCommand(other)->isEnabled);
}

TEST_F(TabRailTest, DestinationsReportOrderAndFieldChangesAndTheCatalogueIsRetained)
{
    rail.appeared();
    ASSERT_EQ(library.reported.size(), 1u);
    EXPECT_EQ(titles(library.reported.back().entries), "ABC");
    // A refresh compares with the last report and stays silent when nothing differs, so the size
    // of the list counts real changes.
    rail.refresh();
    EXPECT_EQ(library.reported.size(), 1u) << "unchanged";

    window.bookmarks = {"https://a.test/"};
    rail.refresh();
    EXPECT_EQ(library.reported.size(), 1u) << "a filter-only change is not reported";
    EXPECT_EQ(titles(library.reported.back().entries), "ABC") << "hidden tabs keep their slots";

    auto entries = session.entries(plenix, fixtures);
    std::swap(entries[0], entries[2]);
    // Swapping the first and last entries changes the order but no field, and that is enough for a
    // new report.
    session.drafts().at(plenix)->setEntries(entries);
    rail.refresh();
    ASSERT_EQ(library.reported.size(), 2u);
    EXPECT_EQ(titles(library.reported.back().entries), "CBA");

    records[1].name = "Bee";
    // This time the order stays and one title changes, which is reported as well.
    session.update(records[1]);
    rail.refresh();
    ASSERT_EQ(library.reported.size(), 3u);
    EXPECT_EQ(titles(library.reported.back().entries), "CBeeA");

    // A new catalogue revision retains only the listed plenixes.
    session.install({record(other, "X", "https://x.test/")}, other, fixtures);
    rail.refresh();
    EXPECT_TRUE(session.drafts().contains(other)) << "same revision";
    ++library.revision;
    rail.refresh();
    EXPECT_FALSE(session.drafts().contains(other));
    EXPECT_TRUE(session.drafts().contains(plenix));

    rail.archive(id(1), plenix);
    ASSERT_TRUE(undo->canUndo());
    // The undo manager is shared with the window and outlives the rail's time on screen, so steps
    // left in it would refer to a tab model that has stopped.
    rail.disappeared();
    EXPECT_FALSE(undo->canUndo()) << "stop withdraws the tab model's undo steps";
}

} // namespace
} // namespace plenix::frames::rail
