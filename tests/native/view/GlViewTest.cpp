// The shipped plenix view over the real GL renderer, read back from the widget: the frames of
// its scene on its first presented board, and a media picture that becomes the frame's preview.
#include "native/view/PlenixHostView.h"

#include "FakeRenderTime.h"
#include "ShownView.h"
#include "ViewTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

namespace plenix::view {
namespace {

// The body of a frame that has no page yet, in the default theme.
constexpr QRgb frameBody = qRgb(0x1f, 0x1f, 0x1f);

bool published(PlenixHostView& view)
{
    return !view.sceneScheduled()
        && view.sceneStatusValue().revision == plenix_scene_status(view.scenes().scene()).revision;
}

class GlViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing::onDisplay())
            GTEST_SKIP() << "needs an X display";
    }
};

// The widget's framebuffer: a grab paints, and a paint without changes keeps the last board.
QImage shownBoard(PlenixHostView& view)
{
    return view.grabFramebuffer();
}

// A view made over a scene that has frames shows them on the first boards it presents, without
// a resize to fit the tab: shown before or after its start, with a frame added once it presents,
// with or without a reveal of that frame.
TEST_F(GlViewTest, TheFirstPresentedBoardShowsTheScenesFrames)
{
    struct Case {
        const char* name;
        bool showFirst;
        bool frameLater;
        bool reveal;
        bool embedded;
    };
    for (const Case& c : {Case {"started-then-shown", false, false, false, false},
             Case {"shown-then-started", true, false, false, false},
             Case {"frame-after-first-board", false, true, false, false}, Case {"revealed", false, true, true, false},
             Case {"shown-first-revealed", true, true, true, false}, Case {"embedded", false, false, false, true},
             Case {"embedded-revealed", false, true, true, true},
             Case {"embedded-shown-first", true, true, true, true}}) {
        SCOPED_TRACE(c.name);
        HostViewServices services;
        services.settings = ViewSettings::read(testing::environment({{"PLENIX_MANUAL_FRAMES", "1"}}), true);
        PlenixHostView view(QRectF(0, 0, 640, 400), false, std::move(services));
        view.setHostsEmbeddedPages(c.embedded);
        view.resize(640, 400);
        if (c.showFirst)
            view.show();
        ASSERT_TRUE(view.start());
        view.show();
        ASSERT_TRUE(testing::waitFor([&] { return view.presentationLayer().displayedSequence() > 0; }));
        if (c.frameLater) {
            const std::uint64_t frame = view.createFrame(0, 88, true);
            ASSERT_NE(frame, 0u);
            if (c.reveal)
                view.revealFrame(frame, view.plenixHandle(), true, true);
        }
        ASSERT_TRUE(testing::waitFor([&] { return published(view) && !view.renderLoop()->armed(); }));
        const std::uint64_t shown = view.presentationLayer().displayedSequence();
        testing::waitFor([&] { return view.presentationLayer().displayedSequence() > shown; }, 300);
        const QImage first = shownBoard(view);
        testing::saveArtifact(first, QStringLiteral("gl-view-first-board-%1").arg(QLatin1String(c.name)));

        // What a resize that fits the tab shows is what the first boards should have shown.
        const std::uint64_t before = view.presentationLayer().displayedSequence();
        view.resize(641, 400);
        view.resize(640, 400);
        ASSERT_TRUE(testing::waitFor([&] {
            return view.presentationLayer().displayedSequence() > before && published(view)
                && !view.renderLoop()->armed();
        }));
        const QImage fitted = shownBoard(view);
        testing::saveArtifact(fitted, QStringLiteral("gl-view-fitted-board-%1").arg(QLatin1String(c.name)));
        ASSERT_FALSE(testing::pixelsOf(fitted, frameBody).isEmpty()) << "the fitted board shows its frame";
        EXPECT_EQ(testing::pixelsOf(first, frameBody), testing::pixelsOf(fitted, frameBody));
    }
}

// A picture handed to a media frame becomes the frame's preview after the next draw, and reads
// back as the picture it was.
TEST_F(GlViewTest, AMediaPictureBecomesTheFramesResidentPreview)
{
    const testing::ShownView shown = testing::showViewWithAFrame();
    ASSERT_NE(shown.frame, 0u);
    PlenixHostView& view = *shown.view;
    const std::uint64_t plenix = shown.plenix;
    const std::uint64_t frame = shown.frame;

    struct Case {
        const char* name;
        std::uint32_t kind;
        QRgb colour;
    };
    for (const Case& c : {Case {"image", PlenixFrameKindImage, qRgb(0, 0, 255)},
             Case {"a newer image", PlenixFrameKindImage, qRgb(255, 0, 0)}}) {
        SCOPED_TRACE(c.name);
        view.setContentKind(c.kind, plenix, frame);
        constexpr std::uint32_t side = 16;
        std::vector<std::uint8_t> pixels;
        for (std::uint32_t i = 0; i < side * side; ++i)
            pixels.insert(pixels.end(),
                {std::uint8_t(qRed(c.colour)), std::uint8_t(qGreen(c.colour)), std::uint8_t(qBlue(c.colour)), 255});
        ASSERT_TRUE(view.publishMediaPreview(pixels, side, side, frame, plenix));
        ASSERT_TRUE(testing::waitFor([&] { return view.hasPreview(frame, plenix); }, 5000)) << "never resident";

        std::optional<QImage> read;
        ASSERT_TRUE(view.readFramePreview(frame, plenix, [&](QImage image) { read = std::move(image); }));
        ASSERT_TRUE(testing::waitFor([&] { return read.has_value(); }));
        ASSERT_EQ(read->size(), QSize(side, side));
        EXPECT_TRUE(testing::near(read->pixel(8, 8), c.colour)) << std::hex << read->pixel(8, 8);
    }
}

} // namespace
} // namespace plenix::view

namespace plenix::view {
namespace {

// A renderer is destroyed only once its shutdown drained: a shutdown that answers false is asked
// again, a bounded number of times, and one that never drains keeps its renderer alive.
TEST(RendererRetirementTest, DestroysOnlyADrainedRenderer)
{
    struct Case {
        const char* name;
        std::vector<bool> answers;
        int asked;
        bool destroyed;
    };
    const int attempts = rendererShutdownAttempts;
    for (const Case& c : {Case {"drained at once", {true}, 1, true},
             Case {"drained on the last attempt", std::vector<bool>(attempts - 1, false), attempts, true},
             Case {"never drained", std::vector<bool>(attempts + 2, false), attempts, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<bool> answers = c.answers;
        if (c.destroyed && answers.back() == false)
            answers.push_back(true);
        int asked = 0;
        int destroyed = 0;
        const bool drained = retireRenderer(
            attempts, [&] { return answers.at(std::size_t(asked++)); }, [&] { ++destroyed; });
        EXPECT_EQ(drained, c.destroyed);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(destroyed, c.destroyed ? 1 : 0);
    }
}

} // namespace
} // namespace plenix::view
