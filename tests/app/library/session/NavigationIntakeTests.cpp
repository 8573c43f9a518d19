// The navigation messages of a frame's page: what each kind changes, sends and saves.

#include "tests/app/library/session/NavigationTesting.h"

#include <nlohmann/json.hpp>

namespace plenix::library::testing {
namespace {

using Kind = native::BrowserEventKind;
using Json = nlohmann::json;

// Handle 3 has to be a registered plenix before the fixture's constructor runs its body, because
// frame() unwraps the lookup of that handle. NavigatingWindow registers it as "Work".
constexpr FrameTarget shownFrame {3, 1};
// The page number the fixture gives the frame and send() uses by default. A test passes another
// number, such as boundPage + 1, to play a page the frame has left.
constexpr std::uint64_t boundPage = 70;

// Restore documents and placeholder addresses carry history ids in lower case, so the expected
// strings must be lowered before they are compared or built.
std::string lower(std::string text)
{
    // The cast to unsigned char comes first because std::tolower is undefined for a negative char.
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

Json entry(std::int64_t id, const std::string& url)
{
    return {{"id", id}, {"url", url}, {"title", "T " + url}};
}

class NavigationIntakeTest : public ::testing::Test, public NavigatingWindow {
public:
    // NavigatingWindow is a base, so its session and its scenes already exist when this body adds
    // the frame.
    NavigationIntakeTest()
    {
        page = frame(shownFrame, FrameContent::webpage("https://a.test/"), "A page");
        // The page is written straight into the navigation state instead of arriving as a created
        // event. Tests can therefore compare the bridge's log from its very start.
        session().navigation(shownFrame).page = boundPage;
    }
    // The value goes to the session exactly as given, so a test can send text that is not JSON.
    // The event takes the same receive() path as the other browser events.
    void send(const std::string& value, std::uint64_t pageID = boundPage)
    {
        native::BrowserEvent made;
        made.setKind(Kind::pageMessage);
        made.plenixID = shownFrame.plenix;
        made.frameID = shownFrame.frame;
        made.pageID = pageID;
        made.value = value;
        session().receive(made);
    }
    void webHistory(std::vector<Json> entries, std::int64_t current, Json extra = Json::object())
    {
        // Pairs that start with a string make the JSON library build an object here. The update
        // below merges the top-level keys of extra into it, and a key that is already present
        // would be replaced.
        Json message {{"kind", "webHistory"}, {"entries", std::move(entries)}, {"currentIndex", current}};
        message.update(extra);
        send(message.dump());
    }
    FrameNavigationState& state() { return session().navigation(shownFrame); }
    // Returns a copy taken at the time of the call, and throws when the frame has no record, which
    // fails the test.
    FrameRecord stored() { return heldFrames(session()).records.at(shownFrame); }
    // The navigation change queued for the frame, when there is one.
    std::optional<LibraryChange::Navigation> queued()
    {
        // Pending changes are keyed by record, so the lookup uses the frame's id. An empty result
        // means either that nothing is queued or that the queued change is of another kind.
        const auto found = session().saveQueue().pending().find(session().recordKey(page.id.rawValue));
        if (found == session().saveQueue().pending().end())
            return std::nullopt;
        const auto* navigation = std::get_if<LibraryChange::Navigation>(&found->second.change.value);
        return navigation ? std::optional(*navigation) : std::nullopt;
    }
    // A saved history of three web entries a, b, c with b current.
    std::vector<HistoryEntry> savedThree()
    {
        std::vector<HistoryEntry> entries;
        for (const char* address : {"https://a.test/", "https://b.test/", "https://c.test/"}) {
            HistoryEntry made;
            made.frame = page.id;
            made.content = FrameContent::webpage(address);
            // The size before the push serves as the position, so a, b and c get orders 0, 1 and
            // 2.
            made.order = static_cast<std::int64_t>(entries.size());
            made.reloadable = true;
            entries.push_back(made);
        }
        // The second entry is selected, which leaves one entry on either side of it. The returned
        // copies keep the same ids, so tests can name entries by them.
        state().history = FrameHistory(entries, entries[1].id);
        return entries;
    }
    FrameRecord page;
};

TEST_F(NavigationIntakeTest, MalformedMessagesAndStalePagesChangeNothingButACancelIsHandled)
{
    // In turn: text that does not parse, an array instead of an object, a kind that is no string,
    // an object without a kind, and a kind nobody handles.
    for (const std::string value :
        {"not json", "[1,2]", R"({"kind":3})", R"({"other":"ready"})", R"({"kind":"unknown"})"}) {
        send(value);
        EXPECT_TRUE(bridge().events.empty()) << value;
        EXPECT_TRUE(session().saveQueue().pending().empty()) << value;
        EXPECT_TRUE(work.calls.empty()) << value;
    }
    // A pending address would make an accepted ready message send a link, as a later test shows.
    // With it set, an empty log proves that the stale ready message was dropped.
    state().pendingURL = "https://next.test/";
    send(R"({"kind":"ready"})", boundPage + 1);
    send(R"({"kind":"unavailable","message":"gone"})", boundPage + 1);
    EXPECT_TRUE(bridge().events.empty());
    EXPECT_EQ(state().error.peek(), std::nullopt);
    // A cancel is passed on even though its page is stale. The fake logs the kind and the frame
    // but not the token, hence "acquisition canceled 1".
    send(R"({"kind":"canceled","token":"t"})", boundPage + 1);
    EXPECT_EQ(work.calls, (std::vector<std::string> {"acquisition canceled 1"}));
    // The acquisition steps of the frame's own page go the same way.
    send(R"({"kind":"progress","token":"t","fraction":0.5})");
    EXPECT_EQ(work.calls.back(), "acquisition progress 1");
}

TEST_F(NavigationIntakeTest, ReadyRestoresTheSavedHistoryAtTheEntryToShow)
{
    const auto entries = savedThree();
    // Builds the text the page should receive. The comparison is by characters, and it works
    // because the JSON library writes object keys in sorted order, "entries" before "index".
    const auto document = [&](int index) {
        Json ids = Json::array();
        for (const auto& held : entries)
            ids.push_back(lower(held.id.text()));
        return Json {{"entries", ids}, {"index", index}}.dump();
    };
    // With b current the index is 1, and a destination of c overrides that with 2. A destination
    // that is not in the history gives 0, not the current entry's 1.
    const struct {
        const char* name;
        std::optional<Identity<HistoryTag>> destination;
        int index;
    } rows[] = {
        {"current b", std::nullopt, 1},
        {"destination c", entries[2].id, 2},
        {"unknown destination", Identity<HistoryTag>(), 0},
    };
    for (const auto& row : rows) {
        // The rows share one session, so what the previous row left is cleared. Setting restoring
        // to false makes the later check prove that this message turned it on.
        bridge().events.clear();
        state().destination = row.destination;
        state().restoring = false;
        send(R"({"kind":"ready"})");
        EXPECT_TRUE(state().restoring) << row.name;
        EXPECT_EQ(bridge().events, (std::vector<std::string> {"media restore 1 [] [" + document(row.index) + "]"}))
            << row.name;
    }
}

TEST_F(NavigationIntakeTest, ReadyWithoutSavedEntriesLoadsThePendingLink)
{
    // With neither saved entries nor a pending address there is nothing to load, so the bridge
    // must stay silent.
    send(R"({"kind":"ready"})");
    EXPECT_TRUE(bridge().events.empty());
    // Runs once with a referrer and once without. The missing one shows up as empty brackets in
    // the bridge's log, since value_or turns it into an empty string.
    for (const std::optional<std::string>& referrer :
        {std::optional<std::string>("https://from.test/"), std::optional<std::string>()}) {
        bridge().events.clear();
        state().pendingURL = "https://next.test/";
        state().pendingReferrer = referrer;
        send(R"({"kind":"ready"})");
        EXPECT_EQ(bridge().events,
            (std::vector<std::string> {"media link 1 [" + referrer.value_or("") + "] [https://next.test/]"}));
        // Both values are used up by the load. If they stayed, another ready message would load
        // the same link again.
        EXPECT_EQ(state().pendingURL, std::nullopt);
        EXPECT_EQ(state().pendingReferrer, std::nullopt);
    }
}

TEST_F(NavigationIntakeTest, TheFirstWebHistoryIsSavedWithTheFramesArtifactAndActivatesTheSelectedFrame)
{
    // The bridge must report this very frame as selected, or the expected "activateFrame 1" would
    // have no cause.
    bridge().selection.plenixID = 3;
    bridge().selection.frameID = 1;
    webHistory({entry(5, "about:blank"), entry(6, "https://a.test/")}, 1, {{"initialAddress", "https://a.test/"}});
    const auto change = queued();
    ASSERT_TRUE(change);
    const auto selectedEntry = state().history.selected();
    ASSERT_TRUE(selectedEntry);
    // The selected entry takes over the artifact the frame already had. The queued record and the
    // held record must then both name this entry, or the saved frame would point at a different
    // place than its history.
    EXPECT_EQ(selectedEntry->artifact, page.artifact);
    EXPECT_EQ(change->record.historyEntry, selectedEntry->id);
    EXPECT_EQ(stored().historyEntry, selectedEntry->id);
    EXPECT_EQ(feed().frames, (std::vector<Identity<FrameTag>> {page.id}));
    EXPECT_EQ(window->tabs.updated.size(), 1u);
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"contentKind 1 1", "activateFrame 1"}));
    EXPECT_EQ(work.calls, (std::vector<std::string> {"unload media 1"}));

