#pragma once

// A plenix view in manual-frames mode over the real GL renderer, shown until its first frame is
// on screen, with one frame made in it.

#include "native/view/PlenixHostView.h"

#include "FakeRenderTime.h"
#include "ViewTestSupport.h"

#include <cstdint>
#include <memory>

namespace plenix::view::testing {

struct ShownView {
    std::unique_ptr<PlenixHostView> view;
    std::uint64_t plenix = 0;
    // 0 when the view could not be started, shown or given its frame.
    std::uint64_t frame = 0;
};

inline ShownView showViewWithAFrame()
{
    HostViewServices services;
    services.settings = ViewSettings::read(environment({{"PLENIX_MANUAL_FRAMES", "1"}}), true);
    ShownView shown;
    shown.view = std::make_unique<PlenixHostView>(QRectF(0, 0, 640, 400), false, std::move(services));
    PlenixHostView& view = *shown.view;
    if (!view.start())
        return shown;
    view.show();
    if (!waitFor([&] { return view.presentationLayer().displayedSequence() > 0; }))
        return shown;
    shown.plenix = view.plenixHandle();
    shown.frame = view.createFrame(0, 88, true);
    return shown;
}

} // namespace plenix::view::testing
