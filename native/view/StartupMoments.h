#pragma once

namespace plenix::view {

// The two start-up moments (logged in test mode, which the caller's settings know) the start-up benchmark times, each written once per
// process to the host's log with the monotonic clock the benchmark reads too: the board's first
// frame on screen, and the first frame on screen that shows a live page's pixels.
class StartupMoments {
public:
    // Called for each frame presented on screen; `showsPagePixels` when it places a page with
    // pixels.
    static void framePresented(bool showsPagePixels);
};

} // namespace plenix::view
