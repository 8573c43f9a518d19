// Command-bar submissions into new and existing frames, new-tab admission, loading addresses
// and stepping through a frame's logical history.

#include "tests/app/library/session/NavigationTesting.h"

namespace plenix::library::testing {
namespace {

using Admission = PlenixLibrarySession::NewTabAdmission;
using Target = commandbar::CommandBarTarget;
using commandbar::CommandBarIntent;

// The text is passed on as typed; trimming and completing the address is left to submit().
CommandBarIntent openURL(std::string text)
{
    return {CommandBarIntent::OpenURL {std::move(text)}};
}

// The members are public because one table builds its own instances of this fixture and calls the
// helpers from outside.
class FrameNavigationTest : public ::testing::Test, public NavigatingWindow {
public:
    Target newTab() const { return Target {Target::NewTab {shown}}; }
    // Takes just the two identities from the record, so a copy made before a load still names the
    // same frame afterwards.
    Target replacing(const FrameRecord& record) const { return Target {Target::Replace {record.plenix, record.id}}; }
    // A success becomes a word of its own, so an unexpected success shows up as a readable
    // mismatch and error() is not read from an outcome that has none.
    std::string failureOf(const PlenixLibrarySession::Outcome& outcome)
    {
        return outcome ? std::string("success") : outcome.error().message;
    }
};

TEST_F(FrameNavigationTest, NewTabAdmissionTakesInactiveThenBusyThenFull)
{
    // The first row breaks all three conditions and each of the next two repairs one, which pins
    // the order of the checks: inactive, then busy, then full. The limit lies at 256 tabs: 255
    // still admits one more, 256 does not.
    const struct {
        bool onShown;
        bool editing;
        std::size_t tabs;
        Admission expected;
    } rows[] = {
        {false, false, 256, Admission::inactive},
        {true, false, 256, Admission::busy},
        {true, true, 256, Admission::full},
        {true, true, 255, Admission::admitted},
        {true, true, 0, Admission::admitted},
    };
    for (const auto& row : rows) {
        window->tabs.entryTotal = row.tabs;
        // Loading is what makes a plenix busy, so the flag is the inverse of editing.
        session().loading.set(!row.editing);
        EXPECT_EQ(session().newTabAdmission(row.onShown ? shown : other), row.expected) << row.tabs;
    }
}

TEST_F(FrameNavigationTest, ANewTabSubmissionRecordsAndLoadsTheNormalisedAddress)
{
    ASSERT_TRUE(session().submit(openURL("  example.com \n"), newTab(), true));
    // The order matters: the frame has to exist before its info can be read, and the content kind
    // is set before the address is loaded. The typed spaces and line break are gone, and the
    // scheme and the closing slash have been added.
    EXPECT_EQ(bridge().events,
        (std::vector<std::string> {"createFrame 0 88 reduced", "frameInfo 10", "contentKind 1 10",
            "navigate 10 https://example.com/"}));
    // Handle 3 stands for the shown plenix, and 10 is the number the bridge gave the new frame.
    const FrameTarget target {3, 10};
    ASSERT_TRUE(heldFrames(session()).records.contains(target));
    const auto& record = heldFrames(session()).records.at(target);
    EXPECT_EQ(record.content, FrameContent::webpage("https://example.com/"));
    EXPECT_EQ(record.plenix, shown);
    EXPECT_EQ(record.historyEntry, std::nullopt);
    // The record can be found both by target and by identity, and the two maps have to agree.
    EXPECT_EQ(heldFrames(session()).frameTargets.at(record.id), target);
    EXPECT_EQ(session().frameCount.peek(), 1);
    ASSERT_EQ(window->tabs.appended.size(), 1u);
    EXPECT_TRUE(window->tabs.appended[0].select);
    EXPECT_EQ(feed().focusedDestinations.back(), "https://example.com/");
    // Only the record is queued: its history starts with the page's own reports.
    ASSERT_EQ(session().saveQueue().pending().size(), 1u);
    EXPECT_TRUE(
        std::holds_alternative<LibraryChange::Frame>(session().saveQueue().pending().begin()->second.change.value));
    EXPECT_TRUE(session().navigation(target).history.entries.empty());
}

TEST_F(FrameNavigationTest, NewFramesThatCannotBeMadeLeaveNothingBehind)
{
    // Each row breaks one precondition and expects the message that belongs to it, so a check that
    // moves or disappears shows up under the row's name.
    const struct {
        const char* name;
        std::function<void(FrameNavigationTest&)> arrange;
        bool onOther;
        std::string message;
    } rows[] = {
        {"another plenix", [](FrameNavigationTest&) {}, true,
            "This plenix is no longer active. Open New Tab in the current plenix."},
        {"loading", [](FrameNavigationTest& t) { t.session().loading.set(true); }, false,
            "The plenix is busy. Try again once it is ready."},
        {"a full plenix", [](FrameNavigationTest& t) { t.window->tabs.entryTotal = 256; }, false,
            "This plenix is full. Archive a tab and try again."},
        {"no handle", [](FrameNavigationTest& t) { t.session().plenixHandles().unbind(t.shown); }, false,
            "Open the plenix and try again."},
        {"the view refuses", [](FrameNavigationTest& t) { t.bridge().refusesFrames = true; }, false,
            "A frame could not be placed. Finish any plenix gesture and try again."},
        {"no geometry to record", [](FrameNavigationTest& t) { t.bridge().geometry = {}; }, false,
            "The new tab could not be added to this plenix. Try again."},
        {"a typed text too long", [](FrameNavigationTest&) {}, false,
            "This destination is too long to save. Shorten it and try again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row keeps an unbound handle or a refusing bridge from leaking
        // into the next one. TestBody is pure virtual in the GoogleTest base class and has to be
        // overridden before the type can be created. GoogleTest does not run this object, so its
        // state must be complete once constructed.
        struct Row : FrameNavigationTest {
            void TestBody() override { }
        } t;
        row.arrange(t);
        // The padding is spaces, which trimming would remove, so the row shows that the limit
        // applies to the text as typed. Eleven characters plus the maximum number of spaces is
        // eleven bytes over.
        const auto text = std::string(row.name) == "a typed text too long"
            ? "example.com" + std::string(PlenixLibrarySession::maximumAddressBytes, ' ')
            : std::string("example.com");
        const auto target = row.onOther ? Target {Target::NewTab {t.other}} : t.newTab();
        EXPECT_EQ(t.failureOf(t.session().submit(openURL(text), target, false)), row.message);
        EXPECT_TRUE(heldFrames(t.session()).records.empty());
        EXPECT_TRUE(t.session().saveQueue().pending().empty());
        const auto& events = t.bridge().events;
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.starts_with("navigate"); }),
            0);
        // Here the view has already made the frame when recording it fails, so the session must
        // take it away again. Without that step the window would show a frame that has no record.
        if (std::string(row.name) == "no geometry to record") {
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back(), "removeFrame 10");
        }
    }
}

