// Captions, the skin and header states through a window model's real bridge and plenix view to
// the GL renderer, read back from the view's framebuffer in a window on the test run's display.
#include "app/frames/header/HeaderBridge.h"

#include "HeaderTestSupport.h"

#include "app/window/NativeWindowParts.h"
#include "app/window/WindowFakes.h"
#include "app/frames/header/FrameHeaders.h"
#include "app/window/content/BrowserWindowContent.h"
#include "native/bridge/BrowserBridge.h"
#include "native/view/PlenixHostView.h"
#include "native/view/ViewTestSupport.h"
#include "native/view/FrameOperations.h"

#include <QMainWindow>

#include <gtest/gtest.h>

namespace plenix::frames {
namespace {

// These are the idle ink from artwork() and the icon ink put into the skin, as 8-bit colours. The
// pixel searches depend on the pairs matching, so change them together.
const QColor idleInk(255, 0, 255);
const QColor iconInk(255, 255, 0);

// Each channel may be off by up to 60, so partly blended glyph edges count too: (200, 50, 210)
// still passes for magenta.
bool near(QRgb pixel, const QColor& colour, int tolerance = 60)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Where pixels of a colour lie on the board.
struct Found {
    int count = 0;
    // The smallest rectangle round the matching pixels; null when count is 0, so check the count
    // before relying on it.
    QRect bounds;
};

// Leaving out `within`, or passing a null rectangle, searches the whole image. Any other area is
// clipped to the image, so callers may pass one that reaches past its edge.
Found find(const QImage& board, const QColor& colour, QRect within = {})
{
    // One known pixel format, without alpha, whatever format the framebuffer was read in.
    const QImage image = board.convertToFormat(QImage::Format_RGB32);
    const QRect area = within.isNull() ? image.rect() : within.intersected(image.rect());
    Found found;
    // QRect's bottom and right are the last row and column inside it, hence <=. An empty area runs
    // no iterations.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(image.pixel(x, y), colour)) {
                ++found.count;
                found.bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return found;
}

// Runs a real window model, its content and its view, then removes the window's own headers so
// that the test is the sole sender. A test uploads a caption or a skin, calls sendState(), and
// reads the picture from settle().
class HeaderRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here skips the test body, but TearDown() still runs; its resets do nothing on
        // pointers that were not set.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        // Answers for one name and reports every other as unset, so settings read through it do
        // not vary with the machine's environment.
        const window::EnvironmentLookup environment = [](std::string_view name) -> std::optional<std::string> {
            if (name == "PLENIX_MANUAL_FRAMES")
                return "1";
            return std::nullopt;
        };
        window::NativeWindowServices services;
        // The real services are used with two replacements, the settings and the view factory.
        // Each nested lambda copies the lookup, so it can run after SetUp() has returned.
        services.bridgeServices = [environment] {
            auto bridge = native::BrowserBridgeServices::system();
            bridge.settings = native::BridgeSettings::read(environment);
            bridge.makeHostView = [environment](QRectF frame,
                                      bool privateWindow) -> std::unique_ptr<native::PlenixHostViewPort> {
                view::HostViewServices made;
                made.settings = view::ViewSettings::read(environment, true);
                return std::make_unique<view::PlenixHostView>(frame, privateWindow, std::move(made));
            };
            return bridge;
        };
        parts = std::make_unique<window::NativeWindowParts>(std::move(services));
        window::BrowserModelOptions options;
        options.embeddedPages = &pages;
        options.switches = window::WindowSwitches::read(environment);
        auto made = window::BrowserModel::create(std::move(options), *parts);
        ASSERT_TRUE(made.has_value());
        model = std::move(*made);

