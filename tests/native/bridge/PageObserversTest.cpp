/*
 * Checks the two observers that follow a page through its DevTools events. The activity observer
 * sums up frames, audio contexts, media players and the digit sent by its page script as known,
 * edited and busy; the preview observer follows the loader of the main frame's current document
 * and signals paints and changes. Events and answers take effect before the scripted page's call
 * returns, so no test here waits. Both observers number their commands from a shared sequence, and
 * each must accept only the results of its own.
 */
#include "native/bridge/PageActivityObserver.h"
#include "native/bridge/PagePreviewObserver.h"

#include "ScriptedDevTools.h"

#include <gtest/gtest.h>

#include <tuple>

namespace plenix::native::testing {
namespace {

using nlohmann::json;
using Publication = std::tuple<bool, bool, bool>;

constexpr const char* mainFrameId = "4A1E0C2F9B";

// Collects every publication of one activity observer. The three flags stand for known, edited and
// busy, in this order.
class PageActivityTest : public ::testing::Test {
protected:
    std::shared_ptr<engine::windowless::DevToolsSequence> sequence =
        std::make_shared<engine::windowless::DevToolsSequence>();
    ScriptedDevTools page;
    std::vector<Publication> publications;
    // Declared last, so it is destroyed before the page it is attached to and the list its
    // callback fills.
    std::shared_ptr<PageActivityObserver> activity = PageActivityObserver::create(sequence,
        [this](bool known, bool edited, bool busy) { publications.emplace_back(known, edited, busy); });