TEST_F(FrameNavigationTest, ReplacingAnImageMakesItTheFirstHistoryEntry)
{
    const auto image = frame({3, 1}, imageContent(), "Holiday");
    // Drops whatever was recorded while the frame was set up, so the list below holds just the
    // submission.
    bridge().events.clear();
    ASSERT_TRUE(session().submit(openURL("example.com/page"), replacing(image), false));
    // No frame is created: the existing one is selected, switched to web content, loaded and
    // activated last.
    EXPECT_EQ(bridge().events,
        (std::vector<std::string> {"frameInfo 1", "selectFrame 1", "contentKind 1 1",
            "navigate 1 https://example.com/page", "activateFrame 1"}));
    const auto& history = session().navigationStates().find({3, 1})->history;
    ASSERT_EQ(history.order.size(), 1u);
    // The order list holds identities, which are the keys into the entries map.
    const auto& entry = history.entries.at(history.order[0]);
    EXPECT_EQ(entry.order, 0);
    EXPECT_EQ(entry.title, "Holiday");
    // The entry keeps what the frame showed before the load, including its title and artifact, so
    // the image can be returned to after the page has taken its place.
    EXPECT_EQ(entry.content, image.content);
    EXPECT_EQ(entry.frame, image.id);
    EXPECT_EQ(entry.artifact, image.artifact);
    EXPECT_EQ(entry.reloadable, std::nullopt);
    EXPECT_EQ(history.current, entry.id);
    // The record and the history must name the same current entry.
    EXPECT_EQ(heldFrames(session()).records.at({3, 1}).historyEntry, entry.id);
    ASSERT_EQ(session().saveQueue().pending().size(), 1u);
    // The replacement queues one navigation change that carries the history with it. The pointer
    // is null for another kind of change, so it is asserted before use.
    const auto* queued =
        std::get_if<LibraryChange::Navigation>(&session().saveQueue().pending().begin()->second.change.value);
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->history.entries, (std::vector<HistoryEntry> {entry}));
    EXPECT_TRUE(queued->history.removed.empty());
    // The new entry is listed as created as well as present, and nothing is marked as removed.
    EXPECT_EQ(queued->history.created, (std::unordered_set<Identity<HistoryTag>> {entry.id}));
    EXPECT_EQ(feed().focusedDestinations.back(), "https://example.com/page");

    // A second load of the same frame adds no entry of its own.
    ASSERT_TRUE(session().submit(openURL("example.org"), replacing(image), false));
    EXPECT_EQ(session().navigationStates().find({3, 1})->history.order.size(), 1u);
}

