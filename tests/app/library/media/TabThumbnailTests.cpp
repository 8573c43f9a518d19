/*
 * Follows a tab thumbnail from picture to stored bytes and back. encode makes a JPEG, keep drops
 * an encoding that is empty or too large, source checks stored bytes, and decode and overview turn
 * them into pixels again. The limits are 512 pixels a side and 262,144 bytes, and a refusal is an
 * empty optional or a null image, not an error text. The last test covers the equality of
 * thumbnail keys.
 */
#include "app/library/media/TabThumbnail.h"

#include "MediaTestSupport.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace plenix::library {
namespace {

using testing::encoded;
using testing::filled;

// This is a view without a copy, so the QByteArray must outlive it and stay unchanged meanwhile.
std::span<const std::uint8_t> span(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// Noise compresses badly and so gives a large JPEG for its size. The fixed seed makes the same
// picture on every run.
QImage noise(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        // Format_RGB32 holds one 32-bit value a pixel with 0xFF in the top byte, so a line can be
        // written as quint32 values.
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return image;
}

// A JPEG whose frame header declares no height (it would come in a later marker).
QByteArray withoutHeight(QByteArray jpeg)
{
    // FF C0 marks a baseline frame. Two bytes of length and one of precision follow the marker,
    // which puts the height at offsets 5 and 6. Without the marker the bytes come back unchanged.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame >= 0) {
        jpeg[frame + 5] = 0;
        jpeg[frame + 6] = 0;
    }
    return jpeg;
}

TEST(TabThumbnail, EncodesPicturesWithin512AsOneJPEG)
{
    const auto square = TabThumbnail::encode(filled(512, 512, Qt::darkCyan));
    ASSERT_TRUE(square.has_value());
    const QByteArray bytes(reinterpret_cast<const char*>(square->data()), qsizetype(square->size()));
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
    EXPECT_TRUE(TabThumbnail::source(*square).has_value());
    // One pixel too many on either side gives nothing; encode does not shrink the picture to fit.
    EXPECT_FALSE(TabThumbnail::encode(filled(513, 10, Qt::red)).has_value());
    EXPECT_FALSE(TabThumbnail::encode(filled(10, 513, Qt::red)).has_value());
    EXPECT_FALSE(TabThumbnail::encode(QImage()).has_value());
}

TEST(TabThumbnail, AnEncodingOverTheStoredSizeIsNotKept)
{
    // The filler is no JPEG, so keep is judged here on length alone: 256 * 1024 = 262,144 bytes
    // pass and one more does not.
    EXPECT_EQ(TabThumbnail::keep(QByteArray(262144, 'x'))->size(), 262144u);
    EXPECT_FALSE(TabThumbnail::keep(QByteArray(262145, 'x')).has_value());
    EXPECT_FALSE(TabThumbnail::keep(QByteArray()).has_value());
    // Noise at quality 82 stays under the stored size, so it is kept.
    EXPECT_TRUE(TabThumbnail::encode(noise(512)).has_value());
}

TEST(TabThumbnail, SourceRefusesBytesThatAreNotTheStoredForm)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // A valid JPEG stands in front of the zeros, so the length is the reason to refuse it.
    QByteArray padded = encoded(filled(20, 20, Qt::red), "jpeg", 82);
    padded.append(QByteArray(262145 - padded.size(), '\0'));
    // Row 1, the 600 × 400 JPEG, is used again by its index at the end of the test, so keep its
    // place when adding rows.
    const std::vector<Case> cases {
        {"a PNG of 100 × 100", encoded(filled(100, 100, Qt::red), "png")},
        {"a JPEG of 600 × 400", encoded(filled(600, 400, Qt::red), "jpeg", 82)},
        {"a JPEG of 513 × 10", encoded(filled(513, 10, Qt::red), "jpeg", 82)},
        {"empty", QByteArray()},
        {"262,145 bytes", padded},
        {"a JPEG without its height", withoutHeight(encoded(filled(64, 64, Qt::red), "jpeg", 82))},
        {"text", QByteArray("not a picture")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(TabThumbnail::source(span(c.bytes)).has_value()) << c.name;
    const QByteArray stored = encoded(filled(512, 256, Qt::red), "jpeg", 82);
    const auto accepted = TabThumbnail::source(span(stored));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->size, QSize(512, 256));
    EXPECT_EQ(TabThumbnail::decode(span(stored)).size(), QSize(512, 256));
    EXPECT_TRUE(TabThumbnail::decode(span(cases[1].bytes)).isNull());
}

TEST(TabThumbnail, OverviewsAreSmallBGRABlocksWithoutGaps)
{
    const QByteArray stored = encoded(filled(512, 256, Qt::red), "jpeg", 82);
    EXPECT_FALSE(TabThumbnail::overview(span(stored), 0).has_value());
    EXPECT_FALSE(TabThumbnail::overview(span(stored), 257).has_value());
    // Fitting 512 by 256 into 128 divides both sides by 4, giving 128 by 64.
    const auto overview = TabThumbnail::overview(span(stored), 128);
    ASSERT_TRUE(overview.has_value());
    EXPECT_EQ(overview->width, 128u);
    EXPECT_EQ(overview->height, 64u);
    ASSERT_EQ(overview->pixels.size(), std::size_t(128 * 64 * 4));
    // The samples are the first pixel, row 32 column 77, and the last pixel. A gap between rows
    // would shift the later ones.
    for (const std::size_t pixel : {std::size_t(0), std::size_t(32 * 128 + 77), std::size_t(128 * 64 - 1)}) {
        // Bytes run blue, green, red, alpha, so red is in byte 2. Colours may be off by 2 through
        // JPEG loss, but alpha must be exact.
        const std::uint8_t* bgra = overview->pixels.data() + pixel * 4;
        EXPECT_NEAR(bgra[0], 0, 2) << pixel;
        EXPECT_NEAR(bgra[1], 0, 2) << pixel;
        EXPECT_NEAR(bgra[2], 255, 2) << pixel;
        EXPECT_EQ(bgra[3], 255) << pixel;
    }
    // Never enlarged.
    const QByteArray small = encoded(filled(40, 20, Qt::red), "jpeg", 82);
    const auto kept = TabThumbnail::overview(span(small), 256);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->width, 40u);
    EXPECT_EQ(kept->height, 20u);
}

TEST(TabThumbnailKey, EqualOnlyWhenFrameArtifactAndAddressAre)
{
    const TabThumbnailKey key {Identity<FrameTag>(), Identity<ArtifactTag>(), "https://example.com/"};
    TabThumbnailKey otherArtifact = key;
    otherArtifact.artifact = Identity<ArtifactTag>();
    TabThumbnailKey otherFrame = key;
    otherFrame.frame = Identity<FrameTag>();
    TabThumbnailKey otherAddress = key;
    // Only the final slash differs, so addresses are compared as written, without normalising.
    otherAddress.address = "https://example.com";
    EXPECT_TRUE(key == TabThumbnailKey(key));
    EXPECT_FALSE(key == otherArtifact);
    EXPECT_FALSE(key == otherFrame);
    EXPECT_FALSE(key == otherAddress);
}

} // namespace
} // namespace plenix::library