    // The same selection again saves but neither unloads, re-indexes nor activates.
    bridge().events.clear();
    work.calls.clear();
    // Emptying the queue first makes the next queued() prove a new save and not the leftover of
    // the first one.
    withdrawPending(session().saveQueue());
    webHistory({entry(5, "about:blank"), entry(6, "https://a.test/")}, 1, {{"initialAddress", "https://a.test/"}});
    EXPECT_TRUE(queued());
    EXPECT_EQ(bridge().events, (std::vector<std::string> {"contentKind 1 1"}));
    EXPECT_TRUE(work.calls.empty());
    // The feed still holds the single update of the first message, while the tabs have been
    // updated a second time.
    EXPECT_EQ(feed().frames.size(), 1u);
    EXPECT_EQ(window->tabs.updated.size(), 2u);
}

TEST_F(NavigationIntakeTest, AWebHistoryWhileATraversalIsRequestedChangesNothing)
{
    // While a traversal is requested, reports from the engine must not touch the history. Nothing
    // is saved, sent or added, and this is not treated as an error.
    state().webTraversal = WebTraversal {WebTraversal::Kind::requested, Identity<HistoryTag>()};
    webHistory({entry(6, "https://a.test/")}, 0);
    EXPECT_FALSE(queued());
    EXPECT_TRUE(bridge().events.empty());
    EXPECT_TRUE(state().history.order.empty());
    EXPECT_EQ(state().error.peek(), std::nullopt);
    // The cancel message ends the traversal, so the state no longer holds one.
    send(R"({"kind":"webTraversalCanceled"})");
    EXPECT_FALSE(state().webTraversal.has_value());
}

