/*
 * Checks how a main-frame PDF or image is taken out of the page's hands and saved to a file. A
 * paused response that qualifies is held and reported as a candidate with a token; accept()
 * streams its body into a new file, commit() then loads the entry, and decline(), cancel(), a new
 * navigation, the deadline or a bad body end the hold. Tokens and generations keep late calls from
 * acting on a newer document. Most tests play the browser's side step by step, answering each
 * command before the next one can follow.
 */
#include "MediaNavigationFixture.h"

#include <filesystem>

namespace plenix::native::testing {
namespace {

// Shared by the failures where the body itself is wrong: too short, too long, a chunk above the
// read size, or base64 that does not decode.
const char* const incompleteMessage = "The resource is incomplete or could not be saved.";

using MediaNavigationTest = MediaNavigationFixture;

TEST_F(MediaNavigationTest, SetUpSendsItsCommandsWithTheSharedIdsAndReportsReady)
{
    setUp();
    EXPECT_EQ(page->methods(), (std::vector<std::string> {"Page.enable", "Fetch.enable", "Target.getTargetInfo"}));
    // The sequence starts fresh with each test, so the three commands carry ids 1, 2 and 3 without
    // a gap.
    for (std::size_t i = 0; i < page->sent.size(); ++i)
        EXPECT_EQ(page->sent[i].id, static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(countOf("unavailable"), 0u);
}

TEST_F(MediaNavigationTest, NinthPauseBeforeSetUpFinishedEndsSetUpAsFailed)
{
    // Neither enable command is answered, so set-up is still open while the pauses pile up. Eight
    // are held back and the ninth ends it.
    media->attach(page);
    ASSERT_NE(page->next("Page.enable"), nullptr);
    ASSERT_NE(page->next("Fetch.enable"), nullptr);
    for (int pause = 0; pause < 9; ++pause)
        page->event("Fetch.requestPaused", requestPause("r" + std::to_string(pause), documentUrl));
    // Checked without waiting: both events must already be there when the ninth pause has been
    // delivered.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "ready");
    EXPECT_EQ(events[0].second, (json {{"success", false}}));
    EXPECT_EQ(events[1].first, "unavailable");
    EXPECT_EQ(events[1].second["message"],
        "Native media inspection is unavailable. Ordinary browsing remains available; reopen the page to retry.");
    ASSERT_NE(page->next("Fetch.disable"), nullptr);
    // The queued pauses were dropped with the failed set-up, and an answer arriving late changes nothing.
    page->answer(page->sent[1], json::object());
    // Gives a wrongly continued pause or a resumed set-up the chance to show before the counts are
    // taken.
    settle();
    EXPECT_EQ(page->count("Fetch.continueRequest"), 0u);
    EXPECT_EQ(page->count("Target.getTargetInfo"), 0u);
    EXPECT_EQ(countOf("ready"), 1u);
}

TEST_F(MediaNavigationTest, SetUpFailuresForTestRunsReportReadyFalse)
{
    for (const auto failure : {MediaSetupFailure::fetch, MediaSetupFailure::target}) {
        SCOPED_TRACE(static_cast<int>(failure));
        fresh(failure);
        media->attach(page);
        ASSERT_TRUE(page->next("Page.enable"));
        // The failing command takes the place of a real one. For fetch it replaces Fetch.enable,
        // so nothing else needs an answer; for target it replaces the later command, so
        // Fetch.enable has to succeed first.
        if (failure == MediaSetupFailure::target)
            page->answer(*page->next("Fetch.enable"), json::object());
        const SentCommand* rejected = page->next("Plenix.unsupported");
        ASSERT_NE(rejected, nullptr);
        // -32601 is the JSON-RPC code for an unknown method, and the last argument marks the
        // answer as an error.
        page->answer(*rejected, {{"code", -32601}, {"message", "'Plenix.unsupported' wasn't found"}}, false);
        ASSERT_TRUE(waitFor([&] { return found("ready"); }));
        // The default is the opposite of what is expected, so a payload without the key fails the
        // test too.
        EXPECT_EQ(found("ready")->value("success", true), false);
        EXPECT_NE(found("unavailable"), nullptr);
        // Interception is switched off in both cases, since requests paused with nobody to
        // continue them would hang the page.
        EXPECT_NE(page->next("Fetch.disable"), nullptr);
    }
}

// One response and whether it must be held. For held cases the headers need the type first and the
// length second, because the checks read them by position.
struct ResponseCase {
    const char* name;
    int status;
    json headers;
    const char* method;
    bool candidate;
};

TEST_F(MediaNavigationTest, OnlyWholeUnencodedMediaWithinItsSizeLimitIsHeld)
{
    // The two names differ in letter case on purpose of the lookup: a length sent as
    // content-length has to be found like Content-Length.
    const auto typed = [](const char* type, std::int64_t length) {
        return json::array({{{"name", "Content-Type"}, {"value", type}},
            {{"name", "content-length"}, {"value", std::to_string(length)}}});
    };
    const auto with = [](json headers, const char* name, const char* value) {
        headers.push_back({{"name", name}, {"value", value}});
        return headers;
    };
    // A PDF may have up to 64 MiB, 64 × 1,048,576 = 67,108,864 bytes, and an image of 128 MiB,
    // 134,217,728 bytes, is still held. The other rows change one property each: the type is
    // compared without case or parameters, identity counts as no encoding, and a missing or zero
    // length, a 206 status, an attachment or a POST sends the response on to the page.
    const ResponseCase cases[] = {
        {"pdf at its limit", 200, typed("application/pdf", 67'108'864), "GET", true},
        {"pdf one byte over", 200, typed("application/pdf", 67'108'865), "GET", false},
        {"image at its limit", 200, typed("image/png", 134'217'728), "GET", true},
        {"video one byte over", 200, typed("video/mp4", 134'217'729), "GET", false},
        {"type with parameters", 200, typed("Application/PDF; qs=0.9", 10), "GET", true},
        {"partial content", 206, typed("application/pdf", 10), "GET", false},
        {"gzip", 200, with(typed("image/jpeg", 10), "Content-Encoding", "gzip"), "GET", false},
        {"identity", 200, with(typed("image/jpeg", 10), "Content-Encoding", "identity"), "GET", true},
        {"no length", 200, json::array({{{"name", "Content-Type"}, {"value", "image/webp"}}}), "GET", false},
        {"empty", 200, typed("image/webp", 0), "GET", false},
        {"attachment", 200, with(typed("application/pdf", 10), "Content-Disposition", "Attachment; filename=a.pdf"),
            "GET", false},
        {"inline", 200, with(typed("application/pdf", 10), "Content-Disposition", "inline"), "GET", true},
        {"post", 200, typed("application/pdf", 10), "POST", false},
        {"html", 200, typed("text/html", 10), "GET", false},
    };
    for (const ResponseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new page and an empty event list, a candidate from the row before would
        // satisfy the wait.
        fresh();
        setUp();
        request("doc", documentUrl, c.method);
        page->event("Fetch.requestPaused", responsePause("doc", documentUrl, c.status, c.headers, c.method));
        if (c.candidate) {
            ASSERT_TRUE(waitFor([&] { return found("candidate"); }, 10000));
            // The kind follows from the media type alone, so image/png gives image and
            // application/pdf gives pdf.
            EXPECT_EQ(found("candidate")->value("mediaKind", ""),
                std::string(c.headers[0]["value"]).starts_with("image") ? "image" : "pdf");
            // Reading the size as an int is enough here, as the largest held row, 134,217,728,
            // lies well below 2,147,483,647.
            EXPECT_EQ(found("candidate")->value("bytes", 0), std::stoll(c.headers[1]["value"].get<std::string>()));
            settle();
            // The single command is the one that request() caused. A second would mean that the
            // held response had been released to the page.
            EXPECT_EQ(page->count("Fetch.continueRequest"), 1u);
        } else {
            // A response that is not held goes on with the same command as a request does, and the
            // page then shows it as usual.
            const SentCommand* continued = page->next("Fetch.continueRequest");
            ASSERT_NE(continued, nullptr);
            EXPECT_EQ(continued->parameters["requestId"], "doc");
            EXPECT_EQ(found("candidate"), nullptr);
        }
    }
}

TEST_F(MediaNavigationTest, RedirectKeepsTheFirstRequestedAddressAsOriginal)
{
    setUp();
    // No response comes between the two requests, which is how a redirect looks here: the
    // navigation is the same, only the address has moved.
    request("first", "http://127.0.0.1:8080/latest");
    request("second", documentUrl);
    page->event("Fetch.requestPaused",
        responsePause("second", documentUrl, 200,
            json::array({{{"name", "Content-Type"}, {"value", "application/pdf"}},
                {{"name", "Content-Length"}, {"value", "5"}}})));
    ASSERT_TRUE(waitFor([&] { return found("candidate"); }));
    EXPECT_EQ(found("candidate")->value("original", ""), "http://127.0.0.1:8080/latest");
    EXPECT_EQ(found("candidate")->value("url", ""), documentUrl);
    // A new navigation forgets it.
    media->navigating(1);
    // Navigating away gives up the held response, so its request has to be failed and its token
    // reported as canceled.
    ASSERT_NE(page->next("Fetch.failRequest"), nullptr);
    ASSERT_TRUE(waitFor([&] { return found("canceled"); }));
    request("third", documentUrl);
    page->event("Fetch.requestPaused",
        responsePause("third", documentUrl, 200,
            json::array({{{"name", "Content-Type"}, {"value", "application/pdf"}},
                {{"name", "Content-Length"}, {"value", "5"}}})));
    // Waits for the count, because the candidate of the first navigation is still in the list and
    // found() would return it at once.
    ASSERT_TRUE(waitFor([&] { return countOf("candidate") == 2; }));
    EXPECT_EQ(found("candidate")->value("original", ""), documentUrl);
    // The generation is the number last given to navigating(), and 0 before the first call.
    EXPECT_EQ(found("candidate")->value("generation", 0u), 1u);
}

TEST_F(MediaNavigationTest, AcceptedBodyIsStreamedIntoANewFileAndTheDocumentIsAborted)
{
    const std::string token = candidate();
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(found("candidate")->value("original", ""), documentUrl);
    const auto path = folder.path() / "report.pdf";
    media->accept(token, path.string());
    page->replay("media-body");
    ASSERT_TRUE(waitFor([&] { return found("acquired"); }));
    // Compares the whole payload, so an extra or missing key fails as well. The generation is 0
    // because navigating() was not called.
    EXPECT_EQ(*found("acquired"), (json {{"token", token}, {"path", path.string()}, {"generation", 0}}));
    // Eight characters of header, a line feed and %%E make up the 12 bytes that the response
    // announced.
    EXPECT_EQ(readAll(path), "%PDF-1.7\n%%E");
    // Only the owner may read and write the file. The mask limits the comparison to the nine read,
    // write and execute bits.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Committing loads the entry and keeps the file.
    media->commit(token, "0F8E4C1A-5B6D-4E7F-8A9B-1C2D3E4F5A6B", false);
    // The entry id becomes the fragment of a blank page's address, and exactly one load is
    // expected.
    EXPECT_EQ(page->loads,
        (std::vector<std::string> {"about:blank#plenix-media-0F8E4C1A-5B6D-4E7F-8A9B-1C2D3E4F5A6B"}));
    // A late clean-up would remove the file or report a cancellation, so both are checked after
    // the queue has settled.
    settle();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(countOf("canceled"), 0u);
}

TEST_F(MediaNavigationTest, ShortBodyFailsAndRemovesItsFile)
{
    const std::string token = candidate();
    const auto path = folder.path() / "short.pdf";
    media->accept(token, path.string());
    page->replay("media-short-body");
    // Waits for canceled and then reads failed without a check, so failed has to be reported no
    // later than canceled, and the file must be gone by then.
    ASSERT_TRUE(waitFor([&] { return found("canceled"); }));
    EXPECT_EQ(*found("failed"), (json {{"token", token}, {"message", incompleteMessage}}));
    EXPECT_EQ(countOf("acquired"), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MediaNavigationTest, BodyLongerThanAnnouncedFails)
{
    const std::string token = candidate();
    const auto path = folder.path() / "long.pdf";
    media->accept(token, path.string());
    page->answer(*page->next("Fetch.takeResponseBodyAsStream"), {{"stream", "s"}});
    // These are 13 characters against 12 announced. With eof false, the failure can only come from
    // the excess and not from an early end.
    page->answer(*page->next("IO.read"), {{"data", "0123456789abc"}, {"eof", false}});
    ASSERT_TRUE(waitFor([&] { return found("canceled"); }));
    EXPECT_EQ(found("failed")->value("message", ""), incompleteMessage);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MediaNavigationTest, ReadsAskForChunksOf65536BytesAndProgressIsAtLeastATenthOfASecondApart)
{
    const std::string token = candidate();
    const auto path = folder.path() / "chunked.pdf";
    media->accept(token, path.string());
    page->answer(*page->next("Fetch.takeResponseBodyAsStream"), {{"stream", "s"}});
    // One answer to a read, the time that passes before it, and whether it must cause a progress
    // event.
    struct Step {
        std::chrono::milliseconds after;
        json answer;
        bool progress;
    };
    // The recorded document announces 12 bytes; one chunk comes base64-encoded.
    const Step steps[] = {
        {std::chrono::milliseconds(0), {{"data", "%PD"}, {"eof", false}}, true},
        {std::chrono::milliseconds(50), {{"data", "F-1"}, {"eof", false}}, false},
        {std::chrono::milliseconds(50), {{"data", "LjcK"}, {"base64Encoded", true}, {"eof", false}}, true},
        {std::chrono::milliseconds(99), {{"data", "%"}, {"eof", false}}, false},
        {std::chrono::milliseconds(1), {{"data", "%E"}, {"eof", true}}, false},
    };
    // Time runs 0, 50, 100, 199 and 200 ms over the five chunks. The first reports 3 of 12 bytes;
    // the second is only 50 ms later and stays silent; the third is 100 ms after the first and
    // reports 9, since LjcK decodes to three bytes. The fourth comes 99 ms after that. The fifth
    // would be due again, but it ends the body.
    std::size_t progresses = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.answer.dump());
        const SentCommand* read = page->next("IO.read");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->parameters, (json {{"handle", "s"}, {"size", 65'536}}));
        // The clock moves before the answer, because the gap is measured when a chunk arrives.
        clock.advance(step.after);
        page->answer(*read, step.answer);
        if (step.progress) {
            ++progresses;
            // Waiting here makes sure that the progress has been reported before the clock moves
            // on for the next chunk.
            ASSERT_TRUE(waitFor([&] { return countOf("progress") == progresses; }));
        }
    }
    ASSERT_TRUE(waitFor([&] { return found("acquired"); }));
    EXPECT_EQ(countOf("progress"), 2u) << "the last chunk acquires instead";
    EXPECT_EQ(events[0].first, "ready");
    std::vector<double> fractions;
    for (const auto& [name, payload] : events)
        if (name == "progress")
            fractions.push_back(payload.value("fraction", 0.0));
    // 0.25 and 0.75 have exact binary forms, so comparing doubles for equality works.
    EXPECT_EQ(fractions, (std::vector<double> {3.0 / 12, 9.0 / 12}));
    EXPECT_EQ(readAll(path), "%PDF-1.7\n%%E");
}

TEST_F(MediaNavigationTest, AChunkLargerThanAReadOrUndecodableFailsAndRemovesItsFile)
{
    struct Row {
        const char* name;
        json answer;
        const char* message;
    };
    // 65,537 characters are one more than a read asks for, and @ is not in the base64 alphabet. An
    // answer without data counts as a broken transfer, not as an incomplete body, hence the
    // different message.
    const Row rows[] = {
        {"more than was asked for", {{"data", std::string(65'537, 'x')}, {"eof", false}}, incompleteMessage},
        {"broken base64", {{"data", "@@@@"}, {"base64Encoded", true}, {"eof", false}}, incompleteMessage},
        {"no data", {{"eof", true}}, "The resource transfer was interrupted."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        setUp();
        request("doc", documentUrl);
        // The announced 200,000 bytes leave room for both chunks, 65,536 + 65,537 = 131,073, so
        // the first row fails for the size of its chunk and not for the total.
        json headers = json::array(
            {{{"name", "Content-Type"}, {"value", "image/png"}}, {{"name", "Content-Length"}, {"value", "200000"}}});
        page->event("Fetch.requestPaused", responsePause("doc", documentUrl, 200, headers));
        ASSERT_TRUE(waitFor([&] { return found("candidate"); }, 10000));
        const auto path = folder.path() / (std::string(row.name) + ".png");
        media->accept(found("candidate")->value("token", ""), path.string());
        page->answer(*page->next("Fetch.takeResponseBodyAsStream"), {{"stream", "s"}});
        // A whole read of 65,536 bytes is taken, and the next one asked for.
        page->answer(*page->next("IO.read"), {{"data", std::string(65'536, 'x')}, {"eof", false}});
        const SentCommand* read = page->next("IO.read");
        ASSERT_NE(read, nullptr);
        page->answer(*read, row.answer);
        // The file check below does not wait, so the file has to be removed by the time the
        // failure can be seen.
        ASSERT_TRUE(waitFor([&] { return found("failed"); }));
        EXPECT_EQ(found("failed")->value("message", ""), row.message);
        EXPECT_EQ(countOf("acquired"), 0u);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(MediaNavigationTest, ExistingPathOrLinkIsNeverWrittenNorRemoved)
{
    struct Case {
        const char* name;
        bool link;
    };
    for (const Case c : {Case {"existing file", false}, Case {"link", true}}) {
        SCOPED_TRACE(c.name);
        fresh();
        const std::string token = candidate();
        const auto target = folder.path() / (std::string(c.name) + "-target");
        folder.write(target.filename().string(), "keep");
        auto path = target;
        // The link points at a file that exists. Opening the path in the ordinary way would follow
        // it and overwrite the target.
        if (c.link) {
            path = folder.path() / "link.pdf";
            std::filesystem::create_symlink(target, path);
        }
        media->accept(token, path.string());
        page->answer(*page->next("Fetch.takeResponseBodyAsStream"), {{"stream", "s"}});
        ASSERT_TRUE(waitFor([&] { return found("canceled"); }));
        EXPECT_EQ(found("failed")->value("message", ""), "Cannot create the resource cache file.");
        // Read through the link in the second case, so this also shows that the link itself was
        // left in place.
        EXPECT_EQ(readAll(path), "keep");
        EXPECT_EQ(readAll(target), "keep");
    }
}

TEST_F(MediaNavigationTest, AcceptWithAnEarlierTokenOrAfterANewGenerationDoesNothing)
{
    const std::string first = candidate();
    // Declining sends the held response on to the page and leaves room for a second candidate.
    media->decline(first);
    ASSERT_NE(page->next("Fetch.continueRequest"), nullptr);
    request("interception-2", documentUrl);
    page->event("Fetch.requestPaused",
        responsePause("interception-2", documentUrl, 200,
            json::array({{{"name", "Content-Type"}, {"value", "application/pdf"}},
                {{"name", "Content-Length"}, {"value", "5"}}})));
    ASSERT_TRUE(waitFor([&] { return countOf("candidate") == 2; }));
    const std::string second = found("candidate")->value("token", "");
    // Another response is held at this moment, so the token must be compared; holding something is
    // not enough to start a transfer.
    media->accept(first, (folder.path() / "a.pdf").string());
    settle();
    EXPECT_EQ(page->count("Fetch.takeResponseBodyAsStream"), 0u);

    // The token is still the latest one, but the new generation has already ended its hold.
    // Generations may skip numbers, here from 0 to 4.
    media->navigating(4);
    media->accept(second, (folder.path() / "b.pdf").string());
    settle();
    EXPECT_EQ(page->count("Fetch.takeResponseBodyAsStream"), 0u);
    ASSERT_TRUE(waitFor([&] { return found("canceled"); }));
    EXPECT_EQ(found("canceled")->value("token", ""), second);
}

TEST_F(MediaNavigationTest, StreamHandleArrivingAfterCancelIsClosed)
{
    const std::string token = candidate();
    media->accept(token, (folder.path() / "late.pdf").string());
    const SentCommand* take = page->next("Fetch.takeResponseBodyAsStream");
    ASSERT_NE(take, nullptr);
    // Copied because cancel() sends further commands, after which the pointer may no longer be
    // good.
    const SentCommand request = *take;
    media->cancel(token);
    ASSERT_NE(page->next("Fetch.failRequest"), nullptr);
    page->answer(request, {{"stream", "stream-late"}});
    // The browser keeps a stream open until it is closed, so a handle that nobody will read still
    // has to be given back.
    const SentCommand* closed = page->next("IO.close");
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->parameters, (json {{"handle", "stream-late"}}));
    ASSERT_TRUE(waitFor([&] { return found("canceled"); }));
    EXPECT_EQ(page->count("IO.read"), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "late.pdf"));
}

TEST_F(MediaNavigationTest, DeadlineFailsTheHeldResponse)
{
    const std::string token = candidate();
    // The fake clock stood still during candidate(), so the hold is 59 seconds old here and 60
    // after the next step, which is when it ends.
    clock.advance(std::chrono::seconds(59));
    settle();
    EXPECT_EQ(found("failed"), nullptr);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitFor([&] { return found("canceled"); }));
    EXPECT_EQ(*found("failed"),
        (json {{"token", token}, {"message", "Resource acquisition timed out. Retry the address."}}));
    EXPECT_NE(page->last("Fetch.failRequest"), nullptr);
}

TEST_F(MediaNavigationTest, OversizedOrUnreadablePauseDisablesInspection)
{
    // The first text is valid JSON but not an object. The second is an object whose padding alone
    // has 262,144 characters, 262,160 with the rest around it.
    for (const std::string& parameters :
        {std::string("[1]"), "{\"requestId\":\"" + std::string(262'144, 'x') + "\"}"}) {
        fresh();
        setUp();
        // Passed as raw text, since a json value could not carry the parameters exactly as
        // written.
        page->event("Fetch.requestPaused", std::string_view(parameters));
        // The pause cannot be read and so cannot be continued by its id. Interception is turned
        // off as a whole to let the page go on.
        ASSERT_NE(page->next("Fetch.disable"), nullptr);
        EXPECT_EQ(found("unavailable")->value("message", ""),
            "This page exceeded the media inspection limit. Ordinary browsing remains available.");
    }
}

TEST_F(MediaNavigationTest, CommandsBeyondThirtyTwoOutstandingFailAtOnce)
{
    setUp();
    // Nothing is answered, so the first 32 traversals stay outstanding and those numbered 32 to 39
    // are refused, which gives the 8 events below.
    for (int i = 0; i < 40; ++i)
        media->traverse(i);
    // Each refused traversal says so and asks for a report; the first report waits in flight.
    EXPECT_EQ(countOf("unavailable"), 8u);
    settle();
    // Still 32 after settling: a refused command is dropped and not sent later.
    EXPECT_EQ(page->count("Page.navigateToHistoryEntry"), 32u);
}

TEST_F(MediaNavigationTest, NothingHappensAfterClose)
{
    setUp();
    media->close();
    // Counted after close(), so commands that closing itself may send do not matter.
    const std::size_t sent = page->sent.size();
    page->event("Fetch.requestPaused", requestPause("late", documentUrl));
    page->event("Page.frameNavigated", json {{"frame", {{"id", mainFrameId}, {"url", documentUrl}}}});
    media->history();
    media->restore({{"entries", {"0F8E4C1A-5B6D-4E7F-8A9B-1C2D3E4F5A6B"}}, {"index", 0}});
    settle();
    EXPECT_EQ(page->sent.size(), sent);
    EXPECT_EQ(page->observerCount(), 0u);
    // The one event is the ready from set-up.
    EXPECT_EQ(events.size(), 1u);
}

} // namespace
} // namespace plenix::native::testing
