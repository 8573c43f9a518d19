#pragma once

// The road from a window's headers to its renderer: captions, the skin and control states go
// to the window's bridge, which hands them unchanged to its plenix view.

#include "app/frames/header/CaptionRaster.h"
#include "app/frames/header/HeaderControl.h"
#include "app/frames/header/HeaderSkin.h"

namespace plenix::native {
class BrowserBridge;
}

namespace plenix::frames {

// Both borrow the bridge, which must outlive them.
CaptionSink bridgeCaptionSink(native::BrowserBridge& bridge);
HeaderSkinSink bridgeSkinSink(native::BrowserBridge& bridge);

void sendHeaderState(native::BrowserBridge& bridge, const HeaderPresentation& presentation, const FrameTarget& target);

} // namespace plenix::frames
