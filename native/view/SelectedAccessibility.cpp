/*
 * Rebuilds the elements from the current selection at each update, carrying over the labels of
 * frames that were selected before.
 */
#include "native/view/SelectedAccessibility.h"

namespace plenix::view {

void SelectedAccessibility::update(std::span<const PlenixSelectedFrame> selected,
    const std::function<QRectF(const QRectF&)>& toScreen, const std::function<bool(std::uint64_t frame)>& isWebpage)
{
    Elements elements;
    // With elements for 1 and 2 and a selection of 2 and 3, frame 2 keeps its label, 3 gets a new
    // one and 1 is left behind. `isWebpage` is asked for 3 only.
    for (const PlenixSelectedFrame& frame : selected) {
        const QRectF screen = toScreen(QRectF(frame.x, frame.y, frame.width, frame.height));
        auto found = m_elements.find(frame.frame);
        SelectedFrameAccessibility element;
        if (found != m_elements.end()) {
            element = std::move(found->second);
        } else {
            element.label = isWebpage(frame.frame)
                ? "Tab " + std::to_string(frame.frame) + ", selected — activate webpage"
                : "Tab " + std::to_string(frame.frame) + ", selected";
        }
        element.screenFrame = screen;
        elements.emplace(frame.frame, std::move(element));
    }
    // Elements of frames no longer selected go.
    m_elements = std::move(elements);
}

} // namespace plenix::view