        shownWindow = std::make_unique<QMainWindow>();
        content = new window::content::BrowserWindowContent(*model, nullptr);
        shownWindow->setCentralWidget(content);
        shownWindow->resize(1280, 800);
        shownWindow->show();
        bridge = model->bridge().nativeBridge();
        ASSERT_NE(bridge, nullptr);
        // The bridge hands out the view by its general type. The tests need the concrete one for
        // its operations, render loop and framebuffer, and the cast confirms that the factory
        // above made it.
        hostView = dynamic_cast<view::PlenixHostView*>(bridge->plenixView());
        ASSERT_NE(hostView, nullptr);
        ASSERT_TRUE(view::testing::waitFor([&] { return content->content().displayedTheme().has_value(); }));
        plenix = hostView->plenixHandle();
        const view::FrameOperations& operations = hostView->operations();
        // The first frame's ID is not reported, so IDs 1 to 7 are tried. Geometry that answers
        // with the ID asked for marks an existing frame, and the loop stops at the first.
        for (std::uint64_t id = 1; id < 8 && frame == 0; ++id) {
            if (operations.geometryForFrame(id, plenix).frame == id)
                frame = id;
        }
        ASSERT_NE(frame, 0u) << "the new plenix has its first frame";
        ASSERT_TRUE(view::testing::waitFor(
            [&] { return hostView->presentationLayer().displayedSequence() > 0 && hostView->renderLoop()->idle(); }));
        // These tests drive the road to the renderer themselves, so the window's own headers, which
        // send captions and states too, go once they have shown theirs: what the renderer draws
        // next is the tests' alone.
        WebFrameHeaders* headers = content->content().plenixContent().frameHeaders();
        ASSERT_NE(headers, nullptr);
        // The headers must have appeared before they are deleted, as the overlay could otherwise
        // not have sent its captions yet.
        ASSERT_TRUE(view::testing::waitFor([&] { return !headers->headers().empty(); }));
        delete headers;
        // Removing the headers can cause drawing too. Waiting for it to finish keeps it out of the
        // tests' pictures.
        ASSERT_TRUE(view::testing::waitFor([&] { return hostView->renderLoop()->idle(); }));
    }

    // The reverse of the order of creation: the window's content refers to the model, and the
    // model was made from the parts.
    void TearDown() override
    {
        shownWindow.reset();
        model.reset();
        parts.reset();
    }

    // The board once the view drew what it was just given and its fades came to rest.
    QImage settle()
    {
        // Read before update(), so a picture shown straight after the request counts as newer.
        // Read later, it could already include that picture and the wait would run out.
        const std::uint64_t before = hostView->presentationLayer().displayedSequence();
        hostView->update();
        // A new sequence number alone could be the middle of a fade; the idle loop says nothing
        // more is coming. This is EXPECT because a fatal assertion cannot be used in a function
        // that returns a value, so the grab happens even after a timeout.
        EXPECT_TRUE(view::testing::waitFor([&] {
            return hostView->presentationLayer().displayedSequence() > before && hostView->renderLoop()->idle();
        }));
        return hostView->grabFramebuffer();
    }

    // An identity-level header with its toolbar, revealed and with all seven control bits enabled.
    // Nothing is hovered or pressed.
    void sendState()
    {
        HeaderPresentation presentation;
        presentation.arrangement = {WebFrameDetail::identity, true, false};
        presentation.revealed = true;
        presentation.acceptsInput = true;
        presentation.enabled = 0x7f;
        sendHeaderState(*bridge, presentation, {plenix, frame});
    }

    // Three inks far apart in colour, so finding magenta shows that the idle title was drawn and
    // not the title or suffix variant.
    CaptionArtwork artwork(QString title) const
    {
        CaptionArtwork a;
        a.title = std::move(title);
        a.domain = QStringLiteral("header.example");
        a.idleInk = {1, 0, 1, 1};
        a.titleInk = {0, 1, 1, 1};
        a.suffixInk = {0, 0.5, 0, 1};
        return a;
    }

