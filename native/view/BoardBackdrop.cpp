/*
 * Keeps a picture in memory and blends it beneath what a framebuffer already holds. Setting a
 * picture touches no GL object and only marks the texture stale; the next draw uploads it. Drawing
 * and releasing work on GL objects and need the context current.
 */
#include "native/view/BoardBackdrop.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QOpenGLTextureBlitter>

namespace plenix::view {

BoardBackdrop::BoardBackdrop() = default;

BoardBackdrop::~BoardBackdrop() = default;

void BoardBackdrop::set(QImage picture)
{
    // The blend below scales the source by destination alpha alone, so the colours must already
    // carry their own alpha.
    m_picture = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    m_uploaded = false;
}

void BoardBackdrop::drawUnder(unsigned framebuffer, int width, int height)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (m_picture.isNull() || context == nullptr || width <= 0 || height <= 0)
        return;
    if (!m_blitter) {
        m_blitter = std::make_unique<QOpenGLTextureBlitter>();
        if (!m_blitter->create()) {
            // Dropping the failed blitter lets the next draw try again.
            m_blitter.reset();
            return;
        }
    }
    if (!m_uploaded) {
        m_texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
        m_texture->setFormat(QOpenGLTexture::RGBA8_UNorm);
        m_texture->setData(m_picture, QOpenGLTexture::DontGenerateMipMaps);
        m_texture->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
        m_texture->setWrapMode(QOpenGLTexture::ClampToEdge);
        m_uploaded = true;
    }
    QOpenGLFunctions* gl = context->functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glViewport(0, 0, width, height);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glDisable(GL_DEPTH_TEST);
    // With destination alpha 0.25, an opaque backdrop counts 0.75 and the alpha sums to 1; where
    // it is 1 already, nothing is added.
    gl->glEnable(GL_BLEND);
    // "Under": the backdrop fills only what the board left uncovered.
    gl->glBlendFuncSeparate(GL_ONE_MINUS_DST_ALPHA, GL_ONE, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    m_blitter->bind();
    const QRect target(0, 0, width, height);
    m_blitter->blit(m_texture->textureId(), QOpenGLTextureBlitter::targetTransform(target, target),
        QOpenGLTextureBlitter::OriginTopLeft);
    m_blitter->release();
    gl->glDisable(GL_BLEND);
}

void BoardBackdrop::releaseGl()
{
    m_texture.reset();
    if (m_blitter)
        m_blitter->destroy();
    m_blitter.reset();
    // Makes the next draw upload the kept picture again.
    m_uploaded = false;
}

} // namespace plenix::view
