#pragma once

// The viewport a live page lays itself out at, and what the view keeps while a page travels
// into or out of focus mode: on the board a page is its frame's size; focused, it fills the
// view below the focus header. Main thread only.

#include <QSizeF>

#include <cstdint>
#include <functional>

namespace plenix::view {

// The focused page's size in points: the view below the header, whole points, at least 1 each.
QSizeF focusViewportSize(double viewWidth, double viewHeight, double headerHeight);

// A page's size in pixels at a backing scale: each side rounded up.
struct PagePixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PagePixels&, const PagePixels&) = default;
};
PagePixels pagePixels(QSizeF logical, double scale);

// The frames per second a travel is sampled at: the screen's rate, 60 when it tells none.
std::uint32_t travelFrameRate(double screenRate);

// The focus travel's bookkeeping of one view.
struct FocusTravelState {
    // The page whose viewport change waits for the travel to land; 0 none.
    std::uint64_t pendingLayoutPage = 0;
    // The page whose focus viewport is being prepared before its frame is focused; 0 none.
    std::uint64_t preparingPage = 0;
    // Called once the prepared page painted at the focus size.
    std::function<void()> viewportReady;
    // The app's chrome steps for a return from focus, each called at most once.
    std::function<void()> returnDeparture;
    std::function<void()> returnLanding;
    // A held picture of the focused page while its view is replaced; 0 none.
    std::uint64_t heldSurfacePage = 0;
    std::uint64_t heldSourceGeneration = 0;
    std::function<void(double delay)> releaseSurface;
};

} // namespace plenix::view
