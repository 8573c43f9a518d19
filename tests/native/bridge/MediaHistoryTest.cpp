/*
 * Tests the history side of media navigation against a scripted page: restoring entries, reporting
 * the current history, replacing, traversing and committing. A test calls a method of media, takes
 * the command it sent with next(), and answers it or replays a recorded exchange. The results
 * arrive as name and payload pairs in events. Since sent commands are marked as consumed,
 * comparing sent.size() with consumed after settle() shows that nothing further was sent.
 */
#include "MediaNavigationFixture.h"

#include "platform/Uuid.h"

namespace plenix::native::testing {
namespace {

const json savedEntries = {"0F8E4C1A-5B6D-4E7F-8A9B-1C2D3E4F5A6B", "1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D",
    "2B3C4D5E-6F7A-4B8C-9D0E-1F2A3B4C5D6E"};

// A history of a single entry, which is also the current one. Tests vary only its address, as that
// decides what is reported.
json historyAnswer(const std::string& current)
{
    return {{"currentIndex", 0},
        {"entries", json::array({{{"id", 4}, {"url", current}, {"title", ""}, {"transitionType", "typed"}}})}};
}

class MediaHistoryTest : public MediaNavigationFixture {
protected:
    void SetUp() override
    {
        // The fixture's own start-up sends commands and may raise events. Both are put aside here
        // so that each test sees only what it caused itself.
        setUp();
        events.clear();
        page->consumed = page->sent.size();
    }

    // Answers the next history request with one entry at `current`.
    void answerHistory(const std::string& current = documentUrl)
    {
        const SentCommand* request = page->next("Page.getNavigationHistory");
        // A failed ASSERT returns from this helper only, so the calling test goes on and may
        // report further failures.
        ASSERT_NE(request, nullptr);
        page->answer(*request, historyAnswer(current));
    }
};

TEST_F(MediaHistoryTest, RestoreEndingAtTheLastEntrySendsOnlyTheScriptThenReports)
{
    media->restore({{"entries", savedEntries}, {"index", 2}});
    page->replay("history-restore-last");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "history");
    EXPECT_EQ(events[0].second["currentIndex"], 2);
    EXPECT_EQ(events[0].second["entries"].size(), 3u);
    settle();
    EXPECT_EQ(page->count("Runtime.evaluate"), 1u);
}

TEST_F(MediaHistoryTest, RestoreEndingEarlierMovesBackAndReportsOnArrival)
{
    // Index 0 is two entries before the last of the three, so running the script is not enough and
    // the page has to move back before the report.
    media->restore({{"entries", savedEntries}, {"index", 0}});
    page->replay("history-restore-first");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "history");
    EXPECT_EQ(events[0].second["currentIndex"], 0);
}

TEST_F(MediaHistoryTest, RestoreInProgressHoldsReportsAndRunsItsScriptOnce)
{
    // While the restore lasts, navigations report nothing and a load does not run the script again.
    media->restore({{"entries", {savedEntries[0]}}, {"index", 0}});
    // The script is taken but left unanswered, which keeps the restore in progress for the events
    // below.
    ASSERT_NE(page->next("Runtime.evaluate"), nullptr);
    page->event("Page.frameNavigated", json {{"frame", {{"id", mainFrameId}, {"url", "about:blank"}}}});
    page->event("Page.loadEventFired", json {{"timestamp", 3.5}});
    settle();
    EXPECT_EQ(page->count("Runtime.evaluate"), 1u);
    EXPECT_EQ(page->count("Page.getNavigationHistory"), 0u);
}

TEST_F(MediaHistoryTest, MalformedRestoreRequestsChangeNothing)
{
    json many = json::array();
    // 129 entries are one more than the accepted 128.
    for (int i = 0; i < 129; ++i)
        many.push_back(platform::Uuid::random().text());
    // Each request breaks one rule: too many entries, an index equal to the size, a negative
    // index, an index given as text, an entry that is not a UUID and would break out of a quoted
    // script string, an entry that is not text, an empty list, no list, and an array where an
    // object belongs.
    const json requests[] = {
        {{"entries", many}, {"index", 0}},
        {{"entries", savedEntries}, {"index", 3}},
        {{"entries", savedEntries}, {"index", -1}},
        {{"entries", savedEntries}, {"index", "0"}},
        {{"entries", {savedEntries[0], "');alert(1);('"}}, {"index", 0}},
        {{"entries", {savedEntries[0], 7}}, {"index", 0}},
        {{"entries", json::array()}, {"index", 0}},
        {{"index", 0}},
        json::array({savedEntries, 0}),
    };
    for (const json& request : requests) {
        SCOPED_TRACE(request.dump().substr(0, 120));
        media->restore(request);
    }
    settle();
    EXPECT_EQ(page->sent.size(), page->consumed);
    EXPECT_TRUE(events.empty());
    // 128 entries are accepted.
    many.erase(many.begin());
    // Index 127 is the last valid one for 128 entries, so both limits are met exactly.
    media->restore({{"entries", many}, {"index", 127}});
    EXPECT_NE(page->next("Runtime.evaluate"), nullptr);
}