TEST_F(NavigationIntakeTest, GoingBackSavesTheEntryLeftAsItWasAndAPendingAddressLoadsNext)
{
    webHistory({entry(1, "https://a.test/")}, 0);
    webHistory({entry(1, "https://a.test/"), entry(2, "https://b.test/")}, 1);
    // A copy of b is taken while it is current, to be compared with what is saved after leaving
    // it.
    const auto b = state().history.selected();
    ASSERT_TRUE(b);
    withdrawPending(session().saveQueue());
    bridge().events.clear();
    state().pendingURL = "https://later.test/";
    // The same two entries with index 0 mean that the page went back from b to a.
    webHistory({entry(1, "https://a.test/"), entry(2, "https://b.test/")}, 0);
    const auto change = queued();
    ASSERT_TRUE(change);
    const auto left = std::find_if(change->history.entries.begin(), change->history.entries.end(),
        [&](const HistoryEntry& held) { return held.id == b->id; });
    ASSERT_NE(left, change->history.entries.end());
    // The whole entry is compared, so any field altered on leaving b would fail here. The frame's
    // own content has meanwhile moved to a.
    EXPECT_EQ(*left, *b);
    EXPECT_EQ(stored().content, FrameContent::webpage("https://a.test/"));
    // The pending address must be the last event, after whatever the history message itself
    // caused, and it is cleared once sent. Forward is possible because b still lies ahead of a.
    EXPECT_EQ(bridge().events.back(), "navigate 1 https://later.test/");
    EXPECT_EQ(state().pendingURL, std::nullopt);
    EXPECT_TRUE(state().canForward.peek());
}

