/*
 * Checks the image thumbnail cache on its own and then behind its asynchronous front.
 * ImageThumbnailCache is given a decode function that counts its calls, so a hit shows as an
 * unchanged count and an eviction as one more decode. The tests pin the limit of twelve pictures,
 * the order of eviction, adopted previews, cancellation and errors. The final test sends requests
 * to ImageTabThumbnails and waits for both replies to arrive on the main queue.
 */
#include "app/library/media/ImageTabThumbnails.h"

#include "MediaTestSupport.h"
#include "support/EventLoopWait.h"
#include "platform/qt/MainQueue.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace plenix::library {
namespace {

using testing::encoded;
using testing::filled;

// A cache over the real 512-pixel decoder that counts its decodes and can cancel
// the read while it decodes.
class ImageTabThumbnailsTest : public ::testing::Test {
protected:
    // The returned function captures the fixture, so a cache that uses it must not outlive the
    // test. Calls are counted before anything can fail, which means refused and cancelled decodes
    // count too.
    ImageThumbnailCache::Decode counting()
    {
        return [this](const ImageOriginal& original, const platform::CancellationToken& cancel) {
            ++decodes_;
            // Cancelling here places the event between the start of the decode and its result, a
            // moment a test could not hit reliably from outside.
            if (cancelDuringDecode_)
                cancelDuringDecode_->cancel();
            // The original holds one of several source types, and the generic lambda passes
            // whichever it is to the matching decoder overload.
            return std::visit([&](const auto& source) { return StillImageDecoder {512}.image(source, cancel); },
                original.value);
        };
    }

    ImageOriginal original() const { return ImageOriginal {png_}; }

    MediaResult<QImage> read(ImageThumbnailCache& cache, const AssetIdentity& asset,
        platform::CancellationToken cancel = {})
    {
        return cache.read(asset, original(), cancel);
    }

