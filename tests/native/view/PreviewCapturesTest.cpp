// Page captures and frame preview reads under the view's budgets, over fake pages, a fake
// renderer side and a fake clock: two captures in flight, dropped captures of pages that
// navigated, finishes that run once, ten reads and the retry call that follows a refusal.

#include "native/view/PreviewCaptures.h"

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <map>

namespace plenix::view {
namespace {

using namespace std::chrono_literals;

// A page whose pixels arrive when the test hands them over.
class CapturedPage final : public native::PlenixEmbeddedPage {
public:
    using Pixels = std::function<void(std::optional<std::vector<std::uint8_t>>, std::uint32_t, std::uint32_t)>;
    void copyPreview(Pixels completion) override { copies.push_back(std::move(completion)); }
    void deliver()
    {
        ASSERT_FALSE(copies.empty());
        auto completion = std::move(copies.front());
        copies.erase(copies.begin());
        completion(std::vector<std::uint8_t>(8 * 6 * 4, 0x40), 8, 6);
    }
    void readScroll(std::function<void(QPointF, bool)>) override { }
    void restoreScroll(QPointF) override { }
    void setPlenixProtected(bool) override { }
    bool setFrozen(bool) override { return true; }
    double beginPinchAt(QPointF) override { return 1; }
    void magnifyBy(double, QPointF, std::function<void(double)>) override { }
    void endPinchAt(QPointF) override { }
    void stop() override { }
    void bindPage(std::uint64_t, bool, native::EmbeddedPageCallbacks) override { }
    void resignFrameActions() override { }
    void reload() override { }
    void visitHistoryEntry(std::int32_t) override { }
    void originalPDFCommand(const std::string&, const std::string&, const std::string&) override { }
    void setWaitingColor(const QColor&) override { }
    void setLogicalPageSize(QSizeF) override { }
    void presentIn(QWidget*, QRectF, QRectF, double, bool) override { }
    void hide() override { }
    void leaveOverviewViewport() override { }
    void loadAddress(const std::string&) override { }
    void focus() override { }
    void close() override { }
    bool matchingPixels() const override { return true; }
    native::EmbeddedPageActivity activity() const override { return {}; }
    std::optional<std::string> displayTitle() const override { return std::nullopt; }
    std::optional<std::string> displayAddress() const override { return std::nullopt; }
    std::optional<std::string> displayCaptionAddress() const override { return std::nullopt; }
    bool faviconWaiting() const override { return false; }
    QImage displayFavicon() const override { return {}; }
    std::optional<std::vector<std::uint8_t>> displayFaviconRaster() const override { return std::nullopt; }
    std::optional<std::vector<std::uint8_t>> displayBookmarkRaster() const override { return std::nullopt; }
    std::uint64_t siteIconSelection() const override { return 0; }
    bool bookmarkIconResolved() const override { return false; }
    QWidget* presentationView() const override { return nullptr; }

    std::vector<Pixels> copies;
};

// A read the GPU finishes when the test says so.
class HeldRead final : public FramePreviewRead {
public:
    explicit HeldRead(std::shared_ptr<bool> done)
        : m_done(std::move(done))
    {
    }
    std::optional<QImage> poll() override
    {
        if (!*m_done)
            return std::nullopt;
        return QImage(4, 4, QImage::Format_RGBA8888_Premultiplied);
    }

private:
    std::shared_ptr<bool> m_done;
};

class PreviewCapturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreviewCaptureHost host;
        host.clock = &clock;
        host.timers = &timers;
        host.mainQueue = &main;
        host.available = [this] { return !closing; };
        host.record = [this](std::uint64_t page) -> NativePageState* {
            const auto found = states.find(page);
            return found == states.end() ? nullptr : &found->second;
        };
        host.page = [this](std::uint64_t page) -> std::shared_ptr<native::PlenixEmbeddedPage> {
            const auto found = pages.find(page);
            return found == pages.end() ? nullptr : found->second;
        };
        host.markPreviewDirty = [this](std::uint64_t page) { states.at(page).previewDirty = true; };
        host.bitmapPreview = [this](const NativePageState&, std::uint64_t page, std::uint32_t width,
                                 std::uint32_t height, std::span<const std::uint8_t> pixels, double, double) {
            EXPECT_EQ(pixels.size(), std::size_t(width) * height * 4);
            handed.push_back(page);
            return true;
        };
        host.previewPending = [this](const NativePageState& state) { return pending.contains(state.frame); };
        host.serve = [this](std::uint64_t page) { served.insert(page); };
        host.beginRead = [this](std::uint64_t, std::uint64_t) -> std::unique_ptr<FramePreviewRead> {
            reads.push_back(std::make_shared<bool>(false));
            return std::make_unique<HeldRead>(reads.back());
        };
        captures = std::make_unique<PreviewCaptures>(std::move(host));
    }

