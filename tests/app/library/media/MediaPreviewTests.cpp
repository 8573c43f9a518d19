// Board previews: sizes with the longer side at 512 (pictures never enlarged), pictures fitted on
// grey, PDF pages read from the top by their reading offset, and video frames taken at a time.

#include "app/library/media/MediaPreview.h"
#include "app/library/media/VideoFrames.h"

#include "ColourVideo.h"
#include "MediaTestSupport.h"

#include <QColor>

#include <fstream>

#include <gtest/gtest.h>

namespace plenix::library {
namespace {

QImage plain(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(colour);
    return image;
}

QColor at(const MediaPreview& preview, int x, int y)
{
    return preview.image().pixelColor(x, y);
}

bool near(QColor seen, QColor wanted, int tolerance = 6)
{
    return std::abs(seen.red() - wanted.red()) <= tolerance && std::abs(seen.green() - wanted.green()) <= tolerance
        && std::abs(seen.blue() - wanted.blue()) <= tolerance;
}

TEST(MediaPreviewTest, TheLongerSideBecomes512AndArtworkIsNeverEnlarged)
{
    struct Row {
        const char* name;
        double width, height;
        bool artwork;
        std::uint32_t outWidth, outHeight;
    };
    const Row rows[] = {
        {"a large picture shrinks", 2048, 1024, true, 512, 256},
        {"a small picture keeps its size", 300, 200, true, 300, 200},
        {"a square page grows to 512", 400, 400, false, 512, 512},
        {"a thin request keeps one pixel", 1, 10000, false, 1, 512},
        {"halves round away from zero", 1000, 3, false, 512, 2},
    };
    for (const Row& row : rows) {
        const auto preview =
            MediaPreview::render(plain(64, 64, Qt::white), row.width, row.height, std::nullopt, row.artwork);
        ASSERT_TRUE(preview) << row.name;
        EXPECT_EQ(preview->width, row.outWidth) << row.name;
        EXPECT_EQ(preview->height, row.outHeight) << row.name;
        EXPECT_EQ(preview->pixels.size(), std::size_t(row.outWidth) * row.outHeight * 4) << row.name;
    }
}

TEST(MediaPreviewTest, SizesThatCannotBeDrawnFailAsAnUnpreparedPreview)
{
    for (const double width : {0.0, -4.0, std::nan(""), double(INFINITY)}) {
        const auto preview = MediaPreview::render(plain(8, 8, Qt::white), width, 100, std::nullopt, false);
        ASSERT_FALSE(preview) << width;
        EXPECT_EQ(preview.error().message, MediaPreview::unpreparedText);
    }
}

TEST(MediaPreviewTest, AWideFrameIsFittedAndCentredOnGrey)
{
    const QColor frame(200, 40, 40);
    const auto preview = MediaPreview::render(plain(1600, 900, frame), 400, 400, std::nullopt, false);
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->width, 512u);
    // 512 × 288 in the middle: 112 grey rows above and below.
    const QColor grey = QColor::fromRgbF(0.12f, 0.12f, 0.12f);
    EXPECT_TRUE(near(at(*preview, 256, 100), grey));
    EXPECT_TRUE(near(at(*preview, 256, 120), frame));
    EXPECT_TRUE(near(at(*preview, 256, 390), frame));
    EXPECT_TRUE(near(at(*preview, 256, 410), grey));
    EXPECT_TRUE(near(at(*preview, 0, 256), frame));
}

TEST(MediaPreviewTest, TheReadingOffsetScrollsThePageUpFromItsTop)
{
    // A page whose upper half is blue and lower half is yellow, read in a landscape preview.
    QImage page = plain(200, 400, QColor(0, 0, 220));
    for (int y = 200; y < 400; ++y)
        for (int x = 0; x < 200; ++x)
            page.setPixelColor(x, y, QColor(220, 220, 0));
    const auto top = MediaPreview::render(page, 400, 200, 0.0, false);
    const auto middle = MediaPreview::render(page, 400, 200, 0.5, false);
    ASSERT_TRUE(top && middle);
    // The page fills the width: 512 wide, 1024 high, so only blue shows at offset 0.
    EXPECT_TRUE(near(at(*top, 256, 2), QColor(0, 0, 220)));
    EXPECT_TRUE(near(at(*top, 256, 250), QColor(0, 0, 220)));
    // Halfway down the page is the top edge: yellow from the first row.
    EXPECT_TRUE(near(at(*middle, 256, 2), QColor(220, 220, 0)));
    EXPECT_TRUE(near(at(*middle, 256, 250), QColor(220, 220, 0)));
}

TEST(VideoFramesTest, TheFrameAtATimeIsTheOneShownThenEvenPastTheEnd)
{
    testing::TemporaryFolder folder;
    const auto file = folder.path() / "colours.mp4";
    ASSERT_TRUE(plenix::testing::writeColourVideo(file, {QColor(0, 0, 230), QColor(230, 230, 0), QColor(0, 180, 0)}));
    struct Row {
        double seconds;
        QColor colour;
    };
    for (const Row& row : {Row {0.0, QColor(0, 0, 230)}, Row {1.5, QColor(230, 230, 0)}, Row {2.2, QColor(0, 180, 0)},
             Row {500.0, QColor(0, 180, 0)}}) {
        const auto frame = VideoFrames::frameAt(file, row.seconds, 512);
        ASSERT_TRUE(frame) << row.seconds;
        EXPECT_EQ(frame->image.size(), QSize(160, 96));
        EXPECT_TRUE(near(frame->image.pixelColor(80, 48), row.colour, 30)) << row.seconds;
    }
    EXPECT_EQ(VideoFrames::frameAt(file, 1.0, 80)->image.size(), QSize(80, 48));
    EXPECT_EQ(VideoFrames::frameAt(folder.path() / "missing.mp4", 0, 512).error().description(),
        VideoFrames::undecodableText);
}

TEST(VideoFramesTest, AFileThatNamesOtherFilesIsNotFollowed)
{
    // A concat list or a playlist saved under a video's name would make FFmpeg open the files
    // (or addresses) it names; only the QuickTime demuxer reading this one file may run.
    testing::TemporaryFolder folder;
    ASSERT_TRUE(plenix::testing::writeColourVideo(folder.path() / "inner.mp4", {QColor(0, 0, 230)}));
    ASSERT_TRUE(VideoFrames::frameAt(folder.path() / "inner.mp4", 0, 512)) << "the named video itself decodes";
    struct Row {
        const char* name;
        const char* text;
    };
    for (const Row& row : {Row {"concat list", "ffconcat version 1.0\nfile 'inner.mp4'\n"},
             Row {"playlist", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\ninner.mp4\n#EXT-X-ENDLIST\n"}}) {
        SCOPED_TRACE(row.name);
        const auto list = folder.path() / "list.mp4";
        std::ofstream(list, std::ios::trunc) << row.text;
        const auto frame = VideoFrames::frameAt(list, 0, 512);
        ASSERT_FALSE(frame);
        EXPECT_EQ(frame.error().description(), VideoFrames::undecodableText);
    }
}

TEST(VideoFramesTest, TheDisplayMatrixTurnsTheFrame)
{
    const auto frame = VideoFrames::frameAt(testing::fixture("turned.mp4"), 0, 512);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->image.size(), QSize(36, 64));
}

} // namespace
} // namespace plenix::library
