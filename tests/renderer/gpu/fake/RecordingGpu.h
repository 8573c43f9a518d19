#pragma once

// A GPU layer that records what the renderer asks of it, for unit tests without a GPU.
// Everything the test wants to steer (failures, limits, capabilities, refusals) and
// everything it wants to read back lives in the shared Recording.

#include "renderer/gpu/Gpu.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plenix::gpu::fake {

struct TextureWrite {
    PixelRect region;
    std::uint32_t bytesPerRow = 0;
    std::vector<std::byte> data;
};

struct Recording {
    // Steering.
    std::optional<std::string> surfaceError;
    std::optional<std::string> adapterError;
    std::optional<std::string> deviceError;
    Backend backend = Backend::OpenGL;
    Limits adapterLimits {16384};
    Surface::Capabilities capabilities {{TextureFormat::Bgra8Unorm, TextureFormat::Rgba8Unorm},
        {CompositeAlphaMode::Opaque, CompositeAlphaMode::PostMultiplied}};
    std::optional<std::string> waitError;
    // Drawables whose longer side exceeds this are refused.
    std::optional<std::uint32_t> refuseAbove;
    // Textures of this label cannot be made: creation answers null and reports an error, as
    // the GL device does when it runs out of memory.
    std::optional<std::string> refuseTexture;

    // What happened.
    std::vector<std::string> calls;
    std::vector<std::string> surfaces;
    std::vector<std::pair<std::string, std::uint64_t>> buffers;
    std::vector<std::shared_ptr<Buffer>> bufferObjects;
    std::vector<PipelineDescriptor> pipelines;
    std::vector<SamplerDescriptor> samplers;
    std::vector<std::string> layouts;
    std::vector<std::string> modules;
    std::optional<Limits> requestedLimits;
    std::string deviceLabel;
    std::vector<std::function<void()>> pendingSubmissions;
    std::vector<TextureWrite> textureWrites;
    int waits = 0;

    Device::ErrorHandler onError;
    Device::LostCallback onLost;

    void raiseError(const std::string& message) const
    {
        if (onError)
            onError(message);
    }
    void loseDevice() const
    {
        if (onLost)
            onLost(DeviceLostReason::Unknown, "lost");
    }
};

std::unique_ptr<Instance> makeRecordingInstance(std::shared_ptr<Recording> recording);

} // namespace plenix::gpu::fake
