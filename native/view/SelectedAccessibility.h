#pragma once

// The accessibility elements of the selected frames: one per frame while it stays selected,
// its label made when it is first selected, its place on screen following the frame.

#include "renderer/capi/plenix.h"

#include <QRectF>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

namespace plenix::view {

// What an accessibility element of a selected frame shows.
struct SelectedFrameAccessibility {
    std::string label;
    QRectF screenFrame;
};

class SelectedAccessibility {
public:
    using Elements = std::map<std::uint64_t, SelectedFrameAccessibility>;

    // The frames selected now, in view points; `toScreen` places a rectangle on screen and
    // `isWebpage` tells what a newly selected frame's label says.
    void update(std::span<const PlenixSelectedFrame> selected, const std::function<QRectF(const QRectF&)>& toScreen,
        const std::function<bool(std::uint64_t frame)>& isWebpage);
    void clear() { m_elements.clear(); }
    const Elements& elements() const { return m_elements; }

private:
    Elements m_elements;
};

} // namespace plenix::view