    // Attached, every command answered, and the main frame's script reported "0".
    void attachKnown()
    {
        activity->attach(page);
        page.replay("activity-setup");
        // The recorded session answers the commands and brings the first report, so each test
        // starts from a known, unedited and idle page.
        ASSERT_EQ(publications.back(), Publication(true, false, false));
    }
    // Needs at least one publication. Attaching makes one at once, so this holds after any attach.
    Publication last() const { return publications.back(); }
    // Context 7 is the one in which the recorded set-up runs the script for the main frame.
    void binding(const std::string& payload, int context = 7)
    {
        page.event("Runtime.bindingCalled",
            json {{"name", "plenixActivity"}, {"payload", payload}, {"executionContextId", context}});
    }
};

TEST_F(PageActivityTest, FirstPublicationHappensDuringAttachAsUnknown)
{
    // Ids go on from the last one issued: after 4, the seven commands take 5 to 11.
    sequence->lastIssued = 4;
    activity->attach(page);
    ASSERT_EQ(publications, (std::vector<Publication> {{false, false, false}}));
    // All commands go out without waiting for answers, so their order matters: the binding is
    // requested before the script that reports through it.
    EXPECT_EQ(page.methods(),
        (std::vector<std::string> {"Page.enable", "Page.getFrameTree", "Runtime.enable", "Runtime.addBinding",
            "WebAudio.enable", "Media.enable", "Page.addScriptToEvaluateOnNewDocument"}));
    EXPECT_EQ(page.sent.front().id, 5);
    EXPECT_EQ(page.sent.back().id, 11);
    EXPECT_EQ(page.sent.back().parameters["source"], PageActivityObserver::activityScript());
}

TEST_F(PageActivityTest, BecomesKnownOnceEveryFrameReportedAWholeWalk)
{
    activity->attach(page);
    page.replay("activity-setup");
    EXPECT_EQ(publications, (std::vector<Publication> {{false, false, false}, {true, false, false}}));
    // A new frame waits for its report; an incomplete walk is not known.
    page.event("Page.frameAttached", json {{"frameId", "CHILD"}, {"parentFrameId", mainFrameId}});
    EXPECT_EQ(last(), Publication(false, false, false));
    // The context's auxData ties id 9 to the new frame. Only through this can a later binding call
    // from context 9 count as that frame's report.
    page.event("Runtime.executionContextCreated",
        json {{"context", {{"id", 9}, {"name", "PlenixActivity"}, {"auxData", {{"frameId", "CHILD"}}}}}});
    binding("4", 9);
    EXPECT_EQ(last(), Publication(false, false, false));
    binding("0", 9);
    EXPECT_EQ(last(), Publication(true, false, false));
}

TEST_F(PageActivityTest, PageOfMoreThan128FramesIsNeverKnown)
{
    activity->attach(page);
    json children = json::array();
    // 128 children and the main frame make 129 frames, one above the limit.
    for (int i = 0; i < 128; ++i)
        children.push_back({{"frame", {{"id", "F" + std::to_string(i)}, {"parentId", mainFrameId}}}});
    const json tree = {{"frameTree", {{"frame", {{"id", mainFrameId}}}, {"childFrames", children}}}};
    // Goes through a copy, because an answer may lead to new commands and so change the list
    // during the loop.
    for (const SentCommand& command : std::vector<SentCommand>(page.sent))
        page.answer(command, command.method == "Page.getFrameTree" ? tree : json::object());
    page.event("Runtime.executionContextCreated",
        json {{"context", {{"id", 7}, {"name", "PlenixActivity"}, {"auxData", {{"frameId", mainFrameId}}}}}});
    binding("0");
    // Looks at every publication and not just the last, so being known for a moment would fail
    // too.
    for (const auto& publication : publications)
        EXPECT_FALSE(std::get<0>(publication));
}

TEST_F(PageActivityTest, RunningAudioContextsAreBusyAndSuspendedOnesAreNot)
{
    attachKnown();
    struct Case {
        const char* state;
        bool busy;
    };
    // All three states belong to the same context A1, so the newest state has to replace the one
    // before it.
    for (const Case c : {Case {"suspended", false}, Case {"running", true}, Case {"closed", false}}) {
        SCOPED_TRACE(c.state);
        page.event("WebAudio.contextChanged",
            json {{"context", {{"contextId", "A1"}, {"contextType", "realtime"}, {"contextState", c.state}}}});
        EXPECT_EQ(last(), Publication(true, false, c.busy));
    }
    page.event("WebAudio.contextCreated", json {{"context", {{"contextId", "A2"}, {"contextState", "running"}}}});
    // The context is still running when it goes away. Its removal alone has to end the busy state.
    page.event("WebAudio.contextWillBeDestroyed", json {{"contextId", "A2"}});
    EXPECT_EQ(last(), Publication(true, false, false));
}

TEST_F(PageActivityTest, PlayersStayBusyUntilEachPausesEndsOrIsDestroyed)
{
    attachKnown();
    // The event's value is JSON text inside the JSON, hence the dump(), and the observer has to
    // parse it a second time.
    const auto events = [&](const char* player, const char* name) {
        page.event("Media.playerEventsAdded",
            json {{"playerId", player}, {"events", {{{"timestamp", 2.0}, {"value", json {{"event", name}}.dump()}}}}});
    };
    page.event("Media.playersCreated", json {{"players", {"P1", "P2", "P3"}}});
    // New players count as busy before they report anything, so playback that has just begun is
    // not missed.
    EXPECT_EQ(last(), Publication(true, false, true));
    events("P1", "kPause");
    events("P2", "kEnded");
    // Two of the three players have stopped, and P3 alone keeps the page busy.
    EXPECT_EQ(last(), Publication(true, false, true));
    events("P3", "kWebMediaPlayerDestroyed");
    EXPECT_EQ(last(), Publication(true, false, false));
    // A pause is not final: the player is still followed and makes the page busy again when it
    // plays.
    events("P1", "kPlay");
    EXPECT_EQ(last(), Publication(true, false, true));
    events("P1", "kPause");
    EXPECT_EQ(last(), Publication(true, false, false));
    // The browser may announce a player alone or in a list, and both forms have to be understood.
    page.event("Media.playerCreated", json {{"player", {{"playerId", "P4"}}}});
    EXPECT_EQ(last(), Publication(true, false, true));
}

TEST_F(PageActivityTest, BindingPayloadsOtherThanOneDigitUpToSevenAreIgnored)
{
    attachKnown();
    // Two digits, a digit above 7, a letter, nothing and a sign: each leaves the last publication
    // as it was.
    for (const char* payload : {"12", "8", "a", "", "-1"}) {
        SCOPED_TRACE(payload);
        binding(payload);
        EXPECT_EQ(last(), Publication(true, false, false));
    }
    // Another world's context is not the script's.
    binding("3", 99);
    EXPECT_EQ(last(), Publication(true, false, false));
    // The digit is a set of flags: 1 is an edit, 2 is busy and 4 an incomplete walk. So 3 = 1 + 2
    // gives edited and busy on a page that is still known.
    binding("3");
    EXPECT_EQ(last(), Publication(true, true, true));
}

TEST_F(PageActivityTest, EditsLastUntilTheMainFrameNavigates)
{
    attachKnown();
    binding("1");
    // The later 0 says that nothing is edited at present, yet the edit stays on record, since the
    // document has been changed once.
    binding("0");
    EXPECT_EQ(last(), Publication(true, true, false));
    page.event("Page.frameNavigated",
        json {{"frame", {{"id", mainFrameId}, {"loaderId", "L2"}, {"url", "http://127.0.0.1:8080/b"}}}});
    // The new document has no edits, but its script has not reported either, so the page is
    // unknown again.
    EXPECT_EQ(last(), Publication(false, false, false));
}

TEST_F(PageActivityTest, OneUnreadableOrOversizedEventMakesThePageUnreliableForGood)
{
    // The first text has 32,768 characters of padding, 32,779 in all, and would parse if it were
    // read. The second is short but not JSON.
    for (const std::string& parameters :
        {std::string("{\"name\":\"" + std::string(32'768, 'x') + "\"}"), std::string("not json")}) {
        SCOPED_TRACE(parameters.size());
        // Closing comes first, because the old observer is attached to the page that the next line
        // replaces.
        activity->close();
        page = ScriptedDevTools();
        publications.clear();
        activity = PageActivityObserver::create(sequence,
            [this](bool known, bool edited, bool busy) { publications.emplace_back(known, edited, busy); });
        attachKnown();
        page.event("Runtime.bindingCalled", std::string_view(parameters));
        EXPECT_EQ(last(), Publication(false, false, false));
        // A navigation, a new context and a clean report would make any other page known again.
        // Here they must not, since the event that was lost may have carried a change.
        page.event("Page.frameNavigated", json {{"frame", {{"id", mainFrameId}}}});
        page.event("Runtime.executionContextCreated",
            json {{"context", {{"id", 8}, {"name", "PlenixActivity"}, {"auxData", {{"frameId", mainFrameId}}}}}});
        binding("0", 8);
        EXPECT_EQ(last(), Publication(false, false, false));
    }
}

TEST_F(PageActivityTest, DetachedAgentOrRefusedCommandIsUnreliable)
{
    attachKnown();
    // After a detach no more events come, so the last state can no longer be vouched for.
    page.detach();
    EXPECT_EQ(last(), Publication(false, false, false));

    ScriptedDevTools refusing;
    // Without Media.enable no player would be announced, and the page could play media unnoticed.
    // The one publication expected is the unknown state from attaching.
    refusing.refused = {"Media.enable"};
    publications.clear();
    auto other = PageActivityObserver::create(sequence,
        [this](bool known, bool edited, bool busy) { publications.emplace_back(known, edited, busy); });
    other->attach(refusing);
    for (const SentCommand& command : std::vector<SentCommand>(refusing.sent))
        refusing.answer(command, json::object());
    EXPECT_EQ(publications, (std::vector<Publication> {{false, false, false}}));
    other->close();
}

TEST_F(PageActivityTest, ResultsOfOtherIdsAndEventsAfterClosePublishNothing)
{
    attachKnown();
    const std::size_t before = publications.size();
    // No command has been issued with this id, so the result belongs to neither observer and must
    // be passed over.
    page.result(sequence->lastIssued + 1, false, "{}");
    page.event("Network.requestWillBeSent", json::object());
    EXPECT_EQ(publications.size(), before);
    activity->close();
    // This payload would change all but the first flag if the observer were still listening.
    binding("3");
    page.detach();
    EXPECT_EQ(publications.size(), before);
    EXPECT_EQ(page.observerCount(), 0u);
}

// Starts every test with the preview observer attached and the first document, loader L1, adopted.
// Unlike the media fixture's setUp(), SetUp() here is run by GoogleTest itself.
class PagePreviewTest : public ::testing::Test {
protected:
    std::shared_ptr<engine::windowless::DevToolsSequence> sequence =
        std::make_shared<engine::windowless::DevToolsSequence>();
    ScriptedDevTools page;
    int changes = 0;
    // The callback has no arguments, so counting its calls is all there is to check besides the
    // observer's own state.
    std::shared_ptr<PagePreviewObserver> preview = PagePreviewObserver::create(sequence, [this] { ++changes; });

    void SetUp() override
    {
        preview->attach(page);
        page.replay("preview-setup");
        ASSERT_EQ(preview->loaderId(), "L1");
    }
    void lifecycle(const char* name, const char* loader, const char* frame = mainFrameId)
    {
        page.event("Page.lifecycleEvent", json {{"frameId", frame}, {"loaderId", loader}, {"name", name}});
    }
};

TEST_F(PagePreviewTest, FirstContentfulPaintWithoutFirstPaintPaintsOnce)
{
    EXPECT_EQ(page.sent[5].parameters["source"], PagePreviewObserver::previewScript());
    // DevTools reports a frame's address without its fragment, so #top must not keep the new
    // document from being matched.
    preview->beginDocument("http://127.0.0.1:8080/second.html#top");
    page.replay("preview-second-document");
    EXPECT_EQ(preview->loaderId(), "L2");
    EXPECT_TRUE(preview->painted());
    // A document that goes from unpainted to painted signals a single change.
    EXPECT_EQ(changes, 1);
    // Waiting for contentful paint reads the same document as painted too.
    preview->setWaitsForContentfulPaint(true);
    EXPECT_TRUE(preview->painted());
}

TEST_F(PagePreviewTest, SubframeOrPreviousLoaderChangesNothing)
{
    preview->beginDocument("http://127.0.0.1:8080/second.html");
    // The old document's navigation and paints are not the new one's.
    page.event("Page.frameNavigated",
        json {{"frame", {{"id", mainFrameId}, {"loaderId", "L1"}, {"url", "http://127.0.0.1:8080/second.html"}}}});
    // The address is the expected one, but L1 is the loader of the document being left. The
    // observer goes on waiting with no loader.
    EXPECT_EQ(preview->loaderId(), "");
    page.event("Page.frameNavigated",
        json {{"frame", {{"id", mainFrameId}, {"loaderId", "L2"}, {"url", "http://127.0.0.1:8080/second.html"}}}});
    ASSERT_EQ(preview->loaderId(), "L2");
    // Each of the next two paints is right in one respect only: the first comes from the main
    // frame with the old loader, the second has the new loader but comes from a subframe.
    lifecycle("firstPaint", "L1");
    lifecycle("firstPaint", "L2", "SUBFRAME");
    // A subframe may load the very address that is awaited. Its parentId shows that it is not the
    // main document.
    page.event("Page.frameNavigated",
        json {{"frame",
            {{"id", "SUBFRAME"}, {"parentId", mainFrameId}, {"loaderId", "L9"},
                {"url", "http://127.0.0.1:8080/second.html"}}}});
    EXPECT_FALSE(preview->painted());
    EXPECT_EQ(preview->loaderId(), "L2");
    EXPECT_EQ(changes, 0);
    lifecycle("firstPaint", "L2");
    EXPECT_TRUE(preview->painted());
    EXPECT_EQ(changes, 1);
}

TEST_F(PagePreviewTest, BlankDocumentIsAdoptedWithoutALoader)
{
    preview->beginDocument("about:blank");
    page.event("Page.frameNavigated",
        json {{"frame", {{"id", mainFrameId}, {"loaderId", "L3"}, {"url", "about:blank"}}}});
    // The blank page's own loader L3 is not taken over, so the paints below have nothing to match.
    EXPECT_EQ(preview->loaderId(), "");
    lifecycle("firstPaint", "L3");
    // An empty loader id equals the empty one stored, and still must not count as a match.
    lifecycle("firstPaint", "");
    EXPECT_FALSE(preview->painted());
    EXPECT_EQ(changes, 0);
}

TEST_F(PagePreviewTest, BindingCallsChangeUntilClose)
{
    const json call = {{"name", "plenixPreviewChanged"}, {"payload", "changed"}, {"executionContextId", 3}};
    page.event("Runtime.bindingCalled", call);
    page.event("Runtime.bindingCalled", json {{"name", "plenixPreviewChanged"}, {"payload", "other"}});
    page.event("Runtime.bindingCalled", json {{"name", "plenixActivity"}, {"payload", "changed"}});
    // Both the binding's name and the payload have to fit, so only the first of the three calls
    // counts.
    EXPECT_EQ(changes, 1);
    preview->beginDocument("http://127.0.0.1:8080/second.html");
    // L2 is adopted before closing, so that the paint further down would count if the observer
    // were still attached.
    page.event("Page.frameNavigated",
        json {{"frame", {{"id", mainFrameId}, {"loaderId", "L2"}, {"url", "http://127.0.0.1:8080/second.html"}}}});
    preview->close();
    page.event("Runtime.bindingCalled", call);
    lifecycle("firstPaint", "L2");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(page.observerCount(), 0u);
}

TEST(DevToolsSequenceTest, ObserversOfOnePageShareStrictlyIncreasingIdsAndClaimOnlyTheirOwn)
{
    auto sequence = std::make_shared<engine::windowless::DevToolsSequence>();
    ScriptedDevTools page;
    std::vector<Publication> publications;
    int changes = 0;
    auto activity =
        PageActivityObserver::create(sequence, [&](bool a, bool b, bool c) { publications.emplace_back(a, b, c); });
    auto preview = PagePreviewObserver::create(sequence, [&] { ++changes; });
    // The order of attaching decides the ids: the preview's six commands get 1 to 6 and the
    // activity observer's seven get 7 to 13.
    preview->attach(page);
    activity->attach(page);
    for (std::size_t i = 0; i < page.sent.size(); ++i)
        EXPECT_EQ(page.sent[i].id, static_cast<std::int32_t>(i + 1));
    // The preview's frame-tree id answered with a tree of many frames does not reach the activity observer.
    const SentCommand previewTree = page.sent[1];
    json children = json::array();
    // 200 children are above the activity observer's limit of 128. If it took this answer for its
    // own, the page could never become known below.
    for (int i = 0; i < 200; ++i)
        children.push_back({{"frame", {{"id", "F" + std::to_string(i)}, {"parentId", mainFrameId}}}});
    page.answer(previewTree,
        {{"frameTree",
            {{"frame", {{"id", mainFrameId}, {"loaderId", "L1"}, {"url", "http://127.0.0.1:8080/"}}},
                {"childFrames", children}}}});
    EXPECT_EQ(preview->loaderId(), "L1");
    // Skips the preview's six commands and answers only the activity observer's, with a tree of
    // one frame.
    for (const SentCommand& command : std::vector<SentCommand>(page.sent.begin() + 6, page.sent.end()))
        page.answer(command,
            command.method == "Page.getFrameTree" ? json {{"frameTree", {{"frame", {{"id", mainFrameId}}}}}}
                                                  : json::object());
    page.event("Runtime.executionContextCreated",
        json {{"context", {{"id", 2}, {"name", "PlenixActivity"}, {"auxData", {{"frameId", mainFrameId}}}}}});
    page.event("Runtime.bindingCalled", json {{"name", "plenixActivity"}, {"payload", "0"}, {"executionContextId", 2}});
    // Being known shows that the observer used its own small tree and not the large one.
    EXPECT_EQ(publications.back(), Publication(true, false, false));
    activity->close();
    preview->close();
}

} // namespace
} // namespace plenix::native::testing