    window::testing::NoPages pages;
    std::unique_ptr<window::NativeWindowParts> parts;
    std::shared_ptr<window::BrowserModel> model;
    std::unique_ptr<QMainWindow> shownWindow;
    // Owned by shownWindow as its central widget. This pointer, like those to the bridge and the
    // view, must not be used after TearDown().
    window::content::BrowserWindowContent* content = nullptr;
    native::BrowserBridge* bridge = nullptr;
    view::PlenixHostView* hostView = nullptr;
    std::uint64_t plenix = 0;
    std::uint64_t frame = 0;
};

TEST_F(HeaderRendererTest, TheRendererDrawsTheUploadedCaptionAndSkinInTheFramesHeader)
{
    WebFrameHeaderSkin skin = WebFrameHeaderSkin::make(testing::theme(themes::ThemeMode::light), 1);
    // Changed before install(), which is what sends the skin to the renderer.
    skin.buttons.icon = {1, 1, 0, 1};
    skin.install(bridgeSkinSink(*bridge));
    CaptionUpload upload({plenix, frame}, bridgeCaptionSink(*bridge));
    ASSERT_TRUE(upload.update(artwork(QStringLiteral("WWW Header"))));
    sendState();
    const QImage board = settle();
    testing::saveArtifact(board, QStringLiteral("header-renderer-caption"));

    // The idle title in its ink, one row high, inside the board; its last glyph is a letter,
    // whose ink reaches the row's upper half.
    const Found caption = find(board, idleInk);
    ASSERT_GT(caption.count, 40) << "the caption is drawn";
    EXPECT_LE(caption.bounds.height(), 20);
    // The last five columns of the caption, upper half: the dots of an ellipsis would leave this
    // area empty.
    const QRect end(caption.bounds.right() - 4, caption.bounds.top(), 5, caption.bounds.height() / 2);
    EXPECT_GT(find(board, idleInk, end).count, 0) << "drawn whole, no ellipsis";

    // The skin's toolbar: its icons in the skin's icon ink, on the caption's rows.
    const QRect rows(0, caption.bounds.top() - 16, board.width(), caption.bounds.height() + 32);
    const Found icons = find(board, iconInk, rows);
    EXPECT_GT(icons.count, 20) << "the toolbar's icons show";
    EXPECT_GT(icons.bounds.left(), caption.bounds.right()) << "at the header's trailing end";
}

TEST_F(HeaderRendererTest, ATitleWiderThanItsRoomEndsInAnEllipsis)
{
    CaptionUpload upload({plenix, frame}, bridgeCaptionSink(*bridge));
    // 30 times five characters makes 150, far more than the header can hold, so the title is cut
    // at both widths.
    const QString title = QString(QStringLiteral("WWWW ")).repeated(30);
    ASSERT_TRUE(upload.update(artwork(title)));
    sendState();
    const PlenixSavedGeometry before = hostView->operations().geometryForFrame(frame, plenix);
    const QImage wide = settle();
    const Found full = find(wide, idleInk);
    ASSERT_GT(full.count, 40);

    // Half the frame's width: the title is cut at a glyph and followed by "…", whose three dots
    // sit low in the row.
    bridge->resizeFrame(frame, plenix, before.width / 2, before.height);
    // Neither the caption nor the state is sent again after the resize. The cut has to follow from
    // the frame's new width and the cut positions uploaded with the image.
    const QImage half = settle();
    testing::saveArtifact(half, QStringLiteral("header-renderer-ellipsis"));
    const Found cut = find(half, idleInk);
    ASSERT_GT(cut.count, 40);
    EXPECT_LT(cut.bounds.width(), full.bounds.width());
    const int rowTop = cut.bounds.top();
    // The last 11 columns, ending exactly at the right edge of the ink. No ink in the upper half
    // rules out a letter there.
    const QRect ellipsisUpper(cut.bounds.right() - 10, rowTop, 11, cut.bounds.height() / 2);
    EXPECT_EQ(find(half, idleInk, ellipsisUpper).count, 0) << "only the ellipsis's dots end the line";
    // Starts at the middle of the row and runs past its bottom, which does no harm as one inked
    // pixel is enough. For a row 12 high it covers offsets 6 to 17.
    const QRect ellipsisLower(cut.bounds.right() - 10, rowTop + cut.bounds.height() / 2, 11, cut.bounds.height());
    EXPECT_GT(find(half, idleInk, ellipsisLower).count, 0) << "the dots";
}

