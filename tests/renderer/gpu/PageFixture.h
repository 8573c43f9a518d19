#pragma once

// A renderer over the recording GPU for the page-surface tests, with the steps the host and
// the draw take around a page: configurations, storage textures, paints and copies.
#include "fake/RecordingGpu.h"

#include "renderer/capi/plenix.h"
#include "renderer/gpu/Handle.h"
#include "renderer/gpu/Renderer.h"

#include <gtest/gtest.h>

#include <memory>

namespace plenix::renderer::testing {

// A 1000 × 800 point output at scale 2 with 2-point connectors and 8-point arrowheads.
inline PlenixConfiguration view()
{
    PlenixConfiguration configuration {};
    configuration.drawable_pixels[0] = 2000;
    configuration.drawable_pixels[1] = 1600;
    configuration.backing_scale = 2;
    configuration.connector_width = 2;
    configuration.connector_arrow = 8;
    return configuration;
}

inline bool observeAll(void*, void*, uint8_t*)
{
    return true;
}

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = Renderer::create(gpu::fake::makeRecordingInstance(recording), layer, observeAll, nullptr,
            RendererSwitches::read());
        ASSERT_TRUE(made.has_value());
        handle = toHandle(std::move(*made));
        renderer = fromHandle(handle);
    }
    void TearDown() override { plenix_destroy(handle); }

    static PlenixConfiguration page(std::uint32_t width, std::uint32_t height, double scale = 1,
        std::uint64_t generation = 1)
    {
        PlenixConfiguration configuration {};
        configuration.page_pixels[0] = width;
        configuration.page_pixels[1] = height;
        configuration.backing_scale = scale;
        configuration.viewport_generation = generation;
        return configuration;
    }

    bool configure(std::uint64_t id, const PlenixConfiguration& configuration, bool owns_popup = false)
    {
        return plenix_configure_page(handle, id, &configuration, owns_popup);
    }

    // What the draw does for an owner that wants a size: textures of that size behind its storage.
    void giveStorage(std::size_t owner)
    {
        auto device = renderer->lockGpu();
        auto state = renderer->lockState();
        const auto& wanted = state->pool.desiredOf(owner);
        ASSERT_TRUE(wanted.has_value()) << "owner " << owner << " wants nothing";
        const StorageRange range = rangeOf(owner);
        for (std::size_t index = range.first; index < range.first + range.count; ++index) {
            auto texture = device->device->createTexture("Owned browser pixels", {wanted->width, wanted->height},
                gpu::TextureFormat::Bgra8Unorm);
            state->images[index] = StorageImage {wanted->width, wanted->height, 1, texture->allocatedBytes(), texture};
        }
    }

    std::size_t ownerOfPage(std::uint64_t id)
    {
        auto state = renderer->lockState();
        const PageSurface& record = state->pages.at(id);
        EXPECT_TRUE(record.has_slot);
        return ownerOf(State::slotKind(record.slot), record.slot);
    }

    static PlenixPagePaint paint(std::uint32_t width, std::uint32_t height, std::uint64_t sequence)
    {
        PlenixPagePaint grab {};
        grab.width = width;
        grab.height = height;
        grab.source_width = width;
        grab.source_height = height;
        grab.sequence = sequence;
        grab.has_sequence = 1;
        grab.whole_content = 1;
        return grab;
    }

    // A grab of the page taken in, copied and published, as the host's paint path does it.
    bool paintPage(std::uint64_t id, std::uint32_t width, std::uint32_t height, std::uint64_t sequence)
    {
        const PlenixPagePaint grab = paint(width, height, sequence);
        PlenixPageAcquired acquired {};
        if (!plenix_acquire_page(handle, id, false, &grab, &acquired))
            return false;
        plenix_finish(handle, acquired.lease, true);
        return true;
    }

    std::shared_ptr<gpu::fake::Recording> recording = std::make_shared<gpu::fake::Recording>();
    char layer[5] = "root";
    PlenixRenderer* handle = nullptr;
    Renderer* renderer = nullptr;
};

} // namespace plenix::renderer::testing
