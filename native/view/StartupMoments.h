#pragma once

#include <functional>

namespace plenix::view {

// The two start-up moments the start-up benchmark times, each written once per process to the
// host's log with the monotonic clock the benchmark reads too: the board's first frame on screen,
// and the first frame on screen that shows a live page's pixels. The view writes them in test
// mode only, as its settings say. Main thread only.
class StartupMoments {
public:
    // Called for each frame presented on screen; `showsPagePixels` when it places a page with
    // pixels, `logged` when the moments are written.
    static void framePresented(bool showsPagePixels, bool logged);
    // Runs `shown` once a board's first frame is on screen in this process, or a board found it
    // cannot draw; at once when either happened.
    static void whenBoardShown(std::function<void()> shown);
    // A board cannot draw: nothing waits for its frame.
    static void boardUnavailable();
};

} // namespace plenix::view
