/*
 * Copies a fake document to a real file through a candidate and checks the bytes written and the
 * messages sent on the way. accept() starts the copy, which asks the document for one block of up
 * to 65536 bytes after another. Answers come back over the main queue, so the tests run the event
 * loop until a closing message, "acquired" or "canceled", has arrived. Time comes from a fake
 * clock, so the time limit is reached by advancing it, not by waiting.
 */
#include "app/downloads/model/ChromiumOriginalPDF.h"

#include "../files/DownloadTestFolders.h"
#include "PDFSavingTesting.h"
#include "platform/Clock.h"
#include "platform/Timers.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace plenix::downloads {
namespace {

using plenix::testing::waitFor;
using testing::FakeDocument;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;
using Answer = FakeDocument::Answer;
using nlohmann::json;

class OriginalPDFTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureApplication(); }

    // Makes a candidate over the document's source, with a fixed token and original address. Its
    // messages are appended to `messages` in the order they are sent. The callback holds a pointer
    // to the fixture, so a candidate must not send anything after the fixture is gone.
    std::shared_ptr<ChromiumOriginalPDF> candidate(FakeDocument& document)
    {
        return ChromiumOriginalPDF::make("TOKEN", "http://127.0.0.1/original.pdf", document.source,
            [this](const std::string& name, json payload) { messages.emplace_back(name, std::move(payload)); },
            {timers, platform::MainQueue::executor()});
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& [name, payload] : messages)
            result.push_back(name);
        return result;
    }

    // True once the copy has sent its last message. "failed" does not count, because "canceled"
    // still follows it, and a wait that stopped at "failed" could look at the list too early.
    bool ended() const
    {
        const auto all = names();
        return std::find_if(all.begin(), all.end(), [](const std::string& name) {
            return name == "acquired" || name == "canceled";
        }) != all.end();
    }

    platform::FakeClock clock;
    // Built on the clock, which must therefore be declared first and destroyed last.
    platform::TimerService timers {clock};
    TempFolder folder;
    std::vector<std::pair<std::string, json>> messages;
};