TEST_F(MediaHistoryTest, ThrowingRestoreScriptFailsAndHistoryReportsAgain)
{
    media->restore({{"entries", savedEntries}, {"index", 1}});
    page->replay("history-restore-throws");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (std::pair<std::string, json> {"restoreFailed", json::object()}));
    media->history();
    answerHistory();
    EXPECT_EQ(events.back().first, "history");
    // Still one: asking for the history after the failure does not run the restore script again.
    EXPECT_EQ(page->count("Runtime.evaluate"), 1u);
}

TEST_F(MediaHistoryTest, RequestsDuringAReportCauseExactlyOneMore)
{
    media->history();
    const SentCommand* first = page->next("Page.getNavigationHistory");
    ASSERT_NE(first, nullptr);
    // These three arrive while the first request is unanswered. They merge into one follow-up, so
    // four calls lead to two requests and two reports.
    for (int i = 0; i < 3; ++i)
        media->history();
    settle();
    EXPECT_EQ(page->count("Page.getNavigationHistory"), 1u);
    page->answer(*first, historyAnswer(documentUrl));
    answerHistory();
    settle();
    EXPECT_EQ(page->count("Page.getNavigationHistory"), 2u);
    EXPECT_EQ(countOf("history"), 2u);
}

TEST_F(MediaHistoryTest, AnswerFromAnEarlierGenerationIsDroppedButTheFurtherReportIsMade)
{
    media->history();
    const SentCommand* first = page->next("Page.getNavigationHistory");
    ASSERT_NE(first, nullptr);
    media->history();
    // The new generation makes the pending answer stale. The history() call just before it is
    // still owed a report, which is why a second request follows the dropped answer.
    media->navigating(2);
    page->answer(*first, historyAnswer(documentUrl));
    EXPECT_EQ(countOf("history"), 0u);
    answerHistory();
    EXPECT_EQ(countOf("history"), 1u);
}

TEST_F(MediaHistoryTest, ReloadableFollowsTheCommittedMethodOfTheCurrentGeneration)
{
    struct Case {
        const char* name;
        const char* method;
        bool commits;
        // No value means that the payload must not contain the key at all, which differs from
        // containing false.
        std::optional<bool> reloadable;
    };
    const Case cases[] = {
        {"no commit", "GET", false, std::nullopt},
        {"post", "POST", true, false},
        {"get", "GET", true, true},
    };
    std::uint64_t generation = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own generation, 11, 12 and 13, so a method committed in one case
        // cannot count for the next.
        media->navigating(++generation);
        media->setNavigationMethod(c.method);
        if (c.commits)
            media->committed();
        else
            media->history();
        answerHistory();
        ASSERT_EQ(events.back().first, "history");
        const json& payload = events.back().second;
        if (c.reloadable)
            EXPECT_EQ(payload.value("reloadable", !*c.reloadable), *c.reloadable);
        else
            EXPECT_FALSE(payload.contains("reloadable"));
    }
}

TEST_F(MediaHistoryTest, SameDocumentAddressIsReportedUpToItsLimit)
{
    const std::string base = "http://127.0.0.1:8080/a#";
    for (const std::size_t length : {std::size_t {16'384}, std::size_t {16'385}}) {
        SCOPED_TRACE(length);
        events.clear();
        // Pads the whole address to the wanted length. The base has 24 characters, so 16,360 are
        // added for the accepted case and 16,361 for the one that is too long.
        const std::string url = base + std::string(length - base.size(), 'x');
        page->event("Page.navigatedWithinDocument", json {{"frameId", mainFrameId}, {"url", url}});
        answerHistory(url);
        ASSERT_EQ(events.back().first, "history");
        // An address over the limit loses only its sameDocumentAddress event; the history report
        // is made in both cases.
        EXPECT_EQ(countOf("sameDocumentAddress"), length <= 16'384 ? 1u : 0u);
    }
    // Another frame's navigation is not the page's.
    page->event("Page.navigatedWithinDocument", json {{"frameId", "CHILD"}, {"url", base}});
    settle();
    EXPECT_EQ(page->sent.size(), page->consumed);
}

TEST_F(MediaHistoryTest, FailedTraversalIsUnavailableAndStillReports)
{
    media->traverse(12);
    const SentCommand* move = page->next("Page.navigateToHistoryEntry");
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->parameters, (json {{"entryId", 12}}));
    // The final false marks the command as failed. The failure is reported first, and a history
    // request follows so the reported state matches the page again.
    page->answer(*move, {{"code", -32000}, {"message", "No entry with passed id"}}, false);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second["message"], "The browser could not traverse this history entry. Retry its address.");
    answerHistory();
    EXPECT_EQ(events.back().first, "history");
}

