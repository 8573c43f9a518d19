#pragma once

// Keeps the renderer's configuration in step with the view's size, pixel ratio and
// visibility, numbering each change of the output and of the page viewport so that frames
// drawn for an old size are never presented.

#include "renderer/capi/plenix.h"

#include "native/view/ViewSettings.h"

#include <cstdint>

namespace plenix::view {

// v × scale rounded up, when that is finite and within 1..4,294,967,295; else 0.
std::uint32_t pixels(double value, double scale);

// What the view knows about its output when it recomputes the geometry.
struct OutputState {
    ViewSize bounds;  // points
    double scale = 1; // pixels per point; 0 reads as 1
    bool visible = true;
};

struct GeometryChange {
    bool output = false; // the output generation moved
    bool page = false;   // the viewport generation moved
};

class OutputGeometry {
public:
    OutputGeometry();

    PlenixConfiguration& configuration() { return m_configuration; }
    const PlenixConfiguration& configuration() const { return m_configuration; }

    // Recomputes the configuration for `state` with the page viewport `pageSize` (points).
    GeometryChange update(const OutputState& state, ViewSize pageSize);
    // Moves the output generation on; answers the new value.
    std::uint64_t invalidateOutputGeneration();

    bool wasOutputVisible() const { return m_wasOutputVisible; }

    // The page viewport the view lays out, in points.
    ViewSize pageSize() const { return m_pageSize; }
    void setPageSize(ViewSize size) { m_pageSize = size; }
    // The widget's size in points; true when `size` differs from the last one, which it becomes.
    bool resized(ViewSize size)
    {
        if (size == m_viewSize)
            return false;
        m_viewSize = size;
        return true;
    }

private:
    PlenixConfiguration m_configuration {};
    bool m_wasOutputVisible = false;
    ViewSize m_pageSize;
    ViewSize m_viewSize;
};

} // namespace plenix::view