TEST_F(FrameNavigationTest, FramesThatCannotBePointedElsewhere)
{
    // Shared by the targets that cannot be found or do not hold an editable page. A closing frame
    // gets another text, because trying again later may help there.
    const std::string gone = "This webpage is no longer available. Close the command bar and choose another tab.";
    MediaSource pdf;
    pdf.kind = MediaKind::pdf;
    MediaSource video;
    video.kind = MediaKind::video;
    auto archived = frame({3, 1}, FrameContent::webpage("https://a.test/"));
    archived.archivedAt = Date {};
    // The archive date was set on a local copy, so the held record has to be replaced for the
    // session to see it.
    heldFrames(session()).records.insert_or_assign({3, 1}, archived);
    const auto archiving = frame({3, 2}, FrameContent::webpage("https://b.test/"));
    // The record itself is not archived yet; its key in this map is enough to refuse navigation.
    // The callback does nothing because no archive is finished here.
    heldFrames(session()).pendingArchives[{3, 2}] = [] {};
    const auto document = frame({3, 3}, FrameContent::media(pdf));
    const auto movie = frame({3, 4}, FrameContent::media(video));
    const auto elsewhere = frame({4, 1}, FrameContent::webpage("https://c.test/"));
    const auto closing = frame({3, 5}, FrameContent::webpage("https://d.test/"));
    // Closing is reported by the bridge under the frame number, not by the record.
    bridge().infos[5].closing = true;
    // This frame has nothing wrong with it, so its refusal below can come from loading alone.
    const auto live = frame({3, 6}, FrameContent::webpage("https://e.test/"));

    // The row with the wrong plenix pairs two identities that both exist but do not belong
    // together, so finding the frame by identity alone is not enough.
    const struct {
        const char* name;
        Target target;
        std::string message;
    } rows[] = {
        {"archived", replacing(archived), gone},
        {"being archived", replacing(archiving), gone},
        {"a PDF", replacing(document), gone},
        {"a video", replacing(movie), gone},
        {"another plenix's frame", replacing(elsewhere), gone},
        {"the wrong frame for its plenix", Target {Target::Replace {shown, elsewhere.id}}, gone},
        {"a frame not loaded", Target {Target::Replace {shown, Identity<FrameTag>()}}, gone},
        {"closing", replacing(closing), "This webpage cannot navigate right now. Try again once it is ready."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(failureOf(session().submit(openURL("example.com"), row.target, false)), row.message) << row.name;
    // A busy plenix gives the unavailable text here, whereas a new tab in the same state is told
    // that the plenix is busy.
    session().loading.set(true);
    EXPECT_EQ(failureOf(session().submit(openURL("example.com"), replacing(live), false)), gone);
    session().loading.set(false);
    // None of the refusals may leave a change waiting to be saved.
    EXPECT_TRUE(session().saveQueue().pending().empty());
    // With loading off again the untouched page is editable, while the PDF stays refused.
    EXPECT_TRUE(session().editableWebpage({3, 6}).has_value());
    EXPECT_FALSE(session().editableWebpage({3, 3}).has_value());
}

TEST_F(FrameNavigationTest, IntentsVisitsAndSearches)
{
    commandbar::CommandBarVisit seen;
    seen.id = *platform::Uuid::parse("0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9");
    seen.address = "https://seen.test/";
    const CommandBarIntent revisit {CommandBarIntent::Revisit {seen}};
    // The visit is looked up in the feed even though the intent carries its address, so a visit
    // that has since been dropped cannot be opened.
    EXPECT_EQ(failureOf(session().submit(revisit, newTab(), false)),
        "This visit is no longer in this session’s history.");
    EXPECT_TRUE(heldFrames(session()).records.empty());
    feed().visits.push_back(seen);
    EXPECT_TRUE(session().submit(revisit, newTab(), false));
    // The new frame is number 10, the first one, so the refused attempt above did not create a
    // frame. The later numbers 11 and 12 show the same for the refusals between them.
    EXPECT_EQ(bridge().events.back(), "navigate 10 https://seen.test/");

    // An intent that names neither an address nor a search gives nothing to load.
    EXPECT_EQ(failureOf(session().submit({CommandBarIntent::ChangeTheme {}}, newTab(), false)),
        "Choose a web address or a Google search.");
    // A term made up of spaces counts as empty.
    EXPECT_EQ(failureOf(session().submit({CommandBarIntent::SearchOnGoogle {"   "}}, newTab(), false)),
        "Enter a search term.");
    ASSERT_TRUE(session().submit({CommandBarIntent::SearchOnGoogle {" a+b "}}, newTab(), false));
    // A term with content keeps its outer spaces, encoded as %20. The plus sign becomes %2B,
    // because a bare plus in a query is commonly read as a space.
    EXPECT_EQ(bridge().events.back(), "navigate 11 https://www.google.com/search?q=%20a%2Bb%20");
    EXPECT_EQ(feed().log.back(), "search  a+b ");

    // A bookmark is looked up in the dock by id and address.
    window->dock.dockEntries = {{"B1", "Docs", "https://docs.test/"}};
    // The identity matches but the address does not, so the result is refused as outdated instead
    // of opening either address.
    EXPECT_EQ(failureOf(
                  session().submit({CommandBarIntent::OpenBookmark {"B1", "https://other.test/"}}, newTab(), false)),
        "This bookmark has changed. Choose a current result.");
    ASSERT_TRUE(session().submit({CommandBarIntent::OpenBookmark {"B1", "https://docs.test/"}}, newTab(), false));
    EXPECT_EQ(bridge().events.back(), "navigate 12 https://docs.test/");
}

TEST_F(FrameNavigationTest, LoadingAFrame)
{
    frame({3, 1}, FrameContent::webpage("https://a.test/"));
    frame({3, 2}, imageContent());
    frame({3, 3}, FrameContent::webpage("https://c.test/"));
    // A page number other than zero marks the frame as having a live page.
    session().navigation({3, 3}).page = 77;
    auto& waiting = session().navigation({3, 1});
    // A traversal is left waiting to show that a direct load replaces it.
    waiting.webTraversal = WebTraversal {WebTraversal::Kind::requested, Identity<HistoryTag>()};

    session().navigate("https://x.test/", {3, 1});
    session().navigate("https://x.test/", {3, 3}); // a live page needs no content kind
    EXPECT_EQ(bridge().events,
        (std::vector<std::string> {"contentKind 1 1", "navigate 1 https://x.test/", "navigate 3 https://x.test/"}));
    EXPECT_FALSE(session().navigationStates().find({3, 1})->webTraversal.has_value());
    // Neither load adds a history entry or changes a record, so there is nothing to save.
    EXPECT_TRUE(session().saveQueue().pending().empty());

    // The development host loads through a history host once the frame has history.
    bridge().pageFactory = false;
    bridge().events.clear();
    session().navigate("https://y.test/", {3, 2});
    // Frame 2 held an image, which becomes its first history entry, so the frame now has history.
    // The address is therefore not sent to the bridge but kept as pending until the host is there,
    // and the one queued change comes from that new history.
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"historyHost 2"}));
    EXPECT_EQ(session().navigationStates().find({3, 2})->pendingURL, "https://y.test/");
    EXPECT_EQ(session().saveQueue().pending().size(), 1u);
}