TEST_F(MediaHistoryTest, ReplacementQuotesTheAddressAndIsReportedOnceOffTheBlankEntry)
{
    const std::string address = "http://127.0.0.1:8080/a'b\"c</script>";
    const std::string entry = "2B3C4D5E-6F7A-4B8C-9D0E-1F2A3B4C5D6E";
    // An entry that is not a UUID stops the replacement before any command is sent.
    media->replace(address, "not-a-uuid");
    settle();
    EXPECT_EQ(page->sent.size(), page->consumed);
    media->replace(address, entry);
    const SentCommand* evaluate = page->next("Runtime.evaluate");
    ASSERT_NE(evaluate, nullptr);
    // The address is written as JSON inside an array, so the double quote is escaped and the
    // single quote can stay. Pasting it between plain quotes would let it end the string early.
    EXPECT_EQ(evaluate->parameters["expression"],
        "location.replace(([\"http://127.0.0.1:8080/a'b\\\"c</script>\"])[0])");
    media->history();
    // While the page is still on the blank address of the entry, the replacement has not arrived
    // and stays pending. The next report with another address carries it, and the one after that
    // no longer does.
    answerHistory("about:blank#plenix-media-" + entry);
    EXPECT_FALSE(events.back().second.contains("replacementEntry"));
    media->history();
    answerHistory(address);
    EXPECT_EQ(events.back().second.value("replacementEntry", ""), entry);
    media->history();
    answerHistory(address);
    EXPECT_FALSE(events.back().second.contains("replacementEntry"));
}

TEST_F(MediaHistoryTest, LinksOpenWithTheirReferrer)
{
    media->openLink("http://127.0.0.1:8080/next", "http://127.0.0.1:8080/");
    const SentCommand* navigate = page->next("Page.navigate");
    ASSERT_NE(navigate, nullptr);
    EXPECT_EQ(navigate->parameters,
        (json {{"url", "http://127.0.0.1:8080/next"}, {"referrer", "http://127.0.0.1:8080/"},
            {"transitionType", "link"}}));
}

TEST_F(MediaHistoryTest, CommitOfAnExistingEntryReportsOrFailsWhenThePageMoved)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved);
        // Starts each round afresh, so the file and events of the kept case cannot satisfy the
        // checks of the moved one.
        fresh();
        const std::string token = candidate();
        media->accept(token, (folder.path() / (moved ? "moved.pdf" : "kept.pdf")).string());
        page->replay("media-body");
        ASSERT_TRUE(waitFor([&] { return found("acquired"); }));
        const std::string entry = "0F8E4C1A-5B6D-4E7F-8A9B-1C2D3E4F5A6B";
        // The kept address spells the entry in lower case while the commit uses upper case, so the
        // comparison must ignore case. The moved address names a different entry.
        page->mainFrame = moved ? "about:blank#plenix-media-1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D"
                                : "about:blank#plenix-media-0f8e4c1a-5b6d-4e7f-8a9b-1c2d3e4f5a6b";
        media->commit(token, entry, true);
        if (moved) {
            ASSERT_TRUE(waitFor([&] { return found("canceled"); }));
            EXPECT_EQ(found("failed")->value("message", ""),
                "The history entry changed during reload. Retry the address.");
            // The body had already been acquired, so a commit that fails must also remove the
            // file.
            EXPECT_FALSE(std::filesystem::exists(folder.path() / "moved.pdf"));
        } else {
            answerHistory(page->mainFrame);
            EXPECT_EQ(events.back().first, "history");
            EXPECT_TRUE(std::filesystem::exists(folder.path() / "kept.pdf"));
        }
        // Committing onto an existing entry loads nothing in the main frame, whether it succeeds
        // or fails.
        EXPECT_TRUE(page->loads.empty());
    }
}

} // namespace
} // namespace plenix::native::testing
