// Link pickup on a manual clock, over a fake staging page and a fake landing window: the card's
// viewport, requests and their pending starts, the capture's attempts, and keeping a dropped link.

#include "app/host/LinkPickup.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace plenix::host {
namespace {

using namespace std::chrono_literals;

// A staging page whose work is done by the test: captures wait in reads until the test answers
// them, and close() just marks and counts. The page is gone for the pickup once the test calls
// closed() on it.
struct Stage final : LinkPickupStage {
    std::optional<std::uint64_t> pageID() const override { return id; }
    std::string address() const override { return url; }
    bool matchingPixels() const override { return matching; }
    bool closing() const override { return isClosing; }
    void capture(std::function<void(std::optional<QImage>)> delivered) override
    {
        // Kept unanswered so that the test decides when the capture ends and whether it yields a
        // picture; the newest is at the back.
        reads.push_back(std::move(delivered));
    }
    void close() override
    {
        isClosing = true;
        ++closes;
    }
    void finish() override { ++finishes; }

    std::optional<std::uint64_t> id = 40;
    std::string url = "http://a.test/next";
    bool matching = true;
    bool isClosing = false;
    std::vector<std::function<void(std::optional<QImage>)>> reads;
    int closes = 0;
    int finishes = 0;
};

// Records what the pickup asks for and answers by the flags below. Keeping a link runs through the
// callbacks in a fixed order: valid, then transfer, then kept with the target or a failure.
struct Landing final : LinkPickupLanding {
    bool park(std::uint64_t pageID) override
    {
        parked.push_back(pageID);
        return parks;
    }
    bool adopt(std::uint64_t pageID, const library::FrameTarget&) override
    {
        adopted.push_back(pageID);
        return adopts;
    }
    bool hasPreview(const library::FrameTarget&) const override { return previewShown; }
    void keepDroppedPreview(const std::string& address, const std::string& title, Valid valid, Transfer transfer,
        Kept kept) override
    {
        keeps.push_back(address + " " + title);
        // The hook is cleared before it runs, so it acts on one keep and a later one goes straight
        // through. It runs ahead of valid(), which lets a test change the document in the middle
        // of a keep.
        if (beforeAnswer)
            std::exchange(beforeAnswer, nullptr)();
        // Checked before the transfer, so a page that has moved on is not adopted.
        if (!valid()) {
            kept(std::unexpected(library::LibraryFailure {"The source webpage changed."}));
            return;
        }
        // The transfer leads to adopt(), so setting adopts to false ends here.
        if (!transfer(target)) {
            kept(std::unexpected(library::LibraryFailure {"The preview could not be kept."}));
            return;
        }
        kept(target);
    }

    bool parks = true;
    bool adopts = true;
    // While this is false the pickup goes on waiting for the frame's picture, up to its time
    // limit.
    bool previewShown = false;
    library::FrameTarget target {1, 9};
    std::function<void()> beforeAnswer;
    std::vector<std::uint64_t> parked;
    std::vector<std::uint64_t> adopted;
    std::vector<std::string> keeps;
};

QImage picture()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled.
    image.fill(Qt::red);
    return image;
}

class LinkPickup : public testing::Test {
protected:
    void SetUp() override { pickup = LinkPickupBrowsing::make(uikit::ChromeClock {&timers, &queue}); }

    // Requests a preview whose staging page opens at the next turn of the queue.
    std::shared_ptr<LinkPickupPreview> request(std::vector<Stage*>& opened)
    {
        auto preview = std::make_shared<LinkPickupPreview>(QSizeF(960, 611));
        // The function runs at a later turn of the queue and holds the list by reference, so the
        // list must live until then.
        pickup->request(preview, [&opened](LinkPickupBrowsing&) {
            auto made = std::make_unique<Stage>();
            // The list borrows the pointer, and the pickup owns the stage. An entry is good while
            // the pickup still holds that page.
            opened.push_back(made.get());
            return made;
        });
        return preview;
    }
    // A request whose page has opened and shown its first picture.
    std::shared_ptr<LinkPickupPreview> paintedPreview()
    {
        auto preview = request(stages);
        // The steps build on one another: the queue turn opens the page, painted() asks for a
        // capture, and answering it gives the preview its picture.
        queue.runUntilIdle();
        pickup->painted("Next");
        stage()->reads.back()(picture());
        queue.runUntilIdle();
        return preview;
    }
    Stage* stage() const { return stages.empty() ? nullptr : stages.back(); }
    void keep(const std::shared_ptr<LinkPickupPreview>& preview)
    {
        // The deadline counts from the moment of this call, which stands for the drop. The outcome
        // lands in done, as the failure's text or as "kept", with its time in doneAt.
        pickup->keep(preview, clock.now() + LinkPickupBrowsing::keepAfterDrop, landing,
            [this](std::optional<library::LibraryFailure> failure) {
            done.push_back(failure ? failure->message : "kept");
            doneAt.push_back(clock.now());
        });
        queue.runUntilIdle();
    }
    void advance(platform::Duration by)
    {
        clock.advance(by);
        // Drained after the clock moves, so that work the due timers put on the queue has run
        // before the test looks.
        queue.runUntilIdle();
    }

    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor queue;
    std::shared_ptr<LinkPickupBrowsing> pickup;
    std::shared_ptr<Landing> landing = std::make_shared<Landing>();
    std::vector<Stage*> stages;
    std::vector<std::string> done;
    std::vector<platform::Instant> doneAt;
};

