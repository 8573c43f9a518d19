/*
 * Sets up one offscreen OpenGL 3.3 core context for the process and gives tests what they need
 * around it: devices made through the backend, host layers, and direct GL access to textures for
 * writing and reading back. shared() comes first, because it makes the context current and the
 * other methods issue GL calls without doing so again. Layers carry a pointer to a host record
 * that the context object owns. Readback attaches a texture to a temporary framebuffer, and read()
 * turns GL's bottom-up rows into top-down pixels.
 */
#include "GlTestContext.h"

#include "renderer/gpu/GlBackend.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

namespace plenix::gpu::testing {

namespace {

// Looks in whichever context is current on the calling thread, and returns null when there is
// none.
void* resolve(const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context != nullptr ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

} // namespace

// Reverse destruction order removes the surface and the context before the application they depend
// on.
struct GlTestContext::Parts {
    std::unique_ptr<QGuiApplication> application;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
};

// Creates the context once and remembers either outcome: after a failure, later calls return null
// with the same message and do not retry. On success error is emptied.
GlTestContext* GlTestContext::shared(std::string& error)
{
    static GlTestContext* instance = nullptr;
    static std::string failure;
    if (instance == nullptr && failure.empty()) {
        auto parts = std::make_shared<Parts>();
        if (QGuiApplication::instance() == nullptr) {
            // QGuiApplication keeps references to argc and argv, so they must live as long as it
            // does.
            static int argc = 1;
            static char name[] = "renderer_gpu_gl_tests";
            static char* argv[] = {name, nullptr};
            parts->application = std::make_unique<QGuiApplication>(argc, argv);
        }
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setAlphaBufferSize(8);
        parts->context = std::make_unique<QOpenGLContext>();
        parts->context->setFormat(format);
        parts->surface = std::make_unique<QOffscreenSurface>();
        parts->surface->setFormat(format);
        parts->surface->create();
        if (!parts->context->create())
            failure = "no OpenGL context";
        else if (!parts->context->makeCurrent(parts->surface.get()))
            failure = "the OpenGL context cannot be made current";
        else {
            // Nothing deletes this object, so the context is still there when static test objects
            // release their GL resources at exit.
            auto* created = new GlTestContext();
            created->m_parts = std::move(parts);
            instance = created;
        }
    }
    error = failure;
    return instance;
}

PlenixGlLayer GlTestContext::layer(std::uint32_t hostFramebuffer, std::uint32_t width, std::uint32_t height)
{
    auto host = std::make_unique<Host>(Host {hostFramebuffer, width, height});
    PlenixGlLayer layer {};
    layer.resolve = resolve;
    layer.framebuffer = [](void* h) { return static_cast<Host*>(h)->framebuffer; };
    layer.framebuffer_size = [](void* h, std::uint32_t* w, std::uint32_t* hh) {
        *w = static_cast<Host*>(h)->width;
        *hh = static_cast<Host*>(h)->height;
    };
    // Taken before the move below empties host. The record stays at its heap address when m_hosts
    // grows, so layers handed out earlier remain valid.
    layer.host = host.get();
    m_hosts.push_back(std::move(host));
    return layer;
}

// m_layer and m_instance are members and are replaced on each call, while the surface lives only
// for this call, long enough to choose an adapter. Failures return null and fill error.
std::unique_ptr<Device> GlTestContext::makeDevice(std::string& error)
{
    m_layer = layer();
    m_instance = makeGlInstance();
    auto surface = m_instance->createSurface(&m_layer);
    if (!surface) {
        error = surface.error().message();
        return nullptr;
    }
    auto adapter = m_instance->requestAdapter(**surface);
    if (!adapter) {
        error = adapter.error().message();
        return nullptr;
    }
    DeviceDescriptor descriptor;
    descriptor.label = "test device";
    descriptor.requiredLimits.maxTextureDimension2D = 4096;
    auto device = (*adapter)->requestDevice(descriptor);
    if (!device) {
        error = device.error().message();
        return nullptr;
    }
    return std::move(*device);
}

void GlTestContext::raiseGlError()
{
    // 0x1234 is no texture target, so GL records GL_INVALID_ENUM and leaves the bindings alone.
    // The error stays pending until something reads it.
    m_parts->context->functions()->glBindTexture(0x1234, 0);
}

// The caller owns the returned framebuffer, which nothing here deletes, and must keep the texture
// alive while using it. The handle is a GL name stored in a pointer, hence the cast through
// uintptr_t.
std::uint32_t GlTestContext::framebufferOf(const Texture& texture)
{
    auto* gl = m_parts->context->extraFunctions();
    GLuint framebuffer = 0;
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
        static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture.nativeHandle())), 0);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return framebuffer;
}

