#pragma once

#include <string>

namespace plenix::gpu {

// What failed in the GPU layer.
enum class GpuFailure {
    // A backend's own failure, told only by its detail.
    backend,
    noInstance,
    noPresentationObserver,
    notOpenGL,
    noLayer,
    noContext,
    noLoader,
    // The detail names the missing entry point ("glFenceSync").
    missingFunction,
    // The detail is the context's version ("2.1").
    oldContext,
    textureLimit,
    noBGRA,
    noTransparency,
    noRootDrawable,
    noRenderTarget,
    visibleBufferCeiling,
    // The detail names the error the queue reported ("GL_OUT_OF_MEMORY").
    queueFence,
    queueWait,
    placeholderTexture,
    pagePreviewTexture,
    mediaPreviewTexture,
    pageStorageTexture,
    previewReservation,
    mediaPreviewReservation,
};

struct GpuError {
    GpuFailure failure = GpuFailure::backend;
    std::string detail;

    // The sentence the layer has always reported for it.
    std::string message() const;
    bool operator==(const GpuError&) const = default;
};

} // namespace plenix::gpu