TEST(LinkPickupPreview, TheViewportsLongerSideIsAtMost1280AndNeverEnlarged)
{
    struct Case {
        QSizeF requested;
        QSize viewport;
    };
    // A longer side over 1280 scales both: 3000 x 1000 shrinks by 1280 / 3000, and 426.67 rounds
    // to 427. No side falls below 1, so 0.5 x 2000, whose width becomes 0.32, gives 1 x 1280.
    // Smaller sizes are just rounded, as 611.2 to 611.
    const std::vector<Case> cases {
        {{0, 0}, {1, 1}},
        {{2560, 1600}, {1280, 800}},
        {{3000, 1000}, {1280, 427}},
        {{1000, 700}, {1000, 700}},
        {{0.5, 2000}, {1, 1280}},
        {{960, 611.2}, {960, 611}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkPickupPreview::reducedViewport(c.requested), c.viewport)
            << c.requested.width() << "x" << c.requested.height();
}

TEST(LinkPickupPreview, ProgressTellsOnlyChangesTheStateEveryWrite)
{
    LinkPickupPreview preview(QSizeF(100, 100));
    int told = 0;
    preview.changed = [&] { ++told; };
    EXPECT_TRUE(std::holds_alternative<LinkPickupPreview::Loading>(preview.state()));
    preview.setProgress(0.5);
    preview.setProgress(0.5);
    preview.setProgress(std::nullopt);
    // The first 0.5 and the change to no value count, the repeated 0.5 does not. The two equal
    // states below are both told, which makes 4.
    EXPECT_EQ(told, 2);
    preview.setState(LinkPickupPreview::Loading {});
    preview.setState(LinkPickupPreview::Loading {});
    EXPECT_EQ(told, 4);
}

TEST_F(LinkPickup, ASecondRequestReplacesAPendingStartAndAnOpenPageHoldsTheNext)
{
    std::vector<Stage*> opened;
    const auto first = request(opened);
    // Made before the queue turns, so the first request's page function is dropped without
    // running.
    const auto second = request(opened);
    queue.runUntilIdle();
    ASSERT_EQ(opened.size(), 1u) << "only the second staging page opens";
    EXPECT_EQ(pickup->active(), second);

    const auto third = request(opened);
    queue.runUntilIdle();
    EXPECT_EQ(opened.size(), 1u) << "the next start waits for the open page";
    EXPECT_EQ(opened.front()->closes, 0);
    // The third request has taken over as the requested one, though the second's page is still
    // open, so this cancel finds nothing to do.
    pickup->cancel(second);
    EXPECT_EQ(opened.front()->closes, 0) << "a preview no longer requested is left alone";
    // Reports the open page as gone, which frees the waiting start for the next turn of the queue.
    pickup->closed();
    queue.runUntilIdle();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(pickup->active(), third);
    pickup->cancel(third);
    EXPECT_EQ(opened.back()->closes, 1) << "cancelling the open preview closes its page";
}

TEST_F(LinkPickup, EightFailedCapturesAtLeast120msApartMakeThePreviewUnavailable)
{
    const auto preview = request(stages);
    queue.runUntilIdle();
    pickup->updateProgress(0.4);
    EXPECT_EQ(preview->progress(), 0.4);
    pickup->painted("Next");
    // A second report for the same document must not begin a second run of captures; the count in
    // the loop would show it.
    pickup->painted("Next");
    std::vector<platform::Instant> asked;
    for (int attempt = 0; attempt < LinkPickupBrowsing::captureAttempts; ++attempt) {
        ASSERT_EQ(stage()->reads.size(), static_cast<std::size_t>(attempt + 1)) << "one capture run per document";
        asked.push_back(clock.now());
        stage()->reads.back()(std::nullopt);
        queue.runUntilIdle();
        // Waits out the pause that the next attempt needs. After the eighth failure the same wait
        // shows that no ninth capture follows.
        advance(LinkPickupBrowsing::captureRetry);
    }
    EXPECT_EQ(stage()->reads.size(), 8u);
    for (std::size_t i = 1; i < asked.size(); ++i)
        EXPECT_GE(asked[i] - asked[i - 1], LinkPickupBrowsing::captureRetry);
    const auto* gone = std::get_if<LinkPickupPreview::Unavailable>(&preview->state());
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->text, LinkPickupBrowsing::captureFailedText);
    EXPECT_EQ(stage()->closes, 1);
    // The preview is given up at once, without waiting for its page to report that it has closed.
    EXPECT_EQ(pickup->requested(), nullptr);
}

