/*
 * Saves a PDF from a private window through a fake window and save panel into a real temporary
 * folder. choose() opens the panel, and the file answered there starts a write that reads the fake
 * document block by block over the main queue. A write holds a lease on the private session and
 * gives it back when it ends, with a notice unless a confirmed close stopped it. A close asked for
 * during a write waits for the user's answer or for the write's end. The fixture collects notices
 * and counts leases, so a test can wait for the outcome and check that everything was let go.
 */
#include "app/downloads/model/PrivatePDFExport.h"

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

TEST(PrivatePDFName, TheSuggestionIsOneSafeLeafWithThePDFExtension)
{
    struct Case {
        const char* address;
        const char* expected;
    };
    // Escapes are decoded before the last part is taken: "..%2F..%2Fsecret.pdf" becomes
    // "../../secret.pdf" and then "secret.pdf", and "%3A" becomes a colon, which a file name gets
    // as "_". Just the last extension is replaced, so "archive.tar.gz" gives "archive.tar.pdf". An
    // address without a last path part falls back to "Document.pdf".
    const std::vector<Case> cases = {
        {"https://h.test/papers/report.pdf", "report.pdf"},
        {"https://h.test/papers/notes", "notes.pdf"},
        {"https://h.test/", "Document.pdf"},
        {"https://h.test", "Document.pdf"},
        {"https://h.test/a/..%2F..%2Fsecret.pdf", "secret.pdf"},
        {"https://h.test/a%3Ab.pdf", "a_b.pdf"},
        {"https://h.test/archive.tar.gz", "archive.tar.pdf"},
        {"https://h.test/%E2%80%AEfdp.exe", "_fdp.pdf"},
        {"not an address", "Document.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrivatePDFExport::suggestedName(c.address), c.expected) << c.address;
}

// A save panel that shows nothing: the test plays the user by calling answer(), and cancel()
// counts how often the export itself closed the panel.
class FakePanel final : public PDFSavePanel {
public:
    explicit FakePanel(PDFSaveWindow::PanelDone done)
        : done(std::move(done))
    {
    }
    void cancel() override
    {
        ++cancels;
        answer(std::nullopt);
    }
    void answer(std::optional<std::filesystem::path> file)
    {
        // The callback is taken out before it is called, so it runs at most once. A second answer,
        // or a cancel that comes from inside the callback, finds it empty and does nothing.
        if (auto once = std::exchange(done, nullptr))
            once(std::move(file));
    }
    PDFSaveWindow::PanelDone done;
    int cancels = 0;
};

// A window whose key state and attached sheet the test sets by hand. It records the name and
// message of each panel asked for.
class FakeWindow final : public PDFSaveWindow {
public:
    bool isKey() const override { return key; }
    bool hasAttachedSheet() const override { return sheet; }
    std::shared_ptr<PDFSavePanel> presentSavePanel(const std::string& name, const std::string& message,
        PanelDone done) override
    {
        names.push_back(name);
        messages.push_back(message);
        // The window keeps its own share of the panel, so a test can still answer it or read its
        // cancel count after the export has let go of it.
        panels.push_back(std::make_shared<FakePanel>(std::move(done)));
        return panels.back();
    }
    bool key = true;
    bool sheet = false;
    std::vector<std::string> names;
    std::vector<std::string> messages;
    std::vector<std::shared_ptr<FakePanel>> panels;
};

class PrivateExportTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureApplication(); }

    // `hold` is the pause after the first block; without it the write runs straight through.
    std::shared_ptr<PrivatePDFExport> makeExport(std::optional<platform::Duration> hold = std::nullopt)
    {
        return std::make_shared<PrivatePDFExport>(
            PrivatePDFExport::Context {timers, platform::MainQueue::executor(), hold});
    }

    // Opens the panel over the window and chooses `file` in it.
    void save(PrivatePDFExport& exporter, FakeDocument& document, const std::filesystem::path& file)
    {
        exporter.choose(document.source, window, lease(), notify());
        // A failed ASSERT returns from this helper alone, not from the test that called it. Here
        // it keeps back() from being called on an empty list.
        ASSERT_FALSE(window->panels.empty());
        window->panels.back()->answer(file);
    }

    // Calling the lease counts one taken, and calling the function it returns counts one given
    // back. Equal counters mean that no private session is still held.
    PrivatePDFExport::Lease lease()
    {
        return [this] {
            ++leases;
            return [this] { ++releases; };
        };
    }
    PrivatePDFExport::Notify notify()
    {
        return [this](const std::string& text) { notices.push_back(text); };
    }

    // Only the destination may be left in the folder: no staging folder, no stray file.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no fixed order, so they are sorted before
        // being compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    platform::FakeClock clock;
    // Refers to the clock above, so their order of declaration matters.
    platform::TimerService timers {clock};
    TempFolder folder;
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    std::vector<std::string> notices;
    int leases = 0;
    int releases = 0;
};

