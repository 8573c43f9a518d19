#pragma once

namespace plenix::view {

// The two start-up moments the start-up benchmark times, each written once per process to the
// host's log with the monotonic clock the benchmark reads too: the board's first frame on screen,
// and the first frame on screen that shows a live page's pixels. The view calls it in test mode
// only, as its settings say.
class StartupMoments {
public:
    // Called for each frame presented on screen; `showsPagePixels` when it places a page with
    // pixels.
    static void framePresented(bool showsPagePixels);
};

} // namespace plenix::view
