/*
 * Binds the window's bridge into the two callables that carry captions and the skin, so the code
 * that calls them needs no knowledge of the bridge, and packs a presentation into the renderer's
 * fixed record before sending it with its plenix and frame.
 */
#include "app/frames/header/HeaderBridge.h"

#include "native/bridge/BrowserBridge.h"

namespace plenix::frames {

CaptionSink bridgeCaptionSink(native::BrowserBridge& bridge)
{
    return [&bridge](const QImage* image, double scale, const PlenixCaptionMetrics& metrics,
               std::span<const std::uint8_t> cuts, std::uint64_t plenix,
               std::uint64_t frame) { bridge.setCaptionImage(image, scale, metrics, cuts, plenix, frame); };
}

HeaderSkinSink bridgeSkinSink(native::BrowserBridge& bridge)
{
    return [&bridge](const QImage& image, double scale, const PlenixSkinMetrics& metrics) {
        bridge.setHeaderSkin(image, scale, metrics);
    };
}

void sendHeaderState(native::BrowserBridge& bridge, const HeaderPresentation& presentation, const FrameTarget& target)
{
    bridge.setHeaderState(headerControlState(presentation), target.plenix, target.frame);
}

} // namespace plenix::frames