    // A placed page whose preview is behind its pixels.
    std::shared_ptr<CapturedPage> place(std::uint64_t page)
    {
        NativePageState& state = states[page];
        state.frame = page + 100;
        state.document = 1;
        state.placedGeneration = 1;
        state.previewDirty = true;
        state.configuration.viewport_generation = 5;
        auto object = std::make_shared<CapturedPage>();
        pages[page] = object;
        return object;
    }

    platform::FakeClock clock;
    platform::TimerService timers {clock};
    platform::ManualExecutor main;
    bool closing = false;
    std::map<std::uint64_t, NativePageState> states;
    std::map<std::uint64_t, std::shared_ptr<CapturedPage>> pages;
    std::set<std::uint64_t> pending;
    std::vector<std::uint64_t> handed;
    std::set<std::uint64_t> served;
    std::vector<std::shared_ptr<bool>> reads;
    std::unique_ptr<PreviewCaptures> captures;
};

TEST_F(PreviewCapturesTest, AThirdCaptureDoesNothingAndAPageIsNotCapturedAgainWithinHalfASecond)
{
    const auto first = place(1), second = place(2), third = place(3);
    captures->capture(1);
    captures->capture(2);
    captures->capture(3);
    EXPECT_EQ(first->copies.size(), 1u);
    EXPECT_EQ(second->copies.size(), 1u);
    EXPECT_TRUE(third->copies.empty());
    EXPECT_EQ(captures->capturesInFlight(), 2u);
    // A second capture of a page whose pixels are still on their way does nothing either.
    first->deliver();
    captures->capture(1);
    EXPECT_TRUE(first->copies.empty());

    EXPECT_EQ(handed, std::vector<std::uint64_t> {1});
    EXPECT_TRUE(states[1].captureInFlight);
    EXPECT_TRUE(served.contains(1));
    // The maintenance lands it once the scene took it; the page still changes, so it stays
    // dirty, and the next capture waits out the half second.
    states[1].contentGeneration = 1;
    captures->maintainPage(1, false);
    EXPECT_FALSE(states[1].captureInFlight);
    EXPECT_EQ(states[1].previewGeneration, 5u);
    EXPECT_TRUE(states[1].previewDirty);
    EXPECT_TRUE(first->copies.empty());
    clock.advance(PreviewCaptures::captureSpacing);
    captures->maintainPage(1, true);
    EXPECT_TRUE(first->copies.empty()) << "not while its frame is resized";
    captures->maintainPage(1, false);
    EXPECT_EQ(first->copies.size(), 1u);
}

TEST_F(PreviewCapturesTest, ACaptureOfAPageThatNavigatedOrResizedMeanwhileIsDropped)
{
    struct Case {
        const char* name;
        std::function<void(NativePageState&)> change;
    };
    for (const Case& c : {Case {"navigated", [](NativePageState& state) { ++state.document; }},
             Case {"resized", [](NativePageState& state) { ++state.configuration.viewport_generation; }}}) {
        SCOPED_TRACE(c.name);
        handed.clear();
        const auto page = place(1);
        captures->capture(1);
        c.change(states[1]);
        page->deliver();
        EXPECT_TRUE(handed.empty());
        EXPECT_FALSE(states[1].captureInFlight);
        EXPECT_TRUE(states[1].previewDirty);
        EXPECT_EQ(captures->capturesInFlight(), 0u);
        clock.advance(PreviewCaptures::captureSpacing);
    }
}