TEST_F(FrameNavigationTest, SteppingThroughTheLogicalHistory)
{
    const auto record = frame({3, 1}, FrameContent::webpage("https://c.test/"));
    // An unset reloadable value marks an entry that cannot be fetched again by address.
    const auto entry = [&](const std::string& address, std::int64_t order, std::optional<bool> reloadable) {
        return HistoryEntry {Identity<HistoryTag>(), record.id, record.artifact, address,
            FrameContent::webpage(address), ViewerRestoration {}, order, reloadable};
    };
    const auto reloadable = entry("https://a.test/", 0, true);
    const auto posted = entry("https://b.test/", 1, std::nullopt);
    const auto shownEntry = entry("https://c.test/", 2, true);
    const auto engineHeld = entry("https://d.test/", 3, true);
    auto& state = session().navigation({3, 1});
    // The current entry is at index 2 of 0 to 3, and the steps below are counted from there.
    state.history = FrameHistory({reloadable, posted, shownEntry, engineHeld}, shownEntry.id);
    // The two maps are inverses of each other and have to be filled together: 41 leads to the
    // entry and the entry back to 41.
    state.history.engine[41] = engineHeld.id;
    state.history.engineEntries[engineHeld.id] = 41;
    // A pending download shows which steps cancel it and which leave it alone.
    state.pendingToken = "token";

    // From index 2 these steps lead to 7 and to -1, both outside the list. They return false
    // before anything is cancelled or sent.
    EXPECT_FALSE(session().traverseHistory(5, {3, 1}, false));
    EXPECT_FALSE(session().traverseHistory(-3, {3, 1}, false));
    EXPECT_TRUE(work.calls.empty()); // no download was cancelled
    EXPECT_TRUE(bridge().events.empty());

    EXPECT_TRUE(session().traverseHistory(1, {3, 1}, true));
    // Index 3 is held by the engine, so the step goes through its item 41 instead of loading the
    // address again.
    EXPECT_EQ(bridge().events.back(), "media traverse 1 [] [41]");
    EXPECT_EQ(work.calls.back(), "cancel download token");

    // The current entry has not moved, since no page has reported its arrival, so -2 leads to
    // index 0. The engine does not hold that entry, but it is reloadable and is loaded by address.
    EXPECT_TRUE(session().traverseHistory(-2, {3, 1}, false));
    EXPECT_EQ(bridge().events.back(), "navigate 1 https://a.test/");
    // The traversal remembers the entry it is heading for, so that the page's report can be
    // matched to it and not taken for a new visit.
    EXPECT_EQ(session().navigationStates().find({3, 1})->webTraversal,
        (WebTraversal {WebTraversal::Kind::requested, reloadable.id}));

    const auto sent = bridge().events.size();
    // Index 1 exists, so the step counts as handled and returns true, although its result is an
    // error text. The traversal left from the previous step is dropped.
    EXPECT_TRUE(session().traverseHistory(-1, {3, 1}, false));
    EXPECT_EQ(bridge().events.size(), sent); // a form submission is never replayed
    EXPECT_EQ(session().navigationStates().find({3, 1})->error.peek(), PlenixLibrarySession::freshNavigationText);
    EXPECT_FALSE(session().navigationStates().find({3, 1})->webTraversal.has_value());

    bridge().pageFactory = false;
    // Without a page factory the same step to index 0 asks for a history host, and the entry is
    // kept as the destination.
    EXPECT_TRUE(session().traverseHistory(-2, {3, 1}, true));
    EXPECT_EQ(bridge().events.back(), "historyHost 1 preserving");
    EXPECT_EQ(session().navigationStates().find({3, 1})->destination, reloadable.id);
}

