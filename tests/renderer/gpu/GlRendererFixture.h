#pragma once

// A renderer made with plenix_create over a real GL context, presenting into a host texture
// that stands for the view's framebuffer, on a clock that moves only when the test moves it.
#include "GlTestContext.h"

#include "renderer/capi/plenix.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"

#include <gtest/gtest.h>

#include <memory>

namespace plenix::gpu::testing {

inline bool observeAll(void*, void*, uint8_t*)
{
    return true;
}

class GlRendererFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (handle != nullptr) {
            EXPECT_TRUE(plenix_shutdown(handle));
            plenix_destroy(handle);
        }
    }

    // The host framebuffer; call from SetUp before create.
    void prepare(std::uint32_t width, std::uint32_t height)
    {
        std::string error;
        context = GlTestContext::shared(error);
        ASSERT_NE(context, nullptr) << error;
        device = context->makeDevice(error);
        ASSERT_TRUE(device) << error;
        host = device->createTexture("host", {width, height}, TextureFormat::Bgra8Unorm);
        layer = context->layer(context->framebufferOf(*host), width, height);
    }

    void create(PlenixPresentEmbedded present = nullptr, PlenixObservePresentation observe = observeAll)
    {
        handle = plenix_create(&layer, observe, present);
        ASSERT_NE(handle, nullptr);
        renderer = plenix::renderer::fromHandle(handle);
        renderer->setClock(clock);
        clock.advance(std::chrono::seconds(10));
    }

    GlTestContext* context = nullptr;
    std::unique_ptr<Device> device;
    std::shared_ptr<Texture> host;
    PlenixGlLayer layer {};
    PlenixRenderer* handle = nullptr;
    plenix::renderer::Renderer* renderer = nullptr;
    // The renderer's clock, at 10 s once made, and one draw's step of it.
    plenix::platform::FakeClock clock;
    static constexpr auto drawInterval = std::chrono::nanoseconds(1'000'000'000 / 120);
};

} // namespace plenix::gpu::testing
