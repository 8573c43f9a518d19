#pragma once

// A GL 3.3 core context on an offscreen surface for the tests that render and read back.
// The application and context are made on first use, so listing the tests needs no display.

#include "renderer/gpu/Gpu.h"
#include "renderer/gpu/GlLayer.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plenix::gpu::testing {

struct Rgba {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
};

class GlTestContext {
public:
    // Null with the reason in `error` when no context can be made.
    static GlTestContext* shared(std::string& error);

    // The layer whose framebuffer is the given texture's (0: the surface's own).
    PlenixGlLayer layer(std::uint32_t hostFramebuffer = 0, std::uint32_t width = 0, std::uint32_t height = 0);

    std::unique_ptr<Device> makeDevice(std::string& error);

    // Pixels of a texture, top row first.
    std::vector<Rgba> read(const Texture& texture);
    // The same for a texture the renderer hands out by its GL name.
    std::vector<Rgba> read(std::uint32_t texture, Extent size);
    // The bytes of one layer of an array texture as they were written: BGRA, texture row 0 first.
    std::vector<std::byte> readLayer(const Texture& texture, std::uint32_t layer);
    // Fills a texture known by its GL name with BGRA rows, top row first, as the host copies a page.
    void write(std::uint32_t texture, Extent size, const std::vector<std::uint8_t>& bgra);
    QImage image(const Texture& texture);

    // Makes the context record GL_INVALID_ENUM, as a faulty GL call would.
    void raiseGlError();

    // A framebuffer over a texture, for a test's host framebuffer.
    std::uint32_t framebufferOf(const Texture& texture);

private:
    GlTestContext() = default;
    struct Parts;
    std::shared_ptr<Parts> m_parts;
    std::unique_ptr<Instance> m_instance;
    PlenixGlLayer m_layer {};
    struct Host {
        std::uint32_t framebuffer = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    std::vector<std::unique_ptr<Host>> m_hosts;
};

} // namespace plenix::gpu::testing
