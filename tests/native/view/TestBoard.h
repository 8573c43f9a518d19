#pragma once

// The board stand-in of the compositing tests: frames drawn with GL, each with a ring around
// it, in stacking order, under or around live page views.

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QRect>
#include <QRgb>

#include <vector>

namespace plenix::view::testing {

constexpr QRgb boardColour = qRgb(40, 40, 48);
constexpr QRgb ringColour = qRgb(230, 200, 40);
constexpr QRgb drawnColour = qRgb(40, 200, 90);
constexpr QRgb redPage = qRgb(255, 0, 0);
constexpr QRgb bluePage = qRgb(0, 0, 255);
constexpr int ring = 4;
constexpr int cornerRadius = 12;

inline void clearRect(QOpenGLFunctions* gl, int viewHeight, const QRect& rect, QRgb colour, float alpha = 1)
{
    // GL counts rows from the bottom.
    gl->glScissor(rect.x(), viewHeight - rect.y() - rect.height(), rect.width(), rect.height());
    gl->glClearColor(qRed(colour) / 255.f * alpha, qGreen(colour) / 255.f * alpha, qBlue(colour) / 255.f * alpha,
        alpha);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

// A board frame: where a page shows (`live`) or a frame the board draws itself.
struct BoardFrame {
    QRect rect;
    bool live = true;
};

// The board stand-in: frames drawn with GL, each with a ring around it, in stacking order.
// In the embedded form it clears a hole for each live page instead of leaving the page
// view to cover it, and draws what lies above the page.
class Board : public QOpenGLWidget {
public:
    explicit Board(bool holes, QWidget* parent)
        : QOpenGLWidget(parent)
        , m_holes(holes)
    {
        connect(this, &QOpenGLWidget::frameSwapped, this, [this] { ++swapped; });
    }

    void setFrames(std::vector<BoardFrame> frames)
    {
        m_frames = std::move(frames);
        update();
    }
    int swapped = 0;

protected:
    void paintGL() override
    {
        QOpenGLFunctions* gl = context()->functions();
        const int h = height() * devicePixelRatio();
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glClearColor(qRed(boardColour) / 255.f, qGreen(boardColour) / 255.f, qBlue(boardColour) / 255.f, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glEnable(GL_SCISSOR_TEST);
        for (const BoardFrame& frame : m_frames) {
            clearRect(gl, h, frame.rect.adjusted(-ring, -ring, ring, ring), ringColour);
            if (!frame.live)
                clearRect(gl, h, frame.rect, drawnColour);
            else if (m_holes)
                clearRect(gl, h, frame.rect, 0, 0);
            else
                clearRect(gl, h, frame.rect, boardColour);
        }
        gl->glDisable(GL_SCISSOR_TEST);
    }

private:
    bool m_holes;
    std::vector<BoardFrame> m_frames;
};

} // namespace plenix::view::testing