TEST_F(OriginalPDFTest, ACopyReadsBlocksInOrderAndTellsEachTenthButNotTheWhole)
{
    struct Case {
        const char* name;
        std::uint32_t length;
        // The expected reads as offset and count, in the order the document was asked.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> reads;
        std::vector<double> fractions;
    };
    // A fraction is the bytes copied so far over the length, and the block that completes the file
    // sends none. 200000 bytes are three blocks of 65536 and a rest of 3392: the first three
    // blocks report about 0.33, 0.66 and 0.98, each in a new tenth, and the fourth leads straight
    // to "acquired". One whole block therefore reports no progress at all.
    const std::vector<Case> cases = {
        {"an empty document", 0, {}, {}},
        {"one whole block", 65536, {{0, 65536}}, {}},
        {"one byte more", 65537, {{0, 65536}, {65536, 1}}, {65536.0 / 65537.0}},
        {"four blocks", 200000, {{0, 65536}, {65536, 65536}, {131072, 65536}, {196608, 3392}},
            {65536.0 / 200000, 131072.0 / 200000, 196608.0 / 200000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and is shared by the cases, so what the last case left
        // must go first.
        messages.clear();
        FakeDocument document(c.length);
        const auto offer = candidate(document);
        const auto path = folder.path() / (std::string(c.name) + ".pdf");
        offer->accept(path.string());
        ASSERT_TRUE(waitFor([&] { return ended(); }));

        EXPECT_EQ(document.reads, c.reads);
        std::vector<std::string> expected(c.fractions.size(), "progress");
        expected.push_back("acquired");
        EXPECT_EQ(names(), expected);
        for (std::size_t i = 0; i < c.fractions.size(); ++i)
            EXPECT_DOUBLE_EQ(messages[i].second["fraction"].get<double>(), c.fractions[i]);
        // The closing message carries the token alone, with no path or size.
        EXPECT_EQ(messages.back().second, (json {{"token", "TOKEN"}}));
        const std::string written = readFile(path);
        EXPECT_EQ(PDFBytes(written.begin(), written.end()), document.bytes);
        // The copy is for its owner only: mode 0600, with no bits for group or others.
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_FALSE(offer->copying());
    }
}

TEST_F(OriginalPDFTest, TheOfferAndItsCancellationAreEachSentOnce)
{
    FakeDocument document(10);
    const auto offer = candidate(document);
    offer->offer();
    offer->offer();
    ASSERT_EQ(names(), (std::vector<std::string> {"candidate"}));
    EXPECT_EQ(messages[0].second,
        (json {{"token", "TOKEN"}, {"mediaKind", "pdf"}, {"url", "http://127.0.0.1/report.pdf"},
            {"original", "http://127.0.0.1/original.pdf"}, {"bytes", 10}, {"committedPDF", true}}));
    // The offer was made, so its receiver must be told once that it is withdrawn; the second call
    // adds nothing.
    offer->cancel();
    offer->cancel();
    EXPECT_EQ(names(), (std::vector<std::string> {"candidate", "canceled"}));

    // Cancelled, it accepts nothing more.
    const auto path = folder.path() / "late.pdf";
    offer->accept(path.string());
    EXPECT_FALSE(offer->copying());
    EXPECT_FALSE(std::filesystem::exists(path));

    // A candidate never offered goes quietly.
    messages.clear();
    // Silence holds for a candidate that was neither offered nor accepted. The copy tests below
    // accept without an offer, and cancelling such a copy does send "canceled".
    candidate(document)->cancel();
    EXPECT_TRUE(messages.empty());
}

TEST_F(OriginalPDFTest, AFailedCopySaysSoThenEndsCancelled)
{
    struct Case {
        const char* name;
        Answer answer;
        bool existing;
    };
    const std::vector<Case> cases = {
        {"a file already at the path", Answer::whole, true},
        {"a short read", Answer::shortByOne, false},
        {"a read with nothing", Answer::nothing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        FakeDocument document(70000);
        // 70000 bytes are a block of 65536 and a rest of 4464, so the bad answer meets the second
        // read, after the first block has already been copied. In the case with an existing file
        // the answer is whole, which leaves the file as the sole reason to fail.
        document.answers[65536] = c.answer;
        const auto path = folder.path() / (std::string(c.name) + ".pdf");
        if (c.existing)
            writeFile(path, "kept");
        const auto offer = candidate(document);
        offer->accept(path.string());
        ASSERT_TRUE(waitFor([&] { return ended(); }));
        EXPECT_EQ(names().back(), "canceled");
        // Looked up by name, not position: a failure in the second block comes after a "progress"
        // for the first, 65536 of 70000 bytes.
        const auto failed =
            std::find_if(messages.begin(), messages.end(), [](const auto& m) { return m.first == "failed"; });
        ASSERT_NE(failed, messages.end());
        EXPECT_EQ(failed->second["message"], ChromiumOriginalPDF::couldNotSaveText);
        const auto all = names();
        EXPECT_EQ(std::count(all.begin(), all.end(), std::string("failed")), 1);
        if (c.existing) {
            EXPECT_EQ(readFile(path), "kept") << "an existing file is never written over";
        }
        EXPECT_FALSE(offer->copying());
    }
}

TEST_F(OriginalPDFTest, ACancelledCopyEndsQuietlyAndALateReadChangesNothing)
{
    FakeDocument document(200000);
    // The second of four reads stays unanswered, so the copy stands still halfway until the test
    // acts.
    document.answers[65536] = Answer::held;
    const auto offer = candidate(document);
    const auto path = folder.path() / "held.pdf";
    offer->accept(path.string());
    ASSERT_TRUE(waitFor([&] { return !document.held.empty(); }));
    // The first copy is still waiting for its read, so this call must neither start a second one
    // nor create its file.
    offer->accept((folder.path() / "second.pdf").string());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "second.pdf")) << "one copy at a time";

    offer->cancel();
    // The held read has still not been answered here: cancelling must end the copy without waiting
    // for the engine.
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    EXPECT_EQ(names(), (std::vector<std::string> {"progress", "canceled"}));
    document.releaseHeld();
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), (std::vector<std::string> {"progress", "canceled"}));
    // Only offsets 0 and 65536 were asked for. The late answer to the second must not lead on to
    // the third.
    EXPECT_EQ(document.reads.size(), 2u);
}

TEST_F(OriginalPDFTest, ACopyPastTheTimeLimitIsGivenUpOnce)
{
    FakeDocument document(100);
    document.answers[0] = Answer::held;
    const auto offer = candidate(document);
    offer->accept((folder.path() / "slow.pdf").string());
    // The clock may move only once the read is out, so that the time passes while the copy is
    // under way.
    ASSERT_TRUE(waitFor([&] { return !document.held.empty(); }));
    clock.advance(std::chrono::seconds(59));
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty());
    // 59 seconds were still allowed; the sixtieth reaches the limit.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitFor([&] { return ended(); }));
    ASSERT_EQ(names(), (std::vector<std::string> {"failed", "canceled"}));
    EXPECT_EQ(messages[0].second["message"], ChromiumOriginalPDF::tookTooLongText);
    // Running out of time leaves the candidate in the same final state as a cancellation, with
    // "failed" sent before "canceled" to give the reason.
    EXPECT_TRUE(offer->canceled());
}

} // namespace
} // namespace plenix::downloads