    int decodes_ = 0;
    std::optional<platform::CancellationSource> cancelDuringDecode_;
    // Larger than 512 pixels on its long side, so the decoder has to scale it down.
    QByteArray png_ = encoded(filled(1024, 600, Qt::magenta), "png");
};

TEST_F(ImageTabThumbnailsTest, TwoReadsDecodeOnceWithin512)
{
    ImageThumbnailCache cache(counting());
    const AssetIdentity asset;
    const auto first = read(cache, asset);
    ASSERT_TRUE(first.has_value()) << first.error().description();
    // 1024 is halved to 512 and the height follows in proportion, from 600 to 300.
    EXPECT_EQ(first->size(), QSize(512, 300));
    const auto second = read(cache, asset);
    ASSERT_TRUE(second.has_value());
    // Copies of a QImage share their cache key, whereas a second decode would yield a new one.
    // Equal keys therefore prove that the stored picture was returned.
    EXPECT_EQ(second->cacheKey(), first->cacheKey());
    EXPECT_EQ(decodes_, 1);
    EXPECT_EQ(cache.cachedImage(asset)->cacheKey(), first->cacheKey());
}

TEST_F(ImageTabThumbnailsTest, The13thAssetEvictsTheFirstReadEvenIfReadAgain)
{
    ImageThumbnailCache cache(counting());
    // Each element gets its own identity, so these are thirteen different assets.
    std::vector<AssetIdentity> assets(13);
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(read(cache, assets[i]));
    ASSERT_TRUE(read(cache, assets[0])); // a hit does not refresh it
    ASSERT_TRUE(read(cache, assets[12]));
    // Twelve decodes filled the cache, the repeated read added none, and the thirteenth asset
    // added one.
    EXPECT_EQ(decodes_, 13);
    EXPECT_FALSE(cache.cachedImage(assets[0]).has_value());
    EXPECT_TRUE(cache.cachedImage(assets[1]).has_value());
    // The first asset has to be decoded again and enters as the newest, which pushes out the
    // second asset, by now the oldest.
    ASSERT_TRUE(read(cache, assets[0]));
    EXPECT_EQ(decodes_, 14);
    EXPECT_FALSE(cache.cachedImage(assets[1]).has_value());
    EXPECT_EQ(cache.order().size(), 12u);
}

TEST_F(ImageTabThumbnailsTest, AdoptingAPreviewKeepsACachedPictureAndItsPlace)
{
    ImageThumbnailCache cache(counting());
    const AssetIdentity cached;
    const AssetIdentity fresh;
    const auto picture = read(cache, cached);
    ASSERT_TRUE(picture);
    // 4 × 2 pixels at four bytes each make 32 bytes, all 0xFF, which reads back as opaque white.
    const MediaPreview preview {std::vector<std::uint8_t>(4 * 2 * 4, 0xFF), 4, 2};
    cache.adoptPreview(preview, cached);
    EXPECT_EQ(cache.cachedImage(cached)->cacheKey(), picture->cacheKey());
    // A single entry shows that adopting a preview for a known asset does not list it twice.
    EXPECT_EQ(cache.order(), std::deque<AssetIdentity> {cached});

    cache.adoptPreview(preview, fresh);
    ASSERT_TRUE(cache.cachedImage(fresh).has_value());
    EXPECT_EQ(cache.cachedImage(fresh)->size(), QSize(4, 2));
    EXPECT_EQ(cache.cachedImage(fresh)->pixelColor(1, 1), QColor(Qt::white));
    // Pixels that do not fill the block are ignored.
    const AssetIdentity broken;
    // The size asks for 32 bytes and only 7 are given.
    cache.adoptPreview(MediaPreview {std::vector<std::uint8_t>(7, 0xFF), 4, 2}, broken);
    EXPECT_FALSE(cache.cachedImage(broken).has_value());
    // The one decode comes from the read at the start; adopting previews never calls the decoder.
    EXPECT_EQ(decodes_, 1);
}

TEST_F(ImageTabThumbnailsTest, CancelledReadsCacheNothing)
{
    ImageThumbnailCache cache(counting());
    const AssetIdentity asset;
    platform::CancellationSource before;
    before.cancel();
    // A token cancelled beforehand ends the read before the decoder is called.
    EXPECT_TRUE(read(cache, asset, before.token()).error().cancelled());
    EXPECT_EQ(decodes_, 0);

    // The source must exist before the read, because its token is passed in and the counting
    // decoder cancels the same source.
    cancelDuringDecode_.emplace();
    EXPECT_TRUE(read(cache, asset, cancelDuringDecode_->token()).error().cancelled());
    EXPECT_EQ(decodes_, 1);
    // The decode had already begun, yet its cancelled result leaves neither a picture nor a place
    // in the order.
    EXPECT_FALSE(cache.cachedImage(asset).has_value());
    EXPECT_TRUE(cache.order().empty());
}

TEST_F(ImageTabThumbnailsTest, DecoderErrorsPassUnchangedAndRemoveAllEmptiesIt)
{
    ImageThumbnailCache cache(counting());
    const AssetIdentity broken;
    // A failed decode must hand its error text through unchanged and must not leave an entry
    // behind.
    const auto refused = cache.read(broken, ImageOriginal {QByteArray("<svg onload=\"x()\"/>")}, {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description(), media_messages::unsafeSVG);
    EXPECT_FALSE(cache.cachedImage(broken).has_value());

    testing::TemporaryFolder folder;
    const AssetIdentity file;
    // Passes a file instead of bytes, which covers the other kind of original.
    ASSERT_TRUE(cache.read(file, ImageOriginal {folder.write("picture.png", png_)}, {}).has_value());
    cache.removeAll();
    EXPECT_FALSE(cache.cachedImage(file).has_value());
    ASSERT_TRUE(cache.read(file, ImageOriginal {folder.write("picture.png", png_)}, {}).has_value());
    // One refused decode, one for the first read of the file and one after the cache was emptied.
    EXPECT_EQ(decodes_, 3);
}

TEST_F(ImageTabThumbnailsTest, TheWorkerRepliesOnTheMainQueue)
{
    ImageTabThumbnails thumbnails(platform::MainQueue::executor(), counting());
    const AssetIdentity asset;
    std::optional<MediaResult<QImage>> first;
    // The outer optional tells whether the reply has arrived, the inner one whether a picture was
    // cached.
    std::optional<std::optional<QImage>> cached;
    bool onMain = true;
    thumbnails.read(asset, original(), {}, [&](MediaResult<QImage> result) {
        onMain = onMain && platform::MainQueue::isCurrent();
        first = std::move(result);
    });
    // Sent without waiting for the read. The test expects requests to be handled in order, so the
    // picture is already cached when this one is served.
    thumbnails.cachedImage(asset, [&](std::optional<QImage> image) {
        onMain = onMain && platform::MainQueue::isCurrent();
        cached = std::move(image);
    });
    // Waiting for the second reply is enough, since the first is expected to have arrived before
    // it.
    ASSERT_TRUE(plenix::testing::waitFor([&] { return cached.has_value(); }));
    ASSERT_TRUE(first && first->has_value());
    ASSERT_TRUE(cached->has_value());
    EXPECT_EQ((*cached)->cacheKey(), (*first)->cacheKey());
    EXPECT_TRUE(onMain);
}

} // namespace
} // namespace plenix::library
