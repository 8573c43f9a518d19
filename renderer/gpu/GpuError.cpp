/*
 * Turns a recorded GPU failure into one sentence of text. The failure code picks a fixed sentence,
 * and for some codes the detail string is built in or returned as it is, so whoever creates the
 * error has to fill in detail for those.
 */
#include "renderer/gpu/GpuError.h"

namespace plenix::gpu {

std::string GpuError::message() const
{
    switch (failure) {
    case GpuFailure::backend:
        // A backend failure has no sentence of its own, so an empty detail gives an empty message.
        return detail;
    case GpuFailure::noInstance:
        return "No GPU instance";
    case GpuFailure::noPresentationObserver:
        return "Presentation observer required";
    case GpuFailure::notOpenGL:
        return "OpenGL backend required";
    case GpuFailure::noLayer:
        return "No OpenGL layer";
    case GpuFailure::noContext:
        return "No OpenGL context";
    case GpuFailure::noLoader:
        return "No OpenGL loader";
    case GpuFailure::missingFunction:
        // The detail sits inside the sentence: glFenceSync gives "OpenGL function glFenceSync
        // unavailable".
        return "OpenGL function " + detail + " unavailable";
    case GpuFailure::oldContext:
        return "OpenGL 3.3 core unavailable (context " + detail + ")";
    case GpuFailure::textureLimit:
        return "Requested texture limit exceeds the adapter's";
    case GpuFailure::noBGRA:
        return "BGRA drawable unavailable";
    case GpuFailure::noTransparency:
        return "Transparent OpenGL presentation unavailable";
    case GpuFailure::noRootDrawable:
        return "Missing root drawable for window presentation";
    case GpuFailure::noRenderTarget:
        return "Render pass without a renderable target";
    case GpuFailure::visibleBufferCeiling:
        return "Visible buffer ceiling exceeded";
    case GpuFailure::queueFence:
        return "Cannot fence the GPU queue: " + detail;
    case GpuFailure::queueWait:
        return "Waiting for the GPU failed: " + detail;
    case GpuFailure::placeholderTexture:
        return "Placeholder texture not made";
    case GpuFailure::pagePreviewTexture:
        return "Page preview texture not made";
    case GpuFailure::mediaPreviewTexture:
        return "Media preview texture not made";
    case GpuFailure::pageStorageTexture:
        return "Page storage texture not made";
    case GpuFailure::previewReservation:
        return "Preview allocation exceeded reservation";
    case GpuFailure::mediaPreviewReservation:
        return "Media preview exceeded reservation";
    }
    // Reached when failure holds a number outside the enumerators, since the cases above all
    // return. A new enumerator without a case would also end here and show its bare detail.
    return detail;
}

} // namespace plenix::gpu