TEST_F(FrameNavigationTest, InteractionAndDownloadCancellation)
{
    session().activeMedia.set(FrameTarget {3, 2});
    // An interaction outside any frame ends the active media and raises the revision, but must not
    // create a navigation state.
    session().userInteracted(std::nullopt);
    EXPECT_EQ(session().activeMedia.peek(), std::nullopt);
    EXPECT_EQ(session().interactionRevision(), 1u);
    EXPECT_TRUE(session().navigationStates().empty());
    // navigation() creates the state on first use, so the second interaction has somewhere to
    // store its revision, which is then 2.
    session().navigation({3, 1});
    session().userInteracted(FrameTarget {3, 1});
    EXPECT_EQ(session().navigationStates().find({3, 1})->relatedFocusRevision, 2u);

    session().cancelAcquisition({3, 1}); // no token
    EXPECT_TRUE(work.calls.empty());
    session().navigation({3, 1}).pendingToken = "gone";
    session().cancelAcquisition({3, 1}); // a token without a download
    EXPECT_TRUE(bridge().events.empty());
    // The token counts as a running download once it is listed here; holding a token is not enough
    // for a cancellation to be sent.
    work.downloads.insert("running");
    session().navigation({3, 1}).pendingToken = "running";
    session().cancelAcquisition({3, 1});
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"media cancel 1 [running] []"}));

    session().reloadImage({3, 2});
    EXPECT_EQ(work.calls.back(), "reload media 2");
}