std::vector<Rgba> GlTestContext::read(const Texture& texture)
{
    return read(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(texture.nativeHandle())), texture.size());
}

void GlTestContext::write(std::uint32_t texture, Extent size, const std::vector<std::uint8_t>& bgra)
{
    auto* gl = m_parts->context->extraFunctions();
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    // Unpack settings persist in the context, so they are set here; row length 0 means rows of
    // size.width pixels. The first row of bgra becomes GL row 0, which read() returns last.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height),
        GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

namespace {

// Reads the framebuffer bound for reading, then unbinds and deletes it.
std::vector<std::uint8_t> readAndRelease(QOpenGLExtraFunctions& gl, GLuint framebuffer, Extent size, GLenum format)
{
    // Widening to size_t first keeps the byte count from overflowing 32 bits.
    std::vector<std::uint8_t> bytes(std::size_t {size.width} * size.height * 4);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), format, GL_UNSIGNED_BYTE,
        bytes.data());
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    return bytes;
}

} // namespace

// Unlike read(), returns BGRA bytes in GL's own row order, without a flip.
std::vector<std::byte> GlTestContext::readLayer(const Texture& texture, std::uint32_t layer)
{
    auto* gl = m_parts->context->extraFunctions();
    const Extent size = texture.size();
    GLuint framebuffer = 0;
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
        static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture.nativeHandle())), 0, static_cast<GLint>(layer));
    const auto read = readAndRelease(*gl, framebuffer, size, GL_BGRA);
    return std::vector<std::byte>(reinterpret_cast<const std::byte*>(read.data()),
        reinterpret_cast<const std::byte*>(read.data()) + read.size());
}

std::vector<Rgba> GlTestContext::read(std::uint32_t texture, Extent size)
{
    auto* gl = m_parts->context->extraFunctions();
    GLuint framebuffer = 0;
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Clears the draw binding as well, so once readAndRelease has run neither target refers to the
    // deleted framebuffer.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    const std::vector<std::uint8_t> bytes = readAndRelease(*gl, framebuffer, size, GL_RGBA);
    std::vector<Rgba> pixels(std::size_t {size.width} * size.height);
    // GL rows run bottom-up; the renderer's positions are top-down.
    for (std::uint32_t y = 0; y < size.height; ++y) {
        for (std::uint32_t x = 0; x < size.width; ++x) {
            // For height 64, output row 0 comes from GL row 63.
            const std::uint8_t* p = &bytes[(std::size_t {size.height - 1 - y} * size.width + x) * 4];
            pixels[std::size_t {y} * size.width + x] = {p[0], p[1], p[2], p[3]};
        }
    }
    return pixels;
}

QImage GlTestContext::image(const Texture& texture)
{
    const Extent size = texture.size();
    const auto pixels = read(texture);
    // The format matches the render output, where half-covered white is stored as 128 in each
    // channel.
    QImage image(static_cast<int>(size.width), static_cast<int>(size.height), QImage::Format_RGBA8888_Premultiplied);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        for (std::uint32_t x = 0; x < size.width; ++x) {
            const Rgba& p = pixels[std::size_t {y} * size.width + x];
            image.setPixel(static_cast<int>(x), static_cast<int>(y), qRgba(p.red, p.green, p.blue, p.alpha));
        }
    }
    return image;
}

} // namespace plenix::gpu::testing