TEST_F(PreviewCapturesTest, AFinishRunsAtOnceForAnUnplacedPageAndOnceAtLandingOrAfterAQuarterSecond)
{
    place(1);
    states[1].placedGeneration = 0;
    int unplaced = 0;
    captures->finish(1, [&] { ++unplaced; });
    captures->finish(9, [&] { ++unplaced; });
    EXPECT_EQ(unplaced, 2) << "unplaced and unknown pages finish at once";

    // Landing first: once, not again when the quarter second is up.
    const auto landing = place(2);
    states[2].previewDirty = false;
    states[2].previewGeneration = 5;
    int landed = 0;
    int replaced = 0;
    captures->finish(2, [&] { ++replaced; });
    captures->finish(2, [&] { ++landed; });
    EXPECT_TRUE(states[2].previewDirty) << "a finish marks the page's preview dirty";
    ASSERT_EQ(landing->copies.size(), 1u);
    pending.insert(states[2].frame);
    landing->deliver();
    captures->maintainPage(2, false);
    main.runUntilIdle();
    EXPECT_EQ(landed, 0) << "the scene has yet to take it";
    pending.clear();
    captures->maintainPage(2, false);
    main.runUntilIdle();
    EXPECT_EQ(landed, 1);
    clock.advance(PreviewCaptures::finishWait);
    main.runUntilIdle();
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(replaced, 0) << "a later finish drops the earlier one";

    // No landing: once, after 250 ms.
    place(3);
    int timedOut = 0;
    captures->finish(3, [&] { ++timedOut; });
    clock.advance(PreviewCaptures::finishWait - 1ms);
    main.runUntilIdle();
    EXPECT_EQ(timedOut, 0);
    clock.advance(1ms);
    main.runUntilIdle();
    EXPECT_EQ(timedOut, 1);
    captures->maintainPage(3, false);
    clock.advance(1s);
    main.runUntilIdle();
    EXPECT_EQ(timedOut, 1);
}

// The first picture of a page can be taken before the page paints; the page's later change
// (its load finished) makes that picture stale, so it ends no finish and is taken again.
TEST_F(PreviewCapturesTest, APictureTakenBeforeTheContentChangedEndsNoFinishAndIsTakenAgain)
{
    const auto page = place(1);
    captures->capture(1);
    ASSERT_EQ(page->copies.size(), 1u);
    int finished = 0;
    captures->finish(1, [&] { ++finished; });
    captures->contentChanged(1);
    page->deliver();
    captures->maintainPage(1, false);
    main.runUntilIdle();
    EXPECT_EQ(handed, std::vector<std::uint64_t> {1}) << "the early picture is still shown meanwhile";
    EXPECT_TRUE(states[1].previewDirty);
    EXPECT_EQ(finished, 0) << "the early picture ends no finish";
    EXPECT_EQ(page->copies.size(), 1u) << "the finish took the page again at once";
    page->deliver();
    captures->maintainPage(1, false);
    main.runUntilIdle();
    EXPECT_FALSE(states[1].previewDirty);
    EXPECT_EQ(finished, 1);

    // Without a finish the next picture waits out the spacing.
    captures->contentChanged(1);
    captures->maintainPage(1, false);
    EXPECT_TRUE(page->copies.empty());
    clock.advance(PreviewCaptures::captureSpacing);
    captures->maintainPage(1, false);
    EXPECT_EQ(page->copies.size(), 1u);
}

// A page view tells no paints, and a document's first picture can show the view before the
// painted frame reached it (a blank white page): each document's first picture is taken once more.
TEST_F(PreviewCapturesTest, EachDocumentsFirstPictureIsTakenOnceMoreAfterTheSpacing)
{
    const auto page = place(1);
    const auto land = [&] {
        captures->maintainPage(1, false);
        ASSERT_EQ(page->copies.size(), 1u);
        page->deliver();
        captures->maintainPage(1, false);
    };
    for (const std::uint64_t document : {1u, 2u}) {
        SCOPED_TRACE(document);
        states[1].document = document;
        land();
        EXPECT_TRUE(states[1].previewDirty) << "the first picture may be blank";
        EXPECT_TRUE(page->copies.empty()) << "the next waits out the spacing";
        clock.advance(PreviewCaptures::captureSpacing);
        land();
        EXPECT_FALSE(states[1].previewDirty) << "the second picture of the same document stands";
        clock.advance(PreviewCaptures::captureSpacing);
        captures->maintainPage(1, false);
        EXPECT_TRUE(page->copies.empty());
        states[1].previewDirty = true;
    }
    EXPECT_EQ(handed.size(), 4u);
}