TEST_F(FrameNavigationTest, ReturningToADownloadsSourceShowsItsTab)
{
    auto source = frame({3, 1}, FrameContent::webpage("https://a.test/file"), "Downloads");
    source.webpageCaption = SavedPageCaption {"https://a.test/file", "Files"};
    heldFrames(session()).records.insert_or_assign({3, 1}, source);
    frame({4, 1}, FrameContent::webpage("https://b.test/"));
    session().removeFromCatalog(other); // its frame stays loaded, its plenix has no position
    ASSERT_TRUE(heldFrames(session()).records.contains({4, 1}));

    // The last three rows each break one condition: the record, the catalogue entry or the
    // caller's check. None of them may start an activation.
    const struct {
        const char* name;
        FrameTarget target;
        bool holds;
        bool reduced;
        bool activates;
    } rows[] = {
        {"the source", {3, 1}, true, false, true},
        {"with motion reduced", {3, 1}, true, true, true},
        {"no record", {3, 9}, true, false, false},
        {"a plenix outside the catalogue", {4, 1}, true, false, false},
        {"a download that is no longer current", {3, 1}, false, false, false},
    };
    // The page stays preparing, so the activation stays pending for a look at it.
    bridge().residentPages[1] = 70;
    bridge().readiness = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Ends the activation of the previous row, which would otherwise look like a result of a
        // row that must not start one.
        session().cancelTabActivation(std::nullopt, false);
        int asked = 0;
        session().setReducesMotion([&] { return row.reduced; });
        // The check counts its calls, which shows later how often the activation asked and that it
        // kept this very function.
        session().returnToDownloadSource(row.target, [&, holds = row.holds] {
            ++asked;
            return holds;
        });
        if (!row.activates) {
            EXPECT_FALSE(session().tabActivation().current());
            continue;
        }
        ASSERT_TRUE(session().tabActivation().current());
        const auto& activation = *session().tabActivation().current();
        // Hides the fixture's plenix of the same name for the rest of the loop body.
        const auto& shown = activation.tab.frame;
        EXPECT_EQ(shown.id, source.id);
        EXPECT_EQ(shown.plenix, source.plenix);
        EXPECT_EQ(shown.artifact, source.artifact);
        EXPECT_EQ(shown.archivedAt, std::nullopt);
        // Described from the record's metadata: its caption, its address and its name.
        EXPECT_EQ(shown, commandbar::CommandBarFrame::from(savedMetadata(source)));
        // The caption's title takes precedence, and the record's own name is kept as an alias.
        EXPECT_EQ(shown.title, "Files");
        EXPECT_EQ(shown.address, "https://a.test/file");
        EXPECT_EQ(shown.aliases, (std::vector<std::string> {"Downloads"}));
        EXPECT_EQ(activation.tab.plenixName, "Work");
        EXPECT_EQ(activation.tab.document, std::nullopt);
        EXPECT_FALSE(activation.openedLink);
        EXPECT_EQ(activation.reduced, row.reduced);
        // The same check goes along for the activation's later steps.
        ASSERT_TRUE(activation.valid);
        const int before = asked;
        EXPECT_TRUE(activation.valid());
        EXPECT_EQ(asked, before + 1);
        EXPECT_GE(before, 3); // here, at the start and while preparing
        ASSERT_TRUE(activation.restore);
        activation.restore();
    }
    session().cancelTabActivation(std::nullopt, false);
    bridge().events.clear();
    // Without a check there is nothing to hold.
    session().returnToDownloadSource({3, 1}, {});
    EXPECT_FALSE(session().tabActivation().current());
    EXPECT_TRUE(bridge().events.empty());
    // Showing a tab is not a change to the library, so none of the rows may queue a save.
    EXPECT_TRUE(session().saveQueue().pending().empty());
}

