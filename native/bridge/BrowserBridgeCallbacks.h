#pragma once

#include "native/bridge/BridgeRecords.h"

#include <QPointF>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plenix::view {
struct WheelRecord;
}

namespace plenix::native {

// What a window's bridge tells the app besides its delegate's events; every callback may stay unset.
struct BrowserBridgeCallbacks {
    std::function<void(std::uint32_t code)> activity;
    std::function<void()> pagesDidClose;
    std::function<void(bool aboveNormal)> memoryPressureChanged;
    std::function<void(std::function<void(bool)> reply)> confirmUnload;
    std::function<void()> cancelUnload;
    // Offered every scroll of the window first (one callback; setting it replaces the last).
    std::function<bool(const view::WheelRecord& wheel)> chromeScroll;
    std::function<std::uint64_t(std::uint64_t plenix, std::uint64_t opener, std::uint64_t order)> newContextFrame;
    std::function<bool(std::uint64_t plenix, std::uint64_t frame, bool foreground)> relatedFrameAdmitted;
    std::function<void(std::uint64_t plenix, std::uint64_t frame)> focusFrameChanged;
    std::function<void(std::uint64_t plenix, std::uint64_t frame)> activateMedia;
    std::function<void(const std::vector<std::string>& files, QPointF point)> filesDropped;
    std::function<void(std::uint64_t plenix, std::uint64_t frame)> headerPointerChanged;
    std::function<void(double zoom, bool, bool, bool)> plenixZoomChanged;
    std::function<void(const std::vector<BrowserFrameAnchor>& anchors)> anchorsChanged;
    std::function<void()> dropProjectionChanged;
    std::function<void(std::uint64_t plenix, const std::vector<std::uint64_t>& frames)> visibleContentChanged;
};

} // namespace plenix::native
