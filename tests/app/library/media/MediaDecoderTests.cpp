/*
 * Checks how PDF pages are sized, rendered, cached and refused, with small documents written on
 * the spot. Most tests drive MediaDecoding directly: openPDF gives the page sizes, page renders a
 * page or takes it from the cache, and order and cacheBytes show what the cache holds afterwards.
 * A cache key joins a page index with a size bucket, so nearby sizes share an entry. The last test
 * runs MediaDecoder instead, whose replies arrive through the main queue.
 */
#include "app/library/media/MediaDecoder.h"

#include "MediaTestSupport.h"
#include "support/EventLoopWait.h"
#include "platform/qt/MainQueue.h"

#include <QPdfDocument>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plenix::library {
namespace {

using testing::TestPage;

constexpr std::size_t MiB = 1024 * 1024;

// Red in the top-left corner of the page as drawn, before any rotation.
const std::string redTopLeft = "1 0 0 rg 0 80 40 20 re f";

class MediaDecoderTest : public ::testing::Test {
protected:
    std::filesystem::path pdf(const std::vector<TestPage>& pages, const std::string& name = "document.pdf")
    {
        return folder_.write(name, testing::pdfDocument(pages));
    }

    // The count is part of the name because the 10,000 and 10,001 page files must exist side by
    // side.
    std::filesystem::path pagesPDF(int count)
    {
        return folder_.write("pages-" + std::to_string(count) + ".pdf", testing::pdfOfPages(count));
    }

    static std::string message(const MediaError& error) { return error.description(); }