TEST_F(NavigationIntakeTest, AnEngineLeftOnAPlaceholderReplacesItOrAsksForAFreshNavigation)
{
    for (const bool reloadable : {true, false}) {
        SCOPED_TRACE(reloadable ? "reloadable" : "not reloadable");
        auto entries = savedThree();
        for (auto& held : entries)
            held.reloadable = reloadable;
        // savedThree() has already installed a history with b current. This replaces it with one
        // that has a current and carries the changed reloadable flags.
        state().history = FrameHistory(entries, entries[0].id);
        state().error.set(std::nullopt);
        bridge().events.clear();
        // The engine reports itself on a placeholder that names b, in lower case in the address
        // and as text() gives it in replacementEntry. The inner list stays a JSON array because
        // its elements are objects, not pairs that start with a string.
        Json message {{"kind", "history"},
            {"entries",
                {entry(1, std::string(PlenixLibrarySession::mediaPlaceholderPrefix) + lower(entries[1].id.text())),
                    entry(2, "https://c.test/")}},
            {"currentIndex", 0}, {"replacementEntry", entries[1].id.text()}};
        send(message.dump());
        const auto selectedEntry = state().history.selected();
        ASSERT_TRUE(selectedEntry);
        // Checked first because the std::get further down throws for any other kind of content.
        ASSERT_TRUE(std::holds_alternative<FrameContent::Webpage>(selectedEntry->content.value));
        const auto sent = std::find_if(bridge().events.begin(), bridge().events.end(),
            [](const std::string& event) { return event.starts_with("media replace"); });
        // A reloadable entry is put in the placeholder's place by its id and address. One that
        // cannot be reloaded sends no such request and shows the fresh navigation text instead.
        if (reloadable) {
            ASSERT_NE(sent, bridge().events.end());
            EXPECT_EQ(*sent,
                "media replace 1 [" + selectedEntry->id.text() + "] ["
                    + std::get<FrameContent::Webpage>(selectedEntry->content.value).address + "]");
            EXPECT_EQ(state().error.peek(), std::nullopt);
        } else {
            EXPECT_EQ(sent, bridge().events.end());
            EXPECT_EQ(state().error.peek(), std::string(PlenixLibrarySession::freshNavigationText));
        }
    }
}

TEST_F(NavigationIntakeTest, RestoreFailuresAndUnavailablePagesShowTheirSentences)
{
    state().restoring = true;
    PlenixLibrarySessionTestAccess::tabActivation(session()).start(
        std::make_shared<PlenixLibrarySession::TabActivation>());
    // The activation waits for exactly this frame and page, so the failed restore ends it as well
    // and the sentence also appears as the session's operation error.
    session().tabActivation().current()->target = shownFrame;
    session().tabActivation().current()->page = boundPage;
    send(R"({"kind":"restoreFailed"})");
    EXPECT_FALSE(state().restoring);
    EXPECT_EQ(state().error.peek(), "The saved browser history could not be restored. Retry the address.");
    EXPECT_FALSE(session().tabActivation().current());
    EXPECT_EQ(session().operationError.peek(), "The saved browser history could not be restored. Retry the address.");
    send(R"({"kind":"unavailable","message":"No page."})");
    EXPECT_EQ(state().error.peek(), "No page.");
    // Without a message there is no sentence to show, and the error from the previous message is
    // cleared, not kept.
    send(R"({"kind":"unavailable"})");
    EXPECT_EQ(state().error.peek(), std::nullopt);
}

} // namespace
} // namespace plenix::library::testing