// Below 16 points of room nothing of the caption is drawn, not even its icon.
TEST_F(HeaderRendererTest, ACaptionWithoutRoomForItsIconIsNotDrawn)
{
    CaptionUpload upload({plenix, frame}, bridgeCaptionSink(*bridge));
    ASSERT_TRUE(upload.update(artwork(QStringLiteral("WWW Narrow"))));
    sendState();
    // Proves the caption shows at the starting zoom, so its absence later is due to the lost room.
    ASSERT_GT(find(settle(), idleInk).count, 40);

    // The frame's body on screen; zoomed out until its header leaves less than 16 points
    // inside its 8-point insets.
    const QColor body(0x1f, 0x1f, 0x1f);
    QImage board;
    int width = 0;
    // The limit ends the test with a failed assertion, not an endless loop, if the camera stops
    // before the frame is narrow enough.
    for (int step = 0; step < 40; ++step) {
        hostView->operations().plenixCommand(std::uint32_t(view::PlenixCommand::zoomOut), true);
        board = settle();
        const Found shown = find(board, body, QRect());
        width = shown.bounds.width();
        // Two insets of 8 plus the icon's 16 make 32; stopping below 30 leaves a margin of 2 for
        // measuring by pixels. The count is checked because an image without the body colour gives
        // width 0 and would pass as narrow.
        if (shown.count > 0 && width < 2 * 8 + 16 - 2)
            break;
    }
    testing::saveArtifact(board, QStringLiteral("header-renderer-no-room"));
    ASSERT_LT(width, 30) << "the camera zooms out far enough";
    EXPECT_EQ(find(board, idleInk).count, 0);
}

TEST_F(HeaderRendererTest, TheSixtyFifthCaptionIsRefusedUntilAnotherIsCleared)
{
    CaptionUpload upload({plenix, frame}, bridgeCaptionSink(*bridge));
    // One raster serves all 64 fillers: the store counts captions by frame, not by different
    // images.
    const std::optional<CaptionRaster> other = renderCaption(artwork(QStringLiteral("Other")));
    ASSERT_TRUE(other);
    // 64 captions of frames elsewhere fill the renderer's store.
    for (std::uint64_t id = 1000; id < 1064; ++id)
        bridge->setCaptionImage(&other->image, other->scale, other->metrics, other->cuts, plenix, id);
    // The fillers use IDs 1000 to 1063, so this is the 65th. update() still returns true: it
    // reports that the caption was sent, not that the renderer kept it, and only the picture shows
    // the refusal.
    ASSERT_TRUE(upload.update(artwork(QStringLiteral("WWW Refused"))));
    sendState();
    const QImage refused = settle();
    testing::saveArtifact(refused, QStringLiteral("header-renderer-refused"));
    EXPECT_EQ(find(refused, idleInk).count, 0) << "the 65th caption is not kept";

    // A null image clears that frame's caption, leaving 63. This must come before the next upload,
    // which then takes the 64th place.
    bridge->setCaptionImage(nullptr, 1, {}, {}, plenix, 1000);
    upload.clear();
    ASSERT_TRUE(upload.update(artwork(QStringLiteral("WWW Accepted"))));
    sendState();
    const QImage accepted = settle();
    testing::saveArtifact(accepted, QStringLiteral("header-renderer-accepted"));
    EXPECT_GT(find(accepted, idleInk).count, 40);
}

} // namespace
} // namespace plenix::frames