    testing::TemporaryFolder folder_;
};

TEST_F(MediaDecoderTest, BucketsFollowTheRequestedSize)
{
    // The values sit on both sides of each step: 399 is still bucket 0, 400 is bucket 1. Zero and
    // negative sizes fall into bucket 0, and sizes past 1600 stay in bucket 4.
    const std::vector<std::pair<int, int>> cases {{-5, 0}, {0, 0}, {399, 0}, {400, 1}, {799, 1}, {800, 2}, {1199, 2},
        {1200, 3}, {1599, 3}, {1600, 4}, {1700, 4}, {100000, 4}};
    for (const auto& [requested, bucket] : cases)
        EXPECT_EQ(MediaDecoding::bucket(requested), bucket) << requested;
    // Page 3 in bucket 4 has key 29. Eight keys to a page leave room for five buckets, so page 4,
    // starting at 33, cannot collide with it.
    EXPECT_EQ(MediaDecoding::pageKey(3, 4), 3 * 8 + 4 + 1);
}

TEST_F(MediaDecoderTest, PageSizesApplyTheCropBoxAndTheRotationOnce)
{
    struct Case {
        const char* name;
        TestPage page;
        DocumentPageSize expected;
    };
    // Two opposite corners, not a corner and a size: 250 - 50 by 150 - 50 gives 200 × 100. A
    // quarter turn swaps the sides once; swapping them twice would bring back 200 × 100 and fail
    // the 90 and 270 rows.
    const std::array<double, 4> crop {50, 50, 250, 150};
    const std::vector<Case> cases {
        {"media box", {{0, 0, 300, 200}, std::nullopt, 0, ""}, {300, 200}},
        {"crop box", {{0, 0, 300, 200}, crop, 0, ""}, {200, 100}},
        {"crop box turned 90", {{0, 0, 300, 200}, crop, 90, ""}, {100, 200}},
        {"crop box turned 180", {{0, 0, 300, 200}, crop, 180, ""}, {200, 100}},
        {"crop box turned 270", {{0, 0, 300, 200}, crop, 270, ""}, {100, 200}},
    };
    for (const Case& c : cases) {
        MediaDecoding decoding;
        const auto sizes = decoding.openPDF(pdf({c.page}));
        ASSERT_TRUE(sizes.has_value()) << c.name << ": " << message(sizes.error());
        ASSERT_EQ(sizes->size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(sizes->front().width, c.expected.width) << c.name;
        EXPECT_DOUBLE_EQ(sizes->front().height, c.expected.height) << c.name;
    }
}

TEST_F(MediaDecoderTest, ATurnedPageRendersUprightAtTheBucketSide)
{
    MediaDecoding decoding;
    // The turned page is 100 × 200 points, and its longer side becomes 1600 pixels, a scale of 8.
    // The 40 × 20 red corner then covers x 640 to 800 and y 0 to 320, which holds (760, 100) but
    // neither of the white points.
    ASSERT_TRUE(decoding.openPDF(pdf({{{0, 0, 200, 100}, std::nullopt, 90, redTopLeft}})).has_value());
    const auto page = decoding.page(0, 1600);
    ASSERT_TRUE(page.has_value()) << message(page.error());
    EXPECT_EQ(page->image.size(), QSize(800, 1600));
    EXPECT_EQ(page->intrinsicSize, QSizeF(800, 1600));
    EXPECT_EQ(page->image.format(), QImage::Format_RGBA8888_Premultiplied);
    // Turned a quarter clockwise, the page's top-left corner is the top-right one.
    EXPECT_EQ(page->image.pixelColor(760, 100), QColor(Qt::red));
    EXPECT_EQ(page->image.pixelColor(40, 100), QColor(Qt::white));
    EXPECT_EQ(page->image.pixelColor(760, 1500), QColor(Qt::white));
}

TEST_F(MediaDecoderTest, OnlyTheCropBoxIsRendered)
{
    MediaDecoding decoding;
    // Red in the crop box's bottom-left quarter; the media box around it stays white.
    const TestPage cropped {{0, 0, 300, 200}, std::array<double, 4> {50, 50, 250, 150}, 0, "1 0 0 rg 50 50 50 50 re f"};
    ASSERT_TRUE(decoding.openPDF(pdf({cropped})).has_value());
    const auto page = decoding.page(0, 200);
    ASSERT_TRUE(page.has_value()) << message(page.error());
    EXPECT_EQ(page->image.size(), QSize(200, 100));
    // PDF y runs up and image y runs down. At one pixel per point the red square, 50 to 100 on
    // both page axes, lands on columns 0 to 50 and rows 50 to 100, with (25, 75) at its centre.
    EXPECT_EQ(page->image.pixelColor(25, 75), QColor(Qt::red));
    EXPECT_EQ(page->image.pixelColor(150, 25), QColor(Qt::white));
}

TEST_F(MediaDecoderTest, SizesBetweenTwoBucketsShareOneRender)
{
    MediaDecoding decoding;
    ASSERT_TRUE(decoding.openPDF(pdf({{}})).has_value());
    const auto at1599 = decoding.page(0, 1599);
    const auto at1600 = decoding.page(0, 1600);
    const auto at1700 = decoding.page(0, 1700);
    ASSERT_TRUE(at1599 && at1600 && at1700);
    EXPECT_EQ(at1599->image.size(), QSize(1200, 600));
    EXPECT_EQ(at1600->image.size(), QSize(1600, 800));
    // Copies of a QImage that share pixels have the same cacheKey, while a fresh render would get
    // a new one. Equal keys therefore prove that 1700 was served from the entry made for 1600.
    EXPECT_EQ(at1700->image.cacheKey(), at1600->image.cacheKey());
    EXPECT_EQ(decoding.order(),
        (std::deque<std::int64_t> {MediaDecoding::pageKey(0, 3), MediaDecoding::pageKey(0, 4)}));
    EXPECT_EQ(decoding.cacheBytes(), std::size_t(1200 * 600 * 4 + 1600 * 800 * 4));
}

TEST_F(MediaDecoderTest, EvictsOldestInsertedEvenRightAfterAHit)
{
    MediaDecoding decoding({.cost = [](const QImage&) { return 10 * MiB; }, .rendered = {}});
    ASSERT_TRUE(decoding.openPDF(pdf({{}, {}, {}})).has_value());
    ASSERT_TRUE(decoding.page(0, 200));
    ASSERT_TRUE(decoding.page(1, 200));
    ASSERT_TRUE(decoding.page(0, 200)); // a hit
    ASSERT_TRUE(decoding.page(2, 200));
    // Three pages at 10 MiB exceed the budget, so one must go. Page 0 goes although it was just
    // used, because a hit does not move an entry; eviction by last use would have dropped page 1.
    EXPECT_EQ(decoding.order(),
        (std::deque<std::int64_t> {MediaDecoding::pageKey(1, 0), MediaDecoding::pageKey(2, 0)}));
    EXPECT_EQ(decoding.cacheBytes(), 20 * MiB);
}

TEST_F(MediaDecoderTest, APageOverTheWholeBudgetIsStillCachedAlone)
{
    MediaDecoding decoding(
        {.cost = [](const QImage& image) { return image.height() == 100 ? 30 * MiB : 1 * MiB; }, .rendered = {}});
    ASSERT_TRUE(decoding.openPDF(pdf({{}, {}})).has_value());
    ASSERT_TRUE(decoding.page(0, 400));
    ASSERT_TRUE(decoding.page(1, 400));
    ASSERT_TRUE(decoding.page(0, 200)); // 200 × 100: the costly one
    // 1 + 1 + 30 MiB is over budget, so both cheap pages go. The new page is over budget even
    // alone, but eviction must stop before removing the entry just inserted.
    EXPECT_EQ(decoding.order(), (std::deque<std::int64_t> {MediaDecoding::pageKey(0, 0)}));
    EXPECT_EQ(decoding.cacheBytes(), 30 * MiB);
    const auto again = decoding.page(0, 200);
    ASSERT_TRUE(again);
    EXPECT_EQ(decoding.order().size(), 1u);
}

TEST_F(MediaDecoderTest, KeepsAtMost256Pages)
{
    // At one byte a page, 260 renders come nowhere near the byte budget, so only the limit on the
    // number of entries can evict.
    MediaDecoding decoding({.cost = [](const QImage&) { return std::size_t(1); }, .rendered = {}});
    ASSERT_TRUE(decoding.openPDF(pagesPDF(52)).has_value());
    for (int index = 0; index < 52; ++index) {
        for (const int side : {200, 400, 800, 1200, 1600})
            ASSERT_TRUE(decoding.page(index, side));
    }
    // 260 renders: the first four inserted are gone.
    EXPECT_EQ(decoding.order().size(), 256u);
    // Each page is inserted in five buckets, so the four that went are page 0 in buckets 0 to 3.
    EXPECT_EQ(decoding.order().front(), MediaDecoding::pageKey(0, 4));
}

TEST_F(MediaDecoderTest, OpensUpTo10000PagesAndRefusesMoreAndEncryption)
{
    struct Case {
        const char* name;
        std::filesystem::path file;
        bool opens;
    };
    const std::vector<Case> cases {
        {"10,000 pages", pagesPDF(10000), true},
        {"10,001 pages", pagesPDF(10001), false},
        {"encrypted with an empty user password", testing::fixture("encrypted.pdf"), false},
        {"not a PDF", testing::fixture("h264-aac.mp4"), false},
        {"missing", folder_.path() / "missing.pdf", false},
    };
    for (const Case& c : cases) {
        MediaDecoding decoding;
        const auto sizes = decoding.openPDF(c.file);
        ASSERT_EQ(sizes.has_value(), c.opens) << c.name;
        if (c.opens) {
            EXPECT_EQ(sizes->size(), 10000u);
        } else {
            EXPECT_EQ(message(sizes.error()), media_messages::unreadablePDF) << c.name;
        }
        EXPECT_EQ(decoding.hasDocument(), c.opens) << c.name;
    }
}

TEST_F(MediaDecoderTest, AnEncryptedDocumentOpensInThePDFEngineWithoutAPassword)
{
    // Why the trailer is read too: the engine alone would show the encrypted fixture.
    QPdfDocument engine;
    EXPECT_EQ(engine.load(QString::fromStdString(testing::fixture("encrypted.pdf").string())),
        QPdfDocument::Error::None);
    EXPECT_EQ(engine.pageCount(), 1);
}

TEST_F(MediaDecoderTest, AFailedOpenKeepsTheOpenDocument)
{
    MediaDecoding decoding;
    ASSERT_TRUE(decoding.openPDF(pdf({{}, {}})).has_value());
    ASSERT_TRUE(decoding.page(1, 200));
    EXPECT_FALSE(decoding.openPDF(testing::fixture("encrypted.pdf")).has_value());
    EXPECT_EQ(decoding.order().size(), 1u);
    // Size 400 is in another bucket than the cached 200, so this page has to be rendered, which
    // needs the first document still open. The count above shows that its cache survived too.
    EXPECT_TRUE(decoding.page(1, 400).has_value());
}

TEST_F(MediaDecoderTest, AnotherDocumentNeverServesTheFormersPages)
{
    MediaDecoding decoding;
    ASSERT_TRUE(decoding.openPDF(pdf({{}}, "wide.pdf")).has_value());
    ASSERT_TRUE(decoding.page(0, 200));
    ASSERT_TRUE(decoding.openPDF(pdf({{{0, 0, 100, 200}, std::nullopt, 0, ""}}, "tall.pdf")).has_value());
    // The key holds no trace of the document, so this request has the same key as the one before.
    // An entry left from wide.pdf would come back as 200 × 100.
    const auto page = decoding.page(0, 200);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->image.size(), QSize(100, 200));
}

TEST_F(MediaDecoderTest, PagesWithoutADocumentOrPastTheEndAreUnavailable)
{
    MediaDecoding decoding;
    const auto none = decoding.page(0, 800);
    ASSERT_FALSE(none);
    EXPECT_EQ(message(none.error()), media_messages::pageUnavailable);
    ASSERT_TRUE(decoding.openPDF(pdf({{}, {}})).has_value());
    for (const int index : {2, -1}) {
        const auto beyond = decoding.page(index, 800);
        ASSERT_FALSE(beyond) << index;
        EXPECT_EQ(message(beyond.error()), media_messages::pageUnavailable);
    }
    decoding.close();
    EXPECT_FALSE(decoding.page(0, 800));
    EXPECT_TRUE(decoding.order().empty());
}

TEST_F(MediaDecoderTest, ACancelledRenderIsNotCached)
{
    platform::CancellationSource source;
    // The hook cancels the token while page is still running, so page has to look at the token
    // again after the hook and before it stores the image.
    MediaDecoding decoding({.cost = {}, .rendered = [&] { source.cancel(); }});
    ASSERT_TRUE(decoding.openPDF(pdf({{}})).has_value());
    const auto page = decoding.page(0, 800, source.token());
    ASSERT_FALSE(page);
    EXPECT_TRUE(page.error().cancelled());
    EXPECT_TRUE(decoding.order().empty());
    EXPECT_EQ(decoding.cacheBytes(), 0u);
    // Cancelled before it starts, even a cached page is not given.
    ASSERT_TRUE(decoding.page(0, 200));
    EXPECT_TRUE(decoding.page(0, 200, source.token()).error().cancelled());
}

TEST_F(MediaDecoderTest, TheWorkerRendersOffTheMainThreadAndRepliesOnIt)
{
    MediaDecoder decoder(platform::MainQueue::executor());
    // The optional says whether a reply has come; the result inside it says whether the work
    // succeeded.
    std::optional<MediaResult<std::vector<DocumentPageSize>>> sizes;
    std::optional<MediaResult<DecodedImage>> page;
    bool repliedOnMain = true;
    decoder.openPDF(pdf({{}}), [&](auto result) {
        repliedOnMain = repliedOnMain && platform::MainQueue::isCurrent();
        sizes = std::move(result);
    });
    // Sent without waiting for the open to reply, so it succeeds only if the worker takes requests
    // in the order they were made.
    decoder.page(0, 800, {}, [&](auto result) {
        repliedOnMain = repliedOnMain && platform::MainQueue::isCurrent();
        page = std::move(result);
    });
    // Replies need the main thread, so the wait has to keep its event loop turning. Waiting for
    // the page alone is enough, as the reply to openPDF is expected before it.
    ASSERT_TRUE(plenix::testing::waitFor([&] { return page.has_value(); }));
    ASSERT_TRUE(sizes && sizes->has_value());
    ASSERT_TRUE(page->has_value());
    EXPECT_EQ((*page)->image.size(), QSize(800, 400));
    EXPECT_TRUE(repliedOnMain);
}

} // namespace
} // namespace plenix::library