TEST_F(PrivateExportTest, ThePanelShowsOnlyOverAFreeKeyWindowOfAnIdleExport)
{
    struct Case {
        const char* name;
        bool key;
        bool sheet;
        bool busy;
    };
    // Each case breaks one condition and keeps the others good, so a panel that did appear would
    // point to the check that let it through.
    const std::vector<Case> cases = {
        {"not key", false, false, false},
        {"a sheet attached", true, true, false},
        {"busy", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto exporter = makeExport();
        FakeDocument document(10);
        // An open panel is enough to make the export busy; no write has to be running.
        if (c.busy)
            exporter->choose(document.source, window, lease(), notify());
        // Counted after the first choose(), which in the busy case has already added a panel. The
        // check below then sees the second call alone.
        const auto shown = window->panels.size();
        window->key = c.key;
        window->sheet = c.sheet;
        FakeDocument other(10);
        exporter->choose(other.source, window, lease(), notify());
        EXPECT_EQ(window->panels.size(), shown);
        // A refused choose() must not disturb what is there: a busy export keeps its first
        // document, and an idle one stays without any.
        EXPECT_EQ(exporter->source.peek(), c.busy ? document.source : nullptr);
        // The cases share one window, so it is made free and key again for the next export.
        window->key = true;
        window->sheet = false;
    }
    auto exporter = makeExport();
    FakeDocument document(10, "https://h.test/notes");
    exporter->choose(document.source, window, lease(), notify());
    EXPECT_EQ(window->names.back(), "notes.pdf");
    EXPECT_EQ(window->messages.back(), "This file will stay on this computer after you close the private window.");
    EXPECT_EQ(exporter->panel.peek(), window->panels.back());

    // Cancelling the panel leaves the export idle and writes nothing.
    window->panels.back()->cancel();
    EXPECT_EQ(exporter->source.peek(), nullptr);
    EXPECT_EQ(exporter->panel.peek(), nullptr);
    // The session is leased for a write, not for a panel, so a cancelled panel never took one.
    EXPECT_EQ(leases, 0);
    EXPECT_TRUE(entries().empty());
}

TEST_F(PrivateExportTest, AWriteLandsWholeOrLeavesTheDestinationAsItWas)
{
    struct Case {
        const char* name;
        std::uint32_t length;
        std::optional<std::string> before; // the destination's contents at the start
        std::map<std::uint32_t, Answer> answers;
        bool saved;
    };
    // The answers are keyed by the offset of the read. In the short case the block at 65536 comes
    // back one byte short, after a good first block, so a write straight into the destination
    // would already have damaged the old contents.
    const std::vector<Case> cases = {
        {"an empty document", 0, std::nullopt, {}, true},
        {"several blocks", 200000, std::nullopt, {}, true},
        {"over an existing file", 70000, "old", {}, true},
        {"a short block", 200000, "old", {{65536, Answer::shortByOne}}, false},
        {"a block with nothing", 70000, std::nullopt, {{0, Answer::nothing}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        auto exporter = makeExport();
        FakeDocument document(c.length);
        document.answers = c.answers;
        const auto file = folder.path() / (std::string(c.name) + ".pdf");
        if (c.before)
            writeFile(file, *c.before);
        save(*exporter, document, file);
        // The panel's answer starts the write directly: it is marked as running before the event
        // loop has turned once.
        EXPECT_TRUE(exporter->writing.peek());
        ASSERT_TRUE(waitFor([&] { return !notices.empty(); }));
        EXPECT_EQ(notices, (std::vector<std::string> {c.saved ? "File saved" : "The PDF could not be saved."}));
        if (c.saved) {
            const std::string written = readFile(file);
            EXPECT_EQ(PDFBytes(written.begin(), written.end()), document.bytes);
        } else if (c.before) {
            // The destination must still hold all of its old contents, although part of the new
            // document had been read.
            EXPECT_EQ(readFile(file), *c.before);
        } else {
            EXPECT_FALSE(std::filesystem::exists(file));
        }
        EXPECT_EQ(exporter->source.peek(), nullptr);
        EXPECT_FALSE(exporter->writing.peek());
        EXPECT_EQ(leases, releases) << "the private session is let go once the write has ended";
        // Files saved by earlier cases stay in the folder, so the whole listing cannot be
        // compared. Position 0 for rfind makes it a test of the beginning of the name, which finds
        // a left-over staging entry.
        for (const auto& name : entries())
            EXPECT_EQ(name.rfind(".plenix-export", 0), std::string::npos) << name;
    }
    // Equal counters would also hold at zero and zero; this shows that leases were really taken.
    EXPECT_GT(leases, 0);
}

TEST_F(PrivateExportTest, AWriteIntoAMissingFolderFailsWithTheNotice)
{
    auto exporter = makeExport();
    FakeDocument document(100);
    // Nothing creates "gone", and the empty listing below shows that the export does not create it
    // either.
    save(*exporter, document, folder.path() / "gone" / "a.pdf");
    ASSERT_TRUE(waitFor([&] { return !notices.empty(); }));
    EXPECT_EQ(notices, (std::vector<std::string> {"The PDF could not be saved."}));
    EXPECT_TRUE(entries().empty());
}

TEST_F(PrivateExportTest, ADestinationMadeDuringTheWriteIsNotReplaced)
{
    auto exporter = makeExport();
    FakeDocument document(100000);
    // Stops the write after its first block, which gives the test a moment to create the
    // destination itself.
    document.answers[65536] = Answer::held;
    const auto file = folder.path() / "late.pdf";
    save(*exporter, document, file);
    ASSERT_TRUE(waitFor([&] { return !document.held.empty(); }));
    // The destination did not exist when it was chosen, so nobody agreed to replace it. This
    // differs from the "over an existing file" case above, where the file was there from the start
    // and is replaced.
    writeFile(file, "someone else's");
    document.releaseHeld();
    ASSERT_TRUE(waitFor([&] { return !notices.empty(); }));
    EXPECT_EQ(notices, (std::vector<std::string> {"The PDF could not be saved."}));
    EXPECT_EQ(readFile(file), "someone else's");
    // The failed write must also have cleared away its own staging entry.
    EXPECT_EQ(entries(), (std::vector<std::string> {"late.pdf"}));
}

TEST_F(PrivateExportTest, ClosingAsksWhileAWriteRunsAndTheAnswerDecides)
{
    // The test switch's pause after the first block: a close confirmed in it ends the write
    // with no notice and no file.
    {
        // Twenty seconds are longer than the ten waited below, so the close cannot pass merely
        // because the pause ran out.
        auto exporter = makeExport(std::chrono::seconds(20));
        FakeDocument document(100000);
        const auto file = folder.path() / "held.pdf";
        save(*exporter, document, file);
        // 100000 bytes take two reads. After the first one the write is under way but cannot be
        // complete.
        ASSERT_TRUE(waitFor([&] { return document.reads.size() == 1; }));
        std::vector<bool> closes;
        exporter->confirmClose([&](bool close) { closes.push_back(close); });
        EXPECT_TRUE(exporter->asking.peek());
        exporter->confirmClose([&](bool close) { closes.push_back(close); });
        // The single entry belongs to the second caller; the first is still waiting for the user's
        // answer.
        EXPECT_EQ(closes, (std::vector<bool> {false})) << "a second close while asking is refused at once";
        exporter->answerClose(true);
        EXPECT_FALSE(exporter->asking.peek());
        // Confirming does not answer the first caller at once: it hears back when the write has
        // really stopped, so the window does not close under a running write.
        ASSERT_TRUE(waitFor([&] { return closes.size() == 2; }, 10000)) << "the cancel cuts the pause short";
        EXPECT_TRUE(closes[1]);
        EXPECT_TRUE(notices.empty());
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(leases, releases);
    }
    // "Keep Open": the write goes on, and a question still shown when it ends is answered yes.
    {
        notices.clear();
        auto exporter = makeExport();
        FakeDocument document(100000);
        document.answers[65536] = Answer::held;
        const auto file = folder.path() / "kept.pdf";
        save(*exporter, document, file);
        ASSERT_TRUE(waitFor([&] { return !document.held.empty(); }));
        std::vector<bool> closes;
        exporter->confirmClose([&](bool close) { closes.push_back(close); });
        // Refusing answers the caller immediately and drops the question, while the write waits on
        // for its held block.
        exporter->answerClose(false);
        EXPECT_EQ(closes, (std::vector<bool> {false}));
        exporter->answerClose(true); // no question pending: nothing happens
        EXPECT_EQ(closes.size(), 1u);
        // Asked again and left unanswered, so that the end of the write has a pending question to
        // settle.
        exporter->confirmClose([&](bool close) { closes.push_back(close); });
        document.releaseHeld();
        ASSERT_TRUE(waitFor([&] { return closes.size() == 2; }));
        // With the write finished nothing stands in the way of closing, so the pending question
        // gets a yes without the user.
        EXPECT_TRUE(closes[1]);
        EXPECT_EQ(notices, (std::vector<std::string> {"File saved"}));
        EXPECT_EQ(readFile(file).size(), 100000u);
    }
}

TEST_F(PrivateExportTest, APanelGivesWayToACloseAndToItsPageGoingAway)
{
    auto exporter = makeExport();
    FakeDocument document(10);
    exporter->choose(document.source, window, lease(), notify());
    bool closed = false;
    exporter->confirmClose([&](bool close) { closed = close; });
    // A panel alone needs no question: the close is granted within the call, and the panel is
    // cancelled.
    EXPECT_TRUE(closed);
    EXPECT_EQ(window->panels.back()->cancels, 1);
    EXPECT_EQ(exporter->source.peek(), nullptr);

    // The same export is used again, which also shows that the cancelled panel left it idle.
    exporter->choose(document.source, window, lease(), notify());
    EXPECT_TRUE(exporter->exporting(document.source));
    FakeDocument other(10);
    // The export compares the source it is given with its own, so a different document leaves the
    // panel open.
    exporter->invalidated(other.source);
    EXPECT_EQ(window->panels.back()->cancels, 0) << "another page's PDF changes nothing";
    exporter->invalidated(document.source);
    EXPECT_EQ(window->panels.back()->cancels, 1);
    EXPECT_FALSE(exporter->exporting(document.source));
    // Neither panel got as far as a chosen file, so no session was leased.
    EXPECT_EQ(leases, 0);
}

TEST_F(PrivateExportTest, AWriteOverTheTimeLimitOrWhosePageWentAwayFailsWithTheNotice)
{
    for (const bool timeLimit : {true, false}) {
        SCOPED_TRACE(timeLimit ? "the time limit" : "the page went away");
        notices.clear();
        auto exporter = makeExport();
        FakeDocument document(100000);
        // Holding the first read keeps the write running until the clock or the page ends it. Both
        // causes lead to the same notice.
        document.answers[0] = Answer::held;
        const auto file = folder.path() / "slow.pdf";
        save(*exporter, document, file);
        ASSERT_TRUE(waitFor([&] { return !document.held.empty(); }));
        if (timeLimit)
            clock.advance(std::chrono::seconds(60));
        else
            exporter->invalidated(document.source);
        ASSERT_TRUE(waitFor([&] { return !notices.empty(); }));
        EXPECT_EQ(notices, (std::vector<std::string> {"The PDF could not be saved."}));
        EXPECT_FALSE(std::filesystem::exists(file));
        document.releaseHeld(); // the engine's late answer finds nobody waiting
        QCoreApplication::processEvents();
        // The late answer must neither revive the write nor send a second notice.
        EXPECT_EQ(notices.size(), 1u);
    }
}

} // namespace
} // namespace plenix::downloads
