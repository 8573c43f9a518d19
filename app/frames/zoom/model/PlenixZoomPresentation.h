#pragma once

// The window's observed zoom state: the plenix scale as a whole percentage, whether zooming in
// or out is still possible, whether the plenix has frames and a selection, and whether the zoom
// options popover is open. Fed by the plenix view's zoom reports; one per window, main thread only.

#include "app/library/observation/Observation.h"

#include <cstdint>

namespace plenix::frames::zoom {

class PlenixZoomPresentation {
public:
    static constexpr double largestScale = 8.0;
    static constexpr double smallestScale = 0.02;

    // Writing a held value notifies nobody.
    library::Observable<std::int64_t> percent {100};
    library::Observable<bool> canZoomIn {true};
    library::Observable<bool> canZoomOut {true};
    library::Observable<bool> hasContent;
    library::Observable<bool> hasSelection;
    library::Observable<bool> singleSelection;
    library::Observable<bool> optionsPresented;

    // What the plenix view reported. A scale that is not a finite positive number changes only
    // the three selection flags.
    void update(double scale, bool content, bool selection, bool single);

    // The percentage of a finite positive scale, halves away from zero, held within the signed
    // 64-bit range.
    [[nodiscard]] static std::int64_t percentOf(double scale);
};

} // namespace plenix::frames::zoom
