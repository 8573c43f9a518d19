#pragma once

// A pinch that zooms the focused page itself instead of the plenix. The page starts it at a
// point of its view, follows the magnification of each step and, when the user pinches out
// past the page's unzoomed scale, completes: the view then leaves focus mode.

#include <QPointF>

#include <cstdint>
#include <functional>
#include <memory>

namespace plenix::view {

class FocusPagePinch {
public:
    virtual ~FocusPagePinch() = default;
    // `point` is in the page's presentation view; `completion` runs when the pinch asks to
    // return to the plenix.
    virtual void beginEmbedded(std::uint64_t page, QPointF point, std::function<void()> completion) = 0;
    virtual void update(double magnification, bool ended) = 0;
    virtual void cancel() = 0;
    // Whether the page it pinches is still there: a page remade under the same id needs a new pinch.
    virtual bool pageExists() const = 0;
};

// Makes the pinch of a page on its first pinch.
using FocusPagePinchMaker = std::function<std::unique_ptr<FocusPagePinch>(std::uint64_t page)>;

} // namespace plenix::view