// The frame's stored picture is read from its preview: a first picture still to be taken again
// is taken first, after the spacing, so a blank one is not what is stored.
TEST_F(PreviewCapturesTest, AFrameWhosePagesFirstPictureIsToBeTakenAgainIsReadAfterTheNextPicture)
{
    const auto page = place(1);
    captures->maintainPage(1, false);
    page->deliver();
    captures->maintainPage(1, false);
    int answered = 0;
    ASSERT_TRUE(captures->read(101, 0, [&](QImage) { ++answered; }));
    captures->maintainPage(1, false);
    main.runUntilIdle();
    EXPECT_TRUE(reads.empty()) << "the read waits for the next picture";
    EXPECT_TRUE(page->copies.empty()) << "which waits out the spacing";
    clock.advance(PreviewCaptures::captureSpacing);
    captures->maintainPage(1, false);
    ASSERT_EQ(page->copies.size(), 1u);
    page->deliver();
    main.runUntilIdle();
    EXPECT_TRUE(reads.empty()) << "not before the scene took it";
    captures->maintainPage(1, false);
    main.runUntilIdle();
    ASSERT_EQ(reads.size(), 1u);
    *reads.back() = true;
    captures->pollReads();
    main.runUntilIdle();
    EXPECT_EQ(answered, 1);
    // Once taken again a frame is read at once; without the next picture the read waits at most
    // the spacing and a finish's wait.
    ASSERT_TRUE(captures->read(101, 0, [&](QImage) { ++answered; }));
    EXPECT_EQ(reads.size(), 2u);
    const auto other = place(2);
    captures->maintainPage(2, false);
    other->deliver();
    captures->maintainPage(2, false);
    ASSERT_TRUE(captures->read(102, 0, [&](QImage) { ++answered; }));
    clock.advance(PreviewCaptures::retakeWait - 1ms);
    main.runUntilIdle();
    EXPECT_EQ(reads.size(), 2u);
    clock.advance(1ms);
    main.runUntilIdle();
    EXPECT_EQ(reads.size(), 3u);
    // A closing view answers a waiting read without a picture.
    const auto third = place(3);
    captures->maintainPage(3, false);
    third->deliver();
    captures->maintainPage(3, false);
    QImage last(1, 1, QImage::Format_RGB32);
    ASSERT_TRUE(captures->read(103, 0, [&](QImage image) { last = image; }));
    closing = true;
    captures->close();
    main.runUntilIdle();
    EXPECT_TRUE(last.isNull());
}

TEST_F(PreviewCapturesTest, UnderMemoryPressureAPageIsCapturedOnlyForAWaitingFinish)
{
    const auto first = place(1), second = place(2);
    captures->setDeferArtwork(true);
    EXPECT_TRUE(captures->defersArtwork());
    captures->capture(1);
    captures->maintainPage(1, false);
    EXPECT_TRUE(first->copies.empty());
    int finished = 0;
    captures->finish(2, [&] { ++finished; });
    EXPECT_EQ(second->copies.size(), 1u) << "a waiting finish still gets its capture";

    captures->setDeferArtwork(false);
    captures->capture(1);
    EXPECT_EQ(first->copies.size(), 1u);
}

TEST_F(PreviewCapturesTest, TheEleventhReadAnswersNoAndTheEndOfAReadThenAsksForARetryOnce)
{
    int retries = 0;
    captures->setReadAvailable([&] { ++retries; });
    std::vector<QImage> answered;
    for (int index = 0; index < 10; ++index)
        EXPECT_TRUE(captures->read(1, 1, [&](QImage image) { answered.push_back(image); }));
    EXPECT_FALSE(captures->read(1, 1, [&](QImage image) { answered.push_back(image); }));
    EXPECT_EQ(reads.size(), 10u);
    // Nothing waits for the GPU: the polls find the reads unfinished and leave them.
    main.runUntilIdle();
    captures->pollReads();
    EXPECT_TRUE(answered.empty());
    EXPECT_EQ(retries, 0);

    *reads[3] = true;
    captures->pollReads();
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].size(), QSize(4, 4));
    EXPECT_EQ(retries, 1);
    *reads[4] = true;
    captures->pollReads();
    EXPECT_EQ(answered.size(), 2u);
    EXPECT_EQ(retries, 1) << "one retry per refusal";

    // Closing ends the rest without pictures.
    captures->close();
    main.runUntilIdle();
    ASSERT_EQ(answered.size(), 10u);
    EXPECT_TRUE(answered.back().isNull());
}

TEST(PreviewRowBytes, RowsArePaddedToMultiplesOf256Bytes)
{
    static_assert(previewRowBytes(300) == 1280);
    for (const auto& [width, bytes] :
        {std::pair(1u, 256u), std::pair(64u, 256u), std::pair(65u, 512u), std::pair(300u, 1280u)})
        EXPECT_EQ(previewRowBytes(width), bytes) << width;
}

} // namespace
} // namespace plenix::view
