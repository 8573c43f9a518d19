#pragma once

// What the board answers a carried pickup besides its camera: the connector from the source
// frame to the card, the frame whose header control is pointed, and the frame under the pointer.
// Points are the view's (y down, like the scene's).

#include "renderer/capi/plenix.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <optional>

namespace plenix::view {

struct PickupGuidesHost {
    std::function<const PlenixScene*()> scene;
    std::function<std::uint64_t()> plenixID;
    std::function<bool()> closing;
    std::function<std::uint64_t()> focusFrame;
    std::function<bool()> hostsEmbeddedPages;
    // The view takes pointer input of its own (a drag or gesture under way): no connector then.
    std::function<bool()> overlayInput;
    // Key window, no sheet, no modal window.
    std::function<bool()> windowFree;
    std::function<double()> arrowSize;
    std::function<std::uint64_t()> pointedHeaderControl;
    std::function<bool(std::uint64_t frame)> isWebpage;
};

class PickupGuides {
public:
    explicit PickupGuides(PickupGuidesHost host)
        : m_host(std::move(host))
    {
    }

    // Where the pointer lies: inside the view's visible rectangle, and whether the window's
    // content there is the view itself (none: something of the app above it).
    struct Pointer {
        QPointF point;
        bool visible = false;
        bool overView = false;
    };
    // The connector to the card `preview` with the pointer at `pointer`, in view points; none
    // unless the pointer is over a place of the board the pickup could join. A landing card is
    // joined wherever it is.
    std::optional<QPainterPath> connector(std::uint64_t frame, std::uint64_t plenix, const Pointer& pointer,
        const QRectF& preview, bool landing) const;
    std::uint64_t pointedHeader(QPointF point) const;
    // `overView` false: over the app's header overlays, where the pointed header counts.
    std::uint64_t frameUnderPointer(const Pointer& pointer, bool images) const;

private:
    PickupGuidesHost m_host;
};

} // namespace plenix::view
