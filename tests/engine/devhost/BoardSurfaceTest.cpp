// The board's GL surface over a real renderer: a page's texture and its popup's, painted as the
// engine hands them over, are blitted into the renderer's textures and drawn where they belong.

#include "engine/devhost/BoardSurface.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <memory>

namespace plenix::engine::devhost::testing {
namespace {

using plenix::testing::waitFor;

// A texture of one colour in a context shared with the board's, as the page's render control makes.
class ColourTexture {
public:
    ColourTexture(QSize size, QColor colour)
    {
        m_context.setShareContext(QOpenGLContext::globalShareContext());
        m_context.create();
        m_surface.setFormat(m_context.format());
        m_surface.create();
        m_context.makeCurrent(&m_surface);
        m_target = std::make_unique<QOpenGLFramebufferObject>(size);
        m_target->bind();
        QOpenGLFunctions* gl = m_context.functions();
        gl->glClearColor(colour.redF(), colour.greenF(), colour.blueF(), 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glFinish();
        m_target->release();
    }
    ~ColourTexture()
    {
        m_context.makeCurrent(&m_surface);
        m_target.reset();
        m_context.doneCurrent();
    }
    std::uint32_t texture() const { return m_target->texture(); }
    QSize size() const { return m_target->size(); }

private:
    QOpenGLContext m_context;
    QOffscreenSurface m_surface;
    std::unique_ptr<QOpenGLFramebufferObject> m_target;
};

bool shows(const QImage& image, QPoint at, QRgb colour)
{
    return (image.pixel(at) & 0xffffff) == (colour & 0xffffff);
}

constexpr QRgb green = qRgb(0x20, 0xa0, 0x40);
constexpr QRgb blue = qRgb(0x20, 0x40, 0xc0);
constexpr QRgb red = qRgb(0xc0, 0x20, 0x40);

// Paints `texture` as the engine would, again while the renderer is not ready for it, until the
// board shows `colour` at `at`; `board` is the last read-back.
bool paintUntilShown(BoardSurface& surface, const ColourTexture& texture, native::PaintElement element, QPoint at,
    QRgb colour, QImage& board)
{
    return waitFor(
        [&] {
        surface.paints().paint(surface.describe(texture.texture(), texture.size()), element);
        board = surface.grabFramebuffer();
        return at.x() < board.width() && at.y() < board.height() && shows(board, at, colour);
        },
        20000);
}

// A shown 400 by 300 surface whose renderer started.
bool start(BoardSurface& surface)
{
    surface.resize(400, 300);
    surface.show();
    return waitFor([&] { return surface.rendererStarted(); }, 20000);
}

TEST(BoardSurface, APagePaintAndItsPopupPaintAreDrawnFromTheRenderersTextures)
{
    BoardSurface surface;
    ASSERT_TRUE(start(surface)) << "no GL context for the renderer";
    const ColourTexture page(QSize(400, 300), QColor(green));
    const ColourTexture popup(QSize(100, 50), QColor(blue));
    // The first paints may find no storage yet; the engine paints again when asked.
    QImage board;
    ASSERT_TRUE(paintUntilShown(surface, page, native::PaintElement::view, {200, 150}, green, board));
    EXPECT_EQ(surface.failure(), 0u);

    // Placed by the engine past the page's right edge: it is moved inside.
    surface.paints().sizePopup({350, 60, 100, 50});
    surface.paints().showPopup(true);
    ASSERT_TRUE(paintUntilShown(surface, popup, native::PaintElement::popup, {350, 85}, blue, board));
    board.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/devhost-board-popup.png"));
    EXPECT_TRUE(shows(board, {301, 61}, blue)) << "the popup's left edge at x 300";
    EXPECT_TRUE(shows(board, {298, 85}, green));
    EXPECT_TRUE(shows(board, {350, 115}, green)) << "below the popup";
    EXPECT_EQ(surface.failure(), 0u);

    surface.paints().showPopup(false);
    ASSERT_TRUE(waitFor(
        [&] {
        board = surface.grabFramebuffer();
        return shows(board, {350, 85}, green);
        },
        20000))
        << "a hidden popup is drawn no more";
}

TEST(BoardSurface, AfterAResizeThePagesPaintsOfTheNewSizeAreDrawn)
{
    BoardSurface surface;
    ASSERT_TRUE(start(surface)) << "no GL context for the renderer";
    const ColourTexture before(QSize(400, 300), QColor(green));
    const ColourTexture after(QSize(300, 200), QColor(red));
    QImage board;
    ASSERT_TRUE(paintUntilShown(surface, before, native::PaintElement::view, {200, 150}, green, board));
    // The page renders at its new size from now on, as the engine does once it learned it.
    surface.resize(300, 200);
    ASSERT_TRUE(paintUntilShown(surface, after, native::PaintElement::view, {150, 100}, red, board))
        << "failure " << surface.failure();
    EXPECT_EQ(board.size(), QSize(300, 200));
    board.save(QStringLiteral(PLENIX_ARTIFACTS_DIR "/devhost-board-resized.png"));
    EXPECT_EQ(surface.failure(), 0u);
}

TEST(BoardSurface, TwoResizesInARowAreTakenOneAfterTheOtherAsThePageRendersAtEach)
{
    BoardSurface surface;
    int changes = 0;
    surface.viewportChanged = [&] { ++changes; };
    ASSERT_TRUE(start(surface)) << "no GL context for the renderer";
    const ColourTexture first(QSize(400, 300), QColor(green));
    const ColourTexture second(QSize(350, 250), QColor(blue));
    const ColourTexture third(QSize(300, 200), QColor(red));
    QImage board;
    ASSERT_TRUE(paintUntilShown(surface, first, native::PaintElement::view, {200, 150}, green, board));
    surface.resize(350, 250);
    surface.resize(300, 200);
    EXPECT_EQ(surface.viewportSize(), QSizeF(350, 250)) << "the second size waits for the first";
    // A paint of the size in flight lets the renderer move on to the next.
    ASSERT_TRUE(waitFor(
        [&] {
        surface.paints().paint(surface.describe(second.texture(), second.size()), native::PaintElement::view);
        return waitFor([&] { return surface.viewportSize() == QSizeF(300, 200); }, 100);
        },
        20000));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(paintUntilShown(surface, third, native::PaintElement::view, {150, 100}, red, board))
        << "failure " << surface.failure();
    EXPECT_EQ(surface.failure(), 0u);
}

} // namespace
} // namespace plenix::engine::devhost::testing
