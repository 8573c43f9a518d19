#pragma once

// What lies beneath the board, drawn into the view's own framebuffer behind the renderer's
// picture. The window composes a GL widget's picture without blending it with the widgets
// under it, so the board's clear parts would show black instead of the window's backdrop.

#include <QImage>

#include <memory>

class QOpenGLTexture;
class QOpenGLTextureBlitter;

namespace plenix::view {

class BoardBackdrop {
public:
    BoardBackdrop();
    ~BoardBackdrop();
    BoardBackdrop(const BoardBackdrop&) = delete;
    BoardBackdrop& operator=(const BoardBackdrop&) = delete;

    // A picture of the view's size in device pixels; a null image draws nothing.
    void set(QImage picture);
    bool empty() const { return m_picture.isNull(); }
    // With the widget's context current and its framebuffer bound: draws the picture under
    // what the framebuffer holds, so the board's premultiplied colours stay on top.
    void drawUnder(unsigned framebuffer, int width, int height);
    // With the context current: frees the GL objects; the picture stays for a later context.
    void releaseGl();

private:
    QImage m_picture;
    bool m_uploaded = false;
    std::unique_ptr<QOpenGLTexture> m_texture;
    std::unique_ptr<QOpenGLTextureBlitter> m_blitter;
};

} // namespace plenix::view
