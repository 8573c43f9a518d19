// Whether the image of the last drop is on screen: asked by the app until it is, answered by the
// frames the view presents.
#include "native/view/ImageDropWatch.h"

#include <gtest/gtest.h>

namespace plenix::view {
namespace {

TEST(ImageDropWatch, TheFirstQuestionWatchesTheDropAndAPresentedFrameWithItsPreviewAnswersIt)
{
    struct Row {
        const char* name;
        bool preview;
        std::uint64_t shownPlenix;
        std::uint64_t displayedPlenix;
        std::uint64_t displayedRevision;
        double presentedAt;
        bool shown;
    };
    const Row rows[] = {
        {"presented with its preview", true, 1, 1, 7, 10.5, true},
        {"a frame from before the preview", true, 1, 1, 6, 10.5, false},
        {"no preview yet", false, 1, 1, 7, 10.5, false},
        {"another plenix shown", true, 2, 2, 7, 10.5, false},
        {"another plenix displayed", true, 1, 2, 7, 10.5, false},
        {"presented after the watch ran out", true, 1, 1, 7, 13.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ImageDropWatch watch;
        EXPECT_FALSE(watch.ask(5, 1, 10.0)) << "the first question";
        watch.presented(
            row.presentedAt, row.shownPlenix, [&](std::uint64_t frame) { return row.preview && frame == 5; }, 7,
            row.displayedPlenix, row.displayedRevision);
        EXPECT_EQ(watch.ask(5, 1, row.presentedAt), row.shown);
    }

    // A later frame that reaches the armed revision answers it; another drop starts afresh.
    ImageDropWatch watch;
    EXPECT_FALSE(watch.ask(5, 1, 10.0));
    watch.presented(
        10.1, 1, [](std::uint64_t) { return true; }, 8, 1, 7);
    EXPECT_FALSE(watch.ask(5, 1, 10.1));
    watch.presented(
        10.2, 1, [](std::uint64_t) { return true; }, 9, 1, 8);
    EXPECT_TRUE(watch.ask(5, 1, 10.2)) << "armed at revision 8";
    EXPECT_FALSE(watch.ask(6, 1, 10.3)) << "another frame's drop";
    EXPECT_FALSE(watch.ask(6, 1, 10.3));
}

} // namespace
} // namespace plenix::view