TEST_F(FrameNavigationTest, MediaOwnersCountViewersTeardownsDownloadsAndTheImageDrop)
{
    struct Viewer : MediaRuntime { };
    // The first rows isolate one source at a time and the last adds them up: one viewer, one
    // teardown, one download and one drop make 4.
    const struct {
        const char* name;
        std::size_t viewers;
        std::size_t retiring;
        std::size_t downloads;
        bool drop;
        std::size_t expected;
    } rows[] = {
        {"nothing", 0, 0, 0, false, 0},
        {"running viewers", 2, 0, 0, false, 2},
        {"viewers tearing down", 0, 3, 0, false, 3},
        {"remote downloads", 0, 0, 2, false, 2},
        {"an image drop", 0, 0, 0, true, 1},
        {"all four", 1, 1, 1, true, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The map is keyed by frame, so the viewers need different frame numbers; with the same
        // number they would count as one.
        std::unordered_map<FrameTarget, std::shared_ptr<MediaRuntime>> running;
        for (std::size_t i = 0; i < row.viewers; ++i)
            running[FrameTarget {3, i + 1}] = std::make_shared<Viewer>();
        session().media.set(std::move(running));
        // Teardowns left from the previous row would otherwise be counted again.
        PlenixLibrarySessionTestAccess::retiring(session()) = {};
        const auto retiring = std::make_shared<Viewer>();
        // The same viewer is held repeatedly, and three holds count as three, so the count follows
        // holds and not distinct objects.
        for (std::size_t i = 0; i < row.retiring; ++i)
            session().retiring().hold(retiring);
        session().acquisitions().clear();
        for (std::size_t i = 0; i < row.downloads; ++i)
            session().acquisitions().admit("token-" + std::to_string(i), nullptr);
        session().setImageDrop({});
        // A drop adds one to the count while it is set, and the empty value above takes it away
        // again.
        if (row.drop)
            session().setImageDrop(PlenixLibrarySession::ImageDrop {"drop", FrameTarget {3, 1}});
        EXPECT_EQ(session().mediaOwnerCount(), row.expected);
    }

    // A reader of the count hears of a new viewer.
    int changes = 0;
    // The count is read for its observation alone. The single change that follows must be heard
    // once, even though the count is put together from several sources.
    const auto token = trackObservation([&] { (void)session().mediaOwnerCount(); }, [&] { ++changes; });
    session().media.mutate([](auto& running) { running[FrameTarget {3, 9}] = std::make_shared<Viewer>(); });
    EXPECT_EQ(changes, 1);
}

TEST_F(FrameNavigationTest, AnEntryThatNeedsAFreshNavigationEndsOnlyTheActivationWaitingForThisPage)
{
    const auto record = frame({3, 1}, FrameContent::webpage("https://b.test/"));
    const auto entry = [&](const std::string& address, std::int64_t order) {
        return HistoryEntry {Identity<HistoryTag>(), record.id, record.artifact, address,
            FrameContent::webpage(address), ViewerRestoration {}, order, std::nullopt};
    };
    const auto posted = entry("https://a.test/", 0);
    const auto current = entry("https://b.test/", 1);
    // The activation ends when both its frame and its page match the frame that failed. Zero
    // matches zero, as neither side has a page yet, but an awaited 0 against a bound 70 does not.
    const struct {
        const char* name;
        FrameTarget awaited;
        std::uint64_t awaitedPage;
        std::uint64_t boundPage;
        bool ends;
    } rows[] = {
        {"the frame's bound page", {3, 1}, 70, 70, true},
        {"a frame without a page yet", {3, 1}, 0, 0, true},
        {"another page of the frame", {3, 1}, 71, 70, false},
        {"a page not known yet", {3, 1}, 0, 70, false},
        {"another frame", {3, 2}, 70, 70, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto& state = session().navigation({3, 1});
        // Neither entry is reloadable or held by the engine, so a step of -1 from index 1 to index
        // 0 needs a fresh navigation.
        state.history = FrameHistory({posted, current}, current.id);
        state.page = row.boundPage;
        state.error.set(std::nullopt);
        // The activation starts blank, and the two fields being compared are filled in afterwards.
        PlenixLibrarySessionTestAccess::tabActivation(session()).start(
            std::make_shared<PlenixLibrarySession::TabActivation>());
        session().tabActivation().current()->target = row.awaited;
        session().tabActivation().current()->page = row.awaitedPage;
        EXPECT_TRUE(session().traverseHistory(-1, {3, 1}, false));
        // The frame's own error appears in every row, whether or not an activation was waiting.
        EXPECT_EQ(session().navigationStates().find({3, 1})->error.peek(), PlenixLibrarySession::freshNavigationText);
        EXPECT_EQ(!session().tabActivation().current(), row.ends);
        // The session-wide error is set just when an activation ends, because its caller is
        // waiting for an answer; in the other rows it must stay empty.
        EXPECT_EQ(session().operationError.peek(),
            row.ends ? std::optional<std::string>(PlenixLibrarySession::freshNavigationText) : std::nullopt);
        // Cleared so that a row expecting no error does not see the one from the row before.
        session().operationError.set(std::nullopt);
    }
}

} // namespace
} // namespace plenix::library::testing