TEST_F(LinkPickup, NothingIsWrittenBeforeTheDropPlusAThirdOfASecondAndKeepEndsWithin2sWithoutAPreview)
{
    const auto preview = paintedPreview();
    ASSERT_TRUE(std::holds_alternative<LinkPickupPreview::Painted>(preview->state()));
    pickup->painted("Renamed");
    EXPECT_EQ(std::get<LinkPickupPreview::Painted>(preview->state()).title, "Renamed")
        << "a new title keeps the picture";
    const platform::Instant drop = clock.now();
    keep(preview);
    // The page is parked at the drop itself, while writing waits for the deadline.
    EXPECT_EQ(landing->parked, std::vector<std::uint64_t> {40});
    advance(299ms);
    EXPECT_TRUE(landing->keeps.empty());
    // 299 + 1 = 300 ms, the first moment at which the link may be written. It uses the newest
    // title, not the one the picture came with.
    advance(1ms);
    ASSERT_EQ(landing->keeps, std::vector<std::string> {"http://a.test/next Renamed"});
    EXPECT_EQ(landing->adopted, std::vector<std::uint64_t> {40});
    EXPECT_EQ(stage()->finishes, 1);
    EXPECT_TRUE(done.empty()) << "the card waits for the frame's picture";
    // previewShown stays false, so the pickup keeps looking for the picture. One poll short of 2 s
    // it has not given up yet.
    advance(2s - LinkPickupBrowsing::previewPoll);
    EXPECT_TRUE(done.empty());
    // The first look past the deadline ends it.
    advance(2 * LinkPickupBrowsing::previewPoll);
    ASSERT_EQ(done, std::vector<std::string> {"kept"});
    // The parts are 300 ms until the write, 2 s of waiting and one poll, because the time limit is
    // noticed at a poll.
    EXPECT_LE(doneAt.front() - drop, 300ms + 2s + LinkPickupBrowsing::previewPoll);
    pickup->cancel(preview);
    EXPECT_EQ(stage()->closes, 0) << "a landed preview is not cancelled";
}

TEST_F(LinkPickup, ANewDocumentDuringKeepGoesBackToLoadingAndLandsTheNewOne)
{
    const auto preview = paintedPreview();
    keep(preview);
    // Runs inside the landing's keep, just before valid(), so this attempt is refused because the
    // source page changed.
    landing->beforeAnswer = [&] { pickup->documentChanged(); };
    advance(300ms);
    ASSERT_EQ(landing->keeps.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<LinkPickupPreview::Loading>(preview->state()));
    EXPECT_TRUE(done.empty()) << "the moved-on page is awaited, not reported";
    // Set before the new document is painted, because the landing is given the address the page
    // has by then.
    stage()->url = "http://a.test/moved";
    pickup->painted("Moved");
    stage()->reads.back()(picture());
    queue.runUntilIdle();
    // The clock has not moved since the first attempt. The drop's deadline is already past, so the
    // new document lands as soon as it has its picture.
    ASSERT_EQ(landing->keeps.size(), 2u);
    EXPECT_EQ(landing->keeps.back(), "http://a.test/moved Moved");
    // The next poll sees the frame's picture and ends the keep well before the 2 s limit.
    landing->previewShown = true;
    advance(32ms);
    EXPECT_EQ(done, std::vector<std::string> {"kept"});
}

TEST_F(LinkPickup, AFailedLandingEndsKeepWithItsTextAndLeavesThePageToBeClosed)
{
    struct Case {
        const char* name;
        bool parks;
        bool adopts;
        std::string text;
    };
    const std::vector<Case> cases {
        {"the page cannot be parked", false, true, LinkPickupBrowsing::parkFailedText},
        {"the page is not adopted", true, false, "The preview could not be kept."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes a new pickup for this case. The stages belonged to the previous one and the
        // results are compared whole, so both lists are emptied too.
        SetUp();
        stages.clear();
        done.clear();
        landing = std::make_shared<Landing>();
        landing->parks = c.parks;
        landing->adopts = c.adopts;
        const auto preview = paintedPreview();
        keep(preview);
        advance(300ms);
        // A refused park reports the pickup's own text, while a refused adoption reports the text
        // the landing passes to kept.
        EXPECT_EQ(done, std::vector<std::string> {c.text});
        // The page was not taken over, so it is not finished; cancel() and closed() below release
        // it and leave nothing active.
        EXPECT_EQ(stage()->finishes, 0);
        pickup->cancel(preview);
        pickup->closed();
        EXPECT_EQ(pickup->active(), nullptr);
    }
}

TEST_F(LinkPickup, KeepingAnUnavailablePreviewEndsAtOnceWithItsText)
{
    const auto preview = request(stages);
    queue.runUntilIdle();
    pickup->failed(LinkPickupBrowsing::downloadText);
    keep(preview);
    // keep() runs the queue without moving the clock, so the text arrives without the wait for the
    // drop's deadline, and nothing reaches the landing.
    EXPECT_EQ(done, std::vector<std::string> {LinkPickupBrowsing::downloadText});
    EXPECT_TRUE(landing->keeps.empty());
}

} // namespace
} // namespace plenix::host
